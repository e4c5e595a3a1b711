#pragma once
// Vectors, rotations and the engine's math helpers. Double precision everywhere in the
// engine's API: the games compare positions after world/local round trips with tight
// tolerances. Bullet and the GPU get floats at their own boundary.
//
// Frame: x right, y up, z forward (left-handed). Angles in degrees unless a name says Rad.
// Euler angles (x pitch, y yaw, z roll) turn about the fixed z axis, then the fixed x axis,
// then the fixed y axis: q = Ry * Rx * Rz. Quaternions rotate vectors with the usual
// product (q * v); with this frame a positive yaw turns forward towards right.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {

using Vec2 = glm::dvec2;
using Vec3 = glm::dvec3;
using Vec4 = glm::dvec4;
using Quat = glm::dquat;
using Mat4 = glm::dmat4;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg2Rad = kPi / 180.0;
constexpr double kRad2Deg = 180.0 / kPi;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline const Vec3 kVecZero{0, 0, 0};
inline const Vec3 kVecOne{1, 1, 1};
inline const Vec3 kVecUp{0, 1, 0};
inline const Vec3 kVecDown{0, -1, 0};
inline const Vec3 kVecRight{1, 0, 0};
inline const Vec3 kVecLeft{-1, 0, 0};
inline const Vec3 kVecForward{0, 0, 1};
inline const Vec3 kVecBack{0, 0, -1};
inline const Quat kQuatIdentity{1, 0, 0, 0};  // glm order: w, x, y, z

namespace math {

// ---- scalars ----
inline double Clamp(double v, double lo, double hi);
// A tuning value a scene or a caller may have set to NaN or infinity: a finite one is clamped
// into [lo, hi] and stored in `out` (true); a non-finite one leaves `out` at its last good value
// (false), so the caller can warn.
inline bool TakeFinite(double in, double& out, double lo = -kInfinity, double hi = kInfinity) {
  if (!std::isfinite(in)) return false;
  out = Clamp(in, lo, hi);
  return true;
}
inline double Clamp01(double v);
inline int ClampInt(int v, int lo, int hi);
inline double Lerp(double a, double b, double t);    // t clamped to [0, 1]
inline double LerpUnclamped(double a, double b, double t);
inline double InverseLerp(double a, double b, double v);  // clamped to [0, 1]; a == b gives 0
double LerpAngle(double a, double b, double t);      // the short way round, t clamped
inline double MoveTowards(double current, double target, double maxDelta);  // lands exactly on target
double MoveTowardsAngle(double current, double target, double maxDelta);
double Repeat(double t, double length);              // t wrapped into [0, length)
double PingPong(double t, double length);
double DeltaAngle(double current, double target);    // shortest difference, in (-180, 180]
double SmoothStep(double a, double b, double t);     // s = 3t^2 - 2t^3 on t clamped; a + (b - a) s
inline double Sign(double v);                        // 1 for v >= 0, else -1
bool Approximately(double a, double b);
double WrapAngle360(double deg);                     // into [0, 360)

// Critically damped smoothing towards target with a velocity state (see the .cpp for the
// formula). smoothTime is floored at 1e-4; dt == 0 returns current and keeps velocity.
// maxSpeed limits the change per step to maxSpeed * smoothTime (no limit by default).
double SmoothDamp(double current, double target, double& velocity, double smoothTime, double dt,
                  double maxSpeed = kInfinity);
double SmoothDampAngle(double current, double target, double& velocity, double smoothTime, double dt,
                       double maxSpeed = kInfinity);
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, double smoothTime, double dt,
                double maxSpeed = kInfinity);

// ---- vectors ----
inline double Magnitude(const Vec3& v);
inline double SqrMagnitude(const Vec3& v);
inline Vec3 Normalized(const Vec3& v);               // (near) zero gives zero
inline double Distance(const Vec3& a, const Vec3& b);
inline double Dot(const Vec3& a, const Vec3& b);
inline Vec3 Cross(const Vec3& a, const Vec3& b);
inline Vec3 Lerp(const Vec3& a, const Vec3& b, double t);  // t clamped
inline Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, double t);
inline Vec3 MoveTowards(const Vec3& current, const Vec3& target, double maxDistance);  // lands exactly
inline Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);  // zero normal gives v
inline Vec3 Project(const Vec3& v, const Vec3& onNormal);
inline Vec3 ClampMagnitude(const Vec3& v, double maxLength);
double Angle(const Vec3& from, const Vec3& to);      // unsigned, degrees; zero vectors give 0
double SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
inline Vec3 Scale(const Vec3& a, const Vec3& b);     // component-wise product

// ---- rotations ----
Quat AngleAxis(double degrees, const Vec3& axis);    // zero axis gives identity
Quat Euler(const Vec3& degrees);                     // z, then x, then y (fixed axes)
Quat Euler(double x, double y, double z);
Vec3 EulerAngles(const Quat& q);                     // read back, each in [0, 360)
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
// A (near) zero forward gives `fallback`; forward parallel to up picks a stable up.
Quat LookRotation(const Vec3& forward, const Vec3& up = kVecUp, const Quat& fallback = kQuatIdentity);
Quat FromToRotation(const Vec3& from, const Vec3& to);
Quat Slerp(const Quat& a, const Quat& b, double t);  // t clamped, the short way
Quat SlerpUnclamped(const Quat& a, const Quat& b, double t);
inline Quat Lerp(const Quat& a, const Quat& b, double t);  // normalised, t clamped
Quat RotateTowards(const Quat& from, const Quat& to, double maxDegrees);  // lands exactly
double Angle(const Quat& a, const Quat& b);          // degrees in [0, 180]
inline Quat Inverse(const Quat& q);
inline Quat Normalized(const Quat& q);               // zero gives identity
inline Vec3 Rotate(const Quat& q, const Vec3& v);

