#include "platform/core/math.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace lw::math {

using detail::kTinyLength;
using detail::kTinySqrLength;
using detail::Negated;
using detail::QuatDot;
using detail::QuatLength;

namespace {

// Look directions shorter than this (squared) keep the caller's fallback rotation.
constexpr double kLookSqrLength = 1e-12;
// Pitch this close to +-90 degrees (measured as the size of the quaternion part that
// carries yaw + roll or yaw - roll) counts as gimbal lock: roll is folded into yaw.
constexpr double kGimbalLockSize = 1e-10;
// Up within about 1e-6 radians of forward cannot choose the roll.
constexpr double kParallelSqrSine = 1e-12;

constexpr double kSmoothTimeFloor = 1e-4;

// Any unit vector perpendicular to the unit vector v.
Vec3 AnyPerpendicular(const Vec3& v) {
  // Cross with an axis far from v (a unit vector has a component below 1/sqrt(3)), so the
  // product is never short.
  const Vec3 a = std::abs(v.x) < 0.57 ? kVecRight : (std::abs(v.y) < 0.57 ? kVecUp : kVecForward);
  return Normalized(Cross(v, a));
}

// 2 * atan2(|a - b|, |a + b|): the angle between unit 4-vectors, accurate near 0 and 90 degrees
// where acos of the dot product is not.
double QuatArc(const Quat& a, const Quat& b) {
  const Quat d(a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z);
  const Quat s(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z);
  return 2.0 * std::atan2(QuatLength(d), QuatLength(s));
}

}  // namespace

// ---- scalars ----

double LerpAngle(double a, double b, double t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}

double MoveTowardsAngle(double current, double target, double maxDelta) {
  const double delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

double Repeat(double t, double length) {
  if (!(length > 0.0) || !std::isfinite(t)) return 0.0;
  // fmod is exact, so large t keep their fraction; a tiny negative remainder can round up to
  // length itself, which wraps to 0.
  double r = std::fmod(t, length);
  if (r < 0.0) r += length;
  if (!(r < length)) r = 0.0;
  return r + 0.0;  // -0 becomes 0
}

double PingPong(double t, double length) {
  if (!(length > 0.0)) return 0.0;
  const double r = Repeat(t, length * 2.0);
  return length - std::abs(r - length);
}

double DeltaAngle(double current, double target) {
  double d = Repeat(target - current, 360.0);
  if (d > 180.0) d -= 360.0;
  return d;
}

double SmoothStep(double a, double b, double t) {
  const double u = Clamp01(t);
  const double s = u * u * (3.0 - 2.0 * u);
  return a + (b - a) * s;
}

bool Approximately(double a, double b) {
  const double tolerance =
      std::max(1e-6 * std::max(std::abs(a), std::abs(b)), std::numeric_limits<double>::epsilon() * 8.0);
  return std::abs(a - b) < tolerance;
}

double WrapAngle360(double deg) {
  return Repeat(deg, 360.0);
}

// A critically damped spring integrated with a rational approximation of exp(-w * dt):
//   T = max(1e-4, smoothTime), w = 2 / T, x = w * dt, k = 1 / (1 + x + 0.48 x^2 + 0.235 x^3)
//   c = current - target, its size clamped to maxSpeed * T (the target moves with it)
//   j = (v + w c) dt,  v' = (v - w j) k,  out = target' + (c + j) k
// A step that would carry the value past the original target stops on it with zero velocity.
double SmoothDamp(double current, double target, double& velocity, double smoothTime, double dt,
                  double maxSpeed) {
  if (!(dt > 0.0)) return current;
  const double t = std::max(kSmoothTimeFloor, smoothTime);
  const double w = 2.0 / t;
  const double x = w * dt;
  const double k = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
  const double maxChange = std::max(0.0, maxSpeed * t);
  const double c = Clamp(current - target, -maxChange, maxChange);
  const double movedTarget = current - c;
  const double j = (velocity + w * c) * dt;
  double v = (velocity - w * j) * k;
  double out = movedTarget + (c + j) * k;
  const double wanted = target - current;
  const double past = out - target;
  if ((wanted > 0.0 && past > 0.0) || (wanted < 0.0 && past < 0.0)) {
    out = target;
    v = 0.0;
  }
  velocity = v;
  return out;
}

double SmoothDampAngle(double current, double target, double& velocity, double smoothTime, double dt,
                       double maxSpeed) {
  return SmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime, dt, maxSpeed);
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, double smoothTime, double dt,
                double maxSpeed) {
  if (!(dt > 0.0)) return current;
  const double t = std::max(kSmoothTimeFloor, smoothTime);
  const double w = 2.0 / t;
  const double x = w * dt;
  const double k = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
  const Vec3 c = ClampMagnitude(current - target, std::max(0.0, maxSpeed * t));
  const Vec3 movedTarget = current - c;
  const Vec3 j = (velocity + w * c) * dt;
  Vec3 v = (velocity - w * j) * k;
  Vec3 out = movedTarget + (c + j) * k;
  if (Dot(target - current, out - target) > 0.0) {
    out = target;
    v = kVecZero;
  }
  velocity = v;
  return out;
}

