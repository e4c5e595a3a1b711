// Game B's car: the gear box (automatic, and the manual box on Page Up / Page Down, which the
// motorbike shares), the engine-speed cap, the speed limits, boost arming, speed-sensitive
// steering, impact slip, a parked car, and the guards on its inputs (the grip divisor's floor, an
// optional engine sound, empty effect slots, unknown surfaces, water only for the player's car).

#include "game_b/vehicles/vehicle_internal.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"
#include "support/allocation_count.h"
#include "game_b/vehicles/vehicle_test_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lw::test {
namespace {

using game_b::kEfficiencyTable;

// One car on the street ground, driven by the test driver (status AI unless told otherwise).
struct Drive {
  // The tune callback runs last in BuildRigCar, so it can override the rig's springs and dampers
  // as well as the car's own defaults. One step has already run when a test receives the car, and
  // with ground false there is nothing beneath it.
  explicit Drive(VehicleStatus status = VehicleStatus::AI, const std::function<void(PELMO_VehicleControl&)>& tune = {},
                 bool ground = true) {
    w.Build([&](Scene& s) {
      if (ground) StreetGround(s);
      rig = BuildRigCar(s, {0, 0, 0}, status, tune);
    });
    w.Steps(1);
  }
  PELMO_VehicleControl& car() { return *rig.car; }
  // Writes all three inputs at once, so an argument left out resets that input: Inputs(1) also
  // centres the steering and lets go of the brake. The values then hold until the next call,
  // because the rig has the traffic driver disabled.
  void Inputs(double accel, double steer = 0, bool brake = false) {
    rig.ai->AIAccel = accel;
    rig.ai->AISteer = steer;
    rig.ai->AIBrake = brake;
  }
  // Projects the body's velocity on the car's forward axis and scales it by 2.7 into the vehicle
  // measure, so 10 units a second ahead reads 27 and the same speed in reverse reads -27.
  double SignedSpeed() const { return 2.7 * math::Dot(rig.body->velocity(), rig.forward()); }
  PhysicsWorld w;
  CarRig rig;
};

TEST(VehicleControl, AutomaticBoxShiftsUpOneGearAtATimeAtLeastASecondApartAndBackDownWhenReleased) {
  Drive d;
  d.Inputs(1);
  int gear = d.car().currentGear;
  // Lies far enough before the start of the scene that the first up-shift passes the one-second
  // check below, whenever it comes.
  double lastUp = -10;
  for (int i = 0; i < 500; ++i) {  // 10 s
    d.w.Steps(1);
    const int now = d.car().currentGear;
    if (now != gear) {
      ASSERT_EQ(now, gear + 1) << "step " << i;
      const double t = d.w.engine().time().timeSinceLoad();
      // The thousandth of a second of slack absorbs rounding in the difference of two clock
      // readings.
      EXPECT_GE(t - lastUp, 0.999) << "gear " << now;
      lastUp = t;
      gear = now;
    }
  }
  EXPECT_GE(gear, 3);
  EXPECT_GT(d.car().speed, 40);
  d.Inputs(0);
  // Thirty seconds without throttle, long enough for the car to slow down and the box to step back
  // to first.
  d.w.Steps(1500);
  EXPECT_EQ(d.car().currentGear, 1);
}

TEST(VehicleControl, BackAtAStandstillShiftsToReverseAndForwardWhileReversingFastBrakesFirst) {
  Drive d;
  d.Inputs(1);
  d.w.Steps(5);
  ASSERT_EQ(d.car().currentGear, 1);
  d.Inputs(0, 0, true);  // stop
  // Four seconds on the brake bring the car to rest, because the shift into reverse is expected
  // from a standstill.
  d.w.Steps(200);
  d.Inputs(-1);
  d.w.Steps(150);
  EXPECT_EQ(d.car().currentGear, 0);
  EXPECT_LT(d.SignedSpeed(), -20);  // backwards, under the reverse limit's pull
  // The reverse limit lies between 58 and 61 in this measure, as the speed limit test pins down,
  // so 65 leaves room for a small overshoot.
  EXPECT_GT(d.SignedSpeed(), -65);
  d.Inputs(1);
  double speedAtShift = -1;
  bool brakedInReverse = false;
  // Stops at the first step that finds the box out of reverse. The -1 doubles as "not shifted
  // yet", so if all 400 steps pass in reverse the check for at least 0 fails.
  for (int i = 0; i < 400 && speedAtShift < 0; ++i) {
    d.w.Steps(1);
    if (d.car().currentGear == 0)
      brakedInReverse |= d.car().wheels[2].collider->brakeTorque == d.car().carSetting.brakePower;
    else
      speedAtShift = d.car().speed;
  }
  EXPECT_TRUE(brakedInReverse);
  EXPECT_GE(speedAtShift, 0);
  EXPECT_LT(speedAtShift, 5.5);  // measured the step before the shift: under 5
  EXPECT_EQ(d.car().currentGear, 1);
}

// A parked car or motorbike with the manual box, on the street, and a keyboard the test types on.
struct ManualBox {
  ManualBox(bool motorbike, VehicleStatus status = VehicleStatus::Player, bool automatic = false)
      : input(w.engine().AddSubsystem(std::make_unique<Input>(w.engine()))) {
    w.Build([&](Scene& s) {
      StreetGround(s);
      if (motorbike) {
        bike = BuildRigBike(s, {0, 0, 0}, status,
                            [&](PELMO_BikeControl& b) { b.bikeSetting.automaticGear = automatic; }).bike;
      } else {
        car = BuildRigCar(s, {0, 0, 0}, status,
                          [&](PELMO_VehicleControl& v) { v.carSetting.automaticGear = automatic; }).car;
      }
    });
    w.Steps(1);
    // Exactly one of bike and car is set, and the accessors below pick the vehicle by that. Both
    // vehicles reach their inputs and HUD copy through the same kind of script, so the tests can
    // use ai without knowing which one was built.
    ai = bike ? bike->AIVScript.get() : car->AIVScript.get();
  }
  int gear() const { return car ? car->currentGear : bike->currentGear; }
  bool neutral() const { return car ? car->NeutralGear : bike->NeutralGear; }
  double rpm() const { return car ? car->motorRPM : bike->motorRPM; }
  // The key goes down for one frame; the next frame lets it go.
  void Press(const char* key) {
    input.FeedKey(key, true);
    w.Steps(1);
    input.FeedKey(key, false);
    w.Steps(1);
  }
  // Must stay declared before input: members are initialised in declaration order, and input's
  // initialiser already calls w.engine().
  PhysicsWorld w;
  Input& input;
  PELMO_VehicleControl* car = nullptr;
  PELMO_BikeControl* bike = nullptr;
  PELMO_AIVehicle* ai = nullptr;
};

TEST(VehicleControl, ManualBoxRunsReverseNeutralFirstUpwardsOnPageUpAndPageDown) {
  // Each row waits `wait` seconds after the previous press (which itself takes two frames, 0.04 s),
  // then presses once. The box starts in neutral; an up-shift holds further shifts off for 1 s, a
  // down-shift for 0.1 s.
  struct Row {
    const char* name;
    double wait;
    const char* key;
    // Gear 0 stands for both neutral and reverse, so a row needs the neutral flag to tell them
    // apart. That is also why six ratios end at gear 5: index 0 is reverse's.
    int gear;
    bool neutral;
  };
  // The rows run in order on one box, each starting from the state the last one left. An ignored
  // press does not restart the hold: the second row's press comes 27 frames (0.54 s) after the
  // first shift and is refused, the third's 59 frames (1.18 s) after it and works, though only
  // 0.64 s after the refused one.
  const Row rows[] = {
      {"up from neutral into first", 0.2, "PageUp", 1, false},
      {"up again within the second is ignored", 0.5, "PageUp", 1, false},
      {"up once the second has passed", 0.6, "PageUp", 2, false},
      {"down within a second of an up-shift is ignored", 0.5, "PageDown", 2, false},
      {"down into first", 0.6, "PageDown", 1, false},
      {"down from first into neutral", 0.2, "PageDown", 0, true},
      {"down again within 0.1 s is ignored", 0, "PageDown", 0, true},
      {"down from neutral into reverse", 0.2, "PageDown", 0, false},
      {"down in reverse does nothing", 0.2, "PageDown", 0, false},
      {"up from reverse into neutral", 0.2, "PageUp", 0, true},
      {"up from neutral into first again", 1.1, "PageUp", 1, false},
      {"up into second", 1.1, "PageUp", 2, false},
      {"up into third", 1.1, "PageUp", 3, false},
      {"up into fourth", 1.1, "PageUp", 4, false},
      {"up into fifth, the last of six ratios", 1.1, "PageUp", 5, false},
      {"up in the top gear does nothing", 1.1, "PageUp", 5, false},
  };
  for (bool bike : {false, true}) {
    ManualBox box(bike);
    ASSERT_EQ(box.gear(), 0);
    ASSERT_TRUE(box.neutral());
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (bike ? "motorbike: " : "car: ") << r.name);
      // Rounds rather than truncates, since a quotient such as 0.6 / 0.02 may land just under a
      // whole number and would lose a frame.
      box.w.Steps(static_cast<int>(std::lround(r.wait / 0.02)));
      box.Press(r.key);
      EXPECT_EQ(box.gear(), r.gear);
      EXPECT_EQ(box.neutral(), r.neutral);
      // The HUD's copy, written every frame while the player drives.
      EXPECT_EQ(box.ai->currentGear, r.gear);
      EXPECT_EQ(box.ai->neutralGear, r.neutral);
      EXPECT_FALSE(box.ai->automaticGear);
    }
  }
}

