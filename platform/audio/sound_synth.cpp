#include "platform/audio/sound_synth.h"

#include "platform/core/log.h"

#include <array>
#include <cmath>

namespace lw {

// ---------------------------------------------------------------- building blocks

namespace synth {

float Noise::Next() {
  // splitmix64: tiny, fast and the same on every machine.
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(static_cast<double>(z >> 40) * (2.0 / 16777216.0) - 1.0);
}

double Noise::Uniform(double lo, double hi) {
  return lo + (hi - lo) * (Next() * 0.5 + 0.5);
}

namespace {
double Omega(double hz) {
  hz = std::clamp(hz, 1.0, 0.49 * kRate);
  return 2 * kPi * hz / kRate;
}
}  // namespace

void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::SetLowPass(double hz, double q) {
  const double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * std::max(q, 0.05));
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetHighPass(double hz, double q) {
  const double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * std::max(q, 0.05));
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetBandPass(double hz, double q) {
  const double w = Omega(hz), c = std::cos(w), alpha = std::sin(w) / (2 * std::max(q, 0.05));
  Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::LowPass(double hz, double q) {
  Biquad b;
  b.SetLowPass(hz, q);
  return b;
}
Biquad Biquad::HighPass(double hz, double q) {
  Biquad b;
  b.SetHighPass(hz, q);
  return b;
}
Biquad Biquad::BandPass(double hz, double q) {
  Biquad b;
  b.SetBandPass(hz, q);
  return b;
}

Wavetable::Wavetable(const std::vector<double>& harmonics, int size) {
  int n = 1;
  while (n < std::max(size, 16)) n <<= 1;
  mask_ = n - 1;
  table_.assign(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (size_t h = 0; h < harmonics.size() && static_cast<int>(h + 1) < n / 2; ++h)
      v += harmonics[h] * std::sin(2 * kPi * static_cast<double>(h + 1) * i / n);
    table_[static_cast<size_t>(i)] = static_cast<float>(v);
  }
}

float Wavetable::At(double phase) const {
  if (phase < 0 || phase >= 1) phase -= std::floor(phase);
  const double p = phase * static_cast<double>(mask_ + 1);
  const int whole = static_cast<int>(p);
  const int i = whole & mask_;
  const float frac = static_cast<float>(p - whole);
  const float a = table_[static_cast<size_t>(i)], b = table_[static_cast<size_t>((i + 1) & mask_)];
  return a + (b - a) * frac;
}

void Normalize(std::vector<float>& x, float peak) {
  float m = 0;
  for (float v : x) m = std::max(m, std::fabs(v));
  if (m <= 1e-12f) return;
  const float g = peak / m;
  for (float& v : x) v *= g;
}

double LoopFrequency(double hz, double loopSeconds) {
  if (!(loopSeconds > 0)) return hz;
  return std::max(1.0, std::round(hz * loopSeconds)) / loopSeconds;
}

}  // namespace synth

// ---------------------------------------------------------------- the sounds

namespace {

using synth::Biquad;
using synth::kRate;
using synth::Noise;
using Buf = std::vector<float>;

int Len(double seconds) {
  return std::max(1, static_cast<int>(std::lround(seconds * kRate)));
}
// The sample at `seconds`.
int At(double seconds) {
  return std::max(0, static_cast<int>(std::lround(seconds * kRate)));
}

// Per-sample factor of an exponential decay with time constant tau (seconds).
double DecayStep(double tau) {
  return std::exp(-1.0 / (std::max(tau, 1e-5) * kRate));
}

void AddInto(Buf& dst, const Buf& src, double gain, int offset = 0) {
  for (size_t i = 0; i < src.size(); ++i) {
    const int64_t j = static_cast<int64_t>(i) + offset;
    if (j < 0) continue;
    if (j >= static_cast<int64_t>(dst.size())) break;
    dst[static_cast<size_t>(j)] += static_cast<float>(gain) * src[i];
  }
}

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
             double attack = 0.001) {
  const int begin = At(start);
  const int n = std::min(static_cast<int>(x.size()) - begin, Len(tau * 9.0 + attack));
  if (n <= 0) return;
  const double k = DecayStep(tau), g = DecayStep(glide), attackSamples = std::max(1.0, attack * kRate);
  double env = 1, df = f0 - f1, phase = 0;
  float* d = x.data() + begin;
  for (int i = 0; i < n; ++i) {
    const double a = i < attackSamples ? (i + 1) / attackSamples : 1.0;
    d[i] += static_cast<float>(gain * env * a * std::sin(2 * kPi * phase));
    phase += (f1 + df) / kRate;
    df *= g;
    if (i >= attackSamples) env *= k;
  }
}

// The dry signal again, later, quieter and duller: a wall across the street.
void AddEcho(Buf& x, double delay, double gain, double lowpassHz) {
  const Buf dry = x;
  Biquad lp = Biquad::LowPass(lowpassHz);
  const int d = Len(delay);
  for (size_t i = static_cast<size_t>(d); i < x.size(); ++i)
    x[i] += static_cast<float>(gain) * lp.Process(dry[i - static_cast<size_t>(d)]);
}

// A raised-cosine fade over the last `seconds`, so a one-shot never ends on a step.
void FadeOut(Buf& x, double seconds) {
  const int n = std::min(static_cast<int>(x.size()), Len(seconds));
  for (int i = 0; i < n; ++i) {
    const double g = 0.5 - 0.5 * std::cos(kPi * i / n);
    x[x.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(g);
  }
}

void Finish(Buf& x, float peak, double fade = 0.02) {
  FadeOut(x, fade);
  synth::Normalize(x, peak);
}

// ---- gunfire ----

struct ShotSpec {
  double length;
  double crackTau;
  double blastTau, blastFrom, blastTo, blastSweep;  // low-pass sweep of the muzzle blast
  double bodyFrom, bodyTo, bodyTau, bodyGain;       // the low thump
  double tailTau, tailGain;
  uint64_t seed;
};

Buf Shot(const ShotSpec& s) {
  Buf x(static_cast<size_t>(Len(s.length)));
  Noise rng(s.seed), tailRng(s.seed + 1);
  Biquad crackHp = Biquad::HighPass(1800), blast = Biquad::LowPass(s.blastFrom), tail = Biquad::LowPass(1300);
  const double kCrack = DecayStep(s.crackTau), kBlast = DecayStep(s.blastTau), kTail = DecayStep(s.tailTau);
  double eCrack = 1, eBlast = 1, eTail = 1;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) blast.SetLowPass(s.blastTo + (s.blastFrom - s.blastTo) * std::exp(-t / s.blastSweep));
    const float w = rng.Next();
    const double onset = 1 - std::exp(-t / 0.012);
    x[i] = static_cast<float>(1.4 * crackHp.Process(w) * eCrack + 1.1 * blast.Process(w) * eBlast +
                              s.tailGain * tail.Process(tailRng.Next()) * eTail * onset);
    eCrack *= kCrack;
    eBlast *= kBlast;
    eTail *= kTail;
  }
  AddTone(x, 0, s.bodyFrom, s.bodyTo, 0.02, s.bodyTau, s.bodyGain);
  return x;
}

Buf RifleShot() {
  Buf x = Shot({0.7, 0.004, 0.04, 6000, 900, 0.03, 180, 70, 0.06, 0.45, 0.2, 0.12, 101});
  AddEcho(x, 0.09, 0.3, 1800);
  AddEcho(x, 0.21, 0.15, 1200);
  Finish(x, 0.95, 0.05);
  return x;
}

Buf MachineGunShot() {
  Buf x = Shot({0.32, 0.002, 0.022, 8000, 1600, 0.02, 230, 100, 0.03, 0.55, 0.08, 0.1, 202});
  // The bolt going home just after the shot.
  AddBurst(x, 203, 0.045, 0.0005, 0.003, 0.3,
           [b = Biquad::BandPass(3200, 6)](float v) mutable { return b.Process(v); });
  AddEcho(x, 0.07, 0.2, 2200);
  Finish(x, 0.9, 0.03);
  return x;
}

Buf BazookaLaunch() {
  Buf x(static_cast<size_t>(Len(1.5)));
  AddTone(x, 0, 110, 40, 0.05, 0.12, 1.0, 0.003);
  AddBurst(x, 301, 0, 0.001, 0.03, 0.8,
           [b = Biquad::LowPass(2500)](float v) mutable { return b.Process(v); });
  // The motor: a roar whose band rises as the rocket leaves, fading with distance.
  Buf motor(x.size()), hiss(x.size());
  Noise rng(302);
  Biquad band = Biquad::BandPass(700, 1.2), band2 = Biquad::BandPass(700, 1.2), hp = Biquad::HighPass(4000);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) {
      const double fc = 700 + 900 * (1 - std::exp(-t / 0.3));
      band.SetBandPass(fc, 1.2);
      band2.SetBandPass(fc, 1.2);
    }
    const double env = (1 - std::exp(-t / 0.04)) * std::exp(-t / 0.5);
    const float w = rng.Next();
    motor[i] = static_cast<float>(band2.Process(band.Process(w)) * env);
    hiss[i] = static_cast<float>(hp.Process(w) * env);
  }
  synth::Normalize(motor, 1.0f);
  synth::Normalize(hiss, 1.0f);
  AddInto(x, motor, 0.55);
  AddInto(x, hiss, 0.12);
  AddEcho(x, 0.12, 0.25, 1500);
  Finish(x, 0.95, 0.1);
  return x;
}

