// The shooter template's orbit camera (see shooter_template.h).

#include "platform/input/input.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/shooter_template_internal.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/render/camera.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <algorithm>
#include <cmath>

namespace lw {

using shooter_detail::Blend;
using shooter_detail::HeadingOf;

namespace {

// At 90 the line of sight could run parallel to the kVecUp that Place hands to LookRotation,
// leaving no sideways direction to build a rotation from.
constexpr double kPitchLimit = 89;    // degrees either way: never straight up or down
constexpr double kFovSettled = 0.01;  // degrees: the field of view is back

}  // namespace

// Copies the settings into p_, which the placing code reads, so one can be changed at any time.
// The warning is given once and armed again when all values are good.
void ShooterCamera::PickUpFields() {
  bool bad = false;
  auto take = [&bad](double in, double& out, double lo, double hi) { bad |= !math::TakeFinite(in, out, lo, hi); };
  take(distance, p_.distance, 0, kInfinity);
  take(height, p_.height, -kInfinity, kInfinity);
  take(pivotHeight, p_.pivot, -kInfinity, kInfinity);
  take(shoulderOffset, p_.shoulder, -kInfinity, kInfinity);
  take(minPitch, p_.minPitch, -kPitchLimit, kPitchLimit);
  take(maxPitch, p_.maxPitch, -kPitchLimit, kPitchLimit);
  take(startPitch, p_.startPitch, -kPitchLimit, kPitchLimit);
  take(sensitivityX, p_.sensX, -kInfinity, kInfinity);
  take(sensitivityY, p_.sensY, -kInfinity, kInfinity);
  take(followDamping, p_.follow, -kInfinity, kInfinity);
  take(zoomDamping, p_.zoom, -kInfinity, kInfinity);
  take(returnDamping, p_.ret, -kInfinity, kInfinity);
  take(obstacleRadius, p_.radius, 0, kInfinity);
  take(aimDistance, p_.aimDistance, 0, kInfinity);
  take(aimShoulderOffset, p_.aimShoulder, -kInfinity, kInfinity);
  take(aimHeight, p_.aimHeight, -kInfinity, kInfinity);
  take(aimFieldOfView, p_.aimFov, -kInfinity, 179);
  // Clamp needs its limits in order: 60 and -20 become -20..60.
  if (p_.minPitch > p_.maxPitch) std::swap(p_.minPitch, p_.maxPitch);
  if (!bad)
    warnings_.Reset("fields");
  else if (!warnings_.warned("fields"))
    warnings_.Warn(log(), "fields", "shooter camera '{}': a value is not finite; the last good value is used",
                   gameObject().Path());
}

// Null also for a dying target or one whose position is not finite, so callers never place the
// camera by it.
Transform* ShooterCamera::LiveTarget() const {
  Transform* t = target.get();
  return t && !t->isDying() && shooter_detail::Finite(t->position()) ? t : nullptr;
}

// Takes effect at the next placing, which starts behind the new target without easing.
void ShooterCamera::SetTarget(Transform* t) {
  target = t;
  needSnap_ = true;
  targetCleared_ = t == nullptr;  // on purpose: no warning about it
  warnings_.Reset("no-target");
}

// Skips all easing but keeps the current yaw and pitch.
void ShooterCamera::Snap() {
  PickUpFields();
  if (Transform* t = LiveTarget()) Place(*t, 0, true);
}

// With movement off or no live target needSnap_ stays set, so the first placing later on still
// starts behind the target.
void ShooterCamera::OnEnable() {
  needSnap_ = true;
  PickUpFields();
  if (!cameraMovement) return;
  if (Transform* t = LiveTarget()) {
    BehindTarget(*t);
    Place(*t, 0, true);
  }
}

void ShooterCamera::BehindTarget(const Transform& t) {
  yaw_ = math::WrapAngle360(HeadingOf(t.forward(), yaw_));
  pitch_ = math::Clamp(p_.startPitch, p_.minPitch, p_.maxPitch);
}

// Sums up until ReadLook takes it. Each axis is checked by itself: a NaN let in would stay in yaw_
// or pitch_, which build on their own last values.
void ShooterCamera::AddLook(double x, double y) {
  if (std::isfinite(x)) lookX_ += x;
  if (std::isfinite(y)) lookY_ += y;
}

// Adds the axes of one source to the handed-over input: in the touch scheme TouchInput's alone,
// even when that subsystem is absent, otherwise Input's.
void ShooterCamera::ReadLook(double& x, double& y) {
  x = lookX_;
  y = lookY_;
  lookX_ = lookY_ = 0;
  Engine& e = engine();
  const VirtualButtons* vb = VirtualButtonsOf(e);
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  if (vb && vb->scheme() == ControlScheme::Touch) {
    if (const TouchInput* touch = TouchInputOf(e)) {
      if (!touchLookXAxis.empty()) x += finite(touch->GetAxis(touchLookXAxis));
      if (!touchLookYAxis.empty()) y += finite(touch->GetAxis(touchLookYAxis));
    }
  } else if (const Input* in = InputOf(e)) {
    if (!lookXAxis.empty()) x += finite(in->GetAxis(lookXAxis));
    if (!lookYAxis.empty()) y += finite(in->GetAxis(lookYAxis));
  }
}

void ShooterCamera::OnAfterFrame() {
  PickUpFields();
  if (!cameraMovement) {
    // Makes the next placing snap, so the camera does not glide across whatever the target covered
    // meanwhile. The look input is dropped too, or it would swing the view on resuming.
    paused_ = true;
    lookX_ = lookY_ = 0;
    return;
  }
  Transform* t = LiveTarget();
  if (!t) {
    lookX_ = lookY_ = 0;
    if (!targetCleared_)
      warnings_.Warn(log(), "no-target", "shooter camera '{}' has no target; it stays where it is",
                     gameObject().Path());
    return;
  }
  targetCleared_ = false;
  warnings_.Reset("no-target");
  // Comparing with followed_ also catches a target field set directly, without SetTarget.
  const bool newTarget = needSnap_ || followed_.get() != t;
  if (newTarget) BehindTarget(*t);
  const double dt = time().dt();
  double x = 0, y = 0;
  ReadLook(x, y);  // read (and the handed-over input used up) every placing, turning or not
  // Input counts as an amount per frame, not a rate, so dt does not scale it: yaw 358 with x 2 and
  // sensitivity 3 gives 364, wrapped to 4.
  if (!newTarget && dt > 0) {
    yaw_ = math::WrapAngle360(yaw_ + x * p_.sensX);
    pitch_ += (invertY ? y : -y) * p_.sensY;
  }
  // Done even without turning, so limits changed at run time hold at once.
  pitch_ = math::Clamp(pitch_, p_.minPitch, p_.maxPitch);
  Place(*t, dt, newTarget || paused_);
}

double ShooterCamera::ClearDistance(const Transform& t, const Vec3& from, const Vec3& dir, double length) {
  return packages_detail::FollowClearance(Physics::Of(engine()), t, from, p_.radius, dir, length, obstacleMask);
}

void ShooterCamera::Place(Transform& t, double dt, bool snap) {
  const Vec3 wantedPivot = t.position() + kVecUp * p_.pivot;
  const double wantedDistance = aiming ? p_.aimDistance : p_.distance;
  const double wantedShoulder = aiming ? p_.aimShoulder : p_.shoulder;
  const double wantedHeight = aiming ? p_.aimHeight : p_.height;
  // Easing from a pivot that is not finite would never recover, so it starts afresh.
  if (snap || !shooter_detail::Finite(pivot_)) {
    pivot_ = wantedPivot;
    dist_ = wantedDistance;
    shoulder_ = wantedShoulder;
    height_ = wantedHeight;
  } else {
    pivot_ = math::Lerp(pivot_, wantedPivot, Blend(p_.follow, dt));
    // One share for all three keeps distance, shoulder and height in step while aiming starts or
    // ends.
    const double zoom = Blend(p_.zoom, dt);
    dist_ = math::Lerp(dist_, wantedDistance, zoom);
    shoulder_ = math::Lerp(shoulder_, wantedShoulder, zoom);
    height_ = math::Lerp(height_, wantedHeight, zoom);
  }

  const Quat orbit = math::Euler(pitch_, yaw_, 0);
  const Vec3 wanted = pivot_ + math::Rotate(orbit, Vec3(shoulder_, height_, -dist_));
  // The look point shares the shoulder offset but not the height, so height tilts the view: height
  // 1 at distance 4 looks about 14 degrees below the orbit's forward.
  const Vec3 look = pivot_ + math::Rotate(orbit, Vec3(shoulder_, 0, 0));
  const Quat rot = math::LookRotation(look - wanted, kVecUp, orbit);

  // A wall between the pivot and the camera pulls it in at once; it eases back out.
  const Vec3 offset = wanted - pivot_;
  const double length = math::Magnitude(offset);
  Vec3 camPos = wanted;
  if (length > 1e-6) {
    const Vec3 dir = offset / length;
    // Kept as an amount taken off the length, so zooming goes on underneath. With length 5 and 3
    // clear the shortfall is 2: a pull of 0.5 jumps to 2, while a pull of 3 eases towards 2.
    const double shortfall = length - ClearDistance(t, pivot_, dir, length);
    if (snap || shortfall > pullIn_)
      pullIn_ = shortfall;
    else
      pullIn_ = math::Lerp(pullIn_, shortfall, Blend(p_.ret, dt));
    // The length may have shrunk since the last frame: a pull of 3 on a length of 2 would put the
    // camera 1 beyond the pivot.
    pullIn_ = math::Clamp(pullIn_, 0, length);
    camPos = pivot_ + dir * (length - pullIn_);
  } else {
    pullIn_ = 0;
  }
  // The rotation comes from the unobstructed position, so being pulled in does not turn the view.
  transform().SetPositionAndRotation(camPos, rot);
  EaseFieldOfView(dt, snap);
  // Settled only here, so frames without a live target leave a pending snap pending.
  followed_ = &t;
  needSnap_ = false;
  paused_ = false;
}

void ShooterCamera::EaseFieldOfView(double dt, bool snap) {
  Camera* cam = GetComponent<Camera>();
  if (!cam) return;
  const double share = snap ? 1 : Blend(p_.zoom, dt);
  if (aiming && p_.aimFov > 0) {
    // The base is taken once per aim. Aiming again while the view still eases back keeps the first
    // base, not a half-zoomed value.
    if (!fovTaken_) {
      baseFov_ = cam->fieldOfView;
      fovTaken_ = true;
    }
    cam->fieldOfView = math::Lerp(cam->fieldOfView, p_.aimFov, share);
  } else if (fovTaken_) {
    double fov = math::Lerp(cam->fieldOfView, baseFov_, share);
    // Easing by shares only nears the base, so the last bit is closed exactly: 60.008 becomes 60.
    // After that the camera's field of view is left alone until the next aim.
    if (std::abs(fov - baseFov_) < kFovSettled) {
      fov = baseFov_;
      fovTaken_ = false;
    }
    cam->fieldOfView = fov;
  }
}

void ShooterCamera::Describe(ClassBuilder<ShooterCamera>& c) {
  using T = ShooterCamera;
  c.Field("target", &T::target).Field("distance", &T::distance).Field("height", &T::height);
  c.Field("pivotHeight", &T::pivotHeight).Field("shoulderOffset", &T::shoulderOffset);
  c.Field("minPitch", &T::minPitch).Field("maxPitch", &T::maxPitch).Field("startPitch", &T::startPitch);
  c.Field("sensitivityX", &T::sensitivityX)
      .Field("sensitivityY", &T::sensitivityY)
      .Field("invertY", &T::invertY);
  c.Field("lookXAxis", &T::lookXAxis).Field("lookYAxis", &T::lookYAxis);
  c.Field("touchLookXAxis", &T::touchLookXAxis).Field("touchLookYAxis", &T::touchLookYAxis);
  c.Field("followDamping", &T::followDamping).Field("zoomDamping", &T::zoomDamping);
  c.Field("returnDamping", &T::returnDamping).Field("obstacleMask", &T::obstacleMask);
  c.Field("obstacleRadius", &T::obstacleRadius).Field("cameraMovement", &T::cameraMovement);
  c.Field("aiming", &T::aiming).Field("aimDistance", &T::aimDistance);
  c.Field("aimShoulderOffset", &T::aimShoulderOffset).Field("aimHeight", &T::aimHeight);
  c.Field("aimFieldOfView", &T::aimFieldOfView);
}

}  // namespace lw
