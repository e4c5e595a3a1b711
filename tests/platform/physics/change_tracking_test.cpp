// Changes the physics hears of without looking at every collider each step: writes to a
// collider's transform or to any ancestor's, re-parenting, scale, its fields, its layer, its
// enabled and active state. Each case waits until the world is idle (nothing moved for a few
// steps), makes one change, steps once and asks a query what the world has; then undoes it and
// asks again, so a change missed the second time (after the first was picked up) shows too.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <functional>

namespace lw::test {
namespace {

struct Handles {
  GameObject* a = nullptr;
  GameObject* b = nullptr;
  GameObject* c = nullptr;
  Collider* collider = nullptr;
  Rigidbody* bodyA = nullptr;
  Rigidbody* bodyB = nullptr;
};

std::optional<RaycastHit> Down(Physics& p, double x, TriggerQuery triggers = TriggerQuery::UseDefault) {
  return p.Raycast({x, 20, 0}, {0, -1, 0}, 100, kDefaultRaycastLayers, triggers);
}

bool HitsTheCollider(Physics& p, const Handles& h, double x) {
  auto hit = Down(p, x);
  return hit && hit->collider == h.collider;
}

// A kinematic body without gravity that stays where it is put.
Rigidbody& StillBody(GameObject& o) {
  AddBox(o, {1, 1, 1});
  return AddBody(o, true, false);
}

struct Case {
  const char* name;
  std::function<void(Scene&, Handles&)> build;
  std::function<void(Handles&)> change, undo;
  // What a query says: false before the change, true after it, false again after the undo.
  std::function<bool(Physics&, Handles&)> changed;
};

TEST(PhysicsChangeTracking, EveryKindOfChangeReachesTheNextStep) {
  const Case cases[] = {
      {"moving a static collider's grandparent",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "Grandparent", {0, 0, 0});
         h.b = &Place(s, "Parent", {0, 0, 0}, h.a);
         h.c = &Place(s, "Child", {0, 0, 0}, h.b);
         h.collider = &AddBox(*h.c, {1, 1, 1});
       },
       [](Handles& h) {
         h.a->transform().SetPosition({10, 0, 0});
       },
       [](Handles& h) {
         h.a->transform().SetPosition({0, 0, 0});
       },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 10); }},
      {"scaling a static collider's parent",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "Parent", {0, 0, 0});
         h.c = &Place(s, "Child", {0, 0, 0}, h.a);
         h.collider = &AddBox(*h.c, {1, 1, 1});
       },
       [](Handles& h) {
         h.a->transform().SetLocalScale({4, 1, 4});
       },
       [](Handles& h) {
         h.a->transform().SetLocalScale({1, 1, 1});
       },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 1.5); }},
      {"changing a box's size",
       [](Scene& s, Handles& h) {
         h.collider = &AddBox(Place(s, "Box", {0, 0, 0}), {1, 1, 1});
       },
       [](Handles& h) {
         static_cast<BoxCollider*>(h.collider)->size = {4, 1, 4};
       },
       [](Handles& h) {
         static_cast<BoxCollider*>(h.collider)->size = {1, 1, 1};
       },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 1.5); }},
      {"changing a sphere's radius",
       [](Scene& s, Handles& h) {
         h.collider = &AddSphere(Place(s, "Ball", {0, 0, 0}), 0.5);
       },
       [](Handles& h) { static_cast<SphereCollider*>(h.collider)->radius = 2; },
       [](Handles& h) { static_cast<SphereCollider*>(h.collider)->radius = 0.5; },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 1.5); }},
      {"changing a capsule's height (crouching and standing up)",
       [](Scene& s, Handles& h) {
         auto& cap = Place(s, "Capsule", {0, 0, 0}).AddComponent<CapsuleCollider>();
         cap.radius = 0.5;
         cap.height = 1;
         cap.direction = 0;  // along x
         h.collider = &cap;
       },
       [](Handles& h) { static_cast<CapsuleCollider*>(h.collider)->height = 4; },
       [](Handles& h) { static_cast<CapsuleCollider*>(h.collider)->height = 1; },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 1.5); }},
      {"moving a collider's centre",
       [](Scene& s, Handles& h) {
         h.collider = &AddBox(Place(s, "Box", {0, 0, 0}), {1, 1, 1});
       },
       [](Handles& h) {
         h.collider->center = {3, 0, 0};
       },
       [](Handles& h) {
         h.collider->center = {0, 0, 0};
       },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 3); }},
      {"toggling the trigger flag (casts pass triggers)",
       [](Scene& s, Handles& h) {
         h.collider = &AddBox(Place(s, "Box", {0, 0, 0}), {1, 1, 1});
       },
       [](Handles& h) { h.collider->isTrigger = true; }, [](Handles& h) { h.collider->isTrigger = false; },
       [](Physics& p, Handles&) { return !Down(p, 0); }},
      {"disabling and enabling the collider",
       [](Scene& s, Handles& h) {
         h.collider = &AddBox(Place(s, "Box", {0, 0, 0}), {1, 1, 1});
       },
       [](Handles& h) { h.collider->SetEnabled(false); }, [](Handles& h) { h.collider->SetEnabled(true); },
       [](Physics& p, Handles&) { return !Down(p, 0); }},
      {"hiding and showing the collider's parent",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "Parent", {0, 0, 0});
         h.collider = &AddBox(Place(s, "Box", {0, 0, 0}, h.a), {1, 1, 1});
       },
       [](Handles& h) { h.a->SetActive(false); }, [](Handles& h) { h.a->SetActive(true); },
       [](Physics& p, Handles&) { return !Down(p, 0); }},
      {"changing the object's layer (a layer its neighbour ignores)",
       [](Scene& s, Handles& h) {
         Physics::Of(s.engine())->IgnoreLayerCollision(0, 5);
         h.collider = &AddBox(Place(s, "Zone", {0, 0, 0}), {2, 2, 2});
         h.collider->isTrigger = true;
         h.bodyA = &StillBody(Place(s, "Body", {0, 0, 0}));
       },
       [](Handles& h) { h.collider->gameObject().SetLayer(5); },
       [](Handles& h) { h.collider->gameObject().SetLayer(0); },
       [](Physics& p, Handles&) { return p.stats().touchingPairs == 0; }},
      {"re-parenting a collider under another body",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "BodyA", {0, 0, 0});
         h.b = &Place(s, "BodyB", {8, 0, 0});
         h.bodyA = &StillBody(*h.a);
         h.bodyB = &StillBody(*h.b);
         h.c = &Place(s, "Roof", {0, 3, 0}, h.a);
         h.collider = &AddBox(*h.c, {1, 1, 1});
       },
       [](Handles& h) { h.c->SetParent(h.b); }, [](Handles& h) { h.c->SetParent(h.a); },
       [](Physics& p, Handles& h) {
         auto hit = Down(p, 0);
         return hit && hit->collider == h.collider && hit->rigidbody == h.bodyB;
       }},
      {"re-parenting a collider's parent under another body",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "BodyA", {0, 0, 0});
         h.b = &Place(s, "BodyB", {8, 0, 0});
         h.bodyA = &StillBody(*h.a);
         h.bodyB = &StillBody(*h.b);
         h.c = &Place(s, "Frame", {0, 0, 0}, h.a);
         h.collider = &AddBox(Place(s, "Roof", {0, 3, 0}, h.c), {1, 1, 1});
       },
       [](Handles& h) { h.c->SetParent(h.b); }, [](Handles& h) { h.c->SetParent(h.a); },
       [](Physics& p, Handles& h) {
         auto hit = Down(p, 0);
         return hit && hit->collider == h.collider && hit->rigidbody == h.bodyB;
       }},
      {"moving a body's child collider within it",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "Body", {0, 0, 0});
         h.bodyA = &StillBody(*h.a);
         h.c = &Place(s, "Roof", {0, 3, 0}, h.a);
         h.collider = &AddBox(*h.c, {1, 1, 1});
       },
       [](Handles& h) {
         h.c->transform().SetLocalPosition({4, 3, 0});
       },
       [](Handles& h) {
         h.c->transform().SetLocalPosition({0, 3, 0});
       },
       [](Physics& p, Handles& h) { return HitsTheCollider(p, h, 4); }},
      {"moving a body that carries a trigger",
       [](Scene& s, Handles& h) {
         h.a = &Place(s, "Body", {0, 0, 0});
         h.bodyA = &StillBody(*h.a);
         h.collider = &AddBox(Place(s, "Zone", {0, 3, 0}, h.a), {1, 1, 1});
         h.collider->isTrigger = true;
       },
       [](Handles& h) {
         h.a->transform().SetPosition({6, 0, 0});
       },
       [](Handles& h) {
         h.a->transform().SetPosition({0, 0, 0});
       },
       [](Physics& p, Handles& h) {
         auto hit = Down(p, 6, TriggerQuery::Collide);
         return hit && hit->collider == h.collider;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Handles h;
    w.Build([&](Scene& s) { c.build(s, h); });
    w.Steps(3);  // idle from here on: nothing is left to pick up
    ASSERT_FALSE(c.changed(w.physics, h)) << "before the change";
    c.change(h);
    w.Steps(1);
    EXPECT_TRUE(c.changed(w.physics, h)) << "after the change";
    w.Steps(2);
    c.undo(h);
    w.Steps(1);
    EXPECT_FALSE(c.changed(w.physics, h)) << "after the undo";
  }
}

