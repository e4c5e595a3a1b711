#pragma once
// The third-person shooter template: the walker that carries a player on foot and the orbit
// camera that follows it. Game A's walking player is built on it.
//
// ShooterCharacter sits on the player's root object, next to a dynamic Rigidbody and an upright
// CapsuleCollider (direction 1; the object is not scaled). Set-up (the first physics step after
// enabling) freezes the body's rotation, finds an Animator on the object or below it and switches
// its root motion off, registers the control names with the on-screen packages and finds the
// camera. Every physics step it reads the controls, then sets the body's velocity and heading;
// gravity comes from the physics.
//
// Controls, by the control scheme of VirtualButtons (simple when it is missing):
//   - simple: the move is the Input axes moveXAxis / moveYAxis; the Input key runKey (or the
//     virtual button runButton) runs; the Input button jumpButton going down (or the virtual
//     button of that name) jumps; the Input key crouchKey (or the virtual button crouchButton)
//     held crouches.
//   - touch: the move is the on-screen stick's axes joystickHorizontal / joystickVertical; the
//     stick pushed to runThreshold or further (or runButton) runs; the virtual buttons jumpButton
//     and crouchButton jump and crouch.
// The move is kept inside the unit circle; an empty name is not read; a missing subsystem reads
// nothing; a key name Input does not know is reported once. A jump press (not while the game is
// paused) is remembered for a tenth of a second, so one made just before landing still jumps.
// With `movementEnabled` false (cut-scenes, death, dialogs) no control is read at all: the
// character brakes to a stop, a remembered jump is dropped and it stands up once there is room.
//
// The move is relative to the camera's heading: ahead is where the camera looks, flattened onto
// the ground (looking straight down, where its top points). The camera is `cameraTransform`, or
// the main camera when that is unset (kept while it lives and is active, looked for again twice
// a second while there is none); a ShooterCamera on it gives its heading() directly. With no
// camera at all the world's axes are used, with one warning.
//
// Moving, each physics step:
//   - the ground: a sphere of 0.9 of the capsule's radius, cast down from a little above the
//     capsule's lower cap against groundMask (triggers and the character's own colliders
//     ignored), finds ground within groundCheckDistance below the feet whose slope is at most
//     slopeLimit; on an edge (the sphere meets a kerb's rim) a ray down the body's middle decides.
//     For 0.15 s after a jump no ground is looked for. Walking off a drop of up to stepOffset it
//     stays on the ground and is pulled down onto the lower level, at up to 3 units per second,
//     landing without a bump.
//   - the speed wanted is the move's length times walkSpeed, runSpeed while running (simple: the
//     run control with any move; touch: see above) or crouchSpeed while crouched (no running
//     then). The horizontal velocity goes towards the move's direction times that speed by at
//     most `acceleration` units per second squared on the ground, airControl times that in the
//     air; the vertical velocity is left to gravity and contacts. On the ground the speed the
//     ground's friction takes in a step (the two surfaces' friction averaged, times gravity
//     along the ground's normal, times the step) is added, so the body moves at the speed it was
//     given.
//   - kerbs: walking on the ground towards something whose top is at most stepOffset above the
//     feet, with room above it, lifts the body onto it (a low sphere cast ahead finds the edge, a
//     higher one checks the room, a ray down finds the top, whose slope must be walkable). The
//     lift is fast enough to be up by the time the capsule would meet the edge (1.5 to 5 units
//     per second) and holds the body at the top's height until its middle is over the edge;
//     meanwhile it counts as on the ground. Turning away, stopping or taking too long ends it.
//   - turning: with a move, the body turns towards the move's direction at turnSpeed degrees per
//     second about the world's up axis (the body moves along the move's direction at once).
//   - jumping: on the ground, standing, at least jumpCooldown seconds after the last jump: the
//     vertical velocity becomes jumpSpeed. A press that finds no such moment within its tenth of
//     a second (in the air, crouched, in the cooldown) is dropped.
//   - crouching: the crouch control held on the ground crouches: the capsule's height becomes
//     crouchHeight times its standing height (at least its diameter) with the feet kept in place.
//     Released (in the air too), it stands up when a sphere cast up from the lower cap to the
//     standing top finds nothing on groundMask; under a low ceiling it stays crouched. While
//     standing, the capsule's own height and centre are its standing size.
//
// Animation (optional). An Animator on the object or below it (found at set-up) gets each step:
// forwardParameter (float) the ground speed in the clip's terms, so that a controller whose walk
// clip moves animWalkSpeed at animWalkForward and whose run clip moves animRunSpeed at 1 shows
// feet that keep pace (linear in between and below; crouched: the speed over animCrouchSpeed),
// damped over animDampTime; turnParameter (float) the turn still to make towards the move, in
// radians, damped too; crouchParameter (bool); groundParameter (bool); jumpParameter (float) the
// vertical speed. An empty name is not written. Its root motion is switched off at set-up: the
// template moves the body itself. No Animator is fine and not reported.
//
// Tuning values that are not finite are reported once and the last good value is used (negative
// speeds and distances count as 0; shares are kept within 0..1). Without an enabled dynamic body
// or an upright capsule it does nothing, with one warning until it can. After set-up a physics
// step allocates nothing (control names of up to 15 characters: longer ones cost the on-screen
// packages a string per read).
//
// ShooterCamera sits on the camera object and orbits `target` (the character's transform) after
// every frame, once the character has moved:
//   - look input turns the orbit: yaw += x * sensitivityX, pitch -= y * sensitivityY (invertY:
//     +=), in degrees per axis unit: the Input axes lookXAxis / lookYAxis in the simple scheme (the
//     mouse's delta of the frame, or the game pad's right stick, which the default bindings put
//     under the same names), the TouchInput swipe axes touchLookXAxis / touchLookYAxis (a
//     TouchLookArea feeds them) in the touch scheme. Pitch stays within [minPitch, maxPitch]
//     (positive looks down; at most 89 either way; limits given the wrong way round are swapped).
//     Not while the game time stands still. A game with look input of its own hands it over with
//     AddLook (axis units, as the axes would give them, summed until the camera's next placing
//     and dropped when it cannot turn); with the axis names empty that is all it turns by.
//   - the pivot is the point pivotHeight above the target, followed with followDamping. The
//     camera sits at pivot + orbit rotation * (shoulder offset, height, -distance) and looks at
//     pivot + orbit rotation * (shoulder offset, 0, 0): its heading is the yaw.
//   - aiming (`aiming`, or SetAiming): the distance eases to aimDistance, the shoulder offset to
//     aimShoulderOffset and the height to aimHeight, and with aimFieldOfView above 0 the Camera's
//     field of view to that (and back to the value it had before once aiming ends, exactly). Not
//     aiming, they ease to distance, shoulderOffset and height: a game may write `distance` at any
//     time and the camera eases to it. zoomDamping sets the pace. An over-the-shoulder aim is a
//     short distance, an offset past the shoulder and an aimHeight of 0: the camera then looks
//     along the orbit itself, so the middle of the screen is where the yaw and pitch point.
//   - walls: a sphere of obstacleRadius cast from the pivot towards the camera against
//     obstacleMask (triggers and the target's own colliders ignored) pulls the camera in at
//     once, along that line; it eases back out with returnDamping.
// All damping is exponential per second of game time (the same path at any frame rate; 0 or
// less: none). `cameraMovement` false (cut-scenes) stops it: no input, no following, the camera
// stays where it is; back on, it snaps to its orbit, keeping its yaw and pitch. Enabling it, or
// SetTarget (or a new `target`), puts it behind the target at startPitch without lag; Snap()
// places it without lag keeping its yaw and pitch. Without a live target (or one at a position
// that is not finite) it stays where it is, with one warning until it has one again
// (SetTarget(nullptr) stops it on purpose, without a warning). Tuning values that are not
// finite are reported once and the last good value is used. A warm frame allocates nothing.

