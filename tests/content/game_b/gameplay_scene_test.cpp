// Game B's gameplay scene as the app builds it: a level's opening, the seventh level's payment,
// and the tank and the helicopter boarded, driven and flown through the manager's operations.

#include "content/common/sound_bank.h"
#include "content/game_b/robots.h"
#include "content/scene_list.h"
#include "game_b/flow/camera_smooth_follow.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/third_person_character.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/car_components.h"
#include "game_b/vehicles/drive_vehicle.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/robots.h"
#include "game_b/vehicles/vehicle_props.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/map.h"
#include "platform/render/camera.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>

namespace lw::test {
namespace {

using game_b::PELMO_GameManager;

struct Play : AppWorld {
  explicit Play(int level, int cash = 0) : AppWorld(content::MakeSceneList()) {
    settings->SetInt(keys::kLevelSelected, level);
    settings->SetInt(keys::kCashReward, cash);
    loader->StartWith(content::kGameBGamePlayScene);
    world.step(1);
  }
  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  std::string Label(const char* path) { return Find(path)->GetComponent<Text>()->text; }
  bool HudShown() { return Find("HUD")->GetComponent<Canvas>()->shown(); }
  // Runs until the condition holds or the time is up; true when it held.
  template <class F>
  bool RunUntil(F done, double seconds) {
    const double end = engine().time().realTime() + seconds;
    while (!done() && engine().time().realTime() < end) world.step(1);
    return done();
  }
  void ReadMission() {
    ASSERT_TRUE(RunUntil([&] { return Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog"); }, 30));
    ASSERT_TRUE(Click("DisableMissionDialog"));
    world.step(1);
  }
  GameObject& Camera() { return *Find("Main Camera"); }
};

TEST(GamePlayScene, TheFirstLevelOpensWithItsCutSceneThenTypesItsMissionAndHandsOverToTheHud) {
  Play p(0, 1234);
  EXPECT_FALSE(p.HudShown());
  EXPECT_FALSE(p.Camera().GetComponent<Camera>()->enabled());
  EXPECT_TRUE(p.Shown("Levels/Level1/OpeningCutScene/Shot0"));
  EXPECT_TRUE(p.RunUntil([&] { return p.Shown("Dialogs/MissionDialog"); }, 10));
  EXPECT_TRUE(p.HudShown());
  EXPECT_TRUE(p.Camera().GetComponent<Camera>()->enabled());
  EXPECT_FALSE(p.Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog"));
  const std::string& text = p.m().levelStatsRef->missionText;
  p.world.run(1);
  const std::string partial = p.Label("Dialogs/MissionDialog/Panel/MissionText");
  EXPECT_GT(partial.size(), 5u);
  EXPECT_LT(partial.size(), text.size());
  EXPECT_EQ(text.compare(0, partial.size(), partial), 0);
  p.ReadMission();
  EXPECT_EQ(p.Label("Dialogs/MissionDialog/Panel/MissionText"), text);
  EXPECT_FALSE(p.Shown("Dialogs/MissionDialog"));
  EXPECT_EQ(p.Label("HUD/TopBar/LevelNo"), "Level: 1");
  EXPECT_EQ(p.Label("HUD/Cash/Amount"), "\t 1234");
  EXPECT_TRUE(p.Shown("HUD/FootControls"));
  // The live character stands at a spawn point, followed by the on-foot camera.
  GameObject* player = p.m().activePlayer.get();
  ASSERT_TRUE(player);
  EXPECT_EQ(player->name(), "Vinnie");
  auto* follow = p.Camera().GetComponent<game_b::PELMO_PlayerCamera>();
  EXPECT_EQ(follow->target.get(), &player->transform());
  EXPECT_LT(math::Distance(p.Camera().transform().position(), player->transform().position()), 6);
  // The first objective is live: its package is marked on the map; the next one is not yet.
  GameObject* package = p.Find("Levels/Level1/Objectives/1 Find the package/Package");
  ASSERT_TRUE(package);
  EXPECT_TRUE(package->activeInHierarchy());
  EXPECT_TRUE(package->GetComponent<MapMarker>());
  EXPECT_FALSE(p.Find("Levels/Level1/Objectives/2 Meet the crew/Package")->activeInHierarchy());
}

TEST(GamePlayScene, ItsBuildMakesTheSoundsItUsesAndNoOthers) {
  Play p(0);
  const SoundBank& bank = content::Sounds();
  // The clips its objects hold are the bank's own, made before the first frame.
  // The parked cars and motorbike hold their engine, nitro, horn, crash and skid sounds; the tank
  // its cannon's launch; the robots their gun; the doors theirs; the death voices (of robots and
  // of drivers thrown out of their cars) and the civilians their lines.
  const Sound used[] = {Sound::FootstepConcrete, Sound::FootstepEarth,   Sound::FootstepGravel,
                        Sound::FootstepWood,     Sound::TypingTick,      Sound::CarEngine,
                        Sound::Nitro,            Sound::Horn,            Sound::Crash,
                        Sound::TyreSkid,         Sound::BikeEngine,      Sound::BazookaLaunch,
                        Sound::RifleShot,        Sound::DoorOpen,        Sound::DoorClose,
                        Sound::DeathVoiceGroan,  Sound::DeathVoiceCry,   Sound::DeathVoiceGasp};
  for (Sound s : used) EXPECT_TRUE(bank.IsMade(s)) << SoundName(s);
  auto* motor = p.Find("Players/Vinnie")->GetComponent<game_b::PELMO_ThirdPersonCharacter>();
  ASSERT_TRUE(motor);
  ASSERT_EQ(motor->m_FootstepSounds.size(), 4u);
  EXPECT_EQ(motor->m_FootstepSounds[0], bank.Get(Sound::FootstepConcrete));
  EXPECT_EQ(p.Find("Dialogs/MissionDialog/Panel/MissionText")->GetComponent<AudioSource>()->clip,
            bank.Get(Sound::TypingTick));
  // Nothing else is made: the heavy loops and blasts wait for a scene that plays them. (The bank
  // is the process's; in this test program only the scenes ask it for clips, and of the other
  // scenes only the menus, for their click.)
  for (int i = 0; i < kSoundCount; ++i) {
    const Sound s = static_cast<Sound>(i);
    if (std::find(std::begin(used), std::end(used), s) != std::end(used) || s == Sound::UiClick) continue;
    EXPECT_FALSE(bank.IsMade(s)) << SoundName(s);
  }
}

TEST(GamePlayScene, TheSeventhLevelIsPaidThroughItsDialogAndSkipsTheShopSteps) {
  Play p(6, 40000);
  p.ReadMission();
  ASSERT_TRUE(p.m().levelSevenDialog);
  EXPECT_TRUE(p.m().levelSevenDialog->activeInHierarchy());
  ASSERT_TRUE(p.Click("LevelSeven"));
  EXPECT_EQ(p.settings->GetInt(keys::kCashReward), 10000);
  EXPECT_EQ(p.settings->GetInt(keys::kCashSpend), 1);
  EXPECT_EQ(p.m().objCount, 4);
  EXPECT_FALSE(p.m().levelSevenDialog->activeInHierarchy());
  p.world.step(1);
  EXPECT_TRUE(p.Find("Tank")->GetComponent<MapMarker>());
}

TEST(GamePlayScene, TheTankIsBoardedDrivenOnItsControlsAndLeft) {
  Play p(2);  // the third level's first objective is the tank
  p.ReadMission();
  GameObject& tank = *p.Find("Tank");
  GameObject* player = p.m().activePlayer.get();
  const Vec3 start = tank.transform().position();
  p.m().OnTankEnter();
  EXPECT_TRUE(p.RunUntil([&] { return p.m().activePlayer.get() == &tank; }, 2));
  EXPECT_EQ(p.m().objCount, 2);  // boarding the marked tank was the objective
  EXPECT_TRUE(p.Shown("HUD/TankControls"));
  EXPECT_FALSE(p.Shown("HUD/FootControls"));
  EXPECT_TRUE(p.Camera().GetComponent<CarFollowCamera>()->enabled());
  EXPECT_FALSE(p.Camera().GetComponent<game_b::PELMO_PlayerCamera>()->enabled());
  // Driven from the on-screen pedal of its control set.
  p.services.buttons->Press("CarForward");
  p.world.run(4);
  p.services.buttons->Release("CarForward");
  const Vec3 moved = tank.transform().position() - start;
  EXPECT_GT(math::Dot(moved, tank.transform().forward()), 6);
  // The follow camera trails behind it.
  const Vec3 toCam = p.Camera().transform().position() - tank.transform().position();
  EXPECT_LT(math::Dot(toCam, tank.transform().forward()), 0);
  p.world.run(3);
  EXPECT_LT(std::abs(tank.GetComponent<CarController>()->speed()), 0.5);
  p.m().OnTankExit();
  EXPECT_EQ(p.m().activePlayer.get(), player);
  EXPECT_TRUE(player->activeSelf());
  EXPECT_LT(math::Distance(player->transform().position(), tank.transform().GetChild(7)->position()), 0.01);
  EXPECT_FALSE(tank.GetComponent<CarController>()->enabled());
  EXPECT_TRUE(p.Shown("HUD/FootControls"));
}

TEST(GamePlayScene, TheTanksCannonFiresOnItsKeyOncePerPressOnlyWhileBoardedAndItsBeltsRunWithIt) {
  Play p(2);
  p.ReadMission();
  GameObject& tank = *p.Find("Tank");
  auto missiles = [&] {
    int n = 0;
    p.engine().activeScene().ForEachObject([&](GameObject& o) { n += o.name() == "Missile"; });
    return n;
  };
  auto tapSpace = [&] {
    p.services.input->FeedKey("Space", true);
    p.world.step(2);
    p.services.input->FeedKey("Space", false);
    p.world.step(1);
  };
  // On foot the fight's LAUNCH presses the same button: a parked tank does not fire.
  p.services.buttons->Press("FireMissile");
  p.world.step(2);
  p.services.buttons->Release("FireMissile");
  tapSpace();
  EXPECT_EQ(missiles(), 0);
  p.m().OnTankEnter();
  ASSERT_TRUE(p.RunUntil([&] { return p.m().activePlayer.get() == &tank; }, 2));
  p.world.run(1.5);  // past the first cooldown after boarding
  // Each shot leaves nextFireTime at its own time plus the rate.
  const double& next = tank.GetComponent<game_b::PELMO_TankFireController>()->nextFireTime;
  p.services.input->FeedKey("Space", true);
  p.world.step(3);
  EXPECT_EQ(missiles(), 1);  // on its way (it bursts on what it meets)
  const double afterFirst = next;
  p.world.run(0.15);  // held: still one shot
  EXPECT_EQ(next, afterFirst);
  p.services.input->FeedKey("Space", false);
  p.world.step(1);
  tapSpace();  // a new press, but within twice the rate of 0.2 s after the first: no shot
  EXPECT_EQ(next, afterFirst);
  p.world.run(0.5);
  tapSpace();
  EXPECT_GT(next, afterFirst + 0.4);
  // The tank is no car: no instruments and no car pedals in it.
  EXPECT_FALSE(p.Shown("HUD/Tachometer"));
  EXPECT_FALSE(p.Shown("HUD/VehicleControls"));
  // Driving forward runs both belts one way.
  p.services.buttons->Press("CarForward");
  p.world.run(2);
  p.services.buttons->Release("CarForward");
  for (const char* track : {"Tank/TrackL", "Tank/TrackR"}) {
    SCOPED_TRACE(track);
    auto* belt = p.Find(track)->GetComponent<game_b::PELMO_CraneChainMovement>();
    ASSERT_TRUE(belt);
    EXPECT_EQ(belt->accelaration, 1);
    EXPECT_LT(p.Find(track)->GetComponent<MeshRenderer>()->material.textureOffset.x, 0);
  }
  p.m().OnTankExit();
  EXPECT_FALSE(tank.GetComponent<game_b::PELMO_TankFireController>()->enabled());
}

TEST(GamePlayScene, TheHelicopterIsBoardedFlownUpItsCameraStopsAtAWallAndItIsLeft) {
  Play p(8);  // the ninth level's first objective is the helicopter
  p.ReadMission();
  GameObject& heli = *p.Find("Helicopter");
  const double ground = heli.transform().position().y;
  p.m().OnHeliEnter();
  EXPECT_TRUE(p.RunUntil([&] { return p.m().activePlayer.get() == &heli; }, 2));
  EXPECT_EQ(p.m().objCount, 2);
  EXPECT_TRUE(p.Shown("HUD/HeliControls"));
  EXPECT_TRUE(p.Shown("HUD/HeliStick"));
  auto* follow = p.Camera().GetComponent<game_b::CameraSmoothFollow>();
  EXPECT_TRUE(follow->enabled());
  p.services.buttons->Press("HeliUp");
  p.world.run(3);
  p.services.buttons->Release("HeliUp");
  p.world.run(1);
  EXPECT_GT(heli.transform().position().y - ground, 8);
  // Hovering, the camera settles behind and above it.
  p.world.run(3);
  const Vec3 wanted = heli.transform().TransformPoint({0, follow->height, -follow->distance});
  EXPECT_LT(math::Distance(p.Camera().transform().position(), wanted), 1.5);
  // A wall across the line from the helicopter to that point: the camera sits on its face.
  const Vec3 back = heli.transform().TransformDirection({0, 0, -1});
  GameObject& wall = p.world.scene().CreateObject("Wall");
  wall.transform().SetPosition(heli.transform().position() + back * 6.0);
  wall.transform().SetRotation(heli.transform().rotation());
  wall.AddComponent<BoxCollider>().size = {30, 30, 0.5};
  p.world.run(0.5);
  const double fromHeli = math::Distance(p.Camera().transform().position(), heli.transform().position());
  EXPECT_LT(fromHeli, 7.5);
  EXPECT_GT(fromHeli, 5);
  p.m().OnHeliExit();
  EXPECT_FALSE(follow->enabled());
  EXPECT_FALSE(heli.GetComponent<HelicopterController>()->enabled());
  EXPECT_FALSE(heli.GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(p.m().activePlayer->activeSelf());
  EXPECT_FALSE(p.Shown("HUD/HeliStick"));
}

}  // namespace
}  // namespace lw::test

namespace lw::test {
namespace {

TEST(GamePlayScene, ThePauseDialogSwitchesTheControlModeAndTheHubFollowsTheAppsScheme) {
  Play p(0);
  auto& hub = *game_b::PELMO_GameControl::Shared(p.engine()).manager;
  EXPECT_EQ(hub.controlMode, game_b::ControlMode::simple);  // the fixture's scheme
  EXPECT_FALSE(p.Find("HUD/FootControls/WalkActions/Jumping")->activeSelf());  // Space jumps
  p.ReadMission();
  ASSERT_TRUE(p.Click("Pause"));
  EXPECT_EQ(p.engine().time().timeScale(), 0);
  ASSERT_TRUE(p.Click("ToggleControlMode"));
  EXPECT_EQ(p.services.buttons->scheme(), ControlScheme::Touch);
  EXPECT_EQ(hub.controlMode, game_b::ControlMode::touch);
  EXPECT_EQ(p.Label("Dialogs/PauseDialog/Panel/ToggleControlMode/Caption"), "CONTROLS: TOUCH");
  EXPECT_TRUE(p.Find("HUD/FootControls/WalkActions/Jumping")->activeSelf());  // the touch jump button
  {  // stored and on disk at once: the next start opens in the chosen mode
    PosixFileSystem fs;
    Settings reread(fs, p.engine().log(), p.dir);
    reread.Load();
    EXPECT_EQ(reread.GetString(keys::kSettingsControlMode), "touch");
  }
  ASSERT_TRUE(p.Click("Resume"));
  // Switched from outside (the command line, an input script): the hub follows within a frame.
  p.services.buttons->SetScheme(ControlScheme::Simple);
  p.world.step(1);
  EXPECT_EQ(hub.controlMode, game_b::ControlMode::simple);
}

}  // namespace
}  // namespace lw::test

namespace lw::test {
namespace {

// A traffic car the spawner brought: the player steps up to its driver's door while it stands
// (at a light or in a queue) and holds F; its driver is thrown out, the player drives it off and
// gets out again.
TEST(GamePlayScene, AStandingTrafficCarIsTakenFromItsDriverDrivenAndLeft) {
  Play p(0);
  p.ReadMission();
  game_b::PELMO_CarComponents* parts = nullptr;
  GameObject* car = nullptr;
  auto findStanding = [&] {
    p.engine().activeScene().ForEachObject([&](GameObject& o) {
      auto* c = o.GetComponent<game_b::PELMO_CarComponents>();
      auto* ai = o.GetComponent<game_b::PELMO_AIVehicle>();
      if (!car && c && c->driver && ai && ai->vehicleStatus == game_b::VehicleStatus::AI &&
          std::abs(ai->vehicleSpeed) < 0.5 && c->handleTrigger) {
        car = &o;
        parts = c;
      }
    });
    return car != nullptr;
  };
  ASSERT_TRUE(p.RunUntil(findStanding, 120)) << "no traffic car stood still in two minutes";
  GameObject& player = *p.Find("Players/Vinnie");
  auto* drive = player.GetComponent<game_b::PELMO_DriveVehicle>();
  ASSERT_TRUE(drive);
  Ref<GameObject> npc = &parts->driver->gameObject();
  // Beside the door, on the street.
  const Vec3 door = parts->handleTrigger->position();
  player.transform().SetPosition({door.x, player.transform().position().y, door.z});
  p.world.step(2);
  p.services.input->FeedKey("F", true);
  ASSERT_TRUE(p.RunUntil([&] { return drive->playerCarStatus == game_b::PlayerCarStatus::Sit; }, 8));
  p.services.input->FeedKey("F", false);
  p.world.step(2);
  EXPECT_FALSE(npc) << "the driver is thrown out and removed";
  EXPECT_FALSE(parts->driving);
  EXPECT_EQ(car->GetComponent<game_b::PELMO_AIVehicle>()->vehicleStatus, game_b::VehicleStatus::Player);
  const Vec3 from = car->transform().position();
  p.services.input->FeedKey("W", true);
  p.world.run(3);
  p.services.input->FeedKey("W", false);
  EXPECT_GT(math::Distance(car->transform().position(), from), 3) << "driven off";
  p.services.input->FeedKey("S", true);
  p.world.run(2);
  p.services.input->FeedKey("S", false);
  p.services.input->FeedKey("F", true);
  p.world.step(3);
  p.services.input->FeedKey("F", false);
  ASSERT_TRUE(p.RunUntil([&] { return drive->playerCarStatus == game_b::PlayerCarStatus::Idle; }, 8));
  EXPECT_EQ(p.Find("Players/Vinnie"), &player) << "back under the characters";
}

// Running over, in the city: the player boards a parked car (or the parked motorbike), the
// vehicle is set down on the central street heading north with the lane ahead cleared of
// traffic, and driven flat out (W held, no steering); whatever is to be run over is put in its
// way once it is fast enough.
struct RunOver {
  explicit RunOver(bool bike) : p(0) {
    p.ReadMission();
    GameObject* found = nullptr;
    p.engine().activeScene().ForEachObject([&](GameObject& o) {
      auto* ai = o.GetComponent<game_b::PELMO_AIVehicle>();
      if (found || !ai || ai->vehicleStatus != game_b::VehicleStatus::EmptyOff) return;
      if (bike ? !o.GetComponent<game_b::PELMO_BikeComponents>() : !o.GetComponent<game_b::PELMO_CarComponents>())
        return;
      found = &o;
    });
    vehicle = found;
    player = p.Find("Players/Vinnie");
    drive = player ? player->GetComponent<game_b::PELMO_DriveVehicle>() : nullptr;
  }
  bool Board() {
    if (!vehicle || !drive) return false;
    auto* car = vehicle->GetComponent<game_b::PELMO_CarComponents>();
    auto* bike = vehicle->GetComponent<game_b::PELMO_BikeComponents>();
    const Transform* door = car ? car->handleTrigger.get() : bike->handleTrigger.get();
    player->transform().SetPosition({door->position().x, player->transform().position().y, door->position().z});
    p.world.step(2);
    p.services.input->FeedKey("F", true);
    const bool seated = p.RunUntil(
        [&] {
          return drive->playerCarStatus == game_b::PlayerCarStatus::Sit ||
                 drive->playerBikeStatus == game_b::PlayerBikeStatus::Sit;
        },
        10);
    p.services.input->FeedKey("F", false);
    p.world.step(2);
    return seated;
  }
  // On the central street (between the facing spawns), south of them, heading north.
  static constexpr double kRunUp = 60;
  void SetDownOnTheStreet() {
    const Vec3 a = p.Find("PlayerSpawnPoints/Spawn0")->transform().position();
    const Vec3 b = p.Find("PlayerSpawnPoints/Spawn1")->transform().position();
    street = {(a.x + b.x) / 2 + 1.5, vehicle->transform().position().y, a.z - kRunUp};
    vehicle->transform().SetPosition(street);
    vehicle->transform().SetEulerAngles({0, 0, 0});
    vehicle->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
    ClearTheLane();
    p.world.step(1);
  }
  // Traffic within 6 of the street's line ahead goes.
  void ClearTheLane() {
    for (game_b::PELMO_AIVehicle* v : p.engine().FindObjectsOfType<game_b::PELMO_AIVehicle>()) {
      const Vec3 at = v->transform().position();
      if (&v->gameObject() != vehicle && std::abs(at.x - street.x) < 6 && at.z > street.z - 10)
        p.engine().Destroy(&v->gameObject());
    }
  }
  double Speed() const {
    if (auto* c = vehicle->GetComponent<game_b::PELMO_VehicleControl>()) return c->speed;
    return vehicle->GetComponent<game_b::PELMO_BikeControl>()->speed;
  }
  // Full throttle until the vehicle's speed is above `speed`; false if it never gets there.
  bool SpeedUpTo(double speed) {
    p.services.input->FeedKey("W", true);
    return p.RunUntil([&] { return Speed() > speed; }, 12);
  }
  Vec3 Ahead(double distance) const {
    const Vec3 at = vehicle->transform().position();
    return {street.x, 0, at.z + distance};
  }

  Play p;
  GameObject* vehicle = nullptr;
  GameObject* player = nullptr;
  game_b::PELMO_DriveVehicle* drive = nullptr;
  Vec3 street{0, 0, 0};
};

struct RobotRunOverCase {
  bool bike;
  double above;  // the vehicle's speed the row wants
  double damage;
};

TEST(GamePlayScene, ARobotRunOverByTheVehicleThePlayerDrivesLosesTheRowsDamage) {
  const RobotRunOverCase cases[] = {{false, 50, 50}, {true, 30, 40}};
  for (const RobotRunOverCase& c : cases) {
    SCOPED_TRACE(c.bike ? "motorbike" : "car");
    RunOver r(c.bike);
    ASSERT_TRUE(r.vehicle);
    ASSERT_TRUE(r.Board());
    EXPECT_EQ(r.vehicle->layer(), game_b::CiviliansAI::kRunOverLayer);
    EXPECT_EQ(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().size(), 1u) << "in the keys' mode too";
    r.SetDownOnTheStreet();
    ASSERT_TRUE(r.SpeedUpTo(c.above + 5));
    Scene& s = r.p.engine().activeScene();
    GameObject& robots = s.CreateObject("TestRobots");
    GameObject& robot =
        content::PlaceRobot(s, robots, robots, "Robot", r.Ahead(14), 180, {.parachute = false, .walker = false});
    auto* health = robot.GetComponent<game_b::PELMO_EnemyFireGroundedRobot>();
    ASSERT_TRUE(health);
    EXPECT_TRUE(r.p.RunUntil([&] { return health->enemyHealth < 100; }, 3)) << "the vehicle meets the robot";
    r.p.services.input->FeedKey("W", false);
    r.p.world.step(30);
    EXPECT_DOUBLE_EQ(health->enemyHealth, 100 - c.damage) << "one contact counts once";
  }
}

TEST(GamePlayScene, TheCarThePlayerDrivesKillsACivilianAndKnocksAPedestrianDown) {
  RunOver r(false);
  ASSERT_TRUE(r.vehicle);
  // A pedestrian the spawner brought.
  Ref<game_b::PELMO_AICharacterControl> walker;
  ASSERT_TRUE(r.p.RunUntil(
      [&] {
        auto walkers = r.p.engine().FindObjectsOfType<game_b::PELMO_AICharacterControl>();
        if (!walkers.empty()) walker = walkers.front();
        return walker.get() != nullptr;
      },
      20));
  ASSERT_TRUE(r.Board());
  // A civilian of the level's paths put in the car's way above speed 10 (here 20)...
  r.SetDownOnTheStreet();
  ASSERT_TRUE(r.SpeedUpTo(20));
  auto civilians = r.p.engine().FindObjectsOfType<game_b::CiviliansAI>(true);
  ASSERT_FALSE(civilians.empty());
  game_b::CiviliansAI& civilian = *civilians.front();
  const Vec3 at = r.Ahead(12) + Vec3{0, 0.05, 0};
  if (civilian.agent && civilian.agent->isActiveAndEnabled()) civilian.agent->Warp(at);
  civilian.transform().SetPosition(at);
  EXPECT_TRUE(r.p.RunUntil([&] { return civilian.isDead; }, 3)) << "killed at once";
  r.p.services.input->FeedKey("W", false);
  r.p.world.run(3);  // the dead civilian's kinematic body is gone 2.5 s after its death
  // ... and the pedestrian above 10 units a second (speed 35 is 13).
  ASSERT_TRUE(walker) << "the pedestrian went before the car came";
  r.SetDownOnTheStreet();
  ASSERT_TRUE(r.SpeedUpTo(35));
  const Vec3 ahead = r.Ahead(14) + Vec3{0, 0.05, 0};
  if (walker->agent) walker->agent->Warp(ahead);
  walker->transform().SetPosition(ahead);
  EXPECT_TRUE(r.p.RunUntil([&] { return !walker; }, 3)) << "knocked down: its wandering is over";
}

}  // namespace
}  // namespace lw::test
