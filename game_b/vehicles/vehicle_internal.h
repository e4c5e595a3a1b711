#pragma once
// What the car and the motorbike share: the speed measure, the player's driving input, the gear
// box, the engine-speed model, the surface effects of a wheel, lights, the engine sound, the
// crash sound and the scene reload on water. The two differ in a threshold or a rate here and
// there; those are the arguments. Private to game_b/vehicles/ (and its tests).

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

// How a lamp's intensity follows its target: moved towards it by a fixed amount a step (the
// car's, which reaches it in a set time), or a fixed fraction of the way (the motorbike's, which
// creeps towards it).
enum class LightFade { By, Fraction };
// Every present light of the list towards `target`; a light is on while its intensity is not 0.
void FadeLights(const std::vector<Ref<Light>>& lights, double target, LightFade fade, double amount);

// The gear box. Its state stays in the vehicles' own fields (`currentGear`, `NeutralGear`,
// `shiftDelay`), which the HUD and the dump read by name. Gear 0 is reverse, or neutral in the
// manual box while `neutral` is set, so the manual box runs R, N, 1, 2, ... A shift is ignored
// before `shiftDelay` (level time); an up-shift holds the next one off for 1 s, a down-shift for
// 0.1 s.
void GearUp(double now, bool automatic, int gearCount, int& gear, bool& neutral, double& shiftDelay);
void GearDown(double now, bool automatic, int& gear, bool& neutral, double& shiftDelay);

enum class GearShift { None, Up, Down };
// The automatic box's choice for this step, one gear at a time: into first from reverse when
// pulling away below speed 5, into reverse from first when backing below `reverseBelow` (the car
// 5, the motorbike 1), else up over `shiftUpRPM` under throttle above speed 10 without the hand
// brake, down under `shiftDownRPM` from second or higher.
GearShift AutomaticShift(int gear, double accel, double speed, double motorRPM, bool brake, double shiftUpRPM,
                         double shiftDownRPM, double reverseBelow);

// A driven wheel's engine-speed sample: in neutral the throttle times `neutralRPM` (the car its
// idle speed, the motorbike twice that), with the hand brake in reverse or first the throttle
// times the idle speed, else the wheel's own rpm.
double EngineSample(const WheelCollider& c, bool neutral, bool brake, int gear, double accel, double idleRPM,
                    double neutralRPM);
// The engine speed after a step: the average of the samples (their sum for one or none) through
// the gear's ratio, smoothed; over 5500 it drops to 5200, and a non-finite result reads 0.
double NextMotorRPM(double motorRPM, double sampleSum, int sampleCount, double ratio);

void ApplyCentreOfMass(Rigidbody& rb, const Vec3& centre, AppliedCentre& applied);
int EfficiencyIndex(double rpm, double step);
double EnginePitch(double rpm, double idleRPM, double shiftUpRPM);
// The running engine's sound: pitch by engine speed, volume creeping towards the throttle's.
void EngineSound(AudioSource* idle, double motorRPM, double accel, double idleRPM, double shiftUpRPM);
void PlayCrash(AudioSource* crash, const Rigidbody& rb);
void ReloadCurrentScene(Engine& engine);
// The car on the root of the other side of a contact, if any (never this car).
PELMO_VehicleControl* OtherCar(const Collision& c);

}  // namespace lw::game_b
