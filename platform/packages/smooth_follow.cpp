/*
 * Keeps the object behind a target and turned towards it. No follow state is stored: the present
 * angle and height are read back from the object's own position, eased, and written out again.
 */
#include "platform/packages/smooth_follow.h"

#include <cmath>

namespace lw {

namespace {

// The share of the way an exponential follow at `rate` per second covers in dt seconds.
double Ease(double rate, double dt) { return rate > 0 ? 1 - std::exp(-rate * dt) : 1; }

}  // namespace

void SmoothFollow::OnAfterFrame() {
  Transform* t = target.get();
  if (!t) return;
  const double values[] = {distance, height, heightDamping, rotationDamping};
  // Checked before the transform is touched, since a NaN written to the position would be read
  // back next frame and never ease away.
  for (double v : values) {
    if (!std::isfinite(v)) {
      warnings_.Warn(log(), "bad-values", "SmoothFollow '{}': a field is not a number; the camera holds still",
                     gameObject().Path());
      return;
    }
  }
  warnings_.Reset("bad-values");
  const double dt = time().frameTime();
  Transform& self = transform();
  const Vec3 goal = t->position();
  const Vec3 f = t->forward();
  const double wantedYaw = std::atan2(f.x, f.z) * kRad2Deg;
  const Vec3 from = goal - self.position();
  // Straight above or below the target there is no direction to measure, so the wanted yaw applies
  // at once.
  const double currentYaw = (from.x != 0 || from.z != 0) ? std::atan2(from.x, from.z) * kRad2Deg : wantedYaw;
  const double yaw = math::LerpAngle(currentYaw, wantedYaw, Ease(rotationDamping, dt));
  const double y = math::Lerp(self.position().y, goal.y + height, Ease(heightDamping, dt));
  const double r = yaw * kDeg2Rad;
  // The level distance is not damped: yaw 90, distance 5 and a goal at x 10 give x 5.
  const Vec3 position{goal.x - std::sin(r) * distance, y, goal.z - std::cos(r) * distance};
  self.SetPositionAndRotation(position, math::LookRotation(goal - position, kVecUp, self.rotation()));
}

void SmoothFollow::Describe(ClassBuilder<SmoothFollow>& c) {
  c.Field("target", &SmoothFollow::target).Field("distance", &SmoothFollow::distance);
  c.Field("height", &SmoothFollow::height).Field("heightDamping", &SmoothFollow::heightDamping);
  c.Field("rotationDamping", &SmoothFollow::rotationDamping);
}

}  // namespace lw
