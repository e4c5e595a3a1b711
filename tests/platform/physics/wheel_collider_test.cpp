// Wheel colliders: a four-wheel test car accelerating, braking, cornering and parking against
// hand-worked values, very stiff tyre set-ups staying finite, and a heavy tank stopped by drag.

#include "platform/physics/wheel_collider.h"
#include "support/allocation_count.h"
#include "support/physics_testing.h"
#include "support/test_car.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <functional>

namespace lw::test {
namespace {

constexpr double kDt = 0.02;
constexpr double kG = 9.81;

// The test car (support/test_car.h): a 1500 kg box 1.8 x 0.6 x 4, wheels of radius 0.35 and
// 20 kg at the bottom corners (track 1.6, wheelbase 2.8), suspension 0.3 with spring 35000 and
// damper 4500.
constexpr double kCarMass = kTestCarMass, kRadius = kTestCarWheelRadius, kWheelMass = kTestCarWheelMass;
constexpr double kTravel = kTestCarTravel, kSpring = kTestCarSpring;
constexpr double kWheelbase = kTestCarWheelbase;
// At rest each wheel carries a quarter: spring * (c - 0.5 * travel) = 1500 / 4 * g, so
// c = 0.15 + 3678.75 / 35000 = 0.2551; the attachment sits radius + travel - c = 0.3949 above
// the ground and the body centre 0.3 higher.
constexpr double kRestCompression = 0.5 * kTravel + kCarMass / 4 * kG / kSpring;
constexpr double kRestHeight = kRadius + kTravel - kRestCompression + 0.3;

using Car = TestCar;

struct CarSetup : TestCarSetup {
  double height = kRestHeight;  // of the body's centre over the ground, placed at rest
};

Car BuildCar(Scene& s, const CarSetup& setup = {}, const Quat& rot = kQuatIdentity) {
  return BuildTestCar(s, setup, math::Rotate(rot, Vec3(0, setup.height, 0)), rot);
}

void Ground(Scene& s, const Quat& rot = kQuatIdentity) {
  GameObject& g = Place(s, "Ground", math::Rotate(rot, Vec3(0, -0.5, 0)));
  g.transform().SetRotation(rot);
  AddBox(g, {400, 1, 400});
}

void ExpectFinite(const Car& car) {
  ASSERT_TRUE(Finite(car.body->position()));
  ASSERT_TRUE(Finite(car.body->velocity()));
  for (WheelCollider* w : car.wheels) {
    ASSERT_TRUE(std::isfinite(w->rpm()));
    WheelHit h;
    if (w->GetGroundHit(h)) {
      ASSERT_TRUE(std::isfinite(h.forwardSlip) && std::isfinite(h.sidewaysSlip) && std::isfinite(h.force));
    }
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    ASSERT_TRUE(Finite(p) && std::isfinite(q.w));
  }
}

TEST(WheelCollider, CarSettlesOnItsSpringsAndReportsTheGround) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(150);
  EXPECT_NEAR(car.body->position().y, kRestHeight, 0.01);
  EXPECT_LT(math::Magnitude(car.body->velocity()), 0.01);
  for (WheelCollider* wc : car.wheels) {
    EXPECT_TRUE(wc->isGrounded());
    EXPECT_DOUBLE_EQ(wc->sprungMass(), kCarMass / 4);
    WheelHit h;
    ASSERT_TRUE(wc->GetGroundHit(h));
    EXPECT_EQ(h.collider->gameObject().name(), "Ground");
    EXPECT_NEAR(h.normal.y, 1, 1e-6);
    EXPECT_NEAR(h.point.y, 0, 1e-6);
    // Each spring carries a quarter of the weight: 375 * 9.81 = 3679 N.
    EXPECT_NEAR(h.force, kCarMass / 4 * kG, 0.03 * kCarMass / 4 * kG);
    EXPECT_NEAR(h.forwardDir.z, 1, 1e-6);
    EXPECT_NEAR(h.sidewaysDir.x, 1, 1e-6);  // to the right
    // The visual's centre rests one radius above the ground.
    Vec3 p;
    Quat q;
    wc->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, kRadius, 0.01);
  }
}

