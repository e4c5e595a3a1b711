/*
 * Free functions that hold no state: a vehicle passes in its own fields, and results come back by
 * return value or through references. ReadDriver fills the controls first, since throttle and hand
 * brake feed the gear choice, the engine samples and the sounds. The caller adds up EngineSample
 * over its driven wheels and gives sum and count to NextMotorRPM; that smoothed speed then serves
 * AutomaticShift, EfficiencyIndex and EngineSound. Rates and fade amounts apply per call, not per
 * second, so calling more often makes everything move faster.
 */
#include "game_b/vehicles/vehicle_internal.h"

#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

// The steering starts from `currentSteer`, which is taken by value because ReadDriver passes the
// same record's steer and the record itself as `out`. At a rate of 0.07, going from 0 to 1 takes
// 15 calls.
void ReadPlayerInput(const Behaviour& self, double currentSteer, double touchRate, double simpleRate,
                     DriverInput& out) {
  const auto& hub = PELMO_GameControl::Shared(self.scene());
  if (hub.manager && hub.manager->controlMode == ControlMode::touch) {
    // The forward pedal wins when both are pressed; the back value counts only while forward is
    // exactly 0.
    out.accel = hub.accelFwd != 0 ? hub.accelFwd : hub.accelBack;
    out.steer = math::MoveTowards(currentSteer, hub.steerAmount, touchRate);
    out.brake = hub.brake;
    out.shift = hub.shift;
    return;
  }
  const Input* in = InputOf(self.engine());
  if (!in) {
    // Without an input device the steering is held where it was, while throttle, brake and boost
    // are released.
    out = {0, currentSteer, false, false};
    return;
  }
  out.steer = math::MoveTowards(currentSteer, in->GetAxis("btn_Scissor"), simpleRate);
  out.accel = in->GetAxis("Vertical");
  out.brake = in->GetButton("Jump");
  out.shift = in->GetKey("leftshift") || in->GetKey("rightshift");
}

void ReadDriver(const Behaviour& self, VehicleStatus status, const PELMO_AIVehicle* ai, bool playerCanDrive,
                DriverInput& io) {
  switch (status) {
    case VehicleStatus::Player:
      if (playerCanDrive) ReadPlayerInput(self, io.steer, 0.07, 0.1, io);
      break;
    case VehicleStatus::AI:
      if (ai) {
        io.steer = ai->AISteer;
        io.accel = ai->AIAccel;
        io.brake = ai->AIBrake;
      }
      break;
    case VehicleStatus::EmptyOn:
      io = DriverInput{};
      break;
    case VehicleStatus::EmptyOff:
      break;
  }
  // This runs for every status, a parked vehicle included. The steer is the next call's starting
  // point, so a NaN left here would carry on from step to step.
  if (!std::isfinite(io.steer)) io.steer = 0;
  if (!std::isfinite(io.accel)) io.accel = 0;
}

// Call this once per slot: it remembers the emission rate and then sets it to 0, so a second call
// would read that 0 and the skid particles would be lost.
WheelEffect FindWheelEffect(GameObject* slot) {
  WheelEffect fx;
  if (!slot) return fx;
  fx.sound = slot->GetComponent<AudioSource>();
  fx.particles = slot->GetComponent<ParticleSystem>();
  if (fx.particles) {
    fx.rate = fx.particles->emissionRate;
    fx.particles->emissionRate = 0;
  }
  return fx;
}

void SurfaceEffect(const std::vector<HitGround>& table, const WheelEffect& fx, const WheelHit& hit, double speed,
                   bool brake) {
  const GameObject* ground = hit.collider ? &hit.collider->gameObject() : nullptr;
  bool grounded = false;
  bool skidding = false;
  // Sliding needs the hand brake or a sideways slip over 0.5 in either direction, and a speed
  // above 1, so a car standing with its brake on leaves no skid.
  const bool sliding = (brake || std::abs(hit.sidewaysSlip) > 0.5) && speed > 1;
  // The loop does not stop at the first match. With several rows for one tag, the last one decides
  // `grounded` and the colour.
  for (const HitGround& row : table) {
    if (!ground || !ground->CompareTag(row.tag)) continue;
    grounded = row.grounded;
    if (sliding) {
      if (fx.sound && fx.sound->clip != row.brakeSound) fx.sound->clip = row.brakeSound;
      // The rolling clip below waits until the source is silent, so it does not cut off a sound
      // still playing; the skid clip above is swapped in at once.
      skidding = true;
    } else if (fx.sound && fx.sound->clip != row.groundSound && !fx.sound->isPlaying()) {
      fx.sound->clip = row.groundSound;
    }
    if (fx.particles) fx.particles->startColor = row.brakeColor;
  }
  if (fx.particles) fx.particles->emissionRate = skidding ? fx.rate : 0;
  if (fx.sound && fx.sound->clip && grounded && speed > 5 && !brake) {
    fx.sound->volume = 0.2;
    if (!fx.sound->isPlaying()) fx.sound->Play();
  }
}

void FadeLights(const std::vector<Ref<Light>>& lights, double target, LightFade fade, double amount) {
  for (const Ref<Light>& l : lights) {
    Light* light = l.get();
    if (!light) continue;
    light->intensity = fade == LightFade::By ? math::MoveTowards(light->intensity, target, amount)
                                             : math::Lerp(light->intensity, target, amount);
    // Moving by a fixed amount lands exactly on 0 and turns the lamp off; a fraction only
    // approaches 0, so such a lamp stays enabled far longer.
    const bool on = light->intensity != 0;
    if (light->enabled() != on) light->SetEnabled(on);
  }
}

