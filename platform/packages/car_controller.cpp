/*
 * Drives a vehicle by writing motor torque, brake torque and steering angle to its wheel colliders
 * in each physics step, and moves a camera that trails a target. A controller step copies the
 * public fields into checked values, measures the wheels again if they were replaced, reads the
 * controls, turns them into shares of drive and brake, and writes those to the usable wheels; the
 * frame hook then poses the wheel visuals from the colliders. The camera eases its heading and
 * height towards the target's and shortens its distance when something is in the way. Both classes
 * keep the last good value of a field that is not finite.
 */
#include "platform/packages/car_controller.h"

#include "platform/input/input.h"
#include "platform/packages/casts_internal.h"
#include "platform/packages/virtual_buttons.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace {

constexpr double kDeadZone = 0.05;     // |control| below this counts as released
constexpr double kStandstill = 0.5;    // units per second: slow enough to change direction
constexpr double kTopSpeedBand = 0.1;  // the motor fades out over this share of the top speed
constexpr double kTurnRateBand = 0.2;  // the sides' turning torque fades out over this share
constexpr double kMaxWheelAngle = 89;  // degrees

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// 1 well below the limit, 0 at and above it, linear over the last `band` of it.
double Taper(double value, double limit, double band) {
  // Written as a negation so that a NaN limit also gives 0. The test keeps the division below from
  // having a zero divisor.
  if (!(limit > 0)) return 0;
  // With limit 20 and band 0.1 the fade covers the last 2 units: 18 gives 1, 19 gives 0.5 and 20
  // gives 0. A negative value, moving the other way, clamps to 1.
  return math::Clamp((limit - value) / (band * limit), 0, 1);
}

// The share of full brake that holds a speed above its limit down (downhill).
double OverSpeedBrake(double value, double limit) {
  if (value <= limit) return 0;
  // With limit 20, a speed of 21 gives 0.5 and 22 or more gives full brake. The floor of 1 keeps
  // the divisor above zero when the limit is 0.
  return math::Clamp((value - limit) / (kTopSpeedBand * std::max(limit, 1.0)), 0, 1);
}

// The nearest enabled rigid body at or above an object (the body a wheel collider pushes).
Rigidbody* BodyAbove(const GameObject& o) {
  for (const GameObject* g = &o; g; g = g->parent()) {
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    // A disabled body does not end the search; the walk goes on to the parents.
    if (rb && rb->enabled()) return rb;
  }
  return nullptr;
}

// Share of the way to close in dt at an exponential rate per second; 0 or less: all of it.
double Blend(double rate, double dt) {
  if (!(rate > 0)) return 1;
  // The exponential makes the result independent of how time is sliced: at rate 5, one step of 0.1
  // s closes about 39% of the gap, and so do two steps of 0.05 s.
  return 1 - std::exp(-rate * std::max(dt, 0.0));
}

}  // namespace

// ---------------------------------------------------------------- CarController

void CarController::SetExternalInput(double throttle, double steer, bool brake) {
  // Read at each step without being cleared, so a call holds until the next one. A value that is
  // not finite counts as released.
  extThrottle_ = std::isfinite(throttle) ? math::Clamp(throttle, -1, 1) : 0;
  extSteer_ = std::isfinite(steer) ? math::Clamp(steer, -1, 1) : 0;
  extBrake_ = brake;
}

void CarController::PickUpFields() {
  bool bad = false;
  auto take = [&bad](double in, double& out, double lo, double hi) { bad |= !math::TakeFinite(in, out, lo, hi); };
  take(maxMotorTorque, p_.motor, 0, kInfinity);
  take(maxBrakeTorque, p_.brake, 0, kInfinity);
  take(releaseDeceleration, p_.release, 0, kInfinity);
  // Staying below 90 degrees keeps the tangent in AckermannAngle finite and of the right sign.
  take(maxSteerAngle, p_.steer, 0, kMaxWheelAngle);
  take(highSpeedSteer, p_.highSpeedSteer, 0, 1);
  take(topSpeed, p_.top, 0, kInfinity);
  take(reverseSpeedRatio, p_.reverse, 0, kInfinity);
  take(skidTurnRate, p_.turnRate, 0, kInfinity);
  take(skidTurnAssist, p_.assist, 0, kInfinity);
  if (Finite(centerOfMassOffset))
    p_.comOffset = centerOfMassOffset;
  else
    bad = true;
  // One warning per bad spell: the key is re-armed only once all fields are good again.
  if (!bad)
    warnings_.Reset("fields");
  else if (!warnings_.warned("fields"))
    warnings_.Warn(log(), "fields", "car controller '{}': a value is not finite; the last good value is used",
                   gameObject().Path());
}

