#pragma once
// Game A's city, built by code: a harbour district. A ring road with wide rounded corners runs
// round it (a loop to drive), two inner streets cross in the middle; warehouses with pitched or
// flat roofs and roller doors stand in the west half, a fenced container yard and a fenced depot
// (tank bay, helipad, water tower) in the east half, a fuel station by the west ring road, and
// beyond the ring to the east the quay apron with ship-to-shore cranes, stacks, a moored
// freighter and two piers, the northern one ending at a lighthouse. Chain-link fences close the
// district on its three landward sides; oil tanks, silos and sheds stand outside them.
//
// The layout is the same every run for a given seed (a small generator of our own, not the
// engine's random source, which belongs to the games). Everything is static: colliders without
// rigid bodies, and the look merged into a few meshes per colour (containers, walls, posts,
// markings), so the district draws in a few dozen renderers.
//
// Axes: +x east, +z north, +y up. The water is to the east, beyond the quay edge.
//
// Layers:
//   0 (kStructureLayer) ground, roads, pavements, buildings, containers, cranes, the ship, lamp
//                       posts, barriers: everything game A's shots and its follow camera stop at
//   21 (kFenceLayer)    the chain-link fences: bodies stop at them, shots and cameras see through
//   2 (kWaterLayer)     the water's solid surface ("ignore ray casts": casts never see it)
// No tags: the city needs none of game A's ("Player", "Enemy", "car", "heli").

#include "platform/core/bounds.h"
#include "platform/core/ref.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

// Game A's content lives in its own namespace: its records (Placement, EnemyGroup) must not meet
// game B's of the same names.
namespace lw::content::game_a {

struct HarbourOptions {
  uint32_t seed = 5;  // shapes the sheds, the stacks, colours and props; the plan stays
};

// A place and the way it faces: degrees about +y from +z (90: facing east).
struct Placement {
  Vec3 position{0, 0, 0};
  double heading = 0;
};

// Gunmen's stand points round some cover (stacks, crates, drums), each in the open.
struct EnemyGroup {
  std::string name;  // where it is, for logs and tests ("yard aisle", "south pier", ...)
  std::vector<Vec3> stands;
};

struct HarbourLayout {
  static constexpr int kStructureLayer = 0;
  static constexpr int kFenceLayer = 21;
  static constexpr int kWaterLayer = kIgnoreRaycastLayer;

  // Every point is a world position on top of the ground (roads and yards at 0, pavements at
  // kerbHeight) with room for a standing figure.
  Placement playerSpawn;                  // on a pavement by the central crossroads, facing missionSpots[0]
  std::vector<Vec3> missionSpots;         // 8, on the roads; spot 0 straight ahead of the spawn, in the open
  std::vector<Placement> vehicleMarkers;  // parking places in the inner streets' parking lanes
  Placement tankPark;                     // a 4 x 8 bay in the depot, facing its gate
  Placement heliPad;                      // the middle of the depot's 16 x 16 pad
  std::vector<Vec3> dropPoints;           // on roads, each clear 6 x 6
  Vec3 pickupPoint{0, 0, 0};              // the passenger waits here, on a pavement
  Placement pickupStop;                   // where the car stops for the passenger, beside it
  std::vector<EnemyGroup> enemyGroups;    // at least 6, of 3 to 5 stands
  // The ring road's centre-line, about every 8 m, anticlockwise seen from above (east along the
  // south side first); the last point joins the first.
  std::vector<Vec3> ringRoad;
  double ringRoadWidth = 0;
  Vec3 centre{0, 0, 0};  // the central crossroads

  double kerbHeight = 0;
  double waterLevel = 0;  // the water's surface, below the quay
  // The district inside its fences, the piers included, from the ground to the highest top.
  Bounds bounds;

  Ref<GameObject> root;  // the "Harbour" object
  int renderers = 0;     // counts under the root, for budgets and reports
  int colliders = 0;
  int triangles = 0;  // drawn by the renderers (primitives as the window has them)
};

// Builds the district under one new root object "Harbour" in the scene.
HarbourLayout BuildHarbourCity(Scene& s, const HarbourOptions& options = {});

}  // namespace lw::content::game_a
