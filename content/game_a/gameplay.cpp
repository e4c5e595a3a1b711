// Game A's gameplay scene "KAVO_GamePlay": the harbour district, the walking player on the
// shooter template with its camera, the mission manager with the countdown and the dialogs, the
// eight mission spots and missions built from their table, the vehicles the missions place, the
// tank and the helicopter, and the HUD.

#include "content/common/character_anim.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/game_a/boarding.h"
#include "content/game_a/city.h"
#include "content/game_a/enemies.h"
#include "content/game_a/look.h"
#include "content/game_a/missions.h"
#include "content/game_a/shop.h"
#include "content/game_a/vehicles.h"
#include "content/game_a/weapons.h"
#include "content/scene_list.h"
#include "content/shell/settings_screen.h"
#include "game_a/flow/cut_scene.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/pick_n_drop.h"
#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/touch_input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

using ::lw::game_a::KAVO_GameManager1;
using ::lw::game_a::KAVO_LevelSpot;
using ::lw::game_a::KAVO_LevelStats;
using ::lw::game_a::KAVO_PlayerShootingControls;
using ::lw::game_a::KAVO_Timer;
using ::lw::game_a::KAVO_UIManager;
using ::lw::game_a::MissionCutScene;
using namespace game_a;

constexpr const char* kMapTexture = "game_a_minimap";
constexpr double kCarLaneOffset = 1.75;  // a lane's middle from the ring road's centre-line

// Game A's own look: dusk over the harbour, sodium amber and signal teal on dark steel.
namespace look {
constexpr Color kSky = Color::Rgb(232, 170, 120);
constexpr Color kAmber = Color::Rgb(255, 170, 40);
constexpr Color kTeal = Color::Rgb(40, 190, 180);
constexpr Color kSteel = Color::Rgb(22, 28, 34, 250);
constexpr Color kSteelLight = Color::Rgb(44, 54, 64, 245);
constexpr Color kShade = Color::Rgb(8, 10, 12, 170);
constexpr Color kRed = Color::Rgb(220, 60, 46);
constexpr Color kWhiteText = Color::Rgb(244, 238, 226);
}  // namespace look

// Turns its object about the vertical axis and bobs it, so a spot's marker catches the eye.
class SpotBeacon final : public Behaviour {
  LW_BEHAVIOUR(SpotBeacon)
 public:
  double degreesPerSecond = 60;
  double bob = 0.25;
  double baseHeight = 2.6;
  void OnFrame() override {
    t_ += time().frameTime();
    transform().Rotate({0, degreesPerSecond * time().frameTime(), 0}, Space::World);
    Vec3 p = transform().localPosition();
    p.y = baseHeight + bob * std::sin(t_ * 2.0);
    transform().SetLocalPosition(p);
  }
  static void Describe(ClassBuilder<SpotBeacon>& c) { c.Field("degreesPerSecond", &SpotBeacon::degreesPerSecond); }

 private:
  double t_ = 0;
};

Vec3 V(const double (&a)[3]) { return {a[0], a[1], a[2]}; }

Vec3 AnchorPoint(const HarbourLayout& city, Anchor a, int index, int mission) {
  auto pick = [](const auto& list, int i, const Vec3& fallback) {
    return i >= 0 && i < static_cast<int>(list.size()) ? Vec3(list[i]) : fallback;
  };
  switch (a) {
    case Anchor::Spot:
      return pick(city.missionSpots, index >= 0 ? index : mission, city.centre);
    case Anchor::Group:
      return index >= 0 && index < static_cast<int>(city.enemyGroups.size()) && !city.enemyGroups[index].stands.empty()
                 ? city.enemyGroups[index].stands[0]
                 : city.centre;
    case Anchor::Drop:
      return pick(city.dropPoints, index, city.centre);
    case Anchor::Centre:
      return city.centre;
  }
  return city.centre;
}

// ---------------------------------------------------------------- the player and the camera

