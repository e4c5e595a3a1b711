// Continuous detection: a small body fast enough to cross what it meets within one step stops at
// it and reports the contact once, whatever it meets; what it may not touch it passes; and the
// sweeps allocate nothing once warm.

#include "platform/physics/physics.h"
#include "support/allocation_count.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <functional>

namespace lw::test {
namespace {

constexpr double kDt = 0.02;
constexpr double kBulletRadius = 0.05;

// A small bullet at `at`, no gravity, swept; its notices go to `rec` if given.
Rigidbody& AddBullet(Scene& s, const Vec3& at, Recorder* rec, const char* name = "Bullet") {
  GameObject& bullet = Place(s, name, at);
  AddSphere(bullet, kBulletRadius);
  Rigidbody& rb = AddBody(bullet, false, false);
  rb.mass = 0.01;
  rb.collisionDetection = CollisionDetection::Continuous;
  if (rec) bullet.AddComponent<ContactProbe>().rec = rec;
  return rb;
}

TEST(ContinuousDetection, AFastBulletStopsAtWhatItMeetsAndReportsTheContactOnce) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;  // "Target" in the bullet's way, its near side at 0
    Vec3 start;                         // the bullet flies from here along -normal, 8 units a step
    Vec3 normal;                        // the target's near side faces this way
    bool pushed = false;                // the target is pushed on along +z
  };
  const Case cases[] = {
      {"a static wall thinner than the bullet",
       [](Scene& s) { AddBox(Place(s, "Target", {0, 0, 0.01}), {4, 4, 0.02}); },
       {0, 0, -4},
       {0, 0, -1}},
      {"a kinematic body",
       [](Scene& s) {
         GameObject& o = Place(s, "Target", {0, 0, 0.5});
         AddBox(o, {1, 2, 1});
         AddBody(o, true);
       },
       {0, 0, -4},
       {0, 0, -1}},
      {"a heavy dynamic body",
       [](Scene& s) {
         GameObject& o = Place(s, "Target", {0, 0, 0.5});
         AddBox(o, {1, 1, 1});
         AddBody(o, false, false).mass = 1000;
       },
       {0, 0, -4},
       {0, 0, -1},
       true},
      {"a mesh floor, from above",
       [](Scene& s) { s.CreateObject("Target").AddComponent<MeshCollider>().mesh = GridMesh(8, 2); },
       {0.3, 4, 0.2},  // flies down
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Recorder rec;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      c.build(s);
      rb = &AddBullet(s, c.start, &rec);
    });
    w.Steps(1);
    rb->SetVelocity(c.normal * -400.0);
    const GameObject& target = *w.scene().Find("Target");
    const Vec3 targetStart = target.transform().position();
    double farthest = -1e9;
    for (int i = 0; i < 6; ++i) {
      w.Steps(1);
      farthest = std::max(farthest, -math::Dot(rb->position(), c.normal));
    }
    // Its centre never gets past the target's near side, and it stays there touching: one enter,
    // then stays; the contact's normal points back out of the target.
    EXPECT_LT(farthest, 0.0);
    EXPECT_EQ(rec.Count("Bullet.CollisionEnter(Target)"), 1u);
    EXPECT_EQ(rec.Count("Bullet.CollisionStay(Target)"), 4u);
    EXPECT_EQ(rec.Count("Bullet.CollisionExit(Target)"), 0u);
    const auto& seen = rb->GetComponent<ContactProbe>()->last;
    ASSERT_FALSE(seen.contacts.empty());
    EXPECT_NEAR(math::Dot(seen.contacts[0].normal, c.normal), 1, 0.05);
    EXPECT_LT(seen.contacts[0].separation, 0.01);
    if (c.pushed) {
      EXPECT_GT(target.transform().position().z, targetStart.z);
    }
  }
}

