// The player's tank on a flat yard: four wheel colliders under a 4 t body (the first two steer),
// a muzzle point ahead, a missile template with a 1 kg body (so an impulse reads as the speed it
// gives), and a main camera with its shake. A mission manager alone on its object blows it up.

#include "game_a/camera/smooth_follow.h"
#include "game_a/flow/game_manager.h"
#include "game_a/player/shooting_controls.h"
#include "game_a/vehicles/tank_controller.h"
#include "game_a/vehicles/vehicle_sounds.h"
#include "platform/audio/audio.h"
#include "platform/packages/virtual_buttons.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::KAVO_GameManager1;
using game_a::KAVO_TankController;

// Drives the tank through virtual buttons and direct calls, then reads the effects on its wheels,
// body, missiles, camera and mission manager. BuildYard wires the references that the behaviours
// share, and the Tank fixture loads that scene and steps it twice before a test touches it. Held
// buttons feed steering, torque and drag. A missile shot also shakes the camera, while BlastPlayer
// shuts down the vehicle and schedules the loss.
Prefab TestMissile() {
  return {"Missile", [](Scene& s) -> GameObject& {
            GameObject& o = s.CreateObject("Missile");
            Rigidbody& b = o.AddComponent<Rigidbody>();
            b.mass = 1;
            b.useGravity = false;
            return o;
          }};
}

void BuildYard(Scene& s) {
  GameObject& ground = s.CreateObject("Ground");
  // Half of the 1 unit thickness lies above the centre, so the top of the ground is at y = 0.
  ground.transform().SetPosition({0, -0.5, 0});
  ground.AddComponent<BoxCollider>().size = {400, 1, 400};
  GameObject& cam = s.CreateObject("Main Camera");
  cam.AddComponent<game_a::KAVO_ShakeObject>();
  cam.AddComponent<game_a::KAVO_CameraSmoothFollow>();

  GameObject& tank = s.CreateObject("Tank");
  // The hull is 1 high, so its underside starts 0.1 above the ground. The wheel centres are also
  // at 0.6, and with a radius of 0.5 their lowest points start at the same 0.1, within the 0.3 of
  // suspension travel.
  tank.transform().SetPosition({0, 0.6, 0});
  Rigidbody& body = tank.AddComponent<Rigidbody>();
  body.mass = 4000;
  tank.AddComponent<BoxCollider>().size = {3, 1, 6};
  tank.AddComponent<AudioSource>().playOnEnable = false;
  auto& drive = tank.AddComponent<KAVO_TankController>();
  // The order matters: the pair at z = 2 goes in first, and the steering test expects indices 0
  // and 1 to turn while 2 and 3 stay straight.
  for (const Vec3& at : {Vec3{-1.2, 0, 2}, Vec3{1.2, 0, 2}, Vec3{-1.2, 0, -2}, Vec3{1.2, 0, -2}}) {
    GameObject& w = s.CreateObject("Wheel", &tank);
    w.transform().SetLocalPosition(at);
    WheelCollider& wc = w.AddComponent<WheelCollider>();
    wc.radius = 0.5;
    wc.suspensionDistance = 0.3;
    wc.suspensionSpring.spring = 50000;
    wc.suspensionSpring.damper = 5000;
    drive.tankWheels.emplace_back(&wc);
  }
  GameObject& muzzle = s.CreateObject("Muzzle", &tank);
  // The hull ends at z = 3, so a missile appears 1 unit clear of its front.
  muzzle.transform().SetLocalPosition({0, 1.5, 4});
  drive.missleSpawnPoint = &muzzle;
  drive.mainCam = &cam;
  drive.missile = TestMissile();
  tank.AddComponent<game_a::KAVO_TankSound>().rb = &body;

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  m.mainCam = &cam;
}

