#pragma once
// What the shooter template's walker and camera share (shooter_character.cpp,
// shooter_camera.cpp): damping, headings and casts that pass through the caster's own colliders.

#include "platform/core/math.h"
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lw::shooter_detail {

inline bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Share of the way to close in dt at an exponential rate per second; 0 or less: all of it.
inline double Blend(double rate, double dt) {
  if (!(rate > 0)) return 1;
  return 1 - std::exp(-rate * std::max(dt, 0.0));
}

// The heading (degrees about the up axis, 0 along +z, 90 along +x) of a forward axis over the
// ground; `fallback` when it points (nearly) straight up or down.
inline double HeadingOf(const Vec3& forward, double fallback) {
  if (std::hypot(forward.x, forward.z) < 1e-6) return fallback;
  return std::atan2(forward.x, forward.z) * kRad2Deg;
}

// Level unit vectors of a heading.
inline Vec3 HeadingForward(double degrees) {
  const double r = degrees * kDeg2Rad;
  return {std::sin(r), 0, std::cos(r)};
}
inline Vec3 HeadingRight(double degrees) {
  const double r = degrees * kDeg2Rad;
  return {std::cos(r), 0, -std::sin(r)};
}

// The nearest hit of a sphere (a ray for radius 0 or less) swept from origin along dir, passing
// through whatever `own(hit)` says belongs to the caster: the next cast starts just past it (a
// cast never reports what contains or overlaps its start). Triggers are ignored.
template <class Own>
std::optional<RaycastHit> CastPastOwn(Physics& physics, const Vec3& origin, double radius, const Vec3& dir,
                                      double length, LayerMask mask, const Own& own) {
  constexpr double kStepIn = 1e-3;
  double travelled = 0;
  for (int i = 0; i < 4 && travelled < length; ++i) {
    const Vec3 from = origin + dir * travelled;
    const double rest = length - travelled;
    std::optional<RaycastHit> hit =
        radius > 0 ? physics.SphereCast(from, radius, dir, rest, mask, TriggerQuery::Ignore)
                   : physics.Raycast(from, dir, rest, mask, TriggerQuery::Ignore);
    if (!hit) return std::nullopt;
    if (!own(*hit)) {
      hit->distance += travelled;
      return hit;
    }
    travelled += hit->distance + kStepIn;
  }
  return std::nullopt;
}

}  // namespace lw::shooter_detail