GameObject& BuildPlayer(Scene& s, const HarbourLayout& city) {
  // A dock worker turned enforcer: work jacket, dark jeans, a knit cap.
  const FigureLook worker{Color::Rgb(214, 120, 40), Color::Rgb(34, 40, 58), Color::Rgb(205, 150, 110),
                          Color::Rgb(30, 60, 70)};
  GameObject& fig = MakeFigure(s, "Player", worker);
  fig.SetTag("Player");
  // Its own shots and the enemies' bullets look through the body; bullets meet its hit zone.
  fig.SetLayer(kPlayerBodyLayer);
  fig.transform().SetPosition(city.playerSpawn.position + Vec3{0, 0.05, 0});
  fig.transform().SetEulerAngles({0, city.playerSpawn.heading, 0});
  Rigidbody& body = fig.AddComponent<Rigidbody>();
  body.mass = 75;
  CapsuleCollider& capsule = fig.AddComponent<CapsuleCollider>();
  capsule.height = 1.8;
  capsule.radius = 0.3;
  capsule.center = {0, 0.9, 0};
  GameObject& zone = s.CreateObject("HitZone", &fig);
  zone.SetTag("Player");
  zone.SetLayer(kIgnoreRaycastLayer);
  CapsuleCollider& hitZone = zone.AddComponent<CapsuleCollider>();
  hitZone.isTrigger = true;
  hitZone.height = 1.9;
  hitZone.radius = 0.5;
  hitZone.center = {0, 0.95, 0};
  auto controller = MakeCharacterAnimatorController();
  // Game A's manager names the death trigger "Dead".
  controller->AddTrigger("Dead");
  controller->layers[0].AddAnyStateTransition(character_anim::kDeath).If("Dead").NoSelf();
  // The shooting controls raise the guns with "BulletShooting" and the bazooka with
  // "BazookaShooting", on the upper-body layer.
  controller->AddBool("BulletShooting");
  controller->AddBool("BazookaShooting");
  for (AnimatorLayer& layer : controller->layers) {
    if (layer.name != character_anim::kShootingLayer) continue;
    layer.defaultWeight = 1;
    // Game A has no shooting mode: the pose follows the two bools alone.
    std::erase_if(layer.transitions, [](const AnimatorTransition& t) { return t.from.empty(); });
    layer.AddTransition(character_anim::kLowered, character_anim::kFire).If("BulletShooting").Duration(0.08);
    layer.AddTransition(character_anim::kLowered, character_anim::kBazookaIdle).If("BazookaShooting").Duration(0.2);
    layer.AddTransition(character_anim::kFire, character_anim::kLowered).IfNot("BulletShooting").Duration(0.2);
    layer.AddTransition(character_anim::kBazookaIdle, character_anim::kLowered).IfNot("BazookaShooting").Duration(0.2);
  }
  Animator& anim = fig.AddComponent<Animator>();
  anim.controller = controller;
  fig.AddComponent<ShooterCharacter>();
  return fig;
}

GameObject& BuildMainCamera(Scene& s, GameObject& player) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition(player.transform().position() + Vec3{0, 2.5, -4.5});
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 900;
  c.backgroundColor = look::kSky;
  cam.AddComponent<AudioListener>();
  // The background sound: the harbour's low pad, quiet under the game.
  AudioSource& music = cam.AddComponent<AudioSource>();
  music.clip = Clip(Sound::AmbientPad);
  music.loop = true;
  music.volume = 0.35;
  music.playOnEnable = false;
  music.music = true;
  ShooterCamera& follow = cam.AddComponent<ShooterCamera>();
  follow.SetTarget(&player.transform());
  // Aiming looks over the right shoulder: close in, the body at the left edge of the view and the
  // crosshair in the middle on open ground, level with the orbit so the shots go where it points.
  follow.aimDistance = KAVO_PlayerShootingControls::kShootingDistance;
  follow.aimShoulderOffset = 0.7;
  follow.aimHeight = 0.2;
  follow.aimFieldOfView = 55;
  CarFollowCamera& carCam = cam.AddComponent<CarFollowCamera>();
  carCam.distance = 8;
  carCam.height = 3.2;
  carCam.SetEnabled(false);
  return cam;
}

// ---------------------------------------------------------------- spots and missions

GameObject& BuildSpot(Scene& s, GameObject& parent, int index, const Vec3& at, const MissionData& mission) {
  GameObject& spot = s.CreateObject(fmt::format("Spot{}", index), &parent);
  spot.transform().SetPosition(at);
  SphereCollider& zone = spot.AddComponent<SphereCollider>();
  zone.radius = 1.6;
  zone.center = {0, 1, 0};
  zone.isTrigger = true;
  auto& ls = spot.AddComponent<KAVO_LevelSpot>();
  ls.MissionDesc = mission.statement;
  ls.LinkedLevel = index;
  const Color glow = index == KAVO_GameManager1::kLockedLevel ? look::kRed : look::kAmber;
  GameObject& ring = MakeShape(s, "Ring", PrimitiveMesh::Cylinder, {0, 0.03, 0}, {3.2, 0.02, 3.2}, glow, &spot);
  ring.GetComponent<MeshRenderer>()->material.emissive = true;
  ring.GetComponent<MeshRenderer>()->castShadows = false;
  GameObject& inner = MakeShape(s, "Inner", PrimitiveMesh::Cylinder, {0, 0.04, 0}, {2.5, 0.02, 2.5},
                                Color::Rgb(30, 24, 16), &spot);
  inner.GetComponent<MeshRenderer>()->castShadows = false;
  GameObject& beacon = s.CreateObject("Beacon", &spot);
  beacon.transform().SetLocalPosition({0, 2.6, 0});
  GameObject& gem = MakeShape(s, "Gem", PrimitiveMesh::Box, {0, 0, 0}, {0.55, 0.55, 0.55}, glow, &beacon);
  gem.transform().SetLocalEulerAngles({45, 0, 45});
  gem.GetComponent<MeshRenderer>()->material.emissive = true;
  beacon.AddComponent<SpotBeacon>();
  GameObject& lamp = s.CreateObject("Glow", &spot);
  lamp.transform().SetLocalPosition({0, 1.5, 0});
  Light& light = lamp.AddComponent<Light>();
  light.color = glow;
  light.range = 7;
  light.intensity = 1.6;
  MapMarker& marker = spot.AddComponent<MapMarker>();
  marker.icon = "round";
  marker.color = glow;
  return spot;
}

