#include "content/game_b/driving_hud.h"

#include "content/common/figures.h"
#include "content/common/ui_kit.h"
#include "platform/render/camera.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>

namespace lw::content {

namespace {

using namespace palette;

constexpr const char* kBigMapTexture = "game_b_bigmap";
// The icon floats above the followed object, under the minimap camera and over the roofs.
constexpr double kIconHeight = 80;
constexpr double kBigMapCameraHeight = 250;
constexpr Color kDial = Color::Rgb(24, 26, 32, 235);
constexpr Color kNitro = Color::Rgb(60, 200, 240);

// Keeps the player's map icon over whatever the minimap follows, turned with its heading.
class MapIconFollow final : public Behaviour {
  LW_BEHAVIOUR(MapIconFollow)
 public:
  Ref<MapCanvas> map;
  void OnAfterFrame() override {
    const MapCanvas* m = map.get();
    const GameObject* target = m ? m->followedObject() : nullptr;
    if (!target) return;
    const Transform& t = target->transform();
    transform().SetPosition(t.position() + Vec3{0, kIconHeight, 0});
    transform().SetEulerAngles({0, t.eulerAngles().y, 0});
  }
  static void Describe(ClassBuilder<MapIconFollow>& c) { c.Field("map", &MapIconFollow::map); }
};

// A camera that draws only while its panel shows (the big map costs a view of the whole city).
class CameraWhileShown final : public Behaviour {
  LW_BEHAVIOUR(CameraWhileShown)
 public:
  Ref<Camera> view;
  void OnEnable() override {
    if (Camera* c = view.get()) c->SetEnabled(true);
  }
  void OnDisable() override {
    if (Camera* c = view.get()) c->SetEnabled(false);
  }
  static void Describe(ClassBuilder<CameraWhileShown>& c) { c.Field("view", &CameraWhileShown::view); }
};

Prefab PlayerIconPrefab(MapCanvas* map) {
  Ref<MapCanvas> follow(map);
  return Prefab{"PlayerIcon", [follow](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("PlayerIcon");
                  o.SetLayer(kMapIconLayer);
                  // A disc with a nose: where the player is and which way they face.
                  GameObject& disc = MakeShape(s, "Disc", PrimitiveMesh::Cylinder, {0, 0, 0}, {9, 0.2, 9}, kAccent, &o);
                  GameObject& nose = MakeShape(s, "Nose", PrimitiveMesh::Box, {0, 0, 5.5}, {3.5, 0.2, 4}, kAccent, &o);
                  for (GameObject* part : {&disc, &nose}) {
                    part->SetLayer(kMapIconLayer);
                    if (MeshRenderer* r = part->GetComponent<MeshRenderer>()) {
                      r->castShadows = false;
                      r->material.emissive = true;
                    }
                  }
                  o.AddComponent<MapIconFollow>().map = follow;
                  return o;
                }};
}

// A pedal: holds its operation's value while pressed and puts it back on release.
Button& Pedal(Scene& s, GameObject& parent, const char* name, const char* caption, Vec2 anchor, Vec2 at, Vec2 size,
              game_b::PELMO_GameControl& hub, const char* op, MsgArg down, MsgArg up) {
  Button& b = MakeButton(s, parent, name, caption, anchor, at, size, hub, op, {}, Color::Rgb(255, 255, 255, 80));
  b.onClick.Clear();
  b.onPress.Bind(hub, op, std::move(down));
  b.onRelease.Bind(hub, op, std::move(up));
  return b;
}

// The cluster at the bottom centre: the rev dial with its needle on the left, the gear letter,
// the speed and the nitro bar on the right.
void BuildCluster(Scene& s, GameObject& canvas, game_b::PELMO_GameUI& ui) {
  // Above the banner advert's strip at the bottom centre.
  GameObject& cluster = MakeBox(s, canvas, "Tachometer", {0.5, 0}, {0, 100}, {350, 170}, Color::Rgb(12, 13, 18, 170));
  GameObject& dial = MakeBox(s, cluster, "Dial", {0, 0.5}, {10, 0}, {150, 150}, kDial, "round");
  // A tick and a figure every thousand rpm, where the needle points at that engine speed.
  for (int k = 0; k <= 5; ++k) {
    const double degrees = -game_b::NeedleAngle(1000.0 * k);
    GameObject& tick = s.CreateObject(fmt::format("Tick{}", k).c_str(), &dial);
    UiRect& r = tick.AddComponent<UiRect>();
    r.Place({0.5, 0.5}, {0, 0}, {9, 3});
    r.pivot = {-60.0 / 9, 0.5};  // 60 to 69 out from the centre
    tick.transform().SetEulerAngles({0, 0, degrees});
    tick.AddComponent<Image>().color = k == 5 ? kAccent : kText;
    const double rad = degrees * 3.14159265358979323846 / 180;
    MakeLabel(s, dial, fmt::format("Figure{}", k).c_str(), std::to_string(k), {0.5, 0.5},
              {46 * std::cos(rad), 46 * std::sin(rad)}, {24, 24}, 18, k == 5 ? kAccent : kText);
  }
  MakeLabel(s, dial, "Unit", "x1000", {0.5, 0.5}, {-30, -32}, {60, 20}, 15, Color::Rgb(200, 200, 210));
  GameObject& needleObj = s.CreateObject("Needle", &dial);
  UiRect& needleRect = needleObj.AddComponent<UiRect>();
  needleRect.Place({0.5, 0.5}, {0, 0}, {64, 6});
  needleRect.pivot = {0, 0.5};  // turns about the dial's centre
  Image& needle = needleObj.AddComponent<Image>();
  needle.color = kAccent;
  MakeBox(s, dial, "Hub", {0.5, 0.5}, {0, 0}, {16, 16}, Color::Rgb(200, 200, 210), "round");

  Text& gear = MakeLabel(s, cluster, "Gear", "N", {0, 1}, {176, -10}, {56, 64}, 52, kWhite);
  gear.bold = true;
  Text& speed = MakeLabel(s, cluster, "Speed", "0", {1, 1}, {-14, -6}, {110, 64}, 50, kText, TextAnchor::MiddleRight);
  speed.bold = true;
  MakeLabel(s, cluster, "SpeedCaption", "SPEED", {1, 1}, {-14, -70}, {110, 24}, 18, Color::Rgb(200, 200, 210),
            TextAnchor::MiddleRight);
  MakeLabel(s, cluster, "NitroCaption", "NITRO", {0, 0}, {176, 40}, {80, 24}, 18, Color::Rgb(200, 200, 210),
            TextAnchor::MiddleLeft);
  GameObject& track = MakeBox(s, cluster, "NitroTrack", {0, 0}, {176, 16}, {160, 20}, Color::Rgb(8, 8, 12));
  GameObject& barObj = s.CreateObject("Nitro", &track);
  barObj.AddComponent<UiRect>().Place({0, 0.5}, {3, 0}, {154, 14});  // pivot on the left: it empties leftwards
  Image& bar = barObj.AddComponent<Image>();
  bar.color = kNitro;
  cluster.SetActive(false);

  ui.panels.tachometer = &cluster;
  ui.vehicleUI = {&needle, &bar, &speed, &gear};
}

}  // namespace

game_b::PELMO_GameUI& BuildDrivingHud(Scene& s, GameObject& canvas, const DrivingHudParts& parts) {
  GameObject& hudObj = s.CreateObject("GameUI", &canvas);
  auto& ui = hudObj.AddComponent<game_b::PELMO_GameUI>();
  auto& toggle = hudObj.AddComponent<game_b::BigMapSwitch>();
  toggle.ui = &ui;

  BuildCluster(s, canvas, ui);

  // The driving set: the pedals only in the touch mode (the keys drive in the simple one).
  GameObject& driving = MakeGroup(s, canvas, "VehicleControls");
  if (game_b::PELMO_GameControl* hub = parts.hub) {
    GameObject& pedals = MakeGroup(s, driving, "Pedals");
    Pedal(s, pedals, "VehicleSteer-1", "<", {0, 0}, {40, 40}, {130, 130}, *hub, "VehicleSteer", -1.0f, 0.0f);
    Pedal(s, pedals, "VehicleSteer1", ">", {0, 0}, {190, 40}, {130, 130}, *hub, "VehicleSteer", 1.0f, 0.0f);
    Pedal(s, pedals, "VehicleAccelForward", "GAS", {1, 0}, {-40, 40}, {130, 170}, *hub, "VehicleAccelForward", 1.0f,
          0.0f);
    Pedal(s, pedals, "VehicleAccelBack", "BRAKE", {1, 0}, {-190, 40}, {130, 130}, *hub, "VehicleAccelBack", -1.0f,
          0.0f);
    Pedal(s, pedals, "VehicleShift", "NITRO", {1, 0}, {-40, 230}, {130, 90}, *hub, "VehicleShift", true, false);
    Pedal(s, pedals, "VehicleHandBrake", "HAND", {1, 0}, {-190, 190}, {130, 80}, *hub, "VehicleHandBrake", true,
          false);
    pedals.SetActive(false);  // the mode switch shows them in the touch mode
    if (parts.modeSwitch) parts.modeSwitch->touchOnly.emplace_back(&pedals);
  }
  driving.SetActive(false);

  // Beside the minimap's top left corner, clear of the vehicles' EXIT buttons below it
  // and under the big map, which covers it.
  MakeButton(s, canvas, "OpenBigMap", "MAP", {1, 1}, {-224, -88}, {90, 44}, toggle, "OpenBigMap", {},
             Color::Rgb(40, 44, 60, 220));

  // The big map: its own camera over the city, drawn only while it shows.
  GameObject& camObj = MakeMapCamera(s, kBigMapTexture, parts.bigMapHalfHeight, Color::Rgb(40, 70, 110));
  camObj.SetName("BigMapCamera");
  camObj.transform().SetPosition({parts.bigMapCentre.x, kBigMapCameraHeight, parts.bigMapCentre.z});
  Camera& bigCam = *camObj.GetComponent<Camera>();
  bigCam.farClipPlane = kBigMapCameraHeight + 150;
  bigCam.targetTexture = std::make_shared<RenderTexture>(RenderTexture{kBigMapTexture, 640, 384});
  bigCam.SetEnabled(false);
  GameObject& big = MakeBox(s, canvas, "BigMap", {0.5, 0.5}, {0, 0}, {1000, 600}, kWhite, kBigMapTexture);
  auto& move = big.AddComponent<game_b::PELMO_MoveMap>();
  move.bigMapView = &bigCam;
  big.AddComponent<CameraWhileShown>().view = &bigCam;
  MakeLabel(s, big, "Title", "MAP  -  drag to look around", {0.5, 1}, {0, -8}, {600, 40}, 26, kText).bold = true;
  MakeButton(s, big, "CloseBigMap", "X", {1, 1}, {-10, -10}, {64, 64}, toggle, "CloseBigMap", {}, kAccent);
  big.SetActive(false);

  ui.panels.miniMap = parts.miniMapPanel;
  ui.panels.bigMap = &big;
  ui.panels.vehicleControl = &driving;
  ui.panels.playerControl = parts.playerControl;
  ui.mapUI.playerIcon = PlayerIconPrefab(parts.miniMap);
  ui.mapUI.bigMapView = &bigCam;
  if (parts.miniMap)
    if (GameObject* mini = parts.miniMap->mapCamera.get()) ui.mapUI.miniMapView = mini->GetComponent<Camera>();
  return ui;
}

}  // namespace lw::content
