#include "content/common/character_anim.h"

#include "content/common/sound_bank.h"

namespace lw::content {

namespace {

using character_anim::kAirborne;
using character_anim::kBaseLayer;
using character_anim::kCrouching;
using character_anim::kCrouchSpeed;
using character_anim::kDeath;
using character_anim::kGrounded;
using character_anim::kRunSpeed;
using character_anim::kWalkForward;
using character_anim::kWalkSpeed;

void AddParameters(AnimatorController& c) {
  c.AddFloat("Forward");
  c.AddFloat("Turn");
  c.AddBool("Crouch");
  // A character placed on the ground starts grounded, before its motor's first probe.
  c.AddBool("OnGround", true);
  c.AddFloat("Jump");
  c.AddFloat("JumpLeg");
  c.AddTrigger("Death");
}

// Inverse-distance blending over (Turn, Forward). The clips sit where the motor's values can
// be: a move of length L at heading t gives (t, L cos t). Idle, walk and run lie on the straight
// ahead line; the turns on the spot (a move sideways or behind) carry no motion, so a character
// turning round stays where it is while the motor swings it.
void AddGrounded(AnimatorLayer& base) {
  AnimatorState& s = base.AddState(kGrounded, 1, true, PoseId::Locomotion);
  s.blend = BlendType::Freeform2D;
  s.blendParameter = "Turn";
  s.blendParameterY = "Forward";
  const Vec3 still{0, 0, 0};
  s.clips = {
      {"Idle", 0, {0, 0}, 2.0, still, 0, 0},
      {"Walk", 0, {0, kWalkForward}, 1.1, {0, 0, kWalkSpeed}, 0, 0.45},
      {"Run", 0, {0, 1}, 0.7, {0, 0, kRunSpeed}, 0, 1},
      {"TurnLeft", 0, {-kPi / 2, 0}, 1.0, still, 0, 0.3},
      {"TurnRight", 0, {kPi / 2, 0}, 1.0, still, 0, 0.3},
      {"TurnBackLeft", 0, {-kPi, -1}, 1.0, still, 0, 0.3},
      {"TurnBackRight", 0, {kPi, -1}, 1.0, still, 0, 0.3},
  };
}

// The crouched walk by "Forward" alone: backwards and sideways moves crouch on the spot.
void AddCrouching(AnimatorLayer& base) {
  AnimatorState& s = base.AddState(kCrouching, 1, true, PoseId::Crouch);
  s.blend = BlendType::OneD;
  s.blendParameter = "Forward";
  s.clips = {
      {"CrouchIdle", 0, {0, 0}, 1.5, {0, 0, 0}, 0, 0},
      {"CrouchWalk", 1, {0, 0}, 1.2, {0, 0, kCrouchSpeed}, 0, 1},
  };
}

// By the leading leg and the vertical speed: tucked on the way up, stretched on the way down.
// The body flies on its own velocity, so no clip moves it.
void AddAirborne(AnimatorLayer& base) {
  AnimatorState& s = base.AddState(kAirborne, 1, true, PoseId::Airborne);
  s.blend = BlendType::Freeform2D;
  s.blendParameter = "JumpLeg";
  s.blendParameterY = "Jump";
  const Vec3 still{0, 0, 0};
  s.clips = {
      {"Rising", 0, {0, 10}, 1.0, still, 0, 0.6},
      {"Falling", 0, {0, -10}, 1.0, still, 0, 1},
      {"LeadLeft", 0, {-1, 0}, 1.0, still, 0, 0.8},
      {"LeadRight", 0, {1, 0}, 1.0, still, 0, 0.8},
  };
}

void AddDeath(AnimatorLayer& base) {
  base.AddState(kDeath, 1.2, false, PoseId::Death);
  base.AddAnyStateTransition(kDeath).If("Death").NoSelf().Duration(0.1);
}

void AddLocomotionTransitions(AnimatorLayer& base) {
  // Leaving the ground wins over crouching: a crouched character can be knocked off a ledge.
  base.AddTransition(kGrounded, kAirborne).IfNot("OnGround").Duration(0.1);
  base.AddTransition(kGrounded, kCrouching).If("Crouch").Duration(0.15);
  base.AddTransition(kCrouching, kAirborne).IfNot("OnGround").Duration(0.1);
  base.AddTransition(kCrouching, kGrounded).IfNot("Crouch").Duration(0.15);
  base.AddTransition(kAirborne, kGrounded).If("OnGround").Duration(0.1);
}

}  // namespace

std::shared_ptr<AnimatorController> MakeCharacterAnimatorController() {
  auto c = std::make_shared<AnimatorController>("Character");
  AddParameters(*c);
  AnimatorLayer& base = c->AddLayer(kBaseLayer);
  base.defaultState = kGrounded;
  AddGrounded(base);
  AddCrouching(base);
  AddAirborne(base);
  AddDeath(base);
  AddLocomotionTransitions(base);
  return c;
}

AnimatorControllerPtr CharacterAnimatorController() {
  static const AnimatorControllerPtr controller = MakeCharacterAnimatorController();
  return controller;
}

std::vector<AudioClipPtr> FootstepClips() {
  return {Clip(Sound::FootstepConcrete), Clip(Sound::FootstepEarth), Clip(Sound::FootstepGravel),
          Clip(Sound::FootstepWood)};
}

}  // namespace lw::content
