#include "platform/packages/helicopter.h"

#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "platform/scene/transform.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace lw {

namespace {

// Below this vertical speed a braking climb counts as stopped and the altitude hold takes over.
constexpr double kSettledClimbSpeed = 0.1;
// The same for a stopping turn, in radians per second.
constexpr double kSettledYawRate = 0.02;
constexpr double kDefaultGravity = -9.81;

// The key mappings already made in an engine. VirtualButtons keeps every mapping it is given, so
// the helicopters of every scene load would otherwise pile up duplicates; the app-level scene
// lives as long as the engine and its subsystems.
struct MappedKeys {
  std::vector<std::pair<std::string, std::string>> done;
};

struct TuningField {
  const char* name;
  const char* reason;  // its warning's reason: "field:" and the name
  double HelicopterController::*field;
};

using HC = HelicopterController;
constexpr std::array<TuningField, 11> kTuningFields{{
    {"maxClimbRate", "field:maxClimbRate", &HC::maxClimbRate},
    {"maxHorizontalSpeed", "field:maxHorizontalSpeed", &HC::maxHorizontalSpeed},
    {"maxYawRate", "field:maxYawRate", &HC::maxYawRate},
    {"maxTiltAngle", "field:maxTiltAngle", &HC::maxTiltAngle},
    {"verticalAcceleration", "field:verticalAcceleration", &HC::verticalAcceleration},
    {"horizontalAcceleration", "field:horizontalAcceleration", &HC::horizontalAcceleration},
    {"velocityResponse", "field:velocityResponse", &HC::velocityResponse},
    {"turnResponse", "field:turnResponse", &HC::turnResponse},
    {"rotorSpeed", "field:rotorSpeed", &HC::rotorSpeed},
    {"tailRotorRatio", "field:tailRotorRatio", &HC::tailRotorRatio},
    {"rotorSpinUpTime", "field:rotorSpinUpTime", &HC::rotorSpinUpTime},
}};

double FiniteOrZero(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// The level heading of a rotation, in degrees about the up axis (0 faces +z, 90 faces +x). A
// nose pointing straight up or down takes the heading from the body's up axis; `fallback` when
// even that is vertical.
double HeadingOf(const Quat& q, double fallback) {
  const Vec3 f = math::Rotate(q, kVecForward);
  Vec3 flat(f.x, 0, f.z);
  if (math::SqrMagnitude(flat) < 1e-8) {
    const Vec3 u = math::Rotate(q, kVecUp);
    flat = Vec3(u.x, 0, u.z) * (f.y < 0 ? 1.0 : -1.0);  // nose down: the roof faces forward
  }
  if (math::SqrMagnitude(flat) < 1e-8) return fallback;
  return std::atan2(flat.x, flat.z) * kRad2Deg;
}

// The rotation vector (axis times angle in radians) of a rotation, the short way round.
Vec3 RotationVector(Quat q) {
  if (q.w < 0) q = -q;
  const Vec3 v(q.x, q.y, q.z);
  const double s = math::Magnitude(v);
  if (s < 1e-12) return 2.0 * v;
  return v * (2.0 * std::atan2(s, q.w) / s);
}

}  // namespace

HelicopterController::HelicopterController() {
  static_assert(kTuningFields.size() == kTuningFieldCount, "one last good value per tuning field");
  for (size_t i = 0; i < kTuningFields.size(); ++i) good_[i] = this->*kTuningFields[i].field;
}

void HelicopterController::Describe(ClassBuilder<HelicopterController>& c) {
  for (const TuningField& f : kTuningFields) c.Field(f.name, f.field);
  c.Field("upButton", &HC::upButton).Field("downButton", &HC::downButton);
  c.Field("yawLeftButton", &HC::yawLeftButton).Field("yawRightButton", &HC::yawRightButton);
  c.Field("upKey", &HC::upKey).Field("downKey", &HC::downKey);
  c.Field("yawLeftKey", &HC::yawLeftKey).Field("yawRightKey", &HC::yawRightKey);
  c.Field("joystickHorizontal", &HC::joystickHorizontal).Field("joystickVertical", &HC::joystickVertical);
  c.Field("inputHorizontal", &HC::inputHorizontal).Field("inputVertical", &HC::inputVertical);
  c.Field("mainRotor", &HC::mainRotor).Field("tailRotor", &HC::tailRotor);
}

double HelicopterController::altitudeRate() const {
  const Rigidbody* rb = body_ ? body_.get() : GetComponent<Rigidbody>();
  return rb ? rb->velocity().y : 0.0;
}

double HelicopterController::horizontalSpeed() const {
  const Rigidbody* rb = body_ ? body_.get() : GetComponent<Rigidbody>();
  if (!rb) return 0.0;
  const Vec3 v = rb->velocity();
  return std::sqrt(v.x * v.x + v.z * v.z);
}

// ---- controls ----

void HelicopterController::RegisterControls() {
  Engine& e = engine();
  if (VirtualButtons* vb = VirtualButtonsOf(e)) {
    const std::pair<const std::string*, const std::string*> pairs[] = {{&upButton, &upKey},
                                                                       {&downButton, &downKey},
                                                                       {&yawLeftButton, &yawLeftKey},
                                                                       {&yawRightButton, &yawRightKey}};
    auto& mapped = e.appScene().Values<MappedKeys>().done;
    const Input* in = InputOf(e);
    for (const auto& [button, key] : pairs) {
      if (button->empty()) continue;
      vb->Register(*button);
      if (key->empty()) continue;
      bool known = false;
      for (const auto& m : mapped) known = known || (m.first == *button && m.second == *key);
      if (known) continue;
      if (in && !in->IsKeyName(*key))
        log().Warn("helicopter '{}': '{}' is not a key name; button '{}' gets no key", gameObject().Path(),
                   *key, *button);
      vb->MapKey(*button, *key);
      mapped.emplace_back(*button, *key);
    }
  }
  if (JoystickAxes* js = JoystickOf(e)) {
    if (!joystickHorizontal.empty()) js->Register(joystickHorizontal);
    if (!joystickVertical.empty()) js->Register(joystickVertical);
  }
}

void HelicopterController::ReadControls() {
  Engine& e = engine();
  const VirtualButtons* vb = VirtualButtonsOf(e);
  const JoystickAxes* js = JoystickOf(e);
  const Input* in = InputOf(e);
  auto button = [vb](const std::string& name) {
    return vb && !name.empty() && vb->GetButton(name) ? 1.0 : 0.0;
  };
  auto stick = [js](const std::string& name) {
    return js && !name.empty() ? FiniteOrZero(js->GetAxis(name)) : 0.0;
  };
  auto axis = [in](const std::string& name) {
    return in && !name.empty() ? FiniteOrZero(in->GetAxis(name)) : 0.0;
  };
  HelicopterInputs r;
  r.climb = button(upButton) - button(downButton);
  r.yaw = button(yawRightButton) - button(yawLeftButton);
  r.strafe = math::Clamp(stick(joystickHorizontal) + axis(inputHorizontal), -1, 1);
  r.forward = math::Clamp(stick(joystickVertical) + axis(inputVertical), -1, 1);
  // Diagonals fly no faster than straight moves.
  const double len = std::sqrt(r.strafe * r.strafe + r.forward * r.forward);
  if (len > 1) {
    r.strafe /= len;
    r.forward /= len;
  }
  inputs_ = r;
}

// ---- phases ----

void HelicopterController::OnCreate() {
  RegisterControls();
}

void HelicopterController::OnEnable() {
  RegisterControls();
  body_ = GetComponent<Rigidbody>();
  const Rigidbody* rb = body_.get();
  holdAltitude_ = rb ? rb->position().y : transform().position().y;
  headingYaw_ = HeadingOf(rb ? rb->rotation() : transform().rotation(), 0);
  braking_ = true;
  yawBraking_ = true;
  holdHeading_ = headingYaw_;
  rotorSpin_ = 0;
  warnings_.Reset("no-body");
  warnings_.Reset("kinematic");
  inputs_ = {};
}

void HelicopterController::OnDisable() {
  // The body is left as it is: no forces from now on, it may settle by gravity.
  inputs_ = {};
  braking_ = true;
  yawBraking_ = true;
}

void HelicopterController::SanitizeTuning() {
  for (size_t i = 0; i < kTuningFields.size(); ++i) {
    double& v = this->*kTuningFields[i].field;
    if (std::isfinite(v)) {
      good_[i] = v;
      continue;
    }
    if (!warnings_.warned(kTuningFields[i].reason))
      warnings_.Warn(log(), kTuningFields[i].reason, "helicopter '{}': {} is not a finite number; keeping {}",
                     gameObject().Path(), kTuningFields[i].name, good_[i]);
    v = good_[i];
  }
}

Rigidbody* HelicopterController::FlyableBody() {
  Rigidbody* rb = body_.get();
  if (!rb) {
    rb = GetComponent<Rigidbody>();
    body_ = rb;
  }
  if (!rb || !rb->isActiveAndEnabled()) {
    if (!warnings_.warned("no-body"))
      warnings_.Warn(log(), "no-body", "helicopter '{}': no enabled Rigidbody on its object; it cannot fly",
                     gameObject().Path());
    return nullptr;
  }
  if (rb->isKinematic) {
    if (!warnings_.warned("kinematic"))
      warnings_.Warn(log(), "kinematic",
                     "helicopter '{}': its Rigidbody is kinematic; it flies once the body is dynamic",
                     gameObject().Path());
    return nullptr;
  }
  return rb;
}

void HelicopterController::OnPhysicsStep() {
  ReadControls();
  SanitizeTuning();
  Rigidbody* rb = FlyableBody();
  if (!rb) {
    // Whenever it can fly again, it first comes to rest where it then is.
    braking_ = true;
    yawBraking_ = true;
    return;
  }

  const double dt = time().dt();
  const double maxClimb = std::abs(maxClimbRate);
  const double maxSpeed = std::abs(maxHorizontalSpeed);
  const double kv = std::abs(velocityResponse);
  const double kTurn = std::abs(turnResponse);
  const Physics* physics = Physics::Of(engine());
  const Vec3 gravity = physics ? physics->gravity() : Vec3(0, kDefaultGravity, 0);

  const Vec3 pos = rb->position();
  const Quat rot = rb->rotation();
  const Vec3 v = rb->velocity();
  headingYaw_ = HeadingOf(rot, headingYaw_);
  const Quat heading = math::AngleAxis(headingYaw_, kVecUp);
  const Vec3 headingForward = math::Rotate(heading, kVecForward);
  const Vec3 headingRight = math::Rotate(heading, kVecRight);

  // ---- vertical: climb at the commanded rate; released, brake, then hold the altitude reached ----
  double wantedClimb = 0;
  if (inputs_.climb != 0) {
    wantedClimb = inputs_.climb * maxClimb;
    braking_ = true;
    holdAltitude_ = pos.y;
  } else if (braking_) {
    holdAltitude_ = pos.y;
    // Nearly stopped: hold where the rest of the braking would have brought it.
    if (std::abs(v.y) <= kSettledClimbSpeed) {
      braking_ = false;
      if (kv > 0) holdAltitude_ += v.y / kv;
    }
  } else {
    wantedClimb = math::Clamp((holdAltitude_ - pos.y) * 0.5 * kv, -maxClimb, maxClimb);
  }
  const double vertical = std::abs(verticalAcceleration);
  const double ay = math::Clamp((wantedClimb - v.y) * kv, -vertical, vertical);

  // ---- horizontal: the move in the heading frame; released, the drift dies away ----
  const Vec3 wantedLevel = (headingRight * inputs_.strafe + headingForward * inputs_.forward) * maxSpeed;
  const Vec3 level(v.x, 0, v.z);
  const Vec3 ah = math::ClampMagnitude((wantedLevel - level) * kv, std::abs(horizontalAcceleration));

  // Gravity and the body's drag (applied by the physics before it integrates this force) are
  // cancelled, so the handling is the same for every mass and drag.
  Vec3 accel(ah.x, ay, ah.z);
  if (rb->useGravity) accel -= gravity;
  const double drag = std::max(0.0, FiniteOrZero(rb->drag));
  accel += v * (drag / (1 + drag * dt));
  rb->AddForce(accel, ForceMode::Acceleration);

  // ---- attitude: yaw at the commanded rate, lean towards the move, level otherwise ----
  const double tilt = std::abs(maxTiltAngle);
  const Quat wantedRot = math::Euler(inputs_.forward * tilt, headingYaw_, -inputs_.strafe * tilt);
  Vec3 correction = RotationVector(wantedRot * math::Inverse(rot)) * kTurn;
  correction -= kVecUp * math::Dot(correction, kVecUp);  // the yaw is steered by rate alone

  const Vec3 w = rb->angularVelocity();
  double yawRate = math::Dot(w, kVecUp);
  Vec3 tiltRate = w - kVecUp * yawRate;
  // Like the altitude: turn at the commanded rate; released, stop the turn, then hold the heading
  // reached (leaning in and out would otherwise leave the heading creeping).
  const double maxYaw = std::abs(maxYawRate) * kDeg2Rad;
  double wantedYawRate = 0;
  if (inputs_.yaw != 0) {
    wantedYawRate = inputs_.yaw * maxYaw;
    yawBraking_ = true;
    holdHeading_ = headingYaw_;
  } else if (yawBraking_) {
    holdHeading_ = headingYaw_;
    if (std::abs(yawRate) <= kSettledYawRate) {
      yawBraking_ = false;
      if (kTurn > 0) holdHeading_ += yawRate * kRad2Deg / kTurn;
    }
  } else {
    wantedYawRate =
        math::Clamp(math::DeltaAngle(headingYaw_, holdHeading_) * kDeg2Rad * 0.5 * kTurn, -maxYaw, maxYaw);
  }
  yawRate += (wantedYawRate - yawRate) * math::Clamp01(kTurn * dt);
  // Twice the lean rate on the spin: the lean then settles with a damping ratio of 0.7.
  tiltRate += (correction - tiltRate) * math::Clamp01(2 * kTurn * dt);
  const double angularDrag = std::max(0.0, FiniteOrZero(rb->angularDrag));
  rb->SetAngularVelocity((tiltRate + kVecUp * yawRate) * (1 + angularDrag * dt));
}

void HelicopterController::OnFrame() {
  Transform* main = mainRotor.get();
  Transform* tail = tailRotor.get();
  if (!main && !tail) return;
  const double dt = time().dt();
  const double spinUp = rotorSpinUpTime;
  rotorSpin_ = spinUp > 0 && std::isfinite(spinUp) ? std::min(1.0, rotorSpin_ + dt / spinUp) : 1.0;
  const double degrees = std::isfinite(rotorSpeed) ? rotorSpeed * rotorSpin_ * dt : 0.0;
  if (main) main->Rotate(kVecUp, degrees, Space::Self);
  if (tail) {
    const double ratio = std::isfinite(tailRotorRatio) ? tailRotorRatio : 0.0;
    tail->Rotate(kVecRight, degrees * ratio, Space::Self);
  }
}

}  // namespace lw