bool CarController::NeedsSetUp() const {
  if (!setUp_ || !body_ || geometry_.size() != wheels.size()) return true;
  // The comparison is with the handles as found, not with the accepted collider. A skipped wheel
  // has a null collider in its geometry, so comparing with that would repeat the set-up and its
  // warnings at every step.
  for (size_t i = 0; i < wheels.size(); ++i) {
    // A wheel or visual replaced or destroyed since set-up: look again.
    if (wheels[i].collider.get() != geometry_[i].source ||
        wheels[i].visual.get() != geometry_[i].visualSource)
      return true;
  }
  return false;
}

bool CarController::SetUp() {
  // Stays false until the end, so a failed set-up is tried again at the next step. Only a missing
  // or disabled body fails it; unusable wheels are skipped with a warning and the rest still work.
  setUp_ = false;
  Rigidbody* rb = GetComponent<Rigidbody>();
  if (!rb || !rb->enabled()) {
    if (!warnings_.warned("no-body"))
      warnings_.Warn(log(), "no-body",
                     "car controller '{}' has no enabled rigid body on its object; it does nothing",
                     gameObject().Path());
    body_ = nullptr;
    return false;
  }
  warnings_.Reset("no-body");
  body_ = rb;

  // Entries match wheels by index. A skipped wheel keeps its entry with a null collider, which the
  // later loops test for.
  geometry_.assign(wheels.size(), Geometry{});
  const Transform& root = transform();
  double fixedZ = 0, steerZ = 0, allZ = 0;
  int fixedN = 0, steerN = 0, allN = 0, driven = 0;
  const std::string path = gameObject().Path();
  for (size_t i = 0; i < wheels.size(); ++i) {
    const CarWheel& w = wheels[i];
    Geometry& g = geometry_[i];
    g.source = w.collider.get();
    g.visualSource = w.visual.get();
    WheelCollider* wc = g.source;
    if (!wc || wc->isDying()) {
      log().Warn("car controller '{}': wheel {} has no wheel collider; skipped", path, i);
      continue;
    }
    if (BodyAbove(wc->gameObject()) != rb) {
      log().Warn("car controller '{}': wheel {} ('{}') is not on this vehicle's body; skipped", path, i,
                 wc->gameObject().Path());
      continue;
    }
    bool duplicate = false;
    // A collider listed twice would be counted twice in the averages, and its second entry would
    // overwrite the torques written by the first.
    for (size_t k = 0; k < i; ++k) duplicate |= geometry_[k].collider == wc;
    if (duplicate) {
      log().Warn("car controller '{}': wheel {} repeats an earlier wheel; skipped", path, i);
      continue;
    }
    g.collider = wc;
    // The wheel's centre goes through world space into the vehicle's own frame: x is then the
    // distance to the right of the centre line, z the distance forward.
    const Vec3 local = root.InverseTransformPoint(wc->transform().TransformPoint(wc->center));
    g.lateral = local.x;
    g.fromAxle = local.z;
    allZ += local.z;
    ++allN;
    if (w.steers) {
      steerZ += local.z;
      ++steerN;
    } else {
      fixedZ += local.z;
      ++fixedN;
    }
    driven += w.driven ? 1 : 0;
    if (Transform* vis = g.visualSource) {
      // Posing the wheel's own object (or anything above it) would move the wheel with its visual.
      if (wc->gameObject().IsDescendantOf(vis->gameObject()))
        log().Warn("car controller '{}': the visual of wheel {} carries the wheel itself; not posed", path,
                   i);
      else
        g.visual = vis;
    }
  }
  if (allN == 0 && !wheels.empty())
    log().Warn("car controller '{}': none of its wheels can be used", path);
  else if (allN > 0 && driven == 0)
    log().Warn("car controller '{}': no wheel is driven; it cannot move itself", path);

  // Ackermann: every wheel rolls about a centre on the line of the fixed wheels' axle.
  const double axleZ = fixedN > 0 ? fixedZ / fixedN : (allN > 0 ? allZ / allN : 0);
  for (Geometry& g : geometry_) g.fromAxle -= axleZ;
  // With steered wheels at z 1.4 and fixed ones at -1.2, the axle line is at -1.2 and the length
  // is 2.6. Without both kinds of wheel there is no such length, and the 0 makes AckermannAngle
  // return the plain angle.
  referenceLength_ = steerN > 0 && fixedN > 0 ? steerZ / steerN - axleZ : 0;

  if (VirtualButtons* vb = VirtualButtonsOf(engine())) {
    for (const std::string* name : {&forwardButton, &reverseButton, &leftButton, &rightButton, &brakeButton})
      if (!name->empty()) vb->Register(*name);
  }
  setUp_ = true;
  return true;
}