struct Tank : AppWorld {
  Tank() : AppWorld(Scenes(), 0.02) {
    loader->StartWith("Yard");
    world.step(2);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Yard", [](Scene& s) { BuildYard(s); });
    return list;
  }
  KAVO_TankController& drive() { return *Find("Tank")->GetComponent<KAVO_TankController>(); }
  Rigidbody& body() { return *Find("Tank")->GetComponent<Rigidbody>(); }
  WheelCollider& wheel(int i) { return *drive().tankWheels[i]; }
  void Hold(std::initializer_list<const char*> buttons) {
    // Everything is released first, so the list passed in is the whole set of held buttons and
    // nothing carries over from an earlier call.
    for (const char* b : {"Throttle", "Reverse", "SteerRight", "SteerLeft"}) services.buttons->Release(b);
    for (const char* b : buttons) services.buttons->Press(b);
    world.step(2);
  }
  void Tap(const char* button) {
    services.buttons->Press(button);
    world.step(1);
    services.buttons->Release(button);
  }
  int Missiles() {
    int n = 0;
    for (const auto& o : world.scene().roots()) n += o->name() == "Missile";
    return n;
  }
};

TEST(KavoTank, ItsHoldButtonsSetTheFrontPairsSteeringEveryWheelsTorqueAndTheDrag) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> held;
    double steer, torque, drag;
  };
  const Case table[] = {
      {"nothing", {}, 0, 0, 1},
      {"steer right", {"SteerRight"}, 50, 0, 1},
      {"steer left", {"SteerLeft"}, -50, 0, 1},
      {"both steering buttons: right wins", {"SteerLeft", "SteerRight"}, 50, 0, 1},
      {"throttle", {"Throttle"}, 0, 500, 0.1},
      {"reverse", {"Reverse"}, 0, -500, 1},
      {"throttle and reverse: forwards", {"Throttle", "Reverse"}, 0, 500, 0.1},
  };
  // One tank serves all the rows. That works because Hold replaces the whole button state, and it
  // also shows that steering, torque and drag return to their resting values.
  Tank t;
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    t.Hold(c.held);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(t.wheel(i).steerAngle, i < 2 ? c.steer : 0) << i;
      EXPECT_EQ(t.wheel(i).motorTorque, c.torque) << i;
      EXPECT_EQ(t.wheel(i).brakeTorque, 0) << "no brake: the drag slows it";
    }
    EXPECT_DOUBLE_EQ(t.body().drag, c.drag);
  }
}

TEST(KavoTank, ADisabledControllerLeavesNoTorqueAndNoSteering) {
  Tank t;
  // Torque and steering must be non-zero before the controller is disabled, otherwise the zeros
  // below would prove nothing. The buttons stay held throughout.
  t.Hold({"Throttle", "SteerLeft"});
  t.drive().SetEnabled(false);
  t.world.step(2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.wheel(i).motorTorque, 0);
    EXPECT_EQ(t.wheel(i).steerAngle, 0);
  }
}

TEST(KavoTank, TheMissileWaitsTwiceItsRateBetweenShotsAndShakesTheCamera) {
  struct Case {
    const char* name;
    double gap;
    int missiles;
  };
  for (const Case& c : {Case{"3 s apart", 3, 1}, Case{"4.1 s apart", 4.1, 2}}) {
    SCOPED_TRACE(c.name);
    Tank t;
    t.world.run(2.5);  // the first shot needs the game time past the rate
    t.Tap("FireMissile");
    EXPECT_EQ(t.Missiles(), 1);
    auto& shake = *t.Find("Main Camera")->GetComponent<game_a::KAVO_ShakeObject>();
    // The timer has already run for part of the tap's step, so only a lower bound is checked,
    // whereas the amount is compared with its set value.
    EXPECT_GT(shake.shakeTimer, 0.15);
    EXPECT_NEAR(shake.shakeAmount, 0.15, 1e-6);
    // The second tap adds its own 0.02 s step, so a gap of 3 means running 2.98 s and firing on
    // the step after it.
    t.world.run(c.gap - 0.02);
    t.Tap("FireMissile");
    EXPECT_EQ(t.Missiles(), c.missiles);
  }
  Tank early;
  // With the two start-up steps this is about 1.56 s of game time at the tap, still short of the
  // rate, while the 2.5 s used above is enough.
  early.world.run(1.5);
  early.Tap("FireMissile");
  EXPECT_EQ(early.Missiles(), 0) << "not before the game time passes the rate";
}