// ---- vectors ----

double Angle(const Vec3& from, const Vec3& to) {
  if (!(Dot(from, from) > kTinySqrLength) || !(Dot(to, to) > kTinySqrLength)) return 0.0;
  // atan2 of |cross| and dot stays accurate for nearly parallel and opposite vectors.
  return std::atan2(Magnitude(Cross(from, to)), Dot(from, to)) * kRad2Deg;
}

double SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
  return Angle(from, to) * Sign(Dot(axis, Cross(from, to)));
}

// ---- rotations ----

Quat AngleAxis(double degrees, const Vec3& axis) {
  const Vec3 n = Normalized(axis);
  if (n == kVecZero) return kQuatIdentity;
  const double half = degrees * kDeg2Rad * 0.5;
  const double s = std::sin(half);
  return Quat(std::cos(half), n.x * s, n.y * s, n.z * s);
}

Quat Euler(const Vec3& degrees) {
  return Euler(degrees.x, degrees.y, degrees.z);
}

Quat Euler(double x, double y, double z) {
  return AngleAxis(y, kVecUp) * AngleAxis(x, kVecRight) * AngleAxis(z, kVecForward);
}

// With q = Ry(y) * Rx(x) * Rz(z) and half angles a = x/2, b = y/2, g = z/2:
//   w + qx = (cos a + sin a) cos(b - g),  qy - qz = (cos a + sin a) sin(b - g)
//   w - qx = (cos a - sin a) cos(b + g),  qy + qz = (cos a - sin a) sin(b + g)
// For x in [-90, 90] both factors are >= 0, so their sizes give x and the two atan2 give
// y - z and y + z. This equals reading x = asin(-R12), y = atan2(R02, R22),
// z = atan2(R10, R11) off the rotation matrix, without asin's loss of precision near
// +-90 degrees. In gimbal lock only one of y - z, y + z is defined: z is 0 and y takes it.
Vec3 EulerAngles(const Quat& q) {
  const double p = std::hypot(q.w + q.x, q.y - q.z);  // cos a + sin a, scaled by |q|
  const double m = std::hypot(q.w - q.x, q.y + q.z);  // cos a - sin a, scaled by |q|
  const double len = std::hypot(p, m);
  if (!(len > kTinyLength) || !std::isfinite(len)) return kVecZero;

  const double x = 2.0 * std::atan2(p, m) - kPi * 0.5;
  double y = 0.0;
  double z = 0.0;
  if (m < kGimbalLockSize * len) {  // pitch +90: looking straight down
    y = 2.0 * std::atan2(q.y - q.z, q.w + q.x);
  } else if (p < kGimbalLockSize * len) {  // pitch -90: looking straight up
    y = 2.0 * std::atan2(q.y + q.z, q.w - q.x);
  } else {
    const double diff = std::atan2(q.y - q.z, q.w + q.x);  // (y - z) / 2
    const double sum = std::atan2(q.y + q.z, q.w - q.x);   // (y + z) / 2
    y = sum + diff;
    z = sum - diff;
  }
  return Vec3(WrapAngle360(x * kRad2Deg), WrapAngle360(y * kRad2Deg), WrapAngle360(z * kRad2Deg));
}

