/*
 * Turns five polled buttons into wheel torque, steering, drag and missiles. Driving is read in the
 * physics step, where the wheels and body take it up, and firing in the frame step. Both paths
 * tolerate missing parts: without virtual buttons the tank idles, and without a Rigidbody it still
 * steers and fires. The body is looked up on each enable, before the steps that use it.
 */
#include "game_a/vehicles/tank_controller.h"

#include "game_a/player/shooting_controls.h"
#include "platform/packages/virtual_buttons.h"

namespace lw::game_a {

namespace {
// OnCreate registers these names and the steps below poll them as separate literals, so a renamed
// button must change in both places.
constexpr const char* kButtons[] = {"Throttle", "Reverse", "SteerRight", "SteerLeft", "FireMissile"};
}  // namespace

void KAVO_TankController::OnCreate() {
  if (VirtualButtons* vb = VirtualButtonsOf(engine()))
    for (const char* b : kButtons) vb->Register(b);
  if (tankWheels.size() < 2)
    log().Warn("KAVO_TankController '{}': {} wheels; the first two steer, so it needs at least two", gameObject().Path(),
               tankWheels.size());
}

void KAVO_TankController::OnEnable() {
  rb_ = GetComponent<Rigidbody>();
  if (!rb_) log().Warn("KAVO_TankController '{}': no Rigidbody; it fires without the tank's speed", gameObject().Path());
}

// A wheel keeps its last torque and steering until they are written again. With the physics step
// no longer running, a tank disabled at full throttle would otherwise drive on.
void KAVO_TankController::OnDisable() { SetWheels(0, 0); }

void KAVO_TankController::SetWheels(double torque, double steerFront) {
  for (size_t i = 0; i < tankWheels.size(); ++i) {
    WheelCollider* w = tankWheels[i].get();
    // An unset wheel is skipped but keeps its slot, so steering stays with entries 0 and 1 of the
    // list.
    if (!w) continue;
    w->motorTorque = torque;
    if (i < 2) w->steerAngle = steerFront;
  }
}

void KAVO_TankController::OnPhysicsStep() {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  throttle = vb && vb->GetButton("Throttle");
  reverse = vb && vb->GetButton("Reverse");
  steerRight = vb && vb->GetButton("SteerRight");
  steerLeft = vb && vb->GetButton("SteerLeft");
  const double steer = steerRight ? steerAngle : steerLeft ? -steerAngle : 0;
  double torque = 0, drag = kIdleDrag;
  if (throttle) {
    torque = moveSpeed;
    drag = kDriveDrag;
  } else if (reverse) {
    torque = -moveSpeed;
  }
  SetWheels(torque, steer);
  if (Rigidbody* rb = rb_.get()) rb->drag = drag;
}

void KAVO_TankController::OnFrame() {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  if (vb && vb->GetButtonDown("FireMissile")) FireMissile();
}

void KAVO_TankController::FireMissile() {
  const double now = time().gameTime();
  // With missileRate 2, a shot at 10 s leaves nextFireTime at 10 + 2 = 12, and the next one needs
  // a time past 12 + 2 = 14. The same sum makes the first shot wait until just past 2 s.
  if (!(now > nextFireTime + missileRate)) return;
  // Taken before the set-up checks, so a press without a spawn point or template still uses up the
  // wait, and the camera shakes all the same.
  nextFireTime = now;
  if (!missleSpawnPoint) {
    warnings_.Warn(log(), "no-spawn", "KAVO_TankController '{}': no missile spawn point; nothing is fired",
                   gameObject().Path());
  } else if (!missile) {
    warnings_.Warn(log(), "no-missile", "KAVO_TankController '{}': no missile template; nothing is fired",
                   gameObject().Path());
  } else {
    const Transform& at = missleSpawnPoint->transform();
    GameObject* m = engine().Instantiate(missile, at.position(), at.rotation());
    spawnedMissile = m;
    const double tankSpeed = rb_ ? math::Magnitude(rb_->velocity()) : 0;
    if (Rigidbody* body = m ? m->GetComponent<Rigidbody>() : nullptr) {
      // An impulse is divided by the mass: at tank speed 10 and adjustment 1, a missile of mass 2
      // gains 5 units per second along its own forward.
      if (tankSpeed > 0) body->AddForce(m->transform().forward() * (tankSpeed * missileSpeedAdjustment), ForceMode::Impulse);
    } else if (m) {
      warnings_.Warn(log(), "missile-body", "KAVO_TankController '{}': the missile has no Rigidbody", gameObject().Path());
    }
    log().Info("KAVO_TankController: missile fired at {:.2f} s", now);
  }
  if (KAVO_ShakeObject* shake = mainCam ? mainCam->GetComponent<KAVO_ShakeObject>() : nullptr)
    shake->ShakeCamera(kShakePower, kShakeDuration);
  else
    warnings_.Warn(log(), "no-shake", "KAVO_TankController '{}': the main camera has no KAVO_ShakeObject",
                   gameObject().Path());
  nextFireTime += missileRate;
}

void KAVO_TankController::Describe(ClassBuilder<KAVO_TankController>& c) {
  c.Field("missileRate", &KAVO_TankController::missileRate)
      .Field("moveSpeed", &KAVO_TankController::moveSpeed)
      .Field("steerAngle", &KAVO_TankController::steerAngle)
      .Field("missileSpeedAdjustment", &KAVO_TankController::missileSpeedAdjustment);
  c.Field("throttle", &KAVO_TankController::throttle)
      .Field("reverse", &KAVO_TankController::reverse)
      .Field("steerRight", &KAVO_TankController::steerRight)
      .Field("steerLeft", &KAVO_TankController::steerLeft)
      .Field("spawnedMissile", &KAVO_TankController::spawnedMissile)
      .Field("nextFireTime", &KAVO_TankController::nextFireTime);
  c.Op("FireMissile", &KAVO_TankController::FireMissile);
}

}  // namespace lw::game_a
