// The sound bank: every sound's name, whether it loops and its maker, and the SoundBank that
// makes each on its first request. The makers live in synth_*.cpp by family.

#include "platform/audio/sound_synth.h"

#include "platform/audio/synth_internal.h"
#include "platform/core/log.h"

#include <algorithm>
#include <array>

namespace lw {

namespace {

using namespace synth_detail;

// A fixed table ties each Sound value to its name, loop flag and maker function, and the lookups
// index it by the enum's integer value. SynthesizeSound runs a maker afresh on each call and wraps
// the samples in a clip, while SoundBank keeps the first result in that sound's slot. Find, all,
// footsteps and deathVoices reach the slots through Get, which takes the bank's mutex itself, so
// none of them may hold it while calling.
struct SoundEntry {
  const char* name;
  bool loops;
  Buf (*make)();
};

// Rows must stand in the order of the Sound enum, since position is the only link: CarEngine is 4
// and reads the fifth row. A row too few still compiles and leaves a null name and maker at the
// end.
constexpr std::array<SoundEntry, kSoundCount> kSounds{{
    {"rifle_shot", false, RifleShot},
    {"machine_gun_shot", false, MachineGunShot},
    {"bazooka_launch", false, BazookaLaunch},
    {"explosion", false, Explosion},
    {"car_engine", true, CarEngine},
    {"bike_engine", true, BikeEngine},
    {"nitro", true, Nitro},
    {"horn", false, Horn},
    {"crash", false, Crash},
    {"tyre_skid", true, TyreSkid},
    {"footstep_concrete", false, FootstepConcrete},
    {"footstep_earth", false, FootstepEarth},
    {"footstep_gravel", false, FootstepGravel},
    {"footstep_wood", false, FootstepWood},
    {"door_open", false, DoorOpen},
    {"door_close", false, DoorClose},
    {"ui_click", false, UiClick},
    {"typing_tick", false, TypingTick},
    {"death_voice_groan", false, DeathVoiceGroan},
    {"death_voice_cry", false, DeathVoiceCry},
    {"death_voice_gasp", false, DeathVoiceGasp},
    {"ambient_pad", true, AmbientPad},
    {"mission_win", false, MissionWin},
    {"mission_lose", false, MissionLose},
}};

// Sound::Count casts to kSoundCount, so it fails here just as a negative or oversized value does.
bool InRange(Sound s) {
  return static_cast<int>(s) >= 0 && static_cast<int>(s) < kSoundCount;
}

}  // namespace

const char* SoundName(Sound s) {
  return InRange(s) ? kSounds[static_cast<size_t>(s)].name : "";
}

bool SoundLoops(Sound s) {
  return InRange(s) && kSounds[static_cast<size_t>(s)].loops;
}

AudioClipPtr SynthesizeSound(Sound s) {
  if (!InRange(s)) return nullptr;
  const SoundEntry& e = kSounds[static_cast<size_t>(s)];
  return MakeClip(e.name, e.make());
}

AudioClipPtr SoundBank::Get(Sound s) const {
  if (!InRange(s)) return nullptr;
  // Held through the synthesis too, so two threads asking for the same new clip cannot both make
  // it. The price is that a request for any other clip waits meanwhile.
  const std::lock_guard lock(mutex_);
  AudioClipPtr& clip = clips_[static_cast<size_t>(s)];
  if (!clip) clip = SynthesizeSound(s);
  return clip;
}

AudioClipPtr SoundBank::Find(std::string_view name, Log* log) const {
  for (size_t i = 0; i < kSounds.size(); ++i)
    if (name == kSounds[i].name) return Get(static_cast<Sound>(i));
  if (log) log->Warn("no sound named '{}' in the sound bank", name);
  return nullptr;
}

const std::vector<AudioClipPtr>& SoundBank::all() const {
  for (int i = 0; i < kSoundCount; ++i) Get(static_cast<Sound>(i));
  // Every slot is filled now and none is ever written again, so the reference stays valid and
  // unchanging while other threads ask for clips.
  return clips_;
}

bool SoundBank::IsMade(Sound s) const {
  if (!InRange(s)) return false;
  const std::lock_guard lock(mutex_);
  return clips_[static_cast<size_t>(s)] != nullptr;
}

int SoundBank::madeCount() const {
  // Counts filled slots only and makes nothing, so asking does not change the answer.
  const std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(clips_.begin(), clips_.end(), [](const AudioClipPtr& c) { return c != nullptr; }));
}

std::vector<AudioClipPtr> SoundBank::footsteps() const {
  return {Get(Sound::FootstepConcrete), Get(Sound::FootstepEarth), Get(Sound::FootstepGravel),
          Get(Sound::FootstepWood)};
}

std::vector<AudioClipPtr> SoundBank::deathVoices() const {
  return {Get(Sound::DeathVoiceGroan), Get(Sound::DeathVoiceCry), Get(Sound::DeathVoiceGasp)};
}

}  // namespace lw
