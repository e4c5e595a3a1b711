#pragma once
// The moving projectiles the shooters copy from templates: the enemies' bullets, which hurt the
// player; the missiles of launcher weapons, which wreck what they hit; and a harmless tracer.
//
// A copy flies from its start: it schedules its own removal after `Lifetime` seconds and takes
// one impulse of forward x `Speed`. Both happen at start, not at creation, so that the spread and
// aim the shooter gives the copy right after copying it are the ones it flies with. It is removed
// at its first solid contact (trigger volumes do not stop it); a projectile on its way out sends
// nothing more, so one bullet never deals its damage twice.

#include "platform/physics/physics.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

// What every projectile does on its way in and out.
class Projectile {
 protected:
  // Schedules the removal after `lifetime` seconds and pushes the body along the forward axis.
  void Launch(Behaviour& self, int lifetime, double speed);
  // Removes the projectile's object at the end of this frame; false when it was already going.
  bool Remove(Behaviour& self);
  bool removed() const { return removed_; }

 private:
  bool removed_ = false;
};

class PELMO_EnemyBulletMover final : public Behaviour, public ParticleCollisionListener, Projectile {
  LW_BEHAVIOUR(PELMO_EnemyBulletMover)
 public:
  int Lifetime = 0;     // seconds until the bullet removes itself
  double Speed = 80;    // launch impulse along its forward direction
  double damage = 10;   // damage to the player on contact

  void OnStart() override { Launch(*this, Lifetime, Speed); }
  void OnCollisionEnter(const Collision& collision) override;
  // A particle of some emitter hit the bullet: that emitter's object goes.
  void OnParticleCollision(ParticleSystem& system, GameObject& other,
                           std::span<const ParticleCollisionEvent> events) override;

  static void Describe(ClassBuilder<PELMO_EnemyBulletMover>& c);
};

class PELMO_MoverBullet final : public Behaviour, Projectile {
  LW_BEHAVIOUR(PELMO_MoverBullet)
 public:
  int Lifetime = 0;
  double Speed = 50;
  // Declared by the tracer's template; nothing reads them.
  double damage = 0.5;
  Prefab collisionEffect;

  void OnStart() override { Launch(*this, Lifetime, Speed); }
  void OnCollisionEnter(const Collision& collision) override;

  static void Describe(ClassBuilder<PELMO_MoverBullet>& c);
};

class PELMO_MissileMover final : public Behaviour, Projectile {
  LW_BEHAVIOUR(PELMO_MissileMover)
 public:
  static constexpr double kEnemyCarDamage = 100;  // exactly a car's full health
  static constexpr float kRobotDamage = 1000;     // more than any robot's health
  static constexpr const char* kRobotTag = "Flesh";
  static constexpr int kEnemyCarLayer = 18;
  static constexpr double kCivilianDamage = 100;
  static constexpr int kCivilianLayer = 19;
  static constexpr double kEffectSeconds = 2;

  int Lifetime = 0;
  double Speed = 80;
  Prefab collisionEffect;  // the explosion made where the missile hits
  double damage = 10;      // declared by the template; the amounts are fixed per target

  void OnStart() override { Launch(*this, Lifetime, Speed); }
  void OnCollisionEnter(const Collision& collision) override;

  static void Describe(ClassBuilder<PELMO_MissileMover>& c);

 private:
  // A civilian on its layer takes the missile's blow; false when the hit is none.
  bool HitCivilian(const Collision& collision);
};

}  // namespace lw::game_b
