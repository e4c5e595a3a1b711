// Rigid bodies: integration, resting contact, transform sync, forces, explosions, continuous
// collision, the roll lock, constraints, the centre of mass and bad input.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <functional>

namespace lw::test {
namespace {

constexpr double kDt = 0.02;
constexpr double kG = 9.81;

TEST(PhysicsBody, FreeFallFollowsSemiImplicitEuler) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& ball = Place(s, "Ball", {0, 10, 0});
    AddSphere(ball, 0.5);
    rb = &AddBody(ball);
    rb->angularDrag = 0;
  });
  const int n = 25;
  w.Steps(n);
  // v_k = v_{k-1} + g dt, then x_k = x_{k-1} + v_k dt: the drop after n steps is g dt^2 n(n+1)/2,
  // which is (n+1)/n times the continuous 1/2 g t^2 (here 1.2753 against 1.22625).
  const double drop = kG * kDt * kDt * n * (n + 1) / 2;
  EXPECT_NEAR(rb->position().y, 10 - drop, 2e-4);
  EXPECT_GT(std::abs((10 - rb->position().y) - 0.5 * kG * (n * kDt) * (n * kDt)), 0.04);
  EXPECT_NEAR(rb->velocity().y, -kG * kDt * n, 1e-4);
  // The transform follows the body.
  EXPECT_NEAR(rb->transform().position().y, rb->position().y, 1e-12);
}

TEST(PhysicsBody, BodiesComeToRestOnTheGroundAtTheirHalfHeight) {
  struct Case {
    const char* name;
    bool meshGround;
    bool sphere;
  };
  for (const Case& c : {Case{"box on a box ground", false, false}, Case{"box on a mesh ground", true, false},
                        Case{"sphere on a mesh ground", true, true}}) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      if (c.meshGround) {
        s.CreateObject("Ground").AddComponent<MeshCollider>().mesh = GridMesh(20, 4);
      } else {
        AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
      }
      GameObject& body = Place(s, "Body", {0, 2, 0});
      if (c.sphere)
        AddSphere(body, 0.5);
      else
        AddBox(body, {1, 1, 1});
      rb = &AddBody(body);
    });
    w.Steps(150);
    EXPECT_NEAR(rb->position().y, 0.5, 0.04);  // within Bullet's collision margin
    EXPECT_LT(math::Magnitude(rb->velocity()), 0.05);
  }
}

TEST(PhysicsBody, KinematicBodyFollowsItsMovingParentWithoutVelocity) {
  PhysicsWorld w;
  GameObject* carrier = nullptr;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    carrier = &Place(s, "Carrier", {0, 0, 0});
    GameObject& platform = Place(s, "Platform", {0, 1, 0}, carrier);
    AddBox(platform, {2, 0.2, 2});
    rb = &AddBody(platform, true);
  });
  w.Steps(1);
  for (int i = 1; i <= 5; ++i) {
    carrier->transform().SetPosition({0.5 * i, 0, 0});
    carrier->transform().SetRotation(math::Euler(0, 10.0 * i, 0));
    w.Steps(1);
    Vec3 expected = carrier->transform().TransformPoint({0, 1, 0});
    EXPECT_NEAR(math::Distance(rb->position(), expected), 0, 1e-5) << "step " << i;
    EXPECT_LT(math::Angle(rb->rotation(), carrier->transform().rotation()), 1e-3);
    EXPECT_EQ(rb->velocity(), Vec3(0, 0, 0));  // followed, not driven
  }
  // A kinematic move is a target reached by the end of the step, with the velocity to get there.
  Vec3 start = rb->position();
  rb->MovePosition(start + Vec3(0.5, 0, 0));
  w.Steps(1);
  EXPECT_NEAR(rb->position().x, start.x + 0.5, 1e-5);
  EXPECT_NEAR(rb->transform().position().x, start.x + 0.5, 1e-12);
  EXPECT_NEAR(rb->velocity().x, 0.5 / kDt, 1e-2);
}