#include "platform/animation/animator.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <array>
#include <string>

namespace lw {

class ShooterCamera;

class ShooterCharacter final : public Behaviour {
  LW_BEHAVIOUR(ShooterCharacter)
 public:
  // ---- movement ----
  double walkSpeed = 2;              // units per second
  double runSpeed = 5.5;             // units per second
  double crouchSpeed = 1.2;          // units per second
  double acceleration = 20;          // units per second squared, speeding up and braking
  double airControl = 0.3;           // share of the acceleration in the air
  double turnSpeed = 540;            // degrees per second
  double jumpSpeed = 5;              // units per second upwards
  double jumpCooldown = 0.3;         // seconds from one jump to the next
  double groundCheckDistance = 0.1;  // below the feet
  double slopeLimit = 50;            // degrees: steeper ground is not ground
  double stepOffset = 0.3;           // the highest kerb it steps onto, and the deepest drop it follows
  double crouchHeight = 0.5;         // share of the standing capsule height
  LayerMask groundMask = kDefaultRaycastLayers;
  bool movementEnabled = true;
  Ref<Transform> cameraTransform;  // unset: the main camera

  // ---- controls ----
  std::string moveXAxis = "Horizontal";
  std::string moveYAxis = "Vertical";
  std::string runKey = "Left Shift";
  std::string runButton = "Run";
  std::string jumpButton = "Jump";
  std::string crouchKey = "Left Ctrl";
  std::string crouchButton = "Crouch";
  std::string joystickHorizontal = "MoveHorizontal";
  std::string joystickVertical = "MoveVertical";
  double runThreshold = 0.9;  // touch: the stick's deflection that runs

