// Measurements of mono sound (level, spectrum, centroid, pitch, attack, decay), which the tests
// use to check what the synthesiser makes.

#include "platform/audio/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace lw::sound_analysis {

// Each measurement takes a span of samples and returns plain numbers, using 0 where the input is
// too short or silent to measure in most cases. The spectral path runs from SpectralCentroid
// through PowerSpectrum to a shared FftPlan and RunFft, while pitch goes through Fft twice to get
// an autocorrelation. Level, attack and decay work directly on sums of squares. No state is kept
// between calls.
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

// n must be a power of two; both callers ensure it. The inverse differs only in the sign of the
// sine, and scaling is left to Fft.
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
    // Adds one to j from its top bit down, carrying towards the low bits. For n = 8, j runs 4, 2,
    // 6, 1, 5, 3, 7.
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
    // Swapping only when i < j exchanges each pair once; a second swap would undo it.
    if (i < j) {
      std::swap(r[i], r[j]);
      std::swap(m[i], m[j]);
    }
  }
  const double* cs = p.cs.data();
  const double* sn = p.sn.data();
  for (size_t len = 2; len <= n; len <<= 1) {
    // One twiddle table serves every stage: with n = 8, the len = 4 stage has stride 2 and reads
    // entries 0 and 2.
    const size_t half = len / 2, stride = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < half; ++k) {
        const double wr = cs[k * stride], wi = sn[k * stride];
        const size_t a = i + k, b = a + half;
        const double vr = r[b] * wr - m[b] * wi, vi = r[b] * wi + m[b] * wr;
        // The b half is written first because it needs the old value of a.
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
  // Any size that is not a power of two leaves the data untouched.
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
  // The first frame always runs, zero-padded if x is short. Later frames must fit whole: 2000
  // samples with n = 1024 give starts 0 and 512, and the last 464 samples are not read.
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
  // The spectrum has n / 2 + 1 bins, so this equals sampleRate / n.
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
  // Padding to at least twice the length keeps the circular correlation from wrapping the end of
  // the sound onto its start.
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
  // Stopping at half the length keeps at least half the samples overlapping at every lag tried.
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
    // Takes the shortest lag near the best, since multiples of the period peak too: 441 Hz at
    // 44100 peaks at lags 100, 200 and 300, and 100 wins.
    if (c >= 0.9 * best && c >= r(l - 1) && c >= r(l + 1)) {
      // Parabolic interpolation between the neighbours.
      const double ym = r(l - 1), yp = r(l + 1), den = ym - 2 * c + yp;
      // Neighbours 0.90 and 0.96 around a peak of 1.0 give a shift of about 0.21, so lag 100 at
      // 44100 reads 440.06 Hz.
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
  // sum[i] holds the energy before sample i, so a window's energy is one subtraction.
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
  // Both quarters have q samples, so their energy ratio needs no scaling; 10 samples compare 0-1
  // with 8-9. A silent first quarter gives 0.
  const size_t q = x.size() / 4;
  if (q == 0) return 0;
  double first = 0, last = 0;
  for (size_t i = 0; i < q; ++i) first += static_cast<double>(x[i]) * x[i];
  for (size_t i = x.size() - q; i < x.size(); ++i) last += static_cast<double>(x[i]) * x[i];
  return first > 0 ? last / first : 0;
}

}  // namespace lw::sound_analysis
