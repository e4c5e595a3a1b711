#pragma once
// The car-controller package: the least that makes a vehicle on wheel colliders drivable, and
// the camera that follows it.
//
// CarController sits on the vehicle's root object, next to its dynamic Rigidbody; the wheel
// colliders sit on child objects and are listed in `wheels`. Every physics step it reads the
// controls, then writes motor torque, brake torque and steer angle into the wheel colliders
// (which the physics step that follows solves).
//
// Controls. throttle = Input axis `throttleAxis` + virtual button `forwardButton` - virtual
// button `reverseButton`; steer = Input axis `steerAxis` + `rightButton` - `leftButton`; each
// plus the external input (SetExternalInput), clamped to [-1, 1]. `brakeButton` is the hand
// brake. A missing Input or VirtualButtons subsystem reads 0; an axis name Input does not know
// reads 0 with one warning. With `inputEnabled` false only the external input counts (traffic
// drivers, cut-scenes). The button names are registered with VirtualButtons on set-up, so
// on-screen buttons of those names drive the vehicle in the touch scheme.
//
// Driving, with v the signed speed along the vehicle's forward:
//   - throttle in the direction of travel (or from a near standstill, |v| < 0.5 units/s) drives:
//     holding back at a standstill reverses. The motor fades out over the last tenth of the top
//     speed (topSpeed forward, topSpeed * reverseSpeedRatio backwards); above it the brakes hold
//     the speed down (downhill).
//   - throttle against the direction of travel brakes (maxBrakeTorque times the throttle).
//   - no throttle: the brakes slow the vehicle at releaseDeceleration (the brake torque for it is
//     worked out from the body's mass, the wheels' radii and the slope, up to maxBrakeTorque);
//     below 0.5 units/s they close fully and hold it, on a slope too.
//   - the hand brake: full brake on every wheel, no motor.
// Steering:
//   - Ackermann: the wheels marked `steers` turn, up to maxSteerAngle (less at speed: at top
//     speed highSpeedSteer of it), each by its own angle so that every wheel rolls about one
//     centre on the line of the fixed wheels' axle (the inner wheel turns more).
//   - Skid (tracked vehicles): no wheel turns. The left side gets throttle + steer, the right
//     side throttle - steer (clamped), so with no throttle the sides drive against each other
//     and the vehicle turns on the spot; steer right always turns the nose right. Wheel friction
//     alone cannot turn a long vehicle on the spot (the sideways grip of the front and back
//     wheels holds more than the tracks can push), so a yaw assist makes up the difference: while
//     steering with wheels on the ground, an angular acceleration about the vehicle's up axis
//     (at most skidTurnAssist) holds the yaw rate at steer * skidTurnRate. 0 turns the assist off.
//
// Disabled (or built disabled), the controller parks the vehicle: no motor, wheels straight,
// full brake on every wheel; a parked, unboarded vehicle stays put. Hidden, the wheels are hidden
// too and nothing is simulated.
//
// The wheel list is checked on set-up (the first step after enabling, or after the list
// changed): entries without a wheel collider, or whose collider is not under this object, are
// logged and skipped. Non-finite numbers are logged once and the last good value is used. After
// set-up a physics step allocates nothing (virtual-button names up to 15 characters: longer ones
// cost VirtualButtons a string per read).
//
// CarFollowCamera sits on the camera object; the game switches it on when the player boards a
// vehicle and off when they leave. After every frame (the vehicle has moved) it places its
// object `distance` behind and `height` above the target, looking at the point `lookAtHeight`
// above it. The angle round the target follows the target's heading with `rotationDamping`, the
// height follows with `positionDamping`, both exponential per second of game time (the same path
// at any frame rate; 0 or less: no lag). A wall between the look point and the camera (a sphere
// cast of `obstacleRadius` against `obstacleMask`, triggers and the target's own colliders
// ignored) pulls the camera in at once; it eases back out with positionDamping. Enabling it, or
// giving it another target, snaps it behind the target. Without a live target it stays where it
// is, with one warning until it has a target again.

#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace lw {

enum class CarSteering { Ackermann, Skid };
enum class WheelSide { Left, Right };

struct CarWheel {
  Ref<WheelCollider> collider;
  WheelSide side = WheelSide::Left;  // Skid steering drives the sides apart
  bool steers = false;               // Ackermann steering turns it
  bool driven = true;                // gets motor torque
  Ref<Transform> visual;             // optional: posed from the collider every frame
};

