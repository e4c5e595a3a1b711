// Game B's gameplay scene: the city, every level built from its table, the four characters, the
// tank and the helicopter, the HUD with its three control sets, the dialogs, and the main camera
// with the three camera behaviours that take turns on it.

#include "content/common/character_anim.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/game_b/cars.h"
#include "content/game_b/city.h"
#include "content/game_b/driving_hud.h"
#include "content/game_b/fight.h"
#include "content/game_b/levels.h"
#include "content/game_b/robots.h"
#include "content/game_b/pedestrians.h"
#include "content/game_b/traffic.h"
#include "content/game_b/vehicles.h"
#include "content/game_b/win_reward.h"
#include "content/scene_list.h"
#include "content/shell/settings_screen.h"
#include "game_b/camera/vehicle_camera.h"
#include "game_b/flow/camera_smooth_follow.h"
#include "game_b/flow/game_manager.h"
#include "game_b/flow/last_scene_anim.h"
#include "game_b/flow/objective_target.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/third_person_character.h"
#include "game_b/player/third_person_user_control.h"
#include "game_b/vehicles/control_mode_switch.h"
#include "game_b/vehicles/drive_vehicle.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/tag_detector.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/joystick.h"
#include "platform/packages/map.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "shell/death_voices.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

using namespace palette;
using game_b::PELMO_GameManager;

constexpr const char* kMapTexture = "game_b_minimap";
// The spawner's limits round the player, and the civilians' blocks.
constexpr int kMaxTraffic = 20;
constexpr int kMaxPedestrians = 30;
constexpr int kCivilianBlocks = 4;
constexpr int kCiviliansPerBlock = 3;

struct CharacterLook {
  const char* name;
  FigureLook look;
};
// The same four as the showroom sells, in the same order.
const CharacterLook kCharacters[] = {
    {"Vinnie", {Color::Rgb(200, 60, 50), Color::Rgb(40, 44, 60), Color::Rgb(224, 172, 130), Color::Rgb(40, 30, 24)}},
    {"Rosa", {Color::Rgb(60, 150, 210), Color::Rgb(30, 30, 34), Color::Rgb(190, 140, 100), Color::Rgb(120, 40, 30)}},
    {"Tony", {Color::Rgb(240, 200, 60), Color::Rgb(70, 90, 50), Color::Rgb(150, 100, 70), Color::Rgb(20, 20, 20)}},
    {"Marla", {Color::Rgb(150, 70, 180), Color::Rgb(50, 50, 56), Color::Rgb(235, 195, 160), Color::Rgb(230, 210, 140)}},
};

// The rival crews drive loud colours, so a burnt wreck stands out among them.
constexpr Color kEnemyPaints[] = {Color::Rgb(168, 34, 36), Color::Rgb(46, 72, 150), Color::Rgb(214, 208, 196),
                                  Color::Rgb(62, 112, 66)};

// Cut-scene cameras drift slowly sideways while they show, so a shot is never a still.
class ShotDrift final : public Behaviour {
  LW_BEHAVIOUR(ShotDrift)
 public:
  double speed = 0;  // units per second along the camera's right
  void OnFrame() override { transform().Translate(transform().right() * (speed * time().frameTime()), Space::World); }
  static void Describe(ClassBuilder<ShotDrift>& c) { c.Field("speed", &ShotDrift::speed); }
};

// Turns its object about the vertical axis, so a pick-up catches the eye.
class Spin final : public Behaviour {
  LW_BEHAVIOUR(Spin)
 public:
  double degreesPerSecond = 90;
  void OnFrame() override { transform().Rotate({0, degreesPerSecond * time().frameTime(), 0}, Space::World); }
  static void Describe(ClassBuilder<Spin>& c) { c.Field("degreesPerSecond", &Spin::degreesPerSecond); }
};

Vec3 PlacePoint(const CityLayout& city, Place p) {
  switch (p) {
    case Place::Spawn: return city.playerSpawns.empty() ? Vec3{0, 0, 0} : city.playerSpawns.front();
    case Place::TankPark: return city.tankPark;
    case Place::HeliPad: return city.heliPad;
    case Place::SeaFront: return city.seaFront;
    case Place::Overhang: return city.overhang.point;
    case Place::KerbJump: return city.kerbJump.point;
    case Place::CityCentre: return city.centre;
  }
  return {0, 0, 0};
}

// Where a pick-up objective's package lies; a spot the city does not have falls back to the
// first one (logged), so a table written for a bigger city still builds.
Vec3 PickupPoint(Scene& s, const CityLayout& city, const ObjectiveTable& t) {
  if (t.spot < 0) return PlacePoint(city, t.place) + t.offset;
  if (t.spot < static_cast<int>(city.pickupSpots.size())) return city.pickupSpots[static_cast<size_t>(t.spot)];
  s.engine().log().Warn("game B levels: pick-up spot {} of \"{}\" is not in the city; using spot 0", t.spot, t.title);
  return city.pickupSpots.empty() ? Vec3{0, 0, 0} : city.pickupSpots.front();
}