void CarController::ApplyCenterOfMass(Rigidbody& rb) {
  // Relative to what the body had before this controller moved it, so the scene's own choice
  // (or the automatic centre) stays the base.
  const Vec3 base = rb.centerOfMass() - appliedComOffset_;
  // Example in y: the centre is at 0.1 with an offset of -0.3 applied, so the base is 0.4; a new
  // offset of -0.5 puts the centre at -0.1. Without taking the old offset out, changes would pile
  // up.
  rb.SetCenterOfMass(base + p_.comOffset);
  appliedComOffset_ = p_.comOffset;
}

double CarController::ReadAxis(const std::string& name, std::string_view reason) {
  if (name.empty()) return 0;
  const Input* in = InputOf(engine());
  if (!in) return 0;
  if (!in->HasAxis(name)) {
    // The reason is the warning's key, so the two axes warn separately, and finding the axis again
    // re-arms its warning.
    if (!warnings_.warned(reason))
      warnings_.Warn(log(), reason, "car controller '{}': no input axis named '{}'; it reads 0",
                     gameObject().Path(), name);
    return 0;
  }
  warnings_.Reset(reason);
  const double v = in->GetAxis(name);
  return std::isfinite(v) ? v : 0;
}

void CarController::ReadControls(double& throttle, double& steer, bool& brake) {
  throttle = extThrottle_;
  steer = extSteer_;
  brake = extBrake_;
  if (inputEnabled) {
    // Sources add up and are clamped only at the end, so opposite ones cancel: a full forward axis
    // with the reverse button held gives 0. With inputEnabled off, only the external values count.
    throttle += ReadAxis(throttleAxis, "throttle-axis");
    steer += ReadAxis(steerAxis, "steer-axis");
    if (const VirtualButtons* vb = VirtualButtonsOf(engine())) {
      auto held = [vb](const std::string& name) { return !name.empty() && vb->GetButton(name); };
      throttle += (held(forwardButton) ? 1 : 0) - (held(reverseButton) ? 1 : 0);
      steer += (held(rightButton) ? 1 : 0) - (held(leftButton) ? 1 : 0);
      brake = brake || held(brakeButton);
    }
  }
  throttle = math::Clamp(throttle, -1, 1);
  steer = math::Clamp(steer, -1, 1);
}

double CarController::AckermannAngle(const Geometry& g, double angle) const {
  // Driving straight puts the turn centre at infinity; leaving here avoids dividing by a zero
  // tangent.
  if (std::abs(angle) < 1e-9) return 0;
  if (std::abs(referenceLength_) < 1e-3) return angle;
  // The turn centre lies `r` to the right of the body's centre line, on the fixed axle's line.
  const double r = referenceLength_ / std::tan(angle * kDeg2Rad);
  // The wheel nearer the turn centre turns more. For length 2.6 and 30 degrees the centre is about
  // 4.5 to the right; wheels 0.8 right and left of the middle are then 3.7 and 5.3 away and get
  // about 35 and 26 degrees.
  const double across = r - g.lateral;
  if (across * r <= 0) return angle;  // a wheel beyond the turn centre: keep the plain angle
  return math::Clamp(std::atan(g.fromAxle / across) * kRad2Deg, -kMaxWheelAngle, kMaxWheelAngle);
}