class CarController final : public Behaviour {
  LW_BEHAVIOUR(CarController)
 public:
  std::vector<CarWheel> wheels;
  CarSteering steering = CarSteering::Ackermann;
  double maxMotorTorque = 400;       // N m per driven wheel at full throttle
  double maxBrakeTorque = 1500;      // N m per wheel at full brake
  double releaseDeceleration = 2;    // units per second squared while there is no throttle
  double maxSteerAngle = 30;         // degrees (Ackermann)
  double highSpeedSteer = 0.4;       // share of maxSteerAngle left at top speed (Ackermann)
  double topSpeed = 20;              // units per second, forwards
  double reverseSpeedRatio = 0.5;    // top speed backwards, as a share of topSpeed
  double skidTurnRate = 50;          // degrees per second at full steer (Skid)
  double skidTurnAssist = 720;       // degrees per second squared at most (Skid); 0: none
  Vec3 centerOfMassOffset{0, 0, 0};  // added to the body's centre of mass, in its local frame
  bool inputEnabled = true;
  std::string throttleAxis = "Vertical";
  std::string steerAxis = "Horizontal";
  std::string forwardButton = "CarForward";
  std::string reverseButton = "CarReverse";
  std::string leftButton = "CarLeft";
  std::string rightButton = "CarRight";
  std::string brakeButton = "CarBrake";

  // Input from code, added to the devices' (and used alone while inputEnabled is false). Held
  // until changed; non-finite values count as 0.
  void SetExternalInput(double throttle, double steer, bool brake);

  // ---- read back (the last physics step) ----
  double speed() const { return speed_; }  // units per second along the vehicle's forward, signed
  double throttle() const { return throttle_; }
  double steer() const { return steer_; }
  // Braking on purpose: the hand brake, throttle against the motion, or holding the top speed
  // down (not the brake of a released or parked vehicle).
  bool braking() const { return braking_; }
  int groundedWheels() const { return grounded_; }

  static void Describe(ClassBuilder<CarController>& c);

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

 private:
  struct Params {
    double motor, brake, release, steer, highSpeedSteer, top, reverse, turnRate, assist;
    Vec3 comOffset;
  };
  // What set-up worked out per entry of `wheels`.
  struct Geometry {
    WheelCollider* source = nullptr;    // the entry's collider at set-up
    Transform* visualSource = nullptr;  // the entry's visual at set-up
    WheelCollider* collider = nullptr;  // null: the entry is skipped
    Transform* visual = nullptr;        // null: none, or not usable
    double lateral = 0;                 // right of the body's origin
    double fromAxle = 0;                // ahead of the fixed wheels' axle
  };

  bool SetUp();
  bool NeedsSetUp() const;
  void PickUpFields();
  void ApplyCenterOfMass(Rigidbody& rb);
  void ReadControls(double& throttle, double& steer, bool& brake);
  // The named input axis, 0 when unnamed or unknown (warned once under `reason` until it is known).
  double ReadAxis(const std::string& name, std::string_view reason);
  // The share of full brake that slows a released vehicle moving at v, or holds it.
  double ReleaseBrake(const Rigidbody& rb, double v, int wheelCount, double radius) const;
  void Park();
  double AckermannAngle(const Geometry& g, double angle) const;

  Ref<Rigidbody> body_;
  std::vector<Geometry> geometry_;
  double referenceLength_ = 0;  // steered axle ahead of the fixed one
  bool setUp_ = false;
  Params p_{};
  WarnOnce warnings_;  // "no-body" (until a set-up works), "fields", "throttle-axis", "steer-axis"
  Vec3 appliedComOffset_{0, 0, 0};

  double extThrottle_ = 0, extSteer_ = 0;
  bool extBrake_ = false;
  double speed_ = 0, throttle_ = 0, steer_ = 0;
  bool braking_ = false;
  int grounded_ = 0;
};

class CarFollowCamera final : public Behaviour {
  LW_BEHAVIOUR(CarFollowCamera)
 public:
  Ref<Transform> target;
  double distance = 7;
  double height = 3;
  double lookAtHeight = 1;
  double positionDamping = 4;  // per second
  double rotationDamping = 3;  // per second
  LayerMask obstacleMask = LayerBit(0);
  double obstacleRadius = 0.25;

  // Follows `t` from now on, snapping behind it (null: stop following, without a warning).
  void SetTarget(Transform* t);
  // Puts the camera behind its target now, without lag.
  void Snap();

  static void Describe(ClassBuilder<CarFollowCamera>& c);

  void OnEnable() override;
  void OnAfterFrame() override;

 private:
  struct Params {
    double distance, height, lookAt, posDamping, rotDamping, radius;
  };
  void PickUpFields();
  Transform* LiveTarget() const;
  void Place(Transform& t, double dt, bool snap);
  // How far from the look point the camera may be along dir (up to length).
  double ClearDistance(const Transform& t, const Vec3& look, const Vec3& dir, double length);

  Params p_{7, 3, 1, 4, 3, 0.25};
  WarnOnce warnings_;  // "fields", "no-target"
  // SetTarget(nullptr) stopped the following on purpose: no "no-target" warning until a live
  // target has been followed again.
  bool targetCleared_ = false;
  bool needSnap_ = true;
  Ref<Transform> followed_;  // the target the state below belongs to
  double yaw_ = 0;           // degrees round the target, 0 = behind a target facing +z
  double camHeight_ = 0;     // world height of the unobstructed camera
  double pullIn_ = 0;        // how far a wall has pulled the camera towards the look point
};

}  // namespace lw