GameObject& BuildShot(Scene& s, GameObject& parent, const char* name, const ShotData& shot, const HarbourLayout& city,
                      int mission, bool closes, GameObject& captionBar, Text& caption) {
  GameObject& o = s.CreateObject(name, &parent);
  GameObject& camObj = s.CreateObject("Camera", &o);
  Camera& cam = camObj.AddComponent<Camera>();
  cam.depth = 5;  // above the main camera while it shows
  cam.farClipPlane = 900;
  cam.backgroundColor = look::kSky;
  const Vec3 at = AnchorPoint(city, shot.anchor, shot.index, mission);
  auto& cut = o.AddComponent<MissionCutScene>();
  cut.shotCamera = &camObj.transform();
  cut.fromPosition = at + V(shot.eye);
  cut.toPosition = at + V(shot.eye2);
  cut.lookAt = at + V(shot.look);
  cut.length = shot.seconds;
  cut.closesObjective = closes;
  cut.caption = shot.caption ? shot.caption : "";
  cut.captionBar = &captionBar;
  cut.captionLabel = &caption;
  if (shot.speaker) {
    // The harbour master: grey coat, flat cap, turned to face the middle of the shot.
    const FigureLook boss{Color::Rgb(96, 96, 100), Color::Rgb(40, 40, 44), Color::Rgb(200, 150, 120),
                          Color::Rgb(150, 150, 150)};
    GameObject& fig = MakeFigure(s, shot.speaker, boss, &o);
    const Vec3 stand = at + V(shot.speakerAt);
    fig.transform().SetPosition(stand);
    const Vec3 face = at - stand;
    if (face.x != 0 || face.z != 0) fig.transform().SetEulerAngles({0, std::atan2(face.x, face.z) * kRad2Deg, 0});
  }
  return o;
}

// A drop point's look: a teal ring on the road and a post with a light, seen from a car.
void DropPointLook(Scene& s, GameObject& o) {
  GameObject& ring = MakeShape(s, "Ring", PrimitiveMesh::Cylinder, {0, 0.03, 0}, {6, 0.02, 6}, look::kTeal, &o);
  ring.GetComponent<MeshRenderer>()->material.emissive = true;
  ring.GetComponent<MeshRenderer>()->castShadows = false;
  MakeShape(s, "Post", PrimitiveMesh::Cylinder, {3.2, 1.5, 0}, {0.15, 1.5, 0.15}, Color::Rgb(60, 64, 70), &o);
  GameObject& head = MakeShape(s, "Lamp", PrimitiveMesh::Sphere, {3.2, 3.1, 0}, {0.4, 0.4, 0.4}, look::kTeal, &o);
  head.GetComponent<MeshRenderer>()->material.emissive = true;
  MapMarker& marker = o.AddComponent<MapMarker>();
  marker.icon = "round";
  marker.color = look::kTeal;
}

// A delivery point's trigger: the player's car entering it parks there and completes the objective.
void MakeDeliveryPoint(GameObject& o) {
  o.SetLayer(kIgnoreRaycastLayer);
  BoxCollider& zone = o.AddComponent<BoxCollider>();
  zone.isTrigger = true;
  zone.size = {5, 3, 5};
  zone.center = {0, 1.5, 0};
  o.AddComponent<::lw::game_a::KAVO_PickNDrop>();
}