Buf Explosion() {
  const size_t n = static_cast<size_t>(Len(3.5));
  Buf x(n), body(n), rumble(n), crackle(n);
  Noise rng(401), rumbleRng(402), crackRng(403), lfoRng(404);
  Biquad bodyLp = Biquad::LowPass(3000), bodyLp2 = Biquad::LowPass(3000);
  Biquad rumbleLp = Biquad::LowPass(160), rumbleLp2 = Biquad::LowPass(160), crackHp = Biquad::HighPass(1500);
  Biquad crackLp = Biquad::LowPass(7000);
  double brown = 0, lfo = 0, lfoTarget = 0, spark = 0;
  const double kSpark = DecayStep(0.0015);
  // Envelopes as running products: rises 1 - a, falls b.
  double bodyRise = 1, bodyFall = 1, rumbleRise = 1, rumbleFall = 1;
  const double kBodyRise = DecayStep(0.004), kBodyFall = DecayStep(0.7);
  const double kRumbleRise = DecayStep(0.05), kRumbleFall = DecayStep(1.3);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) {
      const double fc = 150 + 2600 * std::exp(-t / 0.2);
      bodyLp.SetLowPass(fc);
      bodyLp2.SetLowPass(fc);
    }
    // The fireball: brown noise, its brightness falling fast, its level slowly.
    brown = 0.996 * brown + 0.06 * rng.Next();
    body[i] = static_cast<float>(bodyLp2.Process(bodyLp.Process(static_cast<float>(brown))) * (1 - bodyRise) *
                                 bodyFall);
    bodyRise *= kBodyRise;
    bodyFall *= kBodyFall;
    // The long rumble rolling between the buildings, with a slow random swell.
    if (i % 2205 == 0) lfoTarget = 0.5 + 0.5 * lfoRng.Next();
    lfo += (lfoTarget - lfo) * 0.0005;
    rumble[i] = static_cast<float>(rumbleLp2.Process(rumbleLp.Process(rumbleRng.Next())) * (0.6 + 0.4 * lfo) *
                                   (1 - rumbleRise) * rumbleFall);
    rumbleRise *= kRumbleRise;
    rumbleFall *= kRumbleFall;
    // Debris crackling, thinning out.
    if (t < 1.8 && crackRng.Next() * 0.5 + 0.5 < 0.003 * rumbleFall * rumbleFall)
      spark = crackRng.Uniform(0.3, 1.0);
    crackle[i] = crackLp.Process(crackHp.Process(static_cast<float>(spark * crackRng.Next())));
    spark *= kSpark;
  }
  synth::Normalize(body, 1.0f);
  synth::Normalize(rumble, 1.0f);
  synth::Normalize(crackle, 1.0f);
  AddInto(x, body, 1.0);
  AddInto(x, rumble, 0.55);
  AddInto(x, crackle, 0.15);
  AddBurst(x, 405, 0, 0.0005, 0.015, 0.9,
           [b = Biquad::HighPass(800)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 65, 32, 0.3, 0.8, 0.35, 0.004);
  // The leaky brown noise drifts below hearing; that only costs headroom.
  Biquad hp = Biquad::HighPass(30), hp2 = Biquad::HighPass(30);
  for (float& v : x) v = hp2.Process(hp.Process(v));
  Finish(x, 0.95, 0.3);
  return x;
}

