#pragma once
// Shared set-up of the physics tests: a world with the physics subsystem and one physics step
// per frame, object builders and a behaviour that records contact notices.

#include "platform/physics/physics.h"
#include "support/test_world.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {

// A headless world with physics; each frame after the first runs exactly one 0.02 s step.
class PhysicsWorld : public TestWorld {
 public:
  PhysicsWorld() : TestWorld(1, 0.02), physics(engine().AddSubsystem(std::make_unique<Physics>(engine()))) {}
  Physics& physics;
  // Runs frames until n more physics steps have run.
  void Steps(int n) {
    if (framesRun() == 0) step(1);  // the first frame has no elapsed time
    step(n);
  }
};

inline GameObject& Place(Scene& s, const std::string& name, const Vec3& pos, GameObject* parent = nullptr) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetPosition(pos);
  return o;
}

inline BoxCollider& AddBox(GameObject& o, const Vec3& size) {
  auto& b = o.AddComponent<BoxCollider>();
  b.size = size;
  return b;
}

inline SphereCollider& AddSphere(GameObject& o, double radius) {
  auto& c = o.AddComponent<SphereCollider>();
  c.radius = radius;
  return c;
}

inline Rigidbody& AddBody(GameObject& o, bool kinematic = false, bool gravity = true) {
  auto& rb = o.AddComponent<Rigidbody>();
  rb.isKinematic = kinematic;
  rb.useGravity = gravity;
  return rb;
}

// A flat square of side `size` at height y, made of cells x cells quads, front faces up.
inline std::shared_ptr<TriangleMesh> GridMesh(double size, int cells, double y = 0) {
  auto m = std::make_shared<TriangleMesh>();
  const double step = size / cells, half = size / 2;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) m->vertices.push_back(Vec3(-half + i * step, y, -half + j * step));
  auto at = [cells](int i, int j) { return j * (cells + 1) + i; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      m->indices.insert(m->indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
      m->indices.insert(m->indices.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  return m;
}

inline bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Records contact notices as "<object>.<Notice>(<other object>)" and keeps the last collision.
class ContactProbe : public Behaviour {
  LW_BEHAVIOUR(ContactProbe)
 public:
  Recorder* rec = nullptr;
  bool recordStay = true;
  // The last solid contact, copied (a Collision is only valid during its notice).
  struct Seen {
    Collider* collider = nullptr;
    GameObject* colliderObject = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;
    Collider* thisCollider = nullptr;
    Vec3 relativeVelocity{0, 0, 0};
    std::vector<ContactPoint> contacts;
  };
  Seen last;
  int notices = 0;

  void OnCollisionEnter(const Collision& c) override { Note("CollisionEnter", c); }
  void OnCollisionStay(const Collision& c) override {
    if (recordStay) Note("CollisionStay", c);
  }
  void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c); }
  void OnTriggerEnter(Collider& other) override { Add("TriggerEnter", other.gameObject()); }
  void OnTriggerStay(Collider& other) override {
    if (recordStay) Add("TriggerStay", other.gameObject());
  }
  void OnTriggerExit(Collider& other) override { Add("TriggerExit", other.gameObject()); }

 private:
  void Note(const char* what, const Collision& c) {
    last.collider = c.collider;
    last.colliderObject = c.colliderObject;
    last.rigidbody = c.rigidbody;
    last.gameObject = c.gameObject;
    last.thisCollider = c.thisCollider;
    last.relativeVelocity = c.relativeVelocity;
    last.contacts.assign(c.contacts.begin(), c.contacts.end());
    Add(what, *c.gameObject);
  }
  void Add(const char* what, const GameObject& other) {
    ++notices;
    if (rec) rec->Add(gameObject().name() + "." + what + "(" + other.name() + ")");
  }
};

}  // namespace lw::test