// A package: a crate on the ground with a beacon over it, in a volume the player's contact
// detector collects after a second, marked on the map.
void BuildPackage(Scene& s, GameObject& objective, const Vec3& at) {
  GameObject& zone = s.CreateObject("Package", &objective);
  zone.SetTag("PickPackage");
  zone.SetLayer(kIgnoreRaycastLayer);  // a trigger: cameras and probes look through it
  zone.transform().SetPosition(at);
  BoxCollider& volume = zone.AddComponent<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {1.8, 2.2, 1.8};
  volume.center = {0, 1.1, 0};
  MapMarker& marker = zone.AddComponent<MapMarker>();
  marker.icon = "package";
  marker.color = kGold;
  GameObject& crate = MakeShape(s, "Crate", PrimitiveMesh::Box, {0, 0.3, 0}, {0.6, 0.6, 0.6}, Color::Rgb(168, 120, 64), &zone);
  crate.AddComponent<Spin>().degreesPerSecond = 60;
  MakeShape(s, "Band", PrimitiveMesh::Box, {0, 0, 0}, {1.05, 0.2, 1.05}, kGold, &crate);
  GameObject& beacon = MakeShape(s, "Beacon", PrimitiveMesh::Cylinder, {0, 2.2, 0}, {0.25, 1.6, 0.25},
                                 Color::Rgb(250, 204, 60, 110), &zone);
  beacon.GetComponent<MeshRenderer>()->castShadows = false;
}

GameObject& BuildCharacter(Scene& s, GameObject& parent, const CharacterLook& c, const Vec3& at) {
  GameObject& fig = MakeFigure(s, c.name, c.look, &parent);
  fig.SetTag("Player");
  fig.SetLayer(fight::kPlayerLayer);
  fig.transform().SetPosition(at);
  Rigidbody& body = fig.AddComponent<Rigidbody>();
  body.mass = 70;
  body.constraints = kFreezeRotation;
  CapsuleCollider& capsule = fig.AddComponent<CapsuleCollider>();
  capsule.radius = 0.3;
  capsule.height = 1.8;
  capsule.center = {0, 0.9, 0};
  capsule.material.friction = 0;  // the animation sets the ground speed; friction would only eat it
  // Robots and pedestrians steer round the character (it moves by its motor, not by the mesh).
  NavMeshObstacle& obstacle = fig.AddComponent<NavMeshObstacle>();
  obstacle.radius = capsule.radius;
  obstacle.height = capsule.height;
  obstacle.center = capsule.center;
  Animator& anim = fig.AddComponent<Animator>();
  anim.controller = CharacterAnimatorController();
  AudioSource& steps = fig.AddComponent<AudioSource>();
  steps.playOnEnable = false;
  steps.spatialBlend = 1;
  auto& motor = fig.AddComponent<game_b::PELMO_ThirdPersonCharacter>();
  motor.m_FootstepSounds = FootstepClips();
  motor.m_StepInterval = 0.28;
  // Long enough that a character standing on flat ground never reads as airborne from float
  // noise at the probe's very end.
  motor.m_GroundCheckDistance = 0.3;
  // A hop onto a kerb or a low wall, about 1.3 units high, not a leap over a bus.
  motor.m_JumpPower = 5;
  motor.footsSoundActive = true;
  fig.AddComponent<game_b::PELMO_ThirdPersonUserControl>();
  auto& detector = fig.AddComponent<game_b::PELMO_TagDetector>();
  // Boarding cars and motorbikes switches the on-foot parts off and back on.
  auto& drive = fig.AddComponent<game_b::PELMO_DriveVehicle>();
  drive.characterComponents = {&body, &capsule, &obstacle, &motor,
                               fig.GetComponent<game_b::PELMO_ThirdPersonUserControl>(), &detector};
  fig.SetActive(false);  // the manager shows the chosen one
  return fig;
}

// A shot: a camera placed relative to a city place, drifting slowly sideways.
GameObject& BuildShot(Scene& s, GameObject& parent, const CityLayout& city, const Shot& shot, const std::string& name) {
  const Vec3 at = PlacePoint(city, shot.place);
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetPosition(at + shot.eye);
  o.transform().LookAt(at + shot.look, {0, 1, 0});
  Camera& cam = o.AddComponent<Camera>();
  cam.cullingMask &= ~(1u << kMapIconLayer);
  cam.depth = 5;  // above the main camera while it shows
  cam.farClipPlane = 800;
  cam.backgroundColor = Color::Rgb(150, 180, 215);
  if (shot.pan != 0) o.AddComponent<ShotDrift>().speed = shot.pan;
  o.SetActive(false);
  return o;
}

