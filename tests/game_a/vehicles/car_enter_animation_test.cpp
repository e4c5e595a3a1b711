// Boarding on a small yard: the player faces a car's driver door 1.4 units ahead; a tank and a
// helicopter stand to either side with their entry colliders; the mission manager holds eight
// missions of two objectives. The player is turned to face a vehicle by hand, the buttons pressed
// through the virtual-button package as the on-screen ones would.

#include "game_a/camera/smooth_follow.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/player/shooting_controls.h"
#include "game_a/vehicles/car_enter_animation.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/smooth_follow.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/render/camera.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

namespace lw::test {
namespace {

using game_a::KAVO_CameraSmoothFollow;
using game_a::KAVO_CamStats;
using game_a::KAVO_CarEnterAnimation;
using game_a::KAVO_GameManager1;

// The layer the boarding probe looks on. Colliders on other layers, such as the car's own hull, do
// not answer it.
constexpr int kEntry = KAVO_CarEnterAnimation::kEntryLayer;

// The position is in world space even when a parent is given, so callers add the vehicle's own
// position themselves.
GameObject& Box(Scene& s, const char* name, GameObject* parent, const Vec3& at, const Vec3& size, int layer = 0) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetPosition(at);
  o.SetLayer(layer);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// The car's name matters to the code under test: "NormalCar" counts for an objective and
// "SuperCar" may have to be bought.
struct Yard {
  const char* carName = "NormalCar";
  double seatHeight = 0.5;
};

// A car whose driver door stands across the player's probe at z = 1.5: the root at (1.5, 0, 1.5),
// child 0 the body with the door, child 1 the enter point, child 2 the seat.
GameObject& BuildCar(Scene& s, const char* name, const Vec3& at, double seatHeight) {
  GameObject& car = s.CreateObject(name);
  car.transform().SetPosition(at);
  Rigidbody& body = car.AddComponent<Rigidbody>();
  // The yard has no ground, so with gravity on the car would fall away from the probe during the
  // longer sequences.
  body.useGravity = false;
  car.AddComponent<BoxCollider>().size = {1.6, 1, 3};
  // Boarding finds the body, enter point and seat by child index. An object created under the car
  // before any of these would shift the numbers.
  GameObject& look = s.CreateObject("Body", &car);
  GameObject& door = s.CreateObject("Door", &look);
  door.transform().SetPosition(at + Vec3{-1.5, 0, 0});
  // With the car at (1.5, 0, 1.5) the collider is centred on (0, 1, 1.5), level with the probe. It
  // is 0.2 deep, so its near face is at z = 1.4.
  Box(s, "DoorColliderCar", &door, at + Vec3{-1.5, 1, 0}, {1, 1, 0.2}, kEntry);
  // For the same car this comes to (0, 0, 0.8), between the player at the origin and the door.
  s.CreateObject("EnterPoint", &car).transform().SetPosition(at + Vec3{-1.5, 0, -0.7});
  s.CreateObject("Seat", &car).transform().SetPosition(at + Vec3{0, seatHeight, 0});
  // Off until someone is seated; the boarding sequence is what turns it on.
  car.AddComponent<CarController>().SetEnabled(false);
  return car;
}

// Builds every object first and wires the boarding component last, since that one points at nearly
// all the others.
void BuildYard(Scene& s, const Yard& y) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.AddComponent<Camera>();
  cam.AddComponent<ShooterCamera>();
  // Starts off, so finding it on later shows that boarding a car handed the camera over.
  cam.AddComponent<CarFollowCamera>().SetEnabled(false);
  cam.AddComponent<SmoothFollow>();
  cam.AddComponent<KAVO_CameraSmoothFollow>();
  cam.AddComponent<AudioSource>().playOnEnable = false;

  GameObject& player = s.CreateObject("Player");
  player.SetTag("Player");
  player.AddComponent<game_a::KAVO_PlayerShootingControls>();
  // A child of the player, so turning the player turns the probe as well. It looks out at height
  // 1, the height of the entry colliders.
  GameObject& probe = s.CreateObject("Probe", &player);
  probe.transform().SetLocalPosition({0, 1, 0});

