/*
 * Drives the instruments, the control sets and the big map. Each physics step ReadVehicleCamera
 * decides between driving and on foot, and its target supplies the vehicle record that
 * ShowVehicleUI turns into text, needle angle and bar length. The big map shares one object with
 * the HUD: the player icon that PELMO_GameUI creates at start is what PELMO_MoveMap centres its
 * camera on when enabled. BigMapSwitch shows or hides the map panel and tells the HUD about it.
 */
#include "game_b/ui/game_ui.h"

#include "game_b/camera/vehicle_camera.h"

#include "game_b/world/ai_controller.h"
#include "platform/input/input.h"
#include "platform/packages/car_controller.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

namespace {

// An unset reference is passed over, so callers need no checks for optional panels.
void SetShown(const Ref<GameObject>& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

}  // namespace

VehicleCameraView ReadVehicleCamera() {
  PELMO_AIContoller* traffic = PELMO_AIContoller::manager.get();
  Behaviour* cam = traffic ? traffic->vehicleCamera.get() : nullptr;
  // No traffic manager or no camera reads as switched off with no target, which the HUD treats as
  // being on foot.
  if (!cam) return {};
  // The gameplay city's cars and motorbike are followed by the vehicle camera, on while the
  // player drives one.
  if (const auto* vehicleCam = dynamic_cast<const PELMO_VehicleCamera*>(cam)) {
    Transform* target = vehicleCam->target.get();
    return {cam->isActiveAndEnabled() && target, target};
  }
  // The drive scenes follow theirs with the car-controller package's camera. The gameplay tank
  // is followed by such a camera too, but that is the tank's own view, not the vehicle camera:
  // it counts as on only while it follows a vehicle with the driver record.
  const auto* follow = dynamic_cast<const CarFollowCamera*>(cam);
  Transform* target = follow ? follow->target.get() : nullptr;
  const bool car = target && target->gameObject().GetComponent<PELMO_AIVehicle>();
  // The target is returned even when the view counts as off, so a caller that needs the vehicle
  // record must test for it, as ShowVehicleUI does.
  return {cam->isActiveAndEnabled() && car, target};
}

GearLabel GearLabelOf(const PELMO_AIVehicle& v) {
  const double speed = v.vehicleSpeed;
  const int gear = v.currentGear;
  // In automatic mode speed decides first: gear 2 at speed 0.5 shows N, gear 2 at 30 shows 2, and
  // gear 0 at 15 shows R.
  if (v.automaticGear) {
    if (gear > 0 && speed > 1) return {kGearGreen, std::to_string(gear)};
    if (speed > 1) return {kGearRed, "R"};
    return {kGearWhite, "N"};
  }
  // In manual mode speed plays no part: the neutral flag wins over the gear number, and gear 0
  // means reverse.
  if (v.neutralGear) return {kGearWhite, "N"};
  if (gear != 0) return {kGearGreen, std::to_string(gear)};
  return {kGearRed, "R"};
}

double NeedleAngle(double motorRPM) {
  // NaN would clamp to NaN: an engine speed that is not a number reads as a stopped engine.
  const double rpm = std::isfinite(motorRPM) ? motorRPM : 0;
  // An rpm of 0 gives -175, 1000 gives -125 and 5300 gives 90, where the clamp holds it. The
  // caller negates the result, so the needle is set to 175, 125 and -90.
  return std::clamp(rpm / 20 - 175, -180.0, 90.0);
}

// ---------------------------------------------------------------- PELMO_GameUI

void PELMO_GameUI::OnStart() {
  if (!mapUI.playerIcon.build) {
    warnings_.Warn(log(), "no-icon", "PELMO_GameUI '{}': no player icon template; the big map has no icon",
                   gameObject().Path());
    return;
  }
  // Shared through the scene so that PELMO_MoveMap can find the icon without a reference to this
  // HUD.
  Shared(scene()).instPlayerIcon = engine().Instantiate(mapUI.playerIcon, Vec3{0, 0, 0}, kQuatIdentity);
}

void PELMO_GameUI::OnPhysicsStep() {
  const VehicleCameraView cam = ReadVehicleCamera();
  if (cam.enabled) {
    // This call also turns the instrument cluster on, but only once it finds a vehicle record;
    // turning it off is done in the other branch.
    ShowVehicleUI();
    SetShown(panels.vehicleControl, true);
    SetShown(panels.playerControl, false);
  } else {
    SetShown(panels.tachometer, false);
    SetShown(panels.vehicleControl, false);
    SetShown(panels.playerControl, true);
  }
}

void PELMO_GameUI::ShowVehicleUI() {
  // Read again here because the method is also registered as an operation and may run without
  // OnPhysicsStep.
  const VehicleCameraView cam = ReadVehicleCamera();
  PELMO_AIVehicle* vehicle = cam.target ? cam.target->gameObject().GetComponent<PELMO_AIVehicle>() : nullptr;
  // Stored before the null check, so the field is cleared when no vehicle is followed.
  AIVehicleComponent = vehicle;
  // Nothing followed, or a vehicle without the driver record (the tank): nothing to read.
  if (!vehicle) return;
  if (GameObject* cluster = panels.tachometer.get(); cluster && !cluster->activeSelf()) cluster->SetActive(true);

  gearst = vehicle->currentGear;
  const double speed = std::isfinite(vehicle->vehicleSpeed) ? vehicle->vehicleSpeed : 0;
  // Converting a double outside the integer's range is undefined, hence the clamp before the cast.
  // Truncation drops the fraction: 87.9 shows as 87.
  if (Text* t = vehicleUI.speedText.get())
    t->text = std::to_string(static_cast<long long>(std::clamp(std::trunc(speed), -1e9, 1e9)));
  if (Text* t = vehicleUI.gearText.get()) {
    GearLabel g = GearLabelOf(*vehicle);
    t->color = g.color;
    t->text = std::move(g.text);
  }
  thisAngle = NeedleAngle(vehicle->motorRPM);
  if (Image* needle = vehicleUI.tachometerNeedle.get()) needle->transform().SetRotation(math::Euler(0, 0, -thisAngle));
  if (Image* bar = vehicleUI.barShiftGUI.get()) {
    // The reserve is a percentage: 45 scales the bar to 0.45, and anything above 100 stays at full
    // length.
    double share = vehicle->powerShift / 100;
    // std::clamp would let a NaN through into the bar's scale, so it is caught first.
    if (!std::isfinite(share)) {
      warnings_.Warn(log(), "nitro", "PELMO_GameUI: the nitro reserve {} is not a number; the bar shows empty",
                     vehicle->powerShift);
      share = 0;
    }
    bar->transform().SetLocalScale({std::clamp(share, 0.0, 1.0), 1, 1});
  }
}

// Switches only the control sets; the map panel itself is switched by BigMapSwitch::Show.
void PELMO_GameUI::ShowBigMap(bool active) {
  SetShown(panels.playerControl, !active);
  SetShown(panels.vehicleControl, !active);
}

void PELMO_GameUI::Describe(ClassBuilder<PELMO_GameUI>& c) {
  c.Field("gearst", &PELMO_GameUI::gearst)
      .Field("thisAngle", &PELMO_GameUI::thisAngle)
      .Field("AIVehicleComponent", &PELMO_GameUI::AIVehicleComponent);
  c.Op("ShowVehicleUI", &PELMO_GameUI::ShowVehicleUI)
      .Op("ShowBigMap", &PELMO_GameUI::ShowBigMap)
      .Op("ShowMiniMapUI", &PELMO_GameUI::ShowMiniMapUI)
      .Op("MapSize", &PELMO_GameUI::MapSize);
}

// ---------------------------------------------------------------- PELMO_MoveMap

void PELMO_MoveMap::OnCreate() {
  // Creation runs inside the first show, before the enable call moves the camera.
  if (Camera* cam = bigMapView.get()) {
    currentStartPosition = cam->transform().position();
    started_ = true;
  }
}

void PELMO_MoveMap::OnEnable() {
  Camera* cam = bigMapView.get();
  if (!cam) {
    log().Warn("PELMO_MoveMap '{}': no big-map camera; the big map does not move", gameObject().Path());
    return;
  }
  if (!started_) {  // the camera was given after creation
    currentStartPosition = cam->transform().position();
    started_ = true;
  }
  // The panel may have been hidden in mid-drag, and an old drag must not go on when it is shown
  // again.
  dragging_ = false;
  GameObject* icon = PELMO_GameUI::Shared(scene()).instPlayerIcon.get();
  if (!icon) return;  // no icon yet: the camera stays where it is
  const Vec3 at = icon->transform().position();
  // Only x and z follow the icon: with the icon at (120, 5, -40) and a start height of 300 the
  // camera goes to (120, 300, -40).
  cam->transform().SetPosition({at.x, currentStartPosition.y, at.z});
}

void PELMO_MoveMap::PointerDown(int pointer, const Vec2& position) {
  (void)pointer, (void)position;
  Camera* cam = bigMapView.get();
  if (!cam) return;
  // A drag is the camera position at the press plus the movement summed since, so the sum must
  // restart at zero here.
  offset = cam->transform().position();
  curScreenPoint = {0, 0, 0};
  dragging_ = true;
}

void PELMO_MoveMap::PointerUp(int pointer, const Vec2& position, bool inside) {
  (void)pointer, (void)position, (void)inside;
  dragging_ = false;
}

void PELMO_MoveMap::OnFrame() {
  if (!dragging_) return;
  Camera* cam = bigMapView.get();
  const Input* in = InputOf(engine());
  if (!cam || !in) return;
  const double dx = in->GetAxis("Mouse X"), dy = in->GetAxis("Mouse Y");
  // The movement is summed, so one bad reading would spoil the rest of the drag; that frame is
  // skipped instead.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  // The minus signs move the camera against the pointer: an axis value of 0.2 to the right shifts
  // it by -5 in x, so the map appears to move right.
  curScreenPoint += Vec3{-kDragScale * dx, 0, -kDragScale * dy};
  cam->transform().SetPosition(curScreenPoint + offset);
}

void PELMO_MoveMap::Describe(ClassBuilder<PELMO_MoveMap>& c) {
  c.Field("bigMapView", &PELMO_MoveMap::bigMapView)
      .Field("offset", &PELMO_MoveMap::offset)
      .Field("currentStartPosition", &PELMO_MoveMap::currentStartPosition)
      .Field("curScreenPoint", &PELMO_MoveMap::curScreenPoint);
}

// ---------------------------------------------------------------- BigMapSwitch

void BigMapSwitch::OnFrame() {
  const Input* in = InputOf(engine());
  if (!in || !in->GetKeyDown(kKey)) return;
  PELMO_GameUI* hud = ui.get();
  GameObject* big = hud ? hud->panels.bigMap.get() : nullptr;
  // A missing HUD or panel counts as closed, so the key then asks to open; without a HUD, Show
  // logs the warning.
  Show(!(big && big->activeSelf()));
}

// Takes the wanted state instead of flipping it, so opening twice leaves the map open. The key and
// both buttons come through here, which keeps the panel and the HUD's control sets switched
// together.
void BigMapSwitch::Show(bool open) {
  PELMO_GameUI* hud = ui.get();
  if (!hud) {
    log().Warn("BigMapSwitch '{}': no HUD; the big map stays as it is", gameObject().Path());
    return;
  }
  SetShown(hud->panels.bigMap, open);
  hud->ShowBigMap(open);
}

void BigMapSwitch::Describe(ClassBuilder<BigMapSwitch>& c) {
  c.Field("ui", &BigMapSwitch::ui);
  c.Op("OpenBigMap", &BigMapSwitch::OpenBigMap).Op("CloseBigMap", &BigMapSwitch::CloseBigMap);
}

}  // namespace lw::game_b