  // ---- animation ----
  std::string forwardParameter = "Forward";
  std::string turnParameter = "Turn";
  std::string crouchParameter = "Crouch";
  std::string groundParameter = "OnGround";
  std::string jumpParameter = "Jump";
  double animWalkSpeed = 1.5;    // units per second of the walk clip
  double animWalkForward = 0.4;  // its forward value
  double animRunSpeed = 5.5;     // units per second of the run clip (at forward 1)
  double animCrouchSpeed = 1.2;  // units per second of the crouched walk (at forward 1)
  double animDampTime = 0.1;     // seconds

  // ---- read back ----
  double speed() const;  // the body's horizontal speed now, units per second
  bool grounded() const { return grounded_; }
  bool crouching() const { return crouching_; }
  bool running() const { return running_; }

  static void Describe(ClassBuilder<ShooterCharacter>& c);

  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

 private:
  struct Params {
    double walk, run, crouch, accel, air, turn, jump, cooldown, groundCheck, slope, step, crouchShare;
    double runThreshold, animWalk, animWalkForward, animRun, animCrouch, animDamp;
  };
  // The controls of one step.
  struct Controls {
    double x = 0, y = 0;  // the move, inside the unit circle
    bool run = false, crouch = false;
  };
  // A lift onto a kerb.
  struct Step {
    double top = 0;      // world height of the kerb's top
    double speed = 0;    // units per second up
    Vec3 edge{0, 0, 0};  // where the edge was met
    Vec3 dir{0, 0, 1};   // the move then
    double until = 0;    // game time it gives up
  };
  struct Ground {
    bool found = false;
    double drop = 0;  // feet above the ground
    Vec3 normal{0, 1, 0};
    double friction = 0;  // of the ground's collider
  };
  // One animator parameter: its name as last bound and its id.
  struct AnimParam {
    std::string name;
    AnimatorParam id;
    bool bound = false;
  };

  void PickUpFields();
  bool SetUp();
  bool NeedsSetUp() const;
  void RegisterControls();
  void ReadControls(Controls& c);
  void PollJump();
  // The heading (degrees) moves are relative to.
  double CameraHeading();
  void FindCamera();
  Ground ProbeGround(Physics& physics, const Vec3& feet, double radius, double reach);
  // A kerb ahead that the body can be lifted onto (`until` counted from now).
  bool StepUp(Physics& physics, const Vec3& feet, double radius, const Vec3& dir, double speedNow, Step& out);
  bool RoomToStand(Physics& physics, const Vec3& feet, double radius);
  void Crouch(bool down);
  void Animate(double groundSpeed, double turnLeft, double verticalSpeed);
  void BindAnimParam(Animator& a, AnimParam& p, const std::string& name);

  Params p_{};
  WarnOnce warnings_;  // "fields", "no-body", "no-capsule", "capsule-axis", "no-camera", "key:<name>"
  bool setUp_ = false;
  Ref<Rigidbody> body_;
  Ref<CapsuleCollider> capsule_;
  Ref<Animator> animator_;
  std::array<AnimParam, 5> animParams_{};  // forward, turn, crouch, ground, jump
  Ref<Transform> camera_;                  // the camera the heading came from
  Ref<ShooterCamera> orbit_;               // its ShooterCamera, if any
  bool fromField_ = false;                 // camera_ is cameraTransform (else the main camera)
  double nextCameraLook_ = 0;              // real time of the next main-camera look-up
  double lastHeading_ = 0;