// ---- engines ----

struct EngineSpec {
  int firingPeriod;                  // samples between firings
  std::vector<double> cylinderGain;  // one per firing of an engine cycle
  int cycles;                        // engine cycles in the loop
  int bumpWidth;                     // samples of the exhaust pressure pulse
  struct Mode {
    double hz, tauMs, gain;
  };
  std::vector<Mode> modes;  // resonances of the exhaust and the block
  double noise;             // combustion noise
  double drive;             // saturation, 0 for none
  double highpassHz, lowpassHz;
  uint64_t seed;
};

Buf EngineLoop(const EngineSpec& e) {
  const int perCycle = static_cast<int>(e.cylinderGain.size());
  const int n = e.firingPeriod * perCycle * e.cycles;
  const int k = e.firingPeriod * 3;
  Buf kernel(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) {
    double v = j < e.bumpWidth ? 0.5 - 0.5 * std::cos(2 * kPi * j / e.bumpWidth) : 0.0;
    for (const auto& m : e.modes)
      v += m.gain * std::exp(-j / (m.tauMs * 1e-3 * kRate)) * (1 - std::exp(-j / 8.0)) *
           std::sin(2 * kPi * m.hz * j / kRate);
    kernel[static_cast<size_t>(j)] = static_cast<float>(v);
  }
  Noise rng(e.seed);
  Buf x(static_cast<size_t>(n)), combustion(static_cast<size_t>(n));
  const int firings = n / e.firingPeriod;
  const double kNoise = DecayStep(e.firingPeriod * 0.25 / kRate);
  for (int f = 0; f < firings; ++f) {
    const double gain = e.cylinderGain[static_cast<size_t>(f % perCycle)] * (1 + 0.05 * rng.Next());
    const int start = f * e.firingPeriod + static_cast<int>(std::lround(2 * rng.Next()));
    for (int j = 0; j < k; ++j)
      x[static_cast<size_t>(((start + j) % n + n) % n)] +=
          static_cast<float>(gain) * kernel[static_cast<size_t>(j)];
    double env = 1;
    for (int j = 0; j < e.firingPeriod; ++j, env *= kNoise)
      combustion[static_cast<size_t>(((start + j) % n + n) % n)] +=
          static_cast<float>(gain * env * rng.Next());
  }
  synth::FilterCircular(combustion,
                        [b = Biquad::BandPass(1800, 0.7)](float v) mutable { return b.Process(v); });
  synth::Normalize(x, 1.0f);
  synth::Normalize(combustion, 1.0f);
  AddInto(x, combustion, e.noise);
  if (e.drive > 0) {
    const double norm = std::tanh(e.drive);
    for (float& v : x) v = static_cast<float>(std::tanh(e.drive * v) / norm);
  }
  synth::FilterCircular(x, [b = Biquad::HighPass(e.highpassHz)](float v) mutable { return b.Process(v); });
  synth::FilterCircular(x, [b = Biquad::LowPass(e.lowpassHz)](float v) mutable { return b.Process(v); });
  synth::Normalize(x, 0.8f);
  return x;
}