  auto controller = std::make_shared<AnimatorController>();
  // The trigger names are the link to the boarding code; the any-state transitions below turn them
  // into the sitting and climbing-out states.
  controller->AddTrigger("CarEnter");
  controller->AddTrigger("ExitCar");
  AnimatorLayer& base = controller->AddLayer("Base");
  base.AddState("Idle", 1, true);
  base.AddState("Sit", 1, true);
  // Out of the door: 2 units to the left in the 2.5 s before UpDumy.
  base.AddState("ClimbOut", 2.5, false).Motion(0, {-0.8, 0, 0}).Motion(1, {-0.8, 0, 0});
  // NoSelf keeps a state from being entered again from itself, which would start its motion over.
  base.AddAnyStateTransition("Sit").If("CarEnter").NoSelf();
  base.AddAnyStateTransition("ClimbOut").If("ExitCar").NoSelf();
  GameObject& dumy = s.CreateObject("Double");
  dumy.AddComponent<Animator>().controller = controller;
  // The double stays hidden until boarding, when it takes the player's place on screen.
  dumy.SetActive(false);

  BuildCar(s, y.carName, {1.5, 0, 1.5}, y.seatHeight);
  GameObject& tank = s.CreateObject("Tank");
  tank.transform().SetPosition({-10, 0, 0});
  tank.AddComponent<Rigidbody>().isKinematic = true;
  // Created before the entry collider so that it is child 0, where the camera target is looked
  // for.
  GameObject& tankAnchor = s.CreateObject("Anchor", &tank);
  tankAnchor.transform().SetPosition({-10, 2, 0});
  // The tank's 9 and the helicopter's 14 differ, so a follow distance read from the wrong vehicle
  // shows up.
  tankAnchor.AddComponent<KAVO_CamStats>().distance = 9;
  Box(s, "DoorColliderTank", &tank, {-10, 1, 0}, {2, 2, 2}, kEntry);
  GameObject& heli = s.CreateObject("Heli");
  heli.transform().SetPosition({10, 0, 0});
  // Held still until boarded; boarding clears this flag so that the helicopter can fly.
  heli.AddComponent<Rigidbody>().isKinematic = true;
  s.CreateObject("Anchor", &heli).AddComponent<KAVO_CamStats>().distance = 14;
  // Child 1 of the helicopter, after the anchor. Boarding switches this one off, so the order of
  // these two lines matters.
  s.CreateObject("Parked", &heli);
  Box(s, "DoorColliderHeli", &heli, {10, 1, 0}, {2, 2, 2}, kEntry);
  heli.AddComponent<HelicopterController>().SetEnabled(false);
  // Something else on the probe's layer: behind the player.
  Box(s, "Crate", nullptr, {0, 1, -1.5}, {1, 1, 0.2}, kEntry);

  GameObject& hud = s.CreateObject("HUD");
  hud.AddComponent<Canvas>();
  GameObject& mapObj = s.CreateObject("MiniMap", &hud);
  mapObj.AddComponent<MapCanvas>();
  // Makes a HUD object that starts shown or hidden and returns it, so each control can be created
  // and wired in one line.
  auto set = [&](const char* name, bool shown) {
    GameObject& o = s.CreateObject(name, &hud);
    o.SetActive(shown);
    return &o;
  };

  GameObject& managerObj = s.CreateObject("GameManager");
  managerObj.AddComponent<AudioSource>().playOnEnable = false;
  managerObj.AddComponent<game_a::KAVO_Timer>();
  managerObj.AddComponent<game_a::KAVO_UIManager>();
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  m.playerChar = &player;
  m.mainCam = &cam;
  m.miniMap = &mapObj;
  GameObject& spots = s.CreateObject("LevelSpots");
  GameObject& levels = s.CreateObject("Levels");
  for (int n = 0; n < 8; ++n) {
    s.CreateObject(fmt::format("Spot{}", n), &spots);
    GameObject& mission = s.CreateObject(fmt::format("Mission{}", n), &levels);
    auto& stats = mission.AddComponent<game_a::KAVO_LevelStats>();
    // Well beyond the few seconds of play in each test, so a mission does not run out of time
    // halfway through.
    stats.levelTime = 100;
    for (int i = 0; i < 2; ++i) {
      GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &mission);
      // Only the first objective starts switched on; completing it switches it off.
      o.SetActive(i == 0);
      stats.levelObjectives.emplace_back(&o);
    }
    // Missions start switched off and are chosen by index through the manager.
    mission.SetActive(false);
  }
  m.Levels = &levels;
  m.LevelSpots = &spots;

