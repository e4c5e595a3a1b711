#pragma once
// The death-voice player both games share: one random line from its list, played as a one-shot
// whenever a robot, a gunman or an enemy car of either game is switched off or removed. The first
// one created in a scene is the shared instance.

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw {

class RandomDeathVOManager final : public Behaviour {
  LW_BEHAVIOUR(RandomDeathVOManager)
 public:
  static constexpr double kVolumeScale = 3;
  static inline Ref<RandomDeathVOManager> instance;

  std::vector<AudioClipPtr> listOFVOs;
  Ref<AudioSource> audio;  // unset: the source on the same object

  void OnStart() override;
  void OnDestroy() override;
  // One clip of the list, picked uniformly; an empty list plays nothing.
  void PlayRandomDeathVOs();

  static void Describe(ClassBuilder<RandomDeathVOManager>& c);

 private:
  WarnOnce warnings_;
};

}  // namespace lw
