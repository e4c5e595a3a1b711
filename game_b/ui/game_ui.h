#pragma once
// Game B's driving HUD and big map.
//
// PELMO_GameUI, one per gameplay scene, switches the touch control sets between on foot and
// driving and shows the instruments while the vehicle camera is on: the speed as a number, the
// gear letter in its colour, the rev needle and the nitro bar, all read from the driven
// vehicle's PELMO_AIVehicle (its gear-box mirror). At start it makes the player's map icon from
// `mapUI.playerIcon` and publishes it in the scene's shared `instPlayerIcon`; the scene moves
// the icon (the map cameras draw it), this class only makes it.
//
// Every physics step: with the vehicle camera enabled the instruments refresh, the driving set
// shows and the on-foot set hides; otherwise the cluster and the driving set hide and the
// on-foot set shows. A camera that follows nothing, or a vehicle without a PELMO_AIVehicle
// (the tank), leaves the instruments as they are. The sets are optional (unset: left alone).
//
// PELMO_MoveMap sits on the big map's panel: each time the panel is shown it puts the big-map
// camera over the player icon (at the height the camera had before the panel was first shown),
// and a drag over the panel pans the camera against the pointer, so the map follows the finger.
// Shown before any icon exists, it leaves the camera where it is.

#include "game_b/world/ai_vehicle.h"
#include "platform/core/color.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>

namespace lw::game_b {

// What the HUD reads of the scene's vehicle camera: whether it is on and what it follows.
struct VehicleCameraView {
  bool enabled = false;
  Transform* target = nullptr;  // valid until the end of the frame
};
// The traffic manager's vehicle camera, the one place that knows which class that camera is.
VehicleCameraView ReadVehicleCamera();

// The gear shown and its colour.
struct GearLabel {
  Color color;
  std::string text;
};
inline constexpr Color kGearGreen{0, 1, 0, 1};
inline constexpr Color kGearRed{1, 0, 0, 1};
inline constexpr Color kGearWhite{1, 1, 1, 1};
GearLabel GearLabelOf(const PELMO_AIVehicle& vehicle);
// The rev needle's angle in degrees for an engine speed: 175 at a standstill of the engine
// down to -90 from 5300 rpm up (the needle turns by minus this about the screen's depth axis).
double NeedleAngle(double motorRPM);

class PELMO_GameUI final : public Behaviour {
  LW_BEHAVIOUR(PELMO_GameUI)
 public:
  struct SharedValues {
    Ref<GameObject> instPlayerIcon;  // the player icon made at start
  };
  static SharedValues& Shared(Scene& scene) { return scene.Values<SharedValues>(); }

  struct Panels {
    Ref<GameObject> tachometer;      // the instrument cluster
    Ref<GameObject> miniMap;
    Ref<GameObject> bigMap;
    Ref<GameObject> vehicleControl;  // driving controls; optional
    Ref<GameObject> playerControl;   // on-foot controls; optional
  };
  struct MapUI {
    Prefab playerIcon;  // the icon's template
    Ref<Camera> miniMapView;
    Ref<Camera> bigMapView;
    Ref<Transform> mapPlane;
  };
  struct VehicleUI {
    Ref<Image> tachometerNeedle;  // turned about the screen's depth axis
    Ref<Image> barShiftGUI;       // scaled along x by the nitro left
    Ref<Text> speedText;
    Ref<Text> gearText;
  };

  Panels panels;
  MapUI mapUI;
  VehicleUI vehicleUI;
  int gearst = 0;
  double thisAngle = -150;
  Ref<PELMO_AIVehicle> AIVehicleComponent;

  void ShowVehicleUI();
  // Hides the control sets while the big map is open and shows both again when it closes.
  void ShowBigMap(bool active);
  void ShowMiniMapUI() {}
  void MapSize(float value) { (void)value; }

  void OnStart() override;
  void OnPhysicsStep() override;

  static void Describe(ClassBuilder<PELMO_GameUI>& c);

 private:
  WarnOnce warnings_;  // "no-icon", "nitro"
};

class PELMO_MoveMap final : public PointerTarget {
  LW_BEHAVIOUR(PELMO_MoveMap)
 public:
  static constexpr double kDragScale = 25;  // world units per unit of the pointer axes

  Ref<Camera> bigMapView;
  Vec3 offset{0, 0, 0};
  Vec3 currentStartPosition{0, 0, 0};
  Vec3 curScreenPoint{0, 0, 0};

  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;
  void PointerDown(int pointer, const Vec2& position) override;
  void PointerUp(int pointer, const Vec2& position, bool inside) override;

  static void Describe(ClassBuilder<PELMO_MoveMap>& c);

 private:
  bool dragging_ = false;
  bool started_ = false;  // currentStartPosition taken
};

// The big map's key (M) and buttons: open shows the big map and hides the control sets, close
// does the reverse; M toggles.
class BigMapSwitch final : public Behaviour {
  LW_BEHAVIOUR(BigMapSwitch)
 public:
  static constexpr const char* kKey = "M";
  Ref<PELMO_GameUI> ui;

  void OpenBigMap() { Show(true); }
  void CloseBigMap() { Show(false); }
  void OnFrame() override;

  static void Describe(ClassBuilder<BigMapSwitch>& c);

 private:
  void Show(bool open);
};

}  // namespace lw::game_b
