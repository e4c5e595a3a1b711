#pragma once
// The camera that follows the player's car or motorbike, and a small aiming helper for vehicle
// models.
//
// PELMO_VehicleCamera sits on the main camera beside the on-foot follow camera; boarding enables
// exactly one of the two, and while the player is seated hands it, every frame, the vehicle's
// root (`target`) and the vehicle's view setting. Its chase view trails the target at `distance`
// behind a pivot `height` above it, smoothing pitch and yaw towards the target's (the shorter
// way round, so turning through north never spins the camera), and pulls in where something on
// `lineOfSightMask` stands between the pivot and the camera. `Switch` 1..n selects one of the
// vehicle's fixed views instead (a bonnet view, a cockpit view): the camera jumps to the view's
// position and turns smoothly to its orientation. C steps through the views and back to the
// chase view, as does the input hub's CameraSwitch.
//
// Faults handled rather than trusted: no target leaves the camera where it is (one warning); a
// `Switch` past the view list (a vehicle with fewer views than the last) or a view that has gone
// falls back to the chase view; no physics or an empty mask never pulls in.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

class PELMO_VehicleCamera final : public Behaviour {
  LW_BEHAVIOUR(PELMO_VehicleCamera)
 public:
  static constexpr double kViewTurnRate = 5;  // fraction per second towards a fixed view's orientation

  Ref<Transform> target;  // the followed vehicle (its root)
  double smooth = 0.3;    // smoothing time (s) of pitch and yaw
  double distance = 5;
  double height = 1;
  double Angle = 20;  // pitch added to the target's own (degrees, positive looks down)
  LayerMask lineOfSightMask = 0;
  std::vector<Ref<Transform>> cameraSwitchView;  // the vehicle's fixed views
  int Switch = 0;                                // 0: chase view; k >= 1: fixed view k
  double yVelocity = 0;
  double xVelocity = 0;

  // The hit distance of a ray from `from` along `direction`, at most `distance` long, against
  // `lineOfSightMask`; `distance` when nothing is hit.
  double AdjustLineOfSight(const Vec3& from, const Vec3& direction);
  // The next view: Switch + 1, back to the chase view past the last fixed view.
  void NextView();

  void OnAfterFrame() override;

  static void Describe(ClassBuilder<PELMO_VehicleCamera>& c);

 private:
  void FixedView(const Transform& view, double dt);
  void ChaseView(const Transform& t, double dt);
  WarnOnce warnings_;  // "no-target", "lost-view"
};

// Keeps one part of a model aimed relative to another: every frame its local orientation looks
// along (its own local position - the target's local position + `position`), world up as the up
// hint. Both are expected to share a parent, so that the two local positions are in one frame.
class PELMO_RearLookAt final : public Behaviour {
  LW_BEHAVIOUR(PELMO_RearLookAt)
 public:
  Ref<Transform> target;
  Vec3 position{0, 0, 0};

  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_RearLookAt>& c);

 private:
  WarnOnce warnings_;  // "no-target"
};

}  // namespace lw::game_b