TEST(VehicleControl, PageKeysShiftOnlyTheManualBoxOfThePlayersVehicle) {
  struct Case {
    const char* name;
    VehicleStatus status;
    bool automatic;
  };
  // Each case breaks just one of the two conditions for a manual shift: the first has the player
  // but an automatic box, the other three a manual box but no player at the wheel.
  const Case cases[] = {
      {"automatic box", VehicleStatus::Player, true},
      {"traffic driver", VehicleStatus::AI, false},
      {"engine on, nobody driving", VehicleStatus::EmptyOn, false},
      {"parked", VehicleStatus::EmptyOff, false},
  };
  for (bool bike : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (bike ? "motorbike: " : "car: ") << c.name);
      ManualBox box(bike, c.status, c.automatic);
      const int gear = box.gear();
      const bool neutral = box.neutral();
      box.w.Steps(60);
      box.Press("PageUp");
      box.w.Steps(60);
      box.Press("PageDown");
      EXPECT_EQ(box.gear(), gear);
      EXPECT_EQ(box.neutral(), neutral);
    }
  }
}

TEST(VehicleControl, NeutralRevsTheEngineWithTheThrottleButDrivesNoWheel) {
  // In neutral a driven wheel's sample is the throttle times the idle speed (500; the motorbike
  // twice its 700), through reverse's ratio of -10: the car settles at 5000, the motorbike's
  // 14000 keeps hitting the cap and drops to 5200.
  struct Case {
    bool bike;
    double accel, rpm;
  };
  // Both throttle signs expect the same engine speed, so in neutral the size of the throttle
  // counts and not its direction.
  for (const Case& c : {Case{false, 1, 5000}, Case{false, -1, 5000}, Case{true, 1, 5200}, Case{true, -1, 5200}}) {
    SCOPED_TRACE(testing::Message() << (c.bike ? "motorbike" : "car") << " throttle " << c.accel);
    ManualBox box(c.bike, VehicleStatus::AI);
    box.ai->AIAccel = c.accel;
    // Four seconds let the engine speed climb from rest and settle before it is compared.
    box.w.Steps(200);
    EXPECT_EQ(box.gear(), 0);
    ASSERT_TRUE(box.neutral());
    EXPECT_NEAR(box.rpm(), c.rpm, 1);
    if (c.bike) {
      EXPECT_EQ(box.bike->wheels[1].collider->motorTorque, 0);
      EXPECT_LT(math::Magnitude(box.bike->body()->velocity()), 0.05);
    } else {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(box.car->wheels[i].collider->motorTorque, 0) << i;
      EXPECT_LT(math::Magnitude(box.car->body()->velocity()), 0.05);
    }
  }
}

