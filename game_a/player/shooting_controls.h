#pragma once
// Game A on foot with a gun: three weapons by index (0 rifle, 1 bazooka, 2 machine gun), shots as
// rays from the camera's centre, ammunition kept in the settings store and spent by shots that
// hit something, impact effects, the bazooka's visible missile, the shooting pose (the body turned
// to the camera's heading, the upper body to its pitch) and the camera moved in close.
//
// Each weapon object carries a KAVO_WeaponStats with its damage, fire interval and upgrade step.
// The damage lives in the store under "WeaponDamage" + the object's name, so bought upgrades stay;
// the first time a weapon's record is switched on in a load it takes a stored damage that is set
// (finite and not 0) and otherwise stores the scene's value.

#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <array>
#include <string>

namespace lw::game_a {

inline constexpr int kRifle = 0;
inline constexpr int kBazooka = 1;
inline constexpr int kMachineGun = 2;
inline constexpr int kWeaponCount = 3;

class KAVO_WeaponStats final : public Behaviour {
  LW_BEHAVIOUR(KAVO_WeaponStats)
 public:
  double weaponDamage = 0;
  double upgradeRate = 0;  // damage one bought upgrade adds
  double fireRate = 0;     // seconds, the shot limiter's unit

  void OnEnable() override;
  // Stores the damage in memory under this weapon's key, flushes, and reads it back.
  void SetWeaponPreferences();
  // Reads the stored damage (0 when absent).
  void GetWeaponDetails();
  std::string damageKey() const;

  static void Describe(ClassBuilder<KAVO_WeaponStats>& c);

 private:
  bool initialised_ = false;
};

// Shakes its object on request: a random offset in the view plane every frame while time is left.
class KAVO_ShakeObject final : public Behaviour {
  LW_BEHAVIOUR(KAVO_ShakeObject)
 public:
  double shakeTimer = 0;
  double shakeAmount = 0;

  void ShakeCamera(float shakePower, float shakeDuration);
  void OnFrame() override;

  static void Describe(ClassBuilder<KAVO_ShakeObject>& c);
};

class KAVO_PlayerShootingControls final : public Behaviour {
  LW_BEHAVIOUR(KAVO_PlayerShootingControls)
 public:
  static constexpr double kRayLength = 1000;
  static constexpr double kBazookaDelay = 1;       // seconds from the press to the bazooka's pose
  static constexpr double kShootingDistance = 1.6;  // the camera's distance behind the shoulder in the shooting pose
  static constexpr double kBulletEffectLife = 1;
  static constexpr double kMissileLife = 2;
  static constexpr double kMissileEffectLife = 2;
  static constexpr double kMissileImpulse = 5;
  static constexpr const char* kFireButton = "Fire";

  Ref<GameObject> mainCam;
  Prefab bazookaMissile;
  Ref<GameObject> bulletSpawnPoint;
  Ref<Transform> playerUperBody;
  RaycastHit hit;
  int layerMask = 513;
  double camRot = 0;
  bool groundShooting = false;
  Vec3 hitPoint{0, 0, 0};
  Ref<ParticleSystem> bulletShells;
  std::array<Ref<GameObject>, 2> bulletsprite;  // muzzle flashes: 0 the rifle's, 1 the machine gun's
  Prefab BulletEffect;
  Prefab MissileEffect;
  double fireRate = 0;
  double weaponDamage = 0;
  Ref<Text> RiffleAmmo, MissileAmmo, MachineGunAmmo;
  std::array<Ref<GameObject>, kWeaponCount> weapons;
  Ref<GameObject> fireButton;
  double nextFireTime = 0;
  double fireRateSound = 0.2;
  double nextFireTimeSound = 0;

  void OnStart() override;
  void OnFrame() override;
  void OnAfterFrame() override;
  void OnPhysicsStep() override;

  void ActivateWeapon(int weaponIndex);
  bool CheckAmmo() const;
  void bazookaGroundShooting();

  // The active weapon's index (the first active one), or -1.
  int activeWeapon() const;

  static void Describe(ClassBuilder<KAVO_PlayerShootingControls>& c);

 private:
  bool WeaponOn(int i) const;
  void Shoot();
  // The shot ray: damages what it hits, spends a unit of `ammoKey` on any hit.
  void ShootRay(std::string_view ammoKey);
  void GunShot(int weapon, std::string_view ammoKey, int flash);
  void BazookaShot();
  void ShotSound();
  void ShowFlashes(bool shells, int flash);
  void ShowCounts();
  void Shake(double amount);
  int Ammo(std::string_view key) const;

  Ref<Animator> anim_;
  Ref<AudioSource> audio_;
  double bazookaDue_ = -1;  // due time of the pending bazooka pose call
  WarnOnce warnings_;
};

}  // namespace lw::game_a