  GameObject& buy = s.CreateObject("BuyDialog");
  s.CreateObject("Panel", &buy);
  s.CreateObject("Title", &buy);
  s.CreateObject("Cash", &buy).AddComponent<Text>();
  buy.SetActive(false);

  GameObject& boarding = s.CreateObject("Boarding");
  boarding.AddComponent<AudioSource>().playOnEnable = false;
  auto& b = boarding.AddComponent<KAVO_CarEnterAnimation>();
  b.player = &player;
  b.dumyAnimationMan = &dumy;
  b.rayCastPoint = &probe;
  b.mainCam = &cam;
  b.buyDailog = &buy;
  // The door turns about its local y axis, the angle DoorAngle reads. Another axis here would
  // leave that reading at zero.
  b.useDoorAxis = game_a::DoorAxis::Yaxis;
  // The buttons for getting in and out start hidden, since showing them is the work of the probe
  // and the speed check.
  b.carEnterButton = set("EnterCarButton", false);
  b.carExitButton = set("ExitCarButton", false);
  b.tankEnterButton = set("EnterTankButton", false);
  b.heliEnterButton = set("EnterHeliButton", false);
  b.playerControlles = set("FootControls", true);
  b.commonControlles = set("CommonControls", true);
  b.carControlles = set("CarControls", false);
  b.tankControlles = set("TankControls", false);
  b.heliControlles = set("HeliControls", false);
  // This field is distinct from the lower-case heli, which one of the tests sets by hand.
  b.Heli = &heli;
}

// Loads the yard through the scene loader and runs two frames, so the manager and the boarding
// component are in place when a test starts.
struct Boarding : AppWorld {
  explicit Boarding(Yard y = {}) : AppWorld(Scenes(y), 0.02) {
    loader->StartWith("KAVO_GamePlay");
    world.step(2);
  }
  // Static because it runs while the base class is being constructed, before this object's own
  // part exists.
  static SceneList Scenes(const Yard& y) {
    SceneList list;
    // The yard is captured by value, since the builder runs after this function has returned and
    // its argument may be gone.
    list.Add("KAVO_GamePlay", [y](Scene& s) { BuildYard(s, y); });
    return list;
  }
  // Looked up afresh on each call, so no pointer is held across a scene load.
  KAVO_CarEnterAnimation& b() { return *Find("Boarding")->GetComponent<KAVO_CarEnterAnimation>(); }
  KAVO_GameManager1& m() { return *KAVO_GameManager1::instance; }
  GameObject& car() { return *Find(b().car ? b().car->name().c_str() : "NormalCar"); }
  // True when the object exists and it and its parents are switched on. A path that matches
  // nothing gives false, so check the spelling when expecting something to be hidden.
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  // One frame with the button pressed, then released.
  void Tap(const char* button) {
    // The press has to last through a frame to be noticed. The release comes after that frame and
    // is seen in the next one.
    services.buttons->Press(button);
    world.step(1);
    services.buttons->Release(button);
  }
  // Heading 0 looks down +z at the car, 90 towards the helicopter, -90 towards the tank, 180 at
  // the crate and 45 between them all.
  void Face(double heading) { Find("Player")->transform().SetEulerAngles({0, heading, 0}); }
  // Stands the player 2.5 units from the tank's door (west) or the helicopter's (east), facing it.
  void FaceTank() {
    // The tank's collider is centred on x = -10 and is 2 wide, so from -7.5 its near face is 1.5
    // units away.
    Find("Player")->transform().SetPosition({-7.5, 0, 0});
    Face(-90);
  }
  void FaceHeli() {
    Find("Player")->transform().SetPosition({7.5, 0, 0});
    Face(90);
  }
  // Expects the player to be facing a door already. The two frames let the probe offer the car
  // before the press, and 3.2 s sees the sequence through to driving.
  void Board() {
    world.step(2);
    Tap("EnterCar");
    world.run(3.2);
  }
  // A mission running with its objective `objective` in progress.
  void Run(int mission, int objective = 0) {
    // Follows the order of play: the statement selects the mission, then it is accepted, then
    // started. Each update after that completes one objective, so Run(4, 1) leaves the second in
    // progress.
    m().ShowMissionStatement("text", mission);
    m().AcceptMission();
    m().StartMission();
    for (int i = 0; i < objective; ++i) m().updateObjective();
  }
  // Needs a car on offer or in use, because the door pointer is filled in by the probe.
  double DoorAngle() { return b().carDoor->transform().localEulerAngles().y; }
};

