#pragma once
// Game A's vehicle feedback.
//
// KAVO_TankSound, on a vehicle with its engine loop on an AudioSource of the same object: every
// frame the source is enabled only while the mission manager's carAudio is true (so engines are
// silent under a mission statement), its pitch follows the body's speed linearly from minPitch at
// minVelocity to maxPitch at maxVelocity (unclamped; equal velocities give the lowest pitch), and
// it is muted at 0.5 units per second or less. A vehicle that carries a CarController and hits
// an "Enemy" faster than 10 runs it over: the enemy's "HitByCar" trigger fires and its health
// drops by the speed. The tank has no CarController and runs no one over.
//
// KAVO_CarSound, a simpler car engine: above a speed of 2 the driving sound (the AudioSource of
// the same object) plays at pitch speed x 0.6 / 20 + 1 and the idle object hides; at 2 or less the
// idle object shows and the driving sound is muted.

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_a {

class KAVO_TankSound final : public Behaviour {
  LW_BEHAVIOUR(KAVO_TankSound)
 public:
  static constexpr double kAudibleSpeed = 0.5;
  static constexpr double kRunOverSpeed = 10;

  Ref<Rigidbody> rb;
  double minPitch = 0.6;
  double maxPitch = 1.6;
  double minVelocity = 0;
  double maxVelocity = 20;

  void OnStart() override;
  void OnFrame() override;
  void OnCollisionEnter(const Collision& collision) override;

  // The pitch at `speed` (units per second).
  double PitchAt(double speed) const;

  static void Describe(ClassBuilder<KAVO_TankSound>& c);

 private:
  Ref<AudioSource> audio_;
  WarnOnce warnings_;
};

class KAVO_CarSound final : public Behaviour {
  LW_BEHAVIOUR(KAVO_CarSound)
 public:
  static constexpr double kIdleSpeed = 2;

  Ref<GameObject> idleAudio;
  Ref<Rigidbody> rb;

  void OnStart() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<KAVO_CarSound>& c);

 private:
  Ref<AudioSource> audio_;
  WarnOnce warnings_;
};

}  // namespace lw::game_a
