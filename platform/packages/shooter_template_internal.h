#pragma once
// What the shooter template's walker and camera share (shooter_character.cpp,
// shooter_camera.cpp): damping, headings, and what the walker's casts pass through.

#include "platform/core/math.h"
#include "platform/packages/casts_internal.h"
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

using packages_detail::CastPastOwn;

// What the walker's own casts pass through: its body and everything under its object.
inline auto OwnedBy(const Rigidbody* body, const GameObject& self) {
  return [body, &self](const RaycastHit& h) {
    return (body && h.rigidbody == body) || (h.gameObject && h.gameObject->IsDescendantOf(self));
  };
}

}  // namespace lw::shooter_detail
