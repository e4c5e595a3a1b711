#pragma once
// Casts the packages share (car_controller.cpp, shooter_character.cpp, shooter_camera.cpp): sweeps
// that pass through the caster's own colliders, and how far a follow camera may stand from its
// target before something is in the way.

#include "platform/physics/physics.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <optional>

namespace lw::packages_detail {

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

// How far from `look` along `dir` (up to `length`) a follow camera may stand before a collider of
// `mask` is in the way: a sphere of `radius` (a ray for 0 or less) cast past the target's own
// colliders (those under its object and those of the body it sits on). Without physics: length.
inline double FollowClearance(Physics* physics, const Transform& target, const Vec3& look, double radius,
                              const Vec3& dir, double length, LayerMask mask) {
  if (!physics) return length;
  const Rigidbody* own = target.gameObject().GetComponentInParent<Rigidbody>();
  const GameObject& self = target.gameObject();
  auto isOwn = [&](const RaycastHit& h) {
    if (own && h.rigidbody == own) return true;
    return h.gameObject &&
           (h.gameObject->IsDescendantOf(self) || (own && h.gameObject->IsDescendantOf(own->gameObject())));
  };
  const auto hit = CastPastOwn(*physics, look, radius, dir, length, mask, isOwn);
  return hit ? std::clamp(hit->distance, 0.0, length) : length;
}

}  // namespace lw::packages_detail
