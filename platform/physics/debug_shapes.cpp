/*
 * Draws physics state as coloured lines for the debug-draw sink. Contact points come straight from
 * the physics subsystem and are drawn first; colliders and wheels come from one walk over the
 * active scene, which skips inactive and dying objects and picks components by dynamic cast. Box,
 * sphere and capsule shapes are worked out from the component fields and the transform rather than
 * read back from Bullet, so they show what the fields ask for at the moment of drawing. No state
 * is kept here between calls.
 */
#include "platform/physics/debug_shapes.h"

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/debug_draw.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace {

Color ColourOf(const Collider& c) {
  if (c.isTrigger) return Color{0.2f, 0.9f, 0.9f, 1};
  const Rigidbody* rb = c.attachedRigidbody();
  if (!rb) return Color{0.55f, 0.75f, 0.45f, 1};
  return rb->isKinematic ? Color{0.35f, 0.55f, 1, 1} : Color{1, 0.6f, 0.15f, 1};
}

void DrawCollider(DebugDraw& d, const Collider& c) {
  const Transform& t = c.transform();
  const Color colour = ColourOf(c);
  const Vec3 scale = t.lossyScale();
  const Vec3 at = t.TransformPoint(c.center);
  // A sphere has one radius, so the largest scale in size stands for the three: a scale of (1, -3,
  // 2) gives 3.
  const double widest = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
  switch (c.kind()) {
    case ColliderKind::Box:
      d.Box(at, math::Scale(static_cast<const BoxCollider&>(c).size, glm::abs(scale)), t.rotation(), colour,
            DebugDraw::kColliders);
      break;
    case ColliderKind::Sphere:
      d.Sphere(at, static_cast<const SphereCollider&>(c).radius * widest, colour, DebugDraw::kColliders);
      break;
    case ColliderKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      // A direction outside 0..2 is drawn along y, the same fallback BuildShape uses, and it also
      // keeps the index below in range.
      const int axis = cap.direction >= 0 && cap.direction <= 2 ? cap.direction : 1;
      Vec3 dir(0, 0, 0);
      dir[axis] = 1;
      const Vec3 along = t.TransformDirection(dir);
      // The height includes both caps, so half is the distance from the middle to a cap's centre:
      // height 2 and radius 0.5 at scale 1 give 0.5. A height under two radii gives 0 and the two
      // spheres coincide.
      const double r = cap.radius * widest, half = std::max(0.0, cap.height * std::abs(scale[axis]) / 2 - r);
      const Vec3 a = at + along * half, b = at - along * half;
      d.Sphere(a, r, colour, DebugDraw::kColliders);
      d.Sphere(b, r, colour, DebugDraw::kColliders);
      // The cross product needs a helper axis that is not parallel to the capsule. Up serves until
      // the capsule is within about 26 degrees of vertical, then right takes over.
      const Vec3 side = math::Normalized(math::Cross(along, std::abs(along.y) < 0.9 ? kVecUp : kVecRight));
      const Vec3 other = math::Cross(along, side);
      for (const Vec3& o : {side, -side, other, -other}) d.Line(a + o * r, b + o * r, colour, DebugDraw::kColliders);
      break;
    }
    case ColliderKind::Mesh: {
      const Bounds b = c.bounds();
      d.Box(b.center, b.size(), kQuatIdentity, colour, DebugDraw::kColliders);
      break;
    }
  }
}

void DrawWheel(DebugDraw& d, const WheelCollider& w) {
  const Transform& t = w.transform();
  const Vec3 top = t.position(), down = -t.up();
  const double reach = w.radius + w.suspensionDistance;
  d.Line(top, top + down * reach, Color{1, 1, 1, 1}, DebugDraw::kWheels);
  Vec3 centre;
  Quat rotation;
  w.GetWorldPose(centre, rotation);
  // The wheel's rim in its rolling plane.
  const Vec3 ahead = math::Rotate(rotation, kVecForward), up = math::Rotate(rotation, kVecUp);
  constexpr int kSegments = 16;
  for (int i = 0; i < kSegments; ++i) {
    const double a0 = 2 * M_PI * i / kSegments, a1 = 2 * M_PI * (i + 1) / kSegments;
    d.Line(centre + (ahead * std::cos(a0) + up * std::sin(a0)) * w.radius,
           centre + (ahead * std::cos(a1) + up * std::sin(a1)) * w.radius, Color{0.9f, 0.9f, 0.2f, 1},
           DebugDraw::kWheels);
  }
  WheelHit hit;
  if (w.GetGroundHit(hit)) {
    const Color red{1, 0.2f, 0.2f, 1};
    d.Line(hit.point - Vec3(0.15, 0, 0), hit.point + Vec3(0.15, 0, 0), red, DebugDraw::kWheels);
    d.Line(hit.point - Vec3(0, 0, 0.15), hit.point + Vec3(0, 0, 0.15), red, DebugDraw::kWheels);
    // The suspension's compression as a bar from the top: the longer, the more compressed.
    const double compression = std::clamp(reach - math::Distance(top, hit.point), 0.0, w.suspensionDistance);
    // With radius 0.3, suspension distance 0.2 and a contact 0.4 below the top, reach is 0.5 and
    // the bar is 0.1 long.
    d.Line(top + t.right() * 0.1, top + t.right() * 0.1 + down * compression, red, DebugDraw::kWheels);
  }
}

}  // namespace

void DrawPhysicsDebug(Engine& engine, DebugDraw& draw, bool colliders, bool contacts, bool wheels) {
  if (contacts)
    if (Physics* physics = Physics::Of(engine))
      physics->ForEachContactPoint([&draw](const Vec3& p, const Vec3& n) {
        const Color c{1, 0.1f, 0.8f, 1};
        draw.Line(p, p + n * 0.4, c, DebugDraw::kContacts);
        draw.Line(p - Vec3(0.08, 0, 0), p + Vec3(0.08, 0, 0), c, DebugDraw::kContacts);
        draw.Line(p - Vec3(0, 0, 0.08), p + Vec3(0, 0, 0.08), c, DebugDraw::kContacts);
      });
  // With contacts alone asked for, the walk over the scene is spared.
  if (!colliders && !wheels) return;
  engine.activeScene().ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy() || o.isDying()) return;
    for (const auto& comp : o.components()) {
      if (colliders)
        if (const auto* c = dynamic_cast<const Collider*>(comp.get()); c && c->isActiveAndEnabled()) DrawCollider(draw, *c);
      if (wheels)
        if (const auto* w = dynamic_cast<const WheelCollider*>(comp.get()); w && w->isActiveAndEnabled()) DrawWheel(draw, *w);
    }
  });
}

}  // namespace lw
