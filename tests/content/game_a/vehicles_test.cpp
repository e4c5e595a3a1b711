// Game A's vehicles on a flat ground box: parked, each stays where it was put; the cars drive
// and steer once their controller is on, the tank turns on the spot, the helicopter stays
// kinematic and its rotors still until it is switched on; the points a later feature looks up
// sit at their documented places; a driven car's physics step allocates nothing.

#include "content/game_a/vehicles.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/virtual_buttons.h"
#include "game_a/vehicles/tank_controller.h"
#include "support/allocation_count.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace lw::test {
namespace {

constexpr double kDt = 0.02;

enum class Kind { Sedan, Pickup, Tank, Helicopter };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Sedan:
      return "sedan";
    case Kind::Pickup:
      return "pickup";
    case Kind::Tank:
      return "tank";
    case Kind::Helicopter:
      return "helicopter";
  }
  return "?";
}

// A ground box whose top is y = 0, and one vehicle on it at `at`, turned `heading` degrees.
struct Yard {
  PhysicsWorld w;
  GameObject* root = nullptr;
  Rigidbody* body = nullptr;

  VirtualButtons* buttons = nullptr;  // the tank's hold buttons

  Yard(Kind kind, const Vec3& at, double heading) {
    buttons = &w.engine().AddSubsystem(std::make_unique<VirtualButtons>(w.engine()));
    w.Build([&](Scene& s) {
      GameObject& g = Place(s, "Ground", {0, -0.5, 0});
      AddBox(g, {1000, 1, 1000});
      switch (kind) {
        case Kind::Sedan:
        case Kind::Pickup:
          root = &content::BuildKavoCar(s, "Car", {Color::Rgb(150, 52, 36), Color::Rgb(60, 60, 64)},
                                        kind == Kind::Pickup);
          root->transform().SetPosition(at);
          root->transform().SetEulerAngles({0, heading, 0});
          break;
        case Kind::Tank:
          root = &content::BuildKavoTank(s, at, heading);
          break;
        case Kind::Helicopter:
          root = &content::BuildKavoHelicopter(s, at, heading);
          break;
      }
    });
    body = root->GetComponent<Rigidbody>();
  }
  CarController& drive() const { return *root->GetComponent<CarController>(); }
  Vec3 position() const { return root->transform().position(); }
  double heading() const {  // degrees, positive to the right
    const Vec3 f = root->transform().forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  // Steps seconds of game time, calling f after every step.
  void Drive(double seconds, const std::function<void()>& f = nullptr) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
      w.Steps(1);
      if (f) f();
    }
  }
  // Switches the car controller on with this external input.
  void Go(double throttle, double steer) {
    drive().SetEnabled(true);
    drive().SetExternalInput(throttle, steer, false);
  }
};

// ---------------------------------------------------------------- parked

class Parked : public testing::TestWithParam<Kind> {};

TEST_P(Parked, StandsOnItsWheelsWhereItWasPutAndStaysThere) {
  const Vec3 at{6, 0, -4};
  Yard y(GetParam(), at, 30);
  double maxRise = 0, maxDrop = 0;
  y.Drive(3, [&] {
    maxRise = std::max(maxRise, y.position().y - at.y);
    maxDrop = std::max(maxDrop, at.y - y.position().y);
  });
  // Built at its resting height: no drop, no spring up, no bobbing.
  EXPECT_LT(maxRise, 0.02);
  EXPECT_LT(maxDrop, 0.02);
  EXPECT_LT(math::Magnitude(y.body->velocity()), 0.01);
  EXPECT_LT(math::Magnitude(y.body->angularVelocity()), 0.01);
  const Vec3 settled = y.position();
  EXPECT_LT(math::Distance(Vec3(settled.x, 0, settled.z), Vec3(at.x, 0, at.z)), 0.01);
  EXPECT_NEAR(y.heading(), 30, 0.1);

  y.Drive(3);
  EXPECT_LT(math::Distance(y.position(), settled), 0.01);
  EXPECT_LT(math::Magnitude(y.body->velocity()), 0.01);
  if (CarController* drive = y.root->GetComponent<CarController>()) {
    EXPECT_FALSE(drive->enabled());
  }
  if (auto* flight = y.root->GetComponent<HelicopterController>()) {
    EXPECT_FALSE(flight->enabled());
  }
}

