#pragma once
// Game A's opponents as greybox content, made where the missions' group objectives name them:
// gunmen in dark work clothes with a rifle and a health bar over the head, enemy cars (a boxy
// armoured sedan with its wreck animation on child 0), enemy helicopters (a black gunship with a
// rocket pod), their bullets and rockets, and the scene's death-voice player.

#include "platform/scene/engine.h"

#include <string>
#include <vector>

namespace lw::content::game_a {

namespace enemy_tuning {
inline constexpr double kGunmanHealth = 60;
inline constexpr double kGunmanFireRate = 1.0;  // a bullet every 2 s
inline constexpr double kGunmanRange = 22;      // units; the behaviour compares its square
inline constexpr double kCarHealth = 120;
// The driven cars: a push of kCarPush per second against a drag of kCarDrag settles near 8 units
// per second (Delta v a second is push x 0.02 with the 50 Hz physics step, lost at drag x v), slow
// enough to turn round the ring road's 28-m corners within its lane.
inline constexpr double kCarPush = 800;
inline constexpr double kCarDrag = 2;
inline constexpr double kCarTurnRate = 3;      // the waypoint driver's turn factor per second
inline constexpr double kCarArrival = 4;       // units: half the route's spacing
inline constexpr int kConvoyGap = 2;           // route points between one car of a group and the next
inline constexpr double kHeliReload = 4;
inline constexpr double kHeliRange = 90;
// The gunships circle their stand point: about 30 s a lap, slow enough to line a rocket up on.
inline constexpr double kHeliCircleRadius = 14;
inline constexpr double kHeliCircleSpeed = 3;
}  // namespace enemy_tuning

GameObject& BuildKavoGunman(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading);
GameObject& BuildKavoEnemyCar(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading);
// An enemy car that drives a loop of waypoints for ever, starting on route point `start` and
// heading for the next (a start outside the route starts on point 0).
GameObject& BuildKavoDrivenEnemyCar(Scene& s, GameObject& group, const std::string& name,
                                    const std::vector<Ref<Transform>>& route, int start);
// The loop the enemy cars drive: one waypoint object under a new root `name` per point, offset
// `side` units to the right of the way (the right-hand lane of a centre-line). Returns the points.
std::vector<Ref<Transform>> BuildCarRoute(Scene& s, const char* name, const std::vector<Vec3>& loop, double side);
// A gunship circling `at` (see kHeliCircleRadius), starting `startAngle` degrees round from due
// east, anticlockwise seen from above.
GameObject& BuildKavoEnemyHeli(Scene& s, GameObject& group, const std::string& name, const Vec3& at,
                               double startAngle = 0);
// The death voices of the scene (the shared instance both games' enemies call).
GameObject& BuildDeathVoices(Scene& s);
// The physics of the fight: enemy shots fly through gunmen and through the player's body (they
// hurt the player through the body's hit zone).
void SetUpKavoFightLayers(Engine& engine);

}  // namespace lw::content::game_a