// The pick-up scene: the companion waiting at the kerb (child 0) and the shot that watches her get
// into the car (child 1); hidden until a car reaches the pick-up point.
GameObject& BuildPickUpScene(Scene& s, const HarbourLayout& city) {
  GameObject& scene = s.CreateObject("PickDropScene0");
  const FigureLook accountant{Color::Rgb(236, 236, 230), Color::Rgb(60, 40, 60), Color::Rgb(230, 185, 150),
                              Color::Rgb(110, 50, 30)};
  GameObject& friendFig = MakeFigure(s, "Companion", accountant, &scene);
  friendFig.transform().SetPosition(city.pickupPoint);
  friendFig.transform().SetEulerAngles({0, 90, 0});  // facing the road
  GameObject& camObj = s.CreateObject("Camera", &scene);
  camObj.transform().SetPosition(city.pickupPoint + Vec3{-7, 3, 7});
  camObj.transform().SetRotation(math::LookRotation(city.pickupPoint + Vec3{0, 1, 0} - camObj.transform().position()));
  Camera& cam = camObj.AddComponent<Camera>();
  cam.depth = 5;
  cam.farClipPlane = 900;
  cam.backgroundColor = look::kSky;
  scene.SetActive(false);
  return scene;
}

const char* TargetName(TargetKind k) {
  switch (k) {
    case TargetKind::Gunman:
      return "Gunman";
    case TargetKind::EnemyCar:
      return "EnemyCar";
    case TargetKind::EnemyHeli:
      return "EnemyHeli";
  }
  return "Target";
}

// The route point nearest a place.
int NearestPoint(const std::vector<Ref<Transform>>& route, const Vec3& at) {
  int best = 0;
  double bestDistance = kInfinity;
  for (size_t i = 0; i < route.size(); ++i) {
    if (!route[i]) continue;
    const double d = math::Distance(route[i]->position(), at);
    if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
  }
  return best;
}

GameObject& BuildObjective(Scene& s, GameObject& mission, const ObjectiveData& o, const HarbourLayout& city,
                           const std::vector<Ref<Transform>>& carRoute, int missionIndex, GameObject& captionBar,
                           Text& caption) {
  switch (o.kind) {
    case ObjectiveKind::CutScene:
      return BuildShot(s, mission, o.title, o.shot, city, missionIndex, true, captionBar, caption);
    case ObjectiveKind::Group: {
      GameObject& group = s.CreateObject(o.title, &mission);
      const bool known = o.place >= 0 && o.place < static_cast<int>(city.enemyGroups.size());
      const std::vector<Vec3> none;
      const std::vector<Vec3>& stands = known ? city.enemyGroups[o.place].stands : none;
      // A group's cars drive the ring road as a convoy, its head on the lane nearest the group.
      const int n = static_cast<int>(carRoute.size());
      const int head = NearestPoint(carRoute, stands.empty() ? city.centre : stands[0]);
      int cars = 0, helis = 0;
      for (size_t i = 0; i < o.targets.size(); ++i) {
        const std::string name = fmt::format("{}{}", TargetName(o.targets[i]), i);
        // More targets than stands: the extra ones stand a pace aside.
        const size_t round = stands.empty() ? 0 : i / stands.size();
        const Vec3 at = (stands.empty() ? city.centre : stands[i % stands.size()]) + Vec3{1.5 * round, 0, 1.5 * round};
        // Every target faces the harbour's middle, where the player comes from.
        const Vec3 face = city.centre - at;
        const double heading = face.x != 0 || face.z != 0 ? std::atan2(face.x, face.z) * kRad2Deg : 0;
        switch (o.targets[i]) {
          case TargetKind::Gunman:
            BuildKavoGunman(s, group, name, at, heading);
            break;
          case TargetKind::EnemyCar:
            if (n >= 2) {
              BuildKavoDrivenEnemyCar(s, group, name, carRoute, ((head - enemy_tuning::kConvoyGap * cars) % n + n) % n);
            } else {
              BuildKavoEnemyCar(s, group, name, at, heading);
            }
            ++cars;
            break;
          case TargetKind::EnemyHeli:
            // Air targets circle above the group's ground point, each pair on opposite sides.
            BuildKavoEnemyHeli(s, group, name, at + Vec3{0, 25, 0}, 180.0 * helis++);
            break;
        }
      }
      return group;
    }
    case ObjectiveKind::PickUp: {
      // On the road beside the waiting companion, heading as traffic there does: the car that
      // reaches it is parked right there.
      GameObject& pick = s.CreateObject(o.title, &mission);
      pick.transform().SetPosition(city.pickupStop.position);
      pick.transform().SetEulerAngles({0, city.pickupStop.heading, 0});
      DropPointLook(s, pick);
      MakeDeliveryPoint(pick);
      return pick;
    }
    case ObjectiveKind::Drop: {
      GameObject& drop = s.CreateObject(o.title, &mission);
      const bool known = o.place >= 0 && o.place < static_cast<int>(city.dropPoints.size());
      drop.transform().SetPosition(known ? city.dropPoints[o.place] : city.centre);
      DropPointLook(s, drop);
      MakeDeliveryPoint(drop);
      return drop;
    }
    case ObjectiveKind::BoardCar:
    case ObjectiveKind::BoardTank:
    case ObjectiveKind::BoardHeli:
      return s.CreateObject(o.title, &mission);
  }
  return s.CreateObject(o.title, &mission);
}

