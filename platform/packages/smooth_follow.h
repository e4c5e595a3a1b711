#pragma once
// The engine's standard follow script: a camera that trails its target at a set distance behind
// and height above it, easing round to the target's heading and up to its height, and looking at
// it. It knows nothing of walls or aiming; a game puts it on its main camera for views that need
// no more (and switches it off when a richer camera takes over, such as a vehicle's).
//
// After every frame (the target has moved): the camera's heading about the target moves towards
// the target's heading by rotationDamping, its height towards target height + `height` by
// heightDamping (both exponential per second of game time, so the path is the same at any frame
// rate; 0 or less snaps), then it stands `distance` behind on that heading and looks at the
// target. Without a live target it stays where it is. Non-finite fields hold the camera still,
// with one warning until they are good again.

#include "platform/scene/engine.h"

namespace lw {

class SmoothFollow final : public Behaviour {
  LW_BEHAVIOUR(SmoothFollow)
 public:
  Ref<Transform> target;
  double distance = 10;
  double height = 5;
  double heightDamping = 2;    // per second
  double rotationDamping = 3;  // per second

  void OnAfterFrame() override;

  static void Describe(ClassBuilder<SmoothFollow>& c);

 private:
  WarnOnce warnings_;  // "bad-values"
};

}  // namespace lw
