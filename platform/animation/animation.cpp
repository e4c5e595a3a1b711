// The AnimationSystem: the Animators and LegacyAnimations of one engine, and the Animate hook
// that updates them every frame.

#include "platform/animation/animation.h"

#include <algorithm>

namespace lw {

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
  // Whatever was created before the subsystem was installed.
  for (Animator* a : engine.FindObjectsOfType<Animator>(true)) Add(*a);
  for (LegacyAnimation* a : engine.FindObjectsOfType<LegacyAnimation>(true)) Add(*a);
}

AnimationSystem::~AnimationSystem() {
  for (auto& r : animators_)
    if (Animator* a = r.get(); a && a->system_ == this) a->system_ = nullptr;
  for (auto& r : legacy_)
    if (LegacyAnimation* a = r.get(); a && a->system_ == this) a->system_ = nullptr;
}

void AnimationSystem::Add(Animator& a) {
  if (a.system_ == this) return;
  a.system_ = this;
  animators_.emplace_back(a);
}

void AnimationSystem::Remove(Animator& a) {
  for (auto& r : animators_)
    if (r.get() == &a) r = nullptr;  // compacted at the next update: this may run inside one
  if (a.system_ == this) a.system_ = nullptr;
}

void AnimationSystem::Add(LegacyAnimation& a) {
  if (a.system_ == this) return;
  a.system_ = this;
  legacy_.emplace_back(a);
}

void AnimationSystem::Remove(LegacyAnimation& a) {
  for (auto& r : legacy_)
    if (r.get() == &a) r = nullptr;
  if (a.system_ == this) a.system_ = nullptr;
}

int AnimationSystem::animatorCount() const {
  return static_cast<int>(std::count_if(animators_.begin(), animators_.end(),
                                        [](const Ref<Animator>& r) { return static_cast<bool>(r); }));
}

int AnimationSystem::legacyCount() const {
  return static_cast<int>(std::count_if(legacy_.begin(), legacy_.end(),
                                        [](const Ref<LegacyAnimation>& r) { return static_cast<bool>(r); }));
}

void AnimationSystem::Animate(double dt) {
  std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
  std::erase_if(legacy_, [](const Ref<LegacyAnimation>& r) { return !r; });
  // By index and up to the count at the start: an event may create Animators (they update
  // from the next frame) or remove some (their entries read null).
  const size_t n = animators_.size();
  for (size_t i = 0; i < n && i < animators_.size(); ++i) {
    Animator* a = animators_[i].get();
    if (!a || a->isDying() || !a->isActiveAndEnabled()) continue;
    engine_.Guard(*a, "Animate", [&] { a->Tick(dt); });
  }
  const size_t m = legacy_.size();
  for (size_t i = 0; i < m && i < legacy_.size(); ++i) {
    LegacyAnimation* a = legacy_[i].get();
    if (!a || a->isDying() || !a->isActiveAndEnabled()) continue;
    engine_.Guard(*a, "Animate", [&] { a->Tick(dt); });
  }
}

}  // namespace lw
