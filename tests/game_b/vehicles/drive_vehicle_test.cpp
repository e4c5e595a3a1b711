// Boarding and leaving game B's cars and motorbike: the choice at the door, the step machines
// with the door, the seat and the hand-over of camera and controls, the non-player driver thrown
// out, the hub's boarding requests with their debounce and rulings, and the vehicle objective.

#include "game_b/vehicles/drive_vehicle.h"

#include "content/common/character_anim.h"
#include "content/game_b/cars.h"
#include "game_b/camera/vehicle_camera.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/player_controller.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/pedestrians.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/packages/map.h"
#include "platform/render/camera.h"
#include "support/physics_testing.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

using game_b::ControlMode;
using game_b::PELMO_CarComponents;
using game_b::PELMO_DriveVehicle;
using game_b::PELMO_GameControl;
using game_b::PELMO_GameManager;
using game_b::PlayerBikeStatus;
using game_b::PlayerCarStatus;
using game_b::VehicleStatus;

// Drives a character through boarding and leaving a car or motorbike, and checks what the hub,
// cameras, traffic driver and mission manager do on the way. A RigSetup picks the variant, and Rig
// builds the whole scene from it and runs one frame. Tests then act through the F key in simple
// mode, or through the hub's requests or its shared driving flag in touch mode, and advance with
// RunUntil, which also records the steps passed. Timing matters throughout: the sit must play once
// before leaving, and in touch mode the hand-over comes 2 s after the request and the debounce
// lasts 3 s.
struct RigSetup {
  ControlMode mode = ControlMode::simple;
  bool bike = false;
  VehicleStatus status = VehicleStatus::EmptyOff;
  bool npcDriver = false;    // a figure at the wheel (cars)
  bool vehicleObjective = false;
  bool fighter = true;       // the character carries a fight controller
  Vec3 offset{-0.6, 0, 0};   // where the character starts, from the door anchor (outwards: -x)
};

