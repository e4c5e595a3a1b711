#pragma once
// Game B's people on foot and the spawner that keeps the city populated.
//
// Pedestrians (PELMO_AICharacterControl) are figures of several builds and colours, male and
// female (the female templates' names contain "female"), tagged "Human" on the civilians' melee
// layer 19 (traffic probes see them; the player's bullets do not stop at them). Each is carried
// by its agent (a body without gravity, its height held), turned and animated by the characters'
// motor and a controller without "Airborne", with a one-body ragdoll under its root
// ("Ragdoll": kinematic, collider off) that goes limp when a vehicle knocks it down, and the
// remover that frees its slot.
//
// Civilians (CiviliansAI) walk the pavements round a few blocks, corner to corner: each block's
// path is a parent of waypoint triggers (tag "waypoint", layer 2) and its civilians start at
// different corners. A civilian's root is its body on layer 19 (melee and missiles) with a
// slightly larger child capsule on layer 26 (the player's bullets); its wake-up zone is a child
// sphere on layer 28 with a body of its own (so the zone's contacts are never the civilian's).
// Controller: bools "walk" and "isRun", trigger "Dead"; states "Idle", "Walk", "Run", "Dead".
//
// Traffic templates are the traffic vehicles of traffic.h on kRunOverLayer (11), with the
// remover; the spawner rides on the main camera, so it follows the player.

#include "content/game_b/city.h"
#include "platform/animation/animator_controller.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::content {

namespace civilian_anim {
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kWalk = "Walk";
inline constexpr const char* kRun = "Run";
inline constexpr const char* kDead = "Dead";
}  // namespace civilian_anim

inline constexpr int kPedestrianLayer = 19;
inline constexpr int kCivilianBulletLayer = 26;
inline constexpr int kCivilianZoneLayer = 28;
inline constexpr int kRunOverLayer = 11;
inline constexpr double kCivilianZoneRadius = 40;

AnimatorControllerPtr CivilianAnimatorController();

// The pedestrian templates the spawner draws from (male and female, several builds).
std::vector<Prefab> PedestrianTemplates();
// The traffic templates the spawner draws from.
std::vector<Prefab> TrafficTemplates();

// One civilian walking `path` from waypoint `start`; `female` puts "female" in its name.
GameObject& BuildCivilian(Scene& s, GameObject& parent, Transform& path, int start, bool female, int look);
// A path of waypoint triggers through `points`, in order, under `parent`.
GameObject& BuildCivilianPath(Scene& s, GameObject& parent, const std::string& name, const std::vector<Vec3>& points);
// Civilians on the pavements round `blocks` blocks of the city, `perBlock` each. Returns the
// parent object.
GameObject& BuildCivilians(Scene& s, const CityLayout& city, int blocks, int perBlock);

// The spawner, under `follow` (the main camera), with the scene's cool-down.
GameObject& BuildSpawner(Scene& s, GameObject& follow);

}  // namespace lw::content