// ---------------------------------------------------------------- the probe

TEST(KavoBoarding, TheProbeOffersTheDoorItSeesAndOnlyAMissHidesTheButtons) {
  Boarding g;
  g.world.step(2);
  EXPECT_TRUE(g.Shown("HUD/EnterCarButton"));
  EXPECT_EQ(g.b().car.get(), g.Find("NormalCar"));
  // The parts are resolved from the collider that was hit up to its car and then by child index,
  // as laid out in BuildCar.
  EXPECT_EQ(g.b().carEnterPoint->name(), "EnterPoint");
  EXPECT_EQ(g.b().carSitPoint->name(), "Seat");
  EXPECT_EQ(g.b().carDoor->name(), "Door");
  // A layer-12 object that is no entry collider leaves the button as it was.
  g.Face(180);
  g.world.step(2);
  EXPECT_EQ(g.b().lastProbeHit(), "Crate");
  EXPECT_TRUE(g.Shown("HUD/EnterCarButton"));
  // Looking at nothing hides it.
  g.Face(45);
  // At 45 degrees the ray is already at x = 1.4 when it reaches z = 1.4, well past the door
  // collider's edge at x = 0.5.
  g.world.step(2);
  EXPECT_FALSE(g.Shown("HUD/EnterCarButton"));
}

// ---------------------------------------------------------------- a car

TEST(KavoBoarding, BoardingACarWalksTheDoubleInSwingsTheDoorAndHandsOverTheCameraAndTheControls) {
  Boarding g;
  g.world.step(2);
  // The times noted below count from this press, each run adding to the last: 0.9, 1.5, 2.5 and
  // 3.5 s.
  g.Tap("EnterCar");
  GameObject& dumy = *g.Find("Double");
  EXPECT_TRUE(g.b().enteringCar);
  EXPECT_FALSE(g.Shown("Player"));
  EXPECT_FALSE(g.Shown("HUD/FootControls"));
  EXPECT_FALSE(g.Shown("HUD/CommonControls"));
  EXPECT_TRUE(dumy.activeInHierarchy());
  g.world.run(0.9);
  // Heading for the enter point at 5 a second: nearly there after 0.9 s.
  EXPECT_LT(math::Distance(dumy.transform().position(), g.Find("NormalCar/EnterPoint")->transform().position()), 0.1);
  g.world.run(0.6);  // 1.5 s: the door opens, the double heads for the seat
  EXPECT_TRUE(g.b().openDoor);
  // Cleared while the sequence is under way and set again once the player is seated, which makes
  // it ready for the next boarding.
  EXPECT_FALSE(g.b().triggerAnimation);
  EXPECT_GT(g.DoorAngle(), 20);
  // The door is open, but the player still counts as the active one; the car takes over in the
  // next stage.
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("Player"));
  g.world.run(1.0);  // 2.5 s: the door shuts; the car camera has it
  EXPECT_TRUE(g.b().closeDoor);
  GameObject& cam = *g.Find("Main Camera");
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("NormalCar"));
  EXPECT_TRUE(cam.GetComponent<CarFollowCamera>()->enabled());
  EXPECT_EQ(cam.GetComponent<CarFollowCamera>()->target.get(), &g.Find("NormalCar")->transform());
  EXPECT_FALSE(cam.GetComponent<ShooterCamera>()->cameraMovement);
  EXPECT_FALSE(cam.GetComponent<SmoothFollow>()->enabled());
  // Parented to the seat, the double travels with the car from here on.
  EXPECT_EQ(dumy.parent(), g.Find("NormalCar/Seat"));
  // The camera is handed over about a second before the controls, so nobody can drive off while
  // the door is still closing.
  EXPECT_FALSE(g.Shown("HUD/CarControls"));
  g.world.run(1.0);  // 3.5 s: seated, the car takes input
  EXPECT_FALSE(g.b().enteringCar);
  EXPECT_TRUE(g.b().triggerAnimation);
  EXPECT_NEAR(g.DoorAngle(), 0, 1e-9);
  // Exactly on the seat: whatever gap the approach left has been closed.
  EXPECT_NEAR(math::Magnitude(dumy.transform().localPosition()), 0, 1e-9);
  CarController& drive = *g.Find("NormalCar")->GetComponent<CarController>();
  // Driving needs both the component switched on and its input allowed. Leaving the car withdraws
  // the input first.
  EXPECT_TRUE(drive.enabled());
  EXPECT_TRUE(drive.inputEnabled);
  EXPECT_TRUE(g.Shown("HUD/CarControls"));
  EXPECT_TRUE(g.b().driving());
}