TEST(VehicleControl, EngineSpeedOver5500DropsTo5200) {
  struct Case {
    double before, after;
  };
  // With no throttle at a standstill, one step keeps 95% of the engine speed, and the cap applies
  // to the result. 5790 becomes 5500.5, just over 5500, and drops to 5200; 5780 becomes 5491 and
  // stays.
  for (const Case& c : {Case{5790, 5200}, Case{5780, 5491}, Case{0, 0}}) {
    Drive d;
    d.car().motorRPM = c.before;
    d.w.Steps(1);
    EXPECT_NEAR(d.car().motorRPM, c.after, 0.5) << c.before;
  }
}

TEST(VehicleControl, NoDriveTorqueAtTheSpeedLimitsAndTheDrivenWheelsBrakeThere) {
  struct Case {
    int gear;
    double speed;  // signed along the car's forward, in the vehicle measure
    double accel;
    bool limited;
  };
  // Each pair brackets a limit: the forward one lies between 218 and 221, the reverse one between
  // 58 and 61. The rows just below a limit show that torque is not cut early.
  const Case cases[] = {{1, 221, 1, true}, {1, 218, 1, false}, {0, -61, -1, true}, {0, -58, -1, false}};
  for (const Case& c : cases) {
    // The automatic box is off so that it cannot shift away from the gear each case sets by hand.
    Drive d(VehicleStatus::AI, [](PELMO_VehicleControl& v) { v.carSetting.automaticGear = false; });
    PELMO_VehicleControl& car = d.car();
    car.NeutralGear = false;
    car.currentGear = c.gear;
    car.Backward = c.gear == 0;
    car.wantedRPM = 1e6;  // so the wheel-speed ceiling does not cut the torque first
    d.Inputs(c.accel);
    // Set right before the only step measured, so drag and drive have no time to move the car off
    // the speed under test.
    d.rig.body->SetVelocity(d.rig.forward() * (c.speed / 2.7));
    d.w.Steps(1);
    const WheelCollider& back = *car.wheels[2].collider;
    SCOPED_TRACE(testing::Message() << "gear " << c.gear << " speed " << c.speed);
    if (c.limited) {
      EXPECT_EQ(back.motorTorque, 0);
      EXPECT_EQ(back.brakeTorque, 2000);
    } else {
      EXPECT_NE(back.motorTorque, 0);
      EXPECT_EQ(back.brakeTorque, 0);
      // Below the limit the torque's sign must follow the gear: positive in first, negative in
      // reverse.
      EXPECT_EQ(back.motorTorque > 0, c.gear > 0);
    }
  }
}