// Returns the share of full brake to use with no throttle. It aims at a chosen deceleration rather
// than a fixed torque, so that coasting slows alike on the flat and on slopes, within what the
// brakes can do.
double CarController::ReleaseBrake(const Rigidbody& rb, double v, int wheelCount, double radius) const {
  if (std::abs(v) < kStandstill) return 1;  // (almost) still: hold
  if (!(p_.brake > 0) || wheelCount == 0) return 0;
  // The force that slows the body at the release deceleration, with gravity's pull along it.
  const Physics* physics = Physics::Of(engine());
  const Vec3 g = physics ? physics->gravity() : Vec3(0, -9.81, 0);
  const double along = math::Dot(g, math::Rotate(rb.rotation(), kVecForward));
  // Gravity's part is positive when it pulls along the travel, so a descent needs more brake and a
  // climb less. Where the climb alone slows the body by more than the release rate, the force is
  // not positive and no brake is used.
  const double force = std::max(rb.mass, 0.0) * (math::Sign(v) * along + p_.release);
  if (!(force > 0)) return 0;
  // Force per wheel times radius is torque. A mass of 1200 at release 2 on the flat needs 2400;
  // over four wheels of radius 0.35 that is 210 each, or 0.14 of a full brake torque of 1500.
  return math::Clamp(force / wheelCount * radius / p_.brake, 0, 1);
}

void CarController::Park() {
  // Goes through the wheels list rather than the geometry, because it also runs from OnCreate,
  // before any set-up. It uses the checked brake value, so callers pick up the fields first.
  for (const CarWheel& w : wheels) {
    WheelCollider* wc = w.collider.get();
    if (!wc) continue;
    wc->motorTorque = 0;
    wc->steerAngle = 0;
    wc->brakeTorque = p_.brake;
  }
  throttle_ = steer_ = 0;
  braking_ = false;
}

void CarController::OnCreate() {
  // Parked until its first step: a vehicle built with its controller off stays put.
  PickUpFields();
  Park();
}

void CarController::OnEnable() {
  // Forces a fresh set-up, as the body or the wheels' places may have changed while the controller
  // was off.
  setUp_ = false;
}

void CarController::OnDisable() {
  PickUpFields();
  Park();
}

