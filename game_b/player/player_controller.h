#pragma once
// Game B's player in a fight, on the character next to the motor: every frame it reads the
// action buttons ("Punch", "Kick", "RollJump", "Jump", "ShowShootingMode", "SwitchWeapon"; the
// first that went down this frame wins) and the fire buttons ("FireMissile", "FireBullet"),
// plays the animations, fires the active weapon and, in shooting mode, aims the upper body
// where the camera looks.
//
// Bullets are instant rays from the follow camera along its forward axis; what they do is
// decided by the layer of the collider's object they hit (DetectLayerForBullet). A missile
// weapon ("Bazooka") copies its ammo template at its spawn point instead. Shots and shot sounds
// each go through the fire-rate limiter: a shot when the game time is past `nextFireTime` +
// rate, after which `nextFireTime` is now + rate, so shots come at least twice the rate apart
// (the weapons' rates are tuned to that).
//
// The follow camera shares two values with it: it reads `shootModeStatus` (the pitch range
// narrows) and writes `enableShooting` (no firing while the movement stick is held).
//
// Animation controller vocabulary: triggers "Punch", "Kick", "RollJump"; bools "ShootingMode",
// "Fire", "bazIdle"; layer 2 is the upper-body shooting layer, weighted 0 or 1.

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"

#include <string>
#include <vector>

namespace lw::game_b {

class PELMO_PlayerCamera;

class PELMO_PlayerController final : public Behaviour {
  LW_BEHAVIOUR(PELMO_PlayerController)
 public:
  static constexpr int kShootingLayer = 2;  // the animation's upper-body shooting layer
  static constexpr float kPunchDelay = 1, kKickDelay = 2, kRollJumpDelay = 2, kJumpDelay = 1;  // seconds
  // Layers of the objects bullets hit.
  static constexpr int kRobotLayer = 9, kConcreteLayer = 22, kDirtLayer = 23, kCivilianLayer = 26,
                       kEnemyCarLayer = 27, kWoodLayer = 29, kMetalLayer = 30;
  // Impact effects remove themselves when their emitter is done, and after this at the latest.
  static constexpr double kImpactEffectSeconds = 5;

  Ref<Animator> anim;                       // found on this object at creation
  Ref<PELMO_PlayerCamera> playerCam;        // bullets leave from it; its pitch aims the upper body
  Ref<GameObject> shootingControls;         // the on-screen shooting controls, shown in shooting mode
  Vec3 uperBodyRotation{0, 0, 0};           // local angles given to the upper-body bone while aiming
  Ref<Transform> playerUperBody;            // the upper-body bone bent while firing
  Ref<Transform> dummyUperRotation;         // aim dummy pitched by the look stick
  Ref<Transform> mainCharacter;             // what ResetCam gives back to the camera
  Ref<Transform> activeWeapon;              // the weapon object now shown
  std::vector<Ref<Transform>> weaponsList;  // in switching order
  int weaponCounter = 0;                    // index of the active weapon in weaponsList
  double fireRate = 0.2;                    // shot spacing term (s), from the active weapon
  double soundRate = 0.2;                   // shot-sound spacing term (s), from the active weapon
  double bulletDamage = 5;
  double nextFireTime = 0;
  double nextSoundTime = 0;
  double tempX = 0, tempY = 0;    // look-stick goals of the aim dummy
  double orbitX = 0, orbitY = 0;  // smoothed aim yaw and pitch
  double minOrbitY = 20;
  double maxOrbitY = 80;
  double lerpSmoothing = 0.2;    // share of the way to the goal per second
  double touchSmoothing = 0.02;  // look-stick sensitivity
  bool bodyEffect = false;       // the upper body may aim (shooting mode, stick idle, no action)
  bool firing = false;           // a fire button is held, or a missile weapon is ready
  bool rotateUpperBody = false;  // true: the bone's x follows the camera's pitch; false: its z
  bool shootModeStatus = false;
  bool actionInProcess = false;                    // a melee, jump or mode action is playing
  Ref<ParticleSystem> muzzleParticle;              // the active weapon's second child
  Ref<ParticleSystem> bulletShellsParticle;        // the active weapon's first child
  Prefab ps_Wood, ps_Dirt, ps_Metal, ps_Concrete;  // impact effects by surface
  Ref<Transform> targetHitPoint;                   // where enemies aim at the player
  Ref<AudioSource> myAudio;                        // found on this object at creation; plays the shots
  bool enableShooting = true;                      // written by the follow camera
  Vec3 hitPoint{0, 0, 0};                          // the last bullet's hit
  Ref<GameObject> bulletFireBtn;                   // exactly one of the two fire buttons is shown
  Ref<GameObject> missileFireBtn;
  Ref<Transform> bulletSpawnPoint;  // where missiles start, from the active weapon
  Prefab weaponAmmo;                // the missile, from the active weapon
  AudioClipPtr bullet_SFX;          // the active weapon's shot

  void OnCreate() override;
  // The action buttons, then the fire buttons, then the aim of shooting mode.
  void OnFrame() override;
  // After the animation has posed the skeleton: the upper body aims while firing.
  void OnAfterFrame() override;

  // ---- bound to buttons, scheduled, or called by other behaviours ----
  void CheckActionInput();
  void ShowShootingMode();  // toggles shooting mode (also before boarding a vehicle)
  void SwitchWeapon();      // the next weapon of the list, wrapping to the first
  void ActivateWeapon(bool show);
  void CheckIsShooting(float delay);  // in shooting mode: the shooting layer off for `delay` s
  void ResetLayerWeight();
  void PlayBulletAudio();
  void RaycastBullet(const std::string& bulletType);  // the type is not used
  void TouchSwipes();
  void ResetCam();
  // What a bullet does to the object it hit at `point`, by the object's layer.
  void DetectLayerForBullet(const Vec3& point, GameObject& hitObject);
  void ShootCivilian(GameObject& hitObject);

  static void Describe(ClassBuilder<PELMO_PlayerController>& c);

 private:
  void Fire();
  void FireMissile();
  void FireBullet();
  void StopFiring();
  void StartAction(float delay);
  // Hands the active weapon's values over; false (and one warning) when it cannot be used.
  bool TakeWeapon();
  // A copy of `effect` at `point` in the orientation the template gives it.
  void SpawnImpact(const Prefab& effect, const Vec3& point, const char* surface);
  void SetShootingLayer(double weight);
  bool MovementStickHeld();
  bool Limit(double& nextTime, double rate) const;

  WarnOnce warnings_;
};

}  // namespace lw::game_b
