#pragma once
// Game B's helicopter camera: the main camera trails a point above and behind (or in front of)
// the followed object, turns to look at it and pulls in where level geometry lies between the
// object and that point. The followed object brings its framing in a CamStats record, read
// each time the camera is switched on. The mission manager switches it on while the helicopter
// is flown.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

// The framing a followed object asks of the smooth follow camera.
class CamStats final : public Behaviour {
  LW_BEHAVIOUR(CamStats)
 public:
  double distance = 3;
  double height = 3;
  double rotationDamping = 10;  // carried for the scenes; the camera keeps its own
  double heightDamping = 5;     // the camera's position follow rate

  static void Describe(ClassBuilder<CamStats>& c);
};

class CameraSmoothFollow final : public Behaviour {
  LW_BEHAVIOUR(CameraSmoothFollow)
 public:
  Ref<Transform> target;        // the followed object; it carries a CamStats
  double distance = 3;          // behind (or in front of) the target, along its local z
  double height = 3;            // above the target, along its local y
  double damping = 5;           // position follow rate: step time x damping of the way per step
  bool smoothRotation = true;   // turn towards the target smoothly instead of at once
  bool followBehind = true;     // behind the target (its negative local z), else in front
  double rotationDamping = 10;  // rotation follow rate
  Ref<CamStats> followStats;    // the target's framing, taken when enabled
  LayerMask obstacleMask = LayerBit(0);  // solids the camera pulls in front of (the scene's level geometry)

  void OnCreate() override;
  void OnEnable() override;
  void OnPhysicsStep() override;

  static void Describe(ClassBuilder<CameraSmoothFollow>& c);

 private:
  // The nearest solid on `obstacleMask` on the segment from the target to `wanted`, skipping the target's
  // own colliders (its body's and those under it) and the camera's; false when it is clear.
  bool Blocked(const Transform& t, const Vec3& wanted, Vec3& hitPoint);

  std::vector<RaycastHit> hits_;  // reserved once, reused every step
  WarnOnce warnings_;             // "no-target", "bad-values"
};

}  // namespace lw::game_b