void CarController::OnPhysicsStep() {
  PickUpFields();
  // Without a usable body the step ends here, before any torque is written.
  if (NeedsSetUp() && !SetUp()) return;
  Rigidbody& rb = *body_;
  if (p_.comOffset != appliedComOffset_) ApplyCenterOfMass(rb);
  const double dt = time().physicsStep();

  double t = 0, s = 0;
  bool hand = false;
  ReadControls(t, s, hand);
  throttle_ = t;
  steer_ = s;

  const Quat q = rb.rotation();
  const Vec3 up = math::Rotate(q, kVecUp);
  // Signed speed along the vehicle's nose, negative when rolling backwards. The tests below rely
  // on that sign.
  const double v = math::Dot(rb.velocity(), math::Rotate(q, kVecForward));
  const double yawRate = math::Dot(rb.angularVelocity(), up);
  speed_ = v;
  int usable = 0;
  double radii = 0;
  grounded_ = 0;
  for (const Geometry& g : geometry_) {
    if (!g.collider) continue;
    // Skipped wheels are left out, so the mean radius and the grounded share are taken over the
    // wheels that really receive torque.
    ++usable;
    grounded_ += g.collider->isGrounded() ? 1 : 0;
    radii += std::isfinite(g.collider->radius) ? std::max(g.collider->radius, 0.0) : 0;
  }

  // Throttle: drive, or brake against the direction of travel; no throttle slows it down and holds it.
  const bool throttling = std::abs(t) >= kDeadZone;
  const bool turning = std::abs(s) >= kDeadZone;
  double drive = 0;
  double brake = 0;        // share of full brake
  bool reversing = false;  // throttle against the motion: braking first
  bool released = false;
  // The hand brake comes first and overrides the throttle: drive stays 0.
  if (hand) {
    brake = 1;
  } else if (!throttling) {
    released = true;
    brake = ReleaseBrake(rb, v, usable, usable > 0 ? radii / usable : 0);
  } else {
    // Opposite signs mean the throttle asks for the other direction. At v = 10 a throttle of -1
    // brakes fully; once the speed is down to 0.5 the other branch drives backwards, so the motor
    // does not fight a fast-rolling vehicle.
    if (t * v < 0 && std::abs(v) > kStandstill) {
      brake = std::abs(t);
      reversing = true;
    } else {
      const double limit = t > 0 ? p_.top : p_.top * p_.reverse;
      const double along = t > 0 ? v : -v;
      // The speed is measured in the wanted direction and the drive keeps the throttle's sign.
      // With top speed 30 and reverse ratio 0.3 the reverse limit is 9; backing at 8.55 with
      // throttle -1 gives a taper of 0.5, so a drive of -0.5.
      drive = t * Taper(along, limit, kTopSpeedBand);
      brake = OverSpeedBrake(along, limit);
    }
  }

  if (steering == CarSteering::Ackermann) {
    const double speedShare = p_.top > 0 ? math::Clamp01(std::abs(v) / p_.top) : 0;
    // Steering narrows with speed: with a maximum of 30 degrees and a high-speed share of 0.4,
    // half the top speed leaves 0.7 of it, or 21 degrees.
    const double angle = s * p_.steer * math::Lerp(1, p_.highSpeedSteer, speedShare);
    for (size_t i = 0; i < geometry_.size(); ++i) {
      const Geometry& g = geometry_[i];
      if (!g.collider) continue;
      const CarWheel& w = wheels[i];
      g.collider->steerAngle = w.steers ? AckermannAngle(g, angle) : 0;
      g.collider->motorTorque = w.driven ? drive * p_.motor : 0;
      g.collider->brakeTorque = brake * p_.brake;
    }
  } else {
    // Skid: the sides drive apart; turning on the spot needs no brake.
    const double turnRate = p_.turnRate * kDeg2Rad;
    double turn = 0;
    if (turning && !hand && !reversing) {
      // The release brake is full near standstill and would pin the wheels, so a turn without
      // throttle drops it.
      if (released) brake = 0;
      // The yaw rate is taken in the wanted direction and limited by the stick. At 90 degrees per
      // second and s = 0.5 the limit is 45; turning at 40.5 gives a taper of 0.5, so a turn of
      // 0.25. Spinning the other way gives the full share.
      turn = s * Taper(yawRate * math::Sign(s), turnRate * std::abs(s), kTurnRateBand);
    }
    // Positive turn speeds up the left side and slows the right, which swings the nose right. With
    // drive 1 and turn 0.5 the left is clamped to 1 and the right is 0.5.
    const double left = math::Clamp(drive + turn, -1, 1), right = math::Clamp(drive - turn, -1, 1);
    for (size_t i = 0; i < geometry_.size(); ++i) {
      const Geometry& g = geometry_[i];
      if (!g.collider) continue;
      const CarWheel& w = wheels[i];
      g.collider->steerAngle = 0;
      g.collider->motorTorque = w.driven ? (w.side == WheelSide::Left ? left : right) * p_.motor : 0;
      g.collider->brakeTorque = brake * p_.brake;
    }
    // What the wheels' sideways grip holds back, the assist makes up: it servoes the yaw rate.
    if (turning && !hand && p_.assist > 0 && usable > 0 && grounded_ * 2 >= usable) {
      const double maxAccel = p_.assist * kDeg2Rad;
      // Dividing by the step length gives the acceleration that would reach the wanted rate within
      // this step, and the clamp limits it. Wanting 90 degrees per second at 60 with a step of
      // 0.02 asks for 1500; with an assist of 200 it gets 200. The guard above needs at least half
      // of the usable wheels on the ground, so the vehicle is not spun in the air.
      const double accel = math::Clamp((s * turnRate - yawRate) / dt, -maxAccel, maxAccel);
      if (accel != 0) rb.AddTorque(up * accel, ForceMode::Acceleration);
    }
  }
  // Slowing down with no throttle does not count as braking, though it uses the same brakes.
  braking_ = !released && brake > 0;
}

