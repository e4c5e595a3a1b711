#pragma once
// Private to the sound bank's implementation files (sound_synth.cpp and synth_*.cpp): the
// helpers that place noise bursts, tones and echoes in a buffer, and one maker per sound.
// Nothing outside those files includes this header.

#include "platform/audio/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lw::synth_detail {

using synth::Biquad;
using synth::kRate;
using synth::Noise;
using Buf = std::vector<float>;

// ---- time in samples ----

inline int Len(double seconds) {
  return std::max(1, static_cast<int>(std::lround(seconds * kRate)));
}
// The sample at `seconds`.
inline int At(double seconds) {
  return std::max(0, static_cast<int>(std::lround(seconds * kRate)));
}

// Per-sample factor of an exponential decay with time constant tau (seconds).
inline double DecayStep(double tau) {
  return std::exp(-1.0 / (std::max(tau, 1e-5) * kRate));
}

// ---- mixing into a buffer (synth_blocks.cpp) ----

void AddInto(Buf& dst, const Buf& src, double gain, int offset = 0);

// Filtered noise shaped by a short linear attack and an exponential decay, normalised to a
// peak of 1 before `gain`, added at `start` seconds.
template <class Filter>
void AddBurst(Buf& x, uint64_t seed, double start, double attack, double tau, double gain, Filter&& filter) {
  const int begin = At(start);
  const int n = std::min(static_cast<int>(x.size()) - begin, Len(tau * 9.0 + attack));
  if (n <= 0) return;
  Buf b(static_cast<size_t>(n));
  Noise rng(seed);
  const double k = DecayStep(tau), attackSamples = std::max(1.0, attack * kRate);
  double env = 1;
  for (int i = 0; i < n; ++i) {
    const double a = i < attackSamples ? (i + 1) / attackSamples : 1.0;
    b[static_cast<size_t>(i)] = static_cast<float>(filter(rng.Next()) * env * a);
    if (i >= attackSamples) env *= k;
  }
  synth::Normalize(b, 1.0f);
  AddInto(x, b, gain, begin);
}

// A sine whose frequency glides from f0 to f1 with time constant glide, decaying with tau.
void AddTone(Buf& x, double start, double f0, double f1, double glide, double tau, double gain,
             double attack = 0.001);

// The dry signal again, later, quieter and duller: a wall across the street.
void AddEcho(Buf& x, double delay, double gain, double lowpassHz);

// A raised-cosine fade over the last `seconds`, so a one-shot never ends on a step.
void FadeOut(Buf& x, double seconds);

// The fade, then the peak: how every one-shot ends.
void Finish(Buf& x, float peak, double fade = 0.02);

// ---- the sounds, one maker each (the same samples on every call) ----

// synth_weapons.cpp
Buf RifleShot();
Buf MachineGunShot();
Buf BazookaLaunch();
Buf Explosion();

// synth_vehicles.cpp
Buf CarEngine();   // loop
Buf BikeEngine();  // loop
Buf Nitro();       // loop
Buf TyreSkid();    // loop
Buf Horn();
Buf Crash();

// synth_footsteps_doors.cpp
Buf FootstepConcrete();
Buf FootstepEarth();
Buf FootstepGravel();
Buf FootstepWood();
Buf DoorOpen();
Buf DoorClose();

// synth_interface.cpp
Buf UiClick();
Buf TypingTick();
Buf MissionWin();
Buf MissionLose();

// synth_voices.cpp
Buf DeathVoiceGroan();
Buf DeathVoiceCry();
Buf DeathVoiceGasp();

// synth_ambience.cpp
Buf AmbientPad();  // loop

}  // namespace lw::synth_detail
