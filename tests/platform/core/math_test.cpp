/*
 * Checks rotation, smoothing, scalar and vector helpers against tables of known answers, against
 * formulas worked out in the test, and against properties such as unit length or the shortest
 * turn. Rotations are compared by the angle between them, vectors by component, and Euler angles
 * on the circle. Angles passed to the helpers and returned by them are in degrees. Exact equality
 * is asked for where a result must be the target or the fallback itself, and a tolerance is given
 * where rounding is expected. SmoothDamp keeps its state in a velocity owned by the caller, so its
 * multi-step tests pass the same variable to each call.
 */
#include "platform/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lw {
namespace {

using namespace math;

// Absolute tolerance per component, used when a caller of ExpectVecNear names none.
constexpr double kTol = 1e-9;

// Rotations compared as rotations: q and -q are the same one.
void ExpectSameRotation(const Quat& a, const Quat& b, double degrees = 1e-7) {
  // The limit is in degrees. A NaN angle fails as well, because every ordered comparison with NaN
  // is false.
  EXPECT_LT(Angle(a, b), degrees) << "a=(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") b=("
                                  << b.w << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

void ExpectVecNear(const Vec3& got, const Vec3& want, double tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Euler angles compared on the circle, and always inside [0, 360).
void ExpectEulerNear(const Vec3& got, const Vec3& want, double tol = 1e-7) {
  // Only the computed angles must lie in the canonical range. The wanted ones may be any
  // equivalent, such as -90 for 270, because DeltaAngle compares them modulo a full turn.
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(got[i], 0.0) << "component " << i;
    EXPECT_LT(got[i], 360.0) << "component " << i;
    // -0.0 >= 0.0 is true, so the lower bound above cannot catch a negative zero; the sign bit
    // can.
    EXPECT_FALSE(std::signbit(got[i])) << "component " << i;
    EXPECT_NEAR(DeltaAngle(got[i], want[i]), 0.0, tol)
        << "component " << i << " got " << got[i] << " want " << want[i];
  }
}

// ---- Euler angles ----

struct EulerCase {
  // Pitch, yaw and roll as x, y and z, in degrees and of any size or sign.
  Vec3 in;
  // The same rotation as EulerAngles reports it, with each angle in [0, 360).
  Vec3 readBack;
};

// Reading back normalises, so the result may differ from the input while the rotation stays the
// same. A pitch of 100 comes back as 80 with yaw and roll at 180. At a pitch of 90 only yaw minus
// roll survives: (90, 30, 20) gives yaw 10, and (90, 0, 45) gives -45, reported as 315.
TEST(MathEuler, ReadBackTable) {
  const std::vector<EulerCase> cases = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{370, 400, 725}, {10, 40, 5}},
      {{-720, 360, -360}, {0, 0, 0}},
      {{45, 180, 90}, {45, 180, 90}},
      {{89, 45, 10}, {89, 45, 10}},
      {{89.9999, 45, 10}, {89.9999, 45, 10}},
      {{0, 359.5, 0}, {0, 359.5, 0}},
      {{0, 0, 180}, {0, 0, 180}},
      // Pitch past the vertical comes back as the equivalent pitch with yaw and roll flipped.
      {{100, 0, 0}, {80, 180, 180}},
      {{180, 0, 0}, {0, 180, 180}},
      // Gimbal lock: roll folds into yaw (y - z looking down, y + z looking up).
      {{90, 30, 0}, {90, 30, 0}},
      {{90, 30, 20}, {90, 10, 0}},
      {{90, 0, 45}, {90, 315, 0}},
      {{270, 30, 20}, {270, 50, 0}},
      {{-90, 0, 45}, {270, 45, 0}},
      {{450, 10, 0}, {90, 10, 0}},
  };
  for (const EulerCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Euler(" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
    const Quat q = Euler(c.in);
    ExpectEulerNear(EulerAngles(q), c.readBack);
    // Compares rotations, not angles, so this holds even in the rows where the angles read back
    // differ from those put in.
    ExpectSameRotation(Euler(EulerAngles(q)), q);
  }
}

// The read-back must agree with the rotation-matrix definition of the angles and rebuild the
// same rotation, over a grid that also passes close to gimbal lock.
TEST(MathEuler, ReadBackMatchesMatrixDefinitionOnAGrid) {
  // Stops just short of 90 and -90, where both arguments of the atan2 calls below would shrink to
  // rounding noise. 120, 200 and 300 lie outside the asin range and must fold back into it; 300,
  // for one, is -60.
  const double pitches[] = {-89.5, -60, -30, -1e-9, 0, 15, 45, 75, 89.99, 120, 200, 300};
  const double angles[] = {-170, -90, -33.3, 0, 12.5, 90, 135, 179.999, 270, 359};
  for (double x : pitches) {
    for (double y : angles) {
      for (double z : angles) {
        const Quat q = Euler(x, y, z);
        const Vec3 e = EulerAngles(q);
        const glm::dmat3 m = glm::mat3_cast(q);  // m[col][row]
        // Column 2 is the rotated forward axis, and this is its y component. Positive pitch looks
        // down, so it equals minus the sine of the pitch.
        const double r12 = m[2][1];
        const double expectX = std::asin(-r12) * kRad2Deg;
        // Yaw comes from the horizontal part of the rotated forward axis. Both arguments carry the
        // same factor, the cosine of the pitch, which is positive for a pitch between -90 and 90
        // and so cancels in atan2.
        const double expectY = std::atan2(m[2][0], m[2][2]) * kRad2Deg;
        // Roll comes from row 1 in the same way: the y components of the rotated right and up axes
        // are its sine and cosine, each times the cosine of the pitch.
        const double expectZ = std::atan2(m[0][1], m[1][1]) * kRad2Deg;
        SCOPED_TRACE(::testing::Message() << "Euler(" << x << ", " << y << ", " << z << ")");
        // asin and atan2 magnify rounding as the pitch nears the vertical, so the angles get 1e-5,
        // while the rotation rebuilt from them is held to 1e-9.
        ExpectEulerNear(e, Vec3(expectX, expectY, expectZ), 1e-5);
        ExpectSameRotation(Euler(e), q, 1e-9);
      }
    }
  }
}

TEST(MathEuler, NeverReturns360OrNegativeZero) {
  // Wrapping a tiny negative angle by adding 360 is the trap here: doubles just below 360 are
  // about 5.7e-14 apart, so 360 - 1e-14 rounds to 360 itself, which is outside the half-open
  // range.
  const Vec3 tiny[] = {{0, -1e-14, 0}, {-1e-15, 0, -1e-15}, {0, 0, -0.0}, {360, 360, 360}, {0, -1e-300, 0}};
  for (const Vec3& in : tiny) {
    const Vec3 e = EulerAngles(Euler(in));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0);
      EXPECT_LT(e[i], 360.0);
      EXPECT_FALSE(std::signbit(e[i]));
    }
  }
}

