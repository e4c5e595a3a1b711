/*
 * Turns button presses into fight actions, shots and upper-body aim for the player's character.
 * Each frame the action buttons come first, then the fire buttons, then the look stick, so an
 * action started this frame already holds back the aim. Taking a weapon copies its rates,
 * emitters, sound and ammo into the controller, and the firing methods read only those copies. A
 * bullet travels from the limiter through a ray cast to a choice by layer, which deals damage or
 * spawns an impact effect. The flags for mode, action, body effect and firing tie the steps
 * together, and the bone is bent after the frame from what they say.
 */
#include "game_b/player/player_controller.h"

#include "game_b/player/player_camera.h"
#include "game_b/player/weapon_specs.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/world/damage.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "game_b/world/robots.h"
#include "game_b/world/pedestrians.h"
#include "platform/packages/joystick.h"
#include "platform/packages/virtual_buttons.h"

namespace lw::game_b {

namespace {

constexpr const char* kFireBullet = "FireBullet";
constexpr const char* kFireMissile = "FireMissile";
// Unlike the two button names above, this is an animator bool. Fire also reads it back to learn
// whether a burst of bullets has to be ended.
constexpr const char* kFireBool = "Fire";

}  // namespace

void PELMO_PlayerController::OnCreate() {
  anim = gameObject().GetComponent<Animator>();
  myAudio = gameObject().GetComponent<AudioSource>();
  // A missing animator is tolerated: later uses test the reference first, so fighting and firing
  // go on without animation.
  if (!anim)
    warnings_.Warn(log(), "no-animator",
                   "PELMO_PlayerController: {} has no Animator; its actions play nothing",
                   gameObject().Path());
}

// ---- every frame ----

void PELMO_PlayerController::OnFrame() {
  if (!VirtualButtonsOf(engine())) {
    warnings_.Warn(log(), "no-buttons",
                   "PELMO_PlayerController: no virtual buttons; {} neither fights nor fires",
                   gameObject().Path());
    return;
  }
  // Must run before the aim step below: a punch sets actionInProcess and drops the shooting layer
  // to 0, and the aim step would put the layer back to 1 in the same frame if it did not see that
  // flag.
  CheckActionInput();
  Fire();
  if (shootModeStatus && !actionInProcess) {
    TouchSwipes();
    // Walking while aiming lets the legs' animation have the whole body.
    const bool walking = MovementStickHeld();
    // Written every frame while aiming, so the layer follows the stick at once, and bodyEffect
    // with it. The bone is therefore never bent while the legs' animation owns the body.
    SetShootingLayer(walking ? 0 : 1);
    bodyEffect = !walking;
  }
}

void PELMO_PlayerController::CheckActionInput() {
  VirtualButtons* buttons = VirtualButtonsOf(engine());
  if (!buttons) return;
  // One action a frame: the first of these that went down.
  if (buttons->GetButtonDown("Punch")) {
    StartAction(kPunchDelay);
    if (anim) anim->SetTrigger("Punch");
  } else if (buttons->GetButtonDown("Kick")) {
    StartAction(kKickDelay);
    if (anim) anim->SetTrigger("Kick");
  } else if (buttons->GetButtonDown("RollJump")) {
    StartAction(kRollJumpDelay);
    if (anim) anim->SetTrigger("RollJump");
  } else if (buttons->GetButtonDown("Jump")) {
    StartAction(kJumpDelay);
    // No trigger is set here, unlike the other moves; the request goes through the shared game
    // control.
    PELMO_GameControl::Shared(scene()).jump = true;  // the motor jumps on its next physics step
  } else if (buttons->GetButtonDown("ShowShootingMode")) {
    // Both flags are set before the toggle because it finishes the job: entering the mode clears
    // actionInProcess, leaving keeps it set. After entering, bodyEffect stays false only until the
    // aim step of OnFrame, later in the same frame, decides it from the stick.
    actionInProcess = true;
    bodyEffect = false;
    ShowShootingMode();
  } else if (buttons->GetButtonDown("SwitchWeapon")) {
    SwitchWeapon();
  }
}

// Only in shooting mode does an end get scheduled, through CheckIsShooting, and ResetLayerWeight
// then clears actionInProcess. Outside the mode the flag stays set, which holds nothing back here
// because the aim step needs the mode as well; entering the mode clears it.
void PELMO_PlayerController::StartAction(float delay) {
  actionInProcess = true;
  bodyEffect = false;
  CheckIsShooting(delay);
}

void PELMO_PlayerController::Fire() {
  VirtualButtons* buttons = VirtualButtonsOf(engine());
  if (!buttons) return;
  // Tested before the buttons, so a ban on firing wins over a held button. The bullet button is
  // forced up and the emitters stopped on every frame the ban lasts, which also clears the ready
  // state a missile weapon set.
  if (!enableShooting) {
    buttons->ForceUp(kFireBullet);
    StopFiring();
  } else if (buttons->GetButtonDown(kFireMissile)) {
    FireMissile();
  } else if (buttons->GetButton(kFireBullet)) {
    FireBullet();
  } else if (anim && anim->GetBool(kFireBool)) {
    StopFiring();
  }
}

// Works on the caller's own timer, so shots and sounds share the rule but not the state. With a
// rate of 0.2, a pass at 1.0 stores 1.2, and the next pass needs a time beyond 1.4. A refusal
// leaves the timer alone, so holding the button does not push the next shot back. The negated test
// also refuses when a value is NaN.
bool PELMO_PlayerController::Limit(double& nextTime, double rate) const {
  const double now = time().gameTime();
  if (!(now > nextTime + rate)) return false;
  nextTime = now + rate;
  return true;
}

void PELMO_PlayerController::FireMissile() {
  if (!weaponAmmo) {
    warnings_.Warn(log(), "no-ammo", "PELMO_PlayerController: {} has no missile to fire; no weapon gave one",
                   gameObject().Path());
    return;
  }
  warnings_.Reset("no-ammo");
  const Transform* spawn = bulletSpawnPoint.get();
  if (!spawn) {
    warnings_.Warn(log(), "no-spawn-point",
                   "PELMO_PlayerController: {} has no point to fire its missile from", gameObject().Path());
    return;
  }
  warnings_.Reset("no-spawn-point");
  // Set even when the limiter refuses the shot, so the upper body aims from the press on.
  firing = true;
  if (Limit(nextFireTime, fireRate)) engine().Instantiate(weaponAmmo, spawn->position(), spawn->rotation());
  // The sound has its own limiter: a press the fire limiter refused may still be heard.
  PlayBulletAudio();
}

void PELMO_PlayerController::FireBullet() {
  ParticleSystem* muzzle = muzzleParticle.get();
  ParticleSystem* shells = bulletShellsParticle.get();
  if (!muzzle || !shells) {
    warnings_.Warn(log(), "no-emitter",
                   "PELMO_PlayerController: {} has no muzzle or shell emitter (no weapon taken, or a weapon "
                   "without them); it does not fire",
                   gameObject().Path());
    return;
  }
  warnings_.Reset("no-emitter");
  // The animation bool and `firing` are set ahead of the limiter: they describe the held button,
  // not the single shot, and the pose would otherwise wait for the next permitted shot.
  if (anim) anim->SetBool(kFireBool, true);
  firing = true;
  if (!Limit(nextFireTime, fireRate)) return;
  muzzle->Play();
  shells->Play();
  // Ray and sound come after the fire limiter, and the sound must then pass its own. A weapon
  // whose sound rate is larger than its fire rate therefore fires some shots silently.
  RaycastBullet({});
  PlayBulletAudio();
}

void PELMO_PlayerController::StopFiring() {
  if (ParticleSystem* muzzle = muzzleParticle.get()) muzzle->Stop();
  if (ParticleSystem* shells = bulletShellsParticle.get()) shells->Stop();
  if (anim) anim->SetBool(kFireBool, false);
  firing = false;
}

bool PELMO_PlayerController::MovementStickHeld() {
  const JoystickAxes* stick = JoystickOf(engine());
  if (!stick) {
    warnings_.Warn(log(), "no-joystick",
                   "PELMO_PlayerController: no on-screen joystick; {} aims as if it stood",
                   gameObject().Path());
    // Counts as an idle stick, so shooting mode keeps the layer at 1 and the bone aiming.
    return false;
  }
  return stick->GetAxis("HorizontalJoystickas") != 0 || stick->GetAxis("VerticalJoystickas") != 0;
}

void PELMO_PlayerController::SetShootingLayer(double weight) {
  if (anim) anim->SetLayerWeight(kShootingLayer, weight);
}

// ---- actions ----

void PELMO_PlayerController::CheckIsShooting(float delay) {
  if (!shootModeStatus) return;
  SetShootingLayer(0);
  // Called by name, so the string has to match the operation registered in Describe.
  ScheduleCall("ResetLayerWeight", delay);
}

void PELMO_PlayerController::ResetLayerWeight() {
  if (!shootModeStatus) {
    // Shooting mode was left while the action played: no weapon, so nothing to aim with.
    SetShootingLayer(0);
    bodyEffect = false;
    return;
  }
  // Back to the aiming state once the action is over. If the stick is held, the next OnFrame takes
  // the layer and bodyEffect away again.
  SetShootingLayer(1);
  actionInProcess = false;
  bodyEffect = true;
}

// Entering and leaving undo each other: controls, weapon, animator bool and layer weight change
// together. The mode flag flips first, so a ResetLayerWeight still pending from an action sees the
// new mode when it arrives.
void PELMO_PlayerController::ShowShootingMode() {
  if (shootModeStatus) {
    shootModeStatus = false;
    if (shootingControls) shootingControls->SetActive(false);
    ActivateWeapon(false);
    if (anim) anim->SetBool("ShootingMode", false);
    SetShootingLayer(0);
    actionInProcess = true;
    // Also when boarding calls this directly: a character without its weapon never aims.
    bodyEffect = false;
  } else {
    shootModeStatus = true;
    if (shootingControls) shootingControls->SetActive(true);
    ActivateWeapon(true);
    SetShootingLayer(1);
    if (anim) anim->SetBool("ShootingMode", true);
    actionInProcess = false;
  }
}

// ---- weapons ----

void PELMO_PlayerController::SwitchWeapon() {
  const int count = static_cast<int>(weaponsList.size());
  if (count == 0) {
    warnings_.Warn(log(), "no-weapons", "PELMO_PlayerController: {} has no weapons to switch to",
                   gameObject().Path());
    return;
  }
  // With three weapons the index goes 0, 1, 2, 0. An index outside the list, such as -1 or 7, also
  // restarts at 0. The index moves even if the weapon then cannot be taken, so the next press
  // tries the one after it instead of sticking.
  weaponCounter = weaponCounter >= 0 && weaponCounter < count - 1 ? weaponCounter + 1 : 0;
  if (!TakeWeapon()) return;
  if (anim) anim->SetBool("bazIdle", activeWeapon->gameObject().CompareTag("baz"));
}

void PELMO_PlayerController::ActivateWeapon(bool show) {
  if (!show) {
    // The reference is kept while the object is hidden; showing again goes through weaponCounter,
    // not through this reference.
    if (activeWeapon) activeWeapon->gameObject().SetActive(false);
    return;
  }
  TakeWeapon();
}

bool PELMO_PlayerController::TakeWeapon() {
  // All checks come before the first change, so a refused weapon leaves the previous one shown
  // with its rates, emitters and ammo intact.
  const int count = static_cast<int>(weaponsList.size());
  if (count == 0) {
    warnings_.Warn(log(), "no-weapons", "PELMO_PlayerController: {} has no weapons to show",
                   gameObject().Path());
    return false;
  }
  if (weaponCounter < 0 || weaponCounter >= count) {
    warnings_.Warn(log(), "bad-counter", "PELMO_PlayerController: {}: weapon {} is not in its list of {}",
                   gameObject().Path(), weaponCounter, count);
    return false;
  }
  Transform* weapon = weaponsList[static_cast<size_t>(weaponCounter)].get();
  if (!weapon) {
    warnings_.Warn(log(), "missing-weapon", "PELMO_PlayerController: {}: weapon {} of its list is gone",
                   gameObject().Path(), weaponCounter);
    return false;
  }
  GameObject& object = weapon->gameObject();
  const PELMO_WeaponSpecs* record = object.GetComponent<PELMO_WeaponSpecs>();
  // Guards the fixed child indices 0 and 1 read below. Whether those children carry emitters is
  // not tested here; FireBullet checks that before it fires.
  if (object.childCount() < 2 || !record) {
    warnings_.Warn(
        log(), "bad-weapon",
        "PELMO_PlayerController: weapon {} needs its record and two children (shells, muzzle); {} keeps "
        "the weapon it has",
        object.Path(), gameObject().Path());
    return false;
  }

  // Hide first, then show: when the same weapon is taken again, as on re-entering shooting mode,
  // the opposite order would leave it hidden.
  if (Transform* previous = activeWeapon.get()) previous->gameObject().SetActive(false);
  activeWeapon = weapon;
  object.SetActive(true);
  bulletShellsParticle = object.GetChild(0)->GetComponent<ParticleSystem>();
  muzzleParticle = object.GetChild(1)->GetComponent<ParticleSystem>();
  fireRate = record->fireRate;
  soundRate = record->soundRate;
  bullet_SFX = record->bulletSFX;
  // A weapon without its own spawn point or ammo keeps the last ones.
  if (record->weaponSpawnPoint) bulletSpawnPoint = record->weaponSpawnPoint;
  if (record->weaponAmmo) weaponAmmo = record->weaponAmmo;

  // The weapon's name alone decides which fire button is shown, and through that button whether
  // Fire launches missiles or casts bullets.
  const bool missiles = record->weaponName == PELMO_WeaponSpecs::kMissileWeapon;
  // A missile weapon is ready to fire as soon as it is shown.
  if (missiles) firing = true;
  if (!bulletFireBtn || !missileFireBtn)
    warnings_.Warn(log(), "no-fire-buttons", "PELMO_PlayerController: {} is missing a fire button to show",
                   gameObject().Path());
  if (bulletFireBtn) bulletFireBtn->SetActive(!missiles);
  if (missileFireBtn) missileFireBtn->SetActive(missiles);
  return true;
}

void PELMO_PlayerController::PlayBulletAudio() {
  // The limiter is asked first, so a permitted sound uses up its slot even if there is no source
  // or clip to play.
  if (!Limit(nextSoundTime, soundRate)) return;
  AudioSource* source = myAudio.get();
  if (!source) {
    warnings_.Warn(log(), "no-audio", "PELMO_PlayerController: {} has no audio source for its shots",
                   gameObject().Path());
    return;
  }
  if (bullet_SFX) source->PlayOneShot(bullet_SFX);
}

// ---- bullets ----

void PELMO_PlayerController::RaycastBullet(const std::string& bulletType) {
  (void)bulletType;
  const PELMO_PlayerCamera* cam = playerCam.get();
  if (!cam) {
    warnings_.Warn(log(), "no-camera", "PELMO_PlayerController: {} has no camera to shoot from",
                   gameObject().Path());
    return;
  }
  Physics* physics = Physics::Of(engine());
  if (!physics) {
    warnings_.Warn(log(), "no-physics", "PELMO_PlayerController: no physics; {}'s bullets hit nothing",
                   gameObject().Path());
    return;
  }
  // Out to the longest cast the physics answers: in effect unlimited.
  const Transform& from = cam->transform();
  // Starts at the camera, not at the weapon's muzzle, so the bullet lands where the view's centre
  // axis points.
  const std::optional<RaycastHit> hit = physics->Raycast(from.position(), from.forward(), kMaxQueryDistance);
  if (!hit || !hit->gameObject) return;
  // Changed only by a hit; after a miss it still holds the previous bullet's point.
  hitPoint = hit->point;
  DetectLayerForBullet(hitPoint, *hit->gameObject);
}

void PELMO_PlayerController::DetectLayerForBullet(const Vec3& point, GameObject& hitObject) {
  // Enemies and civilians take damage and get no impact effect; the four surface layers get an
  // effect and no damage. An object on another layer stops the bullet without any result.
  switch (hitObject.layer()) {
    case kRobotLayer:
      if (PELMO_EnemyFireGroundedRobot* robot = FindDamageTarget<PELMO_EnemyFireGroundedRobot>(&hitObject)) {
        robot->ReduceEnemyHealth(static_cast<float>(bulletDamage));
      } else {
        warnings_.Warn(log(), "no-robot", "PELMO_PlayerController: {} is on the robots' layer but is no robot",
                       hitObject.Path());
      }
      return;
    case kCivilianLayer:
      return ShootCivilian(hitObject);
    case kEnemyCarLayer:
      if (PELMO_DestroyEnemyCars* car = FindDamageTarget<PELMO_DestroyEnemyCars>(&hitObject)) {
        car->ReduceHealth(bulletDamage);
      } else {
        warnings_.Warn(log(), "no-enemy-car",
                       "PELMO_PlayerController: {} is on the enemy cars' layer but is no enemy car",
                       hitObject.Path());
      }
      return;
    case kConcreteLayer:
      return SpawnImpact(ps_Concrete, point, "concrete");
    case kDirtLayer:
      return SpawnImpact(ps_Dirt, point, "dirt");
    case kWoodLayer:
      return SpawnImpact(ps_Wood, point, "wood");
    case kMetalLayer:
      return SpawnImpact(ps_Metal, point, "metal");
    default:
      return;
  }
}

void PELMO_PlayerController::ShootCivilian(GameObject& hitObject) {
  // Anything else on the civilians' layer takes the bullet with no effect, as a wall would.
  if (CiviliansAI* c = CivilianOf(hitObject)) c->GetDamage(static_cast<float>(bulletDamage));
}

void PELMO_PlayerController::SpawnImpact(const Prefab& effect, const Vec3& point, const char* surface) {
  if (!effect) {
    // The surface word doubles as the warning key, so a missing wood effect is still reported
    // after a missing metal one.
    warnings_.Warn(log(), surface, "PELMO_PlayerController: {} has no {} impact effect", gameObject().Path(),
                   surface);
    return;
  }
  // Placed before its creation calls, so the emitter starts where the bullet landed.
  const Prefab placed{effect.name, [&effect, &point](Scene& s) -> GameObject& {
                        // The builder holds references to this call's arguments, so `placed` must
                        // not be kept beyond it.
                        GameObject& copy = effect.build(s);
                        copy.transform().SetPosition(point);
                        return copy;
                      }};
  GameObject* copy = engine().Instantiate(placed);
  if (!copy) return;
  if (ParticleSystem* emitter = copy->GetComponent<ParticleSystem>())
    emitter->removeObjectWhenFinished = true;
  // For a copy without an emitter this timer is the only removal set up here.
  engine().Destroy(copy, kImpactEffectSeconds);
}

// ---- aim ----

void PELMO_PlayerController::TouchSwipes() {
  const JoystickAxes* stick = JoystickOf(engine());
  if (!stick) {
    warnings_.Warn(log(), "no-joystick",
                   "PELMO_PlayerController: no on-screen joystick; {} aims as if it stood",
                   gameObject().Path());
    return;
  }
  const double a = stick->GetAxis("Camera X");
  const double b = stick->GetAxis("Camera Y");
  // The goal starts from the present angle, not from the last goal, so an idle stick puts it on
  // the angle itself and the aim stops at once. The minus sign makes a positive vertical axis
  // lower orbitY.
  tempX = orbitX + a * touchSmoothing;
  tempY = orbitY - b * touchSmoothing;
  // Capped at 1 so a long frame cannot overshoot the goal. With the default values and a 0.02 s
  // frame the share is 0.004: from orbitY 30 and an axis of -50 the goal is 31, and orbitY becomes
  // 30.004.
  const double k = math::Clamp(lerpSmoothing * time().frameTime(), 0, 1);
  orbitX += (tempX - orbitX) * k;
  orbitY += (tempY - orbitY) * k;
  // Clamped after the step, so the stored angle cannot run past the limits and the stick reverses
  // without delay. With the defaults, orbitY starts at 0 and the first call lifts it to 20.
  orbitY = math::Clamp(orbitY, minOrbitY, maxOrbitY);
  Transform* dummy = dummyUperRotation.get();
  if (!dummy) {
    warnings_.Warn(log(), "no-aim-dummy", "PELMO_PlayerController: {} has no aim dummy to pitch",
                   gameObject().Path());
    return;
  }
  const Vec3 e = dummy->eulerAngles();
  // Only the pitch is replaced; the dummy keeps its own yaw and roll, and orbitX is not applied to
  // it.
  dummy->SetEulerAngles({orbitY, e.y, e.z});
}

void PELMO_PlayerController::OnAfterFrame() {
  if (!bodyEffect || !firing) return;
  const PELMO_PlayerCamera* cam = playerCam.get();
  Transform* bone = playerUperBody.get();
  if (!cam || !bone) {
    warnings_.Warn(log(), "no-aim-parts",
                   "PELMO_PlayerController: {} needs its camera and upper-body bone to aim",
                   gameObject().Path());
    return;
  }
  const double pitch = cam->transform().eulerAngles().x;
  // Bones differ in which local axis bends them forward, so one axis is driven and the other keeps
  // the value already in uperBodyRotation.
  if (rotateUpperBody) {
    uperBodyRotation.x = pitch;
  } else {
    uperBodyRotation.z = -pitch;
  }
  // The body itself is turned to the camera's heading, so the bend keeps within a degree of
  // straight ahead: the dummy's rotation's y part, read as degrees.
  if (const Transform* dummy = dummyUperRotation.get()) uperBodyRotation.y = dummy->rotation().y;
  bone->SetLocalEulerAngles(uperBodyRotation);
}

void PELMO_PlayerController::ResetCam() {
  PELMO_PlayerCamera* cam = playerCam.get();
  if (!cam) {
    warnings_.Warn(log(), "no-camera", "PELMO_PlayerController: {} has no camera to give back",
                   gameObject().Path());
    return;
  }
  // Changes only whom the camera follows; its angles and the body it reads speed from stay as they
  // are.
  cam->target = mainCharacter;
}

void PELMO_PlayerController::Describe(ClassBuilder<PELMO_PlayerController>& c) {
  using T = PELMO_PlayerController;
  c.Field("anim", &T::anim)
      .Field("playerCam", &T::playerCam)
      .Field("shootingControls", &T::shootingControls)
      .Field("uperBodyRotation", &T::uperBodyRotation)
      .Field("playerUperBody", &T::playerUperBody)
      .Field("dummyUperRotation", &T::dummyUperRotation)
      .Field("mainCharacter", &T::mainCharacter)
      .Field("activeWeapon", &T::activeWeapon)
      .Field("weaponsList", &T::weaponsList)
      .Field("weaponCounter", &T::weaponCounter)
      .Field("fireRate", &T::fireRate)
      .Field("soundRate", &T::soundRate)
      .Field("bulletDamage", &T::bulletDamage)
      .Field("nextFireTime", &T::nextFireTime)
      .Field("nextSoundTime", &T::nextSoundTime)
      .Field("tempX", &T::tempX)
      .Field("tempY", &T::tempY)
      .Field("orbitX", &T::orbitX)
      .Field("orbitY", &T::orbitY)
      .Field("minOrbitY", &T::minOrbitY)
      .Field("maxOrbitY", &T::maxOrbitY)
      .Field("lerpSmoothing", &T::lerpSmoothing)
      .Field("touchSmoothing", &T::touchSmoothing)
      .Field("bodyEffect", &T::bodyEffect)
      .Field("firing", &T::firing)
      .Field("rotateUpperBody", &T::rotateUpperBody)
      .Field("shootModeStatus", &T::shootModeStatus)
      .Field("actionInProcess", &T::actionInProcess)
      .Field("muzzleParticle", &T::muzzleParticle)
      .Field("bulletShellsParticle", &T::bulletShellsParticle)
      .Field("ps_Wood", &T::ps_Wood)
      .Field("ps_Dirt", &T::ps_Dirt)
      .Field("ps_Metal", &T::ps_Metal)
      .Field("ps_Concrete", &T::ps_Concrete)
      .Field("targetHitPoint", &T::targetHitPoint)
      .Field("myAudio", &T::myAudio)
      .Field("enableShooting", &T::enableShooting)
      .Field("hitPoint", &T::hitPoint)
      .Field("bulletFireBtn", &T::bulletFireBtn)
      .Field("missileFireBtn", &T::missileFireBtn)
      .Field("bulletSpawnPoint", &T::bulletSpawnPoint)
      .Field("weaponAmmo", &T::weaponAmmo);
  // These names are how scheduled calls find their methods: renaming "ResetLayerWeight" here
  // without changing CheckIsShooting would leave the shooting layer at 0 after an action.
  c.Op("CheckActionInput", &T::CheckActionInput)
      .Op("ShowShootingMode", &T::ShowShootingMode)
      .Op("SwitchWeapon", &T::SwitchWeapon)
      .Op("ActivateWeapon", &T::ActivateWeapon)
      .Op("CheckIsShooting", &T::CheckIsShooting)
      .Op("ResetLayerWeight", &T::ResetLayerWeight)
      .Op("PlayBulletAudio", &T::PlayBulletAudio)
      .Op("RaycastBullet", &T::RaycastBullet)
      .Op("TouchSwipes", &T::TouchSwipes)
      .Op("ResetCam", &T::ResetCam);
}

}  // namespace lw::game_b