// A static platform moved through its grandparent leaves the ball asleep on it hanging: the ball
// wakes and falls. The floor far below has been lying idle all along; the surface material given
// to it (and to the ball) while the ball falls reaches their contact: it bounces back up.
TEST(PhysicsChangeTracking, MovedStaticGroundWakesTheBodyOnItAndMaterialChangesReachContacts) {
  PhysicsWorld w;
  GameObject* site = nullptr;
  BoxCollider* floor = nullptr;
  SphereCollider* ballShape = nullptr;
  Rigidbody* ball = nullptr;
  w.Build([&](Scene& s) {
    site = &Place(s, "Site", {0, 0, 0});
    GameObject& deck = Place(s, "Deck", {0, 0, 0}, site);
    AddBox(Place(s, "Ground", {0, -0.5, 0}, &deck), {6, 1, 6});
    GameObject& b = Place(s, "Ball", {0, 0.5, 0});
    ballShape = &AddSphere(b, 0.5);
    ball = &AddBody(b);
    floor = &AddBox(Place(s, "Floor", {0, -20.5, 0}), {6, 1, 6});
  });
  w.Steps(150);
  ASSERT_TRUE(ball->IsSleeping());
  site->transform().SetPosition({20, 0, 0});
  w.Steps(40);
  EXPECT_FALSE(ball->IsSleeping());
  EXPECT_LT(ball->position().y, -1);

  floor->material.bounciness = 1;
  ballShape->material.bounciness = 1;
  double lowest = 0, reboundTop = -100;
  bool landed = false;
  for (int i = 0; i < 250; ++i) {
    w.Steps(1);
    const double y = ball->position().y;
    if (!landed && ball->velocity().y > 0) landed = true;
    if (landed)
      reboundTop = std::max(reboundTop, y);
    else
      lowest = y;
  }
  ASSERT_TRUE(landed);
  // Fully bouncy on both sides: it comes back most of the way it fell (20 above the floor).
  EXPECT_GT(reboundTop - lowest, 10);
}

}  // namespace
}  // namespace lw::test
