/*
 * Turns key edges and on-screen control calls into one set of scene-wide driving values, and
 * handles the button side of boarding. Both sources write the same fields, so the latest write
 * wins. Boarding has two stages: GetInVehicle raises the request flag and schedules
 * GetPlayerVehicle, which later makes the vehicle the active player if a boarding is still under
 * way. The get-in and get-out requests share one timer, which OnFrame runs down.
 */
#include "game_b/vehicles/game_control.h"

#include "game_b/camera/vehicle_camera.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/player_controller.h"
#include "game_b/vehicles/drive_vehicle.h"
#include "game_b/world/ai_controller.h"
#include "platform/input/input.h"

#include <cmath>

namespace lw::game_b {

// The last hub created holds the claim, since a later one simply overwrites the handle.
void PELMO_GameControl::OnCreate() {
  values().manager = this;
}

// The flag is set before the lookup, so the camera is fetched on the first enabling only. If there
// is no traffic manager then, or its camera is of another type, the field becomes null and
// re-enabling does not look again.
void PELMO_GameControl::OnEnable() {
  if (cameraTaken_) return;
  cameraTaken_ = true;
  PELMO_AIContoller* traffic = PELMO_AIContoller::manager.get();
  vehicleCamera = traffic ? dynamic_cast<PELMO_VehicleCamera*>(traffic->vehicleCamera.get()) : nullptr;
}

void PELMO_GameControl::OnDestroy() {
  // Compared by anchor: while the scene is torn down handles already read null, and a second hub
  // made later must keep its claim when an older one goes.
  SharedValues& v = values();
  if (v.manager.anchorPtr() == anchor()) v.manager = nullptr;
}

void PELMO_GameControl::OnFrame() {
  // MoveTowards stops exactly on 0 without overshooting, which the == 0 and != 0 tests on this
  // timer rely on.
  drivingTimer = math::MoveTowards(drivingTimer, 0, time().frameTime());
  MirrorKeyboard();
}

// The keyboard writes the same values as the on-screen pedals and steering buttons, in every
// control mode; only the touch branch of the vehicles reads them.
void PELMO_GameControl::MirrorKeyboard() {
  // Values are written on key edges only, not while a key is held or idle. An untouched keyboard
  // therefore leaves what the on-screen controls wrote alone; polling the held state would
  // overwrite it with 0 every frame.
  const Input* in = InputOf(engine());
  if (!in) {
    warnings_.Warn(log(), "no-input", "{}: no input subsystem; the keyboard does not drive the touch values",
                   gameObject().name());
    return;
  }
  SharedValues& v = values();
  if (in->GetKeyDown("W")) {
    v.accelFwd = 1;
  } else if (in->GetKeyUp("W")) {
    v.accelFwd = 0;
  }
  if (in->GetKeyDown("S")) {
    v.accelBack = -1;
  } else if (in->GetKeyUp("S")) {
    v.accelBack = 0;
  }
  // A after D: pressing both in one frame steers left.
  if (in->GetKeyDown("D")) {
    v.steerAmount = 1;
  } else if (in->GetKeyUp("D")) {
    v.steerAmount = 0;
  }
  if (in->GetKeyDown("A")) {
    v.steerAmount = -1;
  } else if (in->GetKeyUp("A")) {
    v.steerAmount = 0;
  }
}

// A control that hands over a non-finite value is ignored: one bad reading must not poison the
// vehicles' throttle and steering for the rest of the scene.
void PELMO_GameControl::SetAxisValue(double& value, float amount, const char* op) {
  if (!std::isfinite(amount)) {
    log().Warn("{}: {} ignores the non-finite amount {}", gameObject().name(), op, amount);
    return;
  }
  value = amount;
}

void PELMO_GameControl::VehicleAccelForward(float amount) {
  SetAxisValue(values().accelFwd, amount, "VehicleAccelForward");
}
void PELMO_GameControl::VehicleAccelBack(float amount) {
  SetAxisValue(values().accelBack, amount, "VehicleAccelBack");
}
void PELMO_GameControl::VehicleSteer(float amount) {
  SetAxisValue(values().steerAmount, amount, "VehicleSteer");
}
void PELMO_GameControl::VehicleHandBrake(bool HBrakeing) {
  values().brake = HBrakeing;
}
void PELMO_GameControl::VehicleShift(bool Shifting) {
  values().shift = Shifting;
}
void PELMO_GameControl::Jumping() {
  values().jump = true;
}

// ---- boarding ----

void PELMO_GameControl::GetInVehicle() {
  // The handle is fetched anew on every call because GetPlayerVehicle changes the active player to
  // the vehicle.
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  GameObject* player = m ? m->activePlayer.get() : nullptr;
  PELMO_PlayerController* fighter = player ? player->GetComponent<PELMO_PlayerController>() : nullptr;
  if (!fighter) {
    log().Info("{}: GetInVehicle ignored; the active player has no fight controller", gameObject().name());
    return;
  }
  if (fighter->shootModeStatus) fighter->ShowShootingMode();
  SharedValues& v = values();
  // A second press while the timer runs leaves the flag and the timer as they are, but still
  // reaches the scheduling below.
  if (drivingTimer == 0) {
    v.driving = true;
    drivingTimer = kDrivingDebounce;
  }
  // The 2 s delay is shorter than the 3 s debounce. After a press that raised the flag at 0 s, the
  // hand-over comes at 2 s and GetOutVehicle can lower the flag only from 3 s on.
  ScheduleCall("GetPlayerVehicle", kHandOverDelay);
}

void PELMO_GameControl::GetPlayerVehicle() {
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  GameObject* player = m ? m->activePlayer.get() : nullptr;
  PELMO_DriveVehicle* drive = player ? player->GetComponent<PELMO_DriveVehicle>() : nullptr;
  // m_AIVehicle is never cleared after a ride, so having one does not prove that a boarding is
  // under way. That is why boarding() is asked separately below.
  if (!drive || !drive->m_AIVehicle) return;
  if (!drive->boarding()) {
    log().Info("{}: GetPlayerVehicle ignored; no boarding is under way", gameObject().name());
    return;
  }
  // A null result leaves the active player unchanged. The manager needs no check here, because the
  // drive component was reached through it.
  if (GameObject* vehicle = drive->GiveVehicleDetector()) {
    m->activePlayer = vehicle;
    log().Info("{}: {} is the active player", gameObject().name(), vehicle->name());
  }
}

// Even with the flag already down, an accepted call restarts the timer, so a get-in press during
// the next 3 s does not raise the flag.
void PELMO_GameControl::GetOutVehicle() {
  if (drivingTimer != 0) return;
  values().driving = false;
  drivingTimer = kDrivingDebounce;
}

void PELMO_GameControl::CameraSwitch() {
  if (PELMO_VehicleCamera* cam = vehicleCamera.get()) {
    cam->NextView();
  } else {
    log().Info("{}: CameraSwitch ignored; there is no vehicle camera", gameObject().name());
  }
}

void PELMO_GameControl::Describe(ClassBuilder<PELMO_GameControl>& c) {
  c.Field("controlMode", &PELMO_GameControl::controlMode)
      .Field("getInVehicle", &PELMO_GameControl::getInVehicle)
      .Field("getOutVehicle", &PELMO_GameControl::getOutVehicle)
      .Field("activePlayerAICar", &PELMO_GameControl::activePlayerAICar)
      .Field("vehicleCamera", &PELMO_GameControl::vehicleCamera)
      .Field("drivingTimer", &PELMO_GameControl::drivingTimer);
  // GetInVehicle schedules GetPlayerVehicle by this same string, so keep the two spellings in step
  // when renaming.
  c.Op("VehicleAccelForward", &PELMO_GameControl::VehicleAccelForward)
      .Op("VehicleAccelBack", &PELMO_GameControl::VehicleAccelBack)
      .Op("VehicleSteer", &PELMO_GameControl::VehicleSteer)
      .Op("VehicleHandBrake", &PELMO_GameControl::VehicleHandBrake)
      .Op("VehicleShift", &PELMO_GameControl::VehicleShift)
      .Op("Jumping", &PELMO_GameControl::Jumping)
      .Op("Kick", &PELMO_GameControl::Kick)
      .Op("Punch", &PELMO_GameControl::Punch)
      .Op("GetInVehicle", &PELMO_GameControl::GetInVehicle)
      .Op("GetPlayerVehicle", &PELMO_GameControl::GetPlayerVehicle)
      .Op("GetOutVehicle", &PELMO_GameControl::GetOutVehicle)
      .Op("CameraSwitch", &PELMO_GameControl::CameraSwitch);
}

}  // namespace lw::game_b
