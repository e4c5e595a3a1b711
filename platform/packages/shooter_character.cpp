// The shooter template's walker (see shooter_template.h).

#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/shooter_template_internal.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/render/camera.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace lw {

using shooter_detail::Blend;
using shooter_detail::CastPastOwn;
using shooter_detail::OwnedBy;
using shooter_detail::HeadingForward;
using shooter_detail::HeadingOf;
using shooter_detail::HeadingRight;

namespace {

constexpr double kDeadZone = 0.05;           // a move shorter than this is no move
constexpr double kJumpBuffer = 0.1;          // seconds a jump press waits for a chance to jump
constexpr double kJumpGroundPause = 0.15;    // seconds after a jump without looking for ground
constexpr double kProbeShare = 0.9;          // of the capsule's radius: the probes' spheres
constexpr double kProbeRise = 0.1;           // the ground probe starts this far above the lower cap
constexpr double kStepSpeed = 1.5;           // units per second onto a kerb, at least
constexpr double kMaxStepSpeed = 5;          // and at most
constexpr double kStepTimeout = 0.3;         // seconds a lift onto a kerb may take beyond its walk
constexpr double kMaxStepTime = 3;           // and at most
constexpr double kStepClearance = 0.01;      // lifted this far above the kerb's top
constexpr double kStepBeyond = 0.02;         // the middle of the body this far past the edge: up
constexpr double kSnapDone = 0.001;          // that close to the ground: down
constexpr double kMinStep = 0.005;           // lower tops are left to the contacts
constexpr double kSnapSpeed = 3;             // units per second down onto a lower level
constexpr double kStandMargin = 0.02;        // headroom beyond the standing capsule's top
constexpr double kCameraLookUpPeriod = 0.5;  // real seconds between main-camera look-ups

enum Anim { kForward, kTurn, kCrouch, kGround, kJump };

}  // namespace

// ---------------------------------------------------------------- set-up

void ShooterCharacter::PickUpFields() {
  bool bad = false;
  auto take = [&bad](double in, double& out, double lo, double hi) { bad |= !math::TakeFinite(in, out, lo, hi); };
  take(walkSpeed, p_.walk, 0, kInfinity);
  take(runSpeed, p_.run, 0, kInfinity);
  take(crouchSpeed, p_.crouch, 0, kInfinity);
  take(acceleration, p_.accel, 0, kInfinity);
  take(airControl, p_.air, 0, 1);
  take(turnSpeed, p_.turn, 0, kInfinity);
  take(jumpSpeed, p_.jump, 0, kInfinity);
  take(jumpCooldown, p_.cooldown, 0, kInfinity);
  take(groundCheckDistance, p_.groundCheck, 0, kInfinity);
  take(slopeLimit, p_.slope, 0, 90);
  take(stepOffset, p_.step, 0, kInfinity);
  take(crouchHeight, p_.crouchShare, 0, 1);
  take(runThreshold, p_.runThreshold, 0, 1);
  take(animWalkSpeed, p_.animWalk, 0, kInfinity);
  take(animWalkForward, p_.animWalkForward, 0, 1);
  take(animRunSpeed, p_.animRun, 0, kInfinity);
  take(animCrouchSpeed, p_.animCrouch, 0, kInfinity);
  take(animDampTime, p_.animDamp, 0, kInfinity);
  if (!bad)
    warnings_.Reset("fields");
  else if (!warnings_.warned("fields"))
    warnings_.Warn(log(), "fields",
                   "shooter character '{}': a value is not finite; the last good value is used",
                   gameObject().Path());
}

bool ShooterCharacter::NeedsSetUp() const {
  return !setUp_ || !body_ || !capsule_;
}

