#pragma once
// One weapon of the player's: the record on each weapon object of the player controller's
// `weaponsList`. The controller copies it when the weapon is made the active one. The weapon
// object's first child holds its shell emitter and its second its muzzle flash; a weapon named
// "Bazooka" fires `weaponAmmo` copies from `weaponSpawnPoint` instead of bullets, and a weapon
// object tagged "baz" is held in the bazooka's idle pose.

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"

#include <string>

namespace lw::game_b {

class PELMO_WeaponSpecs final : public Behaviour {
  LW_BEHAVIOUR(PELMO_WeaponSpecs)
 public:
  static constexpr const char* kMissileWeapon = "Bazooka";

  std::string weaponName;
  Prefab weaponAmmo;                // the projectile it fires, or none
  Ref<Transform> weaponSpawnPoint;  // where projectiles start, or none
  double fireRate = 0;              // shot spacing term (s); shots end up twice this apart
  double soundRate = 0;             // shot-sound spacing term (s), likewise
  AudioClipPtr bulletSFX;           // the sound of one shot

  static void Describe(ClassBuilder<PELMO_WeaponSpecs>& c) {
    c.Field("weaponName", &PELMO_WeaponSpecs::weaponName)
        .Field("weaponAmmo", &PELMO_WeaponSpecs::weaponAmmo)
        .Field("weaponSpawnPoint", &PELMO_WeaponSpecs::weaponSpawnPoint)
        .Field("fireRate", &PELMO_WeaponSpecs::fireRate)
        .Field("soundRate", &PELMO_WeaponSpecs::soundRate);
  }
};

}  // namespace lw::game_b
