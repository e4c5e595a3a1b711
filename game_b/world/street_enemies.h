#pragma once
// Game B's two street gunmen. Each stands where the level puts it, watches the player through a
// transform set in the scene and shoots at them; the mission manager takes the damage.
//
// PELMO_EnemyAI (gunman A) runs a fixed cycle while the player is in range: 4 s after the player
// comes in range it gets ready (stands, aims), 1 s later it fires a burst of bullet copies with a
// random yaw spread for 3 s, then ducks for 3 s, stands for 1 s and fires again. A player who has
// left by the end of a burst re-arms it: the next entry into range starts the cycle afresh. A hit
// that leaves it alive breaks off the burst at once; the timers run on, so the duck still follows.
//
// PELMO_EnemyFireGrounded1 (gunman B) fires whenever the player is in range. A shot is a ray from
// the muzzle that hurts the player only when the player is the first thing it meets; the bullet
// copy it also spawns is for the look. Each start of firing may pick one interlude (reload, take
// cover, or walk, which becomes looking around when the walk probe sees a "Seat"), after which it
// fires again. Leaving range or the game being over stops the firing and re-arms it.
//
// Both compare the squared distance with `maxRange` (400 means 20 units) and limit their fire the
// same way: a shot goes when game time > nextFireTime + rate, then nextFireTime = now + rate, so
// shots are at least twice the rate apart.
//
// No projectile or attack of the game calls their damage entry points: they are hazards that fire
// at the player; a level may bind `ReduceEnemyHealth` / `ReduceEnemy` to its own events. A dead
// gunman does nothing more: the steps it had pending are cancelled, and a step called after death
// (a message, a stray scheduled call) returns at once.
//
// Pieces the look of a gunman may lack (animation controller, audio source or clip, health bar,
// muzzle flash, ragdoll, blast, map marker, capsule) are skipped, with one warning per gunman and
// piece; a missing player, muzzle or bullet template stops only what needs it.

#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <optional>
#include <string_view>

namespace lw::game_b {

// A ray's result kept past its frame: the engine's hit holds plain pointers that are valid only
// until the end of the frame, these handles read null once their object is gone.
struct RayHitRecord {
  bool any = false;  // the ray hit something
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  double distance = 0;
  Ref<GameObject> gameObject;  // the collider's object
  Ref<GameObject> bodyObject;  // what the hit reports as the thing hit: the body's object, else the collider's

  void Set(const std::optional<RaycastHit>& hit);
};

// ---------------------------------------------------------------- gunman A

class PELMO_EnemyAI final : public Behaviour {
  LW_BEHAVIOUR(PELMO_EnemyAI)
 public:
  static constexpr double kReadyDelay = 4;    // entering range -> EnemyReady
  static constexpr double kAimSeconds = 1;    // EnemyReady -> EnemyShootStart
  static constexpr double kBurstSeconds = 3;  // EnemyShootStart -> EnemyShootStop
  static constexpr double kDuckSeconds = 3;   // EnemyShootStop -> EnemyReady, while in range
  static constexpr double kStandHeight = 2.2;
  static constexpr double kDuckHeight = 0;  // a ducked capsule is its radius's sphere

  Ref<lw::Slider> healthSlider;  // its parent object is the bar's canvas, turned to the player
  Ref<Transform> player;
  bool dead = false;
  AudioClipPtr gunSound;  // one shot
  Ref<Transform> bulletSpawnPoint;
  Ref<GameObject> muzzel;  // the muzzle flash, shown while firing
  Prefab bullet;           // an enemy bullet, copied per shot
  double maxRange = 0;     // against the squared distance
  double FireRate = 0.3;
  double bulletRandomnes = 1;  // degrees of yaw either side
  double enemyHealth = 100;
  Ref<Animator> anim;
  double nextFireTime = 0;
  bool startFiring = false;
  Vec3 playerPos{0, 0, 0};  // player minus own position at the last physics step
  double playerPoint = 0;   // its length
  bool isInRange = false;
  bool invokeOnce = true;  // the next entry into range starts the cycle
  Ref<AudioSource> audioSource;
  Ref<GameObject> spawnedBullet;  // the last bullet copy
  bool death = false;             // the dying animation has started: all behaviour stops
  Ref<CapsuleCollider> enemyCapsule;

