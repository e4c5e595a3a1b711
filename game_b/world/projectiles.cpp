/*
 * Gives projectiles their push at the start, their effect on contact and their end. A copy is
 * launched by its start hook, then waits for a solid contact, whose handler deals the damage that
 * suits the target and calls Remove last. The three kinds use the same flag logic to mark a
 * projectile as leaving, and the handlers that deal damage test it first.
 */
#include "game_b/world/projectiles.h"

#include "game_b/flow/game_manager.h"
#include "game_b/world/damage.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "game_b/world/robots.h"
#include "game_b/world/pedestrians.h"

namespace lw::game_b {

// The removal is scheduled before the body is looked up, so a copy without one still expires. The
// push is an impulse, so mass counts: a speed of 80 gives a body of mass 2 a velocity of 40.
void Projectile::Launch(Behaviour& self, int lifetime, double speed) {
  self.engine().Destroy(&self.gameObject(), lifetime);
  if (Rigidbody* body = self.gameObject().GetComponent<Rigidbody>()) {
    body->AddForce(self.transform().forward() * speed, ForceMode::Impulse);
  } else {
    self.log().Warn("projectile {} has no rigid body to fly with", self.gameObject().Path());
  }
}

bool Projectile::Remove(Behaviour& self) {
  if (removed_) return false;
  // Set at once, because the object itself lasts until the frame ends and can still be hit.
  removed_ = true;
  self.engine().Destroy(&self.gameObject());
  return true;
}

// ---- the enemies' bullet ----

void PELMO_EnemyBulletMover::OnCollisionEnter(const Collision& collision) {
  if (removed()) return;
  if (collision.gameObject && collision.gameObject->CompareTag("Player")) {
    if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) m->ReducePlayerHealth(damage, false);
  }
  Remove(*this);
}

void PELMO_EnemyBulletMover::OnParticleCollision(ParticleSystem& system, GameObject& other,
                                                 std::span<const ParticleCollisionEvent> events) {
  (void)events;
  // Called on both sides of a hit: only when the other side is the emitter does it go.
  if (&other == &system.gameObject()) engine().Destroy(&other);
}

void PELMO_EnemyBulletMover::Describe(ClassBuilder<PELMO_EnemyBulletMover>& c) {
  c.Field("Lifetime", &PELMO_EnemyBulletMover::Lifetime)
      .Field("Speed", &PELMO_EnemyBulletMover::Speed)
      .Field("damage", &PELMO_EnemyBulletMover::damage);
}

// ---- the tracer ----

void PELMO_MoverBullet::OnCollisionEnter(const Collision& collision) {
  (void)collision;
  Remove(*this);
}

void PELMO_MoverBullet::Describe(ClassBuilder<PELMO_MoverBullet>& c) {
  c.Field("Lifetime", &PELMO_MoverBullet::Lifetime).Field("Speed", &PELMO_MoverBullet::Speed);
}

// ---- the missile ----

void PELMO_MissileMover::OnCollisionEnter(const Collision& collision) {
  if (removed()) return;
  GameObject* other = collision.gameObject;
  // This branch does not return: what is tagged as a robot still goes through the layer tests
  // below.
  if (other && other->CompareTag(kRobotTag)) {
    if (auto* robot = other->GetComponent<PELMO_EnemyFireGroundedRobot>()) robot->ReduceEnemyHealth(kRobotDamage);
  }
  if (!HitCivilian(collision) && other && other->layer() == kEnemyCarLayer) {
    if (auto* car = FindDamageTarget<PELMO_DestroyEnemyCars>(collision.colliderObject ? collision.colliderObject : other))
      car->ReduceHealth(kEnemyCarDamage);
  }
  if (collisionEffect) {
    // A contact can come without points (a shape that starts inside another): then the blast
    // goes off where the missile is.
    const ContactPoint* first = collision.GetContact(0);
    const Vec3 at = first ? first->point : transform().position();
    if (GameObject* effect = engine().Instantiate(collisionEffect, at, transform().rotation()))
      engine().Destroy(effect, kEffectSeconds);
  }
  Remove(*this);
}

// False also covers an object on the civilian layer with no civilian to be found; the car test
// that follows then fails on the layer, 19 against 18.
bool PELMO_MissileMover::HitCivilian(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other || other->layer() != kCivilianLayer) return false;
  CiviliansAI* civilian = FindDamageTarget<CiviliansAI>(other);
  if (!civilian) return false;
  civilian->GetDamage(static_cast<float>(kCivilianDamage));
  return true;
}

void PELMO_MissileMover::Describe(ClassBuilder<PELMO_MissileMover>& c) {
  c.Field("Lifetime", &PELMO_MissileMover::Lifetime).Field("Speed", &PELMO_MissileMover::Speed);
}

}  // namespace lw::game_b
