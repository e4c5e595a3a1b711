// The vehicles: the car and motorbike engine loops (a firing pulse train through exhaust
// resonances), the nitro and tyre-skid loops, the horn and the crash.

#include "platform/audio/synth_internal.h"

#include <array>
#include <cmath>

namespace lw::synth_detail {

namespace {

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

}  // namespace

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

}  // namespace lw::synth_detail
