#include "game_b/player/melee_combat.h"

namespace lw::game_b {

void PELMO_MeleeCombat::OnTriggerEnter(Collider& other) {
  GameObject& struck = other.gameObject();
  if (struck.CompareTag(kRobotTag)) {
    StrikeRobot(struck);
  } else if (struck.layer() == kCivilianLayer) {
    StrikeCivilian(struck);
  }
}

// Each strike is its receiver's damage call, then kickHit_SFX once on this object's AudioSource.
void PELMO_MeleeCombat::StrikeRobot(GameObject& robot) {
  // To come with the robot soldiers: ReduceEnemyHealth(meleeAttackDamageAmt) on its
  // PELMO_EnemyFireGroundedRobot.
  (void)robot;
}

void PELMO_MeleeCombat::StrikeCivilian(GameObject& civilian) {
  // To come with the pedestrians: GetDamage(meleeAttackDamageAmt) on its CiviliansAI.
  (void)civilian;
}

}  // namespace lw::game_b
