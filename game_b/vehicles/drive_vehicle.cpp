/*
 * Takes the player character from standing beside a vehicle to driving it and back on foot.
 * OnTriggerStay picks the vehicle and stores its parts; from then on OnFrame runs the car or the
 * motorbike machine, one step per frame, until the character has left. The steps are paced by the
 * animator's normalized time, which is restarted whenever a step ends. While seated, the machine
 * switches the cameras, marks the vehicle as the player's and lends it a detector and a layer,
 * which HandBack takes away again.
 */
#include "game_b/vehicles/drive_vehicle.h"

#include "game_b/camera/vehicle_camera.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/third_person_character.h"
#include "game_b/player/third_person_user_control.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/tag_detector.h"
#include "platform/input/input.h"
#include "platform/packages/map.h"

#include <cmath>

namespace lw::game_b {

namespace {

// Mind the near-identical names: "DriveCar" is the animator's bool parameter and "Drive Car" the
// state that is played; the motorbike's pair follows the same pattern.
constexpr const char* kCarStatus = "CarStatus";
constexpr const char* kDriveCar = "DriveCar";
constexpr const char* kDriveCarState = "Drive Car";
constexpr const char* kBikeStatus = "BikeStatus";
constexpr const char* kDriveBike = "DriveBike";
constexpr const char* kDriveBikeState = "Drive Bike";

template <class T>
void Enable(const Ref<T>& part, bool on) {
  if (T* p = part.get()) p->SetEnabled(on);
}

double QuatDot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

PELMO_VehicleCamera* VehicleCameraOf(PELMO_AIContoller* traffic) {
  return traffic ? dynamic_cast<PELMO_VehicleCamera*>(traffic->vehicleCamera.get()) : nullptr;
}

}  // namespace

// ---- the on-foot parts ----

void PELMO_DriveVehicle::ComponentsStatus(bool active) {
  CharacterComponents& c = characterComponents;
  Enable(c.myThirdPersonUserControl, active);
  Enable(c.myThirdPersonCharacter, active);
  Enable(c.navMeshObstacle, active);
  Enable(c.collider, active);
  Enable(c.tagDetector, active);
  // Kinematic while boarding, because the machines place the character by its transform and
  // physics must not pull it away.
  if (Rigidbody* body = c.rigidbody.get()) body->isKinematic = !active;
}

// ---- choosing a vehicle ----

bool PELMO_DriveVehicle::AsksToBoard() const {
  // In touch mode the hub's `driving` flag holds the wish itself: true asks to board, false asks
  // to leave. With keys, the same held key means both, and the caller's state decides which.
  const auto& hub = PELMO_GameControl::Shared(scene());
  if (hub.manager && hub.manager->controlMode == ControlMode::touch) return hub.driving;
  const Input* in = InputOf(engine());
  return in && (in->GetKey("F") || in->GetKey("Joystick Button 3"));
}

bool PELMO_DriveVehicle::AsksToLeave() const {
  const auto& hub = PELMO_GameControl::Shared(scene());
  if (hub.manager && hub.manager->controlMode == ControlMode::touch) return !hub.driving;
  const Input* in = InputOf(engine());
  return in && (in->GetKey("F") || in->GetKey("Joystick Button 3"));
}

void PELMO_DriveVehicle::ShowGetIn(bool shown) {
  const auto& hub = PELMO_GameControl::Shared(scene());
  if (!hub.manager) return;
  if (GameObject* button = hub.manager->getInVehicle.get()) button->SetActive(shown);
}

void PELMO_DriveVehicle::OnTriggerStay(Collider& other) {
  if (!other.CompareTag("HandleTrigger")) return;
  const Vec3 d = transform().position() - other.transform().position();
  // Both sides are squared distances, which saves the square root.
  if (math::Dot(d, d) >= kChooseDistanceSq) return;
  ShowGetIn(true);
  if (boarding() || !AsksToBoard()) return;
  // The trigger volume sits somewhere below the vehicle, while the components looked up here are
  // on its root object.
  Transform* root = other.transform().root();
  if (!root) return;
  if (auto* car = root->gameObject().GetComponent<PELMO_CarComponents>()) {
    carComponents = car;
    m_AIVehicle = root->gameObject().GetComponent<PELMO_AIVehicle>();
    m_VehicleControl = root->gameObject().GetComponent<PELMO_VehicleControl>();
    door = car->door;
    handleTrigger = car->handleTrigger;
    sitPoint = car->sitPoint;
    gettingOnCar = true;
    gettingOnBike = false;
    ShowGetIn(false);
    log().Info("{}: boards {}", gameObject().name(), root->gameObject().name());
  } else if (auto* bike = root->gameObject().GetComponent<PELMO_BikeComponents>()) {
    bikeComponents = bike;
    m_AIVehicle = root->gameObject().GetComponent<PELMO_AIVehicle>();
    m_BikeControl = root->gameObject().GetComponent<PELMO_BikeControl>();
    handleTrigger = bike->handleTrigger;
    sitPoint = bike->sitPoint;
    gettingOnCar = false;
    gettingOnBike = true;
    ShowGetIn(false);
    log().Info("{}: boards {}", gameObject().name(), root->gameObject().name());
  }
}

void PELMO_DriveVehicle::OnTriggerExit(Collider& other) {
  if (other.CompareTag("HandleTrigger")) ShowGetIn(false);
}

// ---- helpers of the steps ----

double PELMO_DriveVehicle::NormalizedTime() {
  // The lookup happens once, even when it finds nothing. Both machines call this before they read
  // animator_, so it also has to come first in any new step code.
  if (!animatorLooked_) {
    animator_ = gameObject().GetComponent<Animator>();
    animatorLooked_ = true;
  }
  if (Animator* a = animator_.get()) return a->GetCurrentStateInfo(0).normalizedTime;
  warnings_.Warn(log(), "no-animator", "{}: no animator; every boarding step counts as played through",
                 gameObject().name());
  // A result of 1 meets the condition that ends each step, so a character without an animator
  // still gets through the boarding instead of being stuck in the first step.
  return 1;
}

// Rewinds the current state so that the normalized time counts from 0 for the next step. Without
// it the next step would still see a value of 1 or more and end at once.
void PELMO_DriveVehicle::RestartAnimation() {
  Animator* a = animator_.get();
  if (!a) return;
  const AnimatorStateInfo info = a->GetCurrentStateInfo(0);
  if (!info.name.empty()) a->Play(info.name, 0, 0);
}

// Moves by one frame's share and returns true once both the position and the rotation have
// arrived, so it has to be called every frame until then.
bool PELMO_DriveVehicle::WalkAndTurnTo(const Transform& anchor) {
  const double dt = time().frameTime();
  Transform& t = transform();
  t.SetPosition(math::MoveTowards(t.position(), anchor.position(), kWalkSpeed * dt));
  t.SetRotation(math::RotateTowards(t.rotation(), anchor.rotation(), kTurnSpeed * dt));
  const Vec3 d = t.position() - anchor.position();
  // A quaternion and its negative are the same rotation, so their dot product may be near -1 as
  // well as 1; hence the absolute value.
  return math::Dot(d, d) < kArrivalSq && std::abs(QuatDot(t.rotation(), anchor.rotation())) > kArrivalDot;
}

// The angle is absolute, not relative to the door's present pose, so 0 closes it. At a rate of 300
// a frame of 0.02 s moves the door by 6 degrees at most.
void PELMO_DriveVehicle::SwingDoor(Transform* which, double degrees, double rate) {
  if (!which) return;
  const Quat wanted = math::AngleAxis(degrees, kVecUp);
  which->SetLocalRotation(math::RotateTowards(which->localRotation(), wanted, rate * time().frameTime()));
}

// m_VehicleControl belongs to cars; the motorbike machine plays no door sounds.
void PELMO_DriveVehicle::PlaySound(bool open) {
  PELMO_VehicleControl* car = m_VehicleControl.get();
  if (!car) return;
  if (AudioSource* s = (open ? car->carSounds.openDoor : car->carSounds.closeDoor).get()) s->Play();
}

void PELMO_DriveVehicle::AttachToSeat() {
  // Idle calls this every frame while the character walks up; after the first call it returns
  // here.
  if (transform().parent() == sitPoint.get()) return;
  // The original parent is recorded once, so that a later call cannot replace it with a seat.
  if (!attached_) {
    homeParent_ = transform().parent();
    homeIndex_ = gameObject().GetSiblingIndex();
    attached_ = true;
  }
  transform().SetParent(sitPoint.get(), true);
}

void PELMO_DriveVehicle::DetachFromSeat() {
  if (!attached_) return;
  attached_ = false;
  Transform* home = homeParent_.get();
  // Without a home parent, or if that parent is gone by now, the character goes to the top level
  // and its old sibling index is not applied.
  gameObject().SetParent(home ? &home->gameObject() : nullptr, true);
  if (home) gameObject().SetSiblingIndex(homeIndex_);
}

// Can be called from any step: DetachFromSeat does nothing if the character was never attached,
// and both machines go back to Idle so that a new boarding starts from the beginning.
bool PELMO_DriveVehicle::Lost(const char* what) {
  log().Warn("{}: the boarding stops: {}", gameObject().name(), what);
  DetachFromSeat();
  ComponentsStatus(true);
  SetCameras(true);
  gettingOnCar = gettingOnBike = false;
  playerCarStatus = PlayerCarStatus::Idle;
  playerBikeStatus = PlayerBikeStatus::Idle;
  HandBack();
  return true;
}

// Enables one camera and disables the other in the same call, so that the on-foot and vehicle
// views do not compete.
void PELMO_DriveVehicle::SetCameras(bool onFoot) {
  PELMO_AIContoller* traffic = PELMO_AIContoller::manager.get();
  if (!traffic) {
    warnings_.Warn(log(), "no-traffic", "{}: no traffic manager; the cameras are not switched", gameObject().name());
    return;
  }
  Enable(traffic->playerCamera, onFoot);
  if (PELMO_VehicleCamera* cam = VehicleCameraOf(traffic)) cam->SetEnabled(!onFoot);
}

// Runs on every frame spent seated, so everything in it must bear repetition: the assignments are
// the same each time, and the detector and the layer are added only if missing.
void PELMO_DriveVehicle::Seated(const CameraViewSetting& views) {
  SetCameras(false);
  if (PELMO_VehicleCamera* cam = VehicleCameraOf(PELMO_AIContoller::manager.get())) {
    cam->cameraSwitchView = views.cameraViews;
    cam->distance = views.distance;
    cam->height = views.height;
    cam->Angle = views.Angle;
    cam->target = handleTrigger ? handleTrigger->root() : nullptr;
  } else {
    warnings_.Warn(log(), "no-vehicle-camera", "{}: no vehicle camera to hand over", gameObject().name());
  }
  if (PELMO_AIVehicle* v = m_AIVehicle.get()) v->vehicleStatus = VehicleStatus::Player;
  // Seated, the player drives: the vehicle runs robots over through its own contact detector and
  // civilians through its layer, in both control modes.
  if (GameObject* vehicle = GiveVehicleDetector()) PutOnRunOverLayer(*vehicle);
}

void PELMO_DriveVehicle::PutOnRunOverLayer(GameObject& vehicle) {
  // From the second seated frame on this returns early, which keeps the run-over layer from being
  // recorded as the vehicle's home layer. A vehicle that was on that layer from the start is left
  // alone and needs no restoring.
  if (vehicle.layer() == CiviliansAI::kRunOverLayer) return;
  // Moving on to another vehicle gives the previous one its layer back first, since one home layer
  // is remembered at a time.
  if (layeredVehicle_.get() != &vehicle) {
    RestoreVehicleLayer();
    layeredVehicle_ = &vehicle;
    vehicleHomeLayer_ = vehicle.layer();
  }
  vehicle.SetLayer(CiviliansAI::kRunOverLayer);
}

void PELMO_DriveVehicle::RestoreVehicleLayer() {
  if (GameObject* v = layeredVehicle_.get()) v->SetLayer(vehicleHomeLayer_);
  layeredVehicle_ = nullptr;
}

GameObject* PELMO_DriveVehicle::GiveVehicleDetector() {
  PELMO_AIVehicle* v = m_AIVehicle.get();
  if (!v) return nullptr;
  GameObject& vehicle = v->gameObject();
  // Just the detectors added here are recorded, so a vehicle that came with its own keeps it after
  // RemoveAddedDetectors.
  if (!vehicle.GetComponent<PELMO_TagDetector>()) addedDetectors_.emplace_back(&vehicle.AddComponent<PELMO_TagDetector>());
  return &vehicle;
}

void PELMO_DriveVehicle::RemoveAddedDetectors() {
  for (Ref<Component>& d : addedDetectors_)
    if (Component* c = d.get()) engine().Destroy(c);
  addedDetectors_.clear();
}

// Ends the loan to the vehicle and makes the character the active player again. The leaving steps
// may call it on several frames; by then the detector list is empty and layeredVehicle_ is null.
void PELMO_DriveVehicle::HandBack() {
  RemoveAddedDetectors();
  RestoreVehicleLayer();
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  if (!m) return;
  m->activePlayer = &gameObject();
  m->changeTargetMiniMap();
}

// GetinCar calls this on every frame, and clearing vehicleObjective makes it count once. The
// objective is therefore met when boarding a car begins, not when the player is seated; GetinBike
// makes no such call.
void PELMO_DriveVehicle::CheckVehicleObjective() {
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  PELMO_LevelStats* stats = m ? m->levelStatsRef.get() : nullptr;
  if (!stats || !stats->vehicleObjective) return;
  GameObject* objective = m->activeObjective.get();
  if (!objective) {
    warnings_.Warn(log(), "no-objective", "{}: the level wants a vehicle but has no active objective; skipped",
                   gameObject().name());
    return;
  }
  if (MapMarker* marker = objective->GetComponent<MapMarker>()) engine().Destroy(marker, kMarkerDelay);
  stats->vehicleObjective = false;
  log().Info("{}: the vehicle objective \"{}\" is met", gameObject().name(), objective->name());
  m->updateOnce = true;
  m->UpdateObjective();
}

// ---- the machines ----

void PELMO_DriveVehicle::OnFrame() {
  if (gettingOnCar) {
    GetinCar();
  } else if (gettingOnBike) {
    GetinBike();
  }
}

// Each frame runs one case: Idle, OpenDoor, inCar, RollDoor, Sit, OutCar, CloseDoor and back to
// Idle. In most steps the end of the animation moves the machine on, and the lower thresholds time
// the walking and the door within it. The CarStatus values 1 to 6 tell the animator which step is
// playing.
void PELMO_DriveVehicle::GetinCar() {
  CheckVehicleObjective();
  if (!carComponents || !handleTrigger || !sitPoint) {
    Lost("the car, its seat or its door anchor is gone");
    return;
  }
  // Read before the switch, so a restart made by a step shows in the next frame's value.
  const double nt = NormalizedTime();
  Animator* anim = animator_.get();
  const double dt = time().frameTime();
  switch (playerCarStatus) {
    case PlayerCarStatus::Idle:
      // The character hangs under the seat from the start of the walk, so it is carried along if
      // the car still moves.
      AttachToSeat();
      ComponentsStatus(false);
      if (WalkAndTurnTo(*handleTrigger)) {
        RestartAnimation();
        if (anim) {
          anim->SetFloat(kCarStatus, 1);
          anim->SetBool(kDriveCar, true);
          anim->Play(kDriveCarState, 0);
        }
        PlaySound(true);
        playerCarStatus = PlayerCarStatus::OpenDoor;
      }
      break;
    case PlayerCarStatus::OpenDoor:
      if (nt >= 1) {
        if (anim) anim->SetFloat(kCarStatus, 2);
        RestartAnimation();
        playerCarStatus = PlayerCarStatus::inCar;
      } else if (nt > 0.6) {
        SwingDoor(door.get(), kDoorOpen, 300);
      }
      break;
    case PlayerCarStatus::inCar:
      // This is what makes PELMO_CarComponents throw its own driver out, leaving the seat free.
      // Repeating it each frame does no harm.
      carComponents->driving = false;
      if (nt >= 1) {
        if (anim) anim->SetFloat(kCarStatus, 3);
        RestartAnimation();
        playerCarStatus = PlayerCarStatus::RollDoor;
      } else if (nt > 0.3) {
        WalkAndTurnTo(*sitPoint);
      } else {
        // As a child of the seat, the character faces the seat's way when its local rotation is
        // identity; it turns in the first 0.3 of the animation and then slides in.
        transform().SetLocalRotation(math::RotateTowards(transform().localRotation(), kQuatIdentity, kSeatTurnSpeed * dt));
      }
      break;
    case PlayerCarStatus::RollDoor:
      if (nt >= 1) {
        if (anim) anim->SetFloat(kCarStatus, 4);
        RestartAnimation();
        PlaySound(false);
        playerCarStatus = PlayerCarStatus::Sit;
      } else if (nt > 0.5) {
        SwingDoor(door.get(), 0, 250);
      }
      break;
    case PlayerCarStatus::Sit:
      Seated(carComponents->cameraViewSetting);
      // Waiting for the animation to finish also gives the player time to release the key that
      // started the boarding, as the same key asks to leave.
      if (nt >= 1 && AsksToLeave()) {
        if (anim) anim->SetFloat(kCarStatus, 5);
        RestartAnimation();
        if (PELMO_AIVehicle* v = m_AIVehicle.get()) v->vehicleStatus = VehicleStatus::EmptyOn;
        PlaySound(true);
        playerCarStatus = PlayerCarStatus::OutCar;
        log().Info("{}: leaves {}", gameObject().name(), handleTrigger->root()->gameObject().name());
      }
      break;
    case PlayerCarStatus::OutCar:
      if (nt >= 1) {
        if (anim) anim->SetFloat(kCarStatus, 6);
        RestartAnimation();
        playerCarStatus = PlayerCarStatus::CloseDoor;
      } else if (nt > 0.3) {
        WalkAndTurnTo(*handleTrigger);
      } else if (nt > 0.1) {
        SwingDoor(door.get(), kDoorOpen, 250);
      }
      break;
    case PlayerCarStatus::CloseDoor: {
      // The view returns to the character while the door is still closing.
      SetCameras(true);
      // Up to 0.2 nothing but the cameras changes, from 0.2 to 0.5 the door closes, and past 0.5
      // the character is released. Both later branches go on to HandBack.
      if (nt > 0.5) {
        gettingOnCar = false;
        DetachFromSeat();
        ComponentsStatus(true);
        PlaySound(false);
        // Keeps the heading and drops pitch and roll, so the character stands upright even if it
        // left a tilted car.
        transform().SetEulerAngles({0, transform().eulerAngles().y, 0});
        playerCarStatus = PlayerCarStatus::Idle;
      } else if (nt > 0.2) {
        auto* owner = handleTrigger->root()->gameObject().GetComponent<PELMO_CarComponents>();
        SwingDoor(owner ? owner->door.get() : nullptr, 0, 250);
        if (anim) anim->SetBool(kDriveCar, false);
      } else {
        break;
      }
      HandBack();
      break;
    }
  }
}

// Same pattern as GetinCar with four steps, as there is no door to open or close: Idle, GettingOn,
// Sit, GettingOff.
void PELMO_DriveVehicle::GetinBike() {
  if (!bikeComponents || !handleTrigger || !sitPoint) {
    Lost("the motorbike, its seat or its anchor is gone");
    return;
  }
  const double nt = NormalizedTime();
  Animator* anim = animator_.get();
  switch (playerBikeStatus) {
    case PlayerBikeStatus::Idle:
      AttachToSeat();
      ComponentsStatus(false);
      if (WalkAndTurnTo(*handleTrigger)) {
        RestartAnimation();
        if (anim) {
          anim->SetFloat(kBikeStatus, 1);
          anim->SetBool(kDriveBike, true);
          anim->Play(kDriveBikeState, 0);
        }
        playerBikeStatus = PlayerBikeStatus::GettingOn;
      }
      break;
    case PlayerBikeStatus::GettingOn:
      // Makes PELMO_BikeComponents throw its rider off before the player moves to the seat at 0.4.
      bikeComponents->driving = false;
      if (nt >= 1) {
        if (anim) anim->SetFloat(kBikeStatus, 2);
        RestartAnimation();
        playerBikeStatus = PlayerBikeStatus::Sit;
      } else if (nt > 0.4) {
        WalkAndTurnTo(*sitPoint);
      }
      break;
    case PlayerBikeStatus::Sit:
      Seated(bikeComponents->cameraViewSetting);
      if (nt >= 1 && AsksToLeave()) {
        if (anim) anim->SetFloat(kBikeStatus, 3);
        RestartAnimation();
        // PELMO_BikeControl mutes its engine in EmptyOff, so with EmptyOn the motorbike left
        // behind stays audible.
        if (PELMO_AIVehicle* v = m_AIVehicle.get()) v->vehicleStatus = VehicleStatus::EmptyOn;
        playerBikeStatus = PlayerBikeStatus::GettingOff;
        log().Info("{}: gets off {}", gameObject().name(), handleTrigger->root()->gameObject().name());
      }
      break;
    case PlayerBikeStatus::GettingOff:
      SetCameras(true);
      // Up to 0.4 the character stays on the seat, from 0.4 to 0.8 it moves to the anchor, and
      // past 0.8 it is detached and can walk again.
      if (nt > 0.8) {
        gettingOnBike = false;
        DetachFromSeat();
        ComponentsStatus(true);
        transform().SetEulerAngles({0, transform().eulerAngles().y, 0});
        playerBikeStatus = PlayerBikeStatus::Idle;
      } else if (nt > 0.4) {
        WalkAndTurnTo(*handleTrigger);
        if (anim) anim->SetBool(kDriveBike, false);
      } else {
        break;
      }
      HandBack();
      break;
  }
}

void PELMO_DriveVehicle::Describe(ClassBuilder<PELMO_DriveVehicle>& c) {
  c.Field("playerCarStatus", &PELMO_DriveVehicle::playerCarStatus)
      .Field("playerBikeStatus", &PELMO_DriveVehicle::playerBikeStatus)
      .Field("gettingOnCar", &PELMO_DriveVehicle::gettingOnCar)
      .Field("gettingOnBike", &PELMO_DriveVehicle::gettingOnBike)
      .Field("carComponents", &PELMO_DriveVehicle::carComponents)
      .Field("bikeComponents", &PELMO_DriveVehicle::bikeComponents)
      .Field("m_AIVehicle", &PELMO_DriveVehicle::m_AIVehicle)
      .Field("handleTrigger", &PELMO_DriveVehicle::handleTrigger)
      .Field("sitPoint", &PELMO_DriveVehicle::sitPoint);
  // Each call of these runs one frame's worth of its machine, in addition to what OnFrame does
  // while gettingOnCar or gettingOnBike is set.
  c.Op("GetinCar", &PELMO_DriveVehicle::GetinCar).Op("GetinBike", &PELMO_DriveVehicle::GetinBike);
}

}  // namespace lw::game_b
