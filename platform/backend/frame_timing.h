#pragma once
// Where a frame's time goes, measured from outside the engine: two marker subsystems, one
// installed before every other subsystem and one after, note the clock at the hooks the
// engine calls in order. Physics is the time from the first subsystem's PhysicsStep to the
// last one's AfterPhysicsStep, summed over the frame's steps (simulation and contacts);
// animation from the first Animate to the last; drawing is what the window's own Draw takes;
// logic is the rest of the frame (behaviours, scheduled calls, routines, input, UI).

#include "platform/scene/engine.h"

#include <chrono>

namespace lw::backend {

struct FrameTimes {
  double frame = 0;  // seconds, the whole RunFrame
  double logic = 0;
  double physics = 0;
  double animation = 0;
  double drawing = 0;
};

// The running figures the markers fill in; the run loop reads and resets them every frame.
class FrameClock {
 public:
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void StartFrame() { current_ = {}, physicsStart_ = animStart_ = 0; }
  void PhysicsBegin() { physicsStart_ = Now(); }
  void PhysicsEnd() {
    if (physicsStart_ > 0) current_.physics += Now() - physicsStart_;
    physicsStart_ = 0;
  }
  void AnimateBegin() { animStart_ = Now(); }
  void AnimateEnd() {
    if (animStart_ > 0) current_.animation += Now() - animStart_;
    animStart_ = 0;
  }
  void AddDrawing(double seconds) { current_.drawing += seconds; }
  // Closes the frame with its whole time; logic is what the other parts leave.
  FrameTimes EndFrame(double frameSeconds) {
    FrameTimes t = current_;
    t.frame = frameSeconds;
    t.logic = frameSeconds - t.physics - t.animation - t.drawing;
    if (t.logic < 0) t.logic = 0;
    return t;
  }

 private:
  FrameTimes current_;
  double physicsStart_ = 0, animStart_ = 0;
};

class FrameMarkFirst final : public Subsystem {
 public:
  explicit FrameMarkFirst(FrameClock& c) : c_(c) {}
  void PhysicsStep(double) override { c_.PhysicsBegin(); }
  void Animate(double) override { c_.AnimateBegin(); }

 private:
  FrameClock& c_;
};

class FrameMarkLast final : public Subsystem {
 public:
  explicit FrameMarkLast(FrameClock& c) : c_(c) {}
  void AfterPhysicsStep() override { c_.PhysicsEnd(); }
  void Animate(double) override { c_.AnimateEnd(); }

 private:
  FrameClock& c_;
};

}  // namespace lw::backend
