/*
 * Moves a camera towards a point fixed in the target's own space and turns it to face the target,
 * one physics step at a time. Enabling it reads the distance, height and damping from the target's
 * CamStats, if there are usable ones. Each step then checks its inputs, eases position and
 * rotation, and lets an obstacle between target and wanted point override the eased position. The
 * pose is written once at the end, so an early return leaves the camera where it was.
 */
#include "game_b/flow/camera_smooth_follow.h"

#include <cmath>

namespace lw::game_b {

namespace {

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Room for every collider a camera line crosses in a busy street; more only grows the buffer once.
constexpr size_t kHitCapacity = 16;

}  // namespace

void CamStats::Describe(ClassBuilder<CamStats>& c) {
  c.Field("distance", &CamStats::distance).Field("height", &CamStats::height);
  c.Field("rotationDamping", &CamStats::rotationDamping).Field("heightDamping", &CamStats::heightDamping);
}

void CameraSmoothFollow::Describe(ClassBuilder<CameraSmoothFollow>& c) {
  c.Field("target", &CameraSmoothFollow::target)
      .Field("distance", &CameraSmoothFollow::distance)
      .Field("height", &CameraSmoothFollow::height)
      .Field("damping", &CameraSmoothFollow::damping);
  c.Field("smoothRotation", &CameraSmoothFollow::smoothRotation)
      .Field("followBehind", &CameraSmoothFollow::followBehind)
      .Field("rotationDamping", &CameraSmoothFollow::rotationDamping)
      .Field("followStats", &CameraSmoothFollow::followStats)
      .Field("obstacleMask", &CameraSmoothFollow::obstacleMask);
}

void CameraSmoothFollow::OnCreate() {
  hits_.reserve(kHitCapacity);
}

// The stats are copied here only, so a target assigned later, or changed stats, take effect at the
// next enable.
void CameraSmoothFollow::OnEnable() {
  Transform* t = target.get();
  // Cleared before the early returns so that the stats of a previous target are not kept.
  followStats = nullptr;
  if (!t) {
    // Reported on every enable (hence the Reset); the steps stay quiet until a target has come
    // and gone again.
    warnings_.Reset("no-target");
    warnings_.Warn(log(), "no-target",
                   "CameraSmoothFollow '{}': no target; the camera stays where it is until it gets one",
                   gameObject().Path());
    return;
  }
  warnings_.Reset("no-target");
  CamStats* stats = t->GetComponent<CamStats>();
  if (!stats) {
    log().Warn(
        "CameraSmoothFollow '{}': target '{}' has no CamStats; keeping distance {}, height {}, damping {}",
        gameObject().Path(), t->gameObject().Path(), distance, height, damping);
    return;
  }
  followStats = stats;
  const double taken[] = {stats->distance, stats->height, stats->heightDamping};
  // All three values are checked before the first is assigned, so one bad value cannot leave a
  // mixture of old and new settings. followStats stays set even then.
  if (!std::isfinite(taken[0]) || !std::isfinite(taken[1]) || !std::isfinite(taken[2])) {
    log().Warn(
        "CameraSmoothFollow '{}': the CamStats of '{}' hold a value that is not a number; keeping "
        "distance {}, height {}, damping {}",
        gameObject().Path(), t->gameObject().Path(), distance, height, damping);
    return;
  }
  distance = taken[0];
  height = taken[1];
  damping = taken[2];
}

bool CameraSmoothFollow::Blocked(const Transform& t, const Vec3& wanted, Vec3& hitPoint) {
  Physics* physics = Physics::Of(engine());
  if (!physics) return false;
  const Vec3 start = t.position();
  const Vec3 line = wanted - start;
  const double length = math::Magnitude(line);
  // Rejects a line too short to be divided by its length, and a length that is not a number.
  if (!(length > 1e-9)) return false;
  // The line starts inside the target, so the target's own body (a collider beside the start,
  // such as a tail boom) would otherwise block the view of itself.
  const GameObject& targetObject = t.gameObject();
  // Searched upwards because the target may be a child of the object that carries the body.
  const Rigidbody* ownBody = targetObject.GetComponentInParent<Rigidbody>();
  physics->RaycastAll(start, line / length, hits_, length, obstacleMask, TriggerQuery::Ignore);
  for (const RaycastHit& h : hits_) {
    // The null test matters: without it, a target with no body would match every collider that has
    // no body either, and walls would stop blocking.
    if (ownBody && h.rigidbody == ownBody) continue;
    // Covers what the body test misses, such as colliders under a target without a body, and the
    // camera's own colliders.
    if (h.gameObject &&
        (h.gameObject->IsDescendantOf(targetObject) || h.gameObject->IsDescendantOf(gameObject())))
      continue;
    hitPoint = h.point;
    return true;
  }
  return false;
}

void CameraSmoothFollow::OnPhysicsStep() {
  Transform* t = target.get();
  if (!t) {
    // Asking first avoids building the object's path on every step once the warning is out.
    if (!warnings_.warned("no-target"))
      warnings_.Warn(log(), "no-target",
                     "CameraSmoothFollow '{}': the target is gone; the camera stays where it is",
                     gameObject().Path());
    return;
  }
  warnings_.Reset("no-target");

  const double dt = time().dt();
  const Vec3 targetPos = t->position();
  // The offset is in the target's axes, so the point swings round as the target turns: distance 10
  // and height 3 give (0, 3, -10) behind it, or (0, 3, 10) in front.
  const Vec3 wanted = t->TransformPoint(Vec3(0, height, followBehind ? -distance : distance));
  // The share of the remaining gap closed in this step: 0.02 s at damping 5 closes a tenth. The
  // clamp to 1 keeps a long step from overshooting.
  const double moveFactor = math::Clamp01(dt * damping);
  const double turnFactor = math::Clamp01(dt * rotationDamping);
  // Checked before anything is written, because each step starts from the camera's own pose and a
  // bad value stored there would spoil all later steps.
  if (!Finite(wanted) || !Finite(targetPos) || !std::isfinite(moveFactor) || !std::isfinite(turnFactor)) {
    if (!warnings_.warned("bad-values"))
      warnings_.Warn(
          log(), "bad-values",
          "CameraSmoothFollow '{}': distance, height, damping or the target's pose is not a number; "
          "the camera holds still",
          gameObject().Path());
    return;
  }

  Transform& self = transform();
  const Quat current = self.rotation();
  Vec3 position = self.position() + (wanted - self.position()) * moveFactor;
  const Quat look = math::LookRotation(targetPos - position, t->up(), current);
  const Quat rotation = smoothRotation ? math::Slerp(current, look, turnFactor) : look;
  Vec3 hit;
  // The line to the wanted point is tested, not the one to the eased position. A blocked camera
  // goes to the hit point at once, without easing, and eases out again from there when the line is
  // clear.
  if (Blocked(*t, wanted, hit)) position = hit;
  self.SetPositionAndRotation(position, rotation);
}

}  // namespace lw::game_b
