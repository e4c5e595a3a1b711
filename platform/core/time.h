#pragma once
// The engine's clocks, as the game code reads them. The engine writes them once per frame
// (and per physics step); the game only reads, except for the time scale.

#include <cstdint>
#include <functional>

namespace lw {

class Time {
 public:
  static constexpr double kPhysicsStep = 0.02;
  static constexpr int kMaxPhysicsStepsPerFrame = 8;

  // The step time of the current phase: the fixed step inside physics steps, the scaled
  // frame time elsewhere.
  double dt() const { return inPhysicsStep_ ? kPhysicsStep : frameTime_; }
  double frameTime() const { return frameTime_; }                // scaled
  double unscaledFrameTime() const { return unscaledFrameTime_; }
  double smoothFrameTime() const { return smoothFrameTime_; }
  double physicsStep() const { return kPhysicsStep; }
  // Game time since app start (scaled); inside a physics step, the time of that step.
  double gameTime() const { return inPhysicsStep_ ? physicsTime_ : gameTime_; }
  double frameGameTime() const { return gameTime_; }
  double physicsTime() const { return physicsTime_; }
  double timeSinceLoad() const { return gameTime() - loadGameTime_; }
  double realTime() const { return realTime_; }                  // unscaled, since start
  uint64_t frameCount() const { return frameCount_; }            // frames begun since start
  uint64_t physicsStepCount() const { return physicsSteps_; }
  bool inPhysicsStep() const { return inPhysicsStep_; }

  // App-wide: survives scene loads. Negative values become 0, non-finite values are ignored.
  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale);

  // Called with the new value whenever the time scale changes (the trace listens).
  std::function<void(double)> onTimeScaleChanged;

 private:
  friend class Engine;
  double frameTime_ = 0;
  double unscaledFrameTime_ = 0;
  double smoothFrameTime_ = 0;
  double gameTime_ = 0;
  double physicsTime_ = 0;
  double loadGameTime_ = 0;
  double realTime_ = 0;
  double timeScale_ = 1;
  uint64_t frameCount_ = 0;
  uint64_t physicsSteps_ = 0;
  bool inPhysicsStep_ = false;
};

}  // namespace lw