// A car (or the motorbike) of the game's own build at the origin facing +z, the character beside
// its door, the hub, the traffic manager holding both cameras, and a mission manager playing a
// one-level table whose first objective takes a car.
struct Rig {
  explicit Rig(const RigSetup& setup = {}) {
    Engine& e = world.engine();
    // The subsystems go in before the scene is built, so components created in it can find them.
    e.AddSubsystem(std::make_unique<AnimationSystem>(e));
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    input = &e.AddSubsystem(std::make_unique<Input>(e));
    input->LoadDefaultBindings();
    world.Build([&](Scene& s) {
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {200, 1, 200});
      hub = &s.CreateObject("GameControl").AddComponent<PELMO_GameControl>();
      hub->controlMode = setup.mode;
      hub->getInVehicle = &s.CreateObject("GetIn");
      hub->getInVehicle->SetActive(false);
      GameObject& cam = Place(s, "Main Camera", {0, 3, -8});
      cam.SetTag("MainCamera");
      cam.AddComponent<Camera>();
      playerCam = &cam.AddComponent<game_b::PELMO_PlayerCamera>();
      vehicleCam = &cam.AddComponent<game_b::PELMO_VehicleCamera>();
      // Both camera components share one object and start with the player's enabled; boarding and
      // leaving swap which of them is on.
      vehicleCam->SetEnabled(false);
      auto& traffic = s.CreateObject("AIController").AddComponent<game_b::PELMO_AIContoller>();
      traffic.playerCamera = playerCam;
      traffic.vehicleCamera = vehicleCam;
      // The vehicle has to exist before BuildCharacter runs, because the character is placed
      // relative to its door anchor.
      if (setup.bike) {
        vehicle = &content::BuildMotorbike(s, {0, 0, 0}, 0, setup.status);
      } else {
        vehicle = &content::BuildCar(s, content::CarBody::Hatchback, {0, 0, 0}, 0, setup.status);
        // The figure is seated only in a car; with a motorbike npcDriver has no effect, and a
        // rider comes from building it with AI status.
        if (setup.npcDriver) {
          GameObject& npc = Place(s, "NPCDriver", {-0.38, 0.5, -0.3}, vehicle);
          AddBody(npc, true);
          AddBox(npc, {0.4, 0.9, 0.3}).SetEnabled(false);
          content::SeatCarDriver(s, *vehicle, npc);
        }
      }
      GameObject& players = s.CreateObject("Players");
      character = &BuildCharacter(s, players, setup);
      // The siblings come after the character, so it starts at index 0. If leaving merely appended
      // it to Players again it would end up at index 2, which the sibling index checks would
      // catch.
      s.CreateObject("Sibling1", &players);
      s.CreateObject("Sibling2", &players);
      BuildManager(s, players, setup);
    });
    // The first frame lets the components start, so tests find the mission manager's instance,
    // active player and active objective in place.
    world.step(1);
  }

  GameObject& BuildCharacter(Scene& s, GameObject& parent, const RigSetup& setup) {
    const Transform& anchor = *Anchor();
    // The offset is added in world axes. That matches the vehicle's own axes because it is built
    // with no turn, so -x leads away from the door.
    GameObject& p = Place(s, "Player", anchor.position() + setup.offset, &parent);
    p.SetTag("Player");
    body = &p.AddComponent<Rigidbody>();
    body->mass = 70;
    body->constraints = kFreezeRotation;
    capsule = &p.AddComponent<CapsuleCollider>();
    capsule->radius = 0.3;
    capsule->height = 1.8;
    capsule->center = {0, 0.9, 0};
    anim = &p.AddComponent<Animator>();
    anim->controller = content::CharacterAnimatorController();
    auto& motor = p.AddComponent<game_b::PELMO_ThirdPersonCharacter>();
    auto& control = p.AddComponent<game_b::PELMO_ThirdPersonUserControl>();
    detector = &p.AddComponent<game_b::PELMO_TagDetector>();
    // The hub's GetInVehicle does nothing when the active player has no fight controller, so
    // leaving it out gives the refused case.
    if (setup.fighter) p.AddComponent<game_b::PELMO_PlayerController>();
    drive = &p.AddComponent<PELMO_DriveVehicle>();
    // Filled by position, so the order must match the struct; the third entry is left null.
    // Boarding switches off the capsule and the detector and makes the body kinematic, and leaving
    // reverses this.
    drive->characterComponents = {body, capsule, nullptr, &motor, &control, detector};
    return p;
  }

  void BuildManager(Scene& s, GameObject& players, const RigSetup& setup) {
    GameObject& levels = s.CreateObject("Levels");
    GameObject& level = s.CreateObject("Level1", &levels);
    stats = &level.AddComponent<game_b::PELMO_LevelStats>();
    stats->vehicleObjective = setup.vehicleObjective;
    for (const char* name : {"0 Start", "1 Take a car", "2 Drive"}) {
      GameObject& o = s.CreateObject(name, &level);
      o.SetActive(false);
      stats->mainObjectives.emplace_back(&o);
    }
    // Only entry 1 carries a marker; the objective test expects it to disappear after boarding.
    stats->mainObjectives[1]->AddComponent<MapMarker>();
    auto& m = s.CreateObject("GameManager").AddComponent<PELMO_GameManager>();
    m.mainLevels = &levels.transform();
    m.mainPlayers = &players.transform();
  }

  // Tries the car's parts first and falls back to the motorbike's, so the same test code serves
  // both vehicles.
  Transform* Anchor() const {
    if (auto* c = vehicle->GetComponent<PELMO_CarComponents>()) return c->handleTrigger.get();
    return vehicle->GetComponent<game_b::PELMO_BikeComponents>()->handleTrigger.get();
  }
  Transform* Seat() const {
    if (auto* c = vehicle->GetComponent<PELMO_CarComponents>()) return c->sitPoint.get();
    return vehicle->GetComponent<game_b::PELMO_BikeComponents>()->sitPoint.get();
  }
  // For cars only: it uses the car's parts without a check, so a test on the motorbike must not
  // call it or DoorAngle.
  Transform* Door() const { return vehicle->GetComponent<PELMO_CarComponents>()->door.get(); }
  // The shut door has no local rotation, so the angle from identity is how far it stands open,
  // without a sign.
  double DoorAngle() const { return math::Angle(Door()->localRotation(), kQuatIdentity); }
  game_b::PELMO_AIVehicle& Ai() const { return *vehicle->GetComponent<game_b::PELMO_AIVehicle>(); }
  PELMO_GameManager& m() const { return *PELMO_GameManager::instance; }

  void Key(const char* k, bool down) { input->FeedKey(k, down); }
  // Runs frames until `done` holds or `seconds` pass; notes every car step entered.
  template <class F>
  bool RunUntil(F done, double seconds) {
    // The time is rounded to whole frames: at 0.02 s a frame, 10 s allows 500. The condition is
    // tested before each frame, so one that already holds runs none, and once more at the end, so
    // success on the last frame still counts.
    const int frames = static_cast<int>(std::lround(seconds / world.dt()));
    for (int i = 0; i < frames && !done(); ++i) {
      world.step(1);
      Note();
    }
    return done();
  }
  // Adds a step only when it differs from the last one noted, so a step lasting many frames
  // appears once. It is called from RunUntil alone: a step that both begins and ends during a
  // direct world.step or world.run is not recorded.
  void Note() {
    const int c = static_cast<int>(drive->playerCarStatus), b = static_cast<int>(drive->playerBikeStatus);
    if (carSteps.empty() || carSteps.back() != c) carSteps.push_back(c);
    if (bikeSteps.empty() || bikeSteps.back() != b) bikeSteps.push_back(b);
  }
  bool Seated() const {
    return drive->playerCarStatus == PlayerCarStatus::Sit || drive->playerBikeStatus == PlayerBikeStatus::Sit;
  }
  // Asks boarding() and not the step, because the step is still Idle while the character walks to
  // the door. boarding() stays true through the sitting and until the character is out.
  bool OnFoot() const { return !drive->boarding(); }

  PhysicsWorld world;
  Input* input = nullptr;
  PELMO_GameControl* hub = nullptr;
  game_b::PELMO_PlayerCamera* playerCam = nullptr;
  game_b::PELMO_VehicleCamera* vehicleCam = nullptr;
  GameObject* vehicle = nullptr;
  GameObject* character = nullptr;
  Rigidbody* body = nullptr;
  CapsuleCollider* capsule = nullptr;
  Animator* anim = nullptr;
  game_b::PELMO_TagDetector* detector = nullptr;
  PELMO_DriveVehicle* drive = nullptr;
  game_b::PELMO_LevelStats* stats = nullptr;
  // Both lists start with 0, the idle step, so a full round trip begins and ends with 0.
  std::vector<int> carSteps{0}, bikeSteps{0};
};

