/*
 * Orbits the camera around a followed target, with smoothing, a walking sway and walls that
 * shorten its reach. OnAfterFrame drives the chain: LookInput changes the raw angles x and y,
 * these are clamped and smoothed into a rotation, and the position is built backwards from a pivot
 * near the target. In shoot mode OnFrame turns the player's body to the camera's heading, and the
 * two steps together decide whether firing is allowed. The smoothed values carry over between
 * frames, so ResetOrbit clears them when a pose comes out non-finite.
 */
#include "game_b/player/player_camera.h"

#include "game_b/flow/game_manager.h"
#include "game_b/player/player_controller.h"
#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/touch_input.h"

#include <cmath>

namespace lw::game_b {

namespace {

// Share of the sensitivity one unit of look axis adds per frame (not scaled by the frame time).
constexpr double kLookScale = 0.02;
// Smoothing times in seconds; a larger value makes the pivot or the distance trail longer.
constexpr double kSwipeLagTime = 0.1;
constexpr double kDistanceTime = 0.2;

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Takes the starting orbit from the scene's pose. x is the yaw, a turn about the y axis, and y is
// the pitch, so the components cross over.
void PELMO_PlayerCamera::OnCreate() {
  if (Input* in = InputOf(engine())) in->SetCursorVisible(visibleMouseCursor);
  const Vec3 angles = transform().eulerAngles();
  x = angles.y;
  y = angles.x;
}

// Folds by a single turn before clamping: -370 becomes -10, but 730 becomes 370 and then lands on
// max.
double PELMO_PlayerCamera::ClampAngle(double angle, double min, double max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return math::Clamp(angle, min, max);
}

// A triangle wave over game time, running from -angle/4 up to 3/4 of angle and back. With speed 2
// and angle 1 it repeats each second: at 0.25 s the phase is 0.5 and the result 1 - 0.5 - 0.25 =
// 0.25, and at 0.5 s it peaks at 0.75. A zero, negative or non-finite span gives no motion, which
// also keeps fmod away from a zero divisor.
double PELMO_PlayerCamera::CameraMotion(double speed, double angle) const {
  const double span = 2 * angle;
  if (!(span > 0) || !std::isfinite(span)) return 0;
  const double phase = time().gameTime() * speed;
  if (!std::isfinite(phase)) return 0;
  // fmod keeps the sign of a negative phase (a negative speed); the clamp folds it onto the ramp.
  const double r = math::Clamp(std::fmod(phase, span), 0, span);
  return angle - std::abs(r - angle) - angle / 4;
}

// Returns how far back the camera may sit: the hit distance if a wall is nearer than the current
// distance, else that distance. An empty mask turns the test off. The result is not stored in
// distance, so the camera returns to full reach as soon as the wall is gone.
double PELMO_PlayerCamera::AdjustLineOfSight(const Vec3& origin, const Vec3& direction) {
  if (lineOfSightMask == 0) return distance;
  Physics* physics = Physics::Of(engine());
  if (!physics) {
    warnings_.Warn(log(), "no-physics", "{}: no physics; walls do not stop the camera", gameObject().name());
    return distance;
  }
  if (auto hit = physics->Raycast(origin, direction, distance, lineOfSightMask, TriggerQuery::Ignore))
    return hit->distance;
  return distance;
}

double PELMO_PlayerCamera::TouchAxis(std::string_view axis) const {
  const TouchInput* touch = TouchInputOf(engine());
  return touch ? touch->GetAxis(axis) : 0;
}

double PELMO_PlayerCamera::EngineAxis(std::string_view axis) const {
  const Input* in = InputOf(engine());
  return in ? in->GetAxis(axis) : 0;
}

// Any deflection counts, as there is no dead zone here; without a joystick service the player is
// taken to be standing.
bool PELMO_PlayerCamera::MovementStickHeld() const {
  const JoystickAxes* stick = JoystickOf(engine());
  if (!stick) return false;
  return stick->GetAxis("HorizontalJoystickas") != 0 || stick->GetAxis("VerticalJoystickas") != 0;
}

// The player on the followed body, used for shoot mode. ActivePlayer instead asks the mission
// manager, and firing is switched on that one.
PELMO_PlayerController* PELMO_PlayerCamera::Player() const {
  const Rigidbody* body = controller.get();
  return body ? body->gameObject().GetComponent<PELMO_PlayerController>() : nullptr;
}

bool PELMO_PlayerCamera::PlayerShootMode() const {
  const PELMO_PlayerController* player = Player();
  return player && player->shootModeStatus;
}

PELMO_PlayerController* PELMO_PlayerCamera::ActivePlayer() {
  const PELMO_GameManager* manager = PELMO_GameManager::instance.get();
  GameObject* active = manager ? manager->activePlayer.get() : nullptr;
  PELMO_PlayerController* player = active ? active->GetComponent<PELMO_PlayerController>() : nullptr;
  if (!player) {
    warnings_.Warn(
        log(), "no-active-player",
        "{}: no active player with a PELMO_PlayerController in the mission manager; firing stays as it is",
        gameObject().name());
    return nullptr;
  }
  // Clears the key once a player is found, so that a later loss can be reported afresh.
  warnings_.Reset("no-active-player");
  return player;
}

void PELMO_PlayerCamera::AllowFiring(bool allowed) {
  if (PELMO_PlayerController* player = ActivePlayer()) player->enableShooting = allowed;
}

void PELMO_PlayerCamera::OnFrame() {
  // Passing this test also proves that controller is set, because shoot mode is read through it;
  // the dereference below depends on that.
  if (!PlayerShootMode() || MovementStickHeld()) return;
  AllowFiring(true);
  // Standing to aim: the body faces where the camera looks, upright. Straight down or up there
  // is no heading to take, and the body keeps its own.
  Transform& body = controller->transform();
  const Vec3 ahead = math::Rotate(transform().localRotation(), kVecForward);
  body.SetRotation(math::LookRotation(Vec3(ahead.x, 0, ahead.z), kVecUp, body.rotation()));
}

// Applies this frame's look input to x and y, and sets the pitch limits that the caller clamps to
// right afterwards.
void PELMO_PlayerCamera::LookInput(double dt) {
  const PELMO_GameControl* hub = PELMO_GameControl::Shared(scene()).manager.get();
  if (!hub) {
    warnings_.Warn(log(), "no-hub", "{}: no input hub in the scene; the camera takes no look input",
                   gameObject().name());
    return;
  }
  warnings_.Reset("no-hub");
  // Other control modes leave the angles, the limits and the pivot lag as they were.
  if (hub->controlMode != ControlMode::touch && hub->controlMode != ControlMode::simple) return;

  // Read in both modes because the pivot lag below uses the swipe even when the angles come from
  // the engine's axes.
  const double swipeX = TouchAxis("Mouse X");
  const double swipeY = TouchAxis("Mouse Y");
  switch (hub->controlMode) {
    case ControlMode::touch:
      // In a car the swipe no longer turns the orbit, though the limits below are still updated.
      if (!getInCar) {
        x += swipeX * xSpeed * kLookScale;
        // Subtracted, so a positive swipe lowers the pitch and looks up. At ySpeed 100 a swipe of
        // 2 changes it by 2 * 100 * 0.02 = 4 degrees.
        y -= swipeY * ySpeed * kLookScale;
      }
      if (PlayerShootMode()) {
        // Aiming narrows the pitch range. A pitch of 45 is cut to 20 in the same frame, and
        // ySmooth eases the view there.
        yMinLimit = -20;
        yMaxLimit = 20;
        // Walking while aiming forbids firing; standing still allows it again (OnFrame).
        if (MovementStickHeld()) AllowFiring(false);
      } else {
        yMinLimit = -40;
        yMaxLimit = 60;
      }
      break;
    case ControlMode::simple:
      x += EngineAxis("Mouse X") * xSpeed * kLookScale;
      y -= EngineAxis("Mouse Y") * ySpeed * kLookScale;
      break;
  }
  // The pivot lags the swipe a little in both modes, so turning feels like the body leads.
  xSmooth2 = math::SmoothDamp(xSmooth2, swipeX / 5, xSmooth2Velocity, kSwipeLagTime, dt);
  // A steady swipe of 1 settles at 0.2, which is the vertical limit applied in OnAfterFrame;
  // sideways the limit of 0.4 takes a swipe of 2.
  ySmooth2 = math::SmoothDamp(ySmooth2, swipeY / 5, ySmooth2Velocity, kSwipeLagTime, dt);
}

// Builds the pose in a fixed order: input, clamp, smoothing, pivot, wall test, then the finite
// check before anything reaches the transform. No target means nothing to follow and is silent,
// while a target without a body is logged.
void PELMO_PlayerCamera::OnAfterFrame() {
  const Transform* followed = target.get();
  if (!followed) return;
  const Rigidbody* body = controller.get();
  if (!body) {
    warnings_.Warn(log(), "no-controller", "{}: the target {} has no rigid body controller; the camera waits",
                   gameObject().name(), followed->name());
    return;
  }
  warnings_.Reset("no-controller");

  const double dt = time().frameTime();
  LookInput(dt);
  // Must follow LookInput, which may just have changed the limits. The yaw x is left unwrapped,
  // since a jump from 360 to 0 would make the plain smoothing below swing the view all the way
  // round.
  y = ClampAngle(y, yMinLimit, yMaxLimit);

  // Looking up (negative pitch) pulls the camera in by one unit per 30 degrees.
  distance = math::SmoothDamp(distance, cameraDistance + math::Clamp(y / 30, -100, 0), distanceVelocity,
                              kDistanceTime, dt);

  // Scales the sway, so a body at rest has none.
  const double speed = math::Magnitude(body->velocity());
  // At 0.5 s the wave is 0.75, so a speed of 4 adds 3 degrees of yaw to the smoothing goal.
  xSmooth = math::SmoothDamp(xSmooth, x + CameraMotion(2, 1) * speed, xVelocity, smoothTime, dt);
  ySmooth = math::SmoothDamp(ySmooth, y + CameraMotion(2, 0.5) * speed, yVelocity, smoothTime, dt);
  zSmooth = math::SmoothDamp(zSmooth, CameraMotion(1, 0.5) * speed, zVelocity, smoothTime, dt);
  rotation = math::Euler(ySmooth, xSmooth, zSmooth);

  Transform& cam = transform();
  // The sideways lag follows last frame's right direction: the new orientation is not set yet.
  const Vec3 goal = cam.right() * math::Clamp(xSmooth2, -0.4, 0.4) +
                    Vec3(0, targetOffset.y - math::Clamp(ySmooth2, -0.2, 0.2), 0);
  // targetPos is an offset from the target, not a world position. Only the offset is smoothed; the
  // target's own movement is added at full rate below.
  targetPos = math::SmoothDamp(targetPos, goal, posVelocity, smoothRotate, dt);

  const Vec3 back = math::Rotate(rotation, kVecBack);
  const Vec3 pivot = followed->position() + targetPos;
  // The ray starts at the pivot, before the sideways shift of targetOffset.x is added.
  const double reach = AdjustLineOfSight(pivot, back);
  // The 0.1 points forward, so a reach of 3 leaves the camera 2.9 behind the pivot.
  const Vec3 position = pivot + math::Rotate(rotation, Vec3(targetOffset.x, 0, 0.1)) + back * reach;

  const bool finite = Finite(position) && std::isfinite(rotation.w) && std::isfinite(rotation.x) &&
                      std::isfinite(rotation.y) && std::isfinite(rotation.z);
  // Tested before the transform is written: a NaN there would be read back by the next frame's
  // cam.right() and never clear.
  if (!finite) {
    warnings_.Warn(log(), "bad-pose",
                   "{}: a camera setting is not a finite number; the camera holds its pose and starts over",
                   gameObject().name());
    ResetOrbit();
    return;
  }
  warnings_.Reset("bad-pose");
  cam.SetRotation(rotation);
  cam.SetPosition(position);
}

// Restarts the smoothing from a usable state. Finite angles are kept and only broken ones are
// taken from the current pose; they must be repaired before being copied into xSmooth and ySmooth,
// or the NaN would spread again.
void PELMO_PlayerCamera::ResetOrbit() {
  const Vec3 angles = transform().eulerAngles();
  if (!std::isfinite(x)) x = angles.y;
  if (!std::isfinite(y)) y = angles.x;
  xSmooth = x;
  ySmooth = y;
  zSmooth = 0;
  xSmooth2 = ySmooth2 = 0;
  xVelocity = yVelocity = zVelocity = 0;
  xSmooth2Velocity = ySmooth2Velocity = 0;
  distanceVelocity = 0;
  // A finite distance is kept to avoid a jump; otherwise it falls back to cameraDistance, or to 0
  // if that is broken too.
  if (!std::isfinite(distance)) distance = std::isfinite(cameraDistance) ? cameraDistance : 0;
  posVelocity = kVecZero;
  targetPos = kVecZero;
  rotation = transform().rotation();
}

// Registers the running smoothing state alongside the settings.
void PELMO_PlayerCamera::Describe(ClassBuilder<PELMO_PlayerCamera>& c) {
  c.Field("target", &PELMO_PlayerCamera::target)
      .Field("lineOfSightMask", &PELMO_PlayerCamera::lineOfSightMask)
      .Field("smoothTime", &PELMO_PlayerCamera::smoothTime)
      .Field("smoothRotate", &PELMO_PlayerCamera::smoothRotate)
      .Field("xSpeed", &PELMO_PlayerCamera::xSpeed)
      .Field("ySpeed", &PELMO_PlayerCamera::ySpeed)
      .Field("yMinLimit", &PELMO_PlayerCamera::yMinLimit)
      .Field("yMaxLimit", &PELMO_PlayerCamera::yMaxLimit)
      .Field("cameraDistance", &PELMO_PlayerCamera::cameraDistance)
      .Field("targetOffset", &PELMO_PlayerCamera::targetOffset)
      .Field("visibleMouseCursor", &PELMO_PlayerCamera::visibleMouseCursor)
      .Field("x", &PELMO_PlayerCamera::x)
      .Field("y", &PELMO_PlayerCamera::y)
      .Field("xSmooth", &PELMO_PlayerCamera::xSmooth)
      .Field("ySmooth", &PELMO_PlayerCamera::ySmooth)
      .Field("zSmooth", &PELMO_PlayerCamera::zSmooth)
      .Field("xSmooth2", &PELMO_PlayerCamera::xSmooth2)
      .Field("ySmooth2", &PELMO_PlayerCamera::ySmooth2)
      .Field("distance", &PELMO_PlayerCamera::distance)
      .Field("xVelocity", &PELMO_PlayerCamera::xVelocity)
      .Field("yVelocity", &PELMO_PlayerCamera::yVelocity)
      .Field("zVelocity", &PELMO_PlayerCamera::zVelocity)
      .Field("xSmooth2Velocity", &PELMO_PlayerCamera::xSmooth2Velocity)
      .Field("ySmooth2Velocity", &PELMO_PlayerCamera::ySmooth2Velocity)
      .Field("posVelocity", &PELMO_PlayerCamera::posVelocity)
      .Field("distanceVelocity", &PELMO_PlayerCamera::distanceVelocity)
      .Field("targetPos", &PELMO_PlayerCamera::targetPos)
      .Field("rotation", &PELMO_PlayerCamera::rotation)
      .Field("controller", &PELMO_PlayerCamera::controller)
      .Field("getInCar", &PELMO_PlayerCamera::getInCar);
}

}  // namespace lw::game_b
