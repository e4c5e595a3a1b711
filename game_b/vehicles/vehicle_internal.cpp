#include "game_b/vehicles/vehicle_internal.h"

#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

void ReadPlayerInput(const Behaviour& self, double currentSteer, double touchRate, double simpleRate,
                     DriverInput& out) {
  const auto& hub = PELMO_GameControl::Shared(self.scene());
  if (hub.manager && hub.manager->controlMode == ControlMode::touch) {
    out.accel = hub.accelFwd != 0 ? hub.accelFwd : hub.accelBack;
    out.steer = math::MoveTowards(currentSteer, hub.steerAmount, touchRate);
    out.brake = hub.brake;
    out.shift = hub.shift;
    return;
  }
  const Input* in = InputOf(self.engine());
  if (!in) {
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
  if (!std::isfinite(io.steer)) io.steer = 0;
  if (!std::isfinite(io.accel)) io.accel = 0;
}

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
  const bool sliding = (brake || std::abs(hit.sidewaysSlip) > 0.5) && speed > 1;
  for (const HitGround& row : table) {
    if (!ground || !ground->CompareTag(row.tag)) continue;
    grounded = row.grounded;
    if (sliding) {
      if (fx.sound && fx.sound->clip != row.brakeSound) fx.sound->clip = row.brakeSound;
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

void StepLight(Light& light, double target, double delta) {
  light.intensity = math::MoveTowards(light.intensity, target, delta);
  const bool on = light.intensity != 0;
  if (light.enabled() != on) light.SetEnabled(on);
}

void BlendLight(Light& light, double target, double t) {
  light.intensity = math::Lerp(light.intensity, target, t);
  const bool on = light.intensity != 0;
  if (light.enabled() != on) light.SetEnabled(on);
}

void ApplyCentreOfMass(Rigidbody& rb, const Vec3& centre, AppliedCentre& applied) {
  if (applied.set && applied.value == centre) return;
  rb.SetCenterOfMass(centre);
  applied.set = true;
  applied.value = centre;
}

int EfficiencyIndex(double rpm, double step) {
  if (!(step > 0)) return 0;
  return ClampedInt(rpm / step, 0, 21);
}

double EnginePitch(double rpm, double idleRPM, double shiftUpRPM) {
  const double span = shiftUpRPM - idleRPM;
  if (span == 0 || !std::isfinite(span)) return 0.6;
  return math::Clamp(((rpm - idleRPM) / span) * 0.5 + 0.6, 0, 10);
}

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

PELMO_VehicleControl* OtherCar(const Collision& c) {
  if (!c.gameObject) return nullptr;
  Transform* root = c.gameObject->transform().root();
  return root ? root->gameObject().GetComponent<PELMO_VehicleControl>() : nullptr;
}

}  // namespace lw::game_b