// The car in the air at a held speed, so the boost and steering rules see exactly that speed.
struct Held : Drive {
  explicit Held(double speed, const std::function<void(PELMO_VehicleControl&)>& tune = {})
      : Drive(VehicleStatus::AI, tune, false), speed(speed) {
    // Gravity goes off only after Drive's first step, but the little fall it gained there is wiped
    // by Step, which replaces the whole velocity.
    rig.body->useGravity = false;
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Renewed before every step, otherwise drag and the engine's own torque would drift the
      // speed away from the case. A speed of 120 is about 44.4 units a second.
      rig.body->SetVelocity(rig.forward() * (speed / 2.7));
      w.Steps(1);
    }
  }
  double speed;
};

TEST(VehicleControl, BoostRunsTheReserveEmptyThenReArmsOnlyPastTwenty) {
  Held h(120, [](PELMO_VehicleControl& v) { v.carSetting.automaticGear = false; });
  PELMO_VehicleControl& car = h.car();
  car.NeutralGear = false;
  car.currentGear = 2;
  car.shift = true;
  // A steer of 0.1 stays under the 0.2 that would end the boost.
  h.Inputs(1, 0.1);
  h.Step(1);
  EXPECT_TRUE(car.shifmotor);  // armed: the reserve is over 20
  h.Step(1);
  EXPECT_EQ(car.curTorque, car.carSetting.shiftPower);
  // The steps already taken are not counted; the tolerance of 0.1 s, five steps, covers them. At
  // 40 a second a step drains 0.8, so 2.5 s or 125 steps matches a reserve of about 100. The limit
  // of 1000 keeps a reserve that never empties from hanging the test.
  int boosting = 0;
  while (car.powerShift > 0 && boosting < 1000) h.Step(1), ++boosting;
  EXPECT_NEAR(boosting * 0.02, 2.5, 0.1);  // 40 a second with four wheel passes
  h.Step(1);
  EXPECT_FALSE(car.shifmotor);
  EXPECT_EQ(car.curTorque, car.carSetting.carPower);
  int refilling = 0;
  while (!car.shifmotor && refilling < 1000) {
    h.Step(1), ++refilling;
    if (!car.shifmotor) {
      // Refilling at 20 a second adds 0.4 a step, so the reserve may pass 20 by part of one step
      // before the boost arms again; 20.5 allows for that.
      EXPECT_LE(car.powerShift, 20.5);
    }
  }
  EXPECT_NEAR(refilling * 0.02, 1.0, 0.1);  // 20 a second
  h.Step(2);
  EXPECT_EQ(car.curTorque, car.carSetting.shiftPower);
  // Steering past 0.2 ends the boost at once.
  h.Inputs(1, 0.5);
  h.Step(1);
  EXPECT_EQ(car.curTorque, car.carSetting.carPower);
}

