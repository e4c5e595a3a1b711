#pragma once
// The walking characters' animation controller and footstep sounds, as data.
//
// Parameters: the floats "Forward", "Turn", "Jump", "JumpLeg", the bools "Crouch" and
// "OnGround" (the character motor writes them every move) and the trigger "Death" (the mission
// manager sets it when the player dies). The fight adds the triggers "Punch", "Kick",
// "RollJump" and "Hit" and the bools "ShootingMode", "Fire" and "bazIdle" (the player's fight
// controller sets them, but for "Hit", which is for whatever hurts the player).
//
// Layer 0 ("Base Layer"):
//   "Grounded"   idle / walk / run blended by ("Turn", "Forward"); its root motion is the ground
//                speed: about 1.5 units/s at Forward 0.3..0.5 (walking), 5.5 at Forward 1 (a
//                run); turning on the spot (Forward 0, Turn +-pi/2 or behind) stands still
//   "Crouching"  the crouched walk by "Forward": up to 1.2 units/s
//   "Airborne"   by "JumpLeg" and "Jump" (the vertical speed); no root motion
//   "Death"      from any state on "Death"; falls and stays
//   "Punch", "Kick"  from Grounded and Crouching on their triggers: one strike each,
//                standing still, then back to Grounded. While the fist or the foot is out, the
//                state's events "OpenStrike" (argument: the limb's bone name) and "CloseStrike"
//                go to the character (the limb's melee trigger is armed only then)
//   "Roll"       from Grounded on "RollJump": a forward roll of kRollSpeed, then Grounded
// Grounded <-> Crouching follow "Crouch"; Grounded and Crouching go Airborne when "OnGround" is
// false, Airborne goes back to Grounded when it is true.
//
// The boarding (the floats "CarStatus" and "BikeStatus" name the next step, the bools "DriveCar"
// and "DriveBike" hold while the character is in a vehicle; the boarding plays the first state
// itself and restarts each state as it moves on):
//   "Drive Car" (reaching for the door) -> "Car Get In" (CarStatus 2) -> "Car Roll Door" (3) ->
//   "Car Sit" (4, looping) -> "Car Get Out" (5) -> "Car Close Door" (6) -> Grounded when it has
//   played and "DriveCar" is false
//   "Drive Bike" (swinging a leg over) -> "Bike Sit" (BikeStatus 2, looping) -> "Bike Get Off"
//   (3) -> Grounded when it has played and "DriveBike" is false
//
// Layer 1 ("Reactions", upper body, weight 1): "NoReaction" poses nothing; "Hit" flinches once
// on "Hit" and goes back.
// Layer 2 ("Shooting", upper body, weight 0: the fight controller raises it in shooting mode):
// "Lowered" poses nothing; "Aim" on "ShootingMode"; "Fire" while "Fire" holds; "BazookaIdle"
// while "bazIdle" holds (the launcher on the shoulder).
//
// New states (sitting in a vehicle, ...) go in as one more Add... function in the
// .cpp, called from MakeCharacterAnimatorController; the state names below are the ones other
// code tests.

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"

#include <memory>
#include <vector>

namespace lw::content {

namespace character_anim {
inline constexpr const char* kBaseLayer = "Base Layer";
inline constexpr const char* kGrounded = "Grounded";
inline constexpr const char* kCrouching = "Crouching";
inline constexpr const char* kAirborne = "Airborne";
inline constexpr const char* kDeath = "Death";
inline constexpr const char* kPunch = "Punch";
inline constexpr const char* kKick = "Kick";
inline constexpr const char* kRoll = "Roll";
inline constexpr const char* kReactionsLayer = "Reactions";
inline constexpr const char* kNoReaction = "NoReaction";
inline constexpr const char* kHit = "Hit";
inline constexpr const char* kShootingLayer = "Shooting";
inline constexpr const char* kLowered = "Lowered";
inline constexpr const char* kAim = "Aim";
inline constexpr const char* kFire = "Fire";
inline constexpr const char* kBazookaIdle = "BazookaIdle";
inline constexpr const char* kDriveCar = "Drive Car";
inline constexpr const char* kCarGetIn = "Car Get In";
inline constexpr const char* kCarRollDoor = "Car Roll Door";
inline constexpr const char* kCarSit = "Car Sit";
inline constexpr const char* kCarGetOut = "Car Get Out";
inline constexpr const char* kCarCloseDoor = "Car Close Door";
inline constexpr const char* kDriveBike = "Drive Bike";
inline constexpr const char* kBikeSit = "Bike Sit";
inline constexpr const char* kBikeGetOff = "Bike Get Off";
// The strike window's events, sent to the character.
inline constexpr const char* kOpenStrike = "OpenStrike";
inline constexpr const char* kCloseStrike = "CloseStrike";
inline constexpr double kRollSpeed = 4.0;  // units per second over most of the roll
// Ground speeds of the root motion, units per second.
inline constexpr double kWalkSpeed = 1.5;
inline constexpr double kRunSpeed = 5.5;
inline constexpr double kCrouchSpeed = 1.2;
inline constexpr double kWalkForward = 0.4;  // the "Forward" value of the walk clip
}  // namespace character_anim

// The shared controller every character uses (built once).
AnimatorControllerPtr CharacterAnimatorController();
// A fresh copy, for content that wants a variant of it.
std::shared_ptr<AnimatorController> MakeCharacterAnimatorController();

// The footstep sounds for PELMO_ThirdPersonCharacter::m_FootstepSounds: four distinct clips.
std::vector<AudioClipPtr> FootstepClips();

}  // namespace lw::content
