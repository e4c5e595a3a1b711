// The car-controller package: a test tank (eight wheels, skid steering) and a test car (four
// wheels, Ackermann steering) driven through input axes, virtual buttons and code on flat and
// sloped ground, parked, badly set up, and stepped without allocating; the follow camera behind
// its target, pulled in front of walls, and without a target.
//
// The allocation count replaces the global operator new of the test program
// (support/counting_allocator.h): it only counts while a test asks it to.

#include "platform/packages/car_controller.h"
#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include "support/counting_allocator.h"

namespace lw::test {
namespace {

constexpr double kDt = 0.02;


// Physics, input with the default bindings, and virtual buttons; one physics step per frame.
class DriveWorld : public PhysicsWorld {
 public:
  DriveWorld()
      : input(engine().AddSubsystem(std::make_unique<Input>(engine()))),
        buttons(engine().AddSubsystem(std::make_unique<VirtualButtons>(engine()))) {
    input.LoadDefaultBindings();
  }
  Input& input;
  VirtualButtons& buttons;
  // Steps seconds of game time, calling f after every step.
  void Drive(double seconds, const std::function<void()>& f = nullptr) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
      Steps(1);
      if (f) f();
    }
  }
};

struct Vehicle {
  GameObject* root = nullptr;
  Rigidbody* body = nullptr;
  CarController* ctrl = nullptr;
  std::vector<WheelCollider*> wheels;
  Vec3 position() const { return body->position(); }
  double heading() const {  // degrees, positive to the right
    const Vec3 f = math::Rotate(body->rotation(), kVecForward);
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
};

struct WheelSpec {
  Vec3 at;
  WheelSide side;
  bool steers;
  bool driven;
};

struct VehicleSpec {
  double mass;
  Vec3 size;
  double radius;
  double restHeight;  // of the body's centre over flat ground
  std::vector<WheelSpec> wheels;
};

// A 3000 kg box 2 x 1 x 4 on eight driven wheels (radius 0.4, track 1.8, at z = +-0.5, +-1.5).
// Each spring carries 3000 / 8 * g = 3679 N: compression 0.15 + 3679 / 35000 = 0.255, so the
// body's centre rests 0.4 + 0.3 - 0.255 + 0.5 = 0.945 above the ground.
VehicleSpec TankSpec() {
  VehicleSpec t{3000, {2, 1, 4}, 0.4, 0.945, {}};
  for (double z : {1.5, 0.5, -0.5, -1.5})
    for (double x : {-0.9, 0.9})
      t.wheels.push_back({{x, -0.5, z}, x < 0 ? WheelSide::Left : WheelSide::Right, false, true});
  return t;
}

// A 1500 kg box 1.8 x 0.6 x 4 on four wheels (radius 0.35, track 1.6, wheelbase 2.8); the front
// wheels steer, the back ones drive. Centre 0.35 + 0.3 - 0.255 + 0.3 = 0.695 above the ground.
VehicleSpec CarSpec() {
  VehicleSpec c{1500, {1.8, 0.6, 4}, 0.35, 0.695, {}};
  c.wheels = {{{0.8, -0.3, 1.4}, WheelSide::Right, true, false},
              {{-0.8, -0.3, 1.4}, WheelSide::Left, true, false},
              {{0.8, -0.3, -1.4}, WheelSide::Right, false, true},
              {{-0.8, -0.3, -1.4}, WheelSide::Left, false, true}};
  return c;
}

Vehicle BuildVehicle(Scene& s, const VehicleSpec& shape, CarSteering steering, const Quat& rot = kQuatIdentity,
                     bool enabled = true) {
  Vehicle v;
  GameObject& o = Place(s, "Vehicle", math::Rotate(rot, Vec3(0, shape.restHeight, 0)));
  o.transform().SetRotation(rot);
  AddBox(o, shape.size);
  v.root = &o;
  v.body = &AddBody(o);
  v.body->mass = shape.mass;
  v.ctrl = &o.AddComponent<CarController>();
  v.ctrl->SetEnabled(enabled);
  v.ctrl->steering = steering;
  for (size_t i = 0; i < shape.wheels.size(); ++i) {
    GameObject& wo = s.CreateObject("Wheel" + std::to_string(i), &o);
    wo.transform().SetLocalPosition(shape.wheels[i].at);
    WheelCollider& w = wo.AddComponent<WheelCollider>();
    w.radius = shape.radius;
    w.suspensionDistance = 0.3;
    w.suspensionSpring.spring = 35000;
    w.suspensionSpring.damper = 4500;
    v.wheels.push_back(&w);
    CarWheel cw;
    cw.collider = &w;
    cw.side = shape.wheels[i].side;
    cw.steers = shape.wheels[i].steers;
    cw.driven = shape.wheels[i].driven;
    v.ctrl->wheels.push_back(cw);
  }
  return v;
}

// The tank as the tests drive it: 400 N m per wheel, top speed 6.
Vehicle BuildTank(Scene& s, const Quat& rot = kQuatIdentity, bool enabled = true) {
  Vehicle v = BuildVehicle(s, TankSpec(), CarSteering::Skid, rot, enabled);
  v.ctrl->maxMotorTorque = 400;
  v.ctrl->maxBrakeTorque = 1500;
  v.ctrl->topSpeed = 6;
  return v;
}

Vehicle BuildCar(Scene& s) {
  Vehicle v = BuildVehicle(s, CarSpec(), CarSteering::Ackermann);
  v.ctrl->maxMotorTorque = 600;
  v.ctrl->topSpeed = 15;
  return v;
}

void Ground(Scene& s, const Quat& rot = kQuatIdentity) {
  GameObject& g = Place(s, "Ground", math::Rotate(rot, Vec3(0, -0.5, 0)));
  g.transform().SetRotation(rot);
  AddBox(g, {400, 1, 400});
}

// ---------------------------------------------------------------- driving

TEST(CarController, ThrottleDrivesTheTankToItsTopSpeedAndReleasedItRollsToAStop) {
  DriveWorld w;
  Vehicle tank;
  w.Build([&](Scene& s) {
    Ground(s);
    tank = BuildTank(s);
  });
  w.Steps(50);  // settled on its springs
  const Vec3 start = tank.position();
  double maxSpeed = 0;
  w.input.HoldAxis("Vertical", 1);
  w.Drive(3, [&] { maxSpeed = std::max(maxSpeed, tank.ctrl->speed()); });
  // 8 x 400 / 0.4 = 8000 N on 3000 kg plus the wheels' inertia (8 x 0.5 x 20 kg): 2.6 m/s^2, so
  // 6 m/s after about 2.3 s; about 11 m in the 3 s.
  const double travelled = tank.position().z - start.z;
  EXPECT_GT(travelled, 9);
  EXPECT_LT(travelled, 13);
  EXPECT_LE(maxSpeed, 6.0);
  EXPECT_GT(tank.ctrl->speed(), 5.5);
  EXPECT_NEAR(tank.position().x, start.x, 0.05);  // straight
  EXPECT_EQ(tank.ctrl->throttle(), 1);

  // Released, it slows at the release deceleration (2 m/s^2): v^2 / 4 = 9 m to a stop, then holds.
  const double v0 = tank.ctrl->speed(), z0 = tank.position().z;
  w.input.ReleaseAxis("Vertical");
  w.Drive(5);
  EXPECT_LT(std::abs(tank.ctrl->speed()), 0.02);
  EXPECT_EQ(tank.ctrl->throttle(), 0);
  EXPECT_FALSE(tank.ctrl->braking());
  EXPECT_NEAR(tank.position().z - z0, v0 * v0 / 4, 1);
  const Vec3 stopped = tank.position();
  w.Drive(2);
  EXPECT_LT(math::Distance(tank.position(), stopped), 0.005);
  for (WheelCollider* wc : tank.wheels) EXPECT_EQ(wc->brakeTorque, 1500);  // standing: held fully
}

TEST(CarController, BackAtAStandstillReversesAndBackWhileRollingBrakesFirst) {
  DriveWorld w;
  Vehicle tank;
  w.Build([&](Scene& s) {
    Ground(s);
    tank = BuildTank(s);
  });
  w.Steps(50);
  const double z0 = tank.position().z;
  w.buttons.Press("CarReverse");
  double minSpeed = 0;
  w.Drive(3, [&] { minSpeed = std::min(minSpeed, tank.ctrl->speed()); });
  EXPECT_LT(tank.position().z, z0 - 4);
  EXPECT_LT(tank.ctrl->speed(), -2.5);
  EXPECT_GE(minSpeed, -3.0);  // reverse top speed: 6 x 0.5
  w.buttons.Release("CarReverse");

  // Rolling forwards at speed, full back: it brakes (no motor backwards) until it stands, then reverses.
  tank.ctrl->SetExternalInput(1, 0, false);
  w.Drive(4);
  ASSERT_GT(tank.ctrl->speed(), 5);
  tank.ctrl->SetExternalInput(-1, 0, false);
  w.Steps(1);
  EXPECT_TRUE(tank.ctrl->braking());
  for (WheelCollider* wc : tank.wheels) {
    EXPECT_EQ(wc->motorTorque, 0);
    EXPECT_EQ(wc->brakeTorque, 1500);
  }
  bool stood = false;
  w.Drive(6, [&] { stood |= std::abs(tank.ctrl->speed()) < 0.5; });
  EXPECT_TRUE(stood);
  EXPECT_LT(tank.ctrl->speed(), -2.5);
  EXPECT_FALSE(tank.ctrl->braking());
}

TEST(CarController, SkidSteeringTurnsTheTankOnTheSpot) {
  struct Case {
    const char* name;
    std::function<void(DriveWorld&)> press;
    double direction;  // +1 right
    bool frictionOnly;
  };
  const Case cases[] = {
      {"button CarRight", [](DriveWorld& w) { w.buttons.Press("CarRight"); }, 1, false},
      {"axis Horizontal", [](DriveWorld& w) { w.input.HoldAxis("Horizontal", -1); }, -1, false},
      {"key D", [](DriveWorld& w) { w.input.FeedKey("D", true); }, 1, false},
      // Without the assist the default tyres hold it (about 5 degrees in 2 s, whatever the torque);
      // tracks that slide sideways easily and a strong motor turn it by the wheels alone.
      {"wheel friction alone", [](DriveWorld& w) { w.buttons.Press("CarLeft"); }, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld w;
    Vehicle tank;
    w.Build([&](Scene& s) {
      Ground(s);
      tank = BuildTank(s);
      if (c.frictionOnly) {
        tank.ctrl->skidTurnAssist = 0;
        tank.ctrl->maxMotorTorque = 1000;
        for (WheelCollider* wc : tank.wheels) wc->sidewaysFriction.stiffness = 0.3;
      }
    });
    w.Steps(50);
    const Vec3 start = tank.position();
    double turned = 0, last = tank.heading(), drift = 0;
    c.press(w);
    w.Drive(2, [&] {
      turned += math::DeltaAngle(last, tank.heading());
      last = tank.heading();
      drift = std::max(drift, math::Distance(tank.position(), start));
    });
    EXPECT_GT(turned * c.direction, 45);
    EXPECT_LT(turned * c.direction, 110);  // the yaw rate is held near 50 degrees per second
    EXPECT_LT(drift, 0.3);
    // The sides drive against each other.
    WheelCollider* left = tank.wheels[0];
    WheelCollider* right = tank.wheels[1];
    EXPECT_GT(left->motorTorque * c.direction, 0);
    EXPECT_LT(right->motorTorque * c.direction, 0);
    EXPECT_GT(left->rpm() * c.direction, 0);
    EXPECT_LT(right->rpm() * c.direction, 0);
  }

  // In the air the assist has nothing to push against: a falling tank does not spin up.
  DriveWorld w;
  Vehicle tank;
  w.Build([&](Scene& s) {
    Ground(s);
    tank = BuildTank(s);
    tank.root->transform().SetPosition({0, 20, 0});
  });
  w.buttons.Press("CarRight");
  w.Drive(1);
  ASSERT_EQ(tank.ctrl->groundedWheels(), 0);
  EXPECT_LT(std::abs(tank.body->angularVelocity().y), 0.05);
}

TEST(CarController, AckermannCarTurnsWhileMovingWithTheInnerWheelSteeringMore) {
  for (double steer : {1.0, -1.0}) {
    SCOPED_TRACE(steer);
    DriveWorld w;
    Vehicle car;
    w.Build([&](Scene& s) {
      Ground(s);
      car = BuildCar(s);
    });
    w.Steps(50);
    car.ctrl->SetExternalInput(0.5, 0, false);
    w.Drive(2);
    ASSERT_GT(car.ctrl->speed(), 2);
    const double h0 = car.heading();
    car.ctrl->SetExternalInput(0.3, steer, false);
    w.Drive(2);
    EXPECT_GT(math::DeltaAngle(h0, car.heading()) * steer, 30);
    // Wheel 0 is the right front wheel: the inner one in a right turn.
    WheelCollider* inner = steer > 0 ? car.wheels[0] : car.wheels[1];
    WheelCollider* outer = steer > 0 ? car.wheels[1] : car.wheels[0];
    // The front axle's middle steers 30 degrees less 60 % of the speed's share of the top speed
    // (15); each front wheel turns so that it rolls about the centre that angle gives, on the
    // back axle's line: R = 2.8 / tan(middle) beside the centre line, the wheels 0.8 in or out.
    const double middle = 30 * (1 - 0.6 * std::abs(car.ctrl->speed()) / 15);
    ASSERT_LT(middle, 29);
    const double l = 2.8, r = l / std::tan(middle * kDeg2Rad);
    EXPECT_NEAR(inner->steerAngle * steer, std::atan(l / (r - 0.8)) * kRad2Deg, 1e-9);
    EXPECT_NEAR(outer->steerAngle * steer, std::atan(l / (r + 0.8)) * kRad2Deg, 1e-9);
    EXPECT_GT(std::abs(inner->steerAngle), std::abs(outer->steerAngle) + 1);
    EXPECT_EQ(car.wheels[2]->steerAngle, 0);
    EXPECT_EQ(car.wheels[0]->motorTorque, 0);  // front wheels are not driven
    EXPECT_GT(car.wheels[2]->motorTorque, 0);
  }
}

TEST(CarController, ControlsSumAxesButtonsKeysAndCodeAndClampThem) {
  struct Case {
    const char* name;
    std::function<void(DriveWorld&, CarController&)> set;
    double throttle, steer;
    bool brake;
  };
  const Case cases[] = {
      {"axis Vertical", [](DriveWorld& w, CarController&) { w.input.HoldAxis("Vertical", 0.6); }, 0.6, 0,
       false},
      {"button CarForward and CarLeft",
       [](DriveWorld& w, CarController&) {
         w.buttons.Press("CarForward");
         w.buttons.Press("CarLeft");
       },
       1, -1, false},
      {"axis and button clamp",
       [](DriveWorld& w, CarController&) {
         w.input.HoldAxis("Vertical", 0.7);
         w.buttons.Press("CarForward");
       },
       1, 0, false},
      {"forward and reverse cancel",
       [](DriveWorld& w, CarController&) {
         w.buttons.Press("CarForward");
         w.buttons.Press("CarReverse");
       },
       0, 0, false},
      {"axis against button",
       [](DriveWorld& w, CarController&) {
         w.input.HoldAxis("Horizontal", 0.25);
         w.buttons.Press("CarLeft");
       },
       0, -0.75, false},
      {"brake button", [](DriveWorld& w, CarController&) { w.buttons.Press("CarBrake"); }, 0, 0, true},
      {"code", [](DriveWorld&, CarController& c) { c.SetExternalInput(-0.5, 0.25, false); }, -0.5, 0.25,
       false},
      {"renamed axis and button",
       [](DriveWorld& w, CarController& c) {
         c.throttleAxis = "Mouse Y";
         c.rightButton = "TurnRight";
         w.input.HoldAxis("Mouse Y", -0.4);
         w.input.HoldAxis("Vertical", 1);  // no longer read
         w.buttons.Press("TurnRight");
       },
       -0.4, 1, false},
      {"input off: code only",
       [](DriveWorld& w, CarController& c) {
         c.inputEnabled = false;
         w.input.HoldAxis("Vertical", 1);
         w.buttons.Press("CarRight");
         w.buttons.Press("CarBrake");
         c.SetExternalInput(0.3, std::nan(""), false);
       },
       0.3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld w;
    Vehicle car;
    w.Build([&](Scene& s) {
      Ground(s);
      car = BuildCar(s);
    });
    w.Steps(2);
    // The controller registered its buttons, so on-screen buttons of those names exist.
    EXPECT_TRUE(w.buttons.IsRegistered("CarForward"));
    EXPECT_TRUE(w.buttons.IsRegistered("CarBrake"));
    c.set(w, *car.ctrl);
    w.Steps(1);
    EXPECT_DOUBLE_EQ(car.ctrl->throttle(), c.throttle);
    EXPECT_DOUBLE_EQ(car.ctrl->steer(), c.steer);
    EXPECT_EQ(car.ctrl->braking(), c.brake);
    EXPECT_EQ(w.CountLogs(LogLevel::Warn), 0u);
  }

  // The keyboard drives the Vertical axis through Input's default bindings (it ramps up).
  DriveWorld w;
  Vehicle car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(2);
  w.input.FeedKey("W", true);
  w.Steps(40);
  EXPECT_DOUBLE_EQ(car.ctrl->throttle(), 1);
  EXPECT_GT(car.ctrl->speed(), 0.5);
}

TEST(CarController, MissingInputSubsystemsAndAxesReadZero) {
  PhysicsWorld w;  // no Input, no VirtualButtons
  Vehicle car;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
  });
  w.Steps(20);
  EXPECT_EQ(car.ctrl->throttle(), 0);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 0u);
  car.ctrl->SetExternalInput(1, 0, false);
  w.Steps(50);
  EXPECT_GT(car.ctrl->speed(), 1);