// Boards with F held for a moment, then leaves the same way once seated.
TEST(DriveVehicle, ACarIsBoardedThroughEveryStepAndLeftTheWayItCame) {
  Rig r;
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.drive->boarding(); }, 1));
  // Released before the character sits; a key still held would make it climb out again after one
  // play of the sit.
  r.Key("F", false);
  EXPECT_FALSE(r.hub->getInVehicle->activeSelf()) << "the prompt goes once the car is chosen";
  // While boarding, the character hangs under the seat with its collider, free physics and contact
  // detector off, so it moves with the vehicle and does not push against it.
  EXPECT_EQ(r.character->transform().parent(), r.Seat());
  EXPECT_FALSE(r.capsule->enabled());
  EXPECT_TRUE(r.body->isKinematic);
  EXPECT_FALSE(r.detector->enabled());
  double widest = 0;
  ASSERT_TRUE(r.RunUntil(
      [&] {
        // The door is sampled inside the condition because it opens and shuts again before the
        // sit; a reading afterwards would miss the widest angle.
        widest = std::max(widest, r.DoorAngle());
        return r.Seated();
      },
      10));
  EXPECT_NEAR(widest, 45, 1e-6) << "the door swings open to 45 degrees";
  r.world.step(10);
  EXPECT_NEAR(r.DoorAngle(), 0, 1e-6) << "and is shut again by the time the character sits";
  EXPECT_LT(math::Distance(r.character->transform().position(), r.Seat()->position()), 1e-6);
  // The car was built as EmptyOff, so boarding is what changes its status.
  EXPECT_EQ(r.Ai().vehicleStatus, VehicleStatus::Player);
  EXPECT_TRUE(r.vehicleCam->enabled());
  EXPECT_FALSE(r.playerCam->enabled());
  EXPECT_EQ(r.vehicleCam->target.get(), &r.vehicle->transform());
  EXPECT_EQ(r.vehicleCam->cameraSwitchView.size(), 2u) << "the bonnet and the cockpit view";
  EXPECT_TRUE(r.anim->GetBool("DriveCar"));

  // Longer than one play of the sit, about a second, so the next press of F is accepted.
  r.world.run(1.5);
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 10));
  r.Key("F", false);
  // Shows the whole path in order with no step skipped or repeated; the last 0 is noted once the
  // character is out.
  EXPECT_EQ(r.carSteps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0}));
  EXPECT_EQ(r.Ai().vehicleStatus, VehicleStatus::EmptyOn) << "the engine keeps running";
  EXPECT_FALSE(r.anim->GetBool("DriveCar"));
  EXPECT_TRUE(r.capsule->enabled());
  EXPECT_FALSE(r.body->isKinematic);
  EXPECT_TRUE(r.detector->enabled());
  EXPECT_TRUE(r.playerCam->enabled());
  EXPECT_FALSE(r.vehicleCam->enabled());
  // Back where it came from: the mission manager picks the character by its place.
  ASSERT_TRUE(r.character->transform().parent());
  EXPECT_EQ(r.character->transform().parent()->gameObject().name(), "Players");
  EXPECT_EQ(r.character->GetSiblingIndex(), 0);
  EXPECT_LT(math::Distance(r.character->transform().position(), r.Anchor()->position()), 0.05);
  // Only pitch and roll must be zero: the character has to stand upright again after the seat,
  // while its heading is left open.
  const Vec3 e = r.character->transform().eulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-9);
  EXPECT_NEAR(e.z, 0, 1e-9);
  EXPECT_NEAR(r.DoorAngle(), 0, 1e-6);
  EXPECT_EQ(r.m().activePlayer.get(), r.character);
}