TEST(VehicleControl, SteeringLockShrinksWithSpeedButNeverByMoreThanTheLock) {
  struct Case {
    double speed, angle;
  };
  // The lock of 25 is divided by speed / 25, with the divisor kept between 1 and 25. At 50 it is 2
  // and gives 12.5, at 100 it is 4 and gives 6.25; at 2000 it would be 80, is held at 25 and
  // leaves 1 degree.
  for (const Case& c : {Case{0, 25}, Case{25, 25}, Case{50, 12.5}, Case{100, 6.25}, Case{2000, 1}}) {
    Held h(c.speed);
    h.Inputs(0, 1);
    h.Step(2);
    EXPECT_NEAR(h.car().wheels[0].collider->steerAngle, c.angle, 1e-6) << c.speed;
    EXPECT_EQ(h.car().wheels[2].collider->steerAngle, 0);
  }
}

TEST(VehicleControl, ImpactSlipIsCappedAtTenDecaysByATenthAStepAndSlowsTheSteering) {
  struct Case {
    double impact, slip2;
  };
  for (const Case& c : {Case{7, 7}, Case{30, 10}}) {
    PhysicsWorld w;
    CarRig a, b;
    w.Build([&](Scene& s) {
      StreetGround(s);
      a = BuildRigCar(s, {0, 0, 0}, VehicleStatus::EmptyOn);
      b = BuildRigCar(s, {6, 0, 0}, VehicleStatus::AI);
    });
    w.Steps(1);
    // The collision is filled in by hand and passed straight to the handler, so the impact speed
    // is exact. The cars stand 6 units apart and never touch.
    Collision hit;
    hit.gameObject = b.object;
    hit.colliderObject = b.object;
    hit.relativeVelocity = {0, 0, c.impact};
    a.car->OnCollisionEnter(hit);
    // The slip goes to the car that was hit, not to the one whose handler ran: an impact of 7 is
    // taken whole, 30 is cut to 10.
    EXPECT_EQ(b.car->slip2, c.slip2);
    EXPECT_EQ(a.car->slip2, 0);
    b.ai->AISteer = 1;
    w.Steps(1);
    EXPECT_NEAR(b.car->slip2, c.slip2 - 0.1, 1e-9);
    // While the slip is above 2 the wheel closes only 2% of the way to its target in a step, here
    // 0.5 of 25 degrees.
    EXPECT_NEAR(b.car->wheels[0].collider->steerAngle, 25 * 0.02, 1e-9);  // slowly
    // From 7 the slip is at 6.9 after the step above and needs 49 more to reach 2. This runs 51,
    // so rounding cannot leave it just over the threshold.
    w.Steps(static_cast<int>(std::lround((c.slip2 - 2) / 0.1)) + 1);
    EXPECT_LE(b.car->slip2, 2);
    w.Steps(1);
    EXPECT_NEAR(b.car->wheels[0].collider->steerAngle, 25, 1e-9);  // back to the direct lock
    a.car->OnCollisionStay(hit);
    // Lasting contact sets the slip to 2 whatever the impact speed, as both cases show.
    EXPECT_EQ(b.car->slip2, 2);
  }
}