// One rotation given as Euler angles, a vector, and where the rotation must send it.
struct RotateCase {
  Vec3 euler;
  Vec3 in;
  Vec3 out;
};

// Pins the axis directions, the signs and the order of the three turns. For (45, 90, 0), pitch
// first takes forward to (0, -0.707, 0.707), then yaw swings the z part onto x, giving (0.707,
// -0.707, 0). Turning in the other order would give a different vector.
TEST(MathEuler, RotatesAxesAsDocumented) {
  const std::vector<RotateCase> cases = {
      {{0, 90, 0}, kVecForward, kVecRight},  // positive yaw turns forward towards right
      {{0, -90, 0}, kVecForward, kVecLeft},
      {{0, 180, 0}, kVecForward, kVecBack},
      {{0, 90, 0}, kVecRight, kVecBack},
      {{90, 0, 0}, kVecForward, kVecDown},  // positive pitch looks down
      {{90, 0, 0}, kVecUp, kVecForward},
      {{-90, 0, 0}, kVecForward, kVecUp},
      {{0, 0, 90}, kVecRight, kVecUp},  // positive roll turns right towards up
      {{0, 0, 90}, kVecUp, kVecLeft},
      {{0, 0, 90}, kVecForward, kVecForward},
      {{30, 0, 0}, kVecForward, {0, -0.5, std::sqrt(3.0) / 2}},
      // Order: roll, then pitch, then yaw, all about the fixed axes.
      {{90, 90, 0}, kVecForward, kVecDown},
      {{0, 90, 90}, kVecUp, kVecForward},
      {{90, 0, 90}, kVecRight, kVecForward},
      {{45, 90, 0}, kVecForward, {std::sqrt(0.5), -std::sqrt(0.5), 0}},
  };
  for (const RotateCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Euler(" << c.euler.x << ", " << c.euler.y << ", " << c.euler.z
                                      << ") * (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
    ExpectVecNear(Rotate(Euler(c.euler), c.in), c.out, 1e-12);
  }
}

// ---- look, from-to and axis rotations ----

struct LookCase {
  // Need not be a unit vector; only its direction counts.
  Vec3 forward;
  // A hint: only its part perpendicular to forward has an effect, and its length has none.
  Vec3 up;
  Vec3 wantUp;  // where the rotation sends the resting up vector
};

// Forward must be met exactly, while up is met as closely as forward allows. For forward (0, -1,
// 1) and up (0, 1, 0), removing the part of up along forward leaves (0, 0.5, 0.5), which
// normalises to the wanted (0, 0.707, 0.707).
TEST(MathLookRotation, Table) {
  const std::vector<LookCase> cases = {
      {kVecForward, kVecUp, kVecUp},
      {kVecRight, kVecUp, kVecUp},
      {{0, 0, -5}, kVecUp, kVecUp},
      {{3, 0, 4}, kVecUp, kVecUp},
      {kVecForward, kVecRight, kVecRight},
      {kVecForward, {0, 1, 1}, kVecUp},  // up is made perpendicular to forward
      {{0, -1, 1}, kVecUp, {0, std::sqrt(0.5), std::sqrt(0.5)}},
      {{1, 1, 0}, {0, 10, 0}, {-std::sqrt(0.5), std::sqrt(0.5), 0}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z << ")");
    const Quat q = LookRotation(c.forward, c.up);
    EXPECT_NEAR(glm::length(q), 1.0, 1e-12);
    // Checking where both forward and up land fixes the whole rotation; forward alone would leave
    // the roll about it open.
    ExpectVecNear(Rotate(q, kVecForward), Normalized(c.forward), 1e-12);
    ExpectVecNear(Rotate(q, kVecUp), c.wantUp, 1e-12);
  }
  ExpectSameRotation(LookRotation(kVecRight), Euler(0, 90, 0));
  // A roll of 90 turns up towards left, so sending up to the right takes 270.
  ExpectSameRotation(LookRotation(kVecForward, kVecRight), Euler(0, 0, 270));
}

TEST(MathLookRotation, ZeroForwardKeepsFallback) {
  const Quat fallback = Euler(10, 20, 30);
  // A forward too short to give a direction counts as zero, here up to a length of about 7e-7, and
  // a NaN component is treated alike. The fallback must come back unchanged, hence the exact
  // comparison.
  for (const Vec3& f : {kVecZero, Vec3(1e-7, 0, 0), Vec3(0, -5e-7, 5e-7), Vec3(NAN, 0, 1)}) {
    const Quat q = LookRotation(f, kVecUp, fallback);
    EXPECT_EQ(q, fallback);
  }
  // Without a fallback argument the result is the identity.
  EXPECT_EQ(LookRotation(kVecZero), kQuatIdentity);
}

// With forward parallel to up, or up zero, their cross product vanishes and gives no right axis to
// build from. The result must still be a finite unit quaternion that meets forward; how it rolls
// about forward is left open in the loop.
TEST(MathLookRotation, ForwardAlongUpIsFiniteAndExact) {
  // The last two are a hair off vertical or off being a unit vector along one axis, so
  // near-degenerate input is covered as well as the exact case.
  const Vec3 forwards[] = {kVecUp, kVecDown, {0, 3, 0}, {1e-12, 1, 0}, {0, -1, 1e-13}};
  const Vec3 ups[] = {kVecUp, kVecZero, {0, -2, 0}};
  for (const Vec3& f : forwards) {
    for (const Vec3& up : ups) {
      const Quat q = LookRotation(f, up);
      EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
      EXPECT_NEAR(glm::length(q), 1.0, 1e-12);
      ExpectVecNear(Rotate(q, kVecForward), Normalized(f), 1e-9);
    }
  }
  // Looking straight down or up is a pure pitch.
  ExpectSameRotation(LookRotation(kVecDown), Euler(90, 0, 0));
  // Up is a pitch of -90, written as 270; this fixes the roll that the loop above leaves open for
  // the default up.
  ExpectSameRotation(LookRotation(kVecUp), Euler(270, 0, 0));
}

// Opposite vectors are the hard case: their cross product is zero, so it gives no axis, yet the
// turn must still be a clean 180 degrees. Nearly opposite pairs test the same spot, where the
// cross product is tiny and dominated by rounding unless handled with care.
TEST(MathFromToRotation, LandsOnTarget) {
  const std::vector<std::pair<Vec3, Vec3>> cases = {
      {kVecForward, kVecRight},
      {kVecForward, kVecForward},
      {kVecForward, kVecBack},  // opposite: any half turn will do
      {kVecUp, kVecDown},
      {{1, 2, 3}, {-1, -2, -3}},
      {{1, 2, 3}, {-1, -2, -3.000001}},  // nearly opposite
      {{1, 0, 0}, {-1, 1e-9, 0}},
      {{2, 0, 0}, {0, 0, 7}},
      {{1, 1, 1}, {-3, 0.5, 2}},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(::testing::Message() << "from (" << from.x << ", " << from.y << ", " << from.z << ") to ("
                                      << to.x << ", " << to.y << ", " << to.z << ")");
    const Quat q = FromToRotation(from, to);
    EXPECT_NEAR(glm::length(q), 1.0, 1e-12);
    // Lengths play no part: (2, 0, 0) to (0, 0, 7) is a plain quarter turn. Both sides are
    // normalised because a rotation keeps length.
    ExpectVecNear(Rotate(q, Normalized(from)), Normalized(to), 1e-12);
    // The shortest turn: its angle is the angle between the vectors.
    EXPECT_NEAR(Angle(kQuatIdentity, q), Angle(from, to), 1e-7);
  }
  // A zero vector has no direction to turn from, so nothing is turned.
  EXPECT_EQ(FromToRotation(kVecZero, kVecUp), kQuatIdentity);
}

TEST(MathAngleAxis, MatchesEulerAndRejectsZeroAxis) {
  ExpectSameRotation(AngleAxis(90, kVecUp), Euler(0, 90, 0));
  // The axis is normalised first; used as it stands, a length of 5 would spoil the unit
  // quaternion.
  ExpectSameRotation(AngleAxis(-30, {5, 0, 0}), Euler(-30, 0, 0));
  EXPECT_EQ(AngleAxis(45, kVecZero), kQuatIdentity);
  // 250 degrees about an axis is the same rotation as 110 the other way, and Angle reports the
  // shorter one.
  EXPECT_NEAR(Angle(kQuatIdentity, AngleAxis(250, {1, 2, 3})), 110, 1e-9);
}

// ---- interpolation of rotations ----

TEST(MathSlerp, ClampsAndTakesTheShortWay) {
  const Quat a = Euler(10, 20, 30);
  const Quat b = Euler(-40, 100, 5);
  // Factors outside 0 to 1 are clamped to the nearer end.
  ExpectSameRotation(Slerp(a, b, -1), a);
  ExpectSameRotation(Slerp(a, b, 0), a);
  ExpectSameRotation(Slerp(a, b, 1), b);
  ExpectSameRotation(Slerp(a, b, 2), b);
  // Halfway is half the angle from both ends, also when b is given with the other sign.
  const Quat negB(-b.w, -b.x, -b.y, -b.z);
  const double total = Angle(a, b);
  for (const Quat& target : {b, negB}) {
    // negB is the same rotation as b but lies on the far side of the quaternion sphere. Without
    // flipping its sign the path would go the long way round and the midpoint would not be half of
    // total from each end.
    const Quat mid = Slerp(a, target, 0.5);
    EXPECT_NEAR(Angle(a, mid), total / 2, 1e-9);
    EXPECT_NEAR(Angle(mid, b), total / 2, 1e-9);
    EXPECT_NEAR(glm::length(mid), 1.0, 1e-12);
  }
  ExpectSameRotation(Slerp(kQuatIdentity, Euler(0, 90, 0), 0.5), Euler(0, 45, 0), 1e-9);
  // The unclamped form carries on past the end: 1.5 times 40 degrees is 60.
  ExpectSameRotation(SlerpUnclamped(kQuatIdentity, Euler(0, 40, 0), 1.5), Euler(0, 60, 0), 1e-9);
  // Equal ends have a zero angle between them, where the plain slerp formula divides by the sine
  // of zero.
  ExpectSameRotation(Slerp(a, a, 0.3), a);
}

// Lerp blends the components and then normalises, so the angle does not grow evenly with t. From 0
// to 120 degrees, t = 0.25 gives about 27.8 degrees instead of 30, which is why only the ends and
// the midpoint are compared with known angles.
TEST(MathQuatLerp, NormalisesClampsAndTakesTheShortWay) {
  const Quat a = kQuatIdentity;
  const Quat b = Euler(0, 120, 0);
  const Quat negB(-b.w, -b.x, -b.y, -b.z);
  for (double t : {-1.0, 0.0, 0.25, 0.5, 0.9, 1.0, 3.0}) {
    const Quat l = Lerp(a, b, t);
    EXPECT_NEAR(glm::length(l), 1.0, 1e-12);
    // b and negB must give the same path for each t, including the clamped ones.
    ExpectSameRotation(Lerp(a, negB, t), l, 1e-9);
  }
  ExpectSameRotation(Lerp(a, b, -1), a);
  ExpectSameRotation(Lerp(a, b, 2), b);
  ExpectSameRotation(Lerp(a, b, 0.5), Euler(0, 60, 0), 1e-9);  // symmetric halfway is exact
}

TEST(MathRotateTowards, StepsAndLandsExactly) {
  const Quat from = Euler(0, 0, 0);
  const Quat to = Euler(20, 75, -10);
  const double total = Angle(from, to);
  const Quat step = RotateTowards(from, to, 30);
  EXPECT_NEAR(Angle(from, step), 30, 1e-9);
  EXPECT_NEAR(Angle(step, to), total - 30, 1e-9);

  // A step at least as long as the remaining angle returns the target itself, not a computed value
  // near it. The loop below relies on that to end.
  EXPECT_EQ(RotateTowards(from, to, total + 1e-9), to);
  EXPECT_EQ(RotateTowards(to, to, 5), to);
  // Repeated small steps end exactly on the target, not a rounding error away.
  Quat q = from;
  // The cap ends the loop if the target is never met exactly; the checks after it then fail
  // instead of the test hanging.
  int steps = 0;
  while (q != to && steps < 1000) {
    q = RotateTowards(q, to, 7);
    ++steps;
  }
  EXPECT_EQ(q, to);
  // Each full step removes 7 degrees and the last one covers the remainder, so the count is the
  // total divided by 7, rounded up.
  EXPECT_EQ(steps, static_cast<int>(std::ceil(total / 7)));
}

TEST(MathQuat, AngleInverseNormalized) {
  EXPECT_NEAR(Angle(kQuatIdentity, Euler(0, 90, 0)), 90, 1e-9);
  EXPECT_NEAR(Angle(Euler(0, 10, 0), Euler(0, 350, 0)), 20, 1e-9);
  EXPECT_NEAR(Angle(kQuatIdentity, Euler(0, 180, 0)), 180, 1e-9);
  // Half of 1e-6 degrees is about 8.7e-9 radians, whose cosine rounds to 1 in a double. An angle
  // taken from the acos of w would therefore read 0.
  EXPECT_NEAR(Angle(kQuatIdentity, Euler(0, 1e-6, 0)), 1e-6, 1e-15);  // small angles stay precise
  const Quat q = Euler(33, -71, 12);
  ExpectSameRotation(q * Inverse(q), kQuatIdentity, 1e-10);
  ExpectVecNear(Rotate(Inverse(q), Rotate(q, {1, 2, 3})), {1, 2, 3}, 1e-12);
  // A zero quaternion has no inverse and no direction, so both functions answer with the identity
  // and avoid dividing by zero.
  EXPECT_EQ(Inverse(Quat(0, 0, 0, 0)), kQuatIdentity);
  EXPECT_EQ(Normalized(Quat(0, 0, 0, 0)), kQuatIdentity);
  EXPECT_EQ(Normalized(Quat(1e-20, 0, 0, 0)), kQuatIdentity);
  EXPECT_NEAR(glm::length(Normalized(Quat(2, 0, 0, 2))), 1.0, 1e-15);
}

// ---- smoothing ----

TEST(MathSmoothDamp, FirstStepsMatchTheFormula) {
  // smoothTime 1, dt 0.1: w = 2, x = 0.2, k = 1 / (1 + 0.2 + 0.48 * 0.04 + 0.235 * 0.008).
  const double k = 1.0 / 1.22108;
  // The velocity is both input and output: each call reads the old value and leaves the new one
  // for the next step.
  double v = 0;
  const double out1 = SmoothDamp(0, 10, v, 1, 0.1);
  // c = -10, j = (0 + 2 * -10) * 0.1 = -2.
  EXPECT_NEAR(out1, 10 + (-10 - 2) * k, 1e-12);
  // The new velocity is (v - w * j) * k, here (0 - 2 * -2) * k, about 3.276.
  EXPECT_NEAR(v, (0 + 2 * 2) * k, 1e-12);

  // Kept because the next call overwrites v, while the expected values need the velocity from
  // before it.
  const double v1 = v;
  const double out2 = SmoothDamp(out1, 10, v, 1, 0.1);
  const double c2 = out1 - 10;
  const double j2 = (v1 + 2 * c2) * 0.1;
  EXPECT_NEAR(out2, 10 + (c2 + j2) * k, 1e-12);
  EXPECT_NEAR(v, (v1 - 2 * j2) * k, 1e-12);

  // Pinned numbers for the same two steps.
  EXPECT_NEAR(out1, 0.1726340617, 1e-10);
  // Literal results catch a slip that the formulas above might share with the code under test.
  EXPECT_NEAR(out2, 0.6105576527, 1e-10);
}

// 300 steps of 0.02 make 6 seconds, or 20 smooth times, long enough to settle. Starting at rest
// below the target, the value must rise steadily and never pass it.
TEST(MathSmoothDamp, ConvergesWithoutOvershoot) {
  double v = 0;
  double x = -4;
  double previous = x;
  for (int i = 0; i < 300; ++i) {
    x = SmoothDamp(x, 6, v, 0.3, 0.02);
    EXPECT_GE(x, previous);
    EXPECT_LE(x, 6);
    previous = x;
  }
  EXPECT_NEAR(x, 6, 1e-6);
  EXPECT_NEAR(v, 0, 1e-4);
}

// Starting at 9.99 with velocity 100, the plain formula gives about 18.18, well past 10. Such a
// step must return the target exactly and clear the velocity, or the next step would carry on
// beyond it. The second case mirrors this for movement downwards.
TEST(MathSmoothDamp, StepThatWouldPassTheTargetStopsOnIt) {
  double v = 100;
  EXPECT_EQ(SmoothDamp(9.99, 10, v, 1, 0.1), 10);
  EXPECT_EQ(v, 0);
  v = -100;
  EXPECT_EQ(SmoothDamp(-9.99, -10, v, 1, 0.1), -10);
  EXPECT_EQ(v, 0);
  Vec3 vv(0, 0, 100);
  EXPECT_EQ(SmoothDamp(Vec3(0, 0, 9.99), Vec3(0, 0, 10), vv, 1, 0.1), Vec3(0, 0, 10));
  // For vectors the whole velocity is cleared.
  EXPECT_EQ(vv, kVecZero);
}

TEST(MathSmoothDamp, MaxSpeedLimitsTheStep) {
  // maxSpeed 1, smoothTime 1: c = -10 is clamped to -1, the target moves to 1.
  const double k = 1.0 / 1.22108;
  double v = 0;
  const double out = SmoothDamp(0, 10, v, 1, 0.1, 1);
  // The distance is limited to maxSpeed * smoothTime = 1, so the step aims at 1 instead of 10: j =
  // 2 * -1 * 0.1 = -0.2, and the result is about 0.017.
  EXPECT_NEAR(out, 1 + (-1 - 0.2) * k, 1e-12);
  EXPECT_NEAR(v, 0.4 * k, 1e-12);
  // Vectors clamp the length, not each component.
  Vec3 vv = kVecZero;
  const Vec3 outV = SmoothDamp(kVecZero, Vec3(30, 40, 0), vv, 1, 0.1, 1);
  EXPECT_NEAR(Magnitude(outV), 1 - 1.2 * k, 1e-12);
  // (30, 40, 0) has length 50 and shrinks to (0.6, 0.8, 0), which keeps its direction. Clamping
  // each component would give (1, 1, 0) and bend the path.
  EXPECT_NEAR(Angle(outV, Vec3(3, 4, 0)), 0, 1e-6);
}

TEST(MathSmoothDamp, ZeroStepKeepsEverything) {
  // A zero or negative time step must leave both the value and the velocity as they were.
  for (double dt : {0.0, -0.5}) {
    double v = 3.5;
    EXPECT_EQ(SmoothDamp(1.25, 10, v, 0.5, dt), 1.25);
    EXPECT_EQ(v, 3.5);
    Vec3 vv(1, 2, 3);
    EXPECT_EQ(SmoothDamp(Vec3(4, 5, 6), kVecZero, vv, 0.5, dt), Vec3(4, 5, 6));
    EXPECT_EQ(vv, Vec3(1, 2, 3));
    v = 2;
    // The angle is returned as given too, without wrapping.
    EXPECT_EQ(SmoothDampAngle(350, 10, v, 0.5, dt), 350);
    EXPECT_EQ(v, 2);
  }
}

TEST(MathSmoothDamp, SmoothTimeIsFloored) {
  // Zero, negative and tiny smooth times all act as 1e-4; since w is 2 / smoothTime, zero would
  // otherwise divide by zero. The results are compared exactly because the floored calls do the
  // same arithmetic.
  for (double smoothTime : {0.0, -1.0, 1e-9}) {
    double v1 = 0;
    double v2 = 0;
    EXPECT_EQ(SmoothDamp(0, 1, v1, smoothTime, 0.01), SmoothDamp(0, 1, v2, 1e-4, 0.01));
    EXPECT_EQ(v1, v2);
  }
  double v = 0;
  const double out = SmoothDamp(0, 1, v, 0, 0.01);
  EXPECT_TRUE(std::isfinite(out) && std::isfinite(v));
  // With the floor, w = 20000 and x = 200, so k is about 1 / 1899401 and the step ends only about
  // 1e-4 short of the target.
  EXPECT_NEAR(out, 1, 1e-3);
}

// Movement along one axis must match the scalar version step by step, and the idle axes must stay
// at exactly zero.
TEST(MathSmoothDamp, VectorMatchesScalarPerAxis) {
  double vs = 0.5;
  Vec3 vv(0, 0.5, 0);
  double s = 2;
  Vec3 p(0, 2, 0);
  for (int i = 0; i < 20; ++i) {
    s = SmoothDamp(s, -3, vs, 0.4, 1.0 / 60);
    p = SmoothDamp(p, Vec3(0, -3, 0), vv, 0.4, 1.0 / 60);
    EXPECT_NEAR(p.y, s, 1e-12);
    EXPECT_NEAR(vv.y, vs, 1e-12);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.z, 0);
  }
}