// The bullet's path passes 0.53 from the sphere's centre, inside 0.5 + its own 0.05: the graze is
// a contact, reported once, and the bullet flies on, turned away from the sphere.
TEST(ContinuousDetection, AGrazeIsOneContactAndTheBulletFliesOnDeflected) {
  PhysicsWorld w;
  Recorder rec;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    AddSphere(Place(s, "Target", {0.53, 0, 0.5}), 0.5);
    rb = &AddBullet(s, {0, 0, -4}, &rec);
  });
  w.Steps(1);
  rb->SetVelocity({0, 0, 400});
  w.Steps(6);
  EXPECT_EQ(rec.Count("Bullet.CollisionEnter(Target)"), 1u);
  EXPECT_EQ(rec.Count("Bullet.CollisionExit(Target)"), 1u);
  EXPECT_GT(rb->position().z, 10);
  EXPECT_LT(rb->velocity().x, -10);
  EXPECT_GT(rb->velocity().z, 300);
}

TEST(ContinuousDetection, WhatTheBulletMayNotTouchItFliesThrough) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
  };
  const Case cases[] = {
      {"a trigger volume", [](Scene& s) { AddBox(Place(s, "Target", {0, 0, 0.5}), {4, 4, 1}).isTrigger = true; }},
      {"a wall on a layer the bullet's ignores",
       [](Scene& s) {
         GameObject& o = Place(s, "Target", {0, 0, 0.5});
         o.SetLayer(9);
         AddBox(o, {4, 4, 1});
         Physics::Of(s.engine())->IgnoreLayerCollision(0, 9);
       }},
      // 0.56 from the sphere's centre: a miss by a centimetre, flown past unchanged.
      {"a sphere it passes by", [](Scene& s) { AddSphere(Place(s, "Target", {0.56, 0, 0.5}), 0.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Recorder rec;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      c.build(s);
      rb = &AddBullet(s, {0, 0, -4}, &rec);
    });
    w.Steps(1);
    rb->SetVelocity({0, 0, 400});
    w.Steps(3);
    EXPECT_GT(rb->position().z, 10);
    EXPECT_NEAR(rb->velocity().z, 400, 1e-3);
    EXPECT_NEAR(rb->position().x, 0, 1e-9);
    EXPECT_EQ(rec.Count("Bullet.CollisionEnter(Target)"), 0u);
  }
}

// Bullets flying past a long wall (swept against it every step) and bouncing between two walls
// (each bounce sends a bullet where its step's prediction did not, the sweep's other way of
// finding candidates): once every list has its size, a step allocates nothing.
TEST(ContinuousDetection, SweepsAllocateNothingOnceWarm) {
  ASSERT_TRUE(AllocationCount::counting());  // else the count below would mean nothing
  PhysicsWorld w;
  std::vector<Rigidbody*> passing, bouncing;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "LongWall", {0, 0, 0}), {0.2, 4, 40});
    for (int i = 0; i < 6; ++i) passing.push_back(&AddBullet(s, {0.2, -1.5 + 0.5 * i, -16}, nullptr, "Passing"));
    for (double x : {-20.0, -16.0}) {
      BoxCollider& wall = AddBox(Place(s, "Side", {x, 0, 0}), {0.2, 4, 40});
      wall.material.bounciness = 1;
      wall.material.friction = 0;
    }
    for (int i = 0; i < 6; ++i) {
      Rigidbody& b = AddBullet(s, {-18 + 0.3 * i, -1.5 + 0.5 * i, -16}, nullptr, "Bouncing");
      b.GetComponent<SphereCollider>()->material.bounciness = 1;
      b.GetComponent<SphereCollider>()->material.friction = 0;
      bouncing.push_back(&b);
    }
  });
  w.Steps(1);
  for (Rigidbody* b : passing) b->SetVelocity({0, 0, 10});
  for (Rigidbody* b : bouncing) b->SetVelocity({150, 0, 5});
  w.Steps(60);
  long allocations = 0;
  for (int i = 0; i < 100; ++i) {
    const AllocationCount count;
    w.physics.PhysicsStep(kDt);
    w.physics.AfterPhysicsStep();
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  for (Rigidbody* b : passing) EXPECT_NEAR(b->velocity().z, 10, 1e-3);  // never touched the wall
  for (Rigidbody* b : bouncing) {
    EXPECT_GT(b->position().x, -19.9);  // still between the walls
    EXPECT_LT(b->position().x, -16.1);
    EXPECT_GT(std::abs(b->velocity().x), 100);  // and bouncing
    EXPECT_GT(b->position().z, -10);             // on its way along them
  }
}

}  // namespace
}  // namespace lw::test