bool ShooterCharacter::SetUp() {
  setUp_ = false;
  Rigidbody* rb = GetComponent<Rigidbody>();
  if (!rb || !rb->enabled() || rb->isKinematic) {
    warnings_.Warn(log(), "no-body",
                   "shooter character '{}' has no enabled dynamic rigid body on its object; it does nothing",
                   gameObject().Path());
    return false;
  }
  CapsuleCollider* cap = GetComponent<CapsuleCollider>();
  if (!cap || !cap->enabled()) {
    warnings_.Warn(log(), "no-capsule",
                   "shooter character '{}' has no enabled capsule collider on its object; it does nothing",
                   gameObject().Path());
    return false;
  }
  if (cap->direction != 1) {
    warnings_.Warn(
        log(), "capsule-axis",
        "shooter character '{}': its capsule does not stand upright (direction {}); it does nothing",
        gameObject().Path(), cap->direction);
    return false;
  }
  warnings_.Reset("no-body");
  warnings_.Reset("no-capsule");
  warnings_.Reset("capsule-axis");
  body_ = rb;
  rb->constraints |= kFreezeRotation;  // the template turns the body itself
  if (capsule_.get() != cap) {
    // A crouched capsule keeps the standing size it was crouched from.
    capsule_ = cap;
    crouching_ = false;
  }
  if (!crouching_) {
    standHeight_ = cap->height;
    standCenter_ = cap->center;
  }
  Animator* anim = GetComponent<Animator>();
  if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
  animator_ = anim;
  for (AnimParam& p : animParams_) p.bound = false;
  if (anim) anim->applyRootMotion = false;  // the body moves by its velocity alone
  RegisterControls();
  FindCamera();
  setUp_ = true;
  return true;
}

void ShooterCharacter::RegisterControls() {
  Engine& e = engine();
  if (VirtualButtons* vb = VirtualButtonsOf(e)) {
    for (const std::string* name : {&runButton, &jumpButton, &crouchButton})
      if (!name->empty()) vb->Register(*name);
  }
  if (JoystickAxes* js = JoystickOf(e)) {
    if (!joystickHorizontal.empty()) js->Register(joystickHorizontal);
    if (!joystickVertical.empty()) js->Register(joystickVertical);
  }
  if (const Input* in = InputOf(e)) {
    for (const std::string* key : {&runKey, &crouchKey}) {
      if (key->empty() || in->IsKeyName(*key)) continue;
      warnings_.Warn(log(), "key:" + *key, "shooter character '{}': '{}' is not a key name; it is never held",
                     gameObject().Path(), *key);
    }
  }
}

void ShooterCharacter::OnEnable() {
  setUp_ = false;
  jumpQueued_ = false;
  stepping_ = false;
}

void ShooterCharacter::OnDisable() {
  jumpQueued_ = false;
  stepping_ = false;
  running_ = false;
}

// ---------------------------------------------------------------- controls and camera

void ShooterCharacter::ReadControls(Controls& c) {
  Engine& e = engine();
  const VirtualButtons* vb = VirtualButtonsOf(e);
  const bool touch = vb && vb->scheme() == ControlScheme::Touch;
  auto button = [vb](const std::string& name) { return vb && !name.empty() && vb->GetButton(name); };
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  if (touch) {
    const JoystickAxes* js = JoystickOf(e);
    auto stick = [&](const std::string& name) {
      return js && !name.empty() ? finite(js->GetAxis(name)) : 0.0;
    };
    c.x = stick(joystickHorizontal);
    c.y = stick(joystickVertical);
  } else {
    const Input* in = InputOf(e);
    auto axis = [&](const std::string& name) {
      return in && !name.empty() ? finite(in->GetAxis(name)) : 0.0;
    };
    c.x = axis(moveXAxis);
    c.y = axis(moveYAxis);
  }
  const double len = std::hypot(c.x, c.y);
  if (len > 1) {
    c.x /= len;
    c.y /= len;
  }
  if (touch) {
    c.run = (len >= p_.runThreshold && len > kDeadZone) || button(runButton);
    c.crouch = button(crouchButton);
  } else {
    const Input* in = InputOf(e);
    auto key = [in](const std::string& name) { return in && !name.empty() && in->GetKey(name); };
    c.run = key(runKey) || button(runButton);
    c.crouch = key(crouchKey) || button(crouchButton);
  }
}

void ShooterCharacter::PollJump() {
  // Edges hold for a whole frame: looked at once per frame, by its first physics step or, in a
  // frame without one, by the frame call.
  const uint64_t frame = time().frameCount();
  if (frame == jumpPolledFrame_) return;
  jumpPolledFrame_ = frame;
  // A press in a paused game (a menu over it) is not kept for when it goes on.
  if (!movementEnabled || jumpButton.empty() || !(time().timeScale() > 0)) return;
  Engine& e = engine();
  const VirtualButtons* vb = VirtualButtonsOf(e);
  bool down = vb && vb->GetButtonDown(jumpButton);
  if (!(vb && vb->scheme() == ControlScheme::Touch)) {
    if (const Input* in = InputOf(e)) down = down || in->GetButtonDown(jumpButton);
  }
  if (!down) return;
  jumpQueued_ = true;
  jumpQueuedAt_ = time().gameTime();
}