TEST(MathSmoothDamp, AngleTakesTheShortWay) {
  double va = 0;
  double vs = 0;
  // 350 towards 10 is +20 degrees, not -340.
  const double a = SmoothDampAngle(350, 10, va, 0.5, 0.1);
  // The target is restated as 350 + 20 = 370 before smoothing, so the result can run past 360
  // instead of jumping back to 0.
  EXPECT_EQ(a, SmoothDamp(350, 370, vs, 0.5, 0.1));
  EXPECT_EQ(va, vs);
  EXPECT_GT(a, 350);
}

// ---- scalars ----

TEST(MathScalar, MoveTowardsLandsExactly) {
  // 0.7 + (0.1 - 0.7) is 0.09999999999999998: the landing step must return the target itself.
  EXPECT_EQ(MoveTowards(0.7, 0.1, 1.0), 0.1);
  // The step equals the gap here, which already counts as landing.
  EXPECT_EQ(MoveTowards(0.7, 0.1, 0.6), 0.1);
  EXPECT_EQ(MoveTowards(-3.3, 1.1, 4.4), 1.1);
  EXPECT_NEAR(MoveTowards(0.7, 0.1, 0.25), 0.45, 1e-15);
  EXPECT_EQ(MoveTowards(2, 5, 1), 3);
  EXPECT_EQ(MoveTowards(5, 2, 1), 4);
  EXPECT_EQ(MoveTowards(5, 5, 0), 5);
  double x = 0.7;
  // The gap of 0.6 takes nine steps of 0.07, the ninth being the short one that lands; the bound
  // of ten leaves one spare.
  for (int i = 0; i < 10 && x != 0.1; ++i) x = MoveTowards(x, 0.1, 0.07);
  EXPECT_EQ(x, 0.1);
}