// ---- the small helpers above, inline: hot paths (physics, wheels, characters) call them many
// times a step. The arithmetic is the one the rest of math.cpp sees (same operations in the same
// order; the build does not contract them into fused multiply-adds), so inlining changes no result.

namespace detail {
// Below this length a vector or quaternion has no usable direction.
inline constexpr double kTinyLength = 1e-12;
inline constexpr double kTinySqrLength = kTinyLength * kTinyLength;

inline double QuatDot(const Quat& a, const Quat& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double QuatLength(const Quat& q) {
  return std::sqrt(QuatDot(q, q));
}
inline Quat Negated(const Quat& q) {
  return Quat(-q.w, -q.x, -q.y, -q.z);
}
}  // namespace detail

inline double Clamp(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

inline double Clamp01(double v) {
  return Clamp(v, 0.0, 1.0);
}

inline int ClampInt(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

inline double Lerp(double a, double b, double t) {
  return a + (b - a) * Clamp01(t);
}

inline double LerpUnclamped(double a, double b, double t) {
  return a + (b - a) * t;
}

inline double InverseLerp(double a, double b, double v) {
  if (a == b) return 0.0;
  return Clamp01((v - a) / (b - a));
}

inline double MoveTowards(double current, double target, double maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

inline double Sign(double v) {
  return v >= 0.0 ? 1.0 : -1.0;
}

inline double Magnitude(const Vec3& v) {
  return std::sqrt(Dot(v, v));
}

inline double SqrMagnitude(const Vec3& v) {
  return Dot(v, v);
}

inline Vec3 Normalized(const Vec3& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return kVecZero;
  const double m = Magnitude(v);
  if (std::isinf(m)) {
    // Huge but finite vectors overflow the squared length; scale them down first.
    const Vec3 u = v / std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    return u / Magnitude(u);
  }
  if (!(m > detail::kTinyLength)) return kVecZero;
  return v / m;
}

inline double Distance(const Vec3& a, const Vec3& b) {
  return Magnitude(b - a);
}

inline double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline Vec3 Lerp(const Vec3& a, const Vec3& b, double t) {
  return LerpUnclamped(a, b, Clamp01(t));
}

inline Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, double t) {
  return a + (b - a) * t;
}

inline Vec3 MoveTowards(const Vec3& current, const Vec3& target, double maxDistance) {
  const Vec3 d = target - current;
  // Compare lengths, not squares, so a step of exactly Distance(current, target) lands.
  const double dist = Magnitude(d);
  if (dist == 0.0 || (maxDistance >= 0.0 && dist <= maxDistance)) return target;
  return current + d * (maxDistance / dist);
}

inline Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) {
  const double sqr = Dot(planeNormal, planeNormal);
  if (!(sqr > detail::kTinySqrLength)) return v;
  return v - planeNormal * (Dot(v, planeNormal) / sqr);
}

inline Vec3 Project(const Vec3& v, const Vec3& onNormal) {
  const double sqr = Dot(onNormal, onNormal);
  if (!(sqr > detail::kTinySqrLength)) return kVecZero;
  return onNormal * (Dot(v, onNormal) / sqr);
}

inline Vec3 ClampMagnitude(const Vec3& v, double maxLength) {
  if (!(maxLength > 0.0)) return kVecZero;
  const double sqr = Dot(v, v);
  if (sqr <= maxLength * maxLength) return v;
  return v * (maxLength / std::sqrt(sqr));
}

inline Vec3 Scale(const Vec3& a, const Vec3& b) {
  return Vec3(a.x * b.x, a.y * b.y, a.z * b.z);
}

inline Quat Lerp(const Quat& a, const Quat& b, double t) {
  const double u = Clamp01(t);
  const Quat nb = detail::QuatDot(a, b) < 0.0 ? detail::Negated(b) : b;
  return Normalized(
      Quat(a.w + (nb.w - a.w) * u, a.x + (nb.x - a.x) * u, a.y + (nb.y - a.y) * u, a.z + (nb.z - a.z) * u));
}

inline Quat Inverse(const Quat& q) {
  const double sqr = detail::QuatDot(q, q);
  if (!(sqr > detail::kTinySqrLength) || !std::isfinite(sqr)) return kQuatIdentity;
  return Quat(q.w / sqr, -q.x / sqr, -q.y / sqr, -q.z / sqr);
}

inline Quat Normalized(const Quat& q) {
  const double len = detail::QuatLength(q);
  if (!(len > detail::kTinyLength) || !std::isfinite(len)) return kQuatIdentity;
  return Quat(q.w / len, q.x / len, q.y / len, q.z / len);
}

inline Vec3 Rotate(const Quat& q, const Vec3& v) {
  return q * v;
}

}  // namespace math
}  // namespace lw