TEST(VehicleControl, CarsThatCollideRaiseTheOtherCarsImpactSlip) {
  PhysicsWorld w;
  CarRig parked, rammer;
  w.Build([&](Scene& s) {
    StreetGround(s);
    parked = BuildRigCar(s, {0, 0, 12}, VehicleStatus::EmptyOn);
    rammer = BuildRigCar(s, {0, 0, 0}, VehicleStatus::AI);
  });
  w.Steps(1);
  rammer.ai->AIAccel = 1;
  rammer.body->SetVelocity({0, 0, 15});
  double most = 0;
  // Keeps the peak, because the slip decays again after the hit and its final value could be
  // small. The gap between the cars is 7.8 units, about half a second at 15 units a second, well
  // inside these two seconds.
  for (int i = 0; i < 100; ++i) w.Steps(1), most = std::max(most, parked.car->slip2);
  // Contact alone gives 2, so a higher peak proves that the impact itself was counted.
  EXPECT_GT(most, 2);
  EXPECT_GT(parked.body->position().z, 12.5);  // pushed
}

TEST(VehicleControl, ParkedEngineOffCarIsSilentAndDarkYetReportsItsSpeedWhenPushed) {
  PhysicsWorld w;
  w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  CarRig r;
  Light* brakeLight = nullptr;
  AudioSource* engine = nullptr;
  w.Build([&](Scene& s) {
    StreetGround(s);
    r = BuildRigCar(s, {0, 0, 0}, VehicleStatus::EmptyOff);
    GameObject& l = s.CreateObject("BrakeLight", r.object);
    brakeLight = &l.AddComponent<Light>();
    // Starts above zero so that the later check for 0 shows the car turned the light down.
    brakeLight->intensity = 3;
    r.car->carLights.brakeLights.push_back(brakeLight);
    engine = &r.object->AddComponent<AudioSource>();
    engine->loop = true;
    r.car->carSounds.IdleEngine = engine;
  });
  w.Steps(30);
  EXPECT_TRUE(engine->mute);
  EXPECT_FALSE(brakeLight->enabled());
  EXPECT_EQ(brakeLight->intensity, 0);
  // An impulse of 20000 on the rig's 1000 kg adds 20 units a second at once.
  r.body->AddForce({0, 0, 20000}, ForceMode::Impulse);
  w.Steps(2);
  EXPECT_GT(r.ai->vehicleSpeed, 10);
  EXPECT_FALSE(r.ai->AIActive);
  EXPECT_FALSE(brakeLight->enabled());
  // Switched on, the engine is heard again and the lights work.
  r.ai->vehicleStatus = VehicleStatus::EmptyOn;
  // Four seconds also let the pushed car roll to a stop, which the brake light check at the end
  // relies on.
  w.Steps(200);
  EXPECT_FALSE(engine->mute);
  EXPECT_FALSE(r.car->carOff);
  EXPECT_TRUE(brakeLight->enabled());  // standing still lights the brake lights
}

TEST(VehicleControl, AFirstStepWithTheHandBrakeKeepsTheGripFinite) {
  PhysicsWorld w;
  CarRig r;
  w.Build([&](Scene& s) {
    StreetGround(s);
    r = BuildRigCar(s, {0, 0, 0}, VehicleStatus::AI);
    // Set while the scene is being built, so the brake is already on in the car's very first step.
    r.ai->AIBrake = true;
  });
  w.Steps(1);
  // With almost no slip to divide by, the divisor rests on its floor: 2 / 1e-4 is 20000. A plain
  // division could hand the wheel an infinite or NaN grip, which would spread into the body's
  // position.
  EXPECT_DOUBLE_EQ(r.car->wheels[0].collider->forwardFriction.stiffness, 2 / 1e-4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(r.car->wheels[i].collider->forwardFriction.stiffness)) << i;
    EXPECT_TRUE(std::isfinite(r.car->wheels[i].collider->sidewaysFriction.stiffness)) << i;
  }
  w.Steps(50);
  EXPECT_TRUE(std::isfinite(r.body->position().y));
  EXPECT_LT(math::Magnitude(r.body->velocity()), 0.5);
}