TEST(KavoBoarding, TheExitButtonShowsOnlyWhileADrivenCarIsSlowerThanOne) {
  Boarding g;
  g.world.step(2);
  g.Tap("EnterCar");
  g.world.run(0.5);
  EXPECT_FALSE(g.Shown("HUD/ExitCarButton")) << "not while boarding";
  // Brings the total to about 3.5 s after the press, when the car is being driven.
  g.world.run(3);
  EXPECT_TRUE(g.Shown("HUD/ExitCarButton"));
  Rigidbody& body = *g.Find("NormalCar")->GetComponent<Rigidbody>();
  struct Case {
    const char* name;
    double speed;
    bool shown;
  };
  // Backing at 2 is the telling case: a plain "below 1" on the signed speed would show the button
  // at -2, so the size of the speed has to count.
  for (const Case& c : {Case{"rolling at 3", 3, false}, Case{"backing at 2", -2, false}, Case{"creeping at 0.9", 0.9, true},
                        Case{"stopped", 0, true}}) {
    SCOPED_TRACE(c.name);
    body.SetVelocity({0, 0, c.speed});
    // Gives the boarding code a frame to read the new speed before the button is looked at.
    g.world.step(2);
    EXPECT_EQ(g.Shown("HUD/ExitCarButton"), c.shown);
  }
}

TEST(KavoBoarding, LeavingPutsThePlayerBackAtHeightOneBesideTheCarWithTheShooterCamera) {
  // A seat 4 units up: the player still stands at height 1.
  Boarding g(Yard{"NormalCar", 4});
  g.Board();
  Rigidbody& body = *g.Find("NormalCar")->GetComponent<Rigidbody>();
  // The car must be slower than 1 to be left, so it is brought to rest before the button is
  // pressed.
  body.SetVelocity({0, 0, 0});
  g.world.step(2);
  g.Tap("ExitCar");
  EXPECT_TRUE(g.b().exitingCar);
  EXPECT_FALSE(g.Shown("HUD/CarControls"));
  EXPECT_FALSE(g.Find("NormalCar")->GetComponent<CarController>()->inputEnabled);
  // Checks just before the four-second mark and then just after it, which pins down when the
  // player becomes the active one again.
  g.world.run(3.9);
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("NormalCar"));
  g.world.run(0.2);  // 4.1 s
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("Player"));
  // Between about 4 s and 4.6 s the player is already the active one but still hidden, with the
  // double finishing its climb.
  EXPECT_FALSE(g.Shown("Player"));
  g.world.run(0.5);  // 4.6 s
  // The seat is at x = 1.5 and climbing out moves 0.8 a second to the left for 2.5 s, so the
  // player should end near 1.5 - 2 = -0.5.
  GameObject& player = *g.Find("Player");
  EXPECT_TRUE(player.activeInHierarchy());
  EXPECT_NEAR(player.transform().position().y, 1, 1e-9);
  // Out of the door to the left, not in the seat.
  EXPECT_LT(player.transform().position().x, 0);
  EXPECT_FALSE(g.Shown("Double"));
  // Taken off the seat, as otherwise the hidden double would be carried along with the car.
  EXPECT_EQ(g.Find("Double")->parent(), nullptr);
  EXPECT_TRUE(g.Shown("HUD/FootControls"));
  EXPECT_TRUE(g.Shown("HUD/CommonControls"));
  GameObject& cam = *g.Find("Main Camera");
  EXPECT_FALSE(cam.GetComponent<CarFollowCamera>()->enabled());
  EXPECT_TRUE(cam.GetComponent<ShooterCamera>()->cameraMovement);
  // The car is forgotten on leaving, so the probe has to see a door again before it can be
  // boarded.
  EXPECT_EQ(g.b().car.get(), nullptr);
  EXPECT_FALSE(g.b().exitingCar || g.b().enteringCar || g.b().openDoor || g.b().closeDoor);
}

