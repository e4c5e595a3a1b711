#include "platform/core/random.h"

#include <cmath>

namespace lw {

namespace {

// Rejection loops below accept at least about half their tries; this many failures in a row
// cannot happen with a working generator, but it bounds the loop all the same.
constexpr int kMaxRejections = 256;

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

constexpr uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::Seed(uint64_t seed) {
  seed_ = seed;
  // splitmix64 never yields four zero words in a row, so the state is never all zero.
  uint64_t state = seed;
  for (uint64_t& word : s_) word = SplitMix64(state);
}

// xoshiro256**
uint64_t Random::NextU64() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // The span is at most 2^32 - 1, so a 32-bit draw with Lemire's multiply-and-reject
  // covers it without bias.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
  uint64_t m = (NextU64() >> 32) * span;
  uint64_t low = m & 0xffffffffull;
  if (low < span) {
    const uint64_t threshold = ((1ull << 32) - span) % span;  // 2^32 mod span
    while (low < threshold) {
      m = (NextU64() >> 32) * span;
      low = m & 0xffffffffull;
    }
  }
  return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(m >> 32));
}

double Random::Range(double min, double max) {
  // 53 bits over 2^53 - 1 steps: u is exactly 0 and exactly 1 at the two extremes.
  const double u = static_cast<double>(NextU64() >> 11) * (1.0 / 9007199254740991.0);
  if (u == 1.0) return max;
  const double lo = min < max ? min : max;
  const double hi = min < max ? max : min;
  const double span = max - min;
  double r = std::isfinite(span) ? min + span * u : min * (1.0 - u) + max * u;
  // Rounding may step one unit past an end; the range is inclusive, not wider.
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return r;
}

double Random::Value() {
  return Range(0.0, 1.0);
}

Vec3 Random::InsideUnitSphere() {
  for (int i = 0; i < kMaxRejections; ++i) {
    const double x = Range(-1.0, 1.0);
    const double y = Range(-1.0, 1.0);
    const double z = Range(-1.0, 1.0);
    if (x * x + y * y + z * z <= 1.0) return Vec3(x, y, z);
  }
  return kVecZero;
}

Vec2 Random::InsideUnitCircle() {
  for (int i = 0; i < kMaxRejections; ++i) {
    const double x = Range(-1.0, 1.0);
    const double y = Range(-1.0, 1.0);
    if (x * x + y * y <= 1.0) return Vec2(x, y);
  }
  return Vec2(0.0, 0.0);
}

Vec3 Random::OnUnitSphere() {
  for (int i = 0; i < kMaxRejections; ++i) {
    const Vec3 p = InsideUnitSphere();
    const double sqr = p.x * p.x + p.y * p.y + p.z * p.z;
    if (sqr > 1e-12) return p / std::sqrt(sqr);
  }
  return kVecUp;
}

Quat Random::RotationUniform() {
  // Shoemake: with u uniform in [0, 1] and two independent uniform angles,
  // (sqrt(1 - u) sin a, sqrt(1 - u) cos a, sqrt(u) sin b, sqrt(u) cos b) is uniform on the
  // unit 3-sphere. The angles' sines and cosines come from normalised points of the disc
  // rather than from sin and cos, whose last bits differ between math libraries.
  auto unitCircle = [this]() {
    for (int i = 0; i < kMaxRejections; ++i) {
      const Vec2 p = InsideUnitCircle();
      const double sqr = p.x * p.x + p.y * p.y;
      if (sqr > 1e-12) return p / std::sqrt(sqr);
    }
    return Vec2(1.0, 0.0);
  };
  const double u = Value();
  const Vec2 a = unitCircle();
  const Vec2 b = unitCircle();
  const double r1 = std::sqrt(1.0 - u);
  const double r2 = std::sqrt(u);
  return Quat(r2 * b.x, r1 * a.y, r1 * a.x, r2 * b.y);  // w, x, y, z
}

}  // namespace lw
