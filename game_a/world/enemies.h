#pragma once
// Game A's opponents, placed as the children of their mission's group objectives: gunmen that turn
// to the player and fire bullets while the player is in range; enemy helicopters that aim at the
// player and fire rockets, launched after a delay that grows with the distance to the aim point;
// enemy cars with a health pool that explode; a waypoint driver pushing a car round a loop; and a
// deadly obstacle. Every opponent that dies leaves its group and tells the mission manager
// (`updateSubObjective`), which completes the group once it is empty.
//
// Each gunman runs at most one shooting-animation cycle at a time (on for r seconds, off for r
// seconds, r drawn from 1 to 4): a stop in the middle of a cycle does not start a second one, and
// death, leaving the range and game over cancel the cycle.

#include "platform/animation/animator.h"
#include "platform/animation/legacy_animation.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <vector>

namespace lw::game_a {

class KAVO_EnemyFireGrounded final : public Behaviour {
  LW_BEHAVIOUR(KAVO_EnemyFireGrounded)
 public:
  Prefab bullet;
  Ref<Transform> bulletSpawnLocation;
  double fireRate = 0.5;
  double fireRateSound = 0.5;
  AudioClipPtr gunSound;
  double maxRange = 400;  // compared with the squared distance
  double enemyHealth = 100;
  double destroyEnemyAfterDeathIn = 3;
  Ref<GameObject> mainCanvas;
  Ref<Slider> healthSlider;
  Prefab blast;
  bool useBlastOnDeath = false;
  bool lockToYaxis = true;
  bool startFire = false;
  double nextFireTime = 0;
  double nextFireTimeSound = 0;
  Ref<GameObject> target;
  Vec3 playerPos{0, 0, 0};
  bool isInRange = false;
  bool dead = false;
  bool triggerAnime = true;

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

  void ReduceEnemyHealth(float damage);
  // Steps of the animation cycle the scheduler runs.
  void CycleOff();
  void CycleOn();
  bool cycling() const { return IsScheduled("CycleOff") || IsScheduled("CycleOn"); }

  static void Describe(ClassBuilder<KAVO_EnemyFireGrounded>& c);

 private:
  void StartShooting();
  void StopShooting(bool cancelCycle);
  Ref<AudioSource> audio_;
  Ref<Animator> anim_;
  int cycleSeconds_ = 1;
};

class KAVO_EnemyHeliShooter final : public Behaviour {
  LW_BEHAVIOUR(KAVO_EnemyHeliShooter)
 public:
  static constexpr double kDelayPerUnit = 0.018;  // seconds of launch delay per unit to the aim point
  static constexpr double kRemoveDelay = 0.5;

  Prefab rocket;
  double RocketReloadTime = 3;
  std::vector<Ref<Transform>> WeaponsPivot;
  double maxRange = 10000;
  double heliHealth = 50;
  Ref<GameObject> target;
  Ref<Transform> pivot;
  Vec3 playerPos{0, 0, 0};
  bool dead = false;
  double _curRocketReload = 0;
  bool isInRange = false;

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

  void ReduceEnemyHeliHealth(float damage);
  // Rockets decided and not yet launched.
  int pendingRockets() const { return pending_; }

  static void Describe(ClassBuilder<KAVO_EnemyHeliShooter>& c);

 private:
  void Fire();
  Routine LaunchAfter(double seconds);
  Ref<GameObject> body_;  // the helicopter: the parent at creation
  int pending_ = 0;
};

class KAVO_CarDamage final : public Behaviour {
  LW_BEHAVIOUR(KAVO_CarDamage)
 public:
  static constexpr double kBlastLife = 2;
  static constexpr double kRemoveDelay = 3;
  double health = 40;
  Prefab blast;
  bool useAnimation = true;
  bool dead = false;

  void OnDestroy() override;
  void ReduceCarHealth(float damage);

  static void Describe(ClassBuilder<KAVO_CarDamage>& c);
};

class KAVO_AICarWaypoints final : public Behaviour {
  LW_BEHAVIOUR(KAVO_AICarWaypoints)
 public:
  std::vector<Ref<Transform>> waypoints;
  int num = 0;
  double minDistance = 3;
  double speed = 10;
  double rotationSpeed = 2;
  bool canMove = true;
  double dist = 0;
  Quat targetRotation = kQuatIdentity;

  void OnStart() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<KAVO_AICarWaypoints>& c);

 private:
  Ref<Rigidbody> body_;
  WarnOnce warnings_;
};

// Kills the player on contact.
class KAVO_DestroyPlayer final : public Behaviour {
  LW_BEHAVIOUR(KAVO_DestroyPlayer)
 public:
  static constexpr float kDamage = 1000;
  void OnCollisionEnter(const Collision& collision) override;
  static void Describe(ClassBuilder<KAVO_DestroyPlayer>&) {}
};

// The component that takes a hit's damage: on the collider's object, then up its ancestors as far
// as the object of its rigid body.
template <class T>
T* DamageTargetOf(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->parent()) {
    if (T* t = o->GetComponent<T>()) return t;
    if (o->GetComponent<Rigidbody>()) break;
  }
  return nullptr;
}

}  // namespace lw::game_a
