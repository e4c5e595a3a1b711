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
double Clamp(double v, double lo, double hi);
double Clamp01(double v);
int ClampInt(int v, int lo, int hi);
double Lerp(double a, double b, double t);           // t clamped to [0, 1]
double LerpUnclamped(double a, double b, double t);
double InverseLerp(double a, double b, double v);    // clamped to [0, 1]; a == b gives 0
double LerpAngle(double a, double b, double t);      // the short way round, t clamped
double MoveTowards(double current, double target, double maxDelta);  // lands exactly on target
double MoveTowardsAngle(double current, double target, double maxDelta);
double Repeat(double t, double length);              // t wrapped into [0, length)
double PingPong(double t, double length);
double DeltaAngle(double current, double target);    // shortest difference, in (-180, 180]
double SmoothStep(double a, double b, double t);     // s = 3t^2 - 2t^3 on t clamped; a + (b - a) s
double Sign(double v);                               // 1 for v >= 0, else -1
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
double Magnitude(const Vec3& v);
double SqrMagnitude(const Vec3& v);
Vec3 Normalized(const Vec3& v);                      // (near) zero gives zero
double Distance(const Vec3& a, const Vec3& b);
double Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
Vec3 Lerp(const Vec3& a, const Vec3& b, double t);   // t clamped
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, double t);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, double maxDistance);  // lands exactly
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);  // zero normal gives v
Vec3 Project(const Vec3& v, const Vec3& onNormal);
Vec3 ClampMagnitude(const Vec3& v, double maxLength);
double Angle(const Vec3& from, const Vec3& to);      // unsigned, degrees; zero vectors give 0
double SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
Vec3 Scale(const Vec3& a, const Vec3& b);            // component-wise product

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
Quat Lerp(const Quat& a, const Quat& b, double t);   // normalised, t clamped
Quat RotateTowards(const Quat& from, const Quat& to, double maxDegrees);  // lands exactly
double Angle(const Quat& a, const Quat& b);          // degrees in [0, 180]
Quat Inverse(const Quat& q);
Quat Normalized(const Quat& q);                      // zero gives identity
Vec3 Rotate(const Quat& q, const Vec3& v);

}  // namespace math
}  // namespace lw
