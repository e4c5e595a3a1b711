#pragma once
// Game B's motorbike: the car's model (PELMO_VehicleControl) on two wheel colliders, with what a
// two-wheeler needs. The rigid body never rolls (its roll is locked in the physics and snapped
// back upright, or upside down when it lies on its back, every frame); the visible body
// (`MainBody`) leans into turns and lifts into wheelies while boosting, for the look only.
// Only the rear tyre's grip follows the slip estimate; there is no impact slip. With both wheels
// off the ground each wheel pass pushes the body down and the angular drag drops.
//
// Required scene values: the two wheel visuals, each under its axle, `bikeSteer`, `MainBody`,
// a Rigidbody and a PELMO_AIVehicle. Optional: `IdleEngine`, `crash`, `nitro`, the surface-effects
// switch and the `Particle` slots (0 front, 1 back; empty slots are skipped).

#include "game_b/vehicles/vehicle_control.h"

namespace lw::game_b {

class PELMO_BikeControl final : public Behaviour {
  LW_BEHAVIOUR(PELMO_BikeControl)
 public:
  struct ConnectWheel {
    Ref<Transform> wheelFront, wheelBack;  // the wheel visuals, which spin
    Ref<Transform> AxleFront, AxleBack;    // move with the suspension; each visual sits under its axle
  };
  struct WheelSetting {
    double Radius = 0.3;
    double Weight = 1000;
    double Distance = 0.2;
  };
  struct BikeWheels {
    ConnectWheel wheels;
    WheelSetting setting;
  };
  struct BikeLights {
    std::vector<Ref<Light>> brakeLights;
  };
  struct BikeSounds {
    Ref<AudioSource> IdleEngine, horn, crash, nitro;
  };
  struct BikeParticles {
    Ref<GameObject> brakeParticles;  // the surface-effects switch
    Ref<ParticleSystem> shiftParticle1, shiftParticle2;  // not driven by the motorbike
  };
  struct BikeSetting {
    bool showNormalGizmos = false;
    std::vector<HitGround> hitGround;
    Ref<Transform> MainBody;
    Ref<Transform> bikeSteer;
    double maxWheelie = 40;
    double speedWheelie = 30;
    double slipBrake = 3;
    double springs = 35000;
    double dampers = 4000;
    double bikePower = 120;
    double shiftPower = 150;
    double brakePower = 8000;
    Vec3 shiftCentre{0, -0.6, 0};
    double maxSteerAngle = 30;
    double maxTurn = 1.5;
    double shiftDownRPM = 1500;
    double shiftUpRPM = 4000;
    double idleRPM = 700;
    double stiffness = 1;
    bool automaticGear = true;
    std::vector<double> gears{-10, 9, 6, 4.5, 3, 2.5};
    double LimitBackwardSpeed = 60;
    double LimitForwardSpeed = 220;
  };
  struct WheelComponent {
    Ref<Transform> wheel;
    Ref<Transform> axle;
    WheelCollider* collider = nullptr;
    Vec3 startPos{0, 0, 0};
    double rotation = 0;
    double maxSteer = 0;
    bool drive = false;
    double pos_y = 0;
  };

  Ref<PELMO_AIVehicle> AIVScript;
  BikeWheels bikeWheels;
  BikeLights bikeLights;
  BikeSounds bikeSounds;
  BikeParticles bikeParticles;
  std::array<Ref<GameObject>, 4> Particle;
  BikeSetting bikeSetting;
  Quat SteerRotation = kQuatIdentity;
  double MotorRotation = 0;
  double steer2 = 0;
  double flipRotate = 0;
  bool bikeOff = true;
  bool shifting = false;
  double Wheelie = 0;
  Quat deltaRotation1 = kQuatIdentity;
  Quat deltaRotation2 = kQuatIdentity;
  std::array<WheelComponent, 2> wheels;  // front, back
  double steer = 0;
  double accel = 0;
  bool brake = false;
  double slip = 0;
  bool Backward = false;
  bool shifmotor = false;
  double curTorque = 100;
  double powerShift = 100;
  bool shift = false;
  double speed = 0;
  std::array<double, 22> efficiencyTable = kEfficiencyTable;
  double efficiencyTableStep = 250;
  double shiftDelay = 0;
  int currentGear = 0;
  bool NeutralGear = true;
  double motorRPM = 0;
  double wantedRPM = 0;
  double w_rotate = 0;

  void ShiftUp();
  void ShiftDown();
  bool setUp() const { return setUp_; }
  Rigidbody* body() const { return body_.get(); }

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnFrame() override;
  void OnCollisionEnter(const Collision& c) override;

  static void Describe(ClassBuilder<PELMO_BikeControl>& c);

 private:
  void ReadInput(VehicleStatus status);
  void WheelPass(WheelComponent& w, int index, double dt, bool anyGrounded);
  void Boost(double dt);
  void ApplyTorqueAndSteer();

  Ref<Rigidbody> body_;
  std::array<WheelEffect, 2> effects_{};
  AppliedCentre appliedCentre_;
  bool setUp_ = false;
  double rpmSum_ = 0;
  int rpmCount_ = 0;
};

}  // namespace lw::game_b