INSTANTIATE_TEST_SUITE_P(GameAVehicles, Parked,
                         testing::Values(Kind::Sedan, Kind::Pickup, Kind::Tank, Kind::Helicopter),
                         [](const testing::TestParamInfo<Kind>& i) {
                           return std::string(KindName(i.param));
                         });

// ---------------------------------------------------------------- driving

class Car : public testing::TestWithParam<Kind> {};

TEST_P(Car, FullThrottleDrivesItAlongItsForwardPastTenUnitsASecondWithinFiveAndHoldsItsTopSpeed) {
  // Turned to face +x, so "forward" is the car's own +z, not the world's.
  Yard y(GetParam(), {0, 0, 0}, 90);
  y.Drive(0.5);
  y.Go(1, 0);
  double reachedTen = -1, t = 0;
  y.Drive(5, [&] {
    t += kDt;
    if (reachedTen < 0 && y.drive().speed() > 10) reachedTen = t;
  });
  EXPECT_GT(reachedTen, 0) << "speed after 5 s: " << y.drive().speed();
  EXPECT_LT(reachedTen, 4);             // about 3 m/s^2: the driven tyres grip instead of spinning up
  EXPECT_GT(y.position().x, 20);        // along its forward
  EXPECT_NEAR(y.position().z, 0, 0.2);  // straight
  EXPECT_NEAR(y.heading(), 90, 1);

  double fastest = 0;
  y.Drive(10, [&] { fastest = std::max(fastest, y.drive().speed()); });
  EXPECT_GT(y.drive().speed(), 23);
  EXPECT_LT(fastest, 25.5);
  EXPECT_GT(math::Rotate(y.body->rotation(), kVecUp).y, 0.99);
}

TEST_P(Car, SteeringTurnsItTheWayItIsSteeredAndAFullLockTurnAtSpeedKeepsItOnItsWheels) {
  for (double steer : {1.0, -1.0}) {
    SCOPED_TRACE(steer);
    Yard y(GetParam(), {0, 0, 0}, 0);
    y.Drive(0.5);
    y.Go(0.5, steer);
    y.Drive(3);
    // Steer right turns the nose right (positive heading), left the other way.
    EXPECT_GT(y.heading() * steer, 45);
    EXPECT_GT(y.position().x * steer, 2);
  }
  // Up to 20 units/s straight, then full lock with the throttle held: it understeers round a wide
  // circle, never tips and never spins round its own axis faster than the turn takes it.
  Yard y(GetParam(), {0, 0, 0}, 0);
  y.Drive(0.5);
  y.Go(1, 0);
  y.Drive(10, [&] {
    if (y.drive().speed() > 20) y.drive().SetExternalInput(1, 1, false);
  });
  double lowestUp = 1, worstSlip = 0;
  int fewestGrounded = 4;
  y.Drive(4, [&] {
    lowestUp = std::min(lowestUp, math::Rotate(y.body->rotation(), kVecUp).y);
    fewestGrounded = std::min(fewestGrounded, y.drive().groundedWheels());
    const Vec3 v = y.body->velocity();
    const Vec3 f = y.root->transform().forward();
    if (math::Magnitude(v) > 3)
      worstSlip =
          std::max(worstSlip, std::acos(math::Clamp(math::Dot(v, f) / math::Magnitude(v), -1, 1)) * kRad2Deg);
  });
  EXPECT_GT(lowestUp, 0.98);
  EXPECT_GE(fewestGrounded, 4);
  EXPECT_LT(worstSlip, 10);  // the body points (nearly) where it goes
  EXPECT_GT(y.drive().speed(), 5);
}

INSTANTIATE_TEST_SUITE_P(GameAVehicles, Car, testing::Values(Kind::Sedan, Kind::Pickup),
                         [](const testing::TestParamInfo<Kind>& i) {
                           return std::string(KindName(i.param));
                         });

