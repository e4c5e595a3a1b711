// Game B's motorbike: the body never rolls (held upright or upside down), the visible lean and
// wheelie, the airborne push, the late shift into reverse, the rear tyre's slip.

#include "support/allocation_count.h"
#include "game_b/vehicles/vehicle_test_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::test {
namespace {

// Checks the motorbike's handling by building one with AI status, feeding its AIAccel and AISteer
// inputs and reading the results back from the control, the rigid body and the wheels. Ride sets
// up the world, with or without a street, passes on a tuning callback, applies a start rotation
// and runs one step before the test begins. Hold rewrites the velocity before each frame, so a
// test sees the response at a fixed speed and not the bike's own acceleration. The allocation test
// builds two bikes without Ride and calls the physics steps by hand.
struct Ride {
  explicit Ride(bool ground, const std::function<void(PELMO_BikeControl&)>& tune = {},
                const Quat& rotation = kQuatIdentity) {
    w.Build([&](Scene& s) {
      if (ground) StreetGround(s);
      rig = BuildRigBike(s, {0, 0, 0}, VehicleStatus::AI, tune);
      rig.object->transform().SetRotation(rotation);
    });
    w.Steps(1);
    // Gravity goes off after the first step, so that step has already pulled on the body; a test
    // that needs rest must zero the velocity itself.
    if (!ground) rig.body->useGravity = false;
  }
  PELMO_BikeControl& bike() { return *rig.bike; }
  // Holds the body at a speed (the vehicle measure) along its forward, then runs frames.
  void Hold(double speed, int frames) {
    for (int i = 0; i < frames; ++i) {
      // The vehicle measure is 2.7 times the speed in units per second: 100 becomes about 37.
      rig.body->SetVelocity(rig.object->transform().forward() * (speed / 2.7));
      w.Steps(1);
    }
  }
  double Roll() const { return rig.object->transform().eulerAngles().z; }
  PhysicsWorld w;
  BikeRig rig;
};

TEST(BikeControl, TheBodyNeverRollsUprightOrUpsideDown) {
  struct Case {
    double startRoll, heldAt;
  };
  for (const Case& c : {Case{0, 0}, Case{30, 0}, Case{200, 180}}) {
    Ride r(false, {}, math::Euler(0, 0, c.startRoll));
    r.rig.ai->AIAccel = 1;
    r.rig.ai->AISteer = 1;
    for (int i = 0; i < 50; ++i) {
      // The spin is renewed before each frame. Left alone, 3 rad/s for 50 frames of 0.02 s would
      // roll the body by about 172 degrees.
      r.rig.body->SetAngularVelocity(r.rig.object->transform().forward() * 3.0 + Vec3{0, 1, 0});
      r.w.Steps(1);
    }
    // DeltaAngle takes care of the wrap, so a roll read as 359.9 counts as 0.1 away from 0.
    EXPECT_NEAR(std::abs(math::DeltaAngle(r.Roll(), c.heldAt)), 0, 0.5) << c.startRoll;
    EXPECT_EQ(r.bike().flipRotate, c.heldAt) << c.startRoll;
  }
}

TEST(BikeControl, LeanFollowsTheHandlebarScaledBySpeedUpTo100) {
  struct Case {
    double speed, steer, lean;
  };
  // The expected lean is -45 * steer * min(speed / 100, 1): speed 50 gives -22.5, and 180 gives
  // the same -45 as 100.
  for (const Case& c : {Case{0, 1, 0}, Case{50, 1, -22.5}, Case{100, 1, -45}, Case{180, 1, -45}, Case{180, -1, 45},
                        Case{100, 0, 0}}) {
    Ride r(false);
    r.rig.ai->AISteer = c.steer;
    r.Hold(c.speed, 150);
    EXPECT_NEAR(r.bike().MotorRotation, c.lean, 0.05) << c.speed << " " << c.steer;
    EXPECT_NEAR(r.bike().steer2, -30 * c.steer, 0.01);
    // The lean is the visible body's only: the rigid body stays upright.
    EXPECT_NEAR(std::abs(math::DeltaAngle(r.Roll(), 0)), 0, 0.5);
    EXPECT_NEAR(math::DeltaAngle(0, r.rig.mainBody->localEulerAngles().z), c.lean, 0.1);
  }
}

TEST(BikeControl, WheelieBuildsOnlyWhileBoostingAndFallsBackAt78DegreesASecond) {
  struct Case {
    double speed, perSecond;
  };
  // Both rates fit 1500 / speed: 15 degrees a second at 100, 10 at 150.
  for (const Case& c : {Case{100, 15}, Case{150, 10}}) {
    Ride r(false, [](PELMO_BikeControl& b) { b.bikeSetting.automaticGear = false; });
    PELMO_BikeControl& bike = r.bike();
    bike.NeutralGear = false;
    bike.currentGear = 2;
    r.rig.ai->AIAccel = 1;
    r.Hold(c.speed, 10);
    EXPECT_FALSE(bike.shifting);
    EXPECT_EQ(bike.Wheelie, 0);
    bike.shift = true;
    r.Hold(c.speed, 2);
    ASSERT_TRUE(bike.shifting);
    const double before = bike.Wheelie;
    // 50 frames are one second, so the difference is the rate itself.
    r.Hold(c.speed, 50);
    EXPECT_NEAR(bike.Wheelie - before, c.perSecond, 0.05) << c.speed;
    bike.shift = false;
    r.Hold(c.speed, 1);
    const double top = bike.Wheelie;
    // Five frames drop 7.8 degrees. At 150 the boost built only about 10, so a much longer fall
    // would run out of wheelie to measure.
    r.Hold(c.speed, 5);
    EXPECT_NEAR(top - bike.Wheelie, 78 * 0.1, 1e-6);
    EXPECT_NEAR(math::DeltaAngle(0, r.rig.mainBody->localEulerAngles().x), -bike.Wheelie, 1e-6);
  }
}

TEST(BikeControl, WhileTheFrontIsUpItsGroundIsIgnoredAndItsAxleHangsAtFullDroop) {
  Ride r(true);
  r.w.Steps(50);  // settled
  PELMO_BikeControl& bike = r.bike();
  // The lowest place the axle can hang: its start height less the full suspension travel.
  const double droop = bike.wheels[0].startPos.y - bike.bikeWheels.setting.Distance;
  EXPECT_GT(bike.wheels[0].axle->localPosition().y, droop + 0.01);
  bike.Wheelie = 30;
  r.w.Steps(1);
  EXPECT_DOUBLE_EQ(bike.wheels[0].axle->localPosition().y, droop);
  EXPECT_GT(bike.wheels[1].axle->localPosition().y, droop + 0.01);
  EXPECT_EQ(r.rig.body->angularDrag, 10);
}

TEST(BikeControl, BothWheelsInTheAirPushDownOncePerWheelWithLowAngularDrag) {
  Ride r(false);
  // Clears what the set-up step left behind, so the velocity read below comes from one step: -80 *
  // 0.02 = -1.6.
  r.rig.body->SetVelocity({0, 0, 0});
  r.w.Steps(1);
  // 10000 per wheel pass, two passes, on 250 kg, over 0.02 s.
  EXPECT_NEAR(r.rig.body->velocity().y, -2 * 10000 / 250.0 * 0.02, 1e-3);
  EXPECT_EQ(r.rig.body->angularDrag, 1);
  EXPECT_EQ(r.rig.body->centerOfMass(), Vec3(0, 0.2, 0));
}

TEST(BikeControl, FirstGearShiftsToReverseOnlyBelowSpeedOne) {
  struct Case {
    double speed;
    int gear;
  };
  // 1.2 in the vehicle measure is 0.44 units per second, so this case fails if the threshold is
  // compared with the raw velocity.
  for (const Case& c : {Case{3, 1}, Case{1.2, 1}, Case{0.5, 0}}) {
    Ride r(false);
    r.bike().currentGear = 1;
    r.rig.ai->AIAccel = -1;
    r.Hold(-c.speed, 1);
    EXPECT_EQ(r.bike().currentGear, c.gear) << c.speed;
  }
}

TEST(BikeControl, RearSlipMovesTowardsOneByAFixedRateAndOnlyTheRearGripFollowsIt) {
  Ride r(true);  // one step already run: two wheel passes of 0.02 each
  EXPECT_NEAR(r.bike().slip, 0.04, 1e-12);
  r.rig.ai->AIAccel = 1;
  r.w.Steps(1);
  EXPECT_NEAR(r.bike().slip, 0.08, 1e-12);
  // Grip is the inverse of slip: 1 / 0.08 = 12.5 after two steps.
  EXPECT_NEAR(r.bike().wheels[1].collider->forwardFriction.stiffness, 1 / 0.08, 1e-9);
  EXPECT_EQ(r.bike().wheels[0].collider->forwardFriction.stiffness, 1);
  // At 0.04 a step, 1 is reached after 25 steps; the rest show that it stops there exactly.
  r.w.Steps(100);
  EXPECT_EQ(r.bike().slip, 1);
}

TEST(BikeControl, PhysicsStepsAllocateNothingAfterSetUp) {
  // Without a working counter the zero below would prove nothing.
  ASSERT_TRUE(AllocationCount::counting());
  PhysicsWorld w;
  BikeRig a, b;
  w.Build([&](Scene& s) {
    StreetGround(s);
    a = BuildRigBike(s, {0, 0, 0}, VehicleStatus::AI);
    b = BuildRigBike(s, {5, 0, 0}, VehicleStatus::AI);
  });
  a.ai->AIAccel = 1;
  b.ai->AIAccel = 1;
  b.ai->AISteer = 0.5;
  // Warm-up frames, so that buffers filled on first use are not counted.
  w.Steps(30);
  long allocations = 0;
  for (int i = 0; i < 100; ++i) {
    const AllocationCount count;
    a.bike->OnPhysicsStep();
    b.bike->OnPhysicsStep();
    w.physics.PhysicsStep(0.02);
    w.physics.AfterPhysicsStep();
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // Shows that the bike really drove during the counted steps.
  EXPECT_GT(a.body->position().z, 2);
}

}  // namespace
}  // namespace lw::test