TEST(MathScalar, MoveTowardsAngle) {
  // The gap is 20, less than the step, so the target is returned as written: 10, not 370.
  EXPECT_EQ(MoveTowardsAngle(350, 10, 30), 10);
  EXPECT_EQ(MoveTowardsAngle(350, 10, 5), 355);
  EXPECT_EQ(MoveTowardsAngle(10, 350, 5), 5);
  // 720.3 is only 0.3 away from 0 on the circle. Landing returns the target as given, two turns
  // included.
  EXPECT_EQ(MoveTowardsAngle(0, 720.3, 1), 720.3);
}

TEST(MathVector, MoveTowardsLandsExactly) {
  const Vec3 from(0.7, -3.3, 0.1);
  const Vec3 to(0.1, 1.1, 0.3);
  EXPECT_EQ(MoveTowards(from, to, 100), to);
  // The step is computed as the very distance to the target, the edge where rounding could leave
  // the result just short.
  EXPECT_EQ(MoveTowards(from, to, Distance(from, to)), to);
  const Vec3 half = MoveTowards(from, to, 1);
  EXPECT_NEAR(Distance(from, half), 1, 1e-12);
  EXPECT_NEAR(Distance(half, to), Distance(from, to) - 1, 1e-12);
  Vec3 p = from;
  // The distance is about 4.45, so 15 steps are enough; the cap of 100 only stops a run that never
  // lands.
  for (int i = 0; i < 100 && p != to; ++i) p = MoveTowards(p, to, 0.3);
  EXPECT_EQ(p, to);
  EXPECT_EQ(MoveTowards(to, to, 0), to);
}

