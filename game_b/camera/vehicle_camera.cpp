/*
 * Places the camera once per frame, either on one of the vehicle's fixed views or behind the
 * vehicle on a smoothed chase line. The per-frame step handles the view key, then checks the
 * target and the view number, and only then hands over to one of the two view methods. The chase
 * view keeps its smoothing speeds in the fields xVelocity and yVelocity, which must survive from
 * frame to frame. A second behaviour aims one model part relative to another.
 */
#include "game_b/camera/vehicle_camera.h"

#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

namespace {

// The signed difference from `from` to `to` the shorter way round, in [-180, 180].
double ShortestDifference(double from, double to) {
  // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
  const double d = math::WrapAngle360(to - from);
  return d > 180 ? d - 360 : d;
}

}  // namespace

double PELMO_VehicleCamera::AdjustLineOfSight(const Vec3& from, const Vec3& direction) {
  Physics* physics = Physics::Of(engine());
  // The negated comparison also catches a distance that is not a number, so no ray is cast with
  // it.
  if (!physics || lineOfSightMask == 0 || !(distance > 0)) return distance;
  if (auto hit = physics->Raycast(from, direction, distance, lineOfSightMask)) return hit->distance;
  return distance;
}

void PELMO_VehicleCamera::NextView() {
  ++Switch;
  // With two fixed views the sequence is 0, 1, 2, 0.
  if (Switch > static_cast<int>(cameraSwitchView.size())) Switch = 0;
}

void PELMO_VehicleCamera::OnAfterFrame() {
  if (const Input* in = InputOf(engine()); in && in->GetKeyDown("C")) NextView();
  Transform* t = target.get();
  if (!t) {
    warnings_.Warn(log(), "no-target", "{}: the vehicle camera has no target; it stays where it is",
                   gameObject().name());
    return;
  }
  warnings_.Reset("no-target");
  const double dt = time().frameTime();
  // The number must be in range before it is used as an index below; the view list can have shrunk
  // since it was chosen.
  if (Switch < 0 || Switch > static_cast<int>(cameraSwitchView.size())) Switch = 0;
  if (Switch != 0) {
    if (const Transform* view = cameraSwitchView[static_cast<size_t>(Switch - 1)].get()) {
      FixedView(*view, dt);
      return;
    }
    warnings_.Warn(log(), "lost-view", "{}: fixed view {} is gone; back to the chase view", gameObject().name(),
                   Switch);
    // Control falls through to the chase view, so this frame still gets a camera pose.
    Switch = 0;
  }
  ChaseView(*t, dt);
}

void PELMO_VehicleCamera::FixedView(const Transform& view, double dt) {
  transform().SetPosition(view.position());
  // A frame of 0.02 s turns a tenth of the remaining way; from 0.2 s up the clamp makes the turn
  // complete instead of overshooting.
  const double f = std::clamp(kViewTurnRate * dt, 0.0, 1.0);
  transform().SetRotation(math::Lerp(transform().rotation(), view.rotation(), f));
}

void PELMO_VehicleCamera::ChaseView(const Transform& t, double dt) {
  const Vec3 own = transform().eulerAngles();
  const Vec3 followed = t.eulerAngles();
  constexpr double kUnlimited = kInfinity;
  // The goal is written as own angle plus shortest difference: from 350 towards 10 it is 370, so
  // the damping moves forward by 20 instead of back by 340.
  const double pitch =
      math::SmoothDamp(own.x, own.x + ShortestDifference(own.x, followed.x + Angle), xVelocity, smooth, dt, kUnlimited);
  const double yaw =
      math::SmoothDamp(own.y, own.y + ShortestDifference(own.y, followed.y), yVelocity, smooth, dt, kUnlimited);
  // Roll is fixed at zero, so the horizon stays level when the vehicle leans.
  transform().SetEulerAngles({pitch, yaw, 0});
  // Read after the new rotation is set, so that the camera sits exactly on the line it looks along
  // and the pivot stays centred.
  const Vec3 back = math::Rotate(transform().rotation(), Vec3{0, 0, -1});
  const Vec3 pivot = t.position() + Vec3{0, height, 0};
  transform().SetPosition(pivot + back * AdjustLineOfSight(pivot, back));
}

void PELMO_VehicleCamera::Describe(ClassBuilder<PELMO_VehicleCamera>& c) {
  c.Field("target", &PELMO_VehicleCamera::target)
      .Field("smooth", &PELMO_VehicleCamera::smooth)
      .Field("distance", &PELMO_VehicleCamera::distance)
      .Field("height", &PELMO_VehicleCamera::height)
      .Field("Angle", &PELMO_VehicleCamera::Angle)
      .Field("cameraSwitchView", &PELMO_VehicleCamera::cameraSwitchView)
      .Field("Switch", &PELMO_VehicleCamera::Switch)
      .Field("yVelocity", &PELMO_VehicleCamera::yVelocity)
      .Field("xVelocity", &PELMO_VehicleCamera::xVelocity);
  c.Op("NextView", &PELMO_VehicleCamera::NextView);
}

void PELMO_RearLookAt::OnFrame() {
  const Transform* t = target.get();
  if (!t) {
    warnings_.Warn(log(), "no-target", "{}: PELMO_RearLookAt has no target", gameObject().name());
    return;
  }
  // With a zero offset this points away from the target: own (0, 1, 0) and target (0, 0, 2) give
  // (0, 1, -2).
  const Vec3 look = transform().localPosition() - t->localPosition() + position;
  transform().SetLocalRotation(math::LookRotation(look, kVecUp, transform().localRotation()));
}

void PELMO_RearLookAt::Describe(ClassBuilder<PELMO_RearLookAt>& c) {
  c.Field("target", &PELMO_RearLookAt::target).Field("position", &PELMO_RearLookAt::position);
}

}  // namespace lw::game_b