GameObject& BuildObjective(Scene& s, GameObject& level, const CityLayout& city, const ObjectiveTable& t, int index,
                           GameObject& tank, GameObject& heli, PELMO_GameManager& manager, GameObject& hud) {
  GameObject& o = s.CreateObject(fmt::format("{} {}", index, t.title), &level);
  switch (t.kind) {
    case ObjectiveKind::Start:
    case ObjectiveKind::ShopVisit:
    case ObjectiveKind::ShopPickup:
      break;
    case ObjectiveKind::Cutscene: {
      auto& anim = o.AddComponent<game_b::PELMO_LastSceneAnim>();
      if (t.withGuide) {
        // Child 0: the crew member the first level's cut-scene introduces.
        const Shot& first = t.shots.front();
        // The crew wear grey: never one of the four playable looks.
        const FigureLook crew{Color::Rgb(90, 92, 100), Color::Rgb(30, 30, 34), Color::Rgb(200, 150, 110),
                              Color::Rgb(20, 20, 22)};
        GameObject& guide = MakeFigure(s, "Guide", crew, &o);
        const Vec3 at = PlacePoint(city, first.place) + first.look - Vec3{0, 1.4, 0};
        guide.transform().SetPosition(at);
        guide.transform().LookAt(at + Vec3{first.eye.x, 0, first.eye.z}, {0, 1, 0});
      }
      for (size_t i = 0; i < t.shots.size(); ++i) {
        GameObject& shot = BuildShot(s, o, city, t.shots[i], fmt::format("Shot{}", i));
        anim.animScene.emplace_back(&shot);
        anim.scenesTime.push_back(t.shots[i].seconds);
      }
      break;
    }
    case ObjectiveKind::Pickup:
      BuildPackage(s, o, PickupPoint(s, city, t));
      break;
    case ObjectiveKind::BoardTank:
      o.AddComponent<game_b::ObjectiveTarget>().target = &tank;
      break;
    case ObjectiveKind::WreckCars:
      // The cars are the objective's parts: the manager counts one for each wreck.
      for (size_t i = 0; i < t.cars.size(); ++i) {
        const Placement& car = t.cars[i];
        BuildEnemyCar(s, o, fmt::format("EnemyCar{}", i), PlacePoint(city, car.place) + car.offset, car.heading,
                      kEnemyPaints[i % std::size(kEnemyPaints)]);
      }
      break;
    case ObjectiveKind::BoardHeli:
      o.AddComponent<game_b::ObjectiveTarget>().target = &heli;
      break;
    case ObjectiveKind::Robots:
      // The robots are the objective's parts (its only children): each lands on its own pad (under
      // the objectives' parent), and each death counts.
      for (size_t i = 0; i < t.robots.size(); ++i) {
        const Placement& r = t.robots[i];
        RobotSetup setup;
        setup.hud = &hud;
        setup.hudRow = static_cast<int>(i);
        setup.walker = static_cast<int>(i) >= t.robotGuards;
        PlaceRobot(s, o, level, fmt::format("Robot{}", i), PlacePoint(city, r.place) + r.offset, r.heading, setup);
      }
      // A live plate on the pavement beside the drop: a robot that strays onto it is knocked out.
      if (!t.robots.empty()) BuildShockPlate(s, level, PlacePoint(city, t.robots[0].place) + Vec3{-7.5, 0, 4});
      break;
    case ObjectiveKind::BoardCar: {
      // The marker stands on the car park; the level record is handed over by BuildLevels.
      o.transform().SetPosition(city.parkingBays.empty() ? city.centre : city.parkingBays.front().point);
      MapMarker& marker = o.AddComponent<MapMarker>();
      marker.icon = "objective";
      marker.color = kGold;
      o.AddComponent<game_b::VehicleObjectiveFlag>();
      break;
    }
    case ObjectiveKind::PayEntry: {
      // The payment dialog comes and goes with its objective; the manager hides it on payment.
      GameObject& canvas = MakeCanvas(s, "PaymentCanvas", 20, &o);
      GameObject& dialog = MakeBox(s, canvas, "LevelSevenDialog", {0.5, 0.5}, {0, 0}, {720, 330}, kPanel);
      MakeLabel(s, dialog, "Title", "The entry fee", {0.5, 1}, {0, -40}, {640, 50}, 38, kGold);
      MakeLabel(s, dialog, "Text",
                "30000 buys you a seat with the families.\nShort of cash? The shop will arm you instead.",
                {0.5, 0.5}, {0, 10}, {660, 110}, 24);
      MakeButton(s, dialog, "LevelSeven", "PAY 30000", {0.5, 0}, {0, 30}, {300, 70}, manager, "LevelSeven", 0, kGold);
      manager.levelSevenDialog = &dialog;
      break;
    }
  }
  o.SetActive(false);
  return o;
}

// What a fighting level switches on: every character's fight, the HUD's fight set and its label;
// and what it hides: the on-foot set's own actions, which the fight's stand in for.
struct FightParts {
  std::vector<Ref<game_b::PELMO_PlayerController>> fighters;
  GameObject* controls = nullptr;
  Text* objectiveLabel = nullptr;
  GameObject* walkActions = nullptr;
};

void MakeFightingLevel(GameObject& level, const LevelTable& t, const CityLayout& city, const FightParts& fight,
                       const std::vector<Ref<GameObject>>& objectives, GameObject& hud) {
  auto& f = level.AddComponent<FightingLevel>();
  for (const Placement& g : t.gunmen) f.gunmanSpots.push_back({PlacePoint(city, g.place) + g.offset, g.heading});
  f.hud = &hud;
  f.fighters = fight.fighters;
  f.fightControls = fight.controls;
  f.walkActions = fight.walkActions;
  f.objectiveLabel = fight.objectiveLabel;
  f.playerStart = PlacePoint(city, t.fightStart.place) + t.fightStart.offset;
  f.playerHeading = t.fightStart.heading;
  for (size_t i = 0; i < t.objectives.size() && i < objectives.size(); ++i)
    f.objectives.push_back({objectives[i], t.objectives[i].title, t.objectives[i].kind == ObjectiveKind::WreckCars,
                            t.objectives[i].kind == ObjectiveKind::Robots});
}