// Tries the wrong buttons in three states: on foot, during the sequence and at the wheel.
TEST(KavoBoarding, PressesOutOfPlaceAreIgnored) {
  Boarding g;
  g.world.step(2);
  // Leaving while on foot.
  g.Tap("ExitCar");
  EXPECT_FALSE(g.b().exitingCar);
  g.Tap("EnterCar");
  g.world.run(0.5);
  // A second boarding press, leaving and the tank during the sequence.
  g.b().tank = g.Find("Tank");
  // The tank was set by hand just above, so its refusal comes from the sequence being under way
  // and not from a lack of a tank.
  for (const char* b : {"EnterCar", "ExitCar", "EnterTank", "EnterHeli"}) g.Tap(b);
  EXPECT_FALSE(g.b().exitingCar);
  EXPECT_FALSE(g.b().enteringTank);
  g.world.run(3);
  ASSERT_TRUE(g.b().driving());
  // Driving: boarding again or the tank and helicopter are ignored.
  g.b().heli = g.Find("Heli");
  // The helicopter is set for the same reason, this time with the car already being driven.
  for (const char* b : {"EnterCar", "EnterTank", "EnterHeli"}) g.Tap(b);
  EXPECT_FALSE(g.b().enteringCar);
  EXPECT_FALSE(g.b().enteringTank);
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("NormalCar"));
}

// The car and its points must not change under a running sequence, or the double would walk to one
// car and sit in another.
TEST(KavoBoarding, TheProbeKeepsTheCarBeingBoardedOrDriven) {
  Boarding g;
  g.world.step(2);
  g.Tap("EnterCar");
  // Another car's door in front of the (hidden) player's probe while the sequence runs.
  GameObject& other = BuildCar(g.world.scene(), "OtherCar", {1.5, 0, 1.0}, 0.5);
  (void)other;
  // The new car's door stands at z = 1.0, nearer than the first at 1.5, so a probe still free to
  // choose would pick it.
  g.world.run(4);
  ASSERT_TRUE(g.b().driving());
  EXPECT_EQ(g.b().car.get(), g.Find("NormalCar"));
  EXPECT_EQ(g.b().carSitPoint.get(), g.Find("NormalCar/Seat"));
}

// ---------------------------------------------------------------- the "NormalCar" objective

