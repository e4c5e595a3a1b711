/*
 * Pins the generator's exact output for fixed seeds, then checks the ranges and the evenness of
 * everything drawn from it. Each draw advances the generator, so the order of calls matters, and
 * Seed restarts the sequence from its beginning. The statistical tests use fixed seeds as well, so
 * they give the same result on each run and their bounds only need to be wide enough for ordinary
 * scatter. Where a result is used as an index or would spoil a sum, ASSERT stops the test at the
 * first bad value.
 */
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace lw {
namespace {

// The first outputs for seed 42, computed once from an independent implementation of
// splitmix64 seeding and xoshiro256**. A change of generator, seeding or range mapping
// changes every recorded run, so it has to show up here.
TEST(RandomPinned, Seed42FirstValues) {
  const uint64_t raw[] = {0x15780b2e0c2ec716ull, 0x6104d9866d113a7eull, 0xae17533239e499a1ull,
                          0xecb8ad4703b360a1ull, 0xfde6dc7fe2ec5e64ull};
  Random r(42);
  for (uint64_t want : raw) EXPECT_EQ(r.NextU64(), want);

  // Reseeding makes each block below start from the first draw, so all four lists describe the
  // same stream.
  r.Seed(42);
  const int ints[] = {8, 37, 68, 92, 99, 76, 71, 85};
  // The mapping keeps the order of the draws: the first value as a fraction is 0.0838, which
  // scales to 8 out of 100, and the second is 0.3789, which scales to 37.
  for (int want : ints) EXPECT_EQ(r.Range(0, 100), want);

  r.Seed(42);
  const int wide[] = {-1787294931, -519775867, 773280561, 1824042310};
  for (int want : wide) EXPECT_EQ(r.Range(INT_MIN, INT_MAX), want);

  r.Seed(42);
  const double values[] = {0.08386297105988218, 0.3789802506626687, 0.6800434110281395, 0.9246929453253878};
  // Compared exactly, since a difference in the last bit is already a change of the sequence.
  for (double want : values) EXPECT_EQ(r.Value(), want);
}

// An all-zero xoshiro state would produce nothing but zeros, so seed 0 has to be spread into a
// nonzero state first.
TEST(RandomPinned, SeedZeroIsUsable) {
  Random r(0);
  EXPECT_EQ(r.NextU64(), 0x99ec5f36cb75f2b4ull);
  EXPECT_EQ(r.NextU64(), 0xbf6e1f784956452aull);
}

TEST(RandomSequence, SameSeedSameSequenceAndReseedRestarts) {
  Random a(12345);
  Random b(12345);
  std::vector<uint64_t> first;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t x = a.NextU64();
    first.push_back(x);
    EXPECT_EQ(x, b.NextU64());
  }
  // seed() still returns the value given at the start, after a thousand draws have moved the state
  // on.
  EXPECT_EQ(a.seed(), 12345u);
  a.Seed(12345);
  for (uint64_t x : first) EXPECT_EQ(a.NextU64(), x);
  // Mixed calls stay in step too.
  Random c(7);
  Random d(7);
  // Two generators stay in step only while each call takes the same number of draws in both, so
  // calls of different kinds are mixed here.
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(c.Range(-3, 9), d.Range(-3, 9));
    EXPECT_EQ(c.InsideUnitSphere(), d.InsideUnitSphere());
    EXPECT_EQ(c.RotationUniform(), d.RotationUniform());
  }
}

TEST(RandomSequence, DifferentSeedsDiffer) {
  const uint64_t seeds[] = {0, 1, 2, 42, 43, 0xffffffffffffffffull};
  std::vector<uint64_t> firsts;
  for (uint64_t s : seeds) {
    Random r(s);
    firsts.push_back(r.NextU64());
  }
  for (size_t i = 0; i < firsts.size(); ++i) {
    for (size_t j = i + 1; j < firsts.size(); ++j) EXPECT_NE(firsts[i], firsts[j]) << i << " vs " << j;
  }
  Random a(1);
  Random b(2);
  int same = 0;
  // Adds one for each matching pair. Unrelated streams match about 10 times in 100 with ten
  // possible values, so 30 leaves ample room.
  for (int i = 0; i < 100; ++i) same += a.Range(0, 10) == b.Range(0, 10);
  EXPECT_LT(same, 30);
}

TEST(RandomIntRange, StaysInHalfOpenRangeAndCoversIt) {
  struct Case {
    int min, max;
  };
  const Case cases[] = {{0, 10}, {-5, 5}, {0, 1}, {-7, -3}, {INT_MAX - 3, INT_MAX}, {INT_MIN, INT_MIN + 2}};
  Random r(99);
  for (const Case& c : cases) {
    const int64_t span = int64_t(c.max) - c.min;
    std::vector<int> seen(static_cast<size_t>(span), 0);
    for (int i = 0; i < 20000; ++i) {
      const int x = r.Range(c.min, c.max);
      // Must stop the test here: a value outside the range would index outside seen below.
      ASSERT_GE(x, c.min);
      ASSERT_LT(x, c.max);
      ++seen[static_cast<size_t>(int64_t(x) - c.min)];
    }
    // The widest case has ten values and 20000 draws, about 2000 for each, so an empty slot means
    // that a value cannot be reached.
    for (int count : seen) EXPECT_GT(count, 0) << "range [" << c.min << ", " << c.max << ")";
  }
}

TEST(RandomIntRange, EmptyRangeGivesMin) {
  // The upper end is exclusive, so [5, 5) holds nothing. Empty and reversed ranges return min.
  Random r(5);
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 2), 5);
  EXPECT_EQ(r.Range(INT_MAX, INT_MIN), INT_MAX);
  EXPECT_EQ(r.Range(0, 0), 0);
}

