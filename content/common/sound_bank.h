#pragma once
// The app's synthesised sounds. They are made once, on first use, and never change: shared,
// read-only assets like the scenes' meshes.

#include "platform/audio/sound_synth.h"

namespace lw::content {

const SoundBank& Sounds();
inline AudioClipPtr Clip(Sound s) { return Sounds().Get(s); }

}  // namespace lw::content