  void OnCreate() override;
  void OnPhysicsStep() override;

  // ---- the timed cycle (scheduled by name) ----
  void EnemyReady();
  void EnemyShootStart();
  void EnemyShootStop();

  void ReduceEnemyHealth(float damage);

  static void Describe(ClassBuilder<PELMO_EnemyAI>& c);

 private:
  void Shoot();
  void StopFiring();
  void DeathStep();
  void SetCapsule(double height, const Vec3& centre);
  void ShowMuzzle(bool shown);
  Animator* Anim();
  void Missing(std::string_view reason, std::string_view text);

  WarnOnce warnings_;
};

// ---------------------------------------------------------------- gunman B

class PELMO_EnemyFireGrounded1 final : public Behaviour {
  LW_BEHAVIOUR(PELMO_EnemyFireGrounded1)
 public:
  static constexpr double kSoundFadePerSecond = 0.1;  // of the dead gunman's volume
  static constexpr double kReloadSeconds = 2;         // Reloading -> StartAnimation
  static constexpr double kHideSeconds = 2.5;         // Hide -> StartAnimation
  static constexpr double kWalkSeconds = 2;           // Walk -> StartAnimation
  static constexpr double kLookDelay = 2;             // walk probe on a seat -> StopAnimation1
  static constexpr double kLookSeconds = 2;           // StopAnimation1 -> TriggerAnim
  static constexpr double kWalkProbeLength = 1000;
  static constexpr double kRagdollSeconds = 5;
  static constexpr double kDisableDelay = 6;
  static constexpr double kBlastSeconds = 1;

  Prefab bullet;  // copied per shot for the look; the ray decides the hit
  Ref<Transform> bulletSpawnLocation;
  double fireRate = 0;
  double fireRateSound = 0;
  AudioClipPtr gunSound;
  double maxRange = 0;  // against the squared distance
  int damageValue = 0;
  Ref<Transform> target;
  double enemyHealth = 0;
  Ref<lw::Slider> Slider;
  Prefab blast;        // made at death (optional)
  int animLength = 0;  // interlude draws are from [0, animLength): 0 reload, 1 cover, 2 walk, more: none
  int layerMask = 512;  // the layers the shot ray ignores; inverted at creation into those it sees
  double reloadingTime = 2;
  double hideTime = 2;
  double walkTime = 2;
  Ref<Transform> detectionPt;  // origin and direction of the walk probe
  bool reLoad = false;
  bool hide = false;
  bool walk = false;
  bool startFire = false;
  double nextFireTime = 0;
  double nextFireTimeSound = 0;
  Ref<AudioSource> audioSource;
  Ref<Animator> anime;  // may be absent
  Vec3 playerPos{0, 0, 0};
  bool isInRange = false;
  bool dead = false;
  RayHitRecord hit;  // the last shot ray
  bool triggerAnime = true;  // the next in-range frame starts firing
  int randomAnim = 0;        // the interlude drawn last
  RayHitRecord hit_Detection;  // the last walk probe
  Prefab ragdollDummy;         // the limp body left at death

  void OnCreate() override;
  void OnFrame() override;

  // ---- timed steps (scheduled by name) ----
  void StartAnimation();
  void Reloading();
  void Hide();
  void Walk();
  void StopAnimation1();
  void TriggerAnim();
  void DisableComplete();

  void ReduceEnemy(float damage);

  static void Describe(ClassBuilder<PELMO_EnemyFireGrounded1>& c);

 private:
  void StopAnimation();
  void Fire(const Transform& aim);
  void DrawInterlude();
  void StartInterlude();
  void ProbeWalk();
  // Ends the interlude chain that is pending, so a restarted chain never runs beside it.
  void CancelChain();
  bool InterludeEnabled(int value) const;
  Animator* Anime();
  // An interlude: firing pauses, the animation's bool goes up, and `next` follows `delay` later.
  void BeginInterlude(const char* flag, const char* next, double delay);
  void Missing(std::string_view reason, std::string_view text);

  WarnOnce warnings_;
};

}  // namespace lw::game_b
