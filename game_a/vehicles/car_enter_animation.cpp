#include "game_a/vehicles/car_enter_animation.h"

#include "game_a/camera/smooth_follow.h"
#include "game_a/flow/game_manager.h"
#include "platform/animation/animation.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/smooth_follow.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <fmt/format.h>

#include <cmath>

namespace lw::game_a {

namespace {

void Show(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

template <class T>
T* On(const Ref<GameObject>& o) {
  // An unset object and a missing component both give null, so callers need one test for both.
  return o ? o->GetComponent<T>() : nullptr;
}

// These are compared for exact equality with object names, so renaming a door collider or car in a
// scene stops it from being recognised.
constexpr const char* kCarDoor = "DoorColliderCar";
constexpr const char* kTankDoor = "DoorColliderTank";
constexpr const char* kHeliDoor = "DoorColliderHeli";
constexpr const char* kNormalCar = "NormalCar";
constexpr const char* kSuperCar = "SuperCar";

}  // namespace

// ---------------------------------------------------------------- set-up and lookups

void KAVO_CarEnterAnimation::OnStart() {
  anim_ = nullptr;
  if (dumyAnimationMan) {
    anim_ = dumyAnimationMan->GetComponent<Animator>();
    if (!anim_) anim_ = dumyAnimationMan->GetComponentInChildren<Animator>(true);
  }
  if (!anim_) log().Warn("KAVO_CarEnterAnimation: the player's double has no Animator; boarding plays no animation");
  audio_ = GetComponent<AudioSource>();
  if (!audio_) log().Warn("KAVO_CarEnterAnimation: no AudioSource on {}; the doors are silent", gameObject().name());
  // Starts with no car, so boarding is impossible until the probe has offered one.
  car = nullptr;
  if (VirtualButtons* vb = VirtualButtonsOf(engine()))
    for (const char* b : {"EnterCar", "ExitCar", "EnterTank", "EnterHeli"}) vb->Register(b);
}

// Fetches the manager anew on every call, and warns when there is none. Code that can do without
// it, such as driving and onFoot, reads the instance directly and stays quiet.
KAVO_GameManager1* KAVO_CarEnterAnimation::Manager() {
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m) warnings_.Warn(log(), "no-manager", "KAVO_CarEnterAnimation: no mission manager; boarding tells no one");
  return m;
}

CarController* KAVO_CarEnterAnimation::Controller() const { return On<CarController>(car); }

GameObject* KAVO_CarEnterAnimation::Child(GameObject& root, int index, const char* what) {
  // Only the upper bound is tested, so the index must not be negative. The warning key joins name
  // and index, which means vehicles of the same name share one warning per missing child.
  if (index < root.childCount()) return root.GetChild(index);
  warnings_.Warn(log(), fmt::format("child:{}:{}", root.name(), index),
                 "KAVO_CarEnterAnimation: '{}' has no child {} ({})", root.Path(), index, what);
  return nullptr;
}

// CloseDoor already makes the car the active player, but enteringCar holds this false until
// CloseDoorReset hands over the controls. Without a manager it stays false, so a car cannot be
// left through the button.
bool KAVO_CarEnterAnimation::driving() const {
  if (!car || enteringCar || exitingCar) return false;
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  return m ? m->activePlayer == car : false;
}

bool KAVO_CarEnterAnimation::onFoot() const {
  // enteringTank also covers the helicopter. No method here clears it, so after either one no
  // further boarding starts.
  if (enteringCar || exitingCar || enteringTank) return false;
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (m && m->activePlayer && player) return m->activePlayer == player;
  // Fallback when the manager or its active player is missing: the player counts as on foot while
  // visible, which is false during a drive because boarding hides the player.
  return !player || player->activeInHierarchy();
}

// ---------------------------------------------------------------- the door probe

void KAVO_CarEnterAnimation::OnPhysicsStep() { Probe(); }

void KAVO_CarEnterAnimation::Probe() {
  Physics* physics = Physics::Of(engine());
  if (!rayCastPoint || !physics) {
    warnings_.Warn(log(), "no-probe", "KAVO_CarEnterAnimation: no ray cast point or no physics; no vehicle is offered");
    return;
  }
  const Transform& from = rayCastPoint->transform();
  const auto hit = physics->Raycast(from.position(), from.forward(), rayForwardDistance, layerMask);
  if (!hit || !hit->gameObject) {
    // Only the buttons and the last name are cleared. The car, tank and helicopter references keep
    // the last vehicle found.
    lastHit_.clear();
    Show(carEnterButton, false);
    Show(tankEnterButton, false);
    Show(heliEnterButton, false);
    return;
  }
  lastHit_ = hit->gameObject->name();
  // The collider's name tells the kind of door, but the vehicle is the physics body the collider
  // belongs to. A hit on "DoorColliderCar" under a body "NormalCar" gives NormalCar as the root.
  // Without a body the collider's own object is used.
  GameObject* root = hit->bodyObject ? hit->bodyObject : hit->gameObject;
  if (lastHit_ == kCarDoor) {
    OfferCar(*root, *hit->gameObject);
  } else if (lastHit_ == kTankDoor) {
    Show(tankEnterButton, true);
    tank = root;
  } else if (lastHit_ == kHeliDoor) {
    Show(heliEnterButton, true);
    heli = root;
  }
  // Anything else on the probe's layers leaves the buttons as they are.
}

void KAVO_CarEnterAnimation::OfferCar(GameObject& root, GameObject& doorCollider) {
  Settings* store = SettingsOf(engine());
  // In this one level the super car is withheld while its stored flag is 0: the dialog opens and
  // the method returns without offering the car. Without a store the condition fails and the car
  // is offered like any other.
  if (store && store->GetInt(keys::kCurrentLevel) == kSuperCarLevel && root.name() == kSuperCar &&
      store->GetInt(keys::kSuper) == 0) {
    if (openDailog) {
      // Cleared before opening, because the probe runs every physics step and would otherwise open
      // the dialog again while the player stands at the door.
      openDailog = false;
      OpenSuperCarDialog();
    }
    return;
  }
  // A car being boarded, driven or left keeps its references: the probe from the hidden player
  // may well meet another door meanwhile.
  if (!onFoot()) return;
  GameObject* enter = Child(root, kEnterPointChild, "the enter point");
  GameObject* seat = Child(root, kSeatChild, "the seat");
  // Both points are required before any member is changed, so the car and its enter and seat
  // points come from the same vehicle.
  if (!enter || !seat) return;
  Show(carEnterButton, true);
  carEnterPoint = enter;
  carSitPoint = seat;
  // The hinge is taken to be the collider's parent. It may be null; boarding then works with a
  // door that does not move.
  carDoor = doorCollider.parent();
  if (!carDoor)
    warnings_.Warn(log(), fmt::format("door:{}", root.name()),
                   "KAVO_CarEnterAnimation: the door collider of '{}' has no parent door; no door swings",
                   root.Path());
  car = &root;
}

void KAVO_CarEnterAnimation::OpenSuperCarDialog() {
  // Slows the game while the dialog is up; CloseBuyDialog sets the scale back to 1.
  engine().time().SetTimeScale(kSlowTimeScale);
  if (!buyDailog) {
    log().Warn("KAVO_CarEnterAnimation: no super-car dialog to open");
    return;
  }
  Settings* store = SettingsOf(engine());
  const int coins = store ? store->GetInt(keys::kCoins) : 0;
  if (GameObject* line = Child(*buyDailog, kBuyDialogCashChild, "the cash text")) {
    Text* text = line->GetComponent<Text>();
    // The text may sit on the child itself or deeper below it. With 1500 coins the line reads "YOU
    // HAVE: 1500 CASH".
    if (!text) text = line->GetComponentInChildren<Text>();
    if (text)
      text->text = fmt::format("YOU HAVE: {} CASH", coins);
    else
      log().Warn("KAVO_CarEnterAnimation: the super-car dialog's child {} has no text", kBuyDialogCashChild);
  }
  buyDailog->SetActive(true);
}

void KAVO_CarEnterAnimation::CloseBuyDialog() {
  Show(buyDailog, false);
  engine().time().SetTimeScale(1);
}

// ---------------------------------------------------------------- every frame

void KAVO_CarEnterAnimation::OnFrame() {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  auto pressed = [vb](const char* name) { return vb && vb->GetButtonDown(name); };
  const double dt = time().frameTime();

  // 1. Boarding a car starts.
  if (pressed("EnterCar")) {
    // The steps after this one rely on these references without checking the car again, so all of
    // them are required here.
    if (onFoot() && car && carEnterPoint && carSitPoint)
      StartBoardingCar();
    else
      log().Info("KAVO_CarEnterAnimation: EnterCar ignored (not on foot at a car door)");
  }
  // 2, 3. The double walks to the door, then settles into the seat.
  if (dumyAnimationMan && (enteringCar || exitingCar)) {
    // triggerAnimation tells the two phases apart: true while walking to the door, false from
    // EnterCar on while sitting down. While leaving a car neither branch applies, and the exit
    // animation's root motion moves the figure.
    if (enteringCar && triggerAnimation && carEnterPoint)
      Approach(*carEnterPoint, characterMovementSmoothing * dt);
    else if (enteringCar && !triggerAnimation && carSitPoint)
      Approach(*carSitPoint, characterSittingSmoothing * dt);
  }
  // 4. The door swings.
  SwingDoor();
  // 5. The exit button, only while a stopped car is driven.
  if (car) {
    const CarController* c = Controller();
    // The absolute value covers rolling backwards. The speed limit works through the button's
    // visibility; the press below is tested for driving only.
    Show(carExitButton, driving() && c && std::abs(c->speed()) < kExitSpeed);
  }
  // 6. Leaving the car.
  if (pressed("ExitCar")) {
    if (driving())
      StartLeavingCar();
    else
      log().Info("KAVO_CarEnterAnimation: ExitCar ignored (not driving)");
  }
  // 7, 8. The tank and the helicopter, for good.
  if (pressed("EnterTank")) {
    if (onFoot() && tank)
      BoardTank();
    else
      log().Info("KAVO_CarEnterAnimation: EnterTank ignored (not on foot at the tank)");
  }
  if (pressed("EnterHeli")) {
    if (onFoot() && heli)
      BoardHeli();
    else
      log().Info("KAVO_CarEnterAnimation: EnterHeli ignored (not on foot at the helicopter)");
  }
}

// Covers a fraction of the remaining way each frame. With smoothing 5 and a frame of 0.02 s the
// rate is 0.1, so a gap of 2 shrinks to 1.8, then 1.62. The target is approached but not met,
// which is why CloseDoorReset sets the final pose outright. The caller must have checked that the
// figure exists.
void KAVO_CarEnterAnimation::Approach(GameObject& target, double rate) {
  Transform& d = dumyAnimationMan->transform();
  const Transform& to = target.transform();
  d.SetPositionAndRotation(math::Lerp(d.position(), to.position(), rate),
                           math::Slerp(d.rotation(), to.rotation(), rate));
}

void KAVO_CarEnterAnimation::SwingDoor() {
  if (!carDoor || (!openDoor && !closeDoor)) return;
  Transform& door = carDoor->transform();
  const Vec3 euler = door.localEulerAngles();
  const int axis = static_cast<int>(useDoorAxis);
  const double a = axis == 0 ? euler.x : axis == 1 ? euler.y : euler.z;
  // openDoor wins if both flags are set, so a step that closes the door has to clear it.
  const double goal = openDoor ? openDoorAngle : 0;
  // The shortest turn is used, so a door at 350 degrees closing to 0 moves forward by part of 10
  // degrees instead of back through 350; with a factor of 0.1 it goes to 351. The clamp keeps a
  // long frame from overshooting the goal.
  const double next = a + math::DeltaAngle(a, goal) * math::Clamp01(kDoorRate * time().frameTime());
  // The other two axes are forced to 0, so a door's closed pose must be zero local rotation.
  door.SetLocalEulerAngles({axis == 0 ? next : 0, axis == 1 ? next : 0, axis == 2 ? next : 0});
}

// ---------------------------------------------------------------- boarding a car

void KAVO_CarEnterAnimation::StartBoardingCar() {
  // From here driving and onFoot are both false, which blocks a second press and keeps OfferCar
  // from replacing the references in use.
  enteringCar = true;
  log().Info("KAVO_CarEnterAnimation: boarding '{}'", car->name());
  if (dumyAnimationMan && player)
    dumyAnimationMan->transform().SetPositionAndRotation(player->transform().position(),
                                                         player->transform().rotation());
  Show(player, false);
  Show(playerControlles, false);
  Show(commonControlles, false);
  Show(carEnterButton, false);
  Show(dumyAnimationMan, true);
  // The name refers to the method registered in Describe, not to the button of the same name. The
  // chain runs EnterCar at 1 s, CloseDoor at 2 s and CloseDoorReset at 3 s.
  ScheduleCall("EnterCar", 1);
  CompleteNormalCarObjective();
}

void KAVO_CarEnterAnimation::CompleteNormalCarObjective() {
  // doOnce is spent only when the objective is really completed, so a boarding that fails one of
  // the tests leaves it armed for the next.
  if (!doOnce || !car || car->name() != kNormalCar) return;
  KAVO_GameManager1* m = Manager();
  if (!m || (m->currentLevel != kNormalCarLevelA && m->currentLevel != kNormalCarLevelB)) return;
  // Only the running mission's own first objective: not an old list after a win, not a later step.
  const bool running = m->levelStats && !m->objectives.empty() && m->objectives == m->levelStats->levelObjectives;
  if (!running || m->currentObjective != 0) {
    log().Info("KAVO_CarEnterAnimation: '{}' boarded outside its mission's first objective", kNormalCar);
    return;
  }
  doOnce = false;
  Show(m->objectives[0], false);
  m->updateObjective();
}

void KAVO_CarEnterAnimation::EnterCar() {
  // Switches OnFrame from the enter point to the seat as the target.
  triggerAnimation = false;
  openDoor = true;
  if (Animator* a = anim_.get()) {
    // Root motion is turned off because Approach places the figure; with both at work they would
    // compete for its position.
    a->applyRootMotion = false;
    a->SetTrigger("CarEnter");
  }
  PlayDoor(doorOpenSound);
  ScheduleCall("CloseDoor", 1);
}

void KAVO_CarEnterAnimation::CloseDoor() {
  openDoor = false;
  closeDoor = true;
  // The shooter camera's movement and the standard follow are stopped before the car camera
  // starts, so they do not work against it on the same object.
  SetShooterCameraMovement(false);
  SetStandardFollow(false);
  if (CarFollowCamera* cam = On<CarFollowCamera>(mainCam)) {
    cam->SetEnabled(true);
    cam->SetTarget(car ? &car->transform() : nullptr);
    cam->Snap();
  } else {
    warnings_.Warn(log(), "no-car-camera", "KAVO_CarEnterAnimation: no CarFollowCamera on the main camera");
  }
  if (KAVO_GameManager1* m = Manager()) m->activePlayer = car;
  // Parented to the seat, the figure rides along with the car, and the seat's local origin becomes
  // the pose that CloseDoorReset snaps to.
  if (dumyAnimationMan && carSitPoint) dumyAnimationMan->SetParent(carSitPoint.get());
  ScheduleCall("CloseDoorReset", 1);
}

void KAVO_CarEnterAnimation::CloseDoorReset() {
  closeDoor = false;
  enteringCar = false;
  triggerAnimation = true;
  // SwingDoor only nears its goal, so the last bit of the swing is closed here.
  if (carDoor) carDoor->transform().SetLocalEulerAngles({0, 0, 0});
  if (dumyAnimationMan) {
    dumyAnimationMan->transform().SetLocalPosition({0, 0, 0});
    dumyAnimationMan->transform().SetLocalRotation(kQuatIdentity);
  }
  if (CarController* c = Controller()) {
    c->SetEnabled(true);
    // Input has to be set as well as the component: StartLeavingCar turns off the input alone, so
    // a car boarded a second time would otherwise ignore the controls.
    c->inputEnabled = true;
  } else if (car) {
    log().Warn("KAVO_CarEnterAnimation: '{}' has no CarController; it cannot be driven", car->Path());
  }
  Show(carControlles, true);
  FollowOnMap(car.get());
  PlayDoor(doorCloseSound);
}

// ---------------------------------------------------------------- leaving a car

void KAVO_CarEnterAnimation::StartLeavingCar() {
  // Makes driving false at once, so another press does nothing while the exit runs.
  exitingCar = true;
  log().Info("KAVO_CarEnterAnimation: leaving '{}'", car->name());
  Show(carControlles, false);
  Show(carExitButton, false);
  if (CarController* c = Controller()) c->inputEnabled = false;
  ExitCar();
}

void KAVO_CarEnterAnimation::ExitCar() {
  openDoor = true;
  if (Animator* a = anim_.get()) {
    // The reverse of EnterCar: here the animation itself carries the figure out of the seat.
    a->applyRootMotion = true;
    a->SetTrigger("ExitCar");
  }
  PlayDoor(doorOpenSound);
  // Counted from the start of leaving, the door stops opening at 2.5 s, closes from 4 s, and
  // control returns to the player at 4.5 s. Between 2.5 s and 4 s it stands still, as neither door
  // flag is set.
  ScheduleCall("UpDumy", 2.5);
  ScheduleCall("CloseDoorAferExiting", 4);
}

void KAVO_CarEnterAnimation::UpDumy() {
  openDoor = false;
  if (!dumyAnimationMan) return;
  Transform& d = dumyAnimationMan->transform();
  Vec3 p = d.localPosition();
  // The height is relative to the seat, because the figure remains its child until the last exit
  // step.
  p.y = kDumyLift;
  d.SetLocalPosition(p);
}

void KAVO_CarEnterAnimation::CloseDoorAferExiting() {
  closeDoor = true;
  ScheduleCall("CloseDoorResetAfterExit", 0.5);
  // The player becomes active again here, but exitingCar keeps onFoot false until the reset half a
  // second later.
  if (KAVO_GameManager1* m = Manager()) m->activePlayer = player;
}

void KAVO_CarEnterAnimation::CloseDoorResetAfterExit() {
  closeDoor = false;
  if (carDoor) carDoor->transform().SetLocalEulerAngles({0, 0, 0});
  if (player && dumyAnimationMan) {
    const Transform& d = dumyAnimationMan->transform();
    const Vec3 at = d.position();
    // Takes the figure's ground position and heading but a fixed height, whatever height the
    // animation ended at. It is read while the figure still hangs on the seat.
    player->transform().SetPositionAndRotation({at.x, kStandHeight, at.z}, d.rotation());
    if (Rigidbody* body = player->GetComponent<Rigidbody>()) {
      // Clears any motion left in the body, so the player does not slide or spin on reappearing.
      body->SetVelocity({0, 0, 0});
      body->SetAngularVelocity({0, 0, 0});
    }
  }
  if (CarFollowCamera* cam = On<CarFollowCamera>(mainCam)) cam->SetEnabled(false);
  Show(dumyAnimationMan, false);
  Show(player, true);
  Show(playerControlles, true);
  Show(commonControlles, true);
  SetShooterCameraMovement(true);
  PlayDoor(doorCloseSound);
  FollowOnMap(player.get());
  if (dumyAnimationMan) dumyAnimationMan->SetParent(nullptr);
  log().Info("KAVO_CarEnterAnimation: out of '{}'", car ? car->name() : std::string("the car"));
  // Released only after the log line has used its name. From here on a new car must be offered by
  // the probe.
  car = nullptr;
  triggerAnimation = true;
  openDoor = closeDoor = exitingCar = enteringCar = false;
}

// Resets only the car reference and the boarding flags. enteringTank, doOnce, the visible objects
// and the active player are left as they are.
void KAVO_CarEnterAnimation::ResetScript() {
  car = nullptr;
  triggerAnimation = true;
  openDoor = closeDoor = exitingCar = enteringCar = false;
}

// Allows the normal-car objective to be completed by boarding once more.
void KAVO_CarEnterAnimation::RearmBoarding() { doOnce = true; }

// ---------------------------------------------------------------- the tank and the helicopter

void KAVO_CarEnterAnimation::CompleteBoardingObjective(const char* what) {
  KAVO_GameManager1* m = Manager();
  if (!m) return;
  // Here a mission counts as running while the level spots are hidden, a different test from the
  // one used for the normal car.
  const bool running = m->LevelSpots && !m->LevelSpots->activeSelf();
  if (!running) return;
  // Boarding counts only as a mission's first step. The empty check also protects the access to
  // the first objective below.
  if (m->currentObjective != 0 || m->objectives.empty()) {
    log().Info("KAVO_CarEnterAnimation: boarding the {} completes nothing (objective {} in progress)", what,
               m->currentObjective);
    return;
  }
  Show(m->objectives[0], false);
  m->updateObjective();
}

void KAVO_CarEnterAnimation::BoardTank() {
  // Set first, so onFoot is false for the rest of the step and no other vehicle can be boarded
  // afterwards.
  enteringTank = true;
  log().Info("KAVO_CarEnterAnimation: boarding the tank '{}'", tank->name());
  Show(player, false);
  Show(playerControlles, false);
  Show(commonControlles, false);
  Show(tankEnterButton, false);
  Show(tankControlles, true);
  CompleteBoardingObjective("tank");
  FollowOnMap(tank.get());
  if (KAVO_GameManager1* m = Manager()) m->activePlayer = tank;
  HandCameraToFollow(*tank, "tank");
}

void KAVO_CarEnterAnimation::BoardHeli() {
  // Heli is a separate reference from heli, which the probe sets. Clearing the kinematic flag lets
  // forces and gravity act on the body.
  if (Rigidbody* body = On<Rigidbody>(Heli))
    body->isKinematic = false;
  else
    log().Warn("KAVO_CarEnterAnimation: the helicopter to release ('Heli') has no rigid body");
  enteringTank = true;
  log().Info("KAVO_CarEnterAnimation: boarding the helicopter '{}'", heli->name());
  Show(player, false);
  Show(playerControlles, false);
  Show(heliEnterButton, false);
  Show(heliControlles, true);
  CompleteBoardingObjective("helicopter");
  FollowOnMap(heli.get());
  if (KAVO_GameManager1* m = Manager()) m->activePlayer = heli;
  // A helicopter without this child is only warned about; boarding carries on.
  if (GameObject* hidden = Child(*heli, kHeliHiddenChild, "the object hidden in flight")) hidden->SetActive(false);
  if (HelicopterController* flight = heli->GetComponent<HelicopterController>())
    flight->SetEnabled(true);
  else
    log().Warn("KAVO_CarEnterAnimation: '{}' has no HelicopterController; it cannot fly", heli->Path());
  HandCameraToFollow(*heli, "helicopter");
}

// Points the follow camera at the vehicle's anchor child. If the anchor is missing the old target
// stays, but the standard follow and the shooter camera's movement are stopped in every case.
void KAVO_CarEnterAnimation::HandCameraToFollow(GameObject& vehicle, const char* what) {
  SetStandardFollow(false);
  KAVO_CameraSmoothFollow* follow = On<KAVO_CameraSmoothFollow>(mainCam);
  GameObject* anchor = Child(vehicle, kCameraAnchorChild, "the camera anchor");
  if (!follow) {
    log().Warn("KAVO_CarEnterAnimation: no KAVO_CameraSmoothFollow on the main camera; the {} is not followed", what);
  } else if (anchor) {
    follow->target = anchor;
    // Enabled afresh so that it takes up the anchor's framing.
    follow->SetEnabled(false);
    follow->SetEnabled(true);
  }
  SetShooterCameraMovement(false);
}

// ---------------------------------------------------------------- small helpers

void KAVO_CarEnterAnimation::SetShooterCameraMovement(bool on) {
  // Only the movement flag changes and the component stays enabled, whereas SetStandardFollow
  // switches the whole component.
  if (ShooterCamera* cam = On<ShooterCamera>(mainCam)) cam->cameraMovement = on;
}

void KAVO_CarEnterAnimation::SetStandardFollow(bool on) {
  if (SmoothFollow* f = On<SmoothFollow>(mainCam)) f->SetEnabled(on);
}

void KAVO_CarEnterAnimation::FollowOnMap(GameObject* o) {
  KAVO_GameManager1* m = Manager();
  // A missing manager, an unset minimap and a minimap without the map component all end in the
  // same warning, and the caller carries on.
  MapCanvas* map = m ? On<MapCanvas>(m->miniMap) : nullptr;
  if (map)
    map->SetFollowed(o);
  else
    warnings_.Warn(log(), "no-map", "KAVO_CarEnterAnimation: no minimap to follow the player's vehicle");
}

void KAVO_CarEnterAnimation::PlayDoor(const AudioClipPtr& clip) {
  if (AudioSource* a = audio_.get(); a && clip) a->PlayOneShot(clip);
}

void KAVO_CarEnterAnimation::Describe(ClassBuilder<KAVO_CarEnterAnimation>& c) {
  c.Field("openDoorAngle", &KAVO_CarEnterAnimation::openDoorAngle)
      .Field("rayForwardDistance", &KAVO_CarEnterAnimation::rayForwardDistance)
      .Field("characterMovementSmoothing", &KAVO_CarEnterAnimation::characterMovementSmoothing)
      .Field("characterSittingSmoothing", &KAVO_CarEnterAnimation::characterSittingSmoothing);
  c.Field("openDailog", &KAVO_CarEnterAnimation::openDailog)
      .Field("car", &KAVO_CarEnterAnimation::car)
      .Field("tank", &KAVO_CarEnterAnimation::tank)
      .Field("heli", &KAVO_CarEnterAnimation::heli);
  c.Field("doOnce", &KAVO_CarEnterAnimation::doOnce)
      .Field("openDoor", &KAVO_CarEnterAnimation::openDoor)
      .Field("closeDoor", &KAVO_CarEnterAnimation::closeDoor)
      .Field("exitingCar", &KAVO_CarEnterAnimation::exitingCar)
      .Field("enteringCar", &KAVO_CarEnterAnimation::enteringCar)
      .Field("enteringTank", &KAVO_CarEnterAnimation::enteringTank)
      .Field("triggerAnimation", &KAVO_CarEnterAnimation::triggerAnimation);
  // ScheduleCall uses these names as strings, so each must match its call exactly, including the
  // spelling of "CloseDoorAferExiting".
  c.Op("EnterCar", &KAVO_CarEnterAnimation::EnterCar)
      .Op("CloseDoor", &KAVO_CarEnterAnimation::CloseDoor)
      .Op("CloseDoorReset", &KAVO_CarEnterAnimation::CloseDoorReset)
      .Op("ExitCar", &KAVO_CarEnterAnimation::ExitCar)
      .Op("UpDumy", &KAVO_CarEnterAnimation::UpDumy)
      .Op("CloseDoorAferExiting", &KAVO_CarEnterAnimation::CloseDoorAferExiting)
      .Op("CloseDoorResetAfterExit", &KAVO_CarEnterAnimation::CloseDoorResetAfterExit)
      .Op("ResetScript", &KAVO_CarEnterAnimation::ResetScript)
      .Op("RearmBoarding", &KAVO_CarEnterAnimation::RearmBoarding)
      .Op("CloseBuyDialog", &KAVO_CarEnterAnimation::CloseBuyDialog);
}

}  // namespace lw::game_a