Buf CarEngine() {
  // 500 samples between firings: 88.2 Hz; four cylinders a little unequal, 22 cycles a loop.
  return EngineLoop(
      {500, {1.0, 0.94, 1.05, 0.97}, 22, 200, {{380, 5, 0.6}, {1150, 1.5, 0.25}}, 0.12, 0, 35, 5000, 501});
}

Buf BikeEngine() {
  // 300 samples between firings: 147 Hz; a twin with a sharp pulse and a hard exhaust.
  return EngineLoop({300,
                     {1.0, 0.82},
                     73,
                     70,
                     {{900, 3, 0.8}, {2400, 1.2, 0.5}, {3900, 0.6, 0.3}},
                     0.3,
                     2.0,
                     70,
                     9000,
                     601});
}

// ---- loops of noise and tone ----

Buf Nitro() {
  const double T = 2.0;
  Buf x(static_cast<size_t>(Len(T)));
  Noise rng(701);
  for (float& v : x) v = rng.Next();
  Buf band = x;
  synth::FilterCircular(
      x, [a = Biquad::HighPass(2500), b = Biquad::HighPass(2500),
          c = Biquad::LowPass(12000)](float v) mutable { return c.Process(b.Process(a.Process(v))); });
  synth::FilterCircular(band, [b = Biquad::BandPass(6500, 1.5)](float v) mutable { return b.Process(v); });
  synth::Normalize(x, 1.0f);
  synth::Normalize(band, 1.0f);
  AddInto(x, band, 0.6);
  // A gas jet flutters a little; whole cycles per loop.
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    x[i] *= static_cast<float>(1 + 0.12 * std::sin(2 * kPi * 6 * t) + 0.05 * std::sin(2 * kPi * 17 * t));
  }
  synth::Normalize(x, 0.7f);
  return x;
}

Buf TyreSkid() {
  const double T = 1.5;
  Buf x(static_cast<size_t>(Len(T))), noise(x.size());
  const double fc = synth::LoopFrequency(1750, T), vib = 6, depth = 30;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The phase of a tone with a sine vibrato, written out so the loop closes exactly.
    const double phase = fc * t + depth / (2 * kPi * vib) * std::sin(2 * kPi * vib * t);
    const double amp = 1 + 0.25 * std::sin(2 * kPi * 2 * t) + 0.1 * std::sin(2 * kPi * 10 * t);
    x[i] = static_cast<float>(amp * (std::sin(2 * kPi * phase) + 0.15 * std::sin(4 * kPi * phase + 0.5)));
  }
  Noise rng(801);
  for (float& v : noise) v = rng.Next();
  synth::FilterCircular(noise, [a = Biquad::BandPass(fc, 20), b = Biquad::BandPass(fc, 20)](float v) mutable {
    return b.Process(a.Process(v));
  });
  synth::Normalize(x, 1.0f);
  synth::Normalize(noise, 1.0f);
  AddInto(x, noise, 0.35);
  synth::Normalize(x, 0.7f);
  return x;
}

Buf AmbientPad() {
  const double T = 8.0;
  Buf x(static_cast<size_t>(Len(T)));
  const synth::Wavetable soft({1, 0.25, 0.11, 0.0625, 0.04, 0.028});
  const std::array<double, 5> notes{110.0, 164.81, 196.0, 261.63, 329.63};  // A minor seventh
  for (size_t k = 0; k < notes.size(); ++k) {
    const double f = synth::LoopFrequency(notes[k], T);
    const double fa = f - 0.25, fb = f + 0.25;  // a slow beat between two voices
    const double gain = 1.0 / (1 + 0.3 * static_cast<double>(k));
    const double cycles = 1.0 + static_cast<double>(k % 2), offset = 1.3 * static_cast<double>(k);
    double pa = 0.1 * static_cast<double>(k), pb = 0.37 * static_cast<double>(k), a = 0;
    float* d = x.data();
    for (size_t i = 0; i < x.size(); ++i) {
      if (i % 32 == 0)
        a = gain * (0.55 + 0.45 * std::sin(2 * kPi * cycles * static_cast<double>(i) / x.size() + offset));
      d[i] += static_cast<float>(a) * (soft.At(pa) + soft.At(pb));
      pa += fa / kRate;
      pb += fb / kRate;
      if (pa >= 1) pa -= 1;
      if (pb >= 1) pb -= 1;
    }
  }
  Buf air(x.size());
  Noise rng(2201);
  for (float& v : air) v = rng.Next();
  synth::FilterCircular(air, [a = Biquad::LowPass(600), b = Biquad::LowPass(600)](float v) mutable {
    return b.Process(a.Process(v));
  });
  synth::Normalize(x, 1.0f);
  synth::Normalize(air, 1.0f);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] +=
        static_cast<float>(0.05 * (0.6 + 0.4 * std::sin(2 * kPi * 3 * static_cast<double>(i) / x.size()))) *
        air[i];
  synth::FilterCircular(x, [b = Biquad::LowPass(2500)](float v) mutable { return b.Process(v); });
  synth::Normalize(x, 0.35f);
  return x;
}

// ---- vehicles ----