TEST(PhysicsBody, KinematicMovesCarryTheBodiesOnThem) {
  PhysicsWorld w;
  Rigidbody *lift = nullptr, *crate = nullptr;
  w.Build([&](Scene& s) {
    GameObject& l = Place(s, "Lift", {0, -0.5, 0});
    AddBox(l, {4, 1, 4});
    lift = &AddBody(l, true);
    GameObject& c = Place(s, "Crate", {0, 0.5, 0});
    AddBox(c, {1, 1, 1});
    crate = &AddBody(c);
  });
  w.Steps(10);
  for (int i = 0; i < 50; ++i) {  // up at 1 unit a second
    lift->MovePosition(lift->position() + Vec3(0, 0.02, 0));
    w.Steps(1);
  }
  EXPECT_NEAR(lift->position().y, 0.5, 1e-4);
  EXPECT_NEAR(crate->position().y, 1.5, 0.04);
  EXPECT_NEAR(crate->velocity().y, 1, 0.1);
}

TEST(PhysicsBody, WritingTheTransformOfADynamicBodyTeleportsIt) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& ball = Place(s, "Ball", {0, 0, 0});
    AddSphere(ball, 0.5);
    rb = &AddBody(ball, false, false);
  });
  rb->SetVelocity({1, 0, 0});
  w.Steps(2);
  EXPECT_NEAR(rb->position().x, 2 * kDt, 1e-6);
  rb->transform().SetPosition({5, 5, 5});
  w.Steps(1);
  EXPECT_NEAR(math::Distance(rb->position(), Vec3(5 + kDt, 5, 5)), 0, 1e-5);
  EXPECT_NEAR(rb->velocity().x, 1, 1e-6);  // the velocity is kept
  // Its own write-back is not mistaken for a teleport: the flag is clear after a step.
  EXPECT_FALSE(rb->transform().hasChanged);
}

TEST(PhysicsBody, ForceModesChangeVelocityByTheirRule) {
  // A sphere of mass 2 and radius 0.5 (inertia 2/5 m r^2 = 0.2), no gravity, no drag.
  struct Case {
    const char* name;
    bool angular;
    ForceMode mode;
    double amount;
    double expected;  // the velocity (or angular velocity) after one step
  };
  const Case cases[] = {
      {"force: F/m dt", false, ForceMode::Force, 10, 10.0 / 2 * kDt},
      {"acceleration: a dt", false, ForceMode::Acceleration, 10, 10 * kDt},
      {"impulse: J/m", false, ForceMode::Impulse, 10, 5},
      {"velocity change", false, ForceMode::VelocityChange, 10, 10},
      {"torque: T/I dt", true, ForceMode::Force, 1, 1 / 0.2 * kDt},
      {"angular acceleration: a dt", true, ForceMode::Acceleration, 1, kDt},
      {"angular impulse: J/I", true, ForceMode::Impulse, 1, 5},
      {"angular velocity change", true, ForceMode::VelocityChange, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      GameObject& ball = Place(s, "Ball", {0, 0, 0});
      AddSphere(ball, 0.5);
      rb = &AddBody(ball, false, false);
      rb->mass = 2;
      rb->angularDrag = 0;
    });
    w.Steps(1);
    if (c.angular)
      rb->AddTorque({0, c.amount, 0}, c.mode);
    else
      rb->AddForce({c.amount, 0, 0}, c.mode);
    w.Steps(1);
    if (c.angular)
      EXPECT_NEAR(rb->angularVelocity().y, c.expected, 1e-5);
    else
      EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5);
  }
}

