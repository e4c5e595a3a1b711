#include "content/common/character_anim.h"

#include "content/common/sound_bank.h"

#include <vector>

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
  for (const char* t : {"Punch", "Kick", "RollJump", "Hit"}) c.AddTrigger(t);
  for (const char* b : {"ShootingMode", "Fire", "bazIdle"}) c.AddBool(b);
  c.AddFloat("CarStatus");
  c.AddFloat("BikeStatus");
  c.AddBool("DriveCar");
  c.AddBool("DriveBike");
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

// ---- the fight ----

// Lengths of one play, in seconds: the strikes are over well before the fight controller's
// action delays (1 s a punch, 2 s a kick or a roll) give the aim back.
constexpr double kPunchLength = 0.6;
constexpr double kKickLength = 0.9;
constexpr double kRollLength = 0.8;
constexpr double kHitLength = 0.4;
constexpr double kStrikeFade = 0.05;
constexpr double kBackFade = 0.12;

// A strike from anywhere on the ground: not from the air, and not out of death.
void AddStrike(AnimatorLayer& base, const char* state, const char* trigger, double length, PoseId pose,
               const char* limb, double open, double close) {
  AnimatorState& s = base.AddState(state, length, false, pose);
  s.Event(open, character_anim::kOpenStrike, std::string(limb));
  s.Event(close, character_anim::kCloseStrike);
  for (const char* from : {kGrounded, kCrouching})
    base.AddTransition(from, state).If(trigger).Duration(kStrikeFade);
  base.AddTransition(state, kGrounded).ExitTime(1).Duration(kBackFade);
}

void AddFightStates(AnimatorLayer& base) {
  // The fist and the foot are out around the middle of the swing (the pose peaks at half time).
  AddStrike(base, character_anim::kPunch, "Punch", kPunchLength, PoseId::Punch, "ArmR", 0.25, 0.75);
  AddStrike(base, character_anim::kKick, "Kick", kKickLength, PoseId::Kick, "LegR", 0.3, 0.7);
  // The roll carries the body forward, slowing as it comes up.
  AnimatorState& roll = base.AddState(character_anim::kRoll, kRollLength, false, PoseId::Roll);
  roll.Motion(0, {0, 0, character_anim::kRollSpeed})
      .Motion(0.8, {0, 0, character_anim::kRollSpeed})
      .Motion(1, {0, 0, character_anim::kWalkSpeed});
  base.AddTransition(kGrounded, character_anim::kRoll).If("RollJump").Duration(kStrikeFade);
  base.AddTransition(character_anim::kRoll, kGrounded).ExitTime(1).Duration(kBackFade);
}

// ---- boarding ----

// A chain of plain states, each entered when `status` passes its step number; the boarding
// restarts the state it leaves, so every step starts at time 0. The last goes back to Grounded
// once it has played and `inVehicle` is false.
struct Step {
  const char* state;
  double length;
  bool loop;
  PoseId pose;
  double amount;
};

void AddBoardingChain(AnimatorLayer& base, const char* status, const char* inVehicle, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& st = steps[i];
    base.AddState(st.state, st.length, st.loop, st.pose).poseAmount = st.amount;
    if (i > 0) base.AddTransition(steps[i - 1].state, st.state).Greater(status, static_cast<double>(i) + 0.5);
  }
  base.AddTransition(steps.back().state, kGrounded).IfNot(inVehicle).ExitTime(1).Duration(kBackFade);
}

void AddBoarding(AnimatorLayer& base) {
  using namespace character_anim;
  AddBoardingChain(base, "CarStatus", "DriveCar",
                   {{kDriveCar, 1.0, false, PoseId::Aim, 0.45},
                    {kCarGetIn, 1.1, false, PoseId::Sit, 0.8},
                    {kCarRollDoor, 0.8, false, PoseId::Sit, 1},
                    {kCarSit, 1.0, true, PoseId::Sit, 1},
                    {kCarGetOut, 1.1, false, PoseId::Crouch, 0.4},
                    {kCarCloseDoor, 1.0, false, PoseId::Aim, 0.45}});
  AddBoardingChain(base, "BikeStatus", "DriveBike",
                   {{kDriveBike, 0.9, false, PoseId::Sit, 0.7},
                    {kBikeSit, 1.0, true, PoseId::Sit, 1},
                    {kBikeGetOff, 0.9, false, PoseId::Idle, 1}});
}

void AddReactions(AnimatorController& c) {
  AnimatorLayer& l = c.AddLayer(character_anim::kReactionsLayer, 1);
  l.boneMask = kUpperBodyBones;
  l.defaultState = character_anim::kNoReaction;
  l.AddState(character_anim::kNoReaction, 1, true);
  l.AddState(character_anim::kHit, kHitLength, false, PoseId::Hit);
  // A flinch cuts in at once: the pose starts from rest, so a fade would only blur it.
  l.AddAnyStateTransition(character_anim::kHit).If("Hit");
  l.AddTransition(character_anim::kHit, character_anim::kNoReaction).ExitTime(1);
}

void AddShooting(AnimatorController& c) {
  using namespace character_anim;
  AnimatorLayer& l = c.AddLayer(kShootingLayer, 0);
  l.boneMask = kUpperBodyBones;
  l.defaultState = kLowered;
  l.AddState(kLowered, 1, true);
  l.AddState(kAim, 1, true, PoseId::Aim);
  l.AddState(kFire, 0.2, true, PoseId::Aim);
  l.AddState(kBazookaIdle, 1, true, PoseId::Aim);
  // Leaving shooting mode lowers whatever is held.
  l.AddAnyStateTransition(kLowered).IfNot("ShootingMode").NoSelf();
  l.AddTransition(kLowered, kAim).If("ShootingMode");
  l.AddTransition(kAim, kBazookaIdle).If("bazIdle");
  l.AddTransition(kAim, kFire).If("Fire");
  l.AddTransition(kFire, kAim).IfNot("Fire");
  l.AddTransition(kBazookaIdle, kAim).IfNot("bazIdle");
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
  AddFightStates(base);
  AddBoarding(base);
  AddReactions(*c);
  AddShooting(*c);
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