// Two arguments and the wanted result, shared by the DeltaAngle and Repeat tables.
struct Case3 {
  double a, b, want;
};

// The result lies in (-180, 180], so a half turn is +180 whichever way it is asked. From -1e6 to
// 1e6 is 2000000 degrees, which leaves 200 after whole turns and so becomes -160.
TEST(MathScalar, DeltaAngleTable) {
  const std::vector<Case3> cases = {
      {0, 90, 90},    {0, 270, -90},  {10, 350, -20},    {350, 10, 20},   {0, 180, 180},
      {180, 0, 180},  {0, -180, 180}, {0, 540, 180},     {720, 0, 0},     {-30, 30, 60},
      {0, 181, -179}, {0, 179, 179},  {-1e6, 1e6, -160}, {45.5, 45.5, 0},
  };
  for (const Case3& c : cases) {
    const double d = DeltaAngle(c.a, c.b);
    EXPECT_NEAR(d, c.want, 1e-9) << "DeltaAngle(" << c.a << ", " << c.b << ")";
    EXPECT_GT(d, -180);
    EXPECT_LE(d, 180);
  }
}

// Repeat wraps into [0, length), negative values included: -1 with length 3 gives 2. For -1e-20
// and 360, adding the length would round to 360 itself, so the answer must be 0. A zero or
// negative length gives 0.
TEST(MathScalar, RepeatTable) {
  const std::vector<Case3> cases = {
      {5, 3, 2},        {-1, 3, 2}, {3, 3, 0},  {6, 3, 0},          {-3, 3, 0},    {7.5, 2.5, 0},
      {-1e-20, 360, 0}, {2, 0, 0},  {2, -1, 0}, {370.5, 360, 10.5}, {0.5, 1, 0.5}, {1e15 + 2.5, 10, 2.5},
  };
  for (const Case3& c : cases) {
    const double r = Repeat(c.a, c.b);
    EXPECT_NEAR(r, c.want, 1e-12) << "Repeat(" << c.a << ", " << c.b << ")";
    EXPECT_FALSE(std::signbit(r));
    // A length of zero or less has no half-open range, so the upper bound is checked for positive
    // lengths only.
    if (c.b > 0) {
      EXPECT_LT(r, c.b);
    }
  }
  // NaN and infinity have no remainder, so they give 0 and do not spread NaN into the caller.
  EXPECT_EQ(Repeat(NAN, 3), 0);
  EXPECT_EQ(Repeat(kInfinity, 3), 0);
}

