#pragma once
// The nose launcher of the player's helicopter in game A: a "HeliFire" press fires one missile
// straight ahead along the nose, at most one per `cooldown` seconds of game time, with a launch
// sound. It fires only while the helicopter is what the player controls (the mission manager's
// activePlayer), so a parked helicopter, or one whose pilot died, never fires; a press that
// cannot fire is dropped, not kept for later.
//
// The missile is copied at the spawn point with its rotation and takes the helicopter's own
// velocity on top of its launch (the missile's own impulse), so a rocket fired in forward flight
// never falls behind the nose. On the same object: the helicopter's Rigidbody (optional: without
// it the missile starts from rest) and an AudioSource for the launch sound (optional).

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_a {

class HeliRocketLauncher final : public Behaviour {
  LW_BEHAVIOUR(HeliRocketLauncher)
 public:
  static constexpr const char* kFireButton = "HeliFire";

  Prefab missile;
  Ref<Transform> spawnPoint;  // ahead of the nose, facing along it
  double cooldown = 4;        // seconds of game time between two missiles
  AudioClipPtr launchSound;
  double nextFireTime = 0;  // the game time from which the next missile may go
  Ref<GameObject> spawnedMissile;

  void OnCreate() override;
  void OnFrame() override;

  // Fires now if the helicopter is boarded and the cooldown allows; true when a missile went.
  bool FireRocket();

  static void Describe(ClassBuilder<HeliRocketLauncher>& c);

 private:
  WarnOnce warnings_;
};

}  // namespace lw::game_a
