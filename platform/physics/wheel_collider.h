#pragma once
// Wheel colliders: a ray-cast wheel with a spring-damper suspension, a spinning wheel and a
// slip-based tyre, stepped inside every physics step (a simulation hook of the Physics subsystem).
//
// Put a WheelCollider on a child object of a Rigidbody's object. The wheel's object gives its
// frame: the suspension runs along its up axis, the tyre rolls along its forward axis (turned by
// steerAngle about up; positive steers right). The attachment point is `center` in that frame.
//
// Each physics step, for every wheel (all wheels of a body are solved together):
//   - a ray from the attachment point down the suspension, radius + suspensionDistance long,
//     finds the ground. The body's own colliders, triggers and surfaces steeper than 80 degrees
//     (against the wheel's up) are ignored.
//   - compression c (0 = fully extended, suspensionDistance = fully compressed) gives the spring
//     force spring * (c - targetPosition * suspensionDistance) plus damper * compression speed,
//     never pulling. That force times the cosine between suspension and ground normal is the
//     tyre's normal load.
//   - the wheel spins (angular velocity, inertia 0.5 * mass * radius^2) under motorTorque, under
//     brakeTorque plus wheelDampingRate * spin (both only ever stop the spin, never reverse it)
//     and under the tyre's torque -Fx * radius.
//   - slips are sliding speeds of the tyre over the ground, in units per second:
//       forward slip  = wheel surface speed (spin * radius) - ground speed along forwardDir
//       sideways slip = ground speed along sidewaysDir (the tyre sliding sideways)
//     Positive forward slip: the wheel spins faster than the ground passes (driving); negative:
//     slower (braking, locked: minus the speed). The values read back are what is left after
//     this step's tyre forces: near 0 while the tyre grips, the sliding speed while it skids.
//   - grip: a friction curve through (0, 0), (extremumSlip, extremumValue),
//     (asymptoteSlip, asymptoteValue), flat after, times stiffness, times the normal load, read at
//     the slip the step starts with (the forward one after this step's motor torque). It caps the
//     tyre's impulse for the step. A braked wheel holds: it gets the full extremum grip up to the
//     extremum slip, so a parked car stays put on a slope. Every tyre impulse is also capped at
//     what stops the contact sliding within the step (the body's and the wheel's inertia and
//     gravity's share of the step included), so very stiff or very high curves stay stable: they
//     just mean "grips".
//   - the suspension and tyre forces act on the body at the contact point, raised by
//     forceAppPointDistance along the suspension; a dynamic body under the wheel gets the
//     opposite impulse.
//
// Sprung mass: the body's mass shared evenly among its enabled wheels. A body on wheels gets
// impulses every step and so does not fall asleep.
// Bad values (NaN, infinite) are logged once and the last good value is used; negative sizes,
// torques and rates count as 0 (motorTorque may be negative), targetPosition is clamped to 0..1.

#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"

#include <cstdint>

namespace lw {

namespace wheel_detail {
class WheelGroup;
struct WheelRow;
}  // namespace wheel_detail

struct JointSpring {
  double spring = 35000;
  double damper = 4500;
  double targetPosition = 0.5;  // 0 fully extended .. 1 fully compressed; where the spring is at rest
};

// Grip against slip (units per second); see the header comment.
struct WheelFrictionCurve {
  double extremumSlip = 0.4;
  double extremumValue = 1;
  double asymptoteSlip = 0.8;
  double asymptoteValue = 0.5;
  double stiffness = 1;
  // The curve's value (before stiffness) at a slip magnitude.
  double Evaluate(double slip) const;
};

struct WheelHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  Vec3 forwardDir{0, 0, 1};   // rolling direction, on the ground plane
  Vec3 sidewaysDir{1, 0, 0};  // to the wheel's right, on the ground plane
  double force = 0;           // suspension force (normal load before the slope cosine)
  double forwardSlip = 0;     // units per second, see the header comment
  double sidewaysSlip = 0;
  Collider* collider = nullptr;
};

class WheelCollider final : public Behaviour {
  LW_BEHAVIOUR(WheelCollider)
 public:
  WheelCollider();
  ~WheelCollider() override;

  double radius = 0.5;
  double mass = 20;
  double suspensionDistance = 0.3;
  JointSpring suspensionSpring;
  Vec3 center{0, 0, 0};  // attachment point, in the wheel object's frame
  WheelFrictionCurve forwardFriction{0.4, 1, 0.8, 0.5, 1};
  WheelFrictionCurve sidewaysFriction{0.2, 1, 0.5, 0.75, 1};
  double motorTorque = 0;  // N m, positive drives forward
  double brakeTorque = 0;  // N m, magnitude
  double steerAngle = 0;   // degrees about the wheel's up, positive to the right
  double wheelDampingRate = 0.25;
  double forceAppPointDistance = 0;

  // ---- read back (the state of the last physics step) ----
  double rpm() const { return rpm_; }
  bool isGrounded() const { return grounded_; }
  double sprungMass() const { return sprungMass_; }
  // False (and hit untouched) while the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  // The wheel visual's pose: centre along the suspension, rotation = wheel frame x steer x spin.
  void GetWorldPose(Vec3& pos, Quat& rot) const;

  static void Describe(ClassBuilder<WheelCollider>& c);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class wheel_detail::WheelGroup;
  friend struct wheel_detail::WheelRow;
  struct Params {
    double radius, mass, suspensionDistance;
    JointSpring spring;
    Vec3 center;
    WheelFrictionCurve forward, sideways;
    double motorTorque, brakeTorque, steerAngle, damping, appDistance;
  };
  void PickUpFields();

  // The group holding its row (its physics subsystem's), while enabled. The row has the body it
  // belongs to and the solver's per-step state.
  wheel_detail::WheelGroup* group_ = nullptr;
  Params p_{};  // the last good field values
  bool warned_ = false;
  // Spin state and the last step's results.
  double omega_ = 0;    // radians per second
  double spinDeg_ = 0;  // visual spin angle
  double compression_ = 0;
  double rpm_ = 0;
  bool grounded_ = false;
  double sprungMass_ = 0;
  WheelHit hit_;
};

}  // namespace lw
