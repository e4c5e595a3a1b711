#pragma once
// The player's tank in game A: driven on its wheel colliders from four on-screen hold buttons
// ("Throttle", "Reverse", "SteerRight", "SteerLeft"), firing a missile on "FireMissile" with a
// cooldown and a shake of the main camera.
//
// Every physics step: wheels 0 and 1 steer +steerAngle while "SteerRight" is held, else
// -steerAngle while "SteerLeft" is, else straight (right wins). "Throttle" puts moveSpeed of motor
// torque on every wheel and drops the body's drag to 0.1; else "Reverse" puts -moveSpeed with drag
// 1; else no torque, drag 1. There is no brake: the drag slows the released tank. Disabled (the
// tank blown up), every wheel's torque and steering go to 0.
//
// Every frame: a "FireMissile" press fires when the game time is past nextFireTime + missileRate;
// the time is taken, the missile copied at the spawn point, given the tank's own speed times
// missileSpeedAdjustment along its forward, the camera shaken (0.15 for 0.2 s), and missileRate
// added once more: one missile per 2 x missileRate.
//
// The controller runs from the moment the tank is enabled; its buttons are on screen only once
// the tank is boarded, so until then it stands still.

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_a {

class KAVO_TankController final : public Behaviour {
  LW_BEHAVIOUR(KAVO_TankController)
 public:
  static constexpr double kDriveDrag = 0.1;
  static constexpr double kIdleDrag = 1;
  static constexpr float kShakePower = 0.15f;
  static constexpr float kShakeDuration = 0.2f;

  std::vector<Ref<WheelCollider>> tankWheels;  // all driven; 0 and 1 also steer
  Ref<GameObject> mainCam;
  Ref<GameObject> missleSpawnPoint;
  double missileRate = 2;
  double moveSpeed = 500;
  double steerAngle = 50;
  Prefab missile;
  double missileSpeedAdjustment = 1;
  bool throttle = false;
  bool reverse = false;
  bool steerRight = false;
  bool steerLeft = false;
  Ref<GameObject> spawnedMissile;
  double nextFireTime = 0;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

  // Fires now if the cooldown allows (what a "FireMissile" press does).
  void FireMissile();

  static void Describe(ClassBuilder<KAVO_TankController>& c);

 private:
  void SetWheels(double torque, double steerFront);

  Ref<Rigidbody> rb_;
  WarnOnce warnings_;
};

}  // namespace lw::game_a