void BuildMissions(Scene& s, KAVO_GameManager1& m, const HarbourLayout& city, GameObject& captionBar, Text& caption) {
  // The enemy cars' loop: the ring road's right-hand lane, driven anticlockwise.
  const std::vector<Ref<Transform>> carRoute = BuildCarRoute(s, "EnemyCarRoute", city.ringRoad, kCarLaneOffset);
  GameObject& levels = s.CreateObject("Levels");
  GameObject& spots = s.CreateObject("LevelSpots");
  const std::vector<MissionData>& table = Missions();
  for (size_t n = 0; n < table.size(); ++n) {
    const MissionData& data = table[n];
    const int index = static_cast<int>(n);
    const Vec3 spotAt = n < city.missionSpots.size() ? city.missionSpots[n] : city.centre;
    BuildSpot(s, spots, index, spotAt, data);

    GameObject& mission = s.CreateObject(fmt::format("{} {}", n, data.title), &levels);
    auto& stats = mission.AddComponent<KAVO_LevelStats>();
    stats.levelPoints = data.reward;
    stats.levelTime = data.countdown;
    if (!data.preMission.empty()) {
      GameObject& anim = s.CreateObject("PreMission", &mission);
      for (size_t k = 0; k < data.preMission.size(); ++k) {
        GameObject& stage = BuildShot(s, anim, fmt::format("Stage{}", k).c_str(), data.preMission[k], city, index,
                                      false, captionBar, caption);
        stage.SetActive(k == 0);
      }
      anim.SetActive(false);
      stats.levelAnim = &anim;
      stats.animLength = data.preMission[0].seconds;
    }
    for (size_t k = 0; k < data.vehicles.size(); ++k) {
      // A marker's name is the vehicle's index in otherVehicles.
      GameObject& marker = s.CreateObject(fmt::format("{}", data.vehicles[k]), &mission);
      const size_t place = (n + k) % std::max<size_t>(1, city.vehicleMarkers.size());
      if (place < city.vehicleMarkers.size()) {
        marker.transform().SetPosition(city.vehicleMarkers[place].position);
        marker.transform().SetEulerAngles({0, city.vehicleMarkers[place].heading, 0});
      }
      stats.otherVehiclePos.emplace_back(&marker);
    }
    for (size_t k = 0; k < data.objectives.size(); ++k) {
      GameObject& o = BuildObjective(s, mission, data.objectives[k], city, carRoute, index, captionBar, caption);
      o.SetActive(k == 0);  // later objectives are switched on one by one
      stats.levelObjectives.emplace_back(&o);
    }
    mission.SetActive(false);
  }
  m.Levels = &levels;
  m.LevelSpots = &spots;
}

// ---------------------------------------------------------------- HUD and dialogs

GameObject& Panel(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject& box = MakeBox(s, parent, name, anchor, pos, size, look::kSteel);
  // A thin amber edge along the top: game A's panels all carry it.
  MakeBox(s, box, "Edge", {0.5, 1}, {0, 0}, {size.x, 4}, look::kAmber);
  return box;
}

GameObject& Dialog(Scene& s, GameObject& canvas, const char* name, const char* title, Color titleColor, Vec2 size) {
  GameObject& shade = MakeFill(s, canvas, name, look::kShade);
  GameObject& box = Panel(s, shade, "Panel", {0.5, 0.5}, {0, 0}, size);
  MakeLabel(s, box, "Title", title, {0.5, 1}, {0, -48}, {size.x - 40, 60}, 44, titleColor).bold = true;
  shade.SetActive(false);
  return shade;
}

GameObject& PanelOf(GameObject& dialog) { return *dialog.FindChild("Panel"); }

}  // namespace

