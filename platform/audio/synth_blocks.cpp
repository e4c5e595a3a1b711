// The building blocks every sound is made of: seeded noise, the biquad filter, the wavetable
// oscillator, normalising and loop-length tuning, and the helpers that mix into a buffer.

#include "platform/audio/synth_internal.h"

#include <cmath>

namespace lw {

namespace synth {

// These pieces turn numbers into samples: a seeded generator gives noise, biquads shape it, a
// table or a sine gives pitched tones, and the helpers mix the results into a caller's buffer.
// Generators and filters carry state from sample to sample, so the order of calls is part of the
// sound. The mixing helpers add to what the buffer already holds and stay within its length, while
// fading and normalising rewrite it in place.
float Noise::Next() {
  // splitmix64: tiny, fast and the same on every machine.
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits scale to steps that a float holds exactly: 0 gives -1 and 16777215 gives just
  // under 1, so 1 itself never comes out.
  return static_cast<float>(static_cast<double>(z >> 40) * (2.0 / 16777216.0) - 1.0);
}

double Noise::Uniform(double lo, double hi) {
  return lo + (hi - lo) * (Next() * 0.5 + 0.5);
}

namespace {
// Clamping keeps the angle strictly between 0 and pi, where the sine is positive. That keeps alpha
// above zero and the filters stable even when a sweep overshoots.
double Omega(double hz) {
  hz = std::clamp(hz, 1.0, 0.49 * kRate);
  return 2 * kPi * hz / kRate;
}
}  // namespace

// Every caller passes 1 + alpha as a0, which is above 1, so the division is sound.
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
  // Rounded up to a power of two, at least 16, so that a mask can wrap the index: 1000 becomes
  // 1024.
  int n = 1;
  while (n < std::max(size, 16)) n <<= 1;
  mask_ = n - 1;
  table_.assign(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    double v = 0;
    // Harmonics from n / 2 up are dropped because the table has too few points to hold them; 16
    // points take harmonics 1 to 7.
    for (size_t h = 0; h < harmonics.size() && static_cast<int>(h + 1) < n / 2; ++h)
      v += harmonics[h] * std::sin(2 * kPi * static_cast<double>(h + 1) * i / n);
    table_[static_cast<size_t>(i)] = static_cast<float>(v);
  }
}

float Wavetable::At(double phase) const {
  // Callers may let a phase run on or go negative: 3.25 reads at 0.25 and -0.25 at 0.75.
  if (phase < 0 || phase >= 1) phase -= std::floor(phase);
  const double p = phase * static_cast<double>(mask_ + 1);
  const int whole = static_cast<int>(p);
  // A tiny negative phase can round to exactly 1 above, which makes whole equal to the table size;
  // the mask brings it back to 0.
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
  // 164.81 Hz over 8 s is 1318.48 cycles, rounded to 1318, which gives 164.75 Hz. The floor of one
  // cycle keeps a very low pitch from becoming 0.
  return std::max(1.0, std::round(hz * loopSeconds)) / loopSeconds;
}

}  // namespace synth

namespace synth_detail {

void AddInto(Buf& dst, const Buf& src, double gain, int offset) {
  for (size_t i = 0; i < src.size(); ++i) {
    const int64_t j = static_cast<int64_t>(i) + offset;
    // A negative offset cuts off the start of src, and the check below cuts off its end.
    if (j < 0) continue;
    if (j >= static_cast<int64_t>(dst.size())) break;
    dst[static_cast<size_t>(j)] += static_cast<float>(gain) * src[i];
  }
}

void AddTone(Buf& x, double start, double f0, double f1, double glide, double tau, double gain,
             double attack) {
  const int begin = At(start);
  // After nine time constants the level is about 0.0001 of its peak, so the rest is not worth
  // computing. A start past the end of x makes n zero or less, and nothing is added.
  const int n = std::min(static_cast<int>(x.size()) - begin, Len(tau * 9.0 + attack));
  if (n <= 0) return;
  const double k = DecayStep(tau), g = DecayStep(glide), attackSamples = std::max(1.0, attack * kRate);
  double env = 1, df = f0 - f1, phase = 0;
  float* d = x.data() + begin;
  for (int i = 0; i < n; ++i) {
    const double a = i < attackSamples ? (i + 1) / attackSamples : 1.0;
    d[i] += static_cast<float>(gain * env * a * std::sin(2 * kPi * phase));
    // Summing the frequency step by step keeps the sine continuous while the pitch moves. With f0
    // equal to f1, df stays 0 and glide has no effect.
    phase += (f1 + df) / kRate;
    df *= g;
    if (i >= attackSamples) env *= k;
  }
}

void AddEcho(Buf& x, double delay, double gain, double lowpassHz) {
  // Reading from a copy gives a single repeat; reading x itself would feed each echo into the
  // next.
  const Buf dry = x;
  Biquad lp = Biquad::LowPass(lowpassHz);
  const int d = Len(delay);
  for (size_t i = static_cast<size_t>(d); i < x.size(); ++i)
    x[i] += static_cast<float>(gain) * lp.Process(dry[i - static_cast<size_t>(d)]);
}

void FadeOut(Buf& x, double seconds) {
  const int n = std::min(static_cast<int>(x.size()), Len(seconds));
  for (int i = 0; i < n; ++i) {
    // Here i counts back from the end, so the last sample gets a gain of exactly 0.
    const double g = 0.5 - 0.5 * std::cos(kPi * i / n);
    x[x.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(g);
  }
}

void Finish(Buf& x, float peak, double fade) {
  // Fading can lower the loudest sample when it lies in the tail, so the peak is set afterwards.
  FadeOut(x, fade);
  synth::Normalize(x, peak);
}

}  // namespace synth_detail

}  // namespace lw