TEST(VehicleControl, ClampedConversionsOfSpeedsAndEngineSpeeds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double rpm, step;
    int index;
  };
  // The quotient is truncated and held to 0..21: 1999 / 250 is 7.996 and gives 7, 5500 / 250 is 22
  // and gives 21. A zero or NaN step gives 0, not the top entry. The clamp must come before the
  // conversion, since turning an out-of-range double into an int is undefined in C++.
  for (const Case& c : {Case{0, 250, 0}, Case{1999, 250, 7}, Case{5500, 250, 21}, Case{1e300, 250, 21},
                        Case{-40, 250, 0}, Case{nan, 250, 0}, Case{3000, 0, 0}, Case{3000, nan, 0}})
    EXPECT_EQ(game_b::EfficiencyIndex(c.rpm, c.step), c.index) << c.rpm << " / " << c.step;
  EXPECT_EQ(game_b::ClampedInt(1e20, 0, 400), 400);
  EXPECT_EQ(game_b::ClampedInt(-1e20, -3, 400), -3);
  // Ties the clamp's upper end to the table: 22 entries make 21 the last valid index.
  EXPECT_EQ(kEfficiencyTable.size(), 22u);
}

// A car without IdleEngine and with effect slots that are empty or lack their parts still runs.
TEST(VehicleControl, OptionalEngineSoundAndEmptyEffectSlotsAreSkipped) {
  PhysicsWorld w;
  w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  CarRig r;
  ParticleSystem* smoke = nullptr;
  w.Build([&](Scene& s) {
    StreetGround(s);
    r = BuildRigCar(s, {0, 0, 0}, VehicleStatus::AI);
    r.car->carParticles.brakeParticles = r.object;
    // The row has null clips but a colour of its own, so the final check on the smoke proves the
    // row was used and not skipped along with the missing sounds.
    r.car->carSetting.hitGround.push_back({"street", true, nullptr, nullptr, Color::Rgb(10, 20, 30)});
    r.car->Particle[1] = &s.CreateObject("Bare", r.object);  // no sound, no particles
    GameObject& slot = s.CreateObject("Smoke", r.object);
    smoke = &slot.AddComponent<ParticleSystem>();
    r.car->Particle[2] = &slot;
  });
  r.ai->AIAccel = 1;
  w.Steps(100);
  // Switching off sends the same bare slots and missing engine sound through the engine-off path
  // too.
  r.ai->vehicleStatus = VehicleStatus::EmptyOff;
  w.Steps(5);
  EXPECT_EQ(w.CountLogs(LogLevel::Error), 0u);
  EXPECT_EQ(smoke->startColor, Color::Rgb(10, 20, 30));
}

TEST(VehicleControl, ASurfaceWithNoRowInTheTableCountsAsNotGrounded) {
  for (const char* tag : {"street", "Grass"}) {
    PhysicsWorld w;
    w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
    CarRig r;
    AudioSource* rolling = nullptr;
    w.Build([&](Scene& s) {
      StreetGround(s, tag);
      r = BuildRigCar(s, {0, 0, 0}, VehicleStatus::AI);
      r.car->carParticles.brakeParticles = r.object;
      const AudioClipPtr clip = MakeClip("rolling", std::vector<float>(44100, 0.0f));
      r.car->carSetting.hitGround.push_back({"street", true, clip, clip, kWhite});
      GameObject& slot = s.CreateObject("Effect", r.object);
      rolling = &slot.AddComponent<AudioSource>();
      // If it played on enable, the source would sound on both surfaces and the comparison would
      // mean nothing.
      rolling->playOnEnable = false;
      rolling->loop = true;
      r.car->Particle[3] = &slot;
    });
    r.ai->AIAccel = 1;
    w.Steps(150);
    // The car must be moving first, or silence on grass could simply come from standing still.
    ASSERT_GT(r.car->speed, 5);
    EXPECT_EQ(rolling->isPlaying(), std::string(tag) == "street") << tag;
  }
}

