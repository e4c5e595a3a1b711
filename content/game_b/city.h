#pragma once
// Game B's city, built by code: a grid of blocks on raised pavements, four-lane streets with
// lane markings and zebra crossings, buildings of varied size and height, street lights and
// street furniture, a car park with a helipad and a tank bay, a few low awnings that a
// standing figure must crouch under, and the sea along the south edge behind a quay wall.
//
// The layout is the same every run for a given seed (a small generator of our own, not the
// engine's random source, which belongs to the games). Everything is static: colliders
// without rigid bodies, merged where that is easy (one box per pavement slab, one ground box,
// one mesh per marking colour).
//
// Axes: +x east, +z north, +y up. The sea is to the south (-z).
//
// Layers (the surfaces a bullet tells apart; the player's shots make each its own impact):
//   22 (kConcreteLayer, the structure layer) ground, pavements, buildings, shopfronts, roof units,
//                         awnings, the quay wall and the seabed: everything the follow cameras must
//                         not look through and the character's ground probe stands on
//   23 (kDirtLayer)       open ground (the city has none yet; the cameras stop at it as at concrete)
//   2  (kSeaLayer)        the sea's solid surface ("ignore ray casts": casts never see it)
//   29 (kWoodLayer)       benches and tree trunks (wood impact effects)
//   30 (kMetalLayer)      street-light posts, awning posts, bins, bollards, parked cars (metal)
// Markings, lamp heads and tree crowns have no collider; they stay on layer 0, which is also
// where the vehicles and everything else without a surface of its own live. The follow cameras
// stop short of layer 0 and of the structure layers (kLineOfSightMask), not of wood and metal.
//
// Tags: "street" on the ground and every pavement slab (the surfaces wheels and feet report),
// "SeaWater" on the sea, "Water" on its twin surface that vehicles touch. Nothing else is tagged.

#include "content/game_b/roads.h"
#include "platform/core/bounds.h"
#include "platform/core/color.h"
#include "platform/core/ref.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

#include <cstdint>
#include <vector>

namespace lw::content {

struct CityOptions {
  uint32_t seed = 7;
  int blocksX = 4;        // blocks west to east; 2..8 (outside: clamped, with a warning)
  int blocksZ = 3;        // blocks south to north; 2..6
  double blockSize = 44;  // side of a block, pavement included; 40..60
};

// A place to stand and the way to walk from it (horizontal, unit length).
struct WalkCue {
  Vec3 point{0, 0, 0};
  Vec3 direction{0, 0, 1};
};

// A car-park bay kept for a drivable parked car: where it stands, its heading, its paint.
struct ParkingBay {
  Vec3 point{0, 0, 0};
  double yaw = 0;
  Color paint;
};

struct CityLayout {
  static constexpr int kConcreteLayer = 22;
  static constexpr int kDirtLayer = 23;
  static constexpr int kStructureLayer = kConcreteLayer;
  static constexpr int kSeaLayer = kIgnoreRaycastLayer;
  static constexpr int kWoodLayer = 29;
  static constexpr int kMetalLayer = 30;
  // The layers a follow camera stops short of: buildings, walls and ground, and layer 0 (the
  // vehicles and whatever else has no surface layer).
  static constexpr LayerMask kLineOfSightMask =
      LayerBit(0) | LayerBit(kConcreteLayer) | LayerBit(kDirtLayer);

  // Every point is a world position on top of the ground (street level 0, pavements at
  // kerbHeight) and clear of buildings and props.
  std::vector<Vec3> playerSpawns;  // on the pavements either side of the central street
  Vec3 tankPark{0, 0, 0};          // the middle of a clear 4 x 8 bay in the car park
  double tankHeading = 0;          // degrees about +y from +z (90: facing east), towards the exit
  Vec3 heliPad{0, 0, 0};           // the middle of the 10 x 10 helipad
  double heliHeading = 0;
  std::vector<Vec3> pickupSpots;  // at least 12, on pavements and in the car park
  WalkCue kerbJump;               // on a street 1.2 before a kerb, facing the pavement
  WalkCue overhang;               // on a pavement 2.5 before a low awning, facing under it
  Vec3 seaFront{0, 0, 0};         // on the quay, 1.5 from its edge (the sea is to the south)
  Vec3 centre{0, 0, 0};           // on the central street, in the middle of the city
  std::vector<ParkingBay> parkingBays;  // every other taken bay of the car park, left empty
  // The four crossings round the block east of the central street, in driving order
  // (south-west, south-east, north-east, north-west): a lap of the streets round one block.
  std::vector<Vec3> blockLoop;

  double kerbHeight = 0;     // pavement top above the street
  double overhangClear = 0;  // awning underside above the pavement
  double seaLevel = 0;       // the water surface (below the quay)
  // The land from the quay to the far edges, from street level to the highest roof; the sea
  // lies beyond bounds.min().z.
  Bounds bounds;

  // The road network along the streets (its own root object, "RoadNetwork"): what traffic
  // drives on. Its nodes are not counted below.
  RoadGraph roads;

  Ref<GameObject> root;  // the "City" object
  int renderers = 0;     // counts under the root, for budgets and reports
  int colliders = 0;
};

// The city's low afternoon sun with shadows, as every scene of the city lights it ("Sun").
GameObject& BuildCitySun(Scene& s);

// Builds the city under one new root object "City" in the scene, and its road network.
CityLayout BuildCity(Scene& s, const CityOptions& options = {});

// Asks for the scene's navigation mesh over the city's land (streets, pavements, the car park and
// the quay; the sea and the seabed stay out), for agents the size of the characters.
void RequestCityNavMesh(Scene& s, const CityLayout& city);

}  // namespace lw::content