// The top gear is `gearCount - 1`: with six ratios, gear 5 refuses. A refused shift leaves
// `shiftDelay` alone. In the manual box, reverse to neutral changes only the flag, and the next
// shift sets gear 1.
void GearUp(double now, bool automatic, int gearCount, int& gear, bool& neutral, double& shiftDelay) {
  if (now < shiftDelay) return;
  if (gear >= gearCount - 1) return;
  if (automatic || gear != 0) {
    ++gear;
  } else if (neutral) {
    gear = 1;
    neutral = false;
  } else {
    neutral = true;
  }
  shiftDelay = now + 1;
}

void GearDown(double now, bool automatic, int& gear, bool& neutral, double& shiftDelay) {
  if (now < shiftDelay) return;
  if (gear <= 0 && !neutral) return;
  if (automatic) {
    --gear;
  } else if (gear == 0) {
    neutral = false;
  } else if (gear == 1) {
    if (neutral) return;
    gear = 0;
    neutral = true;
  } else {
    --gear;
  }
  shiftDelay = now + 0.1;
}

// The first two tests return either way, which keeps the engine-speed rules from acting while the
// driver is changing direction. In reverse with throttle at speed 12 the answer is None, however
// high the engine speed.
GearShift AutomaticShift(int gear, double accel, double speed, double motorRPM, bool brake, double shiftUpRPM,
                         double shiftDownRPM, double reverseBelow) {
  if (gear == 0 && accel > 0) return speed < 5 ? GearShift::Up : GearShift::None;
  if (gear == 1 && accel < 0) return speed < reverseBelow ? GearShift::Down : GearShift::None;
  if (motorRPM > shiftUpRPM && accel > 0 && speed > 10 && !brake) return GearShift::Up;
  if (motorRPM < shiftDownRPM && gear >= 2) return GearShift::Down;
  return GearShift::None;
}

double EngineSample(const WheelCollider& c, bool neutral, bool brake, int gear, double accel, double idleRPM,
                    double neutralRPM) {
  if (neutral) return neutralRPM * accel;
  if (brake && gear < 2) return accel * idleRPM;
  return c.rpm();
}

// Each call moves 5% of the way to the wheels' value. From 1000 with two samples summing to 400
// and ratio 9: 950 + 1800 * 0.05 = 1040. The absolute value keeps the speed positive for the
// negative reverse ratio.
double NextMotorRPM(double motorRPM, double sampleSum, int sampleCount, double ratio) {
  const double avg = sampleCount > 1 ? sampleSum / sampleCount : sampleSum;
  double rpm = motorRPM * 0.95 + std::abs(avg * ratio) * 0.05;
  if (rpm > kMaxRPM) rpm = kCappedRPM;
  // NaN fails the cap's comparison and so arrives here; kept, it would survive every later
  // smoothing step.
  if (!std::isfinite(rpm)) rpm = 0;
  return rpm;
}

void ApplyCentreOfMass(Rigidbody& rb, const Vec3& centre, AppliedCentre& applied) {
  if (applied.set && applied.value == centre) return;
  rb.SetCenterOfMass(centre);
  applied.set = true;
  applied.value = centre;
}

// With a step of 250, 1800 rpm gives 7.2, so entry 7. The upper bound 21 is the last entry of the
// 22-entry table.
int EfficiencyIndex(double rpm, double step) {
  if (!(step > 0)) return 0;
  return ClampedInt(rpm / step, 0, 21);
}

// Idle speed gives 0.6 and the up-shift speed 1.1; with 500 and 2500, 1500 rpm gives 0.85. Equal
// speeds would divide by zero, hence the fixed 0.6.
double EnginePitch(double rpm, double idleRPM, double shiftUpRPM) {
  const double span = shiftUpRPM - idleRPM;
  if (span == 0 || !std::isfinite(span)) return 0.6;
  return math::Clamp(((rpm - idleRPM) / span) * 0.5 + 0.6, 0, 10);
}

void EngineSound(AudioSource* idle, double motorRPM, double accel, double idleRPM, double shiftUpRPM) {
  if (!idle) return;
  idle->pitch = EnginePitch(motorRPM, idleRPM, shiftUpRPM);
  idle->volume = math::MoveTowards(idle->volume, std::abs(accel) + 0.5, 0.01);
}

// A crash already sounding is not restarted by further contacts. Volume follows the body's raw
// speed: 4 gives 0.4, and 10 or more gives 1.
void PlayCrash(AudioSource* crash, const Rigidbody& rb) {
  if (!crash || crash->isPlaying()) return;
  crash->volume = math::Clamp(math::Magnitude(rb.velocity()) / 10, 0.1, 1);
  crash->Play();
}

void ReloadCurrentScene(Engine& engine) {
  if (SceneLoader* loader = SceneLoaderOf(engine)) {
    const std::string name = loader->activeSceneName();
    loader->LoadScene(name);
  } else {
    engine.log().Warn("vehicle in the water: no scene loader to reload the scene");
  }
}

// Looks only at the root of the hierarchy, so hitting a child collider finds its car, but a car
// parented under another object is not found.
PELMO_VehicleControl* OtherCar(const Collision& c) {
  if (!c.gameObject) return nullptr;
  Transform* root = c.gameObject->transform().root();
  return root ? root->gameObject().GetComponent<PELMO_VehicleControl>() : nullptr;
}

}  // namespace lw::game_b
