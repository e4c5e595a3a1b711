/*
 * Moves the camera once per physics step toward a point offset from the target's anchor and turns
 * it to look at that anchor. Enabling copies the framing from the target's KAVO_CamStats into the
 * camera's own fields, so the target has to be set before the component is enabled for its framing
 * to be taken. Each step then blends position and rotation from the current pose, and Blocked may
 * replace the blended position with a point on an obstacle.
 */
#include "game_a/camera/smooth_follow.h"

#include <cmath>

namespace lw::game_a {

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Room for every collider a camera line crosses among the harbour's stacks; more grows it once.
constexpr size_t kHitCapacity = 16;

}  // namespace

void KAVO_CamStats::Describe(ClassBuilder<KAVO_CamStats>& c) {
  c.Field("distance", &KAVO_CamStats::distance).Field("height", &KAVO_CamStats::height);
  c.Field("rotationDamping", &KAVO_CamStats::rotationDamping).Field("heightDamping", &KAVO_CamStats::heightDamping);
}

void KAVO_CameraSmoothFollow::OnCreate() { hits_.reserve(kHitCapacity); }

void KAVO_CameraSmoothFollow::OnEnable() {
  // Cleared before the early returns, so the stats of a previous target are not left behind.
  followStats = nullptr;
  GameObject* t = target.get();
  if (!t) return;  // nothing to follow yet; the steps do nothing until a target comes
  KAVO_CamStats* stats = t->GetComponent<KAVO_CamStats>();
  if (!stats) {
    log().Warn("KAVO_CameraSmoothFollow '{}': anchor '{}' has no KAVO_CamStats; keeping distance {}, height {}, "
               "damping {}",
               gameObject().Path(), t->Path(), distance, height, damping);
    return;
  }
  followStats = stats;
  // All three values are checked before the first is copied: the framing is taken whole or not at
  // all.
  if (!std::isfinite(stats->distance) || !std::isfinite(stats->height) || !std::isfinite(stats->heightDamping)) {
    log().Warn("KAVO_CameraSmoothFollow '{}': the KAVO_CamStats of '{}' hold a value that is not a number; keeping "
               "distance {}, height {}, damping {}",
               gameObject().Path(), t->Path(), distance, height, damping);
    return;
  }
  distance = stats->distance;
  height = stats->height;
  damping = stats->heightDamping;
}

bool KAVO_CameraSmoothFollow::Blocked(const Transform& anchor, const Vec3& wanted, Vec3& hitPoint) {
  Physics* physics = Physics::Of(engine());
  if (!physics) return false;
  const Vec3 start = anchor.position();
  const Vec3 line = wanted - start;
  const double length = math::Magnitude(line);
  // The negated form also catches a NaN length; a length near zero would spoil the division that
  // makes the ray's direction.
  if (!(length > 1e-9)) return false;
  // The anchor sits inside its vehicle: the vehicle's own hull would otherwise hide it from itself.
  const Rigidbody* ownBody = anchor.gameObject().GetComponentInParent<Rigidbody>();
  const GameObject* ownRoot = ownBody ? &ownBody->gameObject() : &anchor.gameObject();
  physics->RaycastAll(start, line / length, hits_, length, kObstacleMask, TriggerQuery::Ignore);
  for (const RaycastHit& h : hits_) {
    if (ownBody && h.rigidbody == ownBody) continue;
    if (h.gameObject && (h.gameObject->IsDescendantOf(*ownRoot) || h.gameObject->IsDescendantOf(gameObject())))
      continue;
    hitPoint = h.point;
    return true;
  }
  return false;
}

void KAVO_CameraSmoothFollow::OnPhysicsStep() {
  GameObject* t = target.get();
  if (!t) return;
  const Transform& anchor = t->transform();
  const double dt = time().dt();
  const Vec3 anchorPos = anchor.position();
  // With height 3 and distance 3 this is (0, 3, -3) in the anchor's axes when following behind,
  // (0, 3, 3) otherwise.
  const Vec3 wanted = anchor.TransformPoint(Vec3(0, height, followBehind ? -distance : distance));
  // A share of the remaining gap: damping 5 at a 0.02 s step gives 0.1, a tenth of the way. The
  // clamp prevents overshoot, as 60 * 0.02 = 1.2 becomes 1.
  const double move = math::Clamp01(dt * damping);
  const double turn = math::Clamp01(dt * rotationDamping);
  // Tested before the pose is written: a NaN blended into it would be the starting point of the
  // next step.
  if (!Finite(wanted) || !Finite(anchorPos) || !std::isfinite(move) || !std::isfinite(turn)) {
    warnings_.Warn(log(), "bad-values",
                   "KAVO_CameraSmoothFollow '{}': distance, height, damping or the anchor's pose is not a number; "
                   "the camera holds still",
                   gameObject().Path());
    return;
  }
  warnings_.Reset("bad-values");
  Transform& self = transform();
  const Quat current = self.rotation();
  Vec3 position = math::Lerp(self.position(), wanted, move);
  const Quat look = math::LookRotation(anchorPos - position, anchor.up(), current);
  const Quat rotation = smoothRotation ? math::Slerp(current, look, turn) : look;
  Vec3 hit;
  // The ray runs to the wanted point, not to the blended one, and a hit is taken without
  // smoothing; the next step blends on from the wall.
  if (Blocked(anchor, wanted, hit)) position = hit;
  self.SetPositionAndRotation(position, rotation);
}

void KAVO_CameraSmoothFollow::Describe(ClassBuilder<KAVO_CameraSmoothFollow>& c) {
  c.Field("target", &KAVO_CameraSmoothFollow::target)
      .Field("distance", &KAVO_CameraSmoothFollow::distance)
      .Field("height", &KAVO_CameraSmoothFollow::height)
      .Field("damping", &KAVO_CameraSmoothFollow::damping);
  c.Field("smoothRotation", &KAVO_CameraSmoothFollow::smoothRotation)
      .Field("followBehind", &KAVO_CameraSmoothFollow::followBehind)
      .Field("rotationDamping", &KAVO_CameraSmoothFollow::rotationDamping)
      .Field("followStats", &KAVO_CameraSmoothFollow::followStats);
}

}  // namespace lw::game_a