TEST(DriveVehicle, FHeldThroughTheBoardingLeavesAsSoonAsTheSitHasPlayedOnce) {
  Rig r;
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
  // Measured in real time from the first seated frame; F has been down since before the boarding
  // and is never released.
  const double seated = r.world.engine().time().realTime();
  ASSERT_TRUE(r.RunUntil([&] { return r.drive->playerCarStatus == PlayerCarStatus::OutCar; }, 5));
  const double sat = r.world.engine().time().realTime() - seated;
  EXPECT_GT(sat, 0.9);
  EXPECT_LT(sat, 1.2) << "one play of the sit, then out";
}

struct ReachCase {
  double distance;  // from the door anchor, inside a widened volume
  bool prompt;
};

TEST(DriveVehicle, OnlyWithinTheSquareRootOfSevenOfTheAnchorDoesTheDoorPromptAndBoard) {
  // The limit is about 2.646: 2.5 squared is 6.25, under 7, while 2.7 squared is 7.29, over it.
  // The case at 4 is clearly out of reach.
  const ReachCase cases[] = {{2.5, true}, {2.7, false}, {4, false}};
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.distance);
    Rig r({.offset = {-c.distance, 0, 0}});
    // Widened to 12 along x so that even the character 4 away overlaps it; what decides is then
    // the distance check and not the trigger's edge.
    r.Anchor()->GetComponent<BoxCollider>()->size = {12, 2, 12};
    r.Key("F", true);
    r.world.run(0.5);
    // With F held, a successful prompt may already have turned into a boarding and been hidden, so
    // either one counts as prompted.
    EXPECT_EQ(r.hub->getInVehicle->activeSelf() || r.drive->boarding(), c.prompt);
    EXPECT_EQ(r.drive->boarding(), c.prompt);
  }
}

TEST(DriveVehicle, TouchModeWithTheRequestAlreadyRaisedBoardsAtTheFirstOverlap) {
  Rig r({.mode = ControlMode::touch});
  r.world.run(0.5);
  EXPECT_FALSE(r.drive->boarding()) << "standing at the door asks nothing";
  EXPECT_TRUE(r.hub->getInVehicle->activeSelf());
  // Sets the shared flag directly instead of calling the hub's GetInVehicle, so neither the
  // debounce nor the vehicle hand-over is involved.
  PELMO_GameControl::Shared(r.world.engine()).driving = true;
  r.world.step(3);
  EXPECT_TRUE(r.drive->boarding());
  ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
  // Two seconds outlast one play of the sit, after which the character would leave if the request
  // were gone.
  r.world.run(2);
  EXPECT_TRUE(r.Seated()) << "the request still stands: the player stays";
  PELMO_GameControl::Shared(r.world.engine()).driving = false;
  EXPECT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 10));
}

