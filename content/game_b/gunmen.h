#pragma once
// Game B's two street gunmen as greybox prefabs, with what they fire and leave behind.
//
// Each gunman is a figure holding a gun box, on a kinematic body with a capsule, with its own
// animation controller, a 3D audio source for the gun and a red map marker. Its child 0 is the
// figure (gunman B hides it when it dies and leaves the ragdoll in its place); the gun, the
// muzzle and, for gunman A, the muzzle flash hang below the figure. The UI has only screen-space
// canvases, so the health bar is a small gauge on the level's HUD (a row per gunman under the
// top edge), not a canvas above the head.
//
// Gunman A fires enemy bullets (they hurt the player on contact); gunman B's shots are rays, and
// its bullet copies are harmless tracers for the look.
//
// Controllers (parameter names are the gunmen's contract; state names are for tests and tools):
//   A: bool "Shooting", triggers "Reload", "Hit", "Death".
//      "Idle" <-> "Aim" by Shooting; "Duck" on Reload (stays down until Shooting); "Hit" on Hit
//      (one play, then Aim or Idle by Shooting); "Death" from any state on Death, and stays.
//   B: bools "Shoot", "Reload", "Hide", "Walk", "Look", trigger "Dead".
//      "Idle" <-> "Shoot" by Shoot; from either, the interlude whose bool is set ("Reload",
//      "Hide", "Walk", "Look"), back to Shoot or Idle once it clears; "Dead" from any state.

#include "platform/animation/animator_controller.h"
#include "platform/scene/engine.h"

namespace lw::content {

namespace gunman_anim {
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kAim = "Aim";
inline constexpr const char* kDuck = "Duck";
inline constexpr const char* kHit = "Hit";
inline constexpr const char* kDeath = "Death";
inline constexpr const char* kShoot = "Shoot";
inline constexpr const char* kReload = "Reload";
inline constexpr const char* kHide = "Hide";
inline constexpr const char* kWalk = "Walk";
inline constexpr const char* kLook = "Look";
inline constexpr const char* kDead = "Dead";
}  // namespace gunman_anim

// The tuning both builders use.
namespace gunman_tuning {
inline constexpr double kRange = 400;        // squared: 20 units
inline constexpr double kHealth = 100;
inline constexpr double kTracerSeconds = 2;  // gunman B's tracers
inline constexpr int kBulletLifetime = 3;    // gunman A's bullets, seconds
inline constexpr double kBFireRate = 0.15;   // shots at least 0.3 s apart
inline constexpr int kBDamage = 5;
// Gunman A's yaw spread, degrees either side: at 15 units about a third of a burst finds a
// standing player, so a fight is survivable but standing in the open is not.
inline constexpr double kASpread = 4;
}  // namespace gunman_tuning

struct GunmanSetup {
  Ref<Transform> player;  // what the gunman watches and shoots at
  Ref<GameObject> hud;    // a canvas of the same scene for the health bar; none: no bar
  int hudRow = 0;         // the bar's row under the HUD's top edge
};

AnimatorControllerPtr GunmanAAnimatorController();
AnimatorControllerPtr GunmanBAnimatorController();

// Gunman A's bullet: a small fast sphere with continuous collision detection that flies straight
// and hurts the player it touches.
Prefab EnemyBulletPrefab();
// Gunman B's tracer: the same kind of sphere, harmless.
Prefab TracerPrefab();
// The limp body gunman B leaves: a figure lying on a dynamic body.
Prefab GunmanRagdollPrefab();
// A short burst of fire and smoke with the explosion sound.
Prefab GunmanBlastPrefab();

// Gunman A (PELMO_EnemyAI) and gunman B (PELMO_EnemyFireGrounded1), to be copied into a level.
Prefab GunmanAPrefab(const GunmanSetup& setup);
Prefab GunmanBPrefab(const GunmanSetup& setup);

}  // namespace lw::content
