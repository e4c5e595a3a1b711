/*
 * Move turns a wanted world direction into body rotation, jump speed, capsule size, animator
 * values and footsteps. It probes for the ground first, because the choice between grounded and
 * airborne handling and the later steps all read m_IsGrounded. Horizontal ground speed is set
 * apart from that, in OnRootMotion, from the displacement the animation reports. The probe length
 * in m_GroundCheckDistance carries over between calls: a take-off shortens it and a fall restores
 * it.
 */
#include "game_b/player/third_person_character.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace lw::game_b {

namespace {

constexpr double kProbeLift = 0.1;     // the ground probe starts this far above the feet
constexpr double kJumpProbe = 0.1;     // probe length right after a take-off
constexpr double kRisingProbe = 0.01;  // probe length while moving up: nearly off
constexpr double kDampTime = 0.1;      // smoothing of "Forward" and "Turn"
constexpr const char* kGroundedState = "Grounded";

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void PELMO_ThirdPersonCharacter::OnCreate() {
  m_AudioSource = GetComponent<AudioSource>();
  m_Animator = GetComponent<Animator>();
  m_Rigidbody = GetComponent<Rigidbody>();
  m_Capsule = GetComponent<CapsuleCollider>();

  // Absent parts are gathered into one log line, and creation goes on without them. Without a
  // Rigidbody or capsule Move does nothing; without an Animator there is no jump, and without an
  // AudioSource no footstep sound.
  std::string missing;
  auto note = [&missing](bool present, const char* what) {
    if (present) return;
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  note(static_cast<bool>(m_Rigidbody), "Rigidbody");
  note(static_cast<bool>(m_Capsule), "CapsuleCollider");
  note(static_cast<bool>(m_Animator), "Animator");
  note(static_cast<bool>(m_AudioSource), "AudioSource");
  if (!missing.empty())
    log().Error("{}: the character motor is missing {} on its object", gameObject().Path(), missing);

  // Must be read while the capsule still has its standing size, since ScaleCapsuleForCrouching
  // restores exactly these values.
  if (CapsuleCollider* capsule = m_Capsule.get()) {
    m_CapsuleHeight = capsule->height;
    m_CapsuleCenter = capsule->center;
  }
  m_StepCycle = 0;
  m_NextStep = 0;
  // Or-ed in, so constraints already set on the body stay. Contacts then cannot tip the character
  // over; turning goes through the transform in Move.
  if (Rigidbody* body = m_Rigidbody.get()) body->constraints |= kFreezeRotation;
  m_OrigGroundCheckDistance = m_GroundCheckDistance;
}

void PELMO_ThirdPersonCharacter::Move(Vec3 move, bool crouch, bool jump) {
  Rigidbody* body = m_Rigidbody.get();
  CapsuleCollider* capsule = m_Capsule.get();
  // Returns before any state changes, so m_IsGrounded and the animator keep their last values.
  if (!body || !capsule) {
    if (!warnings_.warned("missing-part"))
      warnings_.Warn(log(), "missing-part", "{}: the character motor has no {}; moves are ignored",
                     gameObject().Path(), body ? "CapsuleCollider" : "Rigidbody");
    return;
  }
  // A NaN would slip past the length test below, as NaN > 1 is false, and reach the turn and the
  // animator.
  if (!Finite(move)) {
    if (!warnings_.warned("bad-move"))
      warnings_.Warn(log(), "bad-move", "{}: Move got a non-finite direction; taken as no move",
                     gameObject().Path());
    move = kVecZero;
  }
  Physics* physics = Physics::Of(engine());
  if (!physics && !warnings_.warned("no-physics"))
    warnings_.Warn(log(), "no-physics", "{}: no physics; the character never finds the ground",
                   gameObject().Path());

  // Only long vectors are cut: (1, 0, 1) becomes about (0.71, 0, 0.71), while a length of 0.5
  // stays half speed.
  if (math::SqrMagnitude(move) > 1) move = math::Normalized(move);
  move = transform().InverseTransformDirection(move);
  CheckGroundStatus(physics);

  // Onto the ground plane; a vanishing normal leaves the move as it is.
  const double normalSqr = math::Dot(m_GroundNormal, m_GroundNormal);
  // Dividing by the squared length lets a normal of any length work, and the threshold keeps that
  // division away from zero. With normal (0, 1, 0), a move of (0.3, 0.2, 0.5) becomes (0.3, 0,
  // 0.5).
  if (normalSqr >= static_cast<double>(std::numeric_limits<float>::min()))
    move = move - m_GroundNormal * (math::Dot(move, m_GroundNormal) / normalSqr);

  // Zero is straight ahead, about 1.57 is due right and plus or minus 3.14 is behind. Without a
  // move both arguments are 0, which gives no turn.
  m_TurnAmount = std::atan2(move.x, move.z);
  m_ForwardAmount = move.z;

  // Extra turn on top of the animation: quicker on the spot, quicker still at speed.
  const double turnSpeed =
      m_StationaryTurnSpeed + (m_MovingTurnSpeed - m_StationaryTurnSpeed) * math::Clamp01(m_ForwardAmount);
  // With the default rates, a move due right has forward 0 and turns 1.57 * 180 = 283 degrees per
  // second, or 5.7 degrees in a 0.02 s step. Clamp01 gives backward moves the stationary rate.
  const double turn = m_TurnAmount * turnSpeed * time().dt();
  if (turn != 0 && std::isfinite(turn)) transform().Rotate(kVecUp, turn, Space::Self);

  if (m_IsGrounded) {
    HandleGroundedMovement(*body, crouch, jump);
  } else {
    HandleAirborneMovement(physics, *body);
  }
  // Comes after the jump, which may have cleared m_IsGrounded, and before the animator, which
  // needs the new m_Crouching.
  ScaleCapsuleForCrouching(physics, *body, *capsule, crouch);
  UpdateAnimator(*body, move);
}

// Sets m_IsGrounded, m_GroundNormal and root motion together. Null physics counts as a miss, and a
// miss uses the up vector, so Move still has a plane to project onto.
void PELMO_ThirdPersonCharacter::CheckGroundStatus(Physics* physics) {
  std::optional<RaycastHit> hit;
  if (physics)
    hit = physics->Raycast(transform().position() + kVecUp * kProbeLift, kVecDown, m_GroundCheckDistance,
                           kDefaultRaycastLayers);
  if (hit) {
    m_GroundNormal = hit->normal;
    m_IsGrounded = true;
    SetRootMotion(true);
  } else {
    m_IsGrounded = false;
    m_GroundNormal = kVecUp;
    SetRootMotion(false);
  }
}

void PELMO_ThirdPersonCharacter::SetRootMotion(bool on) {
  if (Animator* anim = m_Animator.get()) anim->applyRootMotion = on;
}

void PELMO_ThirdPersonCharacter::HandleGroundedMovement(Rigidbody& body, bool crouch, bool jump) {
  // Horizontal speed on the ground comes from root motion; only a take-off is done here.
  if (!jump || crouch) return;
  Animator* anim = m_Animator.get();
  // A jump asked for in another state is dropped, not kept for later.
  if (!anim || !anim->GetCurrentStateInfo(0).IsName(kGroundedState)) return;
  const Vec3 v = body.velocity();
  // The vertical speed is replaced, not added to, so every take-off starts at m_JumpPower.
  body.SetVelocity({v.x, m_JumpPower, v.z});
  // Cleared at once, so the rest of this Move treats the character as airborne and OnRootMotion
  // leaves the jump's velocity alone.
  m_IsGrounded = false;
  SetRootMotion(false);
  // The longer probe could still reach the floor just after take-off and ground the character
  // again.
  m_GroundCheckDistance = kJumpProbe;
}

void PELMO_ThirdPersonCharacter::HandleAirborneMovement(Physics* physics, Rigidbody& body) {
  if (physics) {
    const Vec3 g = physics->gravity();
    // Adds only what exceeds normal gravity: with a multiplier of 2 that is one more g, with 1
    // nothing. The value is not scaled by the body's mass.
    body.AddForce(g * m_GravityMultiplier - g, ForceMode::Force);
  }
  // A vertical speed of exactly 0 counts as rising and gets the short probe.
  m_GroundCheckDistance = body.velocity().y < 0 ? m_OrigGroundCheckDistance : kRisingProbe;
}

void PELMO_ThirdPersonCharacter::ScaleCapsuleForCrouching(Physics* physics, Rigidbody& body,
                                                          CapsuleCollider& capsule, bool crouch) {
  // Crouching needs ground; in the air even a held crouch takes the stand-up path below.
  if (m_IsGrounded && crouch) {
    if (m_Crouching) return;
    // Halving the centre too keeps the feet in place: height 1.8 with centre 0.9 becomes 0.9 with
    // 0.45, and the bottom stays at 0. The return above stops a second halving on the next call.
    capsule.height = capsule.height * k_Half;
    capsule.center = capsule.center * k_Half;
    m_Crouching = true;
    return;
  }
  // Standing up is wanted: only with room overhead for the standing capsule. A standing
  // character has nothing to restore, so it needs no cast (and is never made to crouch).
  if (!m_Crouching) return;
  // The sphere's centre travels from r above the body's position up to the standing height: with
  // radius 0.3 and height 1.8 it goes from 0.15 to 1.8. A hit leaves m_Crouching set, even with
  // the crouch flag off; without physics the character simply stands up.
  const double r = capsule.radius * k_Half;
  if (physics && physics->SphereCast(body.position() + kVecUp * r, r, kVecUp, m_CapsuleHeight - r, kAllLayers,
                                     TriggerQuery::Ignore))
    return;
  capsule.height = m_CapsuleHeight;
  capsule.center = m_CapsuleCenter;
  m_Crouching = false;
}

const PELMO_ThirdPersonCharacter::AnimatorIds& PELMO_ThirdPersonCharacter::IdsFor(Animator& anim) {
  // The cache starts with no owner, so the first call looks the names up; later calls do so only
  // for a different Animator.
  if (ids_.of.get() != &anim) {
    ids_.of = &anim;
    ids_.forward = anim.ParameterId("Forward");
    ids_.turn = anim.ParameterId("Turn");
    ids_.crouch = anim.ParameterId("Crouch");
    ids_.onGround = anim.ParameterId("OnGround");
    ids_.jump = anim.ParameterId("Jump");
    ids_.jumpLeg = anim.ParameterId("JumpLeg");
  }
  return ids_;
}

void PELMO_ThirdPersonCharacter::UpdateAnimator(Rigidbody& body, const Vec3& move) {
  const double speed = math::Magnitude(move);
  if (Animator* anim = m_Animator.get()) {
    const AnimatorIds& id = IdsFor(*anim);
    const double dt = time().dt();
    anim->SetFloat(id.forward, m_ForwardAmount, kDampTime, dt);
    anim->SetFloat(id.turn, m_TurnAmount, kDampTime, dt);
    anim->SetBool(id.crouch, m_Crouching);
    anim->SetBool(id.onGround, m_IsGrounded);
    // "Jump" is written only in the air and "JumpLeg" only on the ground, so the leg chosen before
    // take-off holds for the whole jump.
    if (!m_IsGrounded) anim->SetFloat(id.jump, body.velocity().y);

    // The leg ahead in the locomotion cycle, so a jump starts off the right foot.
    const double t = anim->GetCurrentStateInfo(0).normalizedTime;
    // Example: t = 3.4 with offset 0.2 wraps from 3.6 to 0.6, the second half of the cycle, so a
    // forward amount of 0.8 gives -0.8.
    const double runCycle = math::Clamp01(math::Repeat(t + m_RunCycleLegOffset, 1));
    const double jumpLeg = (runCycle < k_Half ? 1 : -1) * m_ForwardAmount;
    if (m_IsGrounded) anim->SetFloat(id.jumpLeg, jumpLeg);
  }
  // Kept outside the animator block so footsteps work without an Animator; a crouching character
  // makes none.
  if (!m_Crouching) ProgressStepCycle(body, speed);
  if (Animator* anim = m_Animator.get()) anim->speed = m_IsGrounded && speed > 0 ? m_AnimSpeedMultiplier : 1;
}

void PELMO_ThirdPersonCharacter::ProgressStepCycle(Rigidbody& body, double speed) {
  // By the physics step also when driven once per frame: the pedestrians' cycle is tuned to it.
  if (math::SqrMagnitude(body.velocity()) > 0) m_StepCycle += Time::kPhysicsStep * speed;
  // Both counters start at 0, so the first movement triggers a step at once. At full speed the
  // default interval of 0.25 then gives about four steps per second of physics time, at half speed
  // two.
  if (!(m_StepCycle > m_NextStep)) return;
  // Moves on even when the sound is off or the character is airborne, so missed steps are not
  // played later.
  m_NextStep = m_StepCycle + m_StepInterval;
  if (footsSoundActive) PlayFootStepAudio();
}

void PELMO_ThirdPersonCharacter::PlayFootStepAudio() {
  if (!m_IsGrounded) return;
  AudioSource* source = m_AudioSource.get();
  const int count = static_cast<int>(m_FootstepSounds.size());
  if (!source || count == 0) return;
  // Slot 0 holds the clip heard last; with a single clip there is nothing else to pick.
  const int n = count == 1 ? 0 : random().Range(1, count);
  // Held in a local because slot n is overwritten before the clip goes into slot 0: A, B, C with n
  // = 2 becomes C, B, A.
  const AudioClipPtr clip = m_FootstepSounds[static_cast<size_t>(n)];
  if (clip) {
    source->clip = clip;
    source->PlayOneShot(clip);
  }
  if (n == 0) return;
  m_FootstepSounds[static_cast<size_t>(n)] = m_FootstepSounds[0];
  m_FootstepSounds[0] = clip;
}

void PELMO_ThirdPersonCharacter::OnRootMotion(const Vec3& delta, const Quat& deltaRotation) {
  // The motor turns the body itself; only the displacement is taken.
  (void)deltaRotation;
  const double dt = time().frameTime();
  Rigidbody* body = m_Rigidbody.get();
  // In the air the body keeps its own momentum. Writing the test as !(dt > 0) also rejects a NaN
  // time.
  if (!m_IsGrounded || !(dt > 0) || !body || !Finite(delta)) return;
  // Displacement over time gives speed: 0.05 units in 0.02 s is 2.5 units per second. A tiny dt
  // can overflow this, hence the second finite check.
  const Vec3 v = delta * m_MoveSpeedMultiplier / dt;
  if (!Finite(v)) return;
  // The vertical speed is kept, so root motion does not cancel a fall.
  body->SetVelocity({v.x, body->velocity().y, v.z});
}

void PELMO_ThirdPersonCharacter::Describe(ClassBuilder<PELMO_ThirdPersonCharacter>& c) {
  using T = PELMO_ThirdPersonCharacter;
  c.Field("m_MovingTurnSpeed", &T::m_MovingTurnSpeed)
      .Field("m_StationaryTurnSpeed", &T::m_StationaryTurnSpeed)
      .Field("m_JumpPower", &T::m_JumpPower)
      .Field("m_GravityMultiplier", &T::m_GravityMultiplier)
      .Field("m_RunCycleLegOffset", &T::m_RunCycleLegOffset)
      .Field("m_MoveSpeedMultiplier", &T::m_MoveSpeedMultiplier)
      .Field("m_AnimSpeedMultiplier", &T::m_AnimSpeedMultiplier)
      .Field("m_GroundCheckDistance", &T::m_GroundCheckDistance)
      .Field("m_Rigidbody", &T::m_Rigidbody)
      .Field("m_Animator", &T::m_Animator)
      .Field("m_IsGrounded", &T::m_IsGrounded)
      .Field("m_OrigGroundCheckDistance", &T::m_OrigGroundCheckDistance)
      .Field("m_TurnAmount", &T::m_TurnAmount)
      .Field("m_ForwardAmount", &T::m_ForwardAmount)
      .Field("m_GroundNormal", &T::m_GroundNormal)
      .Field("m_CapsuleHeight", &T::m_CapsuleHeight)
      .Field("m_CapsuleCenter", &T::m_CapsuleCenter)
      .Field("m_Capsule", &T::m_Capsule)
      .Field("m_Crouching", &T::m_Crouching)
      .Field("m_StepInterval", &T::m_StepInterval)
      .Field("footsSoundActive", &T::footsSoundActive)
      .Field("m_StepCycle", &T::m_StepCycle)
      .Field("m_NextStep", &T::m_NextStep)
      .Field("m_AudioSource", &T::m_AudioSource);
}

}  // namespace lw::game_b
