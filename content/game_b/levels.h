#pragma once
// Game B's twelve levels as data: what each pays, its mission text, its opening cut-scene and
// its objectives in order. The gameplay scene's builder turns each table into a level object;
// adding a level is adding a table.

#include "platform/core/math.h"

#include <string>
#include <vector>

namespace lw::content {

// Named places of the city that shots and objectives refer to.
enum class Place { Spawn, TankPark, HeliPad, SeaFront, Overhang, KerbJump, CityCentre };

// One camera shot: where the camera stands relative to a place, what it looks at, how long.
struct Shot {
  Place place = Place::CityCentre;
  Vec3 eye{0, 10, -20};   // offset from the place
  Vec3 look{0, 1, 0};     // offset from the place
  double seconds = 2;
  double pan = 0;         // units per second the camera drifts along its right, for life
};

enum class ObjectiveKind {
  Start,        // element 0: the list's head, never switched on by the mission manager
  Cutscene,     // plays its shots, then completes itself
  BoardTank,    // marks the tank; boarding it completes the objective
  BoardHeli,    // marks the helicopter; boarding it completes the objective
  BoardCar,     // take a car: the first step of boarding any car completes it (not the motorbike)
  PayEntry,     // the seventh level's payment dialog
  ShopVisit,    // choosing a weapon in the in-level shop completes it
  ShopPickup,   // taking the chosen weapon completes it
  Pickup,       // a package to walk to and stand at for a second
  WreckCars,    // enemy cars to wreck (its children); each wreck is one part of it
  Robots,       // robot soldiers dropping by parachute (its children); each death is one part of it
};

// Where something of a level stands relative to a city place, and which way it faces (degrees
// about +y from +z).
struct Placement {
  Place place = Place::CityCentre;
  Vec3 offset{0, 0, 0};
  double heading = 0;
};

struct ObjectiveTable {
  ObjectiveKind kind = ObjectiveKind::Start;
  std::string title;         // the objective object's name
  std::vector<Shot> shots;   // Cutscene only
  bool withGuide = false;    // Cutscene: a figure stands in the shots (child 0 of the objective)
  // Pickup: where the package lies: one of the city's pick-up spots, or (spot -1) an offset
  // from a place.
  int spot = -1;
  Place place = Place::Spawn;
  Vec3 offset{0, 0, 0};
  std::vector<Placement> cars;  // WreckCars: the enemy cars, each facing its heading
  std::vector<Placement> robots;  // Robots: where each robot lands, facing its heading
  int robotGuards = 0;            // Robots: the first this many stand guard where they land; the rest patrol
};

struct LevelTable {
  int winCash = 0;
  std::string missionText;
  std::vector<Shot> intro;  // the opening cut-scene; may be empty
  std::vector<ObjectiveTable> objectives;
  // A fighting level: the player's fight is on, and the player starts at `fightStart` rather
  // than at a spawn point.
  bool fighting = false;
  Placement fightStart;
  // Where the street gunmen of a fighting level stand: by the enemy cars, facing the way the
  // cars face (towards the player's start). One gunman a spot, kinds alternating A, B, A, ...
  std::vector<Placement> gunmen;
};

// The twelve levels, first to last.
const std::vector<LevelTable>& GameBLevels();

}  // namespace lw::content
