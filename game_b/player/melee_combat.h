#pragma once
// A striking limb of the player's (a fist, a foot): a trigger volume that deals a fixed melee
// damage to the robot or civilian it touches and plays the hit sound on the limb's audio source.
// A robot is known by its tag "Flesh", a civilian by its layer; the tag wins, so a robot part on
// the civilians' layer is struck as a robot. Anything else is not struck and makes no sound.

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

class PELMO_MeleeCombat final : public Behaviour {
  LW_BEHAVIOUR(PELMO_MeleeCombat)
 public:
  static constexpr const char* kRobotTag = "Flesh";
  static constexpr int kCivilianLayer = 19;

  double meleeAttackDamageAmt = 0;
  AudioClipPtr kickHit_SFX;

  void OnTriggerEnter(Collider& other) override;

  static void Describe(ClassBuilder<PELMO_MeleeCombat>& c) {
    c.Field("meleeAttackDamageAmt", &PELMO_MeleeCombat::meleeAttackDamageAmt);
  }

 private:
  void StrikeRobot(GameObject& robot);
  void StrikeCivilian(GameObject& civilian);
};

}  // namespace lw::game_b