void BuildLevels(Scene& s, GameObject& root, const CityLayout& city, GameObject& tank, GameObject& heli,
                 PELMO_GameManager& manager, GameObject& hud, const FightParts& fight) {
  const std::vector<LevelTable>& tables = GameBLevels();
  for (size_t n = 0; n < tables.size(); ++n) {
    const LevelTable& t = tables[n];
    GameObject& level = s.CreateObject(fmt::format("Level{}", n + 1), &root);
    auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
    stats.winCash = t.winCash;
    stats.missionText = t.missionText;
    GameObject& anim = s.CreateObject("OpeningCutScene", &level);
    stats.animParent = &anim;
    for (size_t i = 0; i < t.intro.size(); ++i) {
      GameObject& shot = BuildShot(s, anim, city, t.intro[i], fmt::format("Shot{}", i));
      stats.animScene.emplace_back(&shot);
      stats.scenesTime.push_back(t.intro[i].seconds);
    }
    GameObject& objectives = s.CreateObject("Objectives", &level);
    for (size_t i = 0; i < t.objectives.size(); ++i) {
      GameObject& o = BuildObjective(s, objectives, city, t.objectives[i], static_cast<int>(i), tank, heli, manager, hud);
      if (auto* flag = o.GetComponent<game_b::VehicleObjectiveFlag>()) flag->level = &stats;
      stats.mainObjectives.emplace_back(&o);
    }
    if (t.fighting) MakeFightingLevel(level, t, city, fight, stats.mainObjectives, hud);
    level.SetActive(false);  // the manager shows the live one
  }
}

GameObject& BuildMainCamera(Scene& s) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({0, 3, -5});
  cam.transform().SetEulerAngles({8, 0, 0});  // the follow camera starts looking a little down
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 800;
  c.backgroundColor = Color::Rgb(150, 180, 215);
  c.cullingMask &= ~(1u << kMapIconLayer);  // the map icon is for the maps
  cam.AddComponent<AudioListener>();
  auto& onFoot = cam.AddComponent<game_b::PELMO_PlayerCamera>();
  onFoot.lineOfSightMask = fight::kCameraObstacles;
  onFoot.targetOffset = {0.4, 1.6, 0};
  onFoot.cameraDistance = 2.8;
  cam.AddComponent<AimFraming>();
  CarFollowCamera& tankCam = cam.AddComponent<CarFollowCamera>();
  tankCam.distance = 9;
  tankCam.height = 4;
  tankCam.obstacleMask = CityLayout::kLineOfSightMask;
  tankCam.SetEnabled(false);
  auto& heliCam = cam.AddComponent<game_b::CameraSmoothFollow>();
  heliCam.obstacleMask = CityLayout::kLineOfSightMask;
  heliCam.SetEnabled(false);
  // Cars and the motorbike: boarding switches it on and hands it the vehicle's views.
  auto& carCam = cam.AddComponent<game_b::PELMO_VehicleCamera>();
  carCam.lineOfSightMask = CityLayout::kLineOfSightMask;
  carCam.SetEnabled(false);
  return cam;
}

// ---- the HUD ----

// On-screen controls draw themselves, and only in the touch scheme.
GameObject& BuildDialog(Scene& s, GameObject& canvas, const char* name, const char* title, Color titleColor) {
  GameObject& shade = MakeFill(s, canvas, name, Color::Rgb(6, 7, 10, 170));
  GameObject& box = MakeBox(s, shade, "Panel", {0.5, 0.5}, {0, 0}, {640, 420}, kPanel);
  MakeLabel(s, box, "Title", title, {0.5, 1}, {0, -56}, {600, 70}, 52, titleColor).bold = true;
  shade.SetActive(false);
  return shade;
}

GameObject& DialogPanel(GameObject& dialog) { return *dialog.FindChild("Panel"); }

// A cross with a gap and a dot, dark-edged so it reads on sky and on walls alike.
void Crosshair(Scene& s, GameObject& parent) {
  GameObject& o = s.CreateObject("Crosshair", &parent);
  o.AddComponent<UiRect>().Place({0.5, 0.5}, {0, 0}, {80, 80});
  const Color edge = Color::Rgb(10, 10, 12, 170), line = Color::Rgb(255, 255, 255, 240);
  constexpr double kGap = 7, kLength = 16, kWidth = 4, kEdge = 2;
  constexpr double kMid = kGap + kLength / 2;
  struct Bar {
    const char* name;
    Vec2 at, size;
  };
  const Bar bars[] = {{"Up", {0, kMid}, {kWidth, kLength}},
                      {"Down", {0, -kMid}, {kWidth, kLength}},
                      {"Left", {-kMid, 0}, {kLength, kWidth}},
                      {"Right", {kMid, 0}, {kLength, kWidth}},
                      {"Dot", {0, 0}, {kWidth, kWidth}}};
  for (const Bar& b : bars) {
    GameObject& shade =
        MakeBox(s, o, b.name, {0.5, 0.5}, b.at, {b.size.x + 2 * kEdge, b.size.y + 2 * kEdge}, edge);
    MakeBox(s, shade, "Line", {0.5, 0.5}, {0, 0}, b.size, line);
  }
}