void ShooterCharacter::FindCamera() {
  if (Transform* t = cameraTransform.get(); t && !t->isDying()) {
    if (camera_.get() != t || !fromField_) {
      camera_ = t;
      orbit_ = t->gameObject().GetComponent<ShooterCamera>();
      fromField_ = true;
    }
    warnings_.Reset("no-camera");
    return;
  }
  if (fromField_) camera_ = nullptr;  // the field was cleared: the main camera again
  fromField_ = false;
  const Transform* cached = camera_.get();
  if (cached && !cached->isDying() && cached->gameObject().activeInHierarchy()) return;
  // Looking for the main camera walks the scene: not every frame while there is none.
  const double now = time().realTime();
  if (!cached && now < nextCameraLook_) return;
  nextCameraLook_ = now + kCameraLookUpPeriod;
  camera_ = nullptr;
  orbit_ = nullptr;
  if (Camera* main = Camera::Main(engine())) {
    camera_ = &main->transform();
    orbit_ = main->gameObject().GetComponent<ShooterCamera>();
    warnings_.Reset("no-camera");
    return;
  }
  warnings_.Warn(log(), "no-camera",
                 "shooter character '{}': no camera to move by; it moves along the world's axes",
                 gameObject().Path());
}

double ShooterCharacter::CameraHeading() {
  // The field is followed at once (a camera handed over mid-frame); the main camera is looked up
  // outside the physics step.
  Transform* field = cameraTransform.get();
  if (field && !field->isDying() && (field != camera_.get() || !fromField_)) {
    camera_ = field;
    orbit_ = field->gameObject().GetComponent<ShooterCamera>();
    fromField_ = true;
  }
  const Transform* cam = camera_.get();
  if (!cam || cam->isDying()) return 0;
  const ShooterCamera* orbit = orbit_.get();
  if (orbit && orbit->isActiveAndEnabled() && &orbit->transform() == cam) {
    lastHeading_ = orbit->heading();
  } else {
    const Vec3 f = cam->forward();
    // Looking straight down, the camera's up points ahead.
    lastHeading_ =
        HeadingOf(std::hypot(f.x, f.z) > 1e-6 ? f : cam->up() * (f.y < 0 ? 1.0 : -1.0), lastHeading_);
  }
  return lastHeading_;
}

// ---------------------------------------------------------------- probes

ShooterCharacter::Ground ShooterCharacter::ProbeGround(Physics& physics, const Vec3& feet, double radius,
                                                       double reach) {
  Ground g;
  const double castRadius = radius * kProbeShare;
  // Started a little higher inside the capsule, so a body sunk a little into the ground (a hard
  // landing) still finds it: a cast ignores what its sphere overlaps at the start.
  const CapsuleCollider* cap = capsule_.get();
  const double rise = cap ? math::Clamp(cap->height - 2 * radius, 0, kProbeRise) : 0;
  const double gap = radius - castRadius + rise;  // from the cast sphere's bottom to the feet
  const Rigidbody* own = body_.get();
  const GameObject& self = gameObject();
  const auto isOwn = OwnedBy(own, self);
  const auto hit = CastPastOwn(physics, feet + kVecUp * (radius + rise), castRadius, kVecDown, gap + reach,
                               groundMask, isOwn);
  if (!hit) return g;
  const double walkable = std::cos(p_.slope * kDeg2Rad) - 1e-9;
  const RaycastHit* found = &*hit;
  double drop = hit->distance - gap;
  std::optional<RaycastHit> under;
  if (hit->normal.y < walkable) {
    // On an edge (a kerb walked off) the sphere meets its rim: what counts is the ground under
    // the middle of the body.
    const Vec3 from = feet + kVecUp * (radius + rise);
    under = CastPastOwn(physics, from, 0, kVecDown, radius + rise + reach, groundMask, isOwn);
    if (!under || under->normal.y < walkable) return g;  // too steep to stand on
    found = &*under;
    drop = under->distance - (radius + rise);
  }
  g.found = true;
  g.drop = drop;
  g.normal = found->normal;
  g.friction = found->collider ? std::max(0.0, found->collider->material.friction) : 0;
  return g;
}

