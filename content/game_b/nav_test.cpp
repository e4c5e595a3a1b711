// "PELMO_NavTest": game B's city with its navigation mesh and forty walkers going from one pick-up
// spot to another round a few obstacles, seen from high above the central street. A place to look
// at the mesh, the paths and the avoidance (the window's F2, or --debug-draw navmesh,paths).

#include "content/common/figures.h"
#include "content/game_b/city.h"
#include "content/scene_list.h"
#include "platform/navigation/navigation.h"
#include "platform/render/camera.h"

#include <vector>

namespace lw::content {

namespace {

// Walks to a pick-up spot, and on to another once there.
class NavWanderer final : public Behaviour {
  LW_BEHAVIOUR(NavWanderer)
 public:
  Ref<NavMeshAgent> agent;
  std::vector<Vec3> spots;
  void OnFrame() override {
    if (!agent || spots.empty() || agent->pathPending()) return;
    if (agent->hasPath() && agent->remainingDistance() > 1.0) return;
    const Vec3& next = spots[static_cast<size_t>(random().Range(0, static_cast<int>(spots.size())))];
    agent->SetDestination(next);
  }
};

// Moves the camera from the view over the city to one low over the central street, after 5 s.
class NavTestViews final : public Behaviour {
  LW_BEHAVIOUR(NavTestViews)
 public:
  Vec3 streetEye{0, 0, 0}, streetTarget{0, 0, 0};
  void OnFrame() override {
    if (switched_ || time().timeSinceLoad() < 5) return;
    switched_ = true;
    transform().SetPosition(streetEye);
    transform().LookAt(streetTarget);
  }

 private:
  bool switched_ = false;
};

constexpr int kWalkers = 40;

}  // namespace

void BuildGameBNavTest(Scene& s) {
  BuildCitySun(s);

  const CityLayout city = BuildCity(s);
  RequestCityNavMesh(s, city);

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 800;
  c.backgroundColor = Color::Rgb(150, 180, 215);
  cam.transform().SetPosition(city.centre + Vec3(0, 120, -95));
  cam.transform().LookAt(city.centre + Vec3(0, 0, 8));
  auto& views = cam.AddComponent<NavTestViews>();
  views.streetEye = city.centre + Vec3(2, 4, -24);
  views.streetTarget = city.centre + Vec3(0, 0, 12);

  std::vector<Vec3> spots = city.pickupSpots;
  spots.insert(spots.end(), city.playerSpawns.begin(), city.playerSpawns.end());
  if (spots.empty()) spots.push_back(city.centre);
  GameObject& walkers = s.CreateObject("Walkers");
  for (int i = 0; i < kWalkers; ++i) {
    const Vec3 at = spots[static_cast<size_t>(i) % spots.size()];
    GameObject& w = MakeShape(s, "Walker", PrimitiveMesh::Capsule, at + Vec3(0, 0.9, 0), {0.6, 0.9, 0.6},
                              Color::Rgb(220, 80 + 4 * i, 60), &walkers);
    // The capsule's middle stands 0.9 above the agent's foot point.
    GameObject& foot = s.CreateObject("Foot", &walkers);
    foot.transform().SetPosition(at);
    w.transform().SetParent(&foot.transform());
    auto& agent = foot.AddComponent<NavMeshAgent>();
    agent.radius = 0.35;
    agent.speed = 2.5 + 0.05 * i;
    auto& wander = foot.AddComponent<NavWanderer>();
    wander.agent = &agent;
    wander.spots = spots;
  }
  // Posts in the way on the central street, for the avoidance to show.
  for (int k = -2; k <= 2; ++k) {
    GameObject& post = MakeShape(s, "Post", PrimitiveMesh::Cylinder, city.centre + Vec3(0, 0.6, 6.0 * k),
                                 {1.2, 0.6, 1.2}, Color::Rgb(250, 160, 40), &walkers);
    post.AddComponent<NavMeshObstacle>().radius = 0.6;
  }
}

}  // namespace lw::content