// The fight's controls under the on-foot set, off in the levels without a fight (a fighting
// level shows them, and hides the set's own actions): the live objective, the action buttons
// (touch only; the jump among them, where the on-foot one stands, so that a jump is one of the
// fight's actions), and in shooting mode the crosshair with the fire buttons (touch only; the left
// mouse fires in the simple mode). Every character's fight controller gets the parts it shows and
// hides.
FightParts BuildFightControls(Scene& s, GameObject& foot, GameObject& walkActions,
                              game_b::ControlModeSwitch& modeSwitch,
                              const std::vector<Ref<game_b::PELMO_PlayerController>>& fighters) {
  GameObject& fightSet = MakeGroup(s, foot, "FightControls");
  Text& objectiveLabel =
      MakeLabel(s, fightSet, "Objective", "", {0.5, 1}, {0, -22}, {720, 44}, 28, kGold, TextAnchor::MiddleCenter);
  objectiveLabel.bold = true;
  GameObject& actions = MakeGroup(s, fightSet, "ActionButtons");
  // Round the jump button, above the banner advert and clear of the boarding prompts.
  MakeOnScreenButton(s, actions, fight::kJump, "JUMP", {1, 0}, {-40, 40}, {130, 130});
  MakeOnScreenButton(s, actions, "Punch", "PUNCH", {1, 0}, {-190, 95});
  MakeOnScreenButton(s, actions, "Kick", "KICK", {1, 0}, {-40, 190});
  MakeOnScreenButton(s, actions, "RollJump", "ROLL", {1, 0}, {-320, 95});
  MakeOnScreenButton(s, actions, "ShowShootingMode", "AIM", {0, 0}, {40, 290});
  MakeOnScreenButton(s, actions, "SwitchWeapon", "SWAP", {0, 0}, {170, 290});
  actions.SetActive(false);
  modeSwitch.touchOnly.emplace_back(&actions);
  GameObject& shooting = MakeGroup(s, fightSet, "ShootingControls");
  Crosshair(s, shooting);
  GameObject& fireButtons = MakeGroup(s, shooting, "FireButtons");
  GameObject& bullets = MakeOnScreenButton(s, fireButtons, fight::kFireBullet, "FIRE", {1, 0}, {-300, 230}, {150, 150});
  GameObject& missiles = MakeOnScreenButton(s, fireButtons, fight::kFireMissile, "LAUNCH", {1, 0}, {-300, 230}, {150, 150});
  fireButtons.SetActive(false);
  modeSwitch.touchOnly.emplace_back(&fireButtons);
  shooting.SetActive(false);
  auto& mouseFire = fightSet.AddComponent<MouseFire>();
  mouseFire.shootingControls = &shooting;
  mouseFire.bulletFireBtn = &bullets;
  mouseFire.missileFireBtn = &missiles;
  fightSet.SetActive(false);
  for (const Ref<game_b::PELMO_PlayerController>& f : fighters) {
    if (game_b::PELMO_PlayerController* c = f.get()) {
      c->shootingControls = &shooting;
      c->bulletFireBtn = &bullets;
      c->missileFireBtn = &missiles;
    }
  }
  return {fighters, &fightSet, &objectiveLabel, &walkActions};
}

}  // namespace