Buf Horn() {
  Buf x(static_cast<size_t>(Len(0.9)));
  // Odd harmonics strong, even ones weaker: a brassy two-tone horn, a minor third apart.
  std::vector<double> h;
  for (int i = 1; i <= 30; ++i) h.push_back((i % 2 ? 1.0 : 0.3) / i);
  const synth::Wavetable wave(h);
  double pa = 0, pb = 0.3;
  const int attack = Len(0.012), release = Len(0.06), n = static_cast<int>(x.size());
  for (int i = 0; i < n; ++i) {
    const double env = std::min({1.0, (i + 1.0) / attack, (n - i) / static_cast<double>(release)});
    x[static_cast<size_t>(i)] = static_cast<float>(env * (wave.At(pa) + 0.9 * wave.At(pb)));
    pa += 415.0 / kRate;
    pb += 494.0 / kRate;
  }
  Buf body = x;
  Biquad res = Biquad::BandPass(2200, 2);
  for (float& v : body) v = res.Process(v);
  synth::Normalize(x, 1.0f);
  synth::Normalize(body, 1.0f);
  AddInto(x, body, 0.6);
  for (float& v : x) v = static_cast<float>(std::tanh(1.5 * v));
  synth::Normalize(x, 0.85f);
  return x;
}

Buf Crash() {
  Buf x(static_cast<size_t>(Len(1.4)));
  AddBurst(x, 901, 0, 0.0005, 0.04, 1.0,
           [b = Biquad::BandPass(2500, 0.7)](float v) mutable { return b.Process(v); });
  // Bent sheet metal: inharmonic partials, each ringing for its own time.
  Noise rng(902);
  const std::array<double, 10> ratios{1, 1.71, 2.43, 3.29, 4.07, 5.42, 6.83, 8.11, 9.7, 12.3};
  for (size_t k = 0; k < ratios.size(); ++k) {
    const double f = 310 * ratios[k];
    AddTone(x, 0, f, f, 1, rng.Uniform(0.15, 0.6), rng.Uniform(0.3, 1.0) / std::sqrt(k + 1.0), 0.001);
  }
  AddTone(x, 0, 90, 55, 0.03, 0.06, 0.8, 0.002);
  // Debris and glass after the hit.
  const std::array<double, 5> later{0.12, 0.21, 0.33, 0.47, 0.6};
  for (size_t k = 0; k < later.size(); ++k) {
    AddBurst(x, 910 + k, later[k], 0.0005, 0.008, 0.35 * std::exp(-later[k] / 0.4),
             [b = Biquad::HighPass(4000)](float v) mutable { return b.Process(v); });
    AddTone(x, later[k], 4500 + 600.0 * k, 4500 + 600.0 * k, 1, 0.03, 0.1);
  }
  Finish(x, 0.95, 0.1);
  return x;
}

// ---- footsteps ----