TEST(GameATank, TheFrontPairSteersItEitherWayWhileDriving) {
  for (const char* button : {"SteerRight", "SteerLeft"}) {
    SCOPED_TRACE(button);
    const double sign = std::string(button) == "SteerRight" ? 1 : -1;
    Yard y(Kind::Tank, {3, 0, 5}, 0);
    y.Drive(0.5);
    y.buttons->Press("Throttle");
    y.buttons->Press(button);
    y.Drive(5);
    // Steer right turns the nose right (positive heading) and carries it that way.
    EXPECT_GT(y.heading() * sign, 45);
    EXPECT_GT((y.position().x - 3) * sign, 3);
    EXPECT_GT(math::Rotate(y.body->rotation(), kVecUp).y, 0.98);
  }
}

TEST(GameATank, DrivesForwardOnItsThrottleAndRollsOutOnItsDragWhenReleased) {
  Yard y(Kind::Tank, {0, 0, 0}, 0);
  y.Drive(0.5);
  y.buttons->Press("Throttle");
  y.Drive(8);
  const double cruising = math::Magnitude(y.body->velocity());
  EXPECT_GT(cruising, 10);
  EXPECT_LT(cruising, 20);
  EXPECT_GT(y.position().z, 40);
  EXPECT_NEAR(y.position().x, 0, 0.3);
  y.buttons->Release("Throttle");
  y.Drive(4);
  EXPECT_LT(math::Magnitude(y.body->velocity()), cruising * 0.3);
  y.buttons->Press("Reverse");
  y.Drive(6);
  EXPECT_LT(math::Dot(y.body->velocity(), y.root->transform().forward()), -2) << "backing up";
}

// ---------------------------------------------------------------- the helicopter

// The angle a rotor has turned through since `before`, in degrees.
double Turned(const Transform& t, const Quat& before) {
  return math::Angle(before, t.localRotation());
}

TEST(GameAHelicopter, StaysKinematicWithStillRotorsUntilItsControllerIsOnThenSpinsThem) {
  Yard y(Kind::Helicopter, {0, 0, 0}, 0);
  auto& flight = *y.root->GetComponent<HelicopterController>();
  Transform& main = y.root->FindChild("MainRotor")->transform();
  Transform& tail = y.root->FindChild("TailRotor")->transform();
  const Quat main0 = main.localRotation(), tail0 = tail.localRotation();
  y.Drive(3);
  EXPECT_TRUE(y.body->isKinematic);
  EXPECT_FALSE(flight.enabled());
  EXPECT_EQ(Turned(main, main0), 0);
  EXPECT_EQ(Turned(tail, tail0), 0);

  // Boarded: the body goes dynamic, the controller on; it holds itself where it stands.
  y.body->isKinematic = false;
  flight.SetEnabled(true);
  y.Drive(1);
  EXPECT_GT(Turned(main, main0), 1);
  EXPECT_GT(Turned(tail, tail0), 1);
  EXPECT_GT(y.position().y, -0.05);
}

// ---------------------------------------------------------------- the points a later feature finds