TEST(DriveVehicle, TheTrafficDriverIsThrownOutWhenThePlayerClimbsInAndAParkedCarHasNone) {
  for (bool npc : {true, false}) {
    SCOPED_TRACE(npc);
    Rig r({.status = npc ? VehicleStatus::AI : VehicleStatus::EmptyOff, .npcDriver = npc});
    auto* parts = r.vehicle->GetComponent<PELMO_CarComponents>();
    EXPECT_EQ(static_cast<bool>(parts->driver), npc);
    // A reference that turns false once its object is destroyed, which lets the test see the
    // driver's end without touching freed memory. For the parked car it is null from the start.
    Ref<GameObject> held = parts->driver ? &parts->driver->gameObject() : nullptr;
    r.Key("F", true);
    ASSERT_TRUE(r.RunUntil([&] { return r.drive->playerCarStatus == PlayerCarStatus::OpenDoor; }, 5));
    // The flag is up while the door opens and down again shortly after the climb in, with or
    // without a driver to throw out.
    EXPECT_TRUE(parts->driving);
    EXPECT_EQ(static_cast<bool>(held), npc);
    ASSERT_TRUE(r.RunUntil([&] { return r.drive->playerCarStatus == PlayerCarStatus::inCar; }, 5));
    // Two frames give the removal time to take effect before the driver is looked for.
    r.world.step(2);
    EXPECT_FALSE(parts->driving);
    EXPECT_FALSE(parts->driver);
    EXPECT_FALSE(held);
    // Its voice plays on from a source of its own.
    GameObject* voice = r.world.scene().Find("DriverVoice");
    // The voice needs an object of its own because the driver's is already gone here; the parked
    // car must not create one.
    EXPECT_EQ(voice != nullptr, npc);
    if (voice) {
      EXPECT_TRUE(voice->GetComponent<AudioSource>()->isPlaying());
    }
  }
}

TEST(DriveVehicle, ADriverWithoutDeathVoicesGoesQuietly) {
  Rig r({.status = VehicleStatus::AI, .npcDriver = true});
  auto* parts = r.vehicle->GetComponent<PELMO_CarComponents>();
  // With no clip to choose from, the driver must still be removed, and no voice object may be left
  // in the scene.
  parts->deathSoundClips.clear();
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.drive->playerCarStatus == PlayerCarStatus::RollDoor; }, 8));
  EXPECT_FALSE(parts->driver);
  EXPECT_FALSE(r.world.scene().Find("DriverVoice"));
}

TEST(DriveVehicle, TheMotorbikeIsMountedAndLeftAndItsRiderThrownOff) {
  Rig r({.bike = true, .status = VehicleStatus::AI, .vehicleObjective = true});
  auto* parts = r.vehicle->GetComponent<game_b::PELMO_BikeComponents>();
  ASSERT_TRUE(parts->driver);
  // Taken before boarding, because parts->driver is cleared at once while the rider's object lives
  // on a little longer.
  Ref<GameObject> rider = &parts->driver->gameObject();
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.drive->playerBikeStatus == PlayerBikeStatus::GettingOn; }, 5));
  r.Key("F", false);
  r.world.step(2);
  EXPECT_FALSE(parts->driver);
  EXPECT_TRUE(rider) << "the rider lingers half a second";
  ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 5));
  r.world.step(1);
  EXPECT_FALSE(rider);
  EXPECT_EQ(r.Ai().vehicleStatus, VehicleStatus::Player);
  EXPECT_EQ(r.vehicleCam->target.get(), &r.vehicle->transform());
  EXPECT_TRUE(r.stats->vehicleObjective) << "the motorbike checks no objective";
  // Lets the sit play once before F is pressed again.
  r.world.run(1.2);
  r.Key("F", true);
  ASSERT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 5));
  // The motorbike has a shorter path than the car, with three steps between the two idles.
  EXPECT_EQ(r.bikeSteps, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(r.Ai().vehicleStatus, VehicleStatus::EmptyOn);
  EXPECT_TRUE(r.capsule->enabled());
  EXPECT_EQ(r.character->GetSiblingIndex(), 0);
}