Buf FootstepConcrete() {
  Buf x(static_cast<size_t>(Len(0.25)));
  AddBurst(x, 1101, 0, 0.0005, 0.008, 1.0,
           [b = Biquad::BandPass(2200, 1.2)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1102, 0, 0.001, 0.02, 0.5,
           [b = Biquad::LowPass(500)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 120, 120, 1, 0.025, 0.2);
  AddBurst(x, 1103, 0.055, 0.001, 0.01, 0.3,
           [b = Biquad::BandPass(3000, 1)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepEarth() {
  Buf x(static_cast<size_t>(Len(0.3)));
  auto lp = [](double hz) {
    return [a = Biquad::LowPass(hz), b = Biquad::LowPass(hz)](float v) mutable {
      return b.Process(a.Process(v));
    };
  };
  AddBurst(x, 1201, 0, 0.004, 0.035, 1.0, lp(350));
  AddTone(x, 0, 75, 75, 1, 0.04, 0.6, 0.004);
  AddBurst(x, 1202, 0.07, 0.004, 0.025, 0.5, lp(300));
  AddBurst(x, 1203, 0.01, 0.005, 0.03, 0.04,
           [b = Biquad::HighPass(3000)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepGravel() {
  Buf x(static_cast<size_t>(Len(0.3)));
  Noise rng(1301);
  for (int k = 0; k < 16; ++k) {
    const double u = rng.Next() * 0.5 + 0.5;
    const double t = 0.13 * u * u;  // most grains early, under the heel
    AddBurst(x, 1310 + static_cast<uint64_t>(k), t, 0.0003, 0.0025,
             rng.Uniform(0.3, 1.0) * std::exp(-t / 0.08),
             [b = Biquad::BandPass(3500, 0.8)](float v) mutable { return b.Process(v); });
  }
  AddBurst(x, 1302, 0, 0.001, 0.015, 0.25,
           [b = Biquad::LowPass(400)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepWood() {
  Buf x(static_cast<size_t>(Len(0.3)));
  // A soft knock rings the hollow boards.
  Buf knock(x.size());
  AddBurst(knock, 1401, 0, 0.0005, 0.004, 1.0,
           [b = Biquad::LowPass(900)](float v) mutable { return b.Process(v); });
  Biquad r1 = Biquad::BandPass(190, 12), r2 = Biquad::BandPass(470, 10), r3 = Biquad::BandPass(1150, 8);
  Buf ring(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    ring[i] = r1.Process(knock[i]) + 0.6f * r2.Process(knock[i]) + 0.3f * r3.Process(knock[i]);
  synth::Normalize(ring, 1.0f);
  AddInto(x, ring, 1.0);
  AddInto(x, knock, 0.35);
  AddBurst(x, 1402, 0, 0.0005, 0.003, 0.25,
           [b = Biquad::BandPass(1800, 2)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

// ---- doors ----

Buf DoorOpen() {
  Buf x(static_cast<size_t>(Len(1.0)));
  auto latch = [](double hz) {
    return [b = Biquad::BandPass(hz, 3)](float v) mutable { return b.Process(v); };
  };
  AddBurst(x, 1501, 0, 0.0003, 0.003, 1.0, latch(3000));
  AddTone(x, 0, 3400, 3400, 1, 0.012, 0.35);
  AddBurst(x, 1502, 0.03, 0.0003, 0.003, 0.6, latch(2600));
  // The hinge creaks: stick-slip pulses, their rate swelling and falling, ringing the panel.
  Buf creak(x.size());
  Noise rng(1503);
  Biquad r1 = Biquad::BandPass(620, 15), r2 = Biquad::BandPass(1240, 12), r3 = Biquad::BandPass(2100, 10);
  double phase = 0;
  const double from = 0.12, to = 0.85;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    float pulse = 0;
    if (t > from && t < to) {
      const double u = (t - from) / (to - from);
      phase += (70 + 60 * std::sin(kPi * u) + 10 * rng.Next()) / kRate;
      if (phase >= 1) {
        phase -= 1;
        pulse = static_cast<float>(std::pow(std::sin(kPi * u), 0.7) * (0.5 + 0.25 * (rng.Next() + 1)));
      }
    }
    creak[i] = r1.Process(pulse) + 0.7f * r2.Process(pulse) + 0.4f * r3.Process(pulse);
  }
  synth::Normalize(creak, 1.0f);
  AddInto(x, creak, 0.55);
  AddBurst(x, 1504, 0.15, 0.2, 0.25, 0.08,
           [b = Biquad::LowPass(600)](float v) mutable { return b.Process(v); });
  Finish(x, 0.85, 0.05);
  return x;
}

Buf DoorClose() {
  Buf x(static_cast<size_t>(Len(0.8)));
  // Air pushed ahead of the swinging door, then the slam, the latch and a short rattle.
  Buf swish(static_cast<size_t>(Len(0.12)));
  Noise rng(1601);
  Biquad band = Biquad::BandPass(500, 0.7);
  for (size_t i = 0; i < swish.size(); ++i) {
    const double u = static_cast<double>(i) / swish.size();
    swish[i] = static_cast<float>(band.Process(rng.Next()) * u * u);
  }
  synth::Normalize(swish, 1.0f);
  AddInto(x, swish, 0.25);
  const double slam = 0.12;
  AddTone(x, slam, 70, 70, 1, 0.08, 1.0, 0.002);
  AddBurst(x, 1602, slam, 0.001, 0.035, 0.9,
           [b = Biquad::LowPass(600)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1603, slam, 0.001, 0.06, 0.4,
           [b = Biquad::BandPass(240, 8)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1604, slam + 0.005, 0.0003, 0.003, 0.45,
           [b = Biquad::BandPass(2800, 3)](float v) mutable { return b.Process(v); });
  for (int k = 0; k < 3; ++k)
    AddBurst(x, 1610 + static_cast<uint64_t>(k), slam + 0.08 + 0.045 * k, 0.0005, 0.004, 0.1 / (k + 1),
             [b = Biquad::HighPass(2000)](float v) mutable { return b.Process(v); });
  Finish(x, 0.9, 0.05);
  return x;
}

// ---- interface ----

Buf UiClick() {
  Buf x(static_cast<size_t>(Len(0.05)));
  AddBurst(x, 1701, 0, 0.0002, 0.001, 0.6,
           [b = Biquad::HighPass(2000)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 2300, 2300, 1, 0.008, 1.0, 0.0003);
  AddTone(x, 0, 4100, 4100, 1, 0.004, 0.4, 0.0003);
  Finish(x, 0.7, 0.01);
  return x;
}

Buf TypingTick() {
  Buf x(static_cast<size_t>(Len(0.035)));
  AddBurst(x, 1801, 0, 0.0002, 0.0025, 1.0,
           [b = Biquad::BandPass(5200, 1.5)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 6800, 6800, 1, 0.002, 0.3, 0.0002);
  Finish(x, 0.5, 0.008);
  return x;
}

// ---- voices ----

struct Formants {
  std::array<double, 4> hz;
};

struct Syllable {
  double start, end;    // seconds
  double f0From, f0To;  // pitch glides from one to the other (exponentially)
  Formants from, to;    // the vowel moves between the two
};

struct VoiceSpec {
  double length;
  std::vector<Syllable> syllables;
  double breath;  // aspiration noise
  double jitter;  // random pitch wobble
  uint64_t seed;
};

// A two-pole resonance with a gain of 1 at DC; four in a row shape a vowel the way the
// throat and mouth do, and keep the fundamental the strongest part of a low voice.
class Formant {
 public:
  void Set(double hz, double bandwidth) {
    const double r = std::exp(-kPi * bandwidth / kRate);
    c_ = -r * r;
    b_ = 2 * r * std::cos(2 * kPi * hz / kRate);
    a_ = 1 - b_ - c_;
  }
  double Process(double x) {
    const double y = a_ * x + b_ * y1_ + c_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double a_ = 1, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

// A glottal pulse train (Rosenberg's flow shape, differentiated as the lips radiate it) with
// breath noise, through four formants in a row that move with the vowel.
Buf VoiceSound(const VoiceSpec& v) {
  Buf x(static_cast<size_t>(Len(v.length)));
  Noise rng(v.seed);
  static constexpr std::array<double, 4> kBandwidth{80, 100, 150, 220};
  for (const Syllable& s : v.syllables) {
    std::array<Formant, 4> formant;
    double phase = 0, prevFlow = 0, wobble = 0, wobbleTarget = 0, shimmer = 1;
    const int begin = At(s.start), end = std::min(static_cast<int>(x.size()), At(s.end));
    for (int i = begin; i < end; ++i) {
      const double u = static_cast<double>(i - begin) / std::max(1, end - begin);
      const double tau = static_cast<double>(i - begin) / kRate;
      if ((i - begin) % 32 == 0) {
        for (size_t k = 0; k < 4; ++k)
          formant[k].Set(s.from.hz[k] + (s.to.hz[k] - s.from.hz[k]) * u, kBandwidth[k]);
      }
      if ((i - begin) % 441 == 0) wobbleTarget = rng.Next();
      wobble += (wobbleTarget - wobble) * 0.01;
      const double f0 = s.f0From * std::pow(s.f0To / s.f0From, u) * (1 + v.jitter * wobble);
      phase += f0 / kRate;
      if (phase >= 1) {
        phase -= 1;
        shimmer = 1 + 0.08 * rng.Next();
      }
      const double open = 0.45, close = 0.15;
      const double flow = phase < open           ? 0.5 - 0.5 * std::cos(kPi * phase / open)
                          : phase < open + close ? std::cos(0.5 * kPi * (phase - open) / close)
                                                 : 0.0;
      const double source = (flow - prevFlow) * shimmer + v.breath * 0.02 * rng.Next() * (0.3 + flow);
      prevFlow = flow;
      const double env = (1 - std::exp(-tau / 0.02)) * (0.35 + 0.65 * (1 - u)) *
                         (u > 0.85 ? 0.5 + 0.5 * std::cos(kPi * (u - 0.85) / 0.15) : 1.0);
      double y = source;
      for (auto& f : formant) y = f.Process(y);
      x[static_cast<size_t>(i)] += static_cast<float>(env * y);
    }
  }
  Finish(x, 0.9, 0.02);
  return x;
}

Buf DeathVoiceGroan() {
  return VoiceSound({1.15,
                     {{0.02, 1.1, 150, 78, {{730, 1090, 2440, 3400}}, {{680, 1000, 2400, 3300}}}},
                     0.06,
                     0.012,
                     1901});
}

Buf DeathVoiceCry() {
  return VoiceSound(
      {0.95, {{0.01, 0.92, 290, 165, {{570, 840, 2410, 3300}}, {{330, 760, 2250, 3200}}}}, 0.1, 0.008, 2001});
}

Buf DeathVoiceGasp() {
  return VoiceSound({1.3,
                     {{0.0, 0.13, 205, 185, {{640, 1190, 2390, 3400}}, {{640, 1190, 2390, 3400}}},
                      {0.22, 1.25, 215, 92, {{530, 1840, 2480, 3500}}, {{480, 1700, 2450, 3400}}}},
                     0.22,
                     0.02,
                     2101});
}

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

// ---------------------------------------------------------------- analysis

namespace sound_analysis {

double Rms(std::span<const float> x) {
  if (x.empty()) return 0;
  double e = 0;
  for (float v : x) e += static_cast<double>(v) * v;
  return std::sqrt(e / static_cast<double>(x.size()));
}

namespace {

// Twiddles and the bit-reversal order of one transform size, made once and reused over the
// frames of a spectrum. Plain arrays: complex arithmetic is slow in an unoptimised build,
// where the tests run this.
struct FftPlan {
  size_t n = 0;
  std::vector<double> cs, sn;
  std::vector<uint32_t> rev;
};

FftPlan MakePlan(size_t n, bool inverse) {
  FftPlan p;
  p.n = n;
  p.cs.resize(n / 2);
  p.sn.resize(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    const double ang = 2 * kPi * static_cast<double>(k) / static_cast<double>(n);
    p.cs[k] = std::cos(ang);
    p.sn[k] = inverse ? std::sin(ang) : -std::sin(ang);
  }
  p.rev.resize(n);
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    p.rev[i] = static_cast<uint32_t>(j);
  }
  return p;
}

void RunFft(const FftPlan& p, double* r, double* m) {
  const size_t n = p.n;
  for (size_t i = 1; i < n; ++i) {
    const size_t j = p.rev[i];
    if (i < j) {
      std::swap(r[i], r[j]);
      std::swap(m[i], m[j]);
    }
  }
  const double* cs = p.cs.data();
  const double* sn = p.sn.data();
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2, stride = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < half; ++k) {
        const double wr = cs[k * stride], wi = sn[k * stride];
        const size_t a = i + k, b = a + half;
        const double vr = r[b] * wr - m[b] * wi, vi = r[b] * wi + m[b] * wr;
        r[b] = r[a] - vr;
        m[b] = m[a] - vi;
        r[a] += vr;
        m[a] += vi;
      }
    }
  }
}

}  // namespace

void Fft(std::vector<std::complex<double>>& a, bool inverse) {
  const size_t n = a.size();
  if (n < 2 || (n & (n - 1)) != 0) return;
  std::vector<double> re(n), im(n);
  for (size_t i = 0; i < n; ++i) {
    re[i] = a[i].real();
    im[i] = a[i].imag();
  }
  RunFft(MakePlan(n, inverse), re.data(), im.data());
  const double scale = inverse ? 1.0 / static_cast<double>(n) : 1.0;
  for (size_t i = 0; i < n; ++i) a[i] = {re[i] * scale, im[i] * scale};
}

std::vector<double> PowerSpectrum(std::span<const float> x, int fftSize) {
  size_t n = 16;
  while (n < static_cast<size_t>(std::max(fftSize, 16))) n <<= 1;
  std::vector<double> power(n / 2 + 1, 0.0);
  std::vector<double> window(n), re(n), im(n);
  for (size_t i = 0; i < n; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
  const FftPlan plan = MakePlan(n, false);
  int frames = 0;
  const size_t hop = n / 2;
  for (size_t start = 0; start == 0 || start + n <= x.size(); start += hop) {
    for (size_t i = 0; i < n; ++i) {
      re[i] = start + i < x.size() ? x[start + i] * window[i] : 0.0;
      im[i] = 0;
    }
    RunFft(plan, re.data(), im.data());
    for (size_t b = 0; b < power.size(); ++b) power[b] += re[b] * re[b] + im[b] * im[b];
    ++frames;
  }
  for (double& p : power) p /= frames;
  return power;
}

double SpectralCentroid(std::span<const float> x, int sampleRate, int fftSize) {
  const std::vector<double> p = PowerSpectrum(x, fftSize);
  const double binHz = static_cast<double>(sampleRate) / (2.0 * static_cast<double>(p.size() - 1));
  double num = 0, den = 0;
  for (size_t b = 1; b < p.size(); ++b) {
    num += p[b] * binHz * static_cast<double>(b);
    den += p[b];
  }
  return den > 0 ? num / den : 0;
}

double PitchByAutocorrelation(std::span<const float> x, int sampleRate, double minHz, double maxHz) {
  if (x.size() < 64 || !(minHz > 0) || !(maxHz > minHz) || sampleRate <= 0) return 0;
  size_t n = 1;
  while (n < 2 * x.size()) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
  Fft(a);
  for (auto& v : a) v = std::norm(v);
  Fft(a, true);
  const double r0 = a[0].real();
  if (r0 <= 0) return 0;
  const size_t lo = std::max<size_t>(2, static_cast<size_t>(std::floor(sampleRate / maxHz)));
  const size_t hi = std::min(x.size() / 2, static_cast<size_t>(std::ceil(sampleRate / minHz)));
  if (hi <= lo + 2) return 0;
  // Unbiased: each lag divided by its overlap, so long periods are not penalised.
  auto r = [&](size_t lag) {
    return a[lag].real() / r0 * static_cast<double>(x.size()) / static_cast<double>(x.size() - lag);
  };
  double best = -1;
  for (size_t l = lo; l <= hi; ++l) best = std::max(best, r(l));
  if (best < 0.3) return 0;
  for (size_t l = lo + 1; l < hi; ++l) {
    const double c = r(l);
    if (c >= 0.9 * best && c >= r(l - 1) && c >= r(l + 1)) {
      // Parabolic interpolation between the neighbours.
      const double ym = r(l - 1), yp = r(l + 1), den = ym - 2 * c + yp;
      const double shift = std::fabs(den) > 1e-12 ? 0.5 * (ym - yp) / den : 0.0;
      return sampleRate / (static_cast<double>(l) + std::clamp(shift, -0.5, 0.5));
    }
  }
  return 0;
}

double AttackTime(std::span<const float> x, int sampleRate) {
  const size_t win = static_cast<size_t>(std::max(1, sampleRate / 200));
  const size_t hop = static_cast<size_t>(std::max(1, sampleRate / 1000));
  if (x.empty()) return 0;
  // Energy of every 5 ms window starting on a 1 ms grid, from running sums.
  std::vector<double> sum(x.size() + 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i) sum[i + 1] = sum[i] + static_cast<double>(x[i]) * x[i];
  std::vector<double> env;
  for (size_t start = 0; start < x.size(); start += hop)
    env.push_back(sum[std::min(x.size(), start + win)] - sum[start]);
  const double best = *std::max_element(env.begin(), env.end());
  // Energies: within 10% of the loudest level is within 19% of its energy.
  for (size_t k = 0; k < env.size(); ++k)
    if (env[k] >= 0.81 * best) return static_cast<double>(k * hop + win / 2) / sampleRate;
  return 0;
}

double LastToFirstQuarterEnergy(std::span<const float> x) {
  const size_t q = x.size() / 4;
  if (q == 0) return 0;
  double first = 0, last = 0;
  for (size_t i = 0; i < q; ++i) first += static_cast<double>(x[i]) * x[i];
  for (size_t i = x.size() - q; i < x.size(); ++i) last += static_cast<double>(x[i]) * x[i];
  return first > 0 ? last / first : 0;
}

}  // namespace sound_analysis

}  // namespace lw