void BuildGameAGamePlay(Scene& s) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({32, 60, 0});  // low evening sun from the west over the water
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;
  light.intensity = 1.05;
  light.color = Color::Rgb(255, 214, 170);

  const HarbourLayout city = BuildHarbourCity(s);
  GameObject& player = BuildPlayer(s, city);
  // The look input samples before the camera places the view.
  GameObject& lookInput = BuildKavoLookInput(s);
  GameObject& cam = BuildMainCamera(s, player);
  player.GetComponent<ShooterCharacter>()->cameraTransform = &cam.transform();

  // ---- the manager, the countdown and the dialogs, on one object ----
  GameObject& managerObj = s.CreateObject("GameManager");
  AudioSource& click = managerObj.AddComponent<AudioSource>();
  click.clip = Clip(Sound::UiClick);
  click.playOnEnable = false;
  auto& timer = managerObj.AddComponent<KAVO_Timer>();
  auto& ui = managerObj.AddComponent<KAVO_UIManager>();
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  m.playerChar = &player;
  m.mainCam = &cam;

  // ---- vehicles the missions place, the tank and the helicopter ----
  const KavoCarLook paints[] = {{Color::Rgb(30, 120, 130), Color::Rgb(20, 22, 26)},
                                {Color::Rgb(176, 64, 40), Color::Rgb(40, 36, 30)}};
  std::vector<GameObject*> cars;
  for (size_t i = 0; i < std::size(kOtherVehicleNames); ++i) {
    GameObject& car = BuildKavoCar(s, kOtherVehicleNames[i], paints[i % 2], i == 1);
    car.SetActive(false);  // a mission switches it on where it wants it
    m.otherVehicles.emplace_back(&car);
    cars.push_back(&car);
  }
  GameObject& tank = BuildKavoTank(s, city.tankPark.position, city.tankPark.heading);
  GameObject& heli = BuildKavoHelicopter(s, city.heliPad.position, city.heliPad.heading);

  ui.animPickDropPoint = {&BuildPickUpScene(s, city)};

  // The map camera draws the minimap the HUD shows.
  GameObject& mapCamObj = MakeMapCamera(s, kMapTexture, 60, Color::Rgb(20, 60, 70));

  // ---- HUD: four groups; 2 and 3 also show while driving ----
  GameObject& hud = MakeCanvas(s, "HUD", 0);
  // On foot: the stick and look area, and the weapons (moved in below); hidden on board.
  GameObject& onFoot = MakeGroup(s, hud, "OnFoot");
  GameObject& footGroup = MakeGroup(s, onFoot, "FootControls");
  GameObject& lookArea = s.CreateObject("LookArea", &footGroup);
  lookArea.AddComponent<UiRect>().Place({1, 0.5}, {0, 0}, {640, 720});
  WireKavoLookInput(s, lookInput, player, cam, lookArea);
  MakeStick(s, footGroup, "MoveStick", "MoveHorizontal", "MoveVertical", {0, 0}, {40, 40});
  GameObject& actions = MakeGroup(s, hud, "Actions");
  MakeOnScreenButton(s, actions, "Jump", "JUMP", {1, 0}, {-40, 40}, {120, 120});
  MakeOnScreenButton(s, actions, "Crouch", "DUCK", {1, 0}, {-180, 40}, {100, 100});
  GameObject& status = MakeGroup(s, hud, "Status");
  GameObject& healthBox = Panel(s, status, "HealthPanel", {0, 1}, {16, -16}, {360, 64});
  MakeLabel(s, healthBox, "Label", "HEALTH", {0, 1}, {14, -8}, {200, 24}, 20, look::kAmber, TextAnchor::MiddleLeft);
  GameObject& healthObj = s.CreateObject("Health", &healthBox);
  healthObj.AddComponent<UiRect>().Place({0, 0}, {14, 10}, {332, 20});
  Slider& health = healthObj.AddComponent<Slider>();
  health.maxValue = KAVO_GameManager1::kFullHealth;
  health.color = Color::Rgb(40, 16, 12);
  health.fillColor = Color::Rgb(230, 80, 40);
  health.handle = false;
  m.HealthSlider = &health;
  GameObject& clock = Panel(s, status, "Countdown", {0.5, 1}, {0, -16}, {340, 70});
  GameObject& timeObj = s.CreateObject("TimeLeft", &clock);
  timeObj.AddComponent<UiRect>().Place({0, 0}, {14, 10}, {230, 18});
  Slider& timeSlider = timeObj.AddComponent<Slider>();
  timeSlider.color = Color::Rgb(12, 30, 32);
  timeSlider.fillColor = look::kTeal;
  timeSlider.handle = false;
  timer.timeSlider = &timeSlider;
  timer.timeText = &MakeLabel(s, clock, "Clock", "--:--", {1, 0.5}, {-12, -2}, {90, 50}, 34, look::kWhiteText,
                              TextAnchor::MiddleRight);
  MakeLabel(s, clock, "Label", "TIME", {0, 1}, {14, -6}, {200, 24}, 20, look::kTeal, TextAnchor::MiddleLeft);
  GameObject& cashBox = Panel(s, status, "CashPanel", {1, 1}, {-16, -16}, {250, 56});
  MakeLabel(s, cashBox, "Sign", "$", {0, 0.5}, {14, 0}, {30, 44}, 32, look::kAmber);
  ui.AvailableCashText.emplace_back(&MakeLabel(s, cashBox, "Amount", "", {0, 0.5}, {48, 0}, {190, 44}, 30,
                                               look::kWhiteText, TextAnchor::MiddleLeft));
  GameObject& mapGroup = MakeGroup(s, hud, "MapAndPause");
  GameObject& mapFrame = Panel(s, mapGroup, "MiniMap", {0, 1}, {16, -96}, {210, 210});
  MakeBox(s, mapFrame, "Map", {0.5, 0.5}, {0, -2}, {200, 200}, kWhite, kMapTexture);
  MakeBox(s, mapFrame, "You", {0.5, 0.5}, {0, -2}, {12, 12}, look::kAmber, "round");
  MapCanvas& map = mapFrame.AddComponent<MapCanvas>();
  map.mapCamera = &mapCamObj;
  map.zoom = 120.0 / 200.0;
  map.height = 150;
  m.miniMap = &mapFrame;
  Button* pauseButton =
      &MakeButton(s, mapGroup, "OnPause", "II", {1, 1}, {-280, -16}, {60, 56}, ui, "OnPause", {}, look::kSteelLight);
  // The weapons: in the player's hand, and their buttons, fire button and counters on the HUD (a
  // group of its own, shown on foot only).
  auto& shooting = ArmKavoPlayer(s, player, cam, hud);
  player.AddComponent<KavoWeaponKeys>();
  MapKavoFightKeys(s.engine());
  SetUpKavoFightLayers(s.engine());
  GameObject* weaponsGroup = hud.FindChild("Weapons");
  if (weaponsGroup) weaponsGroup->SetParent(&onFoot);
  m.disableCanvas = {&footGroup, &actions, &status, &mapGroup};
  if (weaponsGroup) m.disableCanvas.emplace_back(weaponsGroup);
  m.disableShoot = {shooting.fireButton};
  // The driving controls of the car-controller package; shown while a car is driven.
  GameObject& carControls = MakeGroup(s, hud, "CarControls");
  MakeOnScreenButton(s, carControls, "CarLeft", "<", {0, 0}, {40, 40});
  MakeOnScreenButton(s, carControls, "CarRight", ">", {0, 0}, {170, 40});
  MakeOnScreenButton(s, carControls, "CarForward", "GAS", {1, 0}, {-40, 170});
  MakeOnScreenButton(s, carControls, "CarReverse", "BRAKE", {1, 0}, {-40, 40});
  carControls.SetActive(false);
  m.carControls = &carControls;

  // ---- dialogs, on a canvas above the HUD so hiding the HUD keeps them ----
  GameObject& dialogs = MakeCanvas(s, "Dialogs", 10);
  // The cut-scenes' letterbox bars and caption.
  GameObject& captionBar = MakeGroup(s, dialogs, "CutSceneBars");
  GameObject& top = MakeBox(s, captionBar, "Top", {0.5, 1}, {0, 0}, {1280, 100}, Color::Rgb(0, 0, 0, 255));
  MakeBox(s, captionBar, "Bottom", {0.5, 0}, {0, 0}, {1280, 100}, Color::Rgb(0, 0, 0, 255));
  Text& caption = MakeLabel(s, top, "Caption", "", {0.5, 0.5}, {0, 0}, {1160, 80}, 28, look::kWhiteText);
  captionBar.SetActive(false);

  GameObject& statement = Dialog(s, dialogs, "MissionStatement", "NEW JOB", look::kAmber, {760, 500});
  ui.missionText = &MakeLabel(s, PanelOf(statement), "Text", "", {0.5, 0.5}, {0, -10}, {680, 250}, 26,
                              look::kWhiteText, TextAnchor::UpperLeft);
  MakeButton(s, PanelOf(statement), "AcceptMission", "ACCEPT", {0.5, 0}, {-150, 36}, {250, 72}, m, "AcceptMission",
             {}, Color::Rgb(214, 130, 20));
  Button& notNow = MakeButton(s, PanelOf(statement), "CancelMission", "NOT NOW", {0.5, 0}, {150, 36}, {250, 72}, m, "CancelMission",
             {}, look::kSteelLight);
  ui.missionStatementDialog = &statement;

  // The win dialog's child 1 carries the reward line.
  GameObject& win = MakeFill(s, dialogs, "GameWin", look::kShade);
  GameObject& winBox = Panel(s, win, "Panel", {0.5, 0.5}, {0, 0}, {640, 420});
  MakeLabel(s, winBox, "Title", "JOB DONE", {0.5, 1}, {0, -48}, {600, 60}, 48, look::kAmber).bold = true;
  MakeLabel(s, win, "Earned", "", {0.5, 0.5}, {0, 30}, {600, 50}, 30, look::kWhiteText);
  MakeButton(s, winBox, "ResumeAfterGameWin", "CONTINUE", {0.5, 0.5}, {0, -50}, {300, 72}, ui, "ResumeAfterGameWin",
             {}, Color::Rgb(214, 130, 20));
  MakeButton(s, winBox, "OnRestart", "RESTART", {0.5, 0}, {-140, 30}, {230, 64}, ui, "OnRestart", {},
             look::kSteelLight);
  MakeButton(s, winBox, "MainMenu", "MENU", {0.5, 0}, {140, 30}, {230, 64}, ui, "MainMenu", {}, look::kSteelLight);
  win.SetActive(false);
  ui.gameWinDailog = &win;
  GameObject& lose = Dialog(s, dialogs, "GameLose", "JOB FAILED", look::kRed, {640, 400});
  MakeButton(s, PanelOf(lose), "OnRestart", "TRY AGAIN", {0.5, 0.5}, {0, -10}, {300, 72}, ui, "OnRestart", {},
             look::kRed);
  MakeButton(s, PanelOf(lose), "MainMenu", "MENU", {0.5, 0}, {0, 30}, {230, 64}, ui, "MainMenu", {},
             look::kSteelLight);
  ui.gameLoseDailog = &lose;
  GameObject& pause = Dialog(s, dialogs, "Pause", "PAUSED", look::kWhiteText, {600, 420});
  Button& resume = MakeButton(s, PanelOf(pause), "OnResume", "RESUME", {0.5, 0.5}, {0, 20}, {300, 72}, ui, "OnResume", {},
             Color::Rgb(214, 130, 20));
  MakeButton(s, PanelOf(pause), "OnRestart", "RESTART", {0.5, 0}, {-130, 36}, {220, 64}, ui, "OnRestart", {},
             look::kSteelLight);
  MakeButton(s, PanelOf(pause), "MainMenu", "MENU", {0.5, 0}, {130, 36}, {220, 64}, ui, "MainMenu", {},
             look::kSteelLight);
  ui.pauseDailog = &pause;
  GameObject& installments = Dialog(s, dialogs, "Installments", "THE SEVENTH JOB IS LOCKED", look::kRed, {760, 400});
  MakeLabel(s, PanelOf(installments), "Why", "Marek opens the big score to partners only: pay five installments.",
            {0.5, 0.5}, {0, 40}, {680, 70}, 24, look::kWhiteText);
  ui.remainingInstallmentTxt = &MakeLabel(s, PanelOf(installments), "Remaining", "", {0.5, 0.5}, {0, -30},
                                          {680, 50}, 28, look::kAmber);
  MakeButton(s, PanelOf(installments), "DisableInstallmentDialog", "CLOSE", {0.5, 0}, {0, 30}, {240, 64}, ui,
             "DisableInstallmentDialog", {}, look::kSteelLight);
  ui.installmentDialog = &installments;
  GameObject& loading = MakeFill(s, dialogs, "LoadingDialog", Color::Rgb(10, 12, 14, 250));
  MakeLabel(s, loading, "Text", "LOADING...", {0.5, 0.5}, {0, 0}, {600, 60}, 40, look::kAmber);
  loading.SetActive(false);
  ui.LoadingDailog = &loading;
  ui.LoadingScreen = &loading;

  // The armoury, the story and help, the offers and the intro scenes.
  const ShopScreens shop = BuildKavoShop(s, m, ui, dialogs, status, mapGroup, weaponsGroup, city.centre);

  // The player's settings from the pause dialog; Escape, Start and Back pause and go back.
  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, PanelOf(pause), "OpenSettings", "SETTINGS", {1, 1}, {-16, -16}, {150, 50}, settings, "Open", {},
             look::kSteelLight);
  AddCancelRouter(s, &settings,
                  {{&pause, &resume, false},
                   {&loading, nullptr, false},
                   {&statement, &notNow, false},
                   {&win, nullptr, false},
                   {&lose, nullptr, false},
                   {&installments, nullptr, false},
                   {shop.inventory, shop.inventoryBack, false},
                   {shop.help, shop.helpOk, false},
                   {nullptr, pauseButton, true}});
  ui.gameWin = Clip(Sound::MissionWin);
  ui.gameLose = Clip(Sound::MissionLose);
  ui.stopAudios = {cam.GetComponent<AudioSource>()};

  if (auto* look = lookInput.GetComponent<KavoOrbitLook>()) {
    look->pointerDialogs = {&statement, &win, &lose, &installments};
    for (GameObject* d : shop.dialogs) look->pointerDialogs.emplace_back(d);
  }
  BuildKavoBoarding(s, m, ui, {&player, &cam, &hud, &dialogs, &onFoot, &actions, &carControls, cars, &tank, &heli, city.waterLevel});

  BuildDeathVoices(s);
  BuildMissions(s, m, city, captionBar, caption);
}

}  // namespace lw::content
