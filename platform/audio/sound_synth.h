#pragma once
// The synthesised sound bank: every sound the games play, made by code from noise, oscillators,
// envelopes and filters when first asked for. The same samples on every run (seeded noise, no
// clock).
//
// Loops (the engines, nitro, the tyre skid and the background pad) join without a seam: their
// partials have a whole number of cycles in the loop and their noise is filtered as if it
// repeated forever. The games follow the engine speed by changing a source's pitch, so the
// engine loops hold a clear fundamental: the car's is a four-cylinder four-stroke at 88.2 Hz
// firing rate (lines at every 22.05 Hz engine cycle, strongest at the firing harmonics), the
// motorbike's a twin at 147 Hz with a harder, raspier pulse.
//
// Below the bank, the building blocks (for content that wants its own sounds) and a few
// measurements of sound (spectrum, centroid, pitch, envelope) that the tests use.

#include "platform/audio/audio.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace lw {

enum class Sound {
  RifleShot,
  MachineGunShot,
  BazookaLaunch,
  Explosion,
  CarEngine,   // loop
  BikeEngine,  // loop
  Nitro,       // loop
  Horn,
  Crash,
  TyreSkid,  // loop
  FootstepConcrete,
  FootstepEarth,
  FootstepGravel,
  FootstepWood,
  DoorOpen,
  DoorClose,
  UiClick,
  TypingTick,
  DeathVoiceGroan,  // a low "aargh"
  DeathVoiceCry,    // a higher "ooh"
  DeathVoiceGasp,   // a short "uh" and a hoarse "eh"
  AmbientPad,       // loop
  MissionWin,       // a rising major arpeggio
  MissionLose,      // two falling notes, low and dull
  Count
};
constexpr int kSoundCount = static_cast<int>(Sound::Count);

// "rifle_shot", "car_engine", "footstep_concrete", ...; "" for Sound::Count.
const char* SoundName(Sound s);
bool SoundLoops(Sound s);
// Makes one sound. Every call gives the same samples.
AudioClipPtr SynthesizeSound(Sound s);

// The sounds by id, each synthesised on its first request and kept: a clip costs from well under
// a millisecond (the clicks, ticks and footsteps) to about thirty (the ambient pad), so a scene
// pays only for the clips it asks for. Making a clip is a pure function of its id (seeded noise, no clock, no
// state shared between sounds), so when and in what order the clips are made never changes a
// sample. Once made a clip never changes; the calls are safe from any thread.
class SoundBank {
 public:
  SoundBank() = default;  // makes nothing yet
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // Made on the first request, the same clip on every later one. Null for Sound::Count or
  // anything out of range.
  AudioClipPtr Get(Sound s) const;
  // By name (SoundName); makes only that clip. Unknown names give null and, when a log is given,
  // a warning.
  AudioClipPtr Find(std::string_view name, Log* log = nullptr) const;
  // Every sound in Sound order (makes the ones not made yet).
  const std::vector<AudioClipPtr>& all() const;
  std::vector<AudioClipPtr> footsteps() const;    // the four footsteps
  std::vector<AudioClipPtr> deathVoices() const;  // the three death voices

  // Whether s has been made yet; how many have.
  bool IsMade(Sound s) const;
  int madeCount() const;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<AudioClipPtr> clips_ = std::vector<AudioClipPtr>(kSoundCount);
};

namespace synth {

constexpr int kRate = kAudioSampleRate;

// Seeded white noise, uniform in [-1, 1).
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  float Next();
  double Uniform(double lo, double hi);  // uniform in [lo, hi)

 private:
  uint64_t state_;
};

// A second-order filter (the usual audio cookbook shapes). The Set* calls keep the state,
// so a filter can sweep while it runs.
class Biquad {
 public:
  static Biquad LowPass(double hz, double q = 0.7071);
  static Biquad HighPass(double hz, double q = 0.7071);
  static Biquad BandPass(double hz, double q);  // gain 1 at the centre
  void SetLowPass(double hz, double q = 0.7071);
  void SetHighPass(double hz, double q = 0.7071);
  void SetBandPass(double hz, double q);
  float Process(float x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
  }
  void Reset() { z1_ = z2_ = 0; }

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

// One cycle of a waveform from its harmonic amplitudes (index 0 is the fundamental), read
// with linear interpolation at a phase in cycles.
class Wavetable {
 public:
  explicit Wavetable(const std::vector<double>& harmonics, int size = 4096);
  float At(double phase) const;

 private:
  std::vector<float> table_;
  int mask_;
};

// Runs a filter (any callable float -> float) over x as if x repeated forever: first over
// the last `warmup` samples, then over all of it. For loops.
template <class Filter>
void FilterCircular(std::vector<float>& x, Filter&& filter, int warmup = 8192) {
  const int n = static_cast<int>(x.size());
  if (n == 0) return;
  for (int i = std::max(0, n - warmup); i < n; ++i) filter(x[static_cast<size_t>(i)]);
  for (auto& v : x) v = filter(v);
}

// Scales x so its largest magnitude is `peak` (silence stays silence).
void Normalize(std::vector<float>& x, float peak);
// The frequency nearest hz with a whole number of cycles in a loop of that length.
double LoopFrequency(double hz, double loopSeconds);

}  // namespace synth

// Measurements of mono sound.
namespace sound_analysis {

double Rms(std::span<const float> x);
// In-place radix-2 FFT; the size must be a power of two (other sizes are left unchanged).
void Fft(std::vector<std::complex<double>>& a, bool inverse = false);
// Average power per bin (fftSize / 2 + 1 bins, Hann windows overlapping by half).
std::vector<double> PowerSpectrum(std::span<const float> x, int fftSize = 4096);
// Power-weighted mean frequency of the spectrum, DC left out.
double SpectralCentroid(std::span<const float> x, int sampleRate, int fftSize = 2048);
// The fundamental from the autocorrelation: the shortest period within [minHz, maxHz] whose
// correlation comes within 10% of the best. 0 when nothing in the range repeats (below 0.3).
double PitchByAutocorrelation(std::span<const float> x, int sampleRate, double minHz, double maxHz);
// The attack: seconds from the start until the level (over 5 ms) first comes within 10% of
// its loudest. For a struck sound that is its peak; for a held one, when it is fully on.
double AttackTime(std::span<const float> x, int sampleRate);
// Energy of the last quarter over the energy of the first.
double LastToFirstQuarterEnergy(std::span<const float> x);

}  // namespace sound_analysis

}  // namespace lw
