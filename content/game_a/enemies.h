#pragma once
// Game A's opponents as greybox content, made where the missions' group objectives name them:
// gunmen in dark work clothes with a rifle and a health bar over the head, enemy cars (a boxy
// armoured sedan with its wreck animation on child 0), enemy helicopters (a black gunship with a
// rocket pod), their bullets and rockets, and the scene's death-voice player.

#include "platform/scene/engine.h"

namespace lw::content::game_a {

namespace enemy_tuning {
inline constexpr double kGunmanHealth = 60;
inline constexpr double kGunmanFireRate = 1.0;  // a bullet every 2 s
inline constexpr double kGunmanRange = 22;      // units; the behaviour compares its square
inline constexpr double kCarHealth = 120;
inline constexpr double kHeliReload = 4;
inline constexpr double kHeliRange = 90;
}  // namespace enemy_tuning

GameObject& BuildKavoGunman(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading);
GameObject& BuildKavoEnemyCar(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading);
GameObject& BuildKavoEnemyHeli(Scene& s, GameObject& group, const std::string& name, const Vec3& at);
// The death voices of the scene (the shared instance both games' enemies call).
GameObject& BuildDeathVoices(Scene& s);
// The physics of the fight: enemy shots fly through gunmen and through the player's body (they
// hurt the player through the body's hit zone).
void SetUpKavoFightLayers(Engine& engine);

}  // namespace lw::content::game_a
