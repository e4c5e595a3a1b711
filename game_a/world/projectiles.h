#pragma once
// Game A's projectiles, small behaviours on copied templates. Each one, at its start, schedules its
// own removal after `Lifetime` seconds and takes one impulse of its forward axis x `Speed`; it is
// removed at its first contact of its kind and deals its damage once.
//   KAVO_EnemyBulletMover     gunmen's bullets: entering a trigger volume; hurts the player
//   KAVO_MoverBullet          entering a trigger volume; hurts a gunman
//   KAVO_MissileMover         tank missiles, helicopter rockets: a solid contact; gunman, player or
//                             enemy car, and a fixed 100 to a helicopter
//   KAVO_BazookaMissileMover  the player's bazooka missile: a solid contact; hurts a gunman
//   KAVO_BulletScript         an emitter's particles hitting colliders: gunmen and enemy cars

#include "platform/physics/physics.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"

namespace lw::game_a {

class KAVO_Projectile : public Behaviour {
 public:
  static constexpr double kEffectLife = 2;
  int Lifetime = 2;
  double Speed = 80;
  double damage = 10;
  Prefab collisionEffect;

  void OnStart() override;
  bool removed() const { return removed_; }

 protected:
  // False when the projectile was already on its way out.
  bool Remove();
  void Effect(const Vec3& at, const Quat& rotation);

 private:
  bool removed_ = false;
};

class KAVO_EnemyBulletMover final : public KAVO_Projectile {
  LW_BEHAVIOUR(KAVO_EnemyBulletMover)
 public:
  void OnTriggerEnter(Collider& other) override;
  static void Describe(ClassBuilder<KAVO_EnemyBulletMover>& c);
};

class KAVO_MoverBullet final : public KAVO_Projectile {
  LW_BEHAVIOUR(KAVO_MoverBullet)
 public:
  void OnTriggerEnter(Collider& other) override;
  static void Describe(ClassBuilder<KAVO_MoverBullet>& c);
};

class KAVO_MissileMover final : public KAVO_Projectile {
  LW_BEHAVIOUR(KAVO_MissileMover)
 public:
  static constexpr float kHeliDamage = 100;  // whatever the missile's own damage
  void OnCollisionEnter(const Collision& collision) override;
  static void Describe(ClassBuilder<KAVO_MissileMover>& c);
};

class KAVO_BazookaMissileMover final : public KAVO_Projectile {
  LW_BEHAVIOUR(KAVO_BazookaMissileMover)
 public:
  KAVO_BazookaMissileMover() { damage = 100; }
  void OnCollisionEnter(const Collision& collision) override;
  static void Describe(ClassBuilder<KAVO_BazookaMissileMover>& c);
};

class KAVO_BulletScript final : public Behaviour, public ParticleCollisionListener {
  LW_BEHAVIOUR(KAVO_BulletScript)
 public:
  double damage = 10;
  Ref<ParticleSystem> hitEffect;
  void OnParticleCollision(ParticleSystem& system, GameObject& other,
                           std::span<const ParticleCollisionEvent> events) override;
  static void Describe(ClassBuilder<KAVO_BulletScript>& c);
};

}  // namespace lw::game_a