TEST(WheelCollider, ConstantMotorTorqueAcceleratesAsFOverM) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(50);
  const double torque = 200;
  car.Each([&](WheelCollider& wc) { wc.motorTorque = torque; });
  const double seconds = 5;
  w.Steps(static_cast<int>(seconds / kDt));
  // F = 4 T / r = 2285.7 N pushes the body plus the wheels' rotational inertia:
  // m_eff = 1500 + 4 * (0.5 * 20 * 0.35^2) / 0.35^2 = 1540 kg, a = 1.484 m/s^2, far below the
  // grip limit (g). After 5 s: v = 7.42 m/s.
  const double a = 4 * torque / kRadius / (kCarMass + 4 * 0.5 * kWheelMass);
  const double v = a * seconds;
  EXPECT_NEAR(car.speed(), v, 0.1 * v);
  // The wheels roll with the car: rpm = v / r * 60 / (2 pi) = 202.
  for (WheelCollider* wc : car.wheels) {
    EXPECT_NEAR(wc->rpm(), car.speed() / kRadius * 60 / (2 * kPi), 0.05 * wc->rpm());
    WheelHit h;
    ASSERT_TRUE(wc->GetGroundHit(h));
    EXPECT_LT(std::abs(h.forwardSlip), 0.1);  // grips
  }
  EXPECT_NEAR(car.body->position().x, 0, 0.05);  // straight
}

TEST(WheelCollider, FullBrakeStopsWithinTheFrictionDistance) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(50);
  const double v0 = 15;
  car.body->SetVelocity({0, 0, v0});
  car.Each([](WheelCollider& wc) { wc.brakeTorque = 5000; });
  const double z0 = car.body->position().z;
  bool skidded = false;
  for (int i = 0; i < 500; ++i) {
    w.Steps(1);
    WheelHit h;
    if (car.wheels[0]->GetGroundHit(h) && h.forwardSlip < -0.5) skidded = true;
  }
  // Locked wheels slide at the asymptote grip of 0.5: d = v^2 / (2 mu g) = 225 / 9.81 = 22.9 m.
  const double d = v0 * v0 / (2 * 0.5 * kG);
  EXPECT_NEAR(car.body->position().z - z0, d, 0.15 * d);
  EXPECT_LT(std::abs(car.speed()), 0.05);
  EXPECT_TRUE(skidded);
  EXPECT_NEAR(car.wheels[0]->rpm(), 0, 1e-9);
}

TEST(WheelCollider, FullLockAtLowSpeedDrivesACircleOfTheGeometricRadius) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(50);
  const double steer = 30, target = 3;
  car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = steer;
  for (int i = 0; i < 500; ++i) {
    const double t = math::Clamp(400 * (target - car.speed()), -400, 800);
    car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = t;
    w.Steps(1);
  }
  // Without tyre slip every wheel rolls about a centre on the rear axle's line, L / tan(steer)
  // to the side: 4.85 m. The body's centre sits L / 2 ahead of that axle, so it runs on
  // R = sqrt((L / tan)^2 + (L / 2)^2) = 5.05 m (the front axle on L / sin = 5.6 m).
  const double rad = steer * kPi / 180;
  const double r = std::sqrt(std::pow(kWheelbase / std::tan(rad), 2) + std::pow(kWheelbase / 2, 2));
  const double yawRate = car.body->angularVelocity().y;
  EXPECT_GT(yawRate, 0);  // positive steer turns right (clockwise seen from above)
  EXPECT_NEAR(math::Magnitude(car.body->velocity()) / yawRate, r, 0.25 * r);
  EXPECT_NEAR(car.speed(), target, 0.3);
  // The front visual's axle is the body's right turned by the steer angle, whatever its spin.
  Vec3 p;
  Quat q;
  car.wheels[0]->GetWorldPose(p, q);
  const Vec3 axle = math::Rotate(car.body->rotation() * math::AngleAxis(steer, kVecUp), kVecRight);
  EXPECT_NEAR(math::Distance(math::Rotate(q, kVecRight), axle), 0, 1e-3);
}

