#pragma once
// Game B's car: throttle, steering, hand brake and boost turned into torques and steer angles on
// four wheel colliders, an engine-speed model with an automatic or manual gear box, tyre grip that
// follows a slip estimate, and the car's lights, sounds, wheel visuals and surface effects.
//
// Who drives comes from the PELMO_AIVehicle on the same object (`vehicleStatus`): the player
// (input hub in the touch mode, the input axes in the simple mode), the traffic driver (its
// AIAccel, AISteer, AIBrake), nobody with the engine on (all inputs zero) or nobody with the
// engine off (inputs left alone, engine muted, lights dark). The car writes its speed back to
// that record every physics step, and the gear box for the HUD while the player drives.
//
// Set-up (OnCreate) makes one child object with a wheel collider per wheel visual; after it the
// physics step allocates nothing. Grip is divided by the slip estimate plus the impact slip of
// collisions with other cars; that sum is held at 1e-4 or more so a first step with both at 0
// (a hand brake in the very first step) keeps the tyre finite.
//
// Required scene values (checked at set-up, a missing one logs an error and the car stays
// inert): the four wheel visuals, a Rigidbody and a PELMO_AIVehicle on the object. Optional:
// `carSteer`, `IdleEngine`, `crash`, `nitro`, the boost flames, the surface-effects switch and the
// `Particle` slots (an empty slot, or one without a sound source or particle system, is skipped).

#include "game_b/world/ai_vehicle.h"
#include "platform/audio/audio.h"
#include "platform/core/color.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"

#include <array>
#include <string>
#include <vector>

namespace lw::game_b {

// The efficiency of the engine by speed band (efficiencyTableStep wide).
inline constexpr std::array<double, 22> kEfficiencyTable = {0.6,  0.65, 0.7, 0.75, 0.8, 0.85, 0.9,  1.0,
                                                            1.0,  0.95, 0.8, 0.7,  0.6, 0.5,  0.45, 0.4,
                                                            0.36, 0.33, 0.3, 0.2,  0.1, 0.05};

// A surface the wheels may stand on, told by its collider's tag.
struct HitGround {
  std::string tag = "street";
  bool grounded = false;  // the surface plays its rolling sound
  AudioClipPtr brakeSound;
  AudioClipPtr groundSound;
  Color brakeColor = kWhite;  // colour of the wheel particles on it
};

// The wheel's effect slot: a sound source and a particle system found on the slot's object.
struct WheelEffect {
  AudioSource* sound = nullptr;
  ParticleSystem* particles = nullptr;
  double rate = 0;  // the system's emission rate as set up: emitted while the tyre skids
};

// The centre of mass last handed to a body, so it is set again only when it changes.
struct AppliedCentre {
  bool set = false;
  Vec3 value{0, 0, 0};
};

class PELMO_VehicleControl final : public Behaviour {
  LW_BEHAVIOUR(PELMO_VehicleControl)
 public:
  struct ConnectWheel {
    bool frontWheelDrive = true;
    Ref<Transform> frontRight;
    Ref<Transform> frontLeft;
    bool backWheelDrive = true;
    Ref<Transform> backRight;
    Ref<Transform> backLeft;
  };
  struct WheelSetting {
    double Radius = 0.4;
    double Weight = 1000;
    double Distance = 0.2;
  };
  struct CarWheels {
    ConnectWheel wheels;
    WheelSetting setting;
  };
  struct CarLights {
    std::vector<Ref<Light>> brakeLights;
    std::vector<Ref<Light>> reverseLights;
  };
  struct CarSounds {
    Ref<AudioSource> IdleEngine, crash, horn, nitro, closeDoor, openDoor;
  };
  struct CarParticles {
    Ref<GameObject> brakeParticles;  // the surface-effects switch: present means on
    Ref<ParticleSystem> shiftParticle1, shiftParticle2;
  };
  struct CarSetting {
    bool showNormalGizmos = false;
    Ref<Transform> carSteer;
    std::vector<HitGround> hitGround;
    double springs = 25000;
    double dampers = 1500;
    double carPower = 120;
    double shiftPower = 150;
    double brakePower = 8000;
    Vec3 shiftCentre{0, -0.8, 0};
    double maxSteerAngle = 25;
    double shiftDownRPM = 1500;
    double shiftUpRPM = 2500;
    double idleRPM = 500;
    double stiffness = 2;
    bool automaticGear = true;
    std::vector<double> gears{-10, 9, 6, 4.5, 3, 2.5};
    double LimitBackwardSpeed = 60;
    double LimitForwardSpeed = 220;
  };
  struct WheelComponent {
    Ref<Transform> wheel;
    WheelCollider* collider = nullptr;
    Vec3 startPos{0, 0, 0};
    double rotation = 0;
    double rotation2 = 0;
    double maxSteer = 0;
    bool drive = false;
    double pos_y = 0;
  };

  Ref<PELMO_AIVehicle> AIVScript;
  CarWheels carWheels;
  CarLights carLights;
  CarSounds carSounds;
  CarParticles carParticles;
  CarSetting carSetting;
  double steer = 0;
  double accel = 0;
  bool brake = false;
  bool shifmotor = false;
  double curTorque = 100;
  double powerShift = 100;
  bool shift = false;
  double speed = 0;
  double lastSpeed = -10;
  bool carOff = true;
  std::array<double, 22> efficiencyTable = kEfficiencyTable;
  double efficiencyTableStep = 250;
  double shiftDelay = 0;
  int currentGear = 0;
  bool NeutralGear = true;
  double motorRPM = 0;
  bool Backward = false;
  double wantedRPM = 0;
  double w_rotate = 0;
  double slip = 0;
  double slip2 = 0;
  std::array<Ref<GameObject>, 4> Particle;
  Vec3 steerCurAngle{0, 0, 0};
  std::array<WheelComponent, 4> wheels;  // front right, front left, back right, back left

  WheelComponent SetWheelComponent(Transform* wheel, double maxSteer, bool drive, double pos_y);
  void ShiftUp();
  void ShiftDown();

  // The grip divisor in use: slip + slip2, never below 1e-4.
  double GripDivisor() const;
  bool setUp() const { return setUp_; }
  Rigidbody* body() const { return body_.get(); }

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnFrame() override;
  void OnCollisionEnter(const Collision& c) override;
  void OnCollisionStay(const Collision& c) override;

  static void Describe(ClassBuilder<PELMO_VehicleControl>& c);

 private:
  void ReadInput(VehicleStatus status);
  void WheelPass(WheelComponent& w, int index, double dt);
  void Boost(double dt);
  void SurfaceEffects(int index, const WheelHit& hit);
  void ApplyTorqueAndSteer();

  Ref<Rigidbody> body_;
  std::array<WheelEffect, 4> effects_{};
  AppliedCentre appliedCentre_;
  bool setUp_ = false;
  double rpmSum_ = 0;
  int rpmCount_ = 0;
  WarnOnce warnings_;
};

// Float to int with the value clamped into [lo, hi] first (NaN gives lo).
int ClampedInt(double v, int lo, int hi);

}  // namespace lw::game_b
