// The death voices: a glottal pulse train through moving formants, one vowel glide per
// syllable, as a groan, a cry and a gasp.

#include "platform/audio/synth_internal.h"

#include <array>
#include <cmath>

namespace lw::synth_detail {

namespace {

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

}  // namespace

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

}  // namespace lw::synth_detail