  DriveWorld d;
  Vehicle tank;
  d.Build([&](Scene& s) {
    Ground(s);
    tank = BuildTank(s);
    tank.ctrl->throttleAxis = "NoSuchAxis";
  });
  d.Steps(20);
  EXPECT_EQ(tank.ctrl->throttle(), 0);
  size_t warnings = 0;
  for (const LogLine& l : d.logs) warnings += l.text.find("NoSuchAxis") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

TEST(CarController, ParkedOrReleasedVehicleStaysPutOnASlope) {
  struct Case {
    const char* name;
    bool builtEnabled;
    bool disableAfterDriving;
  };
  const Case cases[] = {
      {"released controller holds it", true, false},
      {"controller built disabled", false, false},
      {"controller disabled after driving", true, true},
  };
  const Quat slope = math::AngleAxis(-10, kVecRight);  // rises towards +z
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveWorld w;
    Vehicle tank;
    w.Build([&](Scene& s) {
      Ground(s, slope);
      tank = BuildTank(s, slope, c.builtEnabled);
    });
    if (c.disableAfterDriving) {
      tank.ctrl->SetExternalInput(1, 0.3, false);
      w.Drive(2);
      tank.ctrl->SetEnabled(false);
      for (WheelCollider* wc : tank.wheels) {
        EXPECT_EQ(wc->motorTorque, 0);
        EXPECT_EQ(wc->brakeTorque, 1500);
      }
    }
    w.Drive(3);  // comes to rest
    const Vec3 rest = tank.position();
    w.Drive(5);
    EXPECT_LT(math::Distance(tank.position(), rest), 0.02);
    EXPECT_LT(math::Magnitude(tank.body->velocity()), 0.01);
  }

