#pragma once
// Game B's people on foot besides the player.
//
// PELMO_AICharacterControl: a wandering pedestrian. It walks to random points of the navigation
// mesh: its NavMeshAgent finds the way and moves the object's position, the walking motor
// (PELMO_ThirdPersonCharacter, the player's) turns and animates the body with half the agent's
// desired velocity. A body tagged "Vehicle" that touches it faster than kKnockDownSpeed knocks
// it down: the behaviour goes, the motor, animation and agent stop, the ragdoll under
// `playerRoot` goes limp (its bodies dynamic, its colliders on) and the object is removed
// kClearSeconds later. A knock-down with a part missing (clip, source, root, body) skips that
// part. The template starts with the ragdoll's bodies kinematic and their colliders off.
//
// CiviliansAI: a civilian walking a path of waypoints (the children of `path`, in order; each
// a trigger tagged "waypoint" named after itself). Off until the player's contact detector
// switches it and its agent on in its wake-up zone (layer 28). Hurt, it screams and runs for a
// while; at no health it dies (a silent death when its name contains "female"), pays the player
// 50 to 99 and is removed 2.5 s later. A vehicle on kRunOverLayer above `speed` 10 kills it at
// once. Its animation controller has the bools "isRun" and "walk" and the trigger "Dead".
//
// The waypoint counter is kept in [0, count) wherever it picks a waypoint: a trigger of another
// path advances it without the wrap at the count, so it may pass it. Reaching the last waypoint
// wraps the counter to 0 but keeps the target, so the civilian stays there. A bad
// `startingPoint` leaves it without a target (a warning); a dead civilian never takes one.

#include "game_b/player/third_person_character.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <limits>
#include <vector>

namespace lw::game_b {

class PELMO_AICharacterControl final : public Behaviour {
  LW_BEHAVIOUR(PELMO_AICharacterControl)
 public:
  static constexpr double kKnockDownSpeed = 10;  // units per second of the vehicle's body
  static constexpr double kClearSeconds = 10;
  static constexpr double kRestSpeed = 0.1;  // desired speed under which a new point is drawn
  static constexpr int kWalkableMask = 1;    // area mask of the walkable area

  Ref<NavMeshAgent> agent;
  Ref<PELMO_ThirdPersonCharacter> character;
  Ref<Transform> playerRoot;
  std::vector<AudioClipPtr> deathSoundClips;
  Vec3 minBoundsPoint{0, 0, 0};
  Vec3 maxBoundsPoint{0, 0, 0};
  double boundsSize = -std::numeric_limits<double>::infinity();

  // Gives the agent a new destination when it has come to rest.
  void MuckAbout();
  // A walkable mesh point near a point drawn in the mesh's box; infinite (the navigation's empty
  // result) when there is none, or no mesh.
  Vec3 GetRandomTargetPoint();
  // true: the ragdoll goes limp (bodies dynamic, colliders on); false: the reverse.
  void DisableRagdoll(bool active);

  void OnCreate() override;
  void OnFrame() override;
  void OnCollisionEnter(const Collision& collision) override;
  static void Describe(ClassBuilder<PELMO_AICharacterControl>& c);

 private:
  void KnockDown();
  WarnOnce warnings_;
};

class CiviliansAI final : public Behaviour {
  LW_BEHAVIOUR(CiviliansAI)
 public:
  static constexpr int kRunOverLayer = 11;
  static constexpr double kRunOverSpeed = 10;  // in the vehicles' `speed` measure
  static constexpr double kRunOverDamage = 100;
  static constexpr double kRunSpeed = 0.8;
  static constexpr double kAfterRunSpeed = 0.1;
  static constexpr double kStartRunDelay = 0.8;
  static constexpr double kEndRunDelay = 6;
  static constexpr double kRemoveSeconds = 2.5;
  static constexpr int kMinCash = 50, kMaxCash = 99;

  Ref<Transform> path;
  int startingPoint = 0;
  AudioClipPtr leftFootStep;
  AudioClipPtr rightFootStep;
  AudioClipPtr scream;
  AudioClipPtr death;
  Ref<AudioSource> deathAudio;
  std::vector<Ref<Transform>> points;
  Ref<NavMeshAgent> agent;
  int counter = 0;
  Ref<Transform> target;
  double health = 100;
  bool isDead = false;
  Ref<AudioSource> myAudio;

  void GetDamage(float damageAmt);
  void LeftFoot();
  void RightFoot();
  void Run();
  void IncreaseSpeed();
  void EndRun();
  void Death();

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCollisionEnter(const Collision& collision) override;
  static void Describe(ClassBuilder<CiviliansAI>& c);

 private:
  Animator* animator() const;
  // The counter brought into [0, count); false when there are no waypoints.
  bool KeepCounterInRange();
  bool deathDone_ = false;
  WarnOnce warnings_;
};

// The civilian a part belongs to (its wake-up zone, its bullet shell: parts with bodies of their
// own): the part's object or its nearest ancestor with one.
CiviliansAI* CivilianOf(GameObject& part);

}  // namespace lw::game_b
