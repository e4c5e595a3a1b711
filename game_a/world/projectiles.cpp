/*
 * Turns contacts reported by the physics and particle systems into damage calls on the opponents
 * and on the player. Each handler finds the collider's object and the object of its rigid body,
 * picks the victim by tag, and then looks up the component that takes the damage near that
 * collider. Player damage goes through the game manager instance instead. The flying projectiles
 * share a base that launches them and holds the flag ending their life, while the particle script
 * stays on its emitter and can deal damage again.
 */
#include "game_a/world/projectiles.h"

#include "game_a/flow/game_manager.h"
#include "game_a/world/enemies.h"

namespace lw::game_a {

namespace {

// A hit's tag is the collider's object's, else its body's object's.
bool Tagged(GameObject* collider, GameObject* body, std::string_view tag) {
  // Either pointer may be null: a collider without a rigid body is judged by its own tag alone.
  return (collider && collider->CompareTag(tag)) || (body && body->CompareTag(tag));
}

void HurtPlayer(float damage) {
  // Without a game manager instance the damage is dropped and the projectile is still used up.
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) m->ReducePlayerHealth(damage);
}

template <class T>
T* Target(GameObject* collider, GameObject* body) {
  // The climb from the collider stops at the first object with a rigid body, so it misses a
  // component on a sibling branch of the model. The search down from the body covers that case.
  // Null means the tag matched but nothing there takes damage.
  T* t = DamageTargetOf<T>(collider);
  if (!t && body) t = body->GetComponentInChildren<T>();
  return t;
}

}  // namespace

void KAVO_Projectile::OnStart() {
  // Scheduled before the body is looked up, so a projectile that cannot fly is removed too.
  engine().Destroy(&gameObject(), Lifetime);
  if (Rigidbody* body = GetComponent<Rigidbody>()) {
    // An impulse is divided by the mass, so Speed is the launch speed only for a mass of 1: 80 on
    // a body of mass 2 gives 40 units per second.
    body->AddForce(transform().forward() * Speed, ForceMode::Impulse);
  } else {
    log().Warn("projectile {} has no rigid body to fly with", gameObject().Path());
  }
}

bool KAVO_Projectile::Remove() {
  // The flag is set at the first call, so a second contact reported before the object is gone
  // finds removed() true and deals nothing.
  if (removed_) return false;
  removed_ = true;
  engine().Destroy(&gameObject());
  return true;
}

void KAVO_Projectile::Effect(const Vec3& at, const Quat& rotation) {
  if (!collisionEffect) return;
  // The copy gets its own removal after kEffectLife because it must outlive the projectile that
  // made it.
  if (GameObject* fx = engine().Instantiate(collisionEffect, at, rotation)) engine().Destroy(fx, kEffectLife);
}

// ---- bullets: trigger volumes ----

void KAVO_EnemyBulletMover::OnTriggerEnter(Collider& other) {
  if (removed()) return;
  GameObject* body = other.attachedRigidbody() ? &other.attachedRigidbody()->gameObject() : nullptr;
  if (Tagged(&other.gameObject(), body, "Player")) HurtPlayer(static_cast<float>(damage));
  // Reached for every collider entered, tagged or not, so scenery stops the bullet as well.
  Remove();
}

void KAVO_EnemyBulletMover::Describe(ClassBuilder<KAVO_EnemyBulletMover>& c) {
  c.Field("Lifetime", &KAVO_EnemyBulletMover::Lifetime)
      .Field("Speed", &KAVO_EnemyBulletMover::Speed)
      .Field("damage", &KAVO_EnemyBulletMover::damage);
}

void KAVO_MoverBullet::OnTriggerEnter(Collider& other) {
  if (removed()) return;
  GameObject* body = other.attachedRigidbody() ? &other.attachedRigidbody()->gameObject() : nullptr;
  if (Tagged(&other.gameObject(), body, "Enemy")) {
    if (auto* e = Target<KAVO_EnemyFireGrounded>(&other.gameObject(), body))
      e->ReduceEnemyHealth(static_cast<float>(damage));
  }
  Remove();
}

