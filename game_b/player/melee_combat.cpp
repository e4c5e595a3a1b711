/*
 * Turns a trigger contact into at most one strike, on a robot or on a civilian. OnTriggerEnter
 * only sorts the contact; the strike methods find the damage receiver from the touched object,
 * since the collider itself need not be the receiver, and apply the damage before looking for a
 * sound.
 */
#include "game_b/player/melee_combat.h"

#include "game_b/world/damage.h"
#include "game_b/world/robots.h"
#include "game_b/world/pedestrians.h"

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
  PELMO_EnemyFireGroundedRobot* target = FindDamageTarget<PELMO_EnemyFireGroundedRobot>(&robot);
  if (!target) {
    // The tag promises a robot, so a missing receiver points to scene setup and is logged, unlike
    // a miss on the civilians' layer.
    log().Warn("PELMO_MeleeCombat: {} is tagged \"{}\" but is no robot", robot.Path(), kRobotTag);
    return;
  }
  target->ReduceEnemyHealth(static_cast<float>(meleeAttackDamageAmt));
  // Damage is already dealt, so a limb without audio still hurts.
  if (AudioSource* sound = GetComponent<AudioSource>()) {
    if (kickHit_SFX) sound->PlayOneShot(kickHit_SFX);
  } else {
    log().Warn("PELMO_MeleeCombat: {} has no audio source for its hit sound", gameObject().Path());
  }
}

void PELMO_MeleeCombat::StrikeCivilian(GameObject& civilian) {
  CiviliansAI* c = FindDamageTarget<CiviliansAI>(&civilian);
  if (!c) return;  // something else on the civilians' layer: not struck, no sound
  c->GetDamage(static_cast<float>(meleeAttackDamageAmt));
  if (AudioSource* a = gameObject().GetComponent<AudioSource>(); a && kickHit_SFX) a->PlayOneShot(kickHit_SFX);
}

}  // namespace lw::game_b
