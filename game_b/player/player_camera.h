#pragma once
// Game B's on-foot follow camera: an orbit camera behind the player's character, turned by
// swiping (touch mode) or the mouse (simple mode). Every angle is smoothed, the view sways with
// the player's speed, comes closer when the player looks up and stops short of walls on
// `lineOfSightMask`. It lives on the main camera; the mission manager hands it the player's
// transform and rigid body, and the vehicle cameras switch it off while they take over.
//
// In the player's shooting mode (the PELMO_PlayerController on the body's object) the touch
// pitch range narrows to [-20, 20], and the movement stick decides whether the player may fire:
// while it is idle the camera allows firing and turns the body to its own heading, upright;
// while it is held firing is forbidden. The permission goes to the mission manager's active
// player.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <string_view>

namespace lw::game_b {

class PELMO_PlayerController;

class PELMO_PlayerCamera final : public Behaviour {
  LW_BEHAVIOUR(PELMO_PlayerCamera)
 public:
  Ref<Transform> target;           // the followed player
  LayerMask lineOfSightMask = 0;   // layers that block the view to the target
  double smoothTime = 0.15;        // smoothing time (s) of the three orbit angles
  double smoothRotate = 0.1;       // smoothing time (s) of the pivot offset
  double xSpeed = 150;             // yaw sensitivity
  double ySpeed = 150;             // pitch sensitivity
  double yMinLimit = -40;          // lowest pitch (negative looks up)
  double yMaxLimit = 60;           // highest pitch
  double cameraDistance = 2.5;     // base distance from the pivot
  Vec3 targetOffset{0, 0, 0};      // x: sideways shift in the camera's frame; y: pivot height; z unused
  bool visibleMouseCursor = true;  // applied at creation
  double x = 0;                    // wanted yaw; the camera's own at creation
  double y = 0;                    // wanted pitch; the camera's own at creation
  double xSmooth = 0;
  double ySmooth = 0;
  double zSmooth = 0;   // roll, from the sway only
  double xSmooth2 = 0;  // smoothed horizontal swipe: the pivot lags sideways
  double ySmooth2 = 0;  // smoothed vertical swipe: the pivot lags up and down
  double distance = 10;
  double xVelocity = 0;
  double yVelocity = 0;
  double zVelocity = 0;
  double xSmooth2Velocity = 0;
  double ySmooth2Velocity = 0;
  Vec3 posVelocity{0, 0, 0};
  double distanceVelocity = 0;
  Vec3 targetPos{0, 0, 0};    // smoothed pivot offset from the target's position
  Quat rotation{1, 0, 0, 0};  // the orientation worked out this frame
  Ref<Rigidbody> controller;  // the player's body: its speed drives the sway
  bool getInCar = false;      // while true, touch look input is ignored

  void OnCreate() override;
  // Shooting mode with the movement stick idle: firing allowed, the body turned to the view.
  void OnFrame() override;
  void OnAfterFrame() override;

  // Takes one turn off an angle beyond 360 (or adds one below -360), then clamps to [min, max].
  static double ClampAngle(double angle, double min, double max);
  // A triangle wave of game time between -angle/4 and 3 angle/4, period 2 angle / speed. A
  // non-positive angle gives 0.
  double CameraMotion(double speed, double angle) const;
  // How far the camera may sit from `origin` along the unit `direction`: the first hit on
  // `lineOfSightMask` within `distance` (triggers ignored), else `distance`.
  double AdjustLineOfSight(const Vec3& origin, const Vec3& direction);

  static void Describe(ClassBuilder<PELMO_PlayerCamera>& c);

 private:
  void LookInput(double dt);
  // The fighting controller on the followed body's object; a character without one never
  // enters shooting mode.
  PELMO_PlayerController* Player() const;
  bool PlayerShootMode() const;
  // The mission manager's active player's controller, whose firing the camera allows; null
  // (warned once) when there is none.
  PELMO_PlayerController* ActivePlayer();
  void AllowFiring(bool allowed);
  bool MovementStickHeld() const;
  double TouchAxis(std::string_view axis) const;
  double EngineAxis(std::string_view axis) const;
  // Puts the orbit back on the wanted angles when a bad scene value made it non-finite.
  void ResetOrbit();

  WarnOnce warnings_;  // "no-controller", "no-hub", "no-physics", "bad-pose", "no-active-player"
};

}  // namespace lw::game_b