bool ShooterCharacter::StepUp(Physics& physics, const Vec3& feet, double radius, const Vec3& dir,
                              double speedNow, Step& out) {
  if (!(p_.step > kMinStep)) return false;
  const double castRadius = radius * kProbeShare;
  const double gap = radius - castRadius;
  const double look = gap + 0.05 + speedNow * time().physicsStep() * 3;
  const Rigidbody* own = body_.get();
  const GameObject& self = gameObject();
  const auto isOwn = OwnedBy(own, self);
  // Something ahead, low: its edge at most stepOffset above the feet.
  const auto low = CastPastOwn(physics, feet + kVecUp * radius, castRadius, dir, look, groundMask, isOwn);
  if (!low) return false;
  const double edge = low->point.y - feet.y;
  if (edge <= kMinStep || edge > p_.step + 1e-9) return false;
  // Room above it: the same sphere just above stepOffset meets nothing as far.
  const Vec3 high = feet + kVecUp * (p_.step + castRadius + kStepClearance);
  if (CastPastOwn(physics, high, castRadius, dir, low->distance + radius, groundMask, isOwn)) return false;
  // Its top, just past the edge: walkable and within reach.
  Vec3 above = low->point + dir * 0.05;
  above.y = feet.y + p_.step + kStepClearance;
  const auto surface = CastPastOwn(physics, above, 0, kVecDown, p_.step + kStepClearance, groundMask, isOwn);
  if (!surface || surface->normal.y < std::cos(p_.slope * kDeg2Rad) - 1e-9) return false;
  const double rise = surface->point.y - feet.y;
  if (rise <= kMinStep || rise > p_.step + 1e-9) return false;
  out.top = surface->point.y;
  out.edge = low->point;
  out.dir = dir;
  // Up by the time the capsule would meet the edge; given up if the middle of the body is not
  // over it in good time.
  const double ahead = std::max(low->distance - gap, 0.02);
  const double speed = std::max(speedNow, 0.0);
  out.speed = math::Clamp(rise * speed / ahead, kStepSpeed, kMaxStepSpeed);
  out.until = std::min(kStepTimeout + (ahead + radius) / std::max(speed, 0.1), kMaxStepTime);
  return true;
}

bool ShooterCharacter::RoomToStand(Physics& physics, const Vec3& feet, double radius) {
  const double castRadius = radius * kProbeShare;
  const double length = std::max(standHeight_ - 2 * radius, 0.0) + (radius - castRadius) + kStandMargin;
  const Rigidbody* own = body_.get();
  const GameObject& self = gameObject();
  const auto isOwn = OwnedBy(own, self);
  return !CastPastOwn(physics, feet + kVecUp * radius, castRadius, kVecUp, length, groundMask, isOwn);
}

void ShooterCharacter::Crouch(bool down) {
  CapsuleCollider* cap = capsule_.get();
  if (!cap) return;
  if (down) {
    const double r = std::max(cap->radius, 0.0);
    const double h = std::max(standHeight_ * p_.crouchShare, std::min(2 * r, standHeight_));
    cap->height = h;
    cap->center = standCenter_ - kVecUp * ((standHeight_ - h) / 2);  // the feet stay where they are
  } else {
    cap->height = standHeight_;
    cap->center = standCenter_;
  }
  crouching_ = down;
}

// ---------------------------------------------------------------- animation

void ShooterCharacter::BindAnimParam(Animator& a, AnimParam& p, const std::string& name) {
  if (p.bound && p.name == name) return;
  p.name = name;
  p.id = name.empty() ? AnimatorParam{} : a.ParameterId(name);
  p.bound = true;
}

void ShooterCharacter::Animate(double groundSpeed, double turnLeft, double verticalSpeed) {
  Animator* a = animator_.get();
  if (!a || a->isDying()) return;
  const std::string* names[] = {&forwardParameter, &turnParameter, &crouchParameter, &groundParameter,
                                &jumpParameter};
  for (size_t i = 0; i < animParams_.size(); ++i) BindAnimParam(*a, animParams_[i], *names[i]);

  // The clip's speed matched to the ground speed: the feet keep pace with the body.
  double forward = 0;
  if (crouching_) {
    forward = p_.animCrouch > 0 ? groundSpeed / p_.animCrouch : 0;
  } else if (groundSpeed <= p_.animWalk) {
    forward = p_.animWalk > 0 ? p_.animWalkForward * groundSpeed / p_.animWalk : p_.animWalkForward;
  } else if (p_.animRun > p_.animWalk) {
    forward = math::Lerp(p_.animWalkForward, 1, (groundSpeed - p_.animWalk) / (p_.animRun - p_.animWalk));
  } else {
    forward = 1;
  }
  forward = math::Clamp01(forward);
  const double dt = time().physicsStep();
  if (!forwardParameter.empty()) a->SetFloat(animParams_[kForward].id, forward, p_.animDamp, dt);
  if (!turnParameter.empty()) a->SetFloat(animParams_[kTurn].id, turnLeft, p_.animDamp, dt);
  if (!crouchParameter.empty()) a->SetBool(animParams_[kCrouch].id, crouching_);
  if (!groundParameter.empty()) a->SetBool(animParams_[kGround].id, grounded_);
  if (!jumpParameter.empty())
    a->SetFloat(animParams_[kJump].id, std::isfinite(verticalSpeed) ? verticalSpeed : 0);
}