TEST(RandomIntRange, FullIntSpan) {
  Random r(2024);
  int negatives = 0;
  for (int i = 0; i < 20000; ++i) {
    const int x = r.Range(INT_MIN, INT_MAX);
    // The span is 2^32 - 1, which does not fit in an int, and INT_MAX itself is excluded.
    ASSERT_NE(x, INT_MAX);
    negatives += x < 0;
  }
  // The scatter of this count is about 71, so 400 is more than five times that.
  EXPECT_NEAR(negatives, 10000, 400);
}

TEST(RandomIntRange, UnbiasedForSmallAndLargeSpans) {
  Random r(31337);
  // Small span: each value about a third.
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 30000; ++i) ++counts[r.Range(0, 3)];
  // The expected scatter is about 82, so 400 is nearly five times that. The two checks at the end
  // share this margin.
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
  // A span of 3 * 2^30: reducing a 32-bit draw modulo the span would put half the results
  // in the lowest third.
  const int min = INT_MIN;
  const int max = 1 << 30;  // INT_MIN + 3 * 2^30
  // This is -2^30, the end of the lowest 2^30 values of the range.
  const int firstThirdEnd = INT_MIN + (1 << 30);
  // Scaling a 32-bit draw by the span without rejection hits every third value twice as often.
  int low = 0;
  int everyThird = 0;
  for (int i = 0; i < 30000; ++i) {
    const int x = r.Range(min, max);
    low += x < firstThirdEnd;
    // Subtracted in 64 bits because the offset can reach nearly 3 * 2^30, beyond an int. With 2^32
    // draws mapped onto 3 * 2^30 slots, one slot in three would get two draws out of four, so this
    // count would be near 15000 instead of 10000.
    everyThird += (int64_t(x) - min) % 3 == 0;
  }
  EXPECT_NEAR(low, 10000, 400);
  EXPECT_NEAR(everyThird, 10000, 400);
}

TEST(RandomFloatRange, InclusiveAndOrderFree) {
  Random r(8);
  struct Case {
    double a, b;
  };
  const Case cases[] = {{-2.5, 7.25},      {0.1, 0.3},      {3, 1},
                        {-1e-300, 1e-300}, {1e300, -1e300}, {-1.5e308, 1.5e308}};
  for (const Case& c : cases) {
    const double lo = std::min(c.a, c.b);
    const double hi = std::max(c.a, c.b);
    // Both start at the opposite end, so the first draw replaces them.
    double seenLo = hi;
    double seenHi = lo;
    for (int i = 0; i < 20000; ++i) {
      const double x = r.Range(c.a, c.b);
      ASSERT_GE(x, lo);
      ASSERT_LE(x, hi);
      seenLo = std::min(seenLo, x);
      seenHi = std::max(seenHi, x);
    }
    // Spread over the whole range.
    const double span = hi * 0.5 - lo * 0.5;  // halved: the widest case overflows otherwise
    // span is half the real width, so 0.02 of it is the outermost 1% of the range at each end.
    // 20000 even draws miss that only with negligible chance.
    EXPECT_LT(seenLo, lo + span * 0.02);
    EXPECT_GT(seenHi, hi - span * 0.02);
  }
  // Equal ends leave a single possible value, since both ends are included.
  EXPECT_EQ(r.Range(4.0, 4.0), 4.0);
  const float f = r.Range(1.5f, 2.5f);
  EXPECT_GE(f, 1.5f);
  EXPECT_LE(f, 2.5f);
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v = r.Value();
    ASSERT_GE(v, 0.0);
    ASSERT_LE(v, 1.0);
    sum += v;
  }
  // The mean of 20000 even draws scatters by about 0.002, a fifth of this tolerance.
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(RandomPoints, InsideBallAndDisc) {
  Random r(77);
  Vec3 mean3(0);
  Vec2 mean2(0);
  int outerShell3 = 0;
  int outerRing2 = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = r.InsideUnitSphere();
    ASSERT_LE(glm::length(p), 1.0);
    mean3 += p;
    // Catches points crowded towards the centre: a radius drawn evenly from 0 to 1 would put only
    // half of them beyond 0.5, in the ball and in the disc alike.
    outerShell3 += glm::length(p) > 0.5;
    const Vec2 q = r.InsideUnitCircle();
    ASSERT_LE(glm::length(q), 1.0);
    mean2 += q;
    outerRing2 += glm::length(q) > 0.5;
  }
  // The average cancels out only if no direction is favoured.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mean3[i] / n, 0, 0.02);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(mean2[i] / n, 0, 0.02);
  // Uniform in volume / area: 7/8 of the ball and 3/4 of the disc lie beyond half the radius.
  EXPECT_NEAR(double(outerShell3) / n, 0.875, 0.01);
  EXPECT_NEAR(double(outerRing2) / n, 0.75, 0.01);
}

TEST(RandomPoints, OnSphereAndRotations) {
  Random r(4);
  Vec3 mean(0);
  Vec3 meanForward(0);
  int upperHalf = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = r.OnUnitSphere();
    ASSERT_NEAR(glm::length(p), 1.0, 1e-12);
    mean += p;
    // The area of a cap is proportional to its height, here 0.5 of the full 2.
    upperHalf += p.y > 0.5;  // a cap holding a quarter of a uniform sphere's area
    const Quat q = r.RotationUniform();
    ASSERT_NEAR(glm::length(q), 1.0, 1e-12);
    // Uniform rotations send a fixed axis evenly over the sphere, so the rotated forward vectors
    // must average to zero too.
    meanForward += math::Rotate(q, kVecForward);
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mean[i] / n, 0, 0.02);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(meanForward[i] / n, 0, 0.02);
  EXPECT_NEAR(double(upperHalf) / n, 0.25, 0.01);
}

}  // namespace
}  // namespace lw