  // Released while reversing downhill it still slows at 2 m/s^2: the brakes also take the
  // slope's pull (g sin 10 = 1.7 m/s^2), so from 3 m/s it stops in 3^2 / 4 = 2.25 m.
  DriveWorld w;
  Vehicle tank;
  w.Build([&](Scene& s) {
    Ground(s, slope);
    tank = BuildTank(s, slope);
  });
  tank.ctrl->SetExternalInput(-1, 0, false);
  w.Drive(4);
  const double v0 = tank.ctrl->speed();
  ASSERT_LT(v0, -2.5);
  const Vec3 from = tank.position();
  tank.ctrl->SetExternalInput(0, 0, false);
  w.Drive(4);
  EXPECT_NEAR(math::Distance(tank.position(), from), v0 * v0 / 4, 0.4);
  EXPECT_LT(std::abs(tank.ctrl->speed()), 0.01);
}

TEST(CarController, SetUpSkipsBadWheelsAndPosesVisualsAndMovesTheCentreOfMass) {
  DriveWorld w;
  Vehicle car;
  Transform* visual = nullptr;
  w.Build([&](Scene& s) {
    Ground(s);
    car = BuildCar(s);
    // A visual for the back right wheel, a wheel without a collider and a wheel on another body.
    visual = &s.CreateObject("Rim", car.root).transform();
    car.ctrl->wheels[2].visual = visual;
    car.ctrl->wheels[3].visual = &car.wheels[3]->transform();  // would move the wheel itself
    car.ctrl->wheels.push_back(CarWheel{});
    GameObject& trailer = Place(s, "Trailer", {0, 3, -6});
    AddBody(trailer);
    AddBox(trailer, {1, 1, 1});
    GameObject& tw = s.CreateObject("TrailerWheel", &trailer);
    CarWheel foreign;
    foreign.collider = &tw.AddComponent<WheelCollider>();
    car.ctrl->wheels.push_back(foreign);
    car.ctrl->wheels.push_back(car.ctrl->wheels[0]);  // a repeat
    car.ctrl->centerOfMassOffset = {0, -0.3, 0.1};
  });
  w.Steps(2);
  EXPECT_TRUE(w.HasLog("wheel 4 has no wheel collider", LogLevel::Warn));
  EXPECT_TRUE(w.HasLog("wheel 5 ('Trailer/TrailerWheel') is not on this vehicle's body", LogLevel::Warn));
  EXPECT_TRUE(w.HasLog("wheel 6 repeats an earlier wheel", LogLevel::Warn));
  EXPECT_TRUE(w.HasLog("the visual of wheel 3 carries the wheel itself", LogLevel::Warn));
  EXPECT_NEAR(math::Distance(car.body->centerOfMass(), Vec3(0, -0.3, 0.1)), 0, 1e-9);
  const size_t warnings = w.CountLogs(LogLevel::Warn);

  car.ctrl->SetExternalInput(1, 0.5, false);
  w.Drive(2);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), warnings);  // said once
  EXPECT_GT(car.ctrl->speed(), 2);
  Vec3 p;
  Quat q;
  car.wheels[2]->GetWorldPose(p, q);
  EXPECT_NEAR(math::Distance(visual->position(), p), 0, 1e-9);
  EXPECT_NEAR(math::Angle(visual->rotation(), q), 0, 1e-6);
  EXPECT_NEAR(car.wheels[3]->transform().localPosition().x, -0.8, 1e-12);  // not moved

  // A changed offset moves the centre by the change only; a NaN is logged and ignored.
  car.ctrl->centerOfMassOffset = {0, -0.2, 0};
  w.Steps(1);
  EXPECT_NEAR(math::Distance(car.body->centerOfMass(), Vec3(0, -0.2, 0)), 0, 1e-9);
  car.ctrl->topSpeed = std::nan("");
  w.Steps(5);
  EXPECT_TRUE(w.HasLog("a value is not finite", LogLevel::Warn));
  EXPECT_GT(car.ctrl->speed(), 2);

  // The destroyed wheel is dropped at the next step; the controller goes on with the rest.
  w.engine().Destroy(&car.wheels[1]->gameObject());
  w.Steps(20);
  EXPECT_TRUE(w.HasLog("wheel 1 has no wheel collider", LogLevel::Warn));
  EXPECT_GT(car.ctrl->speed(), 2);

  // No rigid body: one warning, nothing done.
  DriveWorld bare;
  CarController* lone = nullptr;
  bare.Build([&](Scene& s) { lone = &s.CreateObject("Lone").AddComponent<CarController>(); });
  bare.Steps(10);
  EXPECT_EQ(bare.CountLogs(LogLevel::Warn), 1u);
  EXPECT_TRUE(bare.HasLog("has no enabled rigid body", LogLevel::Warn));
  EXPECT_EQ(lone->speed(), 0);
}