// ---------------------------------------------------------------- the step

double ShooterCharacter::speed() const {
  const Rigidbody* rb = body_.get();
  if (!rb) return 0;
  const Vec3 v = rb->velocity();
  return std::hypot(v.x, v.z);
}

void ShooterCharacter::OnFrame() {
  if (!setUp_) return;
  PollJump();
  FindCamera();
}

void ShooterCharacter::OnPhysicsStep() {
  PickUpFields();
  if (NeedsSetUp() && !SetUp()) return;
  Physics* physics = Physics::Of(engine());
  if (!physics) return;
  Rigidbody& rb = *body_;
  CapsuleCollider& cap = *capsule_;
  const double dt = time().physicsStep();
  const double now = time().gameTime();
  const Vec3 gravity = physics->gravity();

  PollJump();
  Controls c;
  if (movementEnabled)
    ReadControls(c);
  else
    jumpQueued_ = false;

  // The move in the world, relative to the camera's heading.
  const double camHeading = CameraHeading();
  const Vec3 move = HeadingForward(camHeading) * c.y + HeadingRight(camHeading) * c.x;
  const double moveLen = math::Magnitude(move);
  const bool moving = moveLen >= kDeadZone;

  // While standing, the capsule's own size is its standing size.
  if (!crouching_) {
    standHeight_ = cap.height;
    standCenter_ = cap.center;
  }
  const double r = std::max(cap.radius, 1e-3);
  const Vec3 centre = transform().TransformPoint(cap.center);
  const Vec3 feet = centre - kVecUp * std::max(cap.height / 2, r);
  const Vec3 v = rb.velocity();

  // ---- ground ----
  const bool wasGrounded = grounded_;
  Ground ground;
  if (now - lastJump_ >= kJumpGroundPause)
    ground = ProbeGround(*physics, feet, r, p_.groundCheck + (wasGrounded && !stepping_ ? p_.step : 0));
  grounded_ = false;
  double snapDrop = 0;  // how far down onto the ground it is pulled
  if (ground.found) {
    if (ground.drop <= p_.groundCheck) {
      grounded_ = true;
      if (snapping_ && ground.drop > kSnapDone) snapDrop = ground.drop;
    } else if (wasGrounded && !stepping_ && v.y <= 0.5) {
      grounded_ = true;  // stepping down off a kerb
      snapDrop = ground.drop;
    }
  }
  if (stepping_) {
    grounded_ = true;
    snapDrop = 0;
  }
  // Pulled down onto the ground and there: the pull ends, not in a thud (whose contact would
  // also brake the walk).
  const bool snapLanded = snapping_ && grounded_ && snapDrop == 0;
  snapping_ = snapDrop > 0;

  // ---- crouch ----
  if (c.crouch && grounded_ && !crouching_)
    Crouch(true);
  else if (!c.crouch && crouching_ && RoomToStand(*physics, feet, r))
    Crouch(false);

  // ---- horizontal ----
  running_ = c.run && moving && !crouching_;
  const double topSpeed = crouching_ ? p_.crouch : running_ ? p_.run : p_.walk;
  const Vec3 wanted = moving ? move * topSpeed : kVecZero;
  const Vec3 level(v.x, 0, v.z);
  const double accel = p_.accel * (grounded_ ? 1 : p_.air);
  Vec3 next = math::MoveTowards(level, wanted, accel * dt);
  const double nextSpeed = math::Magnitude(next);
  if (grounded_ && ground.found && nextSpeed > 1e-9) {
    // What the ground's friction takes from a sliding body in one step, given back.
    const double mu = (ground.friction + std::max(0.0, cap.material.friction)) / 2;
    const double press = std::abs(math::Dot(gravity, ground.normal));
    next += next / nextSpeed * std::min(nextSpeed, mu * press * dt);
  }

  // ---- vertical ----
  double vy = v.y;
  const double lift = rb.useGravity ? -gravity.y * dt : 0;  // what gravity takes in the step
  const Vec3 dir = moving ? move / moveLen : kVecZero;
  if (!stepping_ && grounded_ && moving && snapDrop == 0 &&
      StepUp(*physics, feet, r, dir, nextSpeed, step_)) {
    stepping_ = true;
    step_.until += now;
  }
  if (stepping_) {
    // Up, then held at the top until the middle of the body is over the edge: the rounded foot
    // of the capsule would slide back off it.
    const double remaining = step_.top + kStepClearance - feet.y;
    const double beyond = (feet.x - step_.edge.x) * step_.dir.x + (feet.z - step_.edge.z) * step_.dir.z;
    const bool over = beyond >= kStepBeyond && remaining <= kStepClearance / 2;
    if (over || now > step_.until || !moving || math::Dot(dir, step_.dir) < 0.5) {
      stepping_ = false;
      if (over) vy = std::min(vy, 0.0);
    } else {
      vy = math::Clamp(remaining / dt, -step_.speed, step_.speed) + lift;
    }
  } else if (snapDrop > 0) {
    // Down onto the lower level, landing on it rather than into it.
    vy = -std::min(kSnapSpeed, snapDrop / dt) + lift;
  } else if (snapLanded) {
    vy = std::max(vy, 0.0);
  }

  // ---- jump ----
  if (jumpQueued_) {
    if (now - jumpQueuedAt_ > kJumpBuffer) {
      jumpQueued_ = false;
    } else if (grounded_ && !crouching_ && now - lastJump_ >= p_.cooldown) {
      vy = p_.jump;
      lastJump_ = now;
      jumpQueued_ = false;
      grounded_ = false;
      stepping_ = false;
    }
  }
  rb.SetVelocity(Vec3(next.x, vy, next.z));

  // ---- turn ----
  const double bodyHeading = HeadingOf(math::Rotate(rb.rotation(), kVecForward), 0);
  double turnLeft = 0;
  if (moving) {
    const double target = HeadingOf(move, bodyHeading);
    const double heading = math::MoveTowardsAngle(bodyHeading, target, p_.turn * dt);
    if (heading != bodyHeading) rb.MoveRotation(math::AngleAxis(heading, kVecUp));
    turnLeft = math::DeltaAngle(heading, target) * kDeg2Rad;
  }

  Animate(std::hypot(v.x, v.z), turnLeft, v.y);
}

