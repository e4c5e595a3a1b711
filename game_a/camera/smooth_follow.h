#pragma once
// Game A's follow camera for the tank and the helicopter. On the main camera it trails a point
// above and behind (or in front of) a camera anchor on the vehicle, turns to look at the anchor
// with the anchor's up axis (so it rolls with the vehicle) and sits on the first wall of layer 0
// between the anchor and that point. The framing comes from the anchor's KAVO_CamStats, taken each
// time the camera is enabled, so each vehicle brings its own distance, height and smoothing.
//
// Boarding sets `target` to the vehicle's anchor and enables it; the mission manager disables it
// at scene start and clears the target when the tank is blown up. With no target it does nothing:
// the camera stays where it is.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_a {

// The framing a camera anchor asks of KAVO_CameraSmoothFollow.
class KAVO_CamStats final : public Behaviour {
  LW_BEHAVIOUR(KAVO_CamStats)
 public:
  double distance = 3;
  double height = 3;
  double rotationDamping = 10;  // carried for the scenes; the camera keeps its own
  double heightDamping = 5;     // becomes the camera's position damping

  static void Describe(ClassBuilder<KAVO_CamStats>& c);
};

class KAVO_CameraSmoothFollow final : public Behaviour {
  LW_BEHAVIOUR(KAVO_CameraSmoothFollow)
 public:
  static constexpr LayerMask kObstacleMask = LayerBit(0);

  Ref<GameObject> target;
  double distance = 3;
  double height = 3;
  double damping = 5;
  bool smoothRotation = true;
  bool followBehind = true;
  double rotationDamping = 10;
  Ref<KAVO_CamStats> followStats;

  void OnCreate() override;
  void OnEnable() override;
  void OnPhysicsStep() override;

  static void Describe(ClassBuilder<KAVO_CameraSmoothFollow>& c);

 private:
  // The first solid of layer 0 on the line from the anchor to `wanted`, past the vehicle's own
  // colliders and the camera's; false when the line is clear.
  bool Blocked(const Transform& anchor, const Vec3& wanted, Vec3& hitPoint);

  std::vector<RaycastHit> hits_;  // reserved once, reused every step
  WarnOnce warnings_;             // "bad-values"
};

}  // namespace lw::game_a
