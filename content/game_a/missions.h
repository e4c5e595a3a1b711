#pragma once
// Game A's eight missions as data: the statement each spot shows, the reward, the countdown, the
// pre-mission cut-scene and the objectives in order. Places are named by the harbour's layout
// (spot, group, drop point, parking place by index), so the table holds no coordinates.
//
// Objective kinds and what completes each:
//   CutScene  a shot of its own; it calls the manager's StopAnimation when it is over
//   Group     its children are the targets (gunmen, enemy cars, enemy helicopters), stand points
//             named by kind ("Gunman", "EnemyCar", "EnemyHeli" and a number) where the combat
//             brings its enemies; the group is done when it has no children left
//   PickUp    the passenger pick-up: the objective object is named "0" and stands on the pick-up
//             point, where the companion waits
//   Drop      a drop point the player's car must reach
//   BoardCar, BoardTank, BoardHeli  boarding "NormalCar", the tank or the helicopter (objective 0)
// Committed scripts win every mission: 0 to 5 and 7 from an empty data folder, 6 from one that
// holds the five installments' cash, paid at the first stop of the script (the helicopter's nose
// launcher brings mission 5's gunships down).

#include <string>
#include <vector>

namespace lw::content::game_a {

enum class ObjectiveKind { CutScene, Group, PickUp, Drop, BoardCar, BoardTank, BoardHeli };
enum class TargetKind { Gunman, EnemyCar, EnemyHeli };

// What a shot's offsets are measured from: the mission's own spot, an enemy group, a drop
// point, or the harbour's centre.
enum class Anchor { Spot, Group, Drop, Centre };

// A camera glide for a cut-scene, relative to a place: from eye to eye2, looking at look.
struct ShotData {
  Anchor anchor;
  int index;  // which group or drop point
  double eye[3];
  double eye2[3];
  double look[3];
  double seconds;
  const char* caption;
  const char* speaker = nullptr;  // a figure standing in the shot, at `speakerAt` from the anchor
  double speakerAt[3] = {0, 0, 0};
};

struct ObjectiveData {
  ObjectiveKind kind;
  const char* title;  // the objective object's name (but "0" for the pick-up)
  int place = 0;      // Group: the enemy group; Drop: the drop point
  std::vector<TargetKind> targets;
  ShotData shot{};    // CutScene
};

struct MissionData {
  const char* title;
  const char* statement;  // what the spot's dialog shows
  int reward;
  double countdown;
  std::vector<ShotData> preMission;  // mission 0: none; mission 7: two stages
  std::vector<int> vehicles;         // otherVehicles placed at the mission's parking places, in order
  std::vector<ObjectiveData> objectives;
};

// Index i is mission i (and spot i).
const std::vector<MissionData>& Missions();

// otherVehicles, by index: 0 is "NormalCar".
inline constexpr const char* kOtherVehicleNames[] = {"NormalCar", "Pickup"};

}  // namespace lw::content::game_a