TEST(MathScalar, WrapAngle360Table) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 0}, {-0.0, 0}, {360, 0}, {-90, 270}, {720.5, 0.5}, {-1e-20, 0}, {359.5, 359.5}, {-360, 0},
  };
  for (const auto& [in, want] : cases) {
    const double w = WrapAngle360(in);
    EXPECT_EQ(w, want) << "WrapAngle360(" << in << ")";
    // -0.0 equals 0 in the comparison above, so its sign needs this check of its own.
    EXPECT_FALSE(std::signbit(w));
  }
}

// The weight is t * t * (3 - 2 * t) with t clamped to 0 to 1. At t = 0.25 that is 0.0625 * 2.5 =
// 0.15625, giving 1.5625 from 0 to 10 and 8.4375 from 10 to 0.
TEST(MathScalar, SmoothStepTable) {
  struct Case {
    double a, b, t, want;
  };
  const std::vector<Case> cases = {
      {0, 10, 0, 0},  {0, 10, 1, 10},        {0, 10, 0.5, 5},      {0, 10, 0.25, 1.5625}, {0, 10, -1, 0},
      {0, 10, 2, 10}, {10, 0, 0.25, 8.4375}, {-2, 2, 0.75, 1.375}, {3, 3, 0.4, 3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SmoothStep(c.a, c.b, c.t), c.want, 1e-12)
        << "SmoothStep(" << c.a << ", " << c.b << ", " << c.t << ")";
  }
}

