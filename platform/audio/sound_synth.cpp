// The sound bank: every sound's name, whether it loops and its maker, and the SoundBank that
// makes them all once. The makers live in synth_*.cpp by family.

#include "platform/audio/sound_synth.h"

#include "platform/audio/synth_internal.h"
#include "platform/core/log.h"

#include <array>

namespace lw {

namespace {

using namespace synth_detail;

struct SoundEntry {
  const char* name;
  bool loops;
  Buf (*make)();
};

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
}};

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

SoundBank::SoundBank() {
  clips_.reserve(kSoundCount);
  for (int i = 0; i < kSoundCount; ++i) clips_.push_back(SynthesizeSound(static_cast<Sound>(i)));
}

AudioClipPtr SoundBank::Get(Sound s) const {
  return InRange(s) ? clips_[static_cast<size_t>(s)] : nullptr;
}

AudioClipPtr SoundBank::Find(std::string_view name, Log* log) const {
  for (const auto& c : clips_)
    if (c && c->name == name) return c;
  if (log) log->Warn("no sound named '{}' in the sound bank", name);
  return nullptr;
}

std::vector<AudioClipPtr> SoundBank::footsteps() const {
  return {Get(Sound::FootstepConcrete), Get(Sound::FootstepEarth), Get(Sound::FootstepGravel),
          Get(Sound::FootstepWood)};
}

std::vector<AudioClipPtr> SoundBank::deathVoices() const {
  return {Get(Sound::DeathVoiceGroan), Get(Sound::DeathVoiceCry), Get(Sound::DeathVoiceGasp)};
}

}  // namespace lw
