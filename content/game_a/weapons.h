#pragma once
// Game A's weapons as greybox content: the rifle, the bazooka and the machine gun in the player's
// right hand (each with its stats record and its muzzle as child 0), the muzzle flashes, the
// shells, the impact and explosion effects, the bazooka's missile, the HUD's weapon buttons, fire
// button and ammunition counters, and the simple mode's keys (left mouse fires, right mouse aims,
// 1, 2 and 3 pick the weapon).

#include "game_a/player/shooting_controls.h"
#include "platform/scene/engine.h"

namespace lw::content::game_a {

// Layers of game A's fight: the player's body (shots and the player's camera look through it),
// the gunmen (shot rays hit them), the enemies' bullets and rockets.
inline constexpr int kPlayerBodyLayer = 8;
inline constexpr int kGunmanLayer = 9;
inline constexpr int kEnemyShotLayer = 14;

struct WeaponTuning {
  const char* name;
  double damage;
  double fireRate;  // shots at least twice this apart
  double upgradeRate;
};
inline constexpr WeaponTuning kWeaponTuning[::lw::game_a::kWeaponCount] = {
    {"Rifle", 25, 0.12, 5}, {"Bazooka", 100, 0.5, 20}, {"MachineGun", 12, 0.05, 3}};

Prefab BulletImpactEffect();
Prefab ExplosionEffect();  // the blasts of missiles, rockets, wrecks and dying helicopters

// Arms the walking player: the weapons on its right arm, the shot sound, the shells, the camera's
// shake, the HUD's weapon set under `hud`. The rifle is in hand.
::lw::game_a::KAVO_PlayerShootingControls& ArmKavoPlayer(Scene& s, GameObject& player, GameObject& camera,
                                                         GameObject& hud);

// Registers the fight's buttons and maps their keys in the simple mode (once per engine).
void MapKavoFightKeys(Engine& engine);

}  // namespace lw::content::game_a

namespace lw::content::game_a {

// The simple mode's weapon keys ("Select Weapon 1" to "3") pick weapons 0 to 2; at start the
// weapon in hand is taken up once, so its record and fire interval are in use.
class KavoWeaponKeys final : public Behaviour {
  LW_BEHAVIOUR(KavoWeaponKeys)
 public:
  void OnStart() override;
  void OnFrame() override;
  static void Describe(ClassBuilder<KavoWeaponKeys>&) {}
};

}  // namespace lw::content::game_a