TEST(DriveVehicle, BoardingACarMeetsTheVehicleObjectiveOnItsFirstStepOnce) {
  Rig r({.vehicleObjective = true});
  ASSERT_EQ(r.m().objCount, 1);
  GameObject* marked = r.m().activeObjective.get();
  ASSERT_TRUE(marked);
  r.Key("F", true);
  r.world.step(2);
  ASSERT_TRUE(r.drive->boarding());
  // The objective counts from the moment the car is chosen, so a boarding does not have to be
  // completed for it.
  EXPECT_EQ(r.drive->playerCarStatus, PlayerCarStatus::Idle) << "still walking to the door";
  EXPECT_EQ(r.m().objCount, 2);
  // The flag is used up with the objective. That is why the count is still 2 once the character
  // sits, though the boarding went on for many more frames.
  EXPECT_FALSE(r.stats->vehicleObjective);
  r.world.run(0.2);
  EXPECT_FALSE(marked->GetComponent<MapMarker>()) << "its marker goes a tenth of a second later";
  r.RunUntil([&] { return r.Seated(); }, 10);
  EXPECT_EQ(r.m().objCount, 2);
}

TEST(DriveVehicle, WithoutAnActiveObjectiveOrLevelRecordTheVehicleObjectiveIsSkipped) {
  for (bool record : {true, false}) {
    SCOPED_TRACE(record);
    Rig r({.vehicleObjective = true});
    // Removed in both rounds; the second round drops the level record as well. Boarding must
    // finish either way, with the count and the flag untouched.
    r.m().activeObjective = nullptr;
    if (!record) r.m().levelStatsRef = nullptr;
    r.Key("F", true);
    ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
    EXPECT_EQ(r.m().objCount, 1);
    // Read through the rig's own pointer, which stays valid when the manager's reference has been
    // cleared.
    EXPECT_TRUE(r.stats->vehicleObjective);
  }
}

// ---- the hub's requests ----

TEST(BoardingRequests, GetInTwiceWithinTheDebounceOnlySchedulesOneMoreHandOverAndGetOutIsIgnored) {
  Rig r({.mode = ControlMode::touch});
  auto& v = PELMO_GameControl::Shared(r.world.engine());
  r.hub->GetInVehicle();
  EXPECT_TRUE(v.driving);
  EXPECT_EQ(r.hub->drivingTimer, PELMO_GameControl::kDrivingDebounce);
  r.world.run(1);
  r.hub->GetInVehicle();
  // One second after the first press about 2 s of the 3 remain; a restart would show about 3.
  EXPECT_LT(r.hub->drivingTimer, 2.1) << "the second press does not restart the debounce";
  r.hub->GetOutVehicle();
  EXPECT_TRUE(v.driving) << "get-out within 3 s of get-in is dropped";
  // Brings the total to 3.1 s after the first press, just past the debounce, so the same call now
  // works.
  r.world.run(2.1);
  r.hub->GetOutVehicle();
  EXPECT_FALSE(v.driving);
}

TEST(BoardingRequests, GetInWithoutAFightControllerOnTheActivePlayerDoesNothing) {
  Rig r({.mode = ControlMode::touch, .fighter = false});
  r.hub->GetInVehicle();
  EXPECT_FALSE(PELMO_GameControl::Shared(r.world.engine()).driving);
  EXPECT_EQ(r.hub->drivingTimer, 0);
  // The hand-over is scheduled by name, so this shows that the refusal comes before anything is
  // queued for later.
  EXPECT_FALSE(r.hub->IsScheduled("GetPlayerVehicle"));
}

TEST(BoardingRequests, GetInTurnsShootingModeOff) {
  Rig r({.mode = ControlMode::touch});
  auto* fighter = r.character->GetComponent<game_b::PELMO_PlayerController>();
  // Shooting mode is switched on first and asserted, or the check after boarding would pass
  // without testing anything.
  fighter->ShowShootingMode();
  ASSERT_TRUE(fighter->shootModeStatus);
  r.hub->GetInVehicle();
  EXPECT_FALSE(fighter->shootModeStatus);
}