TEST(PhysicsBody, ExplosionFallsOffLinearlyFromTheNearestPointOfTheColliders) {
  // Impulse mode on a sphere of radius 0.5 and mass 2 at the origin: the velocity change is
  // force * (1 - d / radius) / mass along the push, d measured to the sphere's surface.
  struct Case {
    const char* name;
    Vec3 centre;
    double radius, upwards;
    Vec3 expected;
  };
  const double f = 100, s = 0.75 * f / 2;
  const Case cases[] = {
      {"a quarter of the radius away", {1.5, 0, 0}, 4, 0, {-s, 0, 0}},
      {"no falloff with radius 0", {1.5, 0, 0}, 0, 0, {-f / 2, 0, 0}},
      {"at the edge of the radius", {2.5, 0, 0}, 2, 0, {0, 0, 0}},
      {"beyond the radius", {3, 0, 0}, 2, 0, {0, 0, 0}},
      {"centre inside pushes up", {0.2, 0, 0}, 4, 0, {0, f / 2, 0}},
      {"upwards modifier lifts", {1.5, 0, 0}, 4, 1, Vec3(-1, 1, 0) * (s / std::sqrt(2.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& sc) {
      GameObject& ball = Place(sc, "Ball", {0, 0, 0});
      AddSphere(ball, 0.5);
      rb = &AddBody(ball, false, false);
      rb->mass = 2;
    });
    rb->AddExplosionForce(f, c.centre, c.radius, c.upwards, ForceMode::Impulse);
    EXPECT_NEAR(math::Distance(rb->velocity(), c.expected), 0, 1e-4);
  }
}

TEST(PhysicsBody, BouncinessIsTheAverageOfBothSurfaces) {
  struct Case {
    double ball, ground;
    double minPeak, maxPeak;  // the centre at the top of the first rebound, dropped from 2.5
  };
  // Half the speed back (an average of 0.5) is a quarter of the height: 0.5 + 2 / 4.
  for (const Case& c : {Case{0, 0, 0.49, 0.52}, Case{1, 1, 2.3, 2.6}, Case{1, 0, 0.85, 1.2}}) {
    SCOPED_TRACE(testing::Message() << "ball " << c.ball << ", ground " << c.ground);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20}).material.bounciness = c.ground;
      GameObject& ball = Place(s, "Ball", {0, 2.5, 0});
      AddSphere(ball, 0.5).material.bounciness = c.ball;
      rb = &AddBody(ball);
    });
    w.Steps(40);  // it lands after about 32 steps
    double peak = 0;
    for (int i = 0; i < 60; ++i) {
      w.Steps(1);
      peak = std::max(peak, rb->position().y);
    }
    EXPECT_GE(peak, c.minPeak);
    EXPECT_LE(peak, c.maxPeak);
  }
}

TEST(PhysicsBody, FastSmallBodyNeedsContinuousDetectionToStopAtAThinWall) {
  for (CollisionDetection mode : {CollisionDetection::Continuous, CollisionDetection::Discrete}) {
    const bool continuous = mode == CollisionDetection::Continuous;
    SCOPED_TRACE(continuous ? "continuous" : "discrete");
    PhysicsWorld w;
    Recorder rec;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      AddBox(Place(s, "Wall", {0, 0, 0}), {4, 4, 0.2});
      GameObject& bullet = Place(s, "Bullet", {0, 0, -4});
      AddSphere(bullet, 0.05);
      rb = &AddBody(bullet, false, false);
      rb->mass = 0.01;
      rb->collisionDetection = mode;
      bullet.AddComponent<ContactProbe>().rec = &rec;
    });
    w.Steps(1);
    rb->SetVelocity({0, 0, 400});  // 8 units a step, forty times its size
    double farthest = -10;
    for (int i = 0; i < 10; ++i) {
      w.Steps(1);
      farthest = std::max(farthest, rb->position().z);
    }
    if (continuous) {
      EXPECT_LT(farthest, 0.1);  // never beyond the wall's far side
      EXPECT_EQ(rec.Count("Bullet.CollisionEnter(Wall)"), 1u);
    } else {
      EXPECT_GT(farthest, 0.1);  // tunnels through: why bullets want continuous detection
    }
  }
}

