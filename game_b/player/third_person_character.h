#pragma once
// Game B's walking character motor, shared by the player's character and the pedestrians. It
// takes a wanted move (a world direction whose length is the speed fraction), a crouch flag and
// a jump flag, turns the body towards the move, lets the animation's root motion set the ground
// speed, jumps, pulls harder towards the ground while airborne, halves its capsule while
// crouching (standing up only with headroom), feeds the animation controller and plays footsteps.
//
// The object carries a Rigidbody, a CapsuleCollider, an Animator (whose controller defines the
// floats "Forward", "Turn", "Jump", "JumpLeg", the bools "Crouch", "OnGround" and a layer-0 state
// "Grounded") and an AudioSource; the motor finds them on its own object when it is created.
// The player's input reaches it through PELMO_ThirdPersonUserControl, once per physics step;
// the pedestrians call Move once per frame.
//
// Set-up that works: m_GroundCheckDistance about 0.3 (a body resting on flat ground sits right
// at the reach of the 0.1 default, where float noise in its height flips the probe between hit
// and miss), and a capsule friction of 0 (on the ground root motion sets the speed; friction
// only takes part of it away each step).

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

class PELMO_ThirdPersonCharacter final : public Behaviour, public RootMotionHandler {
  LW_BEHAVIOUR(PELMO_ThirdPersonCharacter)
 public:
  double m_MovingTurnSpeed = 360;      // turn rate factor (degrees per second) at full forward speed
  double m_StationaryTurnSpeed = 180;  // turn rate factor (degrees per second) when not moving forward
  double m_JumpPower = 12;             // vertical speed given at take-off
  double m_GravityMultiplier = 2;      // gravity scale while airborne
  double m_RunCycleLegOffset = 0.2;    // phase offset of the locomotion cycle that picks the leading leg
  double m_MoveSpeedMultiplier = 1;    // scale on the root-motion displacement
  double m_AnimSpeedMultiplier = 1;    // animation playback speed while moving on the ground
  double m_GroundCheckDistance = 0.1;  // length of the downward ground probe; changes while airborne
  Ref<Rigidbody> m_Rigidbody;
  Ref<Animator> m_Animator;
  bool m_IsGrounded = false;
  double m_OrigGroundCheckDistance = 0;  // the scene's probe length, taken at creation
  static constexpr double k_Half = 0.5;
  double m_TurnAmount = 0;     // heading error of the last move, radians
  double m_ForwardAmount = 0;  // local forward part of the last move
  Vec3 m_GroundNormal{0, 0, 0};
  double m_CapsuleHeight = 0;  // standing capsule, taken at creation
  Vec3 m_CapsuleCenter{0, 0, 0};
  Ref<CapsuleCollider> m_Capsule;
  bool m_Crouching = false;
  double m_StepInterval = 0.25;  // footstep spacing, in step-cycle units (one unit: a second at full speed)
  bool footsSoundActive = true;
  // The clip just played sits in slot 0 and is never picked next; null entries play nothing.
  std::vector<AudioClipPtr> m_FootstepSounds;
  double m_StepCycle = 0;
  double m_NextStep = 0;
  Ref<AudioSource> m_AudioSource;

  // The one entry point. `move` is a world direction, its length the wanted speed fraction
  // (longer vectors are normalised; non-finite ones count as no move). A jump is taken only on
  // the ground, standing, with layer 0 of the animation in "Grounded".
  void Move(Vec3 move, bool crouch, bool jump);

  // The animation's root motion: on the ground it sets the body's horizontal velocity.
  void OnRootMotion(const Vec3& delta, const Quat& deltaRotation) override;

  void OnCreate() override;

  static void Describe(ClassBuilder<PELMO_ThirdPersonCharacter>& c);

 private:
  void CheckGroundStatus(Physics* physics);
  void HandleGroundedMovement(Rigidbody& body, bool crouch, bool jump);
  void HandleAirborneMovement(Physics* physics, Rigidbody& body);
  void ScaleCapsuleForCrouching(Physics* physics, Rigidbody& body, CapsuleCollider& capsule, bool crouch);
  void UpdateAnimator(Rigidbody& body, const Vec3& move);
  void ProgressStepCycle(Rigidbody& body, double speed);
  void PlayFootStepAudio();
  void SetRootMotion(bool on);

  // The controller's parameters by id, taken from the Animator the motor last fed (m_Animator
  // may be pointed at another one), so a step compares no names.
  struct AnimatorIds {
    Ref<Animator> of;
    AnimatorParam forward, turn, crouch, onGround, jump, jumpLeg;
  };
  const AnimatorIds& IdsFor(Animator& anim);

  WarnOnce warnings_;  // "missing-part", "no-physics", "bad-move"
  AnimatorIds ids_;
};

}  // namespace lw::game_b
