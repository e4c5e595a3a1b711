/*
 * Plays a random clip from a list through one shared instance, which each start takes over, so the
 * last one started holds it.
 */
#include "shell/death_voices.h"

namespace lw {

void RandomDeathVOManager::OnStart() {
  instance = this;
  if (!audio) audio = GetComponent<AudioSource>();
}

void RandomDeathVOManager::OnDestroy() {
  // An older manager going away must not clear a newer one's claim.
  if (instance.get() == this) instance = nullptr;
}

void RandomDeathVOManager::PlayRandomDeathVOs() {
  if (listOFVOs.empty()) {
    warnings_.Warn(log(), "empty", "RandomDeathVOManager: {} has no voices to play", gameObject().Path());
    return;
  }
  AudioSource* a = audio.get();
  if (!a) {
    warnings_.Warn(log(), "audio", "RandomDeathVOManager: {} has no audio source", gameObject().Path());
    return;
  }
  // With 3 voices the pick has to be 0, 1 or 2; a null clip stays silent.
  const int pick = random().Range(0, static_cast<int>(listOFVOs.size()));
  if (const AudioClipPtr& clip = listOFVOs[static_cast<size_t>(pick)]) a->PlayOneShot(clip, kVolumeScale);
}

void RandomDeathVOManager::Describe(ClassBuilder<RandomDeathVOManager>& c) {
  c.Op("PlayRandomDeathVOs", &RandomDeathVOManager::PlayRandomDeathVOs);
}

}  // namespace lw