TEST(WheelCollider, BrakedCarStaysStillForAMinuteOnFlatAndSlopedGround) {
  for (double slope : {0.0, 10.0}) {
    SCOPED_TRACE(slope);
    PhysicsWorld w;
    Car car;
    const Quat rot = math::AngleAxis(-slope, kVecRight);  // rises towards +z
    w.Build([&](Scene& s) {
      Ground(s, rot);
      car = BuildCar(s, {}, rot);
      car.Each([](WheelCollider& wc) { wc.brakeTorque = 1000; });
    });
    // Downhill pull 1500 * g * sin(10) = 2555 N, a quarter per wheel: 224 N m at the rim, well
    // inside the brake and the grip (mu = 1 gives 14 490 N).
    w.Steps(100);
    const Vec3 start = car.body->position();
    double maxSpeed = 0;
    for (int i = 0; i < 3000; ++i) {
      w.Steps(1);
      maxSpeed = std::max(maxSpeed, math::Magnitude(car.body->velocity()));
    }
    EXPECT_LT(math::Distance(car.body->position(), start), 0.01);
    EXPECT_LT(maxSpeed, 0.01);
    ExpectFinite(car);
  }
}

TEST(WheelCollider, StiffAndSteepTyreSetUpsStayFiniteFromTheFirstStep) {
  struct Case {
    const char* name;
    WheelFrictionCurve forward, sideways;
  };
  const Case cases[] = {
      {"defaults", {0.4, 1, 0.8, 0.5, 1}, {0.2, 1, 0.5, 0.75, 1}},
      {"car grip", {2, 1, 20, 5000, 2}, {0.3, 1, 2, 7500, 2}},
      {"stiffness 2e4", {0.4, 1, 0.8, 0.5, 2e4}, {0.2, 1, 0.5, 0.75, 2e4}},
      {"zero grip", {0.4, 1, 0.8, 0.5, 0}, {0.2, 1, 0.5, 0.75, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Car car;
    w.Build([&](Scene& s) {
      Ground(s);
      car = BuildCar(s);
      car.Each([&](WheelCollider& wc) {
        wc.forwardFriction = c.forward;
        wc.sidewaysFriction = c.sideways;
      });
    });
    // Placed at rest: the first steps see (near) zero slip.
    for (int i = 0; i < 5; ++i) {
      w.Steps(1);
      ExpectFinite(car);
      for (WheelCollider* wc : car.wheels) {
        WheelHit h;
        if (wc->GetGroundHit(h)) {
          EXPECT_LT(std::abs(h.forwardSlip), 0.05);
          EXPECT_LT(std::abs(h.sidewaysSlip), 0.05);
        }
      }
    }
    // Then full throttle at full lock, then full brake: nothing blows up.
    car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = 25;
    car.Each([](WheelCollider& wc) { wc.motorTorque = 1500; });
    for (int i = 0; i < 250; ++i) {
      w.Steps(1);
      ExpectFinite(car);
    }
    car.Each([](WheelCollider& wc) {
      wc.motorTorque = 0;
      wc.brakeTorque = 8000;
    });
    for (int i = 0; i < 250; ++i) {
      w.Steps(1);
      ExpectFinite(car);
    }
    EXPECT_LT(math::Magnitude(car.body->velocity()), 40);
    EXPECT_GT(car.body->position().y, 0.2);  // very high grip may roll it over; never through the ground
    EXPECT_LT(car.body->position().y, 1.5);
  }
}

TEST(WheelCollider, SlidingSidewaysReportsTheSlideAndGripsBack) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(50);
  // Thrown sideways at 6 m/s: the tyres slide (above the skid threshold of 0.5) at 0.75 g
  // (the sideways asymptote): t = 6 / (0.75 * 9.81) = 0.82 s to stop sliding.
  car.body->SetVelocity({6, 0, 0});
  w.Steps(1);
  WheelHit h;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(h));
  EXPECT_GT(h.sidewaysSlip, 0.5);
  w.Steps(static_cast<int>(0.82 / kDt * 1.25));
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(h));
  EXPECT_LT(std::abs(h.sidewaysSlip), 0.05);
  // The roll the slide built up springs back; then it stands.
  w.Steps(100);
  EXPECT_LT(math::Magnitude(car.body->velocity()), 0.05);
}