TEST(MathScalar, LerpsClampAndInverseLerp) {
  EXPECT_EQ(Lerp(2, 6, -1), 2);
  EXPECT_EQ(Lerp(2, 6, 0.25), 3);
  EXPECT_EQ(Lerp(2, 6, 5), 6);
  EXPECT_EQ(LerpUnclamped(2, 6, 2), 10);
  EXPECT_EQ(InverseLerp(2, 6, 3), 0.25);
  EXPECT_EQ(InverseLerp(2, 6, 100), 1);
  // The ends may be in falling order: (3 - 6) / (2 - 6) = 0.75.
  EXPECT_EQ(InverseLerp(6, 2, 3), 0.75);
  EXPECT_EQ(InverseLerp(4, 4, 4), 0);
  // Equal ends would divide by zero; the answer is 0 wherever the value lies.
  EXPECT_EQ(InverseLerp(4, 4, 9), 0);
  EXPECT_NEAR(LerpAngle(350, 10, 0.5), 360, 1e-12);
  EXPECT_NEAR(LerpAngle(10, 350, 0.5), 0, 1e-12);
  // t is clamped to 1, and the short way from 10 to 350 is -20, so the result is -10. Like the 360
  // above, it is not wrapped.
  EXPECT_NEAR(LerpAngle(10, 350, 2), 350 - 360, 1e-12);
  EXPECT_EQ(Lerp(Vec3(0, 0, 0), Vec3(2, 4, 6), 1.5), Vec3(2, 4, 6));
  EXPECT_EQ(LerpUnclamped(Vec3(0, 0, 0), Vec3(2, 4, 6), -0.5), Vec3(-1, -2, -3));
}