TEST(PhysicsBody, RollLockKeepsTheRightAxisLevelAgainstARollingTorque) {
  struct Case {
    const char* name;
    Vec3 euler;
    bool lock;
  };
  for (const Case& c : {Case{"level", {0, 0, 0}, true}, Case{"pitched up", {-30, 20, 0}, true},
                        Case{"pitched down", {45, -70, 0}, true}, Case{"unlocked", {0, 0, 0}, false}}) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    w.Build([&](Scene& s) {
      GameObject& bike = Place(s, "Bike", {0, 0, 0});
      bike.transform().SetEulerAngles(c.euler);
      AddBox(bike, {0.5, 1, 2});
      rb = &AddBody(bike, false, false);
      rb->lockLocalRoll = c.lock;
    });
    w.Steps(1);
    const Vec3 forward0 = rb->transform().forward();
    double worstTilt = 0;
    for (int i = 0; i < 50; ++i) {
      rb->AddRelativeTorque({0, 0, 5});  // rolls it
      rb->AddTorque({0, 1, 0});          // and turns it
      w.Steps(1);
      Vec3 right = rb->transform().right();
      worstTilt = std::max(worstTilt, std::abs(right.y));
      ASSERT_TRUE(Finite(rb->position()) && Finite(rb->angularVelocity()));
    }
    Vec3 forward = rb->transform().forward();
    if (c.lock) {
      EXPECT_LT(worstTilt, 1e-5);
      EXPECT_NEAR(math::Dot(rb->angularVelocity(), forward), 0, 1e-5);
      EXPECT_GT(math::Angle(forward0, forward), 5);  // yaw still works
    } else {
      EXPECT_GT(worstTilt, 0.1);
    }
  }
}

TEST(PhysicsBody, ConstraintsFreezeWorldAxes) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& box = Place(s, "Box", {0, 5, 0});
    AddBox(box, {1, 1, 1});
    rb = &AddBody(box);
    rb->constraints = kFreezePositionY | kFreezeRotation;
  });
  w.Steps(1);
  rb->SetVelocity({1, 3, 0});
  rb->AddTorque({10, 10, 10}, ForceMode::VelocityChange);
  w.Steps(10);
  EXPECT_NEAR(rb->position().y, 5, 1e-6);  // no fall, no upward velocity
  EXPECT_NEAR(rb->position().x, 10 * kDt, 1e-5);
  EXPECT_LT(math::Angle(rb->rotation(), kQuatIdentity), 1e-4);
  rb->constraints = kFreezeNone;
  w.Steps(10);
  EXPECT_LT(rb->position().y, 5 - 0.1);
}

TEST(PhysicsBody, CentreOfMassIsAutomaticUntilSetAndMovingItKeepsThePose) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& root = Place(s, "Root", {0, 1, 0});
    rb = &AddBody(root, false, false);
    // Two children: a 1 m cube at x = -1 and a 2 m cube (8 times the volume) at x = +2.
    AddBox(Place(s, "Small", {-1, 1, 0}, &root), {1, 1, 1});
    AddBox(Place(s, "Big", {2, 1, 0}, &root), {2, 2, 2});
  });
  w.Steps(1);
  EXPECT_NEAR(rb->centerOfMass().x, (-1 * 1 + 2 * 8) / 9.0, 1e-6);
  rb->SetCenterOfMass({0, -0.5, 0});
  w.Steps(1);
  EXPECT_NEAR(math::Distance(rb->position(), Vec3(0, 1, 0)), 0, 1e-6);  // the pose stays
  EXPECT_NEAR(math::Distance(rb->worldCenterOfMass(), Vec3(0, 0.5, 0)), 0, 1e-6);
  rb->SetAngularVelocity({0, 0, 1});
  const Vec3 c = rb->worldCenterOfMass();
  EXPECT_NEAR(math::Distance(rb->GetPointVelocity(c), rb->velocity()), 0, 1e-9);
  EXPECT_NEAR(math::Distance(rb->GetPointVelocity(c + Vec3(1, 0, 0)), rb->velocity() + Vec3(0, 1, 0)), 0,
              1e-6);
}