TEST(WheelCollider, ProbeIgnoresOwnCollidersTriggersAndWalls) {
  struct Case {
    const char* name;
    bool trigger;
    double tilt;  // of a thin plate put under the front right wheel
    bool grounded;
  };
  for (const Case& c : {Case{"trigger plate", true, 0, false}, Case{"steep plate (85 deg)", false, 85, false},
                        Case{"slope plate (30 deg)", false, 30, true}}) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    WheelCollider* wc = nullptr;
    w.Build([&](Scene& s) {
      GameObject& o = Place(s, "Cart", {0, 5, 0});
      AddBox(o, {1, 0.2, 1});
      Rigidbody& rb = AddBody(o, true);  // held in place
      (void)rb;
      // Its own collider right under the wheel must not count.
      GameObject& skirt = Place(s, "Skirt", {0, 4.8, 0}, &o);
      AddBox(skirt, {0.2, 0.1, 0.2});
      GameObject& wo = Place(s, "Wheel", {0, 5, 0}, &o);
      wc = &wo.AddComponent<WheelCollider>();
      wc->radius = 0.3;
      wc->suspensionDistance = 0.3;
      GameObject& plate = Place(s, "Plate", {0, 4.6, 0});
      plate.transform().SetRotation(math::AngleAxis(c.tilt, kVecRight));
      AddBox(plate, {2, 0.02, 2}).isTrigger = c.trigger;
    });
    w.Steps(2);
    EXPECT_EQ(wc->isGrounded(), c.grounded);
  }
}

TEST(WheelCollider, BadValuesAreLoggedAndTheLastGoodOnesUsed) {
  PhysicsWorld w;
  Car car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(20);
  car.wheels[0]->radius = std::nan("");
  car.wheels[1]->motorTorque = INFINITY;
  car.wheels[2]->suspensionSpring.spring = -5;  // counts as 0: that corner sags onto the stop
  w.Steps(100);
  EXPECT_TRUE(w.HasLog("not finite", LogLevel::Warn));
  ExpectFinite(car);
  EXPECT_LT(math::Magnitude(car.body->velocity()), 1);
  // A wheel with no body above it says so and stays in the air.
  WheelCollider& lone = w.scene().CreateObject("Lone").AddComponent<WheelCollider>();
  w.Steps(2);
  EXPECT_TRUE(w.HasLog("no rigid body above it", LogLevel::Warn));
  EXPECT_FALSE(lone.isGrounded());
  WheelHit hit;
  EXPECT_FALSE(lone.GetGroundHit(hit));
  // Without a physics subsystem a wheel says so and does nothing.
  TestWorld bare(1, kDt);
  bare.Build([](Scene& s) { s.CreateObject("Lone").AddComponent<WheelCollider>(); });
  bare.step(3);
  EXPECT_TRUE(bare.HasLog("no physics subsystem", LogLevel::Warn));
}