TEST(MathScalar, ClampSignApproximatelyPingPong) {
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-5, 0, 3), 0);
  EXPECT_EQ(Clamp01(0.4), 0.4);
  EXPECT_EQ(ClampInt(7, -2, 4), 4);
  EXPECT_EQ(ClampInt(-7, -2, 4), -2);
  // Zero counts as positive, so Sign returns 1 or -1 here and not 0.
  EXPECT_EQ(Sign(0), 1);
  EXPECT_EQ(Sign(-0.0), 1);
  EXPECT_EQ(Sign(-1e-300), -1);
  EXPECT_EQ(Sign(7), 1);
  EXPECT_TRUE(Approximately(0, 0));
  // The tolerance grows with the size of the values: 0.5 is close enough at a million and 2 is
  // not, while near zero even 1e-12 counts as different.
  EXPECT_TRUE(Approximately(1e6, 1e6 + 0.5));
  EXPECT_FALSE(Approximately(1e6, 1e6 + 2));
  EXPECT_TRUE(Approximately(0.1 + 0.2, 0.3));
  EXPECT_FALSE(Approximately(0, 1e-12));
  EXPECT_NEAR(PingPong(0.5, 2), 0.5, 1e-12);
  // With length 2 the value climbs to 2 and then comes back, so 3 gives 1 and 4 gives 0.
  EXPECT_NEAR(PingPong(3, 2), 1, 1e-12);
  EXPECT_NEAR(PingPong(4, 2), 0, 1e-12);
  EXPECT_NEAR(PingPong(-0.5, 2), 0.5, 1e-12);
  EXPECT_EQ(PingPong(3, 0), 0);
}

// ---- vectors ----

TEST(MathVector, ProjectOnPlaneTable) {
  struct Case {
    Vec3 v, normal, want;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, kVecUp, {1, 0, 3}},    {{1, 2, 3}, {0, -5, 0}, {1, 0, 3}},  // length and sign of the normal
                                                                              // do not matter
      {{1, 2, 3}, kVecZero, {1, 2, 3}},                                       // no plane: unchanged
      {{1, 1, 0}, {1, 1, 0}, {0, 0, 0}}, {{2, 0, 0}, {1, 1, 0}, {1, -1, 0}}, {{0, 0, 4}, kVecUp, {0, 0, 4}},
  };
  for (const Case& c : cases) {
    const Vec3 p = ProjectOnPlane(c.v, c.normal);
    ExpectVecNear(p, c.want, 1e-12);
    if (c.normal != kVecZero) {
      EXPECT_NEAR(Dot(p, c.normal), 0, 1e-12);
    }
  }
  ExpectVecNear(Project({2, 3, 0}, {10, 0, 0}), {2, 0, 0}, 1e-12);
  // A zero direction has nothing to project on, so the projection is zero, whereas ProjectOnPlane
  // leaves its vector unchanged.
  EXPECT_EQ(Project({2, 3, 0}, kVecZero), kVecZero);
}

TEST(MathVector, NormalizedClampMagnitudeAndAngles) {
  ExpectVecNear(Normalized({3, 0, 4}), {0.6, 0, 0.8}, 1e-15);
  EXPECT_EQ(Normalized(kVecZero), kVecZero);
  // Too short for a reliable direction, so it is treated as zero; a NaN component gives zero as
  // well.
  EXPECT_EQ(Normalized({1e-14, 0, 0}), kVecZero);
  EXPECT_EQ(Normalized({NAN, 1, 0}), kVecZero);
  // Squaring 1e300 overflows to infinity, so the length cannot come from a plain sum of squares.
  ExpectVecNear(Normalized({1e300, 1e300, 0}), {std::sqrt(0.5), std::sqrt(0.5), 0}, 1e-15);

  ExpectVecNear(ClampMagnitude({30, 40, 0}, 5), {3, 4, 0}, 1e-12);
  EXPECT_EQ(ClampMagnitude({3, 4, 0}, 10), Vec3(3, 4, 0));
  // A negative limit acts as zero and does not flip the vector.
  EXPECT_EQ(ClampMagnitude({3, 4, 0}, -1), kVecZero);

  EXPECT_NEAR(Angle(kVecForward, kVecRight), 90, 1e-12);
  EXPECT_NEAR(Angle(kVecForward, {0, 0, -3}), 180, 1e-12);
  // The cosine of 1e-9 radians rounds to 1, so an acos of the dot product would lose this angle.
  EXPECT_NEAR(Angle({1, 0, 0}, {1, 1e-9, 0}), 1e-9 * kRad2Deg, 1e-18);
  EXPECT_EQ(Angle(kVecZero, kVecUp), 0);
  // The sign follows the axis: forward to right is positive about up, the same sense as yaw.
  EXPECT_NEAR(SignedAngle(kVecForward, kVecRight, kVecUp), 90, 1e-12);
  EXPECT_NEAR(SignedAngle(kVecForward, kVecLeft, kVecUp), -90, 1e-12);
  // Signed angle agrees with yaw.
  EXPECT_NEAR(SignedAngle(kVecForward, Rotate(Euler(0, -35, 0), kVecForward), kVecUp), -35, 1e-9);

  EXPECT_EQ(Scale({1, 2, 3}, {4, 5, 6}), Vec3(4, 10, 18));
  EXPECT_EQ(Cross(kVecUp, kVecForward), kVecRight);
  EXPECT_EQ(Distance({1, 1, 1}, {4, 5, 1}), 5);
  EXPECT_EQ(SqrMagnitude({1, 2, 2}), 9);
}

}  // namespace
}  // namespace lw