void ShooterCharacter::Describe(ClassBuilder<ShooterCharacter>& c) {
  using T = ShooterCharacter;
  c.Field("walkSpeed", &T::walkSpeed).Field("runSpeed", &T::runSpeed).Field("crouchSpeed", &T::crouchSpeed);
  c.Field("acceleration", &T::acceleration)
      .Field("airControl", &T::airControl)
      .Field("turnSpeed", &T::turnSpeed);
  c.Field("jumpSpeed", &T::jumpSpeed).Field("jumpCooldown", &T::jumpCooldown);
  c.Field("groundCheckDistance", &T::groundCheckDistance).Field("slopeLimit", &T::slopeLimit);
  c.Field("stepOffset", &T::stepOffset)
      .Field("crouchHeight", &T::crouchHeight)
      .Field("groundMask", &T::groundMask);
  c.Field("movementEnabled", &T::movementEnabled).Field("cameraTransform", &T::cameraTransform);
  c.Field("moveXAxis", &T::moveXAxis).Field("moveYAxis", &T::moveYAxis);
  c.Field("runKey", &T::runKey).Field("runButton", &T::runButton).Field("jumpButton", &T::jumpButton);
  c.Field("crouchKey", &T::crouchKey).Field("crouchButton", &T::crouchButton);
  c.Field("joystickHorizontal", &T::joystickHorizontal).Field("joystickVertical", &T::joystickVertical);
  c.Field("runThreshold", &T::runThreshold);
  c.Field("forwardParameter", &T::forwardParameter).Field("turnParameter", &T::turnParameter);
  c.Field("crouchParameter", &T::crouchParameter).Field("groundParameter", &T::groundParameter);
  c.Field("jumpParameter", &T::jumpParameter);
  c.Field("animWalkSpeed", &T::animWalkSpeed).Field("animWalkForward", &T::animWalkForward);
  c.Field("animRunSpeed", &T::animRunSpeed).Field("animCrouchSpeed", &T::animCrouchSpeed);
  c.Field("animDampTime", &T::animDampTime);
}

}  // namespace lw
