#pragma once
// Game B's robot soldiers as greybox prefabs, and the pieces a level needs to drop them.
//
// A robot is boxy and grey-blue with a glowing visor and a gun arm: wider and squarer than the
// street gunmen, so it reads apart at a glance. Its root carries everything: tag "Flesh" and
// layer 16 (missiles, blows and the player's vehicles find it there), a capsule, a kinematic body
// once landed, the detection sphere (a trigger), the navigation agent, the animation controller,
// a 3D audio source, a red map marker and the three robot behaviours. A box round the body on
// layer 9 takes the player's bullet rays (it encloses the capsule, so a ray meets it first).
// A dropping robot hangs under a parachute, falls on a dynamic body with a heavy drag, and only
// starts once it touches a collider tagged "Ground" (a level's landing pad).
//
// Controller (parameter names are the robots' contract; state names are for tests and tools):
//   bools "StartWalk", "Shoot", "Reload", "Electricuted"; floats "Move", "Idle"; trigger "Dead".
//   "Idle" (three idle poses blended by "Idle") <-> "Walk" by StartWalk; "Shoot" while Shoot;
//   "Reload" while Reload; "Electricuted" from any state (stays); "Dead" from any state on Dead,
//   and its end sends Disable().

#include "platform/animation/animator_controller.h"
#include "platform/scene/engine.h"

namespace lw::content {

namespace robot_tuning {
inline constexpr int kBulletLayer = 9;    // the player's bullet rays
inline constexpr int kRunOverLayer = 16;  // the player's vehicles
inline constexpr double kHealth = 100;
inline constexpr double kDetectRadius = 16;
inline constexpr double kStoppingDistance = 8;  // fires from within 12.5, chases beyond 13
inline constexpr double kSpeed = 3;
inline constexpr double kBulletRate = 0.75;  // shots at least 1.5 s apart
inline constexpr double kBulletDamage = 5;
inline constexpr double kDropHeight = 18;  // parachutes open this high above the pad
inline constexpr double kDropDrag = 2.5;
inline constexpr int kIdlePoses = 3;
}  // namespace robot_tuning

struct RobotSetup {
  bool parachute = true;
  bool walker = true;
  Ref<GameObject> hud;  // a canvas for the health bar; none: no bar
  int hudRow = 0;
  Ref<Transform> targetOther;  // what it attacks when something other than the player comes near
};

// Robots do not meet each other in physics (the agents keep them apart): a detection sphere then
// sees only what is not a robot, which keeps a crowd of robots cheap. The bullets' box (layer 9)
// meets nothing in physics: rays alone look for it. Once per engine.
void SetUpRobotLayers(Engine& engine);

AnimatorControllerPtr RobotAnimatorController();
Prefab RobotPrefab(const RobotSetup& setup);

// Puts a robot down at `at` (on its pad's top), dropping from above when it has a parachute,
// with a landing pad tagged "Ground" under it. The robot goes under `parent`, the pad under
// `padParent` (so that a parent counting its robots counts nothing else).
GameObject& PlaceRobot(Scene& s, GameObject& parent, GameObject& padParent, const std::string& name,
                       const Vec3& at, double heading, const RobotSetup& setup);

// An electrified floor plate that knocks out the robots walking onto it.
GameObject& BuildShockPlate(Scene& s, GameObject& parent, const Vec3& at);

}  // namespace lw::content
