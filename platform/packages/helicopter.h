#pragma once
// The helicopter flight package: an arcade flight controller on a helicopter's root object,
// which carries a dynamic Rigidbody. It stays switched off (the behaviour disabled) while the
// helicopter is parked; the game enables it when the player boards and disables it when the
// player leaves, after which the body is left as it is (it may settle on the ground).
//
// Each physics step while enabled it reads the controls and flies the body towards them:
//   - climb / descend: a vertical speed up to maxClimbRate;
//   - yaw left / right: a turn rate up to maxYawRate about the world's up axis;
//   - move (a 2D stick): a horizontal velocity up to maxHorizontalSpeed in the heading frame
//     (forward and right of the body's heading, level), with the body pitched and rolled a few
//     degrees towards the move so it leans into it.
// With the controls released it hovers: it brakes its climb and its turn, then holds the
// altitude and heading it came to rest at, and lets horizontal drift die away smoothly. Gravity
// and the body's own drag are compensated while it flies, so mass and drag do not change the
// handling. Collisions still act: the controller only adds accelerations and steers the angular
// velocity, and a body knocked over rights itself.
//
// Controls, all optional (a missing subsystem reads 0):
//   - virtual buttons upButton, downButton, yawLeftButton, yawRightButton (registered when the
//     controller is created and enabled; in the simple control scheme the keys upKey, downKey,
//     yawLeftKey, yawRightKey hold them, mapped once per engine);
//   - the on-screen joystick's axes joystickHorizontal / joystickVertical (registered too);
//   - the Input axes inputHorizontal / inputVertical (keyboard and game pad; an input script may
//     hold them; Input reports a name it does not know once).
// The stick and the Input axes are summed per axis and clamped to [-1, 1], and the move is kept
// inside the unit circle. An empty name is not read.
//
// Negative tuning values count as their magnitude; one that is not a number is put back to its
// last good value, with one warning per field.
//
// Nothing is allocated in the physics step. VirtualButtons and JoystickAxes look names up through
// a std::string key: names of up to 15 characters (all the defaults) stay in its inline buffer.

#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"

#include <array>
#include <string>

namespace lw {

// The controls as the controller read them in its last physics step.
struct HelicopterInputs {
  double climb = 0;    // -1 descend .. 1 climb
  double yaw = 0;      // -1 left .. 1 right
  double strafe = 0;   // -1 left .. 1 right, in the heading frame
  double forward = 0;  // -1 back .. 1 forward, in the heading frame
};

class HelicopterController final : public Behaviour {
  LW_BEHAVIOUR(HelicopterController)
 public:
  // ---- limits ----
  double maxClimbRate = 6;         // units per second, up and down
  double maxHorizontalSpeed = 20;  // units per second
  double maxYawRate = 90;          // degrees per second
  double maxTiltAngle = 12;        // degrees of pitch and roll at full move input

  // ---- handling ----
  double verticalAcceleration = 15;    // the most the lift adds or takes beyond gravity, units/s^2
  double horizontalAcceleration = 10;  // the most it speeds up or brakes sideways, units/s^2
  // How quickly the speeds follow the controls (1/s): the velocity error closed per second.
  // The altitude hold uses half of it, so the hover settles with a damping ratio of 0.7.
  double velocityResponse = 3.5;
  // How quickly the turn rate and the lean follow the controls (1/s).
  double turnResponse = 5;

  // ---- controls ----
  std::string upButton = "HeliUp";
  std::string downButton = "HeliDown";
  std::string yawLeftButton = "HeliYawLeft";
  std::string yawRightButton = "HeliYawRight";
  std::string upKey = "Space";
  std::string downKey = "Left Shift";
  std::string yawLeftKey = "Q";
  std::string yawRightKey = "E";
  std::string joystickHorizontal = "HeliHorizontal";
  std::string joystickVertical = "HeliVertical";
  std::string inputHorizontal = "Horizontal";
  std::string inputVertical = "Vertical";

  // ---- rotors (optional): spun while enabled, the main one about its own up axis, the tail one
  // about its own right axis at tailRotorRatio times the speed; they spin up over rotorSpinUpTime.
  Ref<Transform> mainRotor;
  Ref<Transform> tailRotor;
  double rotorSpeed = 1080;  // degrees per second of the main rotor at full speed
  double tailRotorRatio = 2;
  double rotorSpinUpTime = 1.5;

  HelicopterController();

  // ---- read-backs ----
  double altitudeRate() const;     // vertical speed of the body, units per second
  double horizontalSpeed() const;  // level speed of the body, units per second
  const HelicopterInputs& inputs() const { return inputs_; }
  double holdAltitude() const { return holdAltitude_; }  // the altitude the hover holds
  // Holding an altitude: no climb held and the last one braked to a stop.
  bool hovering() const { return !braking_ && inputs_.climb == 0; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<HelicopterController>& c);

 private:
  static constexpr int kTuningFieldCount = 11;
  // Puts tuning fields that are not finite back to their last good value (one warning each).
  void SanitizeTuning();
  void RegisterControls();
  void ReadControls();
  Rigidbody* FlyableBody();

  HelicopterInputs inputs_;
  Ref<Rigidbody> body_;
  std::array<double, kTuningFieldCount> good_{};
  // "no-body", "kinematic" (both re-armed on enable) and "field:<name>" per tuning field
  // reported as not finite.
  WarnOnce warnings_;
  bool braking_ = true;  // the climb is being stopped; the hold altitude follows the body
  double holdAltitude_ = 0;
  bool yawBraking_ = true;  // the same for the turn and the held heading
  double holdHeading_ = 0;  // degrees
  double headingYaw_ = 0;   // degrees; kept for when the nose points straight up or down
  double rotorSpin_ = 0;    // 0..1 of the rotor speed
};

}  // namespace lw