void CarController::OnFrame() {
  // The wheels list can change between a physics step and this frame; until the next step has set
  // up again, the indexes would not match.
  if (!setUp_ || geometry_.size() != wheels.size()) return;
  for (size_t i = 0; i < geometry_.size(); ++i) {
    const Geometry& g = geometry_[i];
    // The handles say whether the objects set up are still alive.
    if (!g.collider || !g.visual || wheels[i].collider.get() != g.collider ||
        wheels[i].visual.get() != g.visual)
      continue;
    Vec3 pos;
    Quat rot;
    g.collider->GetWorldPose(pos, rot);
    g.visual->SetPositionAndRotation(pos, rot);
  }
}

void CarController::Describe(ClassBuilder<CarController>& c) {
  c.Field("steering", &CarController::steering)
      .Field("maxMotorTorque", &CarController::maxMotorTorque)
      .Field("maxBrakeTorque", &CarController::maxBrakeTorque)
      .Field("releaseDeceleration", &CarController::releaseDeceleration);
  c.Field("maxSteerAngle", &CarController::maxSteerAngle)
      .Field("highSpeedSteer", &CarController::highSpeedSteer)
      .Field("topSpeed", &CarController::topSpeed)
      .Field("reverseSpeedRatio", &CarController::reverseSpeedRatio);
  c.Field("skidTurnRate", &CarController::skidTurnRate)
      .Field("skidTurnAssist", &CarController::skidTurnAssist)
      .Field("centerOfMassOffset", &CarController::centerOfMassOffset)
      .Field("inputEnabled", &CarController::inputEnabled);
  c.Field("throttleAxis", &CarController::throttleAxis)
      .Field("steerAxis", &CarController::steerAxis)
      .Field("forwardButton", &CarController::forwardButton)
      .Field("reverseButton", &CarController::reverseButton);
  c.Field("leftButton", &CarController::leftButton)
      .Field("rightButton", &CarController::rightButton)
      .Field("brakeButton", &CarController::brakeButton);
}

// ---------------------------------------------------------------- CarFollowCamera

void CarFollowCamera::PickUpFields() {
  bool bad = false;
  auto take = [&bad](double in, double& out) { bad |= !math::TakeFinite(in, out); };
  take(distance, p_.distance);
  take(height, p_.height);
  take(lookAtHeight, p_.lookAt);
  take(positionDamping, p_.posDamping);
  take(rotationDamping, p_.rotDamping);
  take(obstacleRadius, p_.radius);
  // Only the radius is held at zero or above. A damping of zero or less is valid and means no
  // easing, as Blend then closes the whole gap.
  p_.radius = std::max(p_.radius, 0.0);
  if (!bad)
    warnings_.Reset("fields");
  else if (!warnings_.warned("fields"))
    warnings_.Warn(log(), "fields",
                   "car follow camera '{}': a value is not finite; the last good value is used",
                   gameObject().Path());
}

Transform* CarFollowCamera::LiveTarget() const {
  Transform* t = target.get();
  // A target already being destroyed counts as none, so the camera does not follow it in its last
  // moments.
  return t && !t->isDying() ? t : nullptr;
}

void CarFollowCamera::SetTarget(Transform* t) {
  target = t;
  // A new target may be far away; the camera jumps to it instead of sweeping across the scene.
  needSnap_ = true;
  // Cleared on purpose: no warning about it.
  targetCleared_ = t == nullptr;
  warnings_.Reset("no-target");
}

void CarFollowCamera::Snap() {
  PickUpFields();
  // The zero time step does not matter, as a snap skips the easing. Without a live target nothing
  // is placed, and a snap asked for by OnEnable stays pending until one is found.
  if (Transform* t = LiveTarget()) Place(*t, 0, true);
}

void CarFollowCamera::OnEnable() {
  needSnap_ = true;
  Snap();
}

