#pragma once
// Game B's robot soldiers, the main opponents. One robot is one object with three behaviours:
//
//   PELMO_EnemyFireGroundedRobot  its health, health bar, parachute and death
//   PELMO_EnemyRobotMover         its idle poses: the float "Idle" glides 0.01 a frame to a pose
//                                 drawn at random, rests there 8 s, and draws again
//   PELMO_EnemyRobotShooter       its brain: lands, patrols the level's shared patrol points on the
//                                 navigation mesh, and once a target enters its detection trigger
//                                 chases it, stops within range, turns to it and fires bullet copies,
//                                 pausing now and then to reload
//
// Timeline of a robot: landing (parachute shown, animation off; nothing moves until a collider
// tagged "Ground" is touched) -> patrolling every 0.5 s from 2 s on -> attacking for good once a
// target was seen (chase beyond stopping distance + 5, fire within stopping distance + 4.5, the
// band between keeps what it was doing; a target more than 50 units up is fired at from where the
// robot stands) -> dead: "Dead" plays, the agent and the idle routine stop, the active objective's
// part is reported to the mission manager (which counts it 1 s later) -> switched off 3 s later.
//
// What calls the steps no operation of the robot calls itself:
//   - the end of the "Dead" animation state sends Disable() (health): the detection trigger goes
//     off and a random death voice plays;
//   - an ElectrocutionTrap (a level prop) sets "Electricuted" and calls the shooter's
//     DisableThings(): a knock-out that throws the robot back and deals it 500;
//   - the mover's DisableThings() (its agent off) is left to levels; nothing in the game calls it.
//
// The damage the robot takes comes through ReduceEnemyHealth from the player's bullets (layer 9),
// kicks and punches (tag "Flesh"), missiles ("Flesh", 1000) and the player's vehicle running it
// over (layer 16). A dead robot ignores every later damage and never attacks again.
//
// Pieces a robot may lack (animation controller, audio source or clip, health bar, parachute,
// detection sphere, agent, muzzle, bullet template, map marker, death voices) are skipped with
// one warning per robot and piece.

#include "platform/animation/animator.h"
#include "platform/audio/audio.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string_view>
#include <vector>

namespace lw::game_b {

class PELMO_EnemyRobotShooter;
class PELMO_EnemyRobotMover;

class PELMO_EnemyFireGroundedRobot final : public Behaviour {
  LW_BEHAVIOUR(PELMO_EnemyFireGroundedRobot)
 public:
  static constexpr double kMarkerDelay = 0.1;  // seconds from death to the map marker's removal
  static constexpr double kDisableDelay = 3;   // seconds from death to the object switched off

  double enemyHealth = 100;
  Ref<Animator> anim;
  Ref<GameObject> mainCanvas;  // the health bar's canvas, hidden at death
  Ref<lw::Slider> healthSlider;
  bool dead = false;
  Ref<PELMO_EnemyRobotShooter> eRS;
  Ref<GameObject> parachute;  // shown while dropping, hidden on landing

  void OnCreate() override;
  void OnEnable() override;

  void ReduceEnemyHealth(float damage);
  void disableEnemy();
  // Bound to the end of the death animation.
  void Disable();

  static void Describe(ClassBuilder<PELMO_EnemyFireGroundedRobot>& c);

  // One warning per robot and missing piece (the shooter and the mover report through it too).
  void Missing(std::string_view reason, std::string_view text);

 private:
  Ref<AudioSource> audio_;
  Ref<Rigidbody> body_;
  WarnOnce warnings_;
};

class PELMO_EnemyRobotMover final : public Behaviour {
  LW_BEHAVIOUR(PELMO_EnemyRobotMover)
 public:
  static constexpr double kStep = 0.01;      // of "Idle" per frame
  static constexpr double kRestSeconds = 8;  // at a pose before the next is drawn

  Ref<Animator> animator;
  int maxIdleAnim = 1;  // idle poses: draws are from [0, maxIdleAnim)
  int random = 0;       // the pose aimed at

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  void DisableThings();

  static void Describe(ClassBuilder<PELMO_EnemyRobotMover>& c);

 private:
  Routine IdleAnimation();
  RoutineHandle idle_;
};

class PELMO_EnemyRobotShooter final : public Behaviour {
  LW_BEHAVIOUR(PELMO_EnemyRobotShooter)
 public:
  static constexpr double kFirstPatrol = 2;  // WalkingWayPoints once, this long after creation
  static constexpr double kPatrolStart = 3;  // then every kPatrolPeriod from here
  static constexpr double kPatrolPeriod = 0.5;
  static constexpr double kReloadStart = 7;  // DelayForReload from here, every kReloadPeriod
  static constexpr double kReloadPeriod = 6;
  static constexpr double kReloadSeconds = 3;    // Reload -> ResetReloading
  static constexpr double kNewPointWithin = 25;  // a patrol point this near is as good as reached
  static constexpr double kRoofHeight = 50;      // a target above this is fired at from anywhere
  static constexpr double kChaseMargin = 5;      // chase beyond stopping distance + this
  static constexpr double kFireMargin = 4.5;     // fire within stopping distance + this
  static constexpr double kFireAcceleration = 50;
  static constexpr double kKnockBack = 5;  // impulses of the knock-out, backwards and up
  static constexpr double kKnockOutDamage = 500;

  struct WayPoints {
    std::vector<Ref<Transform>> wP;
  };

  WayPoints wayPoint;
  Prefab bulletParticle;  // copied per shot
  Ref<Transform> bulletSpawnPoint;
  Ref<Transform> targetOther;  // taken when something other than the player enters the trigger
  Ref<Transform> playerTarget;
  bool isWalker = true;
  Ref<NavMeshAgent> agent;
  Ref<PELMO_EnemyRobotMover> eRM;
  int random = 0;  // the patrol point headed for
  bool isTarget = false;
  Ref<PELMO_EnemyFireGroundedRobot> eFG;
  double bulletRate = 0.25;
  double nextFireTime = 0;
  AudioClipPtr gunSound;
  Ref<AudioSource> audioSource;
  Ref<SphereCollider> sphereColl;  // the detection trigger
  bool shooting = true;
  bool callInvokeOnce = true;
  bool isOnGround = false;

  void OnCreate() override;
  void OnStart() override;
  void OnPhysicsStep() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;

  // ---- timed steps (scheduled by name) ----
  void WalkingWayPoints();
  void DelayForReload();
  void Reload();
  void ResetReloading();

  void AttackPlayer();
  // A knock-out (the electrocution trap's).
  void DisableThings();

  static void Describe(ClassBuilder<PELMO_EnemyRobotShooter>& c);

 private:
  bool Dead() const;
  Animator* Anim();
  void Shoot();
  void HeadFor(const Vec3& point);
  void Missing(std::string_view reason, std::string_view text);
  Ref<Rigidbody> body_;
  WarnOnce warnings_;
};

// A level prop: a live floor plate. A robot that walks into its trigger is electrocuted: its
// animation shows "Electricuted" and its shooter's knock-out DisableThings() runs. Each robot is
// struck once.
class ElectrocutionTrap final : public Behaviour {
  LW_BEHAVIOUR(ElectrocutionTrap)
 public:
  int struck = 0;  // robots knocked out so far

  void OnTriggerEnter(Collider& other) override;

  static void Describe(ClassBuilder<ElectrocutionTrap>& c) { c.Field("struck", &ElectrocutionTrap::struck); }
};

}  // namespace lw::game_b