TEST(BoardingRequests, TheVehicleIsHandedOverOnlyDuringABoardingWithOneDetectorThatLeavingRemoves) {
  Rig r({.mode = ControlMode::touch});
  // Outside a boarding: ignored with a line, even with a vehicle chosen before.
  r.drive->m_AIVehicle = &r.Ai();
  r.hub->GetPlayerVehicle();
  EXPECT_EQ(r.m().activePlayer.get(), r.character);
  EXPECT_TRUE(r.world.HasLog("GetPlayerVehicle ignored", LogLevel::Info));
  EXPECT_FALSE(r.vehicle->GetComponent<game_b::PELMO_TagDetector>());

  r.hub->GetInVehicle();
  // Just past the 2 s after which the hand-over requested by GetInVehicle runs.
  r.world.run(2.05);
  ASSERT_TRUE(r.drive->boarding());
  EXPECT_EQ(r.m().activePlayer.get(), r.vehicle);
  r.hub->GetPlayerVehicle();  // the second press's hand-over finds the vehicle active: nothing
  EXPECT_EQ(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().size(), 1u);
  ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
  // Covers one play of the sit and, with the 2.05 s above, the 3 s debounce; an earlier get-out
  // would be dropped.
  r.world.run(1.5);
  r.hub->GetOutVehicle();
  ASSERT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 10));
  // The added detector is looked for one frame after the exit, when its removal has taken effect.
  r.world.step(1);
  EXPECT_FALSE(r.vehicle->GetComponent<game_b::PELMO_TagDetector>());
  EXPECT_EQ(r.m().activePlayer.get(), r.character);
}

TEST(BoardingRequests, AVehicleWithItsOwnDetectorKeepsItAndGetsNoSecond) {
  Rig r({.mode = ControlMode::touch});
  // Added before the boarding, so the hand-over finds a detector already there and must neither
  // add another nor remove this one on leaving.
  r.vehicle->AddComponent<game_b::PELMO_TagDetector>();
  r.hub->GetInVehicle();
  r.world.run(2.05);
  ASSERT_EQ(r.m().activePlayer.get(), r.vehicle);
  EXPECT_EQ(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().size(), 1u);
  ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
  r.world.run(1.5);
  r.hub->GetOutVehicle();
  ASSERT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 10));
  r.world.step(1);
  EXPECT_EQ(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().size(), 1u);
}

// Seated, the player drives in either control mode: the vehicle has one contact detector and is
// on the civilians' run-over layer; leaving takes the detector away and puts the layer back. The
// mission manager's active player is the vehicle only in the touch mode.
struct DrivenCase {
  ControlMode mode;
  bool bike;
};

TEST(DriveVehicle, TheDrivenVehicleCarriesOneDetectorAndTheRunOverLayerInBothModesUntilLeft) {
  const DrivenCase cases[] = {{ControlMode::simple, false},
                              {ControlMode::simple, true},
                              {ControlMode::touch, false},
                              {ControlMode::touch, true}};
  for (const DrivenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mode == ControlMode::touch ? "touch " : "simple ")
                                    << (c.bike ? "motorbike" : "car"));
    Rig r({.mode = c.mode, .bike = c.bike});
    const int ownLayer = r.vehicle->layer();
    // If the vehicle started on the run-over layer, the checks that it changes and is put back
    // could not fail.
    ASSERT_NE(ownLayer, game_b::CiviliansAI::kRunOverLayer);
    const bool touch = c.mode == ControlMode::touch;
    if (touch) {
      r.hub->GetInVehicle();
    } else {
      r.Key("F", true);
    }
    ASSERT_TRUE(r.RunUntil([&] { return r.Seated(); }, 10));
    r.Key("F", false);
    r.world.run(2.1);  // past the touch mode's hand-over, 2 s after the request
    EXPECT_EQ(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().size(), 1u);
    EXPECT_EQ(r.vehicle->layer(), game_b::CiviliansAI::kRunOverLayer);
    // In simple mode the mission manager keeps the character as its active player even while the
    // vehicle is driven.
    EXPECT_EQ(r.m().activePlayer.get(), touch ? r.vehicle : r.character);
    // Also takes the touch mode past the 3 s debounce: at least 2.1 + 1.5 s have gone by since the
    // request.
    r.world.run(1.5);
    if (touch) {
      r.hub->GetOutVehicle();
    } else {
      r.Key("F", true);
    }
    ASSERT_TRUE(r.RunUntil([&] { return r.OnFoot(); }, 10));
    r.Key("F", false);
    r.world.step(1);
    EXPECT_TRUE(r.vehicle->GetComponents<game_b::PELMO_TagDetector>().empty());
    EXPECT_EQ(r.vehicle->layer(), ownLayer);
    EXPECT_EQ(r.m().activePlayer.get(), r.character);
  }
}

}  // namespace
}  // namespace lw::test