void KAVO_MoverBullet::Describe(ClassBuilder<KAVO_MoverBullet>& c) {
  c.Field("Lifetime", &KAVO_MoverBullet::Lifetime)
      .Field("Speed", &KAVO_MoverBullet::Speed)
      .Field("damage", &KAVO_MoverBullet::damage);
}

// ---- missiles: solid contacts ----

void KAVO_MissileMover::OnCollisionEnter(const Collision& collision) {
  if (removed()) return;
  GameObject* hit = collision.colliderObject;
  GameObject* body = collision.gameObject;
  const float d = static_cast<float>(damage);
  if (Tagged(hit, body, "Enemy")) {
    if (auto* e = Target<KAVO_EnemyFireGrounded>(hit, body)) e->ReduceEnemyHealth(d);
  } else if (Tagged(hit, body, "Player")) {
    HurtPlayer(d);
  } else if (Tagged(hit, body, "car")) {
    if (auto* car = Target<KAVO_CarDamage>(hit, body)) car->ReduceCarHealth(d);
  }
  // Tested apart from the chain above, since collider and body can carry different tags: a
  // collider tagged "Enemy" on a body tagged "heli" goes through both branches.
  if (Tagged(hit, body, "heli")) {
    if (auto* heli = Target<KAVO_EnemyHeliShooter>(hit, body)) heli->ReduceEnemyHeliHealth(kHeliDamage);
  }
  // A collision may carry no contact point; the effect then appears at the missile's own position.
  const ContactPoint* first = collision.GetContact(0);
  Effect(first ? first->point : transform().position(), transform().rotation());
  Remove();
}

void KAVO_MissileMover::Describe(ClassBuilder<KAVO_MissileMover>& c) {
  c.Field("Lifetime", &KAVO_MissileMover::Lifetime)
      .Field("Speed", &KAVO_MissileMover::Speed)
      .Field("damage", &KAVO_MissileMover::damage);
}

void KAVO_BazookaMissileMover::OnCollisionEnter(const Collision& collision) {
  if (removed()) return;
  GameObject* hit = collision.colliderObject;
  GameObject* body = collision.gameObject;
  if (Tagged(hit, body, "Enemy")) {
    if (auto* e = Target<KAVO_EnemyFireGrounded>(hit, body)) e->ReduceEnemyHealth(static_cast<float>(damage));
  }
  Effect(transform().position(), transform().rotation());
  Remove();
}

void KAVO_BazookaMissileMover::Describe(ClassBuilder<KAVO_BazookaMissileMover>& c) {
  c.Field("Lifetime", &KAVO_BazookaMissileMover::Lifetime)
      .Field("Speed", &KAVO_BazookaMissileMover::Speed)
      .Field("damage", &KAVO_BazookaMissileMover::damage);
}

// ---- particle bullets ----

void KAVO_BulletScript::OnParticleCollision(ParticleSystem& system, GameObject& other,
                                            std::span<const ParticleCollisionEvent> events) {
  // Called on both sides of a hit; the emitter's own side is the one that deals damage.
  if (&system.gameObject() != &gameObject() || events.empty()) return;
  // One call deals damage once, however many events it brings: five events at the default damage
  // cost the victim 10, not 50.
  const float d = static_cast<float>(damage);
  GameObject* hit = events[0].gameObject.get();
  if (!hit) hit = &other;
  GameObject* body = events[0].bodyObject.get();
  if (Tagged(hit, body, "Enemy")) {
    if (auto* e = Target<KAVO_EnemyFireGrounded>(hit, body)) e->ReduceEnemyHealth(d);
  } else if (Tagged(hit, body, "car")) {
    if (auto* car = Target<KAVO_CarDamage>(hit, body)) car->ReduceCarHealth(d);
  }
  // One effect object is moved and replayed for each hit, so nothing is instantiated here.
  if (ParticleSystem* fx = hitEffect.get()) {
    fx->transform().SetPosition(events[0].intersection);
    fx->Play();
  }
}

void KAVO_BulletScript::Describe(ClassBuilder<KAVO_BulletScript>& c) {
  c.Field("damage", &KAVO_BulletScript::damage);
}

}  // namespace lw::game_a