void CarFollowCamera::OnAfterFrame() {
  PickUpFields();
  Transform* t = LiveTarget();
  if (!t) {
    if (!targetCleared_ && !warnings_.warned("no-target"))
      warnings_.Warn(log(), "no-target", "car follow camera '{}' has no target; it stays where it is",
                     gameObject().Path());
    return;
  }
  // Having a target again ends the deliberate clearing, so losing this one later does warn.
  targetCleared_ = false;
  warnings_.Reset("no-target");
  // The target field can also be assigned directly, without SetTarget; comparing with the one last
  // followed catches that and snaps as well.
  Place(*t, time().dt(), needSnap_ || followed_.get() != t);
}

double CarFollowCamera::ClearDistance(const Transform& t, const Vec3& look, const Vec3& dir, double length) {
  return packages_detail::FollowClearance(Physics::Of(engine()), t, look, p_.radius, dir, length, obstacleMask);
}

void CarFollowCamera::Place(Transform& t, double dt, bool snap) {
  const Vec3 pos = t.position();
  const Vec3 f = t.forward();
  // The heading over the ground; a target pointing straight up or down keeps the last one.
  const double wantedYaw = std::hypot(f.x, f.z) > 1e-6 ? std::atan2(f.x, f.z) * kRad2Deg : yaw_;
  // Only heading and height are eased. The target's x and z are used as they are, so the camera
  // does not fall behind at speed.
  const double wantedHeight = pos.y + p_.height;
  if (snap) {
    yaw_ = wantedYaw;
    camHeight_ = wantedHeight;
  } else {
    // Angles need their own blend: from 350 to 10 degrees the camera should turn 20 degrees, not
    // 340 the other way.
    yaw_ = math::LerpAngle(yaw_, wantedYaw, Blend(p_.rotDamping, dt));
    camHeight_ = math::Lerp(camHeight_, wantedHeight, Blend(p_.posDamping, dt));
  }
  const double yawRad = yaw_ * kDeg2Rad;
  const Vec3 heading(std::sin(yawRad), 0, std::cos(yawRad));
  const Vec3 wanted = Vec3(pos.x, camHeight_, pos.z) - heading * p_.distance;
  const Vec3 look = pos + kVecUp * p_.lookAt;
  // The line runs from the point looked at out to the wanted place, so clearance is measured from
  // the target's side and the camera stops short of the obstacle.
  const Vec3 offset = wanted - look;
  const double length = math::Magnitude(offset);
  Vec3 camPos = wanted;
  // If both points coincide there is no direction to divide out, and the camera simply takes the
  // wanted place.
  if (length > 1e-6) {
    const Vec3 dir = offset / length;
    // A wall pulls the camera in at once; it eases back out.
    const double shortfall = length - ClearDistance(t, look, dir, length);
    // With length 6 and 4 units clear, the shortfall is 2 and the camera sits 4 out at once. When
    // the way clears, the 2 shrinks at the position damping rate, which avoids a jump outwards.
    if (snap || shortfall > pullIn_)
      pullIn_ = shortfall;
    else
      pullIn_ = math::Lerp(pullIn_, shortfall, Blend(p_.posDamping, dt));
    // The length changes from frame to frame, so a pull-in kept from before could exceed it and
    // put the camera on the far side of the point looked at.
    pullIn_ = math::Clamp(pullIn_, 0, length);
    camPos = look + dir * (length - pullIn_);
  }
  const Quat rot = math::LookRotation(look - camPos, kVecUp, transform().rotation());
  transform().SetPositionAndRotation(camPos, rot);
  // Remembering the target and clearing the request lets the next frame ease instead of snapping
  // again.
  followed_ = &t;
  needSnap_ = false;
}

void CarFollowCamera::Describe(ClassBuilder<CarFollowCamera>& c) {
  c.Field("target", &CarFollowCamera::target)
      .Field("distance", &CarFollowCamera::distance)
      .Field("height", &CarFollowCamera::height)
      .Field("lookAtHeight", &CarFollowCamera::lookAtHeight);
  c.Field("positionDamping", &CarFollowCamera::positionDamping)
      .Field("rotationDamping", &CarFollowCamera::rotationDamping)
      .Field("obstacleMask", &CarFollowCamera::obstacleMask)
      .Field("obstacleRadius", &CarFollowCamera::obstacleRadius);
}

}  // namespace lw
