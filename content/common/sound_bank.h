#pragma once
// The app's synthesised sounds. Each clip is made on its first request (a scene builder asks for
// exactly the clips it hands to its objects, so those are made before the scene's first frame)
// and then kept for the rest of the process.

#include "platform/audio/sound_synth.h"

namespace lw::content {

// The one bank of the process, like the unit primitive meshes: its clips are read-only once made
// and the same for every engine (a clip is a pure function of its id), so sharing them across
// engines and scene loads changes nothing but the time a second load takes.
const SoundBank& Sounds();
inline AudioClipPtr Clip(Sound s) { return Sounds().Get(s); }

}  // namespace lw::content