TEST(CarController, PhysicsStepAllocatesNothingAfterSetUp) {
  for (CarSteering steering : {CarSteering::Skid, CarSteering::Ackermann}) {
    SCOPED_TRACE(static_cast<int>(steering));
    DriveWorld w;
    Vehicle v;
    w.Build([&](Scene& s) {
      Ground(s);
      v = steering == CarSteering::Skid ? BuildTank(s) : BuildCar(s);
    });
    w.Steps(5);
    w.input.HoldAxis("Vertical", 1);
    w.buttons.Press("CarRight");
    long allocations = 0;
    for (int i = 0; i < 100; ++i) {
      if (i == 50) w.buttons.Press("CarBrake");
      {
        AllocationCount count;
        v.ctrl->OnPhysicsStep();
        allocations += count.count();
      }
      w.Steps(1);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(std::abs(v.heading()), 5);  // it did drive and turn
  }
}

// ---------------------------------------------------------------- follow camera

struct CameraScene {
  GameObject* target = nullptr;
  CarFollowCamera* cam = nullptr;
};

// A 2 x 1 x 4 static box as the target (a static target is enough for the camera), the camera
// off at the origin.
CameraScene BuildCameraScene(Scene& s, const Vec3& at, double yaw) {
  CameraScene c;
  c.target = &Place(s, "Target", at);
  c.target->transform().SetRotation(math::AngleAxis(yaw, kVecUp));
  AddBox(*c.target, {2, 1, 4});
  GameObject& camObject = s.CreateObject("Camera");
  c.cam = &camObject.AddComponent<CarFollowCamera>();
  c.cam->SetEnabled(false);
  c.cam->target = &c.target->transform();
  return c;
}

// Where the camera belongs with the defaults (7 behind, 3 up) for a target at `at` facing yaw.
Vec3 Behind(const Vec3& at, double yaw, double distance = 7) {
  const double r = yaw * kDeg2Rad;
  return at + Vec3(0, 3, 0) - Vec3(std::sin(r), 0, std::cos(r)) * distance;
}

TEST(CarFollowCamera, SnapsBehindItsTargetOnEnableAndFollowsItsTurns) {
  PhysicsWorld w;
  CameraScene c;
  const Vec3 at(10, 0, 5);
  w.Build([&](Scene& s) { c = BuildCameraScene(s, at, 30); });
  w.step(3);
  const Transform& camT = c.cam->transform();
  EXPECT_EQ(camT.position(), kVecZero);  // off: not moved
  c.cam->SetEnabled(true);
  // At once, in the enabling call: no swoop from the old pose.
  EXPECT_NEAR(math::Distance(camT.position(), Behind(at, 30)), 0, 1e-9);
  const Vec3 look = at + Vec3(0, 1, 0);
  EXPECT_NEAR(math::Angle(camT.forward(), look - camT.position()), 0, 1e-6);
  w.step(1);
  EXPECT_NEAR(math::Distance(camT.position(), Behind(at, 30)), 0, 1e-9);

  // The target turns and climbs: the camera swings round and up after it, damped.
  c.target->transform().SetPositionAndRotation(at + Vec3(0, 2, 0), math::AngleAxis(120, kVecUp));
  w.step(1);
  const Vec3 behindNow = Behind(at + Vec3(0, 2, 0), 120);
  EXPECT_GT(math::Distance(camT.position(), behindNow), 1);
  w.run(4);
  EXPECT_NEAR(math::Distance(camT.position(), behindNow), 0, 0.01);

  // Off and on again somewhere else: snaps there.
  c.cam->SetEnabled(false);
  c.target->transform().SetPositionAndRotation({-20, 0, 0}, math::AngleAxis(-90, kVecUp));
  w.step(2);
  c.cam->SetEnabled(true);
  EXPECT_NEAR(math::Distance(camT.position(), Behind({-20, 0, 0}, -90)), 0, 1e-9);
}

TEST(CarFollowCamera, DampingFollowsTheSamePathAtAnyFrameRate) {
  std::vector<Vec3> seen;
  for (double dt : {1.0 / 30, 1.0 / 120}) {
    TestWorld w(1, dt);
    CameraScene c;
    w.Build([&](Scene& s) { c = BuildCameraScene(s, {0, 0, 0}, 0); });
    w.step(1);
    c.cam->SetEnabled(true);
    c.target->transform().SetPositionAndRotation({0, 1.5, 0}, math::AngleAxis(90, kVecUp));
    w.run(0.5);
    seen.push_back(c.cam->transform().position());
  }
  EXPECT_NEAR(math::Distance(seen[0], seen[1]), 0, 1e-9);
  EXPECT_GT(math::Distance(seen[0], Behind({0, 1.5, 0}, 90)), 1);  // still on the way
}

TEST(CarFollowCamera, PullsInFrontOfWallsOnItsMaskOnly) {
  struct Case {
    const char* name;
    int layer;
    LayerMask mask;
    bool trigger;
    bool onTarget;  // the wall is a collider of the target itself
    bool pulled;
  };
  const Case cases[] = {
      {"wall on layer 0", 0, LayerBit(0), false, false, true},
      {"wall on layer 5", 5, LayerBit(0), false, false, false},
      {"wall on layer 5, mask with 5", 5, LayerBit(0) | LayerBit(5), false, false, true},
      {"trigger wall", 0, LayerBit(0), true, false, false},
      {"the target's own collider", 0, LayerBit(0), false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PhysicsWorld w;
    CameraScene c;
    GameObject* wall = nullptr;
    w.Build([&](Scene& s) {
      c = BuildCameraScene(s, {0, 0, 0}, 0);
      // A wall across the way 4 behind the target, 0.2 thick: its near face at z = -3.9.
      wall = &Place(s, "Wall", {0, 2, -4}, k.onTarget ? c.target : nullptr);
      wall->SetLayer(k.layer);
      AddBox(*wall, {6, 4, 0.2}).isTrigger = k.trigger;
      c.cam->obstacleMask = k.mask;
    });
    w.step(2);
    c.cam->SetEnabled(true);
    w.step(1);
    const Vec3 look(0, 1, 0);
    const Vec3 full = Behind({0, 0, 0}, 0);
    const Vec3 cam = c.cam->transform().position();
    if (k.pulled) {
      // On the line from the look point to the wanted point, the sphere (0.25) touching the wall.
      const Vec3 dir = math::Normalized(full - look);
      const double d = (3.9 - 0.25) / -dir.z;
      EXPECT_NEAR(math::Distance(cam, look + dir * d), 0, 1e-3);
    } else {
      EXPECT_NEAR(math::Distance(cam, full), 0, 1e-9);
    }
    if (!k.pulled) continue;
    // The wall goes: the camera eases back out, not at once.
    w.engine().Destroy(wall);
    w.step(2);
    const double out = math::Distance(c.cam->transform().position(), look);
    EXPECT_GT(out, math::Distance(cam, look) + 0.01);
    EXPECT_LT(out, math::Distance(full, look) - 0.5);
    w.run(4);
    EXPECT_NEAR(math::Distance(c.cam->transform().position(), full), 0, 0.01);
  }
}

TEST(CarFollowCamera, WithoutATargetItStaysWhereItIsAndWarnsOnce) {
  PhysicsWorld w;
  CameraScene c;
  w.Build([&](Scene& s) {
    c = BuildCameraScene(s, {3, 0, 3}, 0);
    c.cam->target = nullptr;
    c.cam->transform().SetPosition({1, 2, 3});
    c.cam->SetEnabled(true);
  });
  w.step(10);
  EXPECT_EQ(c.cam->transform().position(), Vec3(1, 2, 3));
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 1u);
  EXPECT_TRUE(w.HasLog("has no target", LogLevel::Warn));

  // A target: it snaps there (a new target counts as a cut) and the warning is re-armed.
  c.cam->target = &c.target->transform();
  w.step(1);
  EXPECT_NEAR(math::Distance(c.cam->transform().position(), Behind({3, 0, 3}, 0)), 0, 1e-9);
  // The target destroyed: it stays where it was, one more warning.
  const Vec3 last = c.cam->transform().position();
  w.engine().Destroy(c.target);
  w.step(10);
  EXPECT_EQ(c.cam->transform().position(), last);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 2u);
  // Another target, then cleared on purpose: no warning for that.
  GameObject& other = Place(w.scene(), "Other", {0, 0, -10});
  c.cam->SetTarget(&other.transform());
  w.step(1);
  EXPECT_NEAR(math::Distance(c.cam->transform().position(), Behind({0, 0, -10}, 0)), 0, 1e-9);
  c.cam->SetTarget(nullptr);
  w.step(5);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 2u);
  EXPECT_NEAR(math::Distance(c.cam->transform().position(), Behind({0, 0, -10}, 0)), 0, 1e-9);
}

}  // namespace
}  // namespace lw::test