TEST(PhysicsBody, SleepingBodiesWakeOnForces) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
    GameObject& box = Place(s, "Box", {0, 0.5, 0});
    AddBox(box, {1, 1, 1});
    rb = &AddBody(box);
  });
  w.Steps(5);
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  w.Steps(5);
  EXPECT_TRUE(rb->IsSleeping());
  rb->AddForce({0, 300, 0});
  EXPECT_FALSE(rb->IsSleeping());
  w.Steps(1);
  EXPECT_GT(rb->velocity().y, 0);
}

TEST(PhysicsBody, BadInputIsLoggedAndNeverReachesTheSimulation) {
  const double nan = std::nan("");
  const double inf = kInfinity;
  struct Case {
    const char* name;
    std::function<void(PhysicsWorld&, Rigidbody&, BoxCollider&)> act;
    const char* logged;
  };
  const Case cases[] = {
      {"NaN transform position",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.transform().SetPosition({nan, 0, 0});
       },
       "non-finite pose"},
      {"NaN force",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.AddForce({nan, 1, 0});
       },
       "not finite"},
      {"infinite velocity",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.SetVelocity({inf, 0, 0});
       },
       "not finite"},
      {"infinite torque",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.AddTorque({0, -inf, 0});
       },
       "not finite"},
      {"NaN explosion",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.AddExplosionForce(nan, {0, 0, 0}, 5);
       },
       "non-finite"},
      {"NaN size",
       [&](PhysicsWorld&, Rigidbody&, BoxCollider& box) {
         box.size = {nan, 1, 1};
       },
       "non-finite size"},
      {"zero mass", [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) { rb.mass = 0; }, "clamped"},
      {"negative mass", [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) { rb.mass = -3; }, "clamped"},
      {"NaN mass", [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) { rb.mass = nan; }, "non-finite mass"},
      {"NaN drag", [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) { rb.drag = nan; }, "drag"},
      {"NaN gravity",
       [&](PhysicsWorld& w, Rigidbody&, BoxCollider&) {
         w.physics.SetGravity({0, nan, 0});
       },
       "not finite"},
      {"NaN move",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.MovePosition({0, inf, 0});
       },
       "not finite"},
      {"NaN centre of mass",
       [&](PhysicsWorld&, Rigidbody& rb, BoxCollider&) {
         rb.SetCenterOfMass({nan, 0, 0});
       },
       "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    BoxCollider* box = nullptr;
    w.Build([&](Scene& s) {
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
      GameObject& o = Place(s, "Box", {0, 2, 0});
      box = &AddBox(o, {1, 1, 1});
      rb = &AddBody(o);
    });
    w.Steps(2);
    c.act(w, *rb, *box);
    w.Steps(30);
    EXPECT_TRUE(w.HasLog(c.logged, LogLevel::Warn));
    EXPECT_TRUE(Finite(rb->position()) && Finite(rb->velocity()) && Finite(rb->angularVelocity()));
    EXPECT_LT(rb->position().y, 2.1);  // it still falls and lands
    EXPECT_GT(rb->position().y, 0.3);
  }
}

// ---- life cycle: components and scenes coming and going ----

TEST(PhysicsLifecycle, ASubsystemAddedLateTakesInTheBodiesAlreadyThere) {
  TestWorld w(1, 0.02);
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& ball = Place(s, "Ball", {0, 10, 0});
    AddSphere(ball, 0.5);
    rb = &AddBody(ball);
  });
  w.step(3);
  EXPECT_EQ(rb->position().y, 10);  // no physics yet: nothing moves
  Physics& physics = w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
  EXPECT_EQ(physics.stats().bodies, 1);
  EXPECT_EQ(physics.stats().colliders, 1);
  w.step(5);
  EXPECT_LT(rb->position().y, 10);
}