// Which body a wheel belongs to (the nearest enabled rigid body at or above it) follows the
// hierarchy and the bodies: seen through the sprung mass, the body's mass shared among its
// wheels (0 for a wheel with no body). Car A is 1500 kg, car B 1200 kg; both start with four
// wheels, A's behind an "Axle" object (car -> axle -> wheels).
TEST(WheelCollider, FindsItsBodyAgainWhenTheHierarchyOrTheBodiesChange) {
  struct Cars {
    Car a, b;
    GameObject* axle = nullptr;
  };
  struct Case {
    const char* name;
    std::function<void(PhysicsWorld&, Cars&)> change;
    int steps;                   // the change shows after this many physics steps
    double a0, aRest, bWheels;   // sprung mass of A's first wheel, of A's others, of B's wheels
  };
  const double a = kCarMass, b = 1200;
  const Case cases[] = {
      {"nothing changes", [](PhysicsWorld&, Cars&) {}, 1, a / 4, a / 4, b / 4},
      {"a wheel moved to the other car",
       [](PhysicsWorld&, Cars& c) { c.a.wheels[0]->gameObject().SetParent(&c.b.body->gameObject()); }, 1, b / 5,
       a / 3, b / 5},
      {"the axle moved to the other car",
       [](PhysicsWorld&, Cars& c) { c.axle->SetParent(&c.b.body->gameObject()); }, 1, b / 8, b / 8, b / 8},
      {"the body disabled", [](PhysicsWorld&, Cars& c) { c.a.body->SetEnabled(false); }, 1, 0, 0, b / 4},
      {"the body disabled and enabled again",
       [](PhysicsWorld&, Cars& c) {
         c.a.body->SetEnabled(false);
         c.a.body->SetEnabled(true);
       },
       1, a / 4, a / 4, b / 4},
      // Destruction happens at the end of the frame: the step of that frame still has the body.
      {"the body destroyed (that frame)", [](PhysicsWorld& w, Cars& c) { w.engine().Destroy(c.a.body); }, 1,
       a / 4, a / 4, b / 4},
      {"the body destroyed (the frame after)", [](PhysicsWorld& w, Cars& c) { w.engine().Destroy(c.a.body); },
       2, 0, 0, b / 4},
      {"a body of its own on the wheel",
       [](PhysicsWorld&, Cars& c) { c.a.wheels[0]->gameObject().AddComponent<Rigidbody>().mass = 50; }, 1, 50,
       a / 3, b / 4},
      {"a body on the axle",
       [](PhysicsWorld&, Cars& c) { c.axle->AddComponent<Rigidbody>().mass = 80; }, 1, 80 / 4.0, 80 / 4.0,
       b / 4},
      {"the axle made a root",
       [](PhysicsWorld&, Cars& c) { c.axle->SetParent(nullptr); }, 1, 0, 0, b / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    Cars cars;
    w.Build([&](Scene& s) {
      Ground(s);
      cars.a = BuildCar(s);
      CarSetup setupB;
      setupB.mass = b;
      cars.b = BuildCar(s, setupB);
      cars.b.body->transform().SetPosition({10, kRestHeight, 0});
      // A's wheels behind an axle object, where they were.
      cars.axle = &Place(s, "Axle", cars.a.body->transform().position(), &cars.a.body->gameObject());
      cars.a.Each([&](WheelCollider& wc) { wc.gameObject().SetParent(cars.axle); });
    });
    w.Steps(5);
    c.change(w, cars);
    w.Steps(c.steps);
    EXPECT_DOUBLE_EQ(cars.a.wheels[0]->sprungMass(), c.a0);
    for (size_t i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(cars.a.wheels[i]->sprungMass(), c.aRest) << i;
    cars.b.Each([&](WheelCollider& wc) { EXPECT_DOUBLE_EQ(wc.sprungMass(), c.bWheels); });
    if (c.a0 == 0) {
      EXPECT_FALSE(cars.a.wheels[0]->isGrounded());
      EXPECT_TRUE(w.HasLog("no rigid body above it", LogLevel::Warn));
    }
  }
}

// The wheels' share of a physics step allocates nothing once set up: cars driving, steering,
// braking and changing their fields, one of them with a bad value (logged once).
TEST(WheelCollider, PhysicsStepsAllocateNothingAfterSetUp) {
  ASSERT_TRUE(AllocationCount::counting());  // else the count below would mean nothing
  PhysicsWorld w;
  std::array<Car, 3> cars;
  w.Build([&](Scene& s) {
    Ground(s);
    for (size_t i = 0; i < cars.size(); ++i) {
      cars[i] = BuildCar(s);
      cars[i].body->transform().SetPosition({10.0 * static_cast<double>(i), kRestHeight, 0});
    }
  });
  w.Steps(20);
  for (const Car& car : cars) car.Each([](WheelCollider& wc) { wc.motorTorque = 300; });
  cars[1].wheels[0]->steerAngle = cars[1].wheels[1]->steerAngle = 20;
  cars[2].wheels[3]->suspensionSpring.damper = std::nan("");
  w.Steps(5);  // the warning is logged (a log line may allocate)
  long allocations = 0;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) cars[0].Each([](WheelCollider& wc) { wc.brakeTorque = 3000; });
    cars[1].wheels[0]->steerAngle = cars[1].wheels[1]->steerAngle = 20 - 0.4 * i;
    const AllocationCount count;
    w.physics.PhysicsStep(kDt);
    w.physics.AfterPhysicsStep();
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(cars[0].body->position().z, 1);  // they did drive
  EXPECT_GT(std::abs(cars[1].body->rotation().y), 0.01);  // and turn
}

// The tank: a heavy body on four driven wheels, the front two steering. No brake: the throttle
// sets drag 0.1, releasing it drag 1, and the drag stops it.
struct Tank {
  Car car;
  void Drive(double torque, double steer) {
    car.Each([&](WheelCollider& wc) { wc.motorTorque = torque; });
    car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = steer;
    car.body->drag = torque > 0 ? 0.1 : 1;
  }
};

constexpr double kTankMass = 8000, kTankRadius = 0.5, kTankTorque = 500;
CarSetup TankSpec() {
  CarSetup t;
  t.mass = kTankMass;
  t.size = {3, 1.2, 6};
  t.wheelOffset = {1.3, -0.6, 2.2};
  t.radius = kTankRadius;
  t.spring = 200000;
  t.damper = 20000;
  // Rest compression 0.15 + 2000 * 9.81 / 200000 = 0.248: centre 0.5 + 0.3 - 0.248 + 0.6 high.
  t.height = 0.5 + 0.3 - (0.15 + kTankMass / 4 * kG / 200000) + 0.6;
  return t;
}

TEST(WheelColliderTank, DrivesOnItsTorqueAndStopsThroughItsDrag) {
  PhysicsWorld w;
  Tank tank;
  w.Build([&](Scene& s) {
    Ground(s);
    tank.car = BuildCar(s, TankSpec());
  });
  w.Steps(50);
  tank.Drive(kTankTorque, 0);
  w.Steps(250);
  // F = 4 * 500 / 0.5 = 4000 N on 8000 kg (+40 kg of wheel inertia): a = 0.4975 m/s^2, against
  // drag 0.1: v(t) = a / 0.1 * (1 - e^(-0.1 t)) = 1.96 m/s after 5 s.
  const double a = 4 * kTankTorque / kTankRadius / (kTankMass + 4 * 0.5 * 20);
  const double v = a / 0.1 * (1 - std::exp(-0.1 * 5));
  EXPECT_NEAR(tank.car.speed(), v, 0.1 * v);
  // Released: drag 1 decays the speed as e^(-t): it coasts v0 / 1 = 1.96 m more and is all
  // but stopped after 6 s (v0 e^-6 = 0.005 m/s).
  const double v0 = tank.car.speed(), z0 = tank.car.body->position().z;
  tank.Drive(0, 0);
  w.Steps(300);
  EXPECT_NEAR(tank.car.body->position().z - z0, v0, 0.25 * v0);
  EXPECT_LT(std::abs(tank.car.speed()), 0.02);
  ExpectFinite(tank.car);
}

TEST(WheelColliderTank, TurnsOnItsSteerAngle) {
  for (double steer : {50.0, -50.0}) {
    SCOPED_TRACE(steer);
    PhysicsWorld w;
    Tank tank;
    w.Build([&](Scene& s) {
      Ground(s);
      tank.car = BuildCar(s, TankSpec());
    });
    w.Steps(50);
    tank.Drive(kTankTorque, steer);
    w.Steps(400);
    // Rolling without slip: the centre runs on sqrt((L / tan 50)^2 + (L / 2)^2) = 4.30 m, L = 4.4.
    const double l = 4.4, rad = std::abs(steer) * kPi / 180;
    const double r = std::sqrt(std::pow(l / std::tan(rad), 2) + std::pow(l / 2, 2));
    const double yawRate = tank.car.body->angularVelocity().y;
    EXPECT_GT(yawRate * steer, 0);
    EXPECT_NEAR(math::Magnitude(tank.car.body->velocity()) / std::abs(yawRate), r, 0.25 * r);
    ExpectFinite(tank.car);
  }
}

}  // namespace
}  // namespace lw::test