TEST(KavoBoarding, BoardingNormalCarCompletesTheFirstObjectiveOfMissionsFourAndSixOnce) {
  struct Case {
    const char* name;
    const char* car;
    int mission;
    int objective;  // in progress when boarding
    bool done;
  };
  // Each refused case changes one thing from an accepted one: the mission, the car's name or the
  // objective in progress.
  const Case table[] = {
      {"mission 4", "NormalCar", 4, 0, true},      {"mission 6", "NormalCar", 6, 0, true},
      {"mission 3", "NormalCar", 3, 0, false},     {"another car", "Pickup", 4, 0, false},
      {"a later objective", "NormalCar", 4, 1, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Boarding g(Yard{c.car});
    g.settings->SetInt(keys::kLevel7Locked, 1);
    // The mission has to be running before the boarding, since the objective is counted as part of
    // it.
    g.Run(c.mission, c.objective);
    g.Board();
    // A counted boarding moves the index on by one, for instance from 0 to 1 in mission 4;
    // otherwise it stays where Run left it.
    EXPECT_EQ(g.m().currentObjective, c.objective + (c.done ? 1 : 0));
    EXPECT_EQ(g.b().doOnce, !c.done) << "the latch is spent only when it counted";
    if (c.done) {
      EXPECT_FALSE(g.m().objectives[0]->activeSelf());
    }
  }
}

// The latch doOnce starts true, turns false when the boarding counts and must be true again once a
// mission is started anew.
TEST(KavoBoarding, TheNormalCarObjectiveCountsOncePerMissionAndAgainForTheNextMissionInTheLoad) {
  Boarding g;
  g.Run(4);
  g.Board();
  ASSERT_EQ(g.m().currentObjective, 1);
  // Out and in again: nothing more.
  g.Find("NormalCar")->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
  g.world.step(2);
  g.Tap("ExitCar");
  // Leaving takes about 4.6 s, so five seconds is enough to have the player back on foot.
  g.world.run(5);
  g.Face(0);
  // Leaving put the player beside the car. Back at the origin and facing +z, the door is in front
  // of the probe again.
  g.Find("Player")->transform().SetPosition({0, 0, 0});
  g.Board();
  ASSERT_TRUE(g.b().driving());
  EXPECT_EQ(g.m().currentObjective, 1);
  // The mission is won; mission 4 accepted again in the same load counts the boarding again.
  g.m().updateObjective();
  g.world.run(4);
  g.Find("LevelSpots")->SetActive(true);
  g.Run(4);
  EXPECT_TRUE(g.b().doOnce);
}

// ---------------------------------------------------------------- the tank and the helicopter

TEST(KavoBoarding, TheTankOrTheHelicopterIsBoardedForGoodAndTheOtherThenIgnored) {
  // The two vehicles go through the same checks. A null hiddenControls marks the helicopter, which
  // keeps the common controls on screen.
  struct Case {
    const char* name;
    bool tankFirst;
    const char *first, *second, *firstVehicle, *controls, *hiddenControls;
  };
  const Case table[] = {
      {"tank first", true, "EnterTank", "EnterHeli", "Tank", "HUD/TankControls", "HUD/CommonControls"},
      {"helicopter first", false, "EnterHeli", "EnterTank", "Heli", "HUD/HeliControls", nullptr},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Boarding g;
    if (c.tankFirst)
      g.FaceTank();
    else
      g.FaceHeli();
    g.world.step(2);
    g.Tap(c.first);
    GameObject& vehicle = *g.Find(c.firstVehicle);
    // This flag is set for the helicopter too, despite its name, and it is what shuts out the
    // other vehicle afterwards.
    EXPECT_TRUE(g.b().enteringTank);
    EXPECT_EQ(g.m().activePlayer.get(), &vehicle);
    EXPECT_FALSE(g.Shown("Player"));
    EXPECT_FALSE(g.Shown("HUD/FootControls"));
    EXPECT_TRUE(g.Shown(c.controls));
    if (c.hiddenControls) {
      EXPECT_FALSE(g.Shown(c.hiddenControls));
    } else {
      EXPECT_TRUE(g.Shown("HUD/CommonControls")) << "the shared set stays in the helicopter";
    }
    GameObject& cam = *g.Find("Main Camera");
    auto& follow = *cam.GetComponent<KAVO_CameraSmoothFollow>();
    EXPECT_TRUE(follow.enabled());
    EXPECT_EQ(follow.target.get(), vehicle.GetChild(0));
    // The distance comes from the anchor's own record: 9 for the tank and 14 for the helicopter.
    EXPECT_EQ(follow.distance, vehicle.GetChild(0)->GetComponent<KAVO_CamStats>()->distance);
    EXPECT_FALSE(cam.GetComponent<SmoothFollow>()->enabled());
    EXPECT_FALSE(cam.GetComponent<ShooterCamera>()->cameraMovement);
    // The other vehicle's button still shows at its door, but does nothing.
    // The probe still looks out of the hidden player.
    if (c.tankFirst)
      g.FaceHeli();
    else
      g.FaceTank();
    g.world.step(2);
    // Turning one side into a std::string makes this compare the text and not two pointers.
    EXPECT_TRUE(g.Shown(c.second == std::string("EnterHeli") ? "HUD/EnterHeliButton" : "HUD/EnterTankButton"));
    g.Tap(c.second);
    EXPECT_EQ(g.m().activePlayer.get(), &vehicle);
  }
}

// Covers what is particular to the helicopter; the shared part of boarding is checked in the test
// above.
TEST(KavoBoarding, TheHelicopterIsReleasedAndFlownWhenBoarded) {
  Boarding g;
  g.FaceHeli();
  g.world.step(2);
  g.Tap("EnterHeli");
  GameObject& heli = *g.Find("Heli");
  EXPECT_FALSE(heli.GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(heli.GetComponent<HelicopterController>()->enabled());
  // Child 1 is the "Parked" object, which is shown only while the helicopter stands unused.
  EXPECT_FALSE(heli.GetChild(1)->activeSelf());
}

TEST(KavoBoarding, BoardingTheTankCompletesOnlyTheRunningMissionsFirstObjective) {
  struct Case {
    const char* name;
    bool running;
    int objective;
    int after;
  };
  for (const Case& c : {Case{"free roam", false, 0, 0}, Case{"first objective", true, 0, 1},
                        Case{"second objective", true, 1, 1}}) {
    SCOPED_TRACE(c.name);
    Boarding g;
    // Mission 3 does not count a boarded car, so this also shows that the tank's objective is not
    // tied to missions 4 and 6.
    if (c.running) g.Run(3, c.objective);
    g.FaceTank();
    g.world.step(2);
    g.Tap("EnterTank");
    // With the second objective in progress the index stays at 1, so boarding the tank cannot
    // complete an objective that comes later.
    EXPECT_EQ(g.m().currentObjective, c.after);
  }
}

// ---------------------------------------------------------------- the super car

TEST(KavoBoarding, EveryCarIsBoardableUnlessTheStoredLevelIsSixAndTheSuperCarIsNotOwned) {
  struct Case {
    const char* name;
    const char* car;
    int storedLevel;
    int owned;
    bool boardable;
  };
  // Only the last row meets all three conditions: a super car, level 6 and not owned. Each of the
  // others fails at least one.
  const Case table[] = {
      {"a super car, level 0", "SuperCar", 0, 0, true}, {"a super car, level 5", "SuperCar", 5, 0, true},
      {"a plain car, level 6", "NormalCar", 6, 0, true}, {"an owned super car, level 6", "SuperCar", 6, 1, true},
      {"a super car, level 6", "SuperCar", 6, 0, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Boarding g(Yard{c.car});
    // Stored after the yard has started and the probe has already looked at the door once, which
    // is why a fresh look is needed.
    g.settings->SetInt(keys::kCurrentLevel, c.storedLevel);
    g.settings->SetInt(keys::kSuper, c.owned);
    g.settings->SetInt(keys::kCoins, 1234);
    g.Face(45);  // away and back: a fresh look at the door with these stored values
    g.world.step(2);
    g.Face(0);
    g.world.step(2);
    EXPECT_EQ(g.Shown("HUD/EnterCarButton"), c.boardable);
    EXPECT_EQ(g.Shown("BuyDialog"), !c.boardable);
    if (c.boardable) continue;
    // Time is slowed to a hundredth and not stopped, so the game still creeps forward behind the
    // dialog.
    EXPECT_DOUBLE_EQ(g.engine().time().timeScale(), 0.01);
    EXPECT_EQ(g.Find("BuyDialog/Cash")->GetComponent<Text>()->text, "YOU HAVE: 1234 CASH");
    // It opens once a load; its button puts time back to normal.
    g.b().CloseBuyDialog();
    // The player still faces the same door, so these frames would open the dialog again if it were
    // not limited to once a load.
    g.world.step(3);
    EXPECT_FALSE(g.Shown("BuyDialog"));
    EXPECT_DOUBLE_EQ(g.engine().time().timeScale(), 1);
  }
}

// ---------------------------------------------------------------- broken set-ups

TEST(KavoBoarding, AVehicleMissingItsPointsIsReportedAndNothingBreaks) {
  Boarding g;
  // The car without its enter point and seat: no offer, one warning.
  g.Find("NormalCar/EnterPoint")->SetParent(nullptr);
  // Moving both points out leaves the car with child 0 alone, so the lookup of child 1 fails and
  // is reported.
  g.Find("NormalCar/Seat")->SetParent(nullptr);
  g.b().ResetScript();  // forget the car offered before
  g.Face(45);
  g.world.step(2);
  g.Face(0);
  g.world.step(3);
  EXPECT_FALSE(g.Shown("HUD/EnterCarButton"));
  EXPECT_TRUE(g.world.HasLog("has no child 1", LogLevel::Warn));
  // No car is on offer now, so the press must do nothing.
  g.Tap("EnterCar");
  EXPECT_FALSE(g.b().enteringCar);
  // The tank without its camera anchor and the camera without its follow behaviour: boarded all
  // the same, with warnings.
  for (auto& child : g.Find("Tank")->children()) child->SetActive(true);
  // With the anchor gone the entry collider becomes child 0, and that has no camera record to read
  // a distance from.
  g.Find("Tank/Anchor")->SetParent(nullptr);
  g.Find("Main Camera")->GetComponent<KAVO_CameraSmoothFollow>()->SetEnabled(false);
  g.FaceTank();
  g.world.step(2);
  g.Tap("EnterTank");
  EXPECT_TRUE(g.b().enteringTank);
  EXPECT_EQ(g.m().activePlayer.get(), g.Find("Tank"));
  // Runs on for a second so that the frames after such a boarding are exercised as well, not just
  // the press itself.
  g.world.run(1);
}

}  // namespace
}  // namespace lw::test