TEST(PhysicsLifecycle, SceneReplacementAndDestructionLeaveNothingBehind) {
  PhysicsWorld w;
  auto build = [](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
    for (int i = 0; i < 5; ++i) {
      GameObject& b = Place(s, "Box", {i * 2.0, 0.5, 0});
      AddBox(b, {1, 1, 1});
      AddBody(b);
      b.AddComponent<ContactProbe>();
    }
  };
  w.Build(build);
  w.Steps(3);
  EXPECT_EQ(w.physics.stats().bodies, 5);
  EXPECT_EQ(w.physics.stats().touchingPairs, 5);
  w.Build(build, "Again");
  EXPECT_EQ(w.physics.stats().bodies, 5);
  EXPECT_EQ(w.physics.stats().colliders, 6);
  w.Steps(3);
  EXPECT_EQ(w.physics.stats().touchingPairs, 5);
  // Destroying every object, then the rigid body of a survivor alone.
  GameObject* keep = nullptr;
  for (const auto& root : w.scene().roots())
    if (root->name() == "Box" && !keep)
      keep = root.get();
    else
      w.engine().Destroy(root.get());
  w.Steps(1);
  EXPECT_EQ(w.physics.stats().bodies, 1);
  EXPECT_EQ(w.physics.stats().colliders, 1);
  w.engine().Destroy(keep->GetComponent<Rigidbody>());
  w.Steps(1);
  EXPECT_EQ(w.physics.stats().bodies, 0);
  EXPECT_EQ(w.physics.stats().colliders, 1);  // its collider stays, now static
  EXPECT_EQ(keep->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
  EXPECT_TRUE(w.physics.Raycast(keep->transform().position() + Vec3(0, 5, 0), {0, -1, 0}));
}

TEST(PhysicsLifecycle, AMeshUnderADynamicBodyCollidesAsItsBoundingBox) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
    GameObject& crate = Place(s, "Crate", {0, 3, 0});
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->vertices = {{-1, -0.25, -1}, {1, -0.25, -1}, {0, 0.75, 1}, {0, -0.25, 1}};
    mesh->indices = {0, 1, 2, 0, 2, 3, 1, 3, 2, 0, 3, 1, 0, 1, 99};  // the last triangle is bad
    crate.AddComponent<MeshCollider>().mesh = mesh;
    rb = &AddBody(crate);
    rb->constraints = kFreezeRotation;
  });
  w.Steps(120);
  EXPECT_TRUE(w.HasLog("collides as its bounding box", LogLevel::Warn));
  EXPECT_TRUE(w.HasLog("1 triangles with a bad index", LogLevel::Warn));
  EXPECT_NEAR(rb->position().y, 0.25, 0.04);  // the box's bottom (-0.25 below the origin) on the ground
}

TEST(PhysicsLifecycle, ShapeChangesTakeEffectAtTheNextStep) {
  PhysicsWorld w;
  CapsuleCollider* cap = nullptr;
  w.Build([&](Scene& s) {
    GameObject& walker = Place(s, "Walker", {0, 0, 0});
    cap = &walker.AddComponent<CapsuleCollider>();
    cap->radius = 0.3;
    cap->height = 1.8;
    cap->center = {0, 0.9, 0};
    AddBody(walker, true);
  });
  w.Steps(1);
  EXPECT_NEAR(cap->bounds().max().y, 1.8, 1e-6);
  // Crouching: half the height, half the centre; the physics has it after the next step.
  cap->height *= 0.5;
  cap->center *= 0.5;
  EXPECT_NEAR(cap->bounds().max().y, 1.8, 1e-6);
  w.Steps(1);
  EXPECT_NEAR(cap->bounds().max().y, 0.9, 1e-6);
  EXPECT_FALSE(w.physics.Raycast({-1, 1.2, 0}, {1, 0, 0}, 2));
  EXPECT_TRUE(w.physics.Raycast({-1, 0.6, 0}, {1, 0, 0}, 2));
  // Below 2 * radius the capsule is a sphere.
  cap->height = 0.1;
  cap->direction = 5;  // logged, taken as y
  w.Steps(1);
  EXPECT_NEAR(cap->bounds().size().y, 0.6, 1e-6);
  EXPECT_TRUE(w.HasLog("direction 5", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
