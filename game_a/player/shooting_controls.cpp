/*
 * Turns a held fire button into shots, and keeps weapon damage and ammunition in the settings
 * store. ActivateWeapon switches one weapon object on and copies its interval and damage into the
 * controls, which the shots then read. Each frame OnFrame settles the groundShooting flag first,
 * then Shoot casts the ray and spends ammunition, ShotSound runs on its own timer, and ShowCounts
 * prints what is left. The after-frame and physics passes read the same flag to pitch the upper
 * body and bring the camera in. Shots and sounds both shake the camera through the shake component
 * on the camera object.
 */
#include "game_a/player/shooting_controls.h"

#include "game_a/world/enemies.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <cmath>
#include <string>

namespace lw::game_a {

namespace {

// Indexed by weapon index, so the order must follow kRifle, kBazooka, kMachineGun: entry 1 is the
// missile key.
constexpr std::string_view kAmmoKeys[kWeaponCount] = {keys::kRiffleAmmo, keys::kMissileAmmo, keys::kMachineGunAmmo};

// Calls SetActive only on a change, because the flash code asks for the same state frame after
// frame.
void Show(const Ref<GameObject>& o, bool shown) {
  if (o && o->activeSelf() != shown) o->SetActive(shown);
}

void SetCount(const Ref<Text>& label, int count) {
  if (!label) return;
  std::string t = std::to_string(count);
  // Assigns only when the digits differ, so an unchanged count leaves the label untouched although
  // ShowCounts runs every frame.
  if (label->text != t) label->text = std::move(t);
}

}  // namespace

// ---------------------------------------------------------------- KAVO_WeaponStats

std::string KAVO_WeaponStats::damageKey() const { return keys::WeaponDamage(gameObject().name()); }

void KAVO_WeaponStats::OnEnable() {
  if (initialised_) return;
  // Latched before the store is looked up, so switching the weapon off and on again neither
  // reloads the damage nor retries a missing store.
  initialised_ = true;
  Settings* store = SettingsOf(engine());
  if (!store) {
    log().Warn("KAVO_WeaponStats: no settings store; {} keeps its scene damage {}", gameObject().Path(), weaponDamage);
    return;
  }
  const float stored = store->GetFloat(damageKey());
  // A bought upgrade lives in the store: keep it. Only an unset (0) or broken value takes the
  // scene's damage.
  if (stored == 0 || !std::isfinite(stored)) {
    // Seeds the store with the scene's damage, so the reads in GetWeaponDetails find a value from
    // now on.
    SetWeaponPreferences();
  } else {
    weaponDamage = stored;
  }
}

void KAVO_WeaponStats::SetWeaponPreferences() {
  Settings* store = SettingsOf(engine());
  if (!store) return;
  // The store holds floats, so the value read back below is the rounded one: a damage of 0.1
  // becomes about 0.100000001. Without a store the method has already returned and weaponDamage is
  // unchanged.
  store->SetFloat(damageKey(), static_cast<float>(weaponDamage));
  store->Flush();
  GetWeaponDetails();
}

void KAVO_WeaponStats::GetWeaponDetails() {
  Settings* store = SettingsOf(engine());
  // Unlike SetWeaponPreferences, this overwrites the field with 0 when there is no store.
  weaponDamage = store ? store->GetFloat(damageKey()) : 0.0;
}

void KAVO_WeaponStats::Describe(ClassBuilder<KAVO_WeaponStats>& c) {
  c.Field("weaponDamage", &KAVO_WeaponStats::weaponDamage)
      .Field("upgradeRate", &KAVO_WeaponStats::upgradeRate)
      .Field("fireRate", &KAVO_WeaponStats::fireRate);
  c.Op("SetWeaponPreferences", &KAVO_WeaponStats::SetWeaponPreferences)
      .Op("GetWeaponDetails", &KAVO_WeaponStats::GetWeaponDetails);
}

// ---------------------------------------------------------------- KAVO_ShakeObject

void KAVO_ShakeObject::ShakeCamera(float shakePower, float shakeDuration) {
  // A new request replaces the running one instead of adding to it. When a gun shot and a shot
  // sound fall in the same frame, ShotSound comes later, so its 0.01 replaces the 0.1 from
  // GunShot.
  shakeTimer = shakeDuration;
  shakeAmount = shakePower;
}

void KAVO_ShakeObject::OnFrame() {
  // Written as a negated comparison so that a NaN timer also stops the shake. With 0.1 s left and
  // frames of 0.04 s the timer reads 0.1, 0.06, 0.02, then -0.02, which gives three offsets.
  if (!(shakeTimer >= 0)) return;
  const Vec2 u = random().InsideUnitCircle();
  // The offset is added to the current position and is not taken back here; the object returns to
  // its place only when something else positions it.
  transform().SetPosition(transform().position() + Vec3{u.x * shakeAmount, u.y * shakeAmount, 0});
  shakeTimer -= time().frameTime();
}

void KAVO_ShakeObject::Describe(ClassBuilder<KAVO_ShakeObject>& c) {
  c.Field("shakeTimer", &KAVO_ShakeObject::shakeTimer).Field("shakeAmount", &KAVO_ShakeObject::shakeAmount);
}

// ---------------------------------------------------------------- KAVO_PlayerShootingControls

void KAVO_PlayerShootingControls::OnStart() {
  anim_ = GetComponent<Animator>();
  // The animator may sit on a child model instead of on this object. Later uses test anim_, so a
  // player without one still shoots.
  if (!anim_) anim_ = gameObject().GetComponentInChildren<Animator>();
  audio_ = GetComponent<AudioSource>();
  if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Register(kFireButton);
  if (!mainCam) log().Warn("KAVO_PlayerShootingControls: {} has no main camera; it cannot shoot", gameObject().Path());
}

bool KAVO_PlayerShootingControls::WeaponOn(int i) const {
  // The range test comes before the array access, so any index may be asked for. An unset weapon
  // counts as off.
  return i >= 0 && i < kWeaponCount && weapons[i] && weapons[i]->activeSelf();
}

int KAVO_PlayerShootingControls::activeWeapon() const {
  for (int i = 0; i < kWeaponCount; ++i)
    if (WeaponOn(i)) return i;
  return -1;
}

void KAVO_PlayerShootingControls::ActivateWeapon(int weaponIndex) {
  // Index and reference are both checked before anything is switched, so a refused call leaves the
  // current weapon in hand.
  if (weaponIndex < 0 || weaponIndex >= kWeaponCount) {
    log().Warn("KAVO_PlayerShootingControls: no weapon {} (0 to {})", weaponIndex, kWeaponCount - 1);
    return;
  }
  GameObject* w = weapons[weaponIndex].get();
  if (!w) {
    log().Warn("KAVO_PlayerShootingControls: weapon {} is not set", weaponIndex);
    return;
  }
  Show(fireButton, true);
  // Must come before SetWeaponPreferences below. Switching a weapon on for the first time is what
  // lets OnEnable load a stored upgrade; with 10 in the scene and 25 in the store, storing first
  // would overwrite the 25 with 10.
  for (int i = 0; i < kWeaponCount; ++i) Show(weapons[i], i == weaponIndex);
  KAVO_WeaponStats* stats = w->GetComponent<KAVO_WeaponStats>();
  if (!stats) {
    log().Warn("KAVO_PlayerShootingControls: weapon {} ({}) has no KAVO_WeaponStats", weaponIndex, w->Path());
  } else {
    stats->SetWeaponPreferences();
    // These are copies: a later change to the weapon's record reaches the shots only through
    // another ActivateWeapon. If the record is missing, the previous weapon's values stay in
    // force.
    fireRate = stats->fireRate;
    weaponDamage = stats->weaponDamage;
  }
  if (w->childCount() > 0) {
    // The first child is taken as the muzzle, so the order of a weapon's children matters. Without
    // one, the previous spawn point is kept.
    bulletSpawnPoint = w->GetChild(0);
  } else {
    log().Warn("KAVO_PlayerShootingControls: weapon {} ({}) has no muzzle child", weaponIndex, w->Path());
  }
}

int KAVO_PlayerShootingControls::Ammo(std::string_view key) const {
  Settings* store = SettingsOf(engine());
  // No store reads as no ammunition, which stops both shots and shot sounds.
  return store ? store->GetInt(key) : 0;
}

// The first active weapon in the order rifle, bazooka, machine gun decides; with none active the
// answer is false. ShotSound uses it as its gate.
bool KAVO_PlayerShootingControls::CheckAmmo() const {
  if (WeaponOn(kRifle)) return Ammo(keys::kRiffleAmmo) > 0;
  if (WeaponOn(kBazooka)) return Ammo(keys::kMissileAmmo) > 0;
  return WeaponOn(kMachineGun) && Ammo(keys::kMachineGunAmmo) > 0;
}

// Target of the delayed call made in OnFrame. The string used there must stay equal to the name
// registered in Describe.
void KAVO_PlayerShootingControls::bazookaGroundShooting() { groundShooting = true; }

void KAVO_PlayerShootingControls::OnFrame() {
  const VirtualButtons* vb = VirtualButtonsOf(engine());
  const bool fire = vb && vb->GetButton(kFireButton);
  if (fire) {
    if (WeaponOn(kBazooka)) {
      // One call per due time: at time scale 0 every frame asks for the same moment.
      const double due = time().gameTime() + kBazookaDelay;
      if (!(IsScheduled("bazookaGroundShooting") && due == bazookaDue_)) {
        ScheduleCall("bazookaGroundShooting", kBazookaDelay);
        bazookaDue_ = due;
      }
      if (anim_) anim_->SetBool("BazookaShooting", true);
    } else {
      groundShooting = true;
      if (anim_) anim_->SetBool("BulletShooting", true);
    }
    if (mainCam) {
      camRot = mainCam->transform().eulerAngles().y;
      // Only the heading is taken over, so the body stays upright while the camera looks up or
      // down. BazookaShot later pushes the missile along this heading.
      transform().SetEulerAngles({0, camRot, 0});
    }
  } else {
    // Releasing the button ends the pose at once, and Shoot below then does nothing.
    groundShooting = false;
    if (anim_) {
      anim_->SetBool("BulletShooting", false);
      anim_->SetBool("BazookaShooting", false);
    }
    ShowFlashes(false, -1);
  }
  Shoot();
  ShotSound();
  ShowCounts();
}

void KAVO_PlayerShootingControls::Shoot() {
  const double now = time().gameTime();
  // The interval is counted twice, here and at the end of the method. With fireRate 0.1, a shot at
  // 5.0 stores 5.1, and the next needs a time above 5.2. The strict comparison also prevents
  // repeated shots while game time stands still, even at interval 0.
  if (!groundShooting || !(now > nextFireTime + fireRate)) return;
  nextFireTime = now;
  // If several weapon objects are active the bazooka wins, then the rifle. An empty weapon still
  // uses up its time slot, since nextFireTime is already set.
  if (WeaponOn(kRifle) && !WeaponOn(kBazooka)) {
    GunShot(kRifle, keys::kRiffleAmmo, 0);
  } else if (WeaponOn(kMachineGun) && !WeaponOn(kBazooka)) {
    GunShot(kMachineGun, keys::kMachineGunAmmo, 1);
  } else if (WeaponOn(kBazooka)) {
    BazookaShot();
  }
  nextFireTime += fireRate;
}

void KAVO_PlayerShootingControls::ShootRay(std::string_view ammoKey) {
  Physics* physics = Physics::Of(engine());
  if (!physics || !mainCam) return;
  const Transform& cam = mainCam->transform();
  auto got = physics->Raycast(cam.position(), cam.forward(), kRayLength, static_cast<LayerMask>(layerMask));
  if (!got) return;  // the open sky: nothing spent, the last hit point stays
  hit = *got;
  hitPoint = hit.point;
  GameObject* o = hit.gameObject;
  // The tag selects which damage component is looked for. A tagged object without that component
  // is only logged, and the shot is still paid for below.
  if (o && o->CompareTag("Enemy")) {
    if (auto* enemy = DamageTargetOf<KAVO_EnemyFireGrounded>(o)) {
      enemy->ReduceEnemyHealth(static_cast<float>(weaponDamage));
    } else {
      log().Warn("KAVO_PlayerShootingControls: {} is tagged Enemy but has no KAVO_EnemyFireGrounded", o->Path());
    }
  } else if (o && o->CompareTag("car")) {
    if (auto* car = DamageTargetOf<KAVO_CarDamage>(o)) {
      car->ReduceCarHealth(static_cast<float>(weaponDamage));
    } else {
      log().Warn("KAVO_PlayerShootingControls: {} is tagged car but has no KAVO_CarDamage", o->Path());
    }
  }
  if (Settings* store = SettingsOf(engine())) {
    const int left = store->GetInt(ammoKey);
    // Any hit costs one unit, a wall as much as an enemy. The test keeps the stored count from
    // going below zero.
    if (left > 0) store->SetInt(ammoKey, left - 1);
  }
}

void KAVO_PlayerShootingControls::GunShot(int weapon, std::string_view ammoKey, int flash) {
  (void)weapon;
  if (Ammo(ammoKey) <= 0) {
    // An empty gun puts out the shells and its own flash even while the button is still held.
    ShowFlashes(false, flash);
    return;
  }
  Shake(0.1);
  ShootRay(ammoKey);
  if (BulletEffect) {
    const Quat turn = math::Euler(0, 45, 0);
    if (GameObject* fx = engine().Instantiate(BulletEffect, hitPoint, turn)) engine().Destroy(fx, kBulletEffectLife);
  }
  ShowFlashes(true, flash);
}

void KAVO_PlayerShootingControls::BazookaShot() {
  if (Ammo(keys::kMissileAmmo) <= 0) return;
  // Damage is dealt here, at the moment of firing, by the ray. The missile spawned below gets only
  // a push and a lifetime from this method.
  ShootRay(keys::kMissileAmmo);
  if (bazookaMissile && mainCam) {
    const Vec3 at = bulletSpawnPoint ? bulletSpawnPoint->transform().position() : transform().position();
    if (GameObject* missile = engine().Instantiate(bazookaMissile, at, mainCam->transform().rotation())) {
      if (Rigidbody* body = missile->GetComponent<Rigidbody>()) {
        // An impulse changes speed by impulse over mass, so at 5 a body of mass 2 gains 2.5 units
        // per second. The direction is the body's forward, not the camera's.
        body->AddForce(transform().forward() * kMissileImpulse, ForceMode::Impulse);
      }
      engine().Destroy(missile, kMissileLife);
    }
  }
  if (MissileEffect) {
    if (GameObject* fx = engine().Instantiate(MissileEffect, hitPoint, math::Euler(0, 90, 0)))
      engine().Destroy(fx, kMissileEffectLife);
  }
}

void KAVO_PlayerShootingControls::ShotSound() {
  const VirtualButtons* vb = VirtualButtonsOf(engine());
  const double now = time().gameTime();
  // Tests the button and not groundShooting, so the bazooka is heard before its delayed pose
  // begins. The timer works like the one in Shoot: with 0.2, a sound at 3.0 stores 3.2 and the
  // next waits for a time above 3.4.
  if (!vb || !vb->GetButton(kFireButton) || !CheckAmmo() || !(now > nextFireTimeSound + fireRateSound)) return;
  nextFireTimeSound = now;
  Shake(0.01);
  if (AudioSource* a = audio_.get()) a->Play();
  nextFireTimeSound += fireRateSound;
}

void KAVO_PlayerShootingControls::Shake(double amount) {
  if (!mainCam) return;
  if (auto* shake = mainCam->GetComponent<KAVO_ShakeObject>()) shake->ShakeCamera(static_cast<float>(amount), 0.1f);
}

void KAVO_PlayerShootingControls::ShowFlashes(bool shells, int flash) {
  if (ParticleSystem* ps = bulletShells.get()) {
    GameObject& o = ps->gameObject();
    if (o.activeSelf() != shells) o.SetActive(shells);
  }
  // A negative index hides every flash; otherwise it must be 0 or 1, as it goes into the array
  // unchecked.
  if (flash < 0) {
    for (const Ref<GameObject>& f : bulletsprite) Show(f, false);
  } else {
    Show(bulletsprite[flash], shells);
  }
}

void KAVO_PlayerShootingControls::ShowCounts() {
  SetCount(RiffleAmmo, Ammo(kAmmoKeys[kRifle]));
  SetCount(MissileAmmo, Ammo(kAmmoKeys[kBazooka]));
  SetCount(MachineGunAmmo, Ammo(kAmmoKeys[kMachineGun]));
}

// Copies the camera's pitch to the upper-body bone while the shooting pose lasts, keeping the
// bone's own heading and clearing its roll.
void KAVO_PlayerShootingControls::OnAfterFrame() {
  if (!groundShooting || !playerUperBody || !mainCam) return;
  Transform& bone = *playerUperBody;
  const double pitch = mainCam->transform().eulerAngles().x;
  bone.SetEulerAngles({pitch, bone.eulerAngles().y, 0});
}

void KAVO_PlayerShootingControls::OnPhysicsStep() {
  ShooterCamera* cam = mainCam ? mainCam->GetComponent<ShooterCamera>() : nullptr;
  if (!cam) return;
  // In the shooting pose the camera comes in close over the shoulder (kShootingDistance: close
  // enough to aim, far enough that the body leaves the middle of the view free); the template's
  // aiming zoom takes it there and back out when the pose ends. "Zoom" (the right mouse, a touch
  // button) aims without firing.
  const VirtualButtons* vb = VirtualButtonsOf(engine());
  // This class does not register "Zoom" itself, so it asks whether the button exists before
  // reading it.
  const bool zoom = vb && vb->IsRegistered("Zoom") && vb->GetButton("Zoom");
  // Nothing in this class sets the distance back, so a later zoom without firing uses it too.
  if (groundShooting) cam->aimDistance = kShootingDistance;
  cam->SetAiming(groundShooting || zoom);
}

void KAVO_PlayerShootingControls::Describe(ClassBuilder<KAVO_PlayerShootingControls>& c) {
  c.Field("layerMask", &KAVO_PlayerShootingControls::layerMask)
      .Field("camRot", &KAVO_PlayerShootingControls::camRot)
      .Field("groundShooting", &KAVO_PlayerShootingControls::groundShooting)
      .Field("hitPoint", &KAVO_PlayerShootingControls::hitPoint)
      .Field("fireRate", &KAVO_PlayerShootingControls::fireRate)
      .Field("weaponDamage", &KAVO_PlayerShootingControls::weaponDamage)
      .Field("nextFireTime", &KAVO_PlayerShootingControls::nextFireTime)
      .Field("fireRateSound", &KAVO_PlayerShootingControls::fireRateSound)
      .Field("nextFireTimeSound", &KAVO_PlayerShootingControls::nextFireTimeSound);
  c.Op("ActivateWeapon", &KAVO_PlayerShootingControls::ActivateWeapon)
      .Op("bazookaGroundShooting", &KAVO_PlayerShootingControls::bazookaGroundShooting);
}

}  // namespace lw::game_a