TEST(GameAVehicles, ChildrenSitAtTheirDocumentedIndexesOnLayerZeroWithoutTags) {
  struct Expect {
    Kind kind;
    std::vector<std::string> children;
  };
  const std::vector<Expect> table = {
      {Kind::Sedan, {"Body", "EnterPoint", "Seat", "Wheels", "ExitPoint"}},
      {Kind::Pickup, {"Body", "EnterPoint", "Seat", "Wheels", "ExitPoint"}},
      {Kind::Tank, {"CameraAnchor", "Hull", "Turret", "Wheels", "Seat", "ExitPoint"}},
      {Kind::Helicopter,
       {"CameraAnchor", "Parked", "Fuselage", "MainRotor", "TailRotor", "Skids", "Seat", "ExitPoint", "RocketPoint"}},
  };
  auto names = [](const GameObject& o) {
    std::vector<std::string> out;
    for (const auto& c : o.children()) out.push_back(c->name());
    return out;
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(KindName(e.kind));
    Yard y(e.kind, {0, 0, 0}, 0);
    EXPECT_EQ(names(*y.root), e.children);
    std::vector<GameObject*> all;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
      all.push_back(&o);
      for (const auto& c : o.children()) walk(*c);
    };
    walk(*y.root);
    // Layer 0 throughout but the one entry collider the boarding's probe looks for, on 12.
    int entries = 0;
    for (GameObject* o : all) {
      const bool entry = o->name().starts_with("DoorCollider");
      entries += entry;
      EXPECT_EQ(o->layer(), entry ? content::kKavoEntryLayer : 0) << o->Path();
      EXPECT_EQ(o->tag(), "Untagged") << o->Path();
    }
    EXPECT_EQ(entries, 1);
    if (e.kind == Kind::Sedan || e.kind == Kind::Pickup) {
      // The door that swings is the entry collider's parent; the double stands outside it.
      GameObject* door = y.root->GetChild(0)->FindChild("DoorL");
      ASSERT_TRUE(door);
      EXPECT_TRUE(door->FindChild("DoorColliderCar"));
      EXPECT_LT(y.root->GetChild(1)->transform().position().x, -1.2);
    }
    // The exit point is on the ground, clear of the vehicle's side.
    const Vec3 exit = y.root->FindChild("ExitPoint")->transform().position();
    EXPECT_NEAR(exit.y, 0, 1e-9);
    EXPECT_LT(exit.x, -1.5);
  }
  Yard car(Kind::Sedan, {0, 0, 0}, 0);
  EXPECT_EQ(names(*car.root->FindChild("Wheels")),
            (std::vector<std::string>{"WheelFL", "WheelFR", "WheelRL", "WheelRR"}));
  Yard tank(Kind::Tank, {0, 0, 0}, 0);
  GameObject* turret = tank.root->FindChild("Turret");
  ASSERT_TRUE(turret);
  EXPECT_EQ(names(*turret), (std::vector<std::string>{"Shell", "Cupola", "Gun"}));
  GameObject* gun = turret->FindChild("Gun");
  ASSERT_TRUE(gun);
  EXPECT_EQ(names(*gun),
            (std::vector<std::string>{"Mantlet", "Barrel", "MuzzleBrake", "MuzzlePoint", "Sleeve"}));
  // The muzzle is ahead of the hull's nose, on the gun's own forward.
  const Vec3 muzzle = gun->FindChild("MuzzlePoint")->transform().position();
  EXPECT_GT(muzzle.z, 3.5);
  EXPECT_NEAR(muzzle.x, 0, 1e-9);
}

TEST(GameAVehicles, BadArgumentsAreLoggedAndGiveAUsableVehicle) {
  PhysicsWorld w;
  GameObject* car = nullptr;
  GameObject* tank = nullptr;
  w.Build([&](Scene& s) {
    car = &content::BuildKavoCar(s, nullptr, {});
    tank = &content::BuildKavoTank(s, {std::nan(""), 0, 0}, kInfinity);
  });
  EXPECT_EQ(car->name(), "KavoCar");
  EXPECT_TRUE(w.HasLog("without a name", LogLevel::Warn));
  EXPECT_EQ(tank->transform().position(), Vec3(0, 0, 0));
  EXPECT_TRUE(w.HasLog("position that is not finite", LogLevel::Warn));
  EXPECT_TRUE(w.HasLog("heading that is not finite", LogLevel::Warn));
}

// ---------------------------------------------------------------- allocation

TEST(GameAVehicles, ADrivenCarsPhysicsStepAllocatesNothingOnceSetUp) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  Yard y(Kind::Sedan, {0, 0, 0}, 0);
  y.Go(1, 0.4);
  y.Drive(1);  // set up and under way
  long allocations = 0;
  {
    AllocationCount count;
    y.Drive(2, [&] { y.drive().SetExternalInput(0.8, -0.6, false); });
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(y.drive().speed(), 5);
}

TEST(GameAVehicles, ADrivenTanksPhysicsStepAllocatesNothingOnceUnderWay) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  Yard y(Kind::Tank, {0, 0, 0}, 0);
  y.buttons->Press("Throttle");
  y.buttons->Press("SteerLeft");
  y.Drive(1);
  long allocations = 0;
  {
    AllocationCount count;
    y.Drive(2);
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(math::Magnitude(y.body->velocity()), 2);
}

}  // namespace
}  // namespace lw::test
