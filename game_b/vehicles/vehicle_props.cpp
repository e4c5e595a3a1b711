/*
 * Small vehicle props: a belt whose texture scrolls with the parent body's speed, a gun fired by a
 * virtual button with a wait between shots, and the field table of a gizmo object. The belt and
 * the gun poll every frame and keep their progress in the texture offset and in `nextFireTime`.
 * The gun's button has to be registered at creation, before the frame polls it. A missing scene
 * reference logs a warning and skips just the step that needs it.
 */
#include "game_b/vehicles/vehicle_props.h"

#include "platform/audio/audio.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"

#include <cmath>

namespace lw::game_b {

// ---------------------------------------------------------------- PELMO_CraneChainMovement

void PELMO_CraneChainMovement::OnFrame() {
  const GameObject* parent = gameObject().parent();
  const Rigidbody* body = parent ? parent->GetComponent<Rigidbody>() : nullptr;
  if (!body) {
    warnings_.Warn(log(), "no-body", "PELMO_CraneChainMovement '{}': no rigid body on the parent; the belt stands still",
                   gameObject().Path());
    return;
  }
  // The scroll follows the square of the speed, so twice the speed scrolls four times as fast, and
  // it is added per frame without frame time. With `textureChangeSpeed` 0.01 and speed 3, x moves
  // by 0.09.
  const double v2 = math::SqrMagnitude(body->velocity());
  // Written as a negated comparison so that a NaN speed also stops the belt. `accelaration` serves
  // as the direction: 1 lowers x, -1 raises it, and other values hold the belt still.
  if (!(v2 > kMinSqrSpeed) || (accelaration != 1 && accelaration != -1)) return;
  MeshRenderer* mesh = beltMesh.get();
  if (!mesh) {
    warnings_.Warn(log(), "no-mesh", "PELMO_CraneChainMovement '{}': no belt mesh to scroll", gameObject().Path());
    return;
  }
  const double step = textureChangeSpeed * v2;
  // The offset accumulates, so one infinite or NaN step would spoil it for good.
  if (!std::isfinite(step)) return;
  Vec2& offset = mesh->material.textureOffset;
  offset = {offset.x - accelaration * step, 0};
}

void PELMO_CraneChainMovement::Describe(ClassBuilder<PELMO_CraneChainMovement>& c) {
  c.Field("beltMesh", &PELMO_CraneChainMovement::beltMesh)
      .Field("textureChangeSpeed", &PELMO_CraneChainMovement::textureChangeSpeed)
      .Field("accelaration", &PELMO_CraneChainMovement::accelaration);
  c.Op("AccelatorUp", &PELMO_CraneChainMovement::AccelatorUp)
      .Op("AccelatorDown", &PELMO_CraneChainMovement::AccelatorDown);
}

// ---------------------------------------------------------------- PELMO_TankFireController

void PELMO_TankFireController::OnCreate() {
  if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Register(kFireButton);
}

void PELMO_TankFireController::OnFrame() {
  const VirtualButtons* vb = VirtualButtonsOf(engine());
  if (!vb || !vb->GetButtonDown(kFireButton)) return;
  const double now = time().gameTime();
  // After a shot `nextFireTime` already holds that shot's time plus `fireRate`, and the test adds
  // `fireRate` again. With 0.5, a shot at 10 stores 10.5 and the next is possible only after 11.
  if (!(now > nextFireTime + fireRate)) return;
  nextFireTime = now;
  const Transform* muzzle = bulletSpawnPoint.get();
  if (!muzzle) {
    warnings_.Warn(log(), "no-spawn", "PELMO_TankFireController '{}': no muzzle; nothing is fired", gameObject().Path());
  } else if (!weaponAmmo.build) {
    warnings_.Warn(log(), "no-ammo", "PELMO_TankFireController '{}': no projectile template; nothing is fired",
                   gameObject().Path());
  } else {
    engine().Instantiate(weaponAmmo, muzzle->position(), muzzle->rotation());
  }
  // Reached without a muzzle or template too, so such a press still starts the wait and plays the
  // sound.
  nextFireTime += fireRate;
  PlayBulletAudio();
}

void PELMO_TankFireController::PlayBulletAudio() {
  if (AudioSource* source = GetComponent<AudioSource>()) {
    source->Play();
  } else {
    warnings_.Warn(log(), "no-sound", "PELMO_TankFireController '{}': no sound source; the shot is silent",
                   gameObject().Path());
  }
}

void PELMO_TankFireController::Describe(ClassBuilder<PELMO_TankFireController>& c) {
  c.Field("fireRate", &PELMO_TankFireController::fireRate)
      .Field("nextFireTime", &PELMO_TankFireController::nextFireTime)
      .Field("bulletSpawnPoint", &PELMO_TankFireController::bulletSpawnPoint)
      .Field("weaponAmmo", &PELMO_TankFireController::weaponAmmo);
  // Called through this op, the sound plays without a projectile and without checking or changing
  // the wait between shots.
  c.Op("PlayBulletAudio", &PELMO_TankFireController::PlayBulletAudio);
}

// ---------------------------------------------------------------- PELMO_GizmoObject

void PELMO_GizmoObject::Describe(ClassBuilder<PELMO_GizmoObject>& c) {
  c.Field("gizmoShape", &PELMO_GizmoObject::gizmoShape)
      .Field("gizmoSize", &PELMO_GizmoObject::gizmoSize)
      .Field("wireMode", &PELMO_GizmoObject::wireMode)
      .Field("drawRay", &PELMO_GizmoObject::drawRay)
      .Field("rayLength", &PELMO_GizmoObject::rayLength);
}

}  // namespace lw::game_b