TEST(KavoTank, AMissileTakesTheTanksOwnSpeedAndNoneFromAStandingTank) {
  struct Case {
    const char* name;
    double speed;
  };
  for (const Case& c : {Case{"standing", 0}, Case{"rolling at 6", 6}}) {
    SCOPED_TRACE(c.name);
    Tank t;
    t.world.run(2.5);
    t.body().SetVelocity({0, 0, c.speed});
    t.drive().FireMissile();
    // The speed is read after the shot and before the next step, so it is the speed the impulse
    // was taken from, not one changed by later physics.
    const double tankSpeed = math::Magnitude(t.body().velocity());
    GameObject* m = t.drive().spawnedMissile.get();
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->transform().position().z, 4, 0.2);
    // The impulse shows up as velocity only once physics has stepped. For the rolling case, 6 x 1
    // kg gives an impulse of 6, which a 1 kg body turns into 6 units per second.
    t.world.step(1);
    // 1 kg: the impulse (tank speed x 1) is the speed it gets, along its forward.
    const Vec3 v = m->GetComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(v.z, tankSpeed, 0.3);
    EXPECT_NEAR(v.x, 0, 1e-6);
    // The standing case is held to a much tighter limit and over all axes, so even a small launch
    // speed of the missile's own would fail it.
    if (c.speed == 0) {
      EXPECT_NEAR(math::Magnitude(v), 0, 1e-6);
    }
  }
}

TEST(KavoTank, BlowingUpTheTankStopsItSilencesItFreezesTheCameraAndLosesOnce) {
  Tank t;
  KAVO_GameManager1& m = *KAVO_GameManager1::instance;
  GameObject& tank = *t.Find("Tank");
  auto& follow = *t.Find("Main Camera")->GetComponent<game_a::KAVO_CameraSmoothFollow>();
  follow.target = &tank;
  m.activePlayer = &tank;
  t.Hold({"Throttle"});
  // A second of throttle gives the tank speed and torque to lose, so the zeros after the blast are
  // real changes. The throttle is still held when they are checked.
  t.world.run(1);
  m.BlastPlayer();
  EXPECT_TRUE(m.gameOver);
  EXPECT_FALSE(t.drive().enabled());
  EXPECT_FALSE(tank.GetComponent<game_a::KAVO_TankSound>()->enabled());
  EXPECT_FALSE(tank.GetComponent<AudioSource>()->enabled());
  // With its target cleared, the camera has nothing left to follow.
  EXPECT_EQ(follow.target.get(), nullptr);
  EXPECT_NEAR(math::Magnitude(t.body().velocity()), 0, 1e-9);
  EXPECT_EQ(t.wheel(0).motorTorque, 0);
  m.BlastPlayer();  // a second blast changes nothing
  EXPECT_TRUE(m.IsScheduled("LoseDelay"));
  // The run outlasts the delayed LoseDelay call, so callOnce is read after that call has had its
  // turn.
  t.world.run(3.1);
  EXPECT_FALSE(m.callOnce);
}

TEST(KavoTank, BlowingUpWithNothingToBlowUpIsHarmless) {
  Tank t;
  KAVO_GameManager1& m = *KAVO_GameManager1::instance;
  m.activePlayer = nullptr;
  // Both references are cleared, so the blast has neither a vehicle nor a camera to work on. It
  // must still set gameOver and leave a warning, without failing.
  m.mainCam = nullptr;
  m.BlastPlayer();
  EXPECT_TRUE(m.gameOver);
  EXPECT_TRUE(t.world.HasLog("BlastPlayer with nothing", LogLevel::Warn));
  t.world.run(3.1);
  EXPECT_FALSE(m.callOnce);
}

}  // namespace
}  // namespace lw::test