Quat LookRotation(const Vec3& forward, const Vec3& up, const Quat& fallback) {
  if (!(Dot(forward, forward) >= kLookSqrLength)) return fallback;
  const Vec3 z = Normalized(forward);
  if (z == kVecZero) return fallback;
  const Vec3 side = Cross(Normalized(up), z);
  if (!(Dot(side, side) >= kParallelSqrSine)) {
    // Up is zero or along forward: no roll is better than another, take the shortest turn
    // from the resting forward, which at least keeps forward exact and the result finite.
    return FromToRotation(kVecForward, z);
  }
  const Vec3 x = Normalized(side);
  const Vec3 y = Cross(z, x);
  return Normalized(glm::quat_cast(glm::dmat3(x, y, z)));
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
  const Vec3 f = Normalized(from);
  const Vec3 t = Normalized(to);
  if (f == kVecZero || t == kVecZero) return kQuatIdentity;
  const Vec3 c = Cross(f, t);
  const double d = Dot(f, t);
  if (d >= 0.0) {
    // (1 + d, c) is twice the half-way rotation; no cancellation while d >= 0.
    return Normalized(Quat(1.0 + d, c.x, c.y, c.z));
  }
  // Past 90 degrees 1 + d cancels: take the angle from atan2 and an axis made exactly
  // perpendicular to `from`, so even nearly opposite vectors land on `to`.
  Vec3 axis = c - f * Dot(c, f);
  if (!(Dot(axis, axis) > kTinySqrLength * 1e-4)) axis = AnyPerpendicular(f);
  axis = Normalized(axis);
  const double half = 0.5 * std::atan2(Magnitude(c), d);
  const double s = std::sin(half);
  return Quat(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

Quat Slerp(const Quat& a, const Quat& b, double t) {
  return SlerpUnclamped(a, b, Clamp01(t));
}

Quat SlerpUnclamped(const Quat& a, const Quat& b, double t) {
  const Quat na = Normalized(a);
  Quat nb = Normalized(b);
  if (QuatDot(na, nb) < 0.0) nb = Negated(nb);
  const double arc = QuatArc(na, nb);
  if (arc < 1e-9) {
    // Nearly equal: sin(arc) would divide noise by noise.
    const Quat l(na.w + (nb.w - na.w) * t, na.x + (nb.x - na.x) * t, na.y + (nb.y - na.y) * t,
                 na.z + (nb.z - na.z) * t);
    return Normalized(l);
  }
  const double s = std::sin(arc);
  const double wa = std::sin((1.0 - t) * arc) / s;
  const double wb = std::sin(t * arc) / s;
  return Normalized(
      Quat(na.w * wa + nb.w * wb, na.x * wa + nb.x * wb, na.y * wa + nb.y * wb, na.z * wa + nb.z * wb));
}

Quat RotateTowards(const Quat& from, const Quat& to, double maxDegrees) {
  const double angle = Angle(from, to);
  if (angle == 0.0) return to;
  const double t = maxDegrees / angle;
  if (t >= 1.0) return to;
  return SlerpUnclamped(from, to, t);
}

double Angle(const Quat& a, const Quat& b) {
  const Quat na = Normalized(a);
  Quat nb = Normalized(b);
  if (QuatDot(na, nb) < 0.0) nb = Negated(nb);
  // The rotation angle is twice the arc between the unit quaternions.
  return std::min(180.0, 2.0 * QuatArc(na, nb) * kRad2Deg);
}

}  // namespace lw::math
