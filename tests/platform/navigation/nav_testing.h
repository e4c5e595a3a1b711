#pragma once
// Shared set-up of the navigation tests: a headless world with physics and navigation (its own
// mesh cache, so every test builds afresh), and small arenas of static boxes.

#include "platform/navigation/navigation.h"
#include "support/physics_testing.h"

#include <memory>
#include <string>

namespace lw::test {

// Frames of 1/60 s; the crowd steps once a frame.
class NavWorld : public TestWorld {
 public:
  explicit NavWorld(std::shared_ptr<NavMeshCache> cache = std::make_shared<NavMeshCache>())
      : TestWorld(1, 1.0 / 60.0),
        physics(engine().AddSubsystem(std::make_unique<Physics>(engine()))),
        nav(engine().AddSubsystem(std::make_unique<Navigation>(engine(), cache))) {}
  Physics& physics;
  Navigation& nav;
  NavMesh& mesh() { return *nav.mesh(); }
};

// A static box given by its world centre and size.
inline GameObject& Block(Scene& s, const std::string& name, const Vec3& centre, const Vec3& size, int layer = 0) {
  GameObject& o = Place(s, name, centre);
  o.SetLayer(layer);
  AddBox(o, size);
  return o;
}

// A square floor of the given side, its top at y = 0, and the request for a mesh.
inline void Floor(Scene& s, double side, NavMeshBuildSettings settings = {}) {
  Block(s, "Floor", {0, -0.5, 0}, {side, 1, side});
  Navigation::RequestMesh(s, settings);
}

inline NavMeshAgent& AddAgent(Scene& s, const std::string& name, const Vec3& at) {
  GameObject& o = Place(s, name, at);
  auto& a = o.AddComponent<NavMeshAgent>();
  a.radius = 0.4;
  a.height = 1.8;
  return a;
}

inline double FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace lw::test