void BuildGameBGamePlay(Scene& s) {
  BuildCitySun(s);

  const CityLayout city = BuildCity(s);
  RequestCityNavMesh(s, city);
  GameObject& cam = BuildMainCamera(s);

  // The input hub and the mission manager with its sibling shop object.
  GameObject& control = s.CreateObject("GameControl");
  auto& hub = control.AddComponent<game_b::PELMO_GameControl>();
  // The mode follows the app's control scheme (touch on phones, keys on a desktop).
  auto& modeSwitch = control.AddComponent<game_b::ControlModeSwitch>();
  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  m.mainPlayerCam = cam.GetComponent<game_b::PELMO_PlayerCamera>();

  // Vehicles.
  GameObject& tank = BuildTank(s, city.tankPark, city.tankHeading);
  GameObject& heli = BuildHelicopter(s, city.heliPad, city.heliHeading);
  m.tankPlayer = &tank;
  m.heliPlayer = &heli;
  // Drivable cars parked, engines off, in the car park's bays the city left for them.
  const CarBody bodies[] = {CarBody::Hatchback, CarBody::Saloon, CarBody::Pickup};
  // The last bay holds the motorbike.
  for (size_t i = 0; i < city.parkingBays.size(); ++i) {
    const ParkingBay& bay = city.parkingBays[i];
    if (i + 1 == city.parkingBays.size() && i > 0) {
      BuildMotorbike(s, bay.point, bay.yaw, game_b::VehicleStatus::EmptyOff, {Color::Rgb(30, 90, 170)});
    } else {
      BuildCar(s, bodies[i % 3], bay.point, bay.yaw, game_b::VehicleStatus::EmptyOff, {bay.paint});
    }
  }
  // The traffic manager, and the spawner that keeps traffic and pedestrians round the player;
  // civilians walk the pavements of a few blocks.
  GameObject& trafficObj = s.CreateObject("AIController");
  auto& traffic = trafficObj.AddComponent<game_b::PELMO_AIContoller>();
  traffic.playerCamera = cam.GetComponent<game_b::PELMO_PlayerCamera>();
  traffic.vehicleCamera = cam.GetComponent<game_b::PELMO_VehicleCamera>();
  traffic.maxVehicles = kMaxTraffic;
  traffic.maxHumans = kMaxPedestrians;
  traffic.vehicleTemplates = TrafficTemplates();
  traffic.humanTemplates = PedestrianTemplates();
  BuildSpawner(s, cam);
  BuildCivilians(s, city, kCivilianBlocks, kCiviliansPerBlock);

  // Characters and where they may start.
  GameObject& players = s.CreateObject("Players");
  std::vector<Ref<game_b::PELMO_PlayerController>> fighters;
  auto& followCam = *cam.GetComponent<game_b::PELMO_PlayerCamera>();
  for (const CharacterLook& c : kCharacters) {
    GameObject& fig =
        BuildCharacter(s, players, c, city.playerSpawns.empty() ? Vec3{0, 0, 0} : city.playerSpawns.front());
    fighters.emplace_back(&ArmCharacter(s, fig, followCam));
  }
  // The strike triggers never meet the player's own body (nor the sea on its layer).
  if (Physics* physics = Physics::Of(s.engine())) physics->IgnoreLayerCollision(fight::kLimbLayer, fight::kPlayerLayer);
  SetUpRobotLayers(s.engine());
  MapFightKeys(s.engine());
  m.mainPlayers = &players.transform();
  GameObject& spawns = s.CreateObject("PlayerSpawnPoints");
  for (size_t i = 0; i < city.playerSpawns.size(); ++i) {
    GameObject& p = s.CreateObject(fmt::format("Spawn{}", i), &spawns);
    p.transform().SetPosition(city.playerSpawns[i] + Vec3{0, 0.05, 0});
  }
  m.playerSpawnPoints = &spawns.transform();
  // The robots' patrol points, shared by every level: up and down the main street.
  GameObject& wayPoints = s.CreateObject("EnemyWayPoints");
  for (int i = 0; i < 4; ++i) {
    GameObject& p = s.CreateObject(fmt::format("WayPoint{}", i), &wayPoints);
    p.transform().SetPosition(city.centre + Vec3{i % 2 ? 3.0 : -3.0, 0, -10.0 + 12.0 * i});
  }
  m.enemyWayPoints = &wayPoints.transform();
  // The voices the robots give as they fall.
  GameObject& voices = s.CreateObject("DeathVoices");
  AudioSource& voice = voices.AddComponent<AudioSource>();
  voice.playOnEnable = false;
  auto& deathVoices = voices.AddComponent<RandomDeathVOManager>();
  deathVoices.listOFVOs = {Clip(Sound::DeathVoiceGroan), Clip(Sound::DeathVoiceCry), Clip(Sound::DeathVoiceGasp)};
  deathVoices.audio = &voice;

  // The map camera draws the minimap the HUD shows.
  GameObject& mapCamObj = MakeMapCamera(s, kMapTexture, 45, Color::Rgb(40, 70, 110));

  // ---- HUD ----
  GameObject& canvas = MakeCanvas(s, "HUD", 0);
  m.canvas = &canvas;
  GameObject& top = MakeBox(s, canvas, "TopBar", {0, 1}, {16, -16}, {420, 96}, Color::Rgb(16, 18, 24, 190));
  m.levelNo = &MakeLabel(s, top, "LevelNo", "Level: 1", {0, 1}, {16, -8}, {380, 40}, 28, kText, TextAnchor::MiddleLeft);
  GameObject& healthObj = s.CreateObject("Health", &top);
  healthObj.AddComponent<UiRect>().Place({0, 0}, {16, 14}, {388, 24});
  Slider& health = healthObj.AddComponent<Slider>();
  health.color = Color::Rgb(40, 12, 12);
  health.fillColor = Color::Rgb(220, 50, 50);
  health.handle = false;  // a gauge, not a control
  m.healthSlider = &health;
  GameObject& cashBox = MakeBox(s, canvas, "Cash", {1, 1}, {-16, -16}, {260, 56}, Color::Rgb(16, 18, 24, 190));
  MakeBox(s, cashBox, "Icon", {0, 0.5}, {10, 0}, {36, 36}, kGold, "icon_cash");
  m.cashTxt = &MakeLabel(s, cashBox, "Amount", "", {0, 0.5}, {52, 0}, {200, 44}, 28, kGold, TextAnchor::MiddleLeft);
  Button* pauseButton =
      &MakeButton(s, canvas, "Pause", "II", {1, 1}, {-290, -16}, {64, 56}, m, "Pause", {}, kButtonSecondary);
  GameObject& mapFrame = MakeBox(s, canvas, "MiniMap", {1, 1}, {-16, -88}, {200, 200}, Color::Rgb(12, 12, 16, 220));
  MakeBox(s, mapFrame, "Map", {0.5, 0.5}, {0, 0}, {192, 192}, kWhite, kMapTexture);
  MakeBox(s, mapFrame, "You", {0.5, 0.5}, {0, 0}, {12, 12}, kAccent, "round");
  MapCanvas& map = mapFrame.AddComponent<MapCanvas>();
  map.mapCamera = &mapCamObj;
  map.zoom = 90.0 / 192.0;
  map.height = 120;
  m.miniMap = &mapFrame;

  // Boarding prompts: the tank's and the helicopter's door zones show them.
  m.tankEnter = &MakeButton(s, canvas, "OnTankEnter", "ENTER TANK", {1, 0}, {-40, 300}, {240, 80}, m, "OnTankEnter",
                            {}, kGold).gameObject();
  m.heliEnter = &MakeButton(s, canvas, "OnHeliEnter", "ENTER HELI", {1, 0}, {-40, 300}, {240, 80}, m, "OnHeliEnter",
                            {}, kGold).gameObject();
  m.tankEnter->SetActive(false);
  m.heliEnter->SetActive(false);
  // A car's or the motorbike's door: the prompt shows while the player stands at it (F in the
  // simple mode; a press in the touch mode asks to board).
  hub.getInVehicle = &MakeButton(s, canvas, "GetInVehicle", "GET IN  (F)", {1, 0}, {-40, 390}, {240, 80}, hub,
                                 "GetInVehicle", {}, kGold).gameObject();
  hub.getInVehicle->SetActive(false);
  // The touch scheme's way out of a car or off the motorbike, and its camera views (the keys are
  // F and C).
  GameObject& vehicleButtons = MakeGroup(s, canvas, "VehicleButtons");
  hub.getOutVehicle = &MakeButton(s, vehicleButtons, "GetOutVehicle", "GET OUT", {1, 1}, {-16, -370}, {140, 60}, hub,
                                  "GetOutVehicle", {}, kButtonSecondary).gameObject();
  MakeButton(s, vehicleButtons, "CameraSwitch", "VIEW", {1, 1}, {-166, -370}, {120, 60}, hub, "CameraSwitch", {},
             kButtonSecondary);
  modeSwitch.touchOnly.emplace_back(&vehicleButtons);

  // Control set 0: on foot.
  GameObject& foot = MakeGroup(s, canvas, "FootControls");
  GameObject& look = s.CreateObject("LookArea", &foot);
  look.AddComponent<UiRect>().Place({1, 0.5}, {0, 0}, {640, 720});
  look.AddComponent<TouchLookArea>();
  MakeStick(s, foot, "MoveStick", "HorizontalJoystickas", "VerticalJoystickas", {0, 0}, {40, 40});
  GameObject& walkActions = MakeGroup(s, foot, "WalkActions");
  Button& jump = MakeButton(s, walkActions, "Jumping", "JUMP", {1, 0}, {-40, 40}, {130, 130}, hub, "Jumping",
                            {}, Color::Rgb(255, 255, 255, 80));
  modeSwitch.touchOnly.emplace_back(&jump.gameObject());
  const FightParts fightParts = BuildFightControls(s, foot, walkActions, modeSwitch, fighters);
  // Control set 1: the tank.
  GameObject& tankSet = MakeGroup(s, canvas, "TankControls");
  MakeOnScreenButton(s, tankSet, "CarLeft", "<", {0, 0}, {40, 40});
  MakeOnScreenButton(s, tankSet, "CarRight", ">", {0, 0}, {170, 40});
  MakeOnScreenButton(s, tankSet, "CarForward", "GO", {1, 0}, {-40, 170});
  MakeOnScreenButton(s, tankSet, "CarReverse", "BACK", {1, 0}, {-40, 40});
  MakeOnScreenButton(s, tankSet, "FireMissile", "FIRE", {1, 0}, {-170, 100});
  MakeButton(s, tankSet, "OnTankExit", "EXIT", {1, 1}, {-16, -300}, {140, 60}, m, "OnTankExit", {}, kButtonSecondary);
  AddTankFireKey(tankSet);
  tankSet.SetActive(false);
  // Control set 2: the helicopter, with its extra stick.
  GameObject& heliSet = MakeGroup(s, canvas, "HeliControls");
  MakeOnScreenButton(s, heliSet, "HeliUp", "UP", {1, 0}, {-40, 170});
  MakeOnScreenButton(s, heliSet, "HeliDown", "DOWN", {1, 0}, {-40, 40});
  MakeOnScreenButton(s, heliSet, "HeliYawLeft", "<<", {1, 0}, {-300, 40});
  MakeOnScreenButton(s, heliSet, "HeliYawRight", ">>", {1, 0}, {-170, 40});
  MakeButton(s, heliSet, "OnHeliExit", "EXIT", {1, 1}, {-16, -300}, {140, 60}, m, "OnHeliExit", {}, kButtonSecondary);
  heliSet.SetActive(false);
  GameObject& joy = MakeStick(s, canvas, "HeliStick", "HeliHorizontal", "HeliVertical", {0, 0}, {40, 40});
  joy.SetActive(false);
  m.controls = {&foot, &tankSet, &heliSet};
  m.joyStick = &joy;
  // The driving instruments, the cars' pedals and the big map. The on-foot set stays the
  // manager's to switch (it also goes with the tank and the helicopter).
  BuildDrivingHud(s, canvas, {&hub, &modeSwitch, nullptr, &map, &mapFrame, city.centre, 180});

  // ---- dialogs (a canvas above the HUD, so hiding the HUD keeps them) ----
  GameObject& dialogs = MakeCanvas(s, "Dialogs", 10);
  GameObject& mission = MakeFill(s, dialogs, "MissionDialog", Color::Rgb(6, 7, 10, 150));
  GameObject& missionBox = MakeBox(s, mission, "Panel", {0.5, 0.5}, {0, 0}, {820, 400}, kPanel);
  MakeLabel(s, missionBox, "Title", "MISSION", {0.5, 1}, {0, -40}, {700, 50}, 40, kAccent).bold = true;
  Text& missionText = MakeLabel(s, missionBox, "MissionText", "", {0.5, 0.5}, {0, -14}, {740, 220}, 28, kText,
                                TextAnchor::UpperLeft);
  AudioSource& typing = missionText.gameObject().AddComponent<AudioSource>();
  typing.clip = Clip(Sound::TypingTick);
  typing.playOnEnable = false;
  m.missionText = &missionText;
  GameObject& ok = MakeButton(s, missionBox, "DisableMissionDialog", "OK", {0.5, 0}, {0, 24}, {220, 70}, m,
                              "DisableMissionDialog").gameObject();
  ok.SetActive(false);
  m.missionOkBtn = &ok;
  mission.SetActive(false);
  m.missionDialog = &mission;

  GameObject& win = BuildDialog(s, dialogs, "LevelWinDialog", "LEVEL COMPLETE", kGold);
  MakeButton(s, DialogPanel(win), "NextLevel", "NEXT LEVEL", {0.5, 0.5}, {0, 10}, {320, 80}, m, "NextLevel", {}, kGold);
  MakeButton(s, DialogPanel(win), "Restart", "RESTART", {0.5, 0}, {-150, 40}, {240, 70}, m, "Restart");
  MakeButton(s, DialogPanel(win), "Menu", "MENU", {0.5, 0}, {150, 40}, {240, 70}, m, "Menu", {}, kButtonSecondary);
  m.leveWinDialog = &win;
  AddWinReward(s, dialogs, win, DialogPanel(win));
  GameObject& complete = BuildDialog(s, dialogs, "GameCompleteDialog", "THE CITY IS YOURS", kGold);
  MakeLabel(s, DialogPanel(complete), "Text", "Every level won.", {0.5, 0.5}, {0, 20}, {560, 60}, 30);
  MakeButton(s, DialogPanel(complete), "GoBacktoStart", "MENU", {0.5, 0}, {0, 40}, {280, 80}, m, "GoBacktoStart");
  m.gameCompleteDialog = &complete;
  GameObject& lose = BuildDialog(s, dialogs, "LevelLoseDialog", "YOU DIED", kAccent);
  MakeButton(s, DialogPanel(lose), "Restart", "TRY AGAIN", {0.5, 0.5}, {0, 10}, {320, 80}, m, "Restart", {}, kAccent);
  MakeButton(s, DialogPanel(lose), "Menu", "MENU", {0.5, 0}, {0, 40}, {240, 70}, m, "Menu", {}, kButtonSecondary);
  m.leveLoseDialog = &lose;
  GameObject& pause = BuildDialog(s, dialogs, "PauseDialog", "PAUSED", kText);
  Button& resume = MakeButton(s, DialogPanel(pause), "Resume", "RESUME", {0.5, 0.5}, {0, 40}, {320, 80}, m, "Resume");
  MakeButton(s, DialogPanel(pause), "Restart", "RESTART", {0.5, 0}, {-200, 40}, {180, 64}, m, "Restart",
             {}, kButtonSecondary);
  MakeButton(s, DialogPanel(pause), "SkipLevel", "SKIP", {0.5, 0}, {0, 40}, {180, 64}, m, "SkipLevel", {},
             kButtonSecondary);
  MakeButton(s, DialogPanel(pause), "Menu", "MENU", {0.5, 0}, {200, 40}, {180, 64}, m, "Menu", {}, kButtonSecondary);
  Button& mode = MakeButton(s, DialogPanel(pause), "ToggleControlMode", "CONTROLS", {0.5, 0.5}, {0, -50}, {320, 60},
                            modeSwitch, "ToggleControlMode", {}, kButtonSecondary);
  modeSwitch.caption = mode.gameObject().GetComponentInChildren<Text>(true);
  m.pauseDialog = &pause;
  GameObject& loading = MakeFill(s, dialogs, "LoadingDialog", Color::Rgb(8, 9, 14, 245));
  MakeLabel(s, loading, "Text", "Loading...", {0.5, 0.5}, {0, 0}, {600, 60}, 40);
  loading.SetActive(false);
  m.LoadingDailog = &loading;

  // The player's settings from the pause dialog; Escape, Start and Back pause and go back.
  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, DialogPanel(pause), "OpenSettings", "SETTINGS", {1, 1}, {-16, -16}, {150, 50}, settings, "Open", {},
             kButtonSecondary);
  AddCancelRouter(s, &settings,
                  {{&pause, &resume, false},
                   {&loading, nullptr, false},
                   {&win, nullptr, false},
                   {&complete, nullptr, false},
                   {&lose, nullptr, false},
                   {&mission, nullptr, false},
                   {nullptr, pauseButton, true}});

  // The levels last: their objectives refer to the vehicles, the HUD and the manager.
  GameObject& levels = s.CreateObject("Levels");
  BuildLevels(s, levels, city, tank, heli, m, canvas, fightParts);
  m.mainLevels = &levels.transform();
}

}  // namespace lw::content