TEST(VehicleControl, WaterReloadsTheSceneOnlyForThePlayersCar) {
  for (VehicleStatus status : {VehicleStatus::Player, VehicleStatus::AI}) {
    PhysicsWorld w;
    int builds = 0;
    CarRig r;
    GameObject* water = nullptr;
    SceneList list;
    // Runs again on a reload, so builds counts scene loads, and r and water then point at the new
    // scene's objects.
    list.Add("Sea", [&](Scene& s) {
      ++builds;
      StreetGround(s);
      water = &Place(s, "Water", {0, 1, 3});
      water->SetTag("Water");
      // The box's near face is at z = 2.5 and the car's nose at 2.1, so 10 units a second closes
      // the gap in a few steps. The rebuilt car starts at rest short of the water, which is why
      // the count stops at 2.
      AddBox(*water, {20, 2, 1});
      r = BuildRigCar(s, {0, 0, 0}, status);
    });
    auto& loader = w.engine().AddSubsystem(std::make_unique<SceneLoader>(w.engine(), std::move(list)));
    ASSERT_TRUE(loader.StartWith("Sea"));
    w.Steps(1);
    r.body->SetVelocity({0, 0, 10});
    w.Steps(60);  // the car runs into the water
    EXPECT_EQ(builds, status == VehicleStatus::Player ? 2 : 1) << static_cast<int>(status);
  }
}

TEST(VehicleControl, PhysicsStepsAllocateNothingAfterSetUp) {
  // Without a working counter the total would stay at zero and the test would pass without proving
  // anything.
  ASSERT_TRUE(AllocationCount::counting());
  PhysicsWorld w;
  w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  std::vector<CarRig> cars;
  w.Build([&](Scene& s) {
    StreetGround(s);
    for (int i = 0; i < 3; ++i) {
      CarRig r = BuildRigCar(s, {8.0 * i, 0, 0}, VehicleStatus::AI);
      r.car->carParticles.brakeParticles = r.object;
      r.car->carSetting.hitGround.push_back({"street", true, MakeClip("test", std::vector<float>(44100, 0.0f)), MakeClip("test", std::vector<float>(44100, 0.0f)), kWhite});
      for (int k = 0; k < 4; ++k) {
        GameObject& slot = s.CreateObject("Effect", r.object);
        slot.AddComponent<AudioSource>().playOnEnable = false;
        slot.AddComponent<ParticleSystem>();
        r.car->Particle[k] = &slot;
      }
      GameObject& l = s.CreateObject("Light", r.object);
      r.car->carLights.brakeLights.push_back(&l.AddComponent<Light>());
      cars.push_back(r);
    }
  });
  // Together the cars cover driving forward, reversing, and steering with the boost key held; the
  // brake joins in halfway through the count.
  cars[0].ai->AIAccel = 1;
  cars[1].ai->AIAccel = -1;
  cars[2].ai->AIAccel = 1;
  cars[2].ai->AISteer = 1;
  cars[2].car->shift = true;
  // Lets allocations that happen only once, as buffers grow to their working size, take place
  // before counting starts.
  w.Steps(60);
  long allocations = 0;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) cars[0].ai->AIBrake = true;
    const AllocationCount count;
    // Calls the step's parts directly instead of w.Steps, so the count covers the cars and the
    // physics but not the rest of a frame.
    for (CarRig& r : cars) r.car->OnPhysicsStep();
    w.physics.PhysicsStep(0.02);
    w.physics.AfterPhysicsStep();
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // Shows the counted steps were real driving, since a car that never moved could also allocate
  // nothing.
  EXPECT_GT(cars[0].body->position().z, 5);
}

}  // namespace
}  // namespace lw::test
