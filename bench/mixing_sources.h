#pragma once
// The sound load the mixing benchmarks share: looping engines, skids, nitro and pads at
// different pitches, half of them 3D around a listener.

#include "platform/audio/audio.h"
#include "platform/audio/sound_synth.h"
#include "platform/scene/engine.h"

#include <cmath>
#include <vector>

namespace lw::bench {

inline const SoundBank& Bank() {
  static const SoundBank bank;
  return bank;
}

// A listener and `count` playing sources in the scene; returns the sources.
inline std::vector<AudioSource*> AddMixingSources(Scene& s, int count) {
  const Sound loops[] = {Sound::CarEngine, Sound::BikeEngine, Sound::TyreSkid, Sound::Nitro, Sound::AmbientPad};
  std::vector<AudioSource*> sources;
  s.CreateObject("Ears").AddComponent<AudioListener>();
  for (int i = 0; i < count; ++i) {
    GameObject& o = s.CreateObject("Source");
    o.transform().SetPosition({std::sin(i * 0.7) * 30, 0, std::cos(i * 0.7) * 30});
    AudioSource& a = o.AddComponent<AudioSource>();
    a.clip = Bank().Get(loops[i % 5]);
    a.loop = true;
    a.pitch = 0.6 + 0.01 * i;
    a.volume = 0.5;
    a.spatialBlend = i % 2 ? 1.0 : 0.0;
    a.maxDistance = 100;
    sources.push_back(&a);
  }
  return sources;
}

}  // namespace lw::bench