  // the capsule standing
  double standHeight_ = 2;
  Vec3 standCenter_{0, 1, 0};

  bool grounded_ = false;
  bool crouching_ = false;
  bool running_ = false;
  bool stepping_ = false;  // being lifted onto a kerb
  Step step_;
  bool snapping_ = false;   // being pulled down onto a lower level
  double lastJump_ = -1e9;  // game time
  bool jumpQueued_ = false;
  double jumpQueuedAt_ = 0;
  uint64_t jumpPolledFrame_ = UINT64_MAX;
};

class ShooterCamera final : public Behaviour {
  LW_BEHAVIOUR(ShooterCamera)
 public:
  Ref<Transform> target;
  double distance = 4.5;
  double height = 0.3;
  double pivotHeight = 1.5;
  double shoulderOffset = 0.4;  // to the right
  double minPitch = -40;        // degrees, looking up
  double maxPitch = 70;         // degrees, looking down
  double startPitch = 10;
  double sensitivityX = 3;  // degrees per look-axis unit
  double sensitivityY = 2;
  bool invertY = false;
  std::string lookXAxis = "Mouse X";
  std::string lookYAxis = "Mouse Y";
  std::string touchLookXAxis = "Mouse X";
  std::string touchLookYAxis = "Mouse Y";
  double followDamping = 12;  // per second
  double zoomDamping = 8;     // per second
  double returnDamping = 4;   // per second
  LayerMask obstacleMask = kDefaultRaycastLayers;
  double obstacleRadius = 0.2;
  bool cameraMovement = true;
  bool aiming = false;
  double aimDistance = 1.8;
  double aimShoulderOffset = 0.6;
  double aimHeight = 0.3;     // the height while aiming
  double aimFieldOfView = 0;  // degrees; 0 or less: the field of view is left alone

  // Follows `t` from now on, behind it without lag (null: stop following, without a warning).
  void SetTarget(Transform* t);
  // Places the camera now, without lag, keeping its yaw and pitch.
  void Snap();
  void SetAiming(bool on) { aiming = on; }
  // Look input from the game, in axis units (x right, y up), used at the next placing.
  void AddLook(double x, double y);

  // ---- read back ----
  double heading() const { return yaw_; }           // degrees about the up axis, 0 = looking along +z
  double pitch() const { return pitch_; }           // degrees, positive looks down
  double currentDistance() const { return dist_; }  // the orbit's distance, before any wall

  static void Describe(ClassBuilder<ShooterCamera>& c);

  void OnEnable() override;
  void OnAfterFrame() override;

 private:
  struct Params {
    double distance, height, pivot, shoulder, minPitch, maxPitch, startPitch, sensX, sensY;
    double follow, zoom, ret, radius, aimDistance, aimShoulder, aimHeight, aimFov;
  };
  void PickUpFields();
  Transform* LiveTarget() const;
  void ReadLook(double& x, double& y);
  void BehindTarget(const Transform& t);
  void Place(Transform& t, double dt, bool snap);
  // How far from the look point the camera may be along dir (up to length).
  double ClearDistance(const Transform& t, const Vec3& look, const Vec3& dir, double length);
  void EaseFieldOfView(double dt, bool snap);

  Params p_{4.5, 0.3, 1.5, 0.4, -40, 70, 10, 3, 2, 12, 8, 4, 0.2, 1.8, 0.6, 0.3, 0};
  WarnOnce warnings_;  // "fields", "no-target"
  bool targetCleared_ = false;
  bool needSnap_ = true;
  bool paused_ = false;  // cameraMovement was off: snap when it comes back
  Ref<Transform> followed_;
  double yaw_ = 0;
  double pitch_ = 10;
  Vec3 pivot_{0, 0, 0};
  double dist_ = 4.5;
  double shoulder_ = 0.4;
  double height_ = 0.3;
  double lookX_ = 0, lookY_ = 0;  // handed over by AddLook, not yet used
  double pullIn_ = 0;
  // The field of view aiming took over: the value to go back to, and whether it is in use.
  double baseFov_ = 60;
  bool fovTaken_ = false;
};

}  // namespace lw
