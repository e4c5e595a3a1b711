#pragma once
// What the car and the motorbike share: the speed measure, the player's driving input, the
// surface effects of a wheel, lights, engine pitch, crash sound and the scene reload on water.
// Private to game_b/vehicles/ (and its tests).

#include "game_b/vehicles/vehicle_control.h"

#include <vector>

namespace lw::game_b {

inline constexpr double kSpeedFactor = 2.7;      // vehicle speed = this x the body's speed
inline constexpr double kMinGripDivisor = 1e-4;  // slip sums below this would make grip infinite
inline constexpr double kMaxRPM = 5500;
inline constexpr double kCappedRPM = 5200;
inline constexpr double kLimitBrakeTorque = 2000;  // driven wheels at the speed limit

struct DriverInput {
  double accel = 0, steer = 0;
  bool brake = false, shift = false;
};

// The player's controls by the hub's control mode: the touch values (throttle, steering moved
// towards its target by touchRate) or the input axes (steering by simpleRate).
void ReadPlayerInput(const Behaviour& self, double currentSteer, double touchRate, double simpleRate,
                     DriverInput& out);

// The controls by who drives: the player's devices (only while `playerCanDrive`), the traffic
// driver's record, nothing at all for an engine-on vehicle nobody drives; a parked vehicle keeps
// `io` as it was. Non-finite steering and throttle read as 0.
void ReadDriver(const Behaviour& self, VehicleStatus status, const PELMO_AIVehicle* ai, bool playerCanDrive,
                DriverInput& io);

WheelEffect FindWheelEffect(GameObject* slot);
// One grounded wheel's surface effects from the table row(s) matching the hit collider's tag.
// A tag with no row counts as not grounded.
void SurfaceEffect(const std::vector<HitGround>& table, const WheelEffect& fx, const WheelHit& hit, double speed,
                   bool brake);

// Moves a light's intensity towards a target by delta; the light is on while not 0.
void StepLight(Light& light, double target, double delta);
// Same, a fraction t of the way.
void BlendLight(Light& light, double target, double t);

void ApplyCentreOfMass(Rigidbody& rb, const Vec3& centre, AppliedCentre& applied);
int EfficiencyIndex(double rpm, double step);
double EnginePitch(double rpm, double idleRPM, double shiftUpRPM);
void PlayCrash(AudioSource* crash, const Rigidbody& rb);
void ReloadCurrentScene(Engine& engine);
// The car on the root of the other side of a contact, if any (never this car).
PELMO_VehicleControl* OtherCar(const Collision& c);

}  // namespace lw::game_b
