#pragma once
// Animation: controller assets (state machines of timed states on layers, driven by
// parameters), the Animator that plays one on an object, root motion, animation events,
// procedural poses for the greybox figures, and legacy clip playback. This header gathers them
// and holds the subsystem that runs them. Add it once per engine, before building scenes:
//   engine.AddSubsystem(std::make_unique<lw::AnimationSystem>(engine));
// Content owns the controllers (shared, read-only, by pointer); each Animator owns its parameters
// and playback; the subsystem holds only handles to the players that registered with it. Its
// Animate hook runs after the frame's scheduled calls and routines and before OnAfterFrame: each
// active, enabled Animator in creation order advances its layers, takes at most one transition
// per layer, hands on root motion, writes its pose and sends its events; then the legacy players.
// The update order, normalised time, blending and root motion in full: docs/animation.md.

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/legacy_animation.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lw {

class AnimationSystem final : public Subsystem {
 public:
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  static AnimationSystem* Of(Engine& engine) { return engine.GetSubsystem<AnimationSystem>(); }

  void Animate(double dt) override;

  int animatorCount() const;  // registered and alive
  int legacyCount() const;

  // ---- used by Animator and LegacyAnimation ----
  void Add(Animator& a);
  void Remove(Animator& a);
  void Add(LegacyAnimation& a);
  void Remove(LegacyAnimation& a);

 private:
  Engine& engine_;
  std::vector<Ref<Animator>> animators_;
  std::vector<Ref<LegacyAnimation>> legacy_;
};

}  // namespace lw
