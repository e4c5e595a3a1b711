// What the queries see of the broadphase: short casts (picked by their box) find exactly what
// longer casts (Bullet's ray walk) find over the same length, and a body teleported or moved in
// a step is found where it went by the simulation hooks of that step and by later queries.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <random>
#include <string>

namespace lw::test {
namespace {

// A cluttered corner: every shape kind, turned boxes, a trigger, a compound body and a mesh.
void BuildClutter(Scene& s) {
  Place(s, "Floor", {0, 0, 0}).AddComponent<MeshCollider>().mesh = GridMesh(12, 6);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-4, 4), size(0.2, 1.5), angle(0, 360);
  for (int i = 0; i < 30; ++i) {
    GameObject& o = Place(s, "Thing" + std::to_string(i), {pos(rng), size(rng), pos(rng)});
    o.transform().SetRotation(math::AngleAxis(angle(rng), math::Normalized(Vec3(pos(rng), 3, pos(rng)))));
    switch (i % 4) {
      case 0:
        AddBox(o, {size(rng), size(rng), size(rng)});
        break;
      case 1:
        AddSphere(o, size(rng) * 0.5);
        break;
      case 2: {
        auto& c = o.AddComponent<CapsuleCollider>();
        c.radius = size(rng) * 0.3;
        c.height = size(rng) * 2;
        c.direction = i % 3;
        break;
      }
      case 3:
        AddBox(o, {1, 1, 1}).isTrigger = true;
        break;
    }
  }
  GameObject& rig = Place(s, "Rig", {1, 1, -1});
  AddBody(rig, true);
  AddBox(Place(s, "RigBox", {1.5, 1, -1}, &rig), {0.6, 0.6, 0.6});
  AddSphere(Place(s, "RigBall", {0.5, 1.2, -1}, &rig), 0.3);
}

TEST(PhysicsBroadphase, ShortCastsFindWhatLongCastsFindOverTheirLength) {
  PhysicsWorld w;
  w.Build(BuildClutter);
  w.Steps(1);
  constexpr double kShort = 3.9;  // below the length from which casts walk the trees by ray
  constexpr double kLong = 40;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(-5, 5), height(0.1, 3), dir(-1, 1), down(-1, 0.3);
  std::vector<RaycastHit> shortHits, longHits;
  int compared = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 o(pos(rng), height(rng), pos(rng));
    const Vec3 d = math::Normalized(Vec3(dir(rng), down(rng), dir(rng)) + Vec3(0, 1e-3, 0));
    SCOPED_TRACE(i);
    const TriggerQuery triggers = i % 2 ? TriggerQuery::Collide : TriggerQuery::Ignore;
    w.physics.RaycastAll(o, d, shortHits, kShort, kAllLayers, triggers);
    w.physics.RaycastAll(o, d, longHits, kLong, kAllLayers, triggers);
    std::erase_if(longHits, [](const RaycastHit& h) { return h.distance > kShort; });
    ASSERT_EQ(shortHits.size(), longHits.size());
    for (size_t k = 0; k < shortHits.size(); ++k) {
      EXPECT_EQ(shortHits[k].collider, longHits[k].collider);
      EXPECT_EQ(shortHits[k].distance, longHits[k].distance);
    }
    compared += static_cast<int>(shortHits.size());
    // The nearest sphere, too: the box of a sphere cast is padded by its radius.
    auto shortSphere = w.physics.SphereCast(o, 0.25, d, kShort, kAllLayers, triggers);
    auto longSphere = w.physics.SphereCast(o, 0.25, d, kLong, kAllLayers, triggers);
    if (longSphere && longSphere->distance <= kShort) {
      ASSERT_TRUE(shortSphere);
      EXPECT_EQ(shortSphere->collider, longSphere->collider);
      EXPECT_EQ(shortSphere->distance, longSphere->distance);
    } else {
      EXPECT_FALSE(shortSphere);
    }
  }
  EXPECT_GT(compared, 200);  // the clutter is dense enough to mean something
}

TEST(PhysicsBroadphase, AMovedBodyIsFoundWhereItWentWithinItsStep) {
  struct Case {
    const char* name;
    bool kinematic;
    bool byMove;  // MovePosition rather than writing the transform
  };
  for (const Case& k :
       {Case{"dynamic, transform written", false, false}, Case{"dynamic, moved", false, true},
        Case{"kinematic, transform written", true, false}, Case{"kinematic, moved", true, true}}) {
    SCOPED_TRACE(k.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      GameObject& crate = Place(s, "Crate", {0, 0, 0});
      AddBox(crate, {1, 1, 1});
      rb = &AddBody(crate, k.kinematic, false);
    });
    w.Steps(2);
    // The hook runs inside the step, after the bodies took their new places.
    std::vector<std::string> seen;
    w.physics.AddSimulationHook([&](double) {
      for (double x : {0.0, 10.0}) {
        auto hit = w.physics.Raycast({x, 5, 0}, {0, -1, 0}, 10);
        seen.push_back(hit ? hit->gameObject->name() : "nothing");
      }
    });
    if (k.byMove)
      rb->MovePosition({10, 0, 0});
    else
      rb->transform().SetPosition({10, 0, 0});
    w.Steps(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"nothing", "Crate"}));
    auto after = w.physics.Raycast({10, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->gameObject, &rb->gameObject());
    EXPECT_FALSE(w.physics.Raycast({0, 5, 0}, {0, -1, 0}, 10));
  }
}

}  // namespace
}  // namespace lw::test
