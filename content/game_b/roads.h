#pragma once
// Game B's road graph, generated with the city's blocks: a two-way path of nodes on the centre
// line of every street between two crossings (traffic keeps right of it), a junction at every
// crossing with two to four ways, and traffic lights with signal heads at the four-way ones.
// The car park with the tank bay is off the network (its driveway has no node). The same every
// run: nothing here is random.
//
// The graph is its own root object ("RoadNetwork"), beside the city's root: its nodes are small
// triggers on kRoadNodeLayer, which touches no other layer; traffic probes leave it out.

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/packages/road_network.h"
#include "platform/scene/scene.h"

#include <vector>

namespace lw::content {

struct StreetGrid {
  std::vector<double> streetX;  // centre lines of the north-south streets, west to east
  std::vector<double> streetZ;  // centre lines of the east-west streets, south to north
  double roadWidth = 12.8;      // kerb to kerb
  double kerbHeight = 0.16;
};

struct RoadGraph {
  static constexpr int kRoadNodeLayer = 24;
  // The nodes' height above the street: about the height of a vehicle's probe origin, so that
  // "within reach of a node" is measured nearly flat.
  static constexpr double kNodeHeight = 0.5;
  // How far the first node of a street lies from the middle of its crossing: at the kerb line,
  // so a car stopped for a light waits before the crossing.
  static constexpr double kJunctionReach = 9.5;
  static constexpr double kNodeSpacing = 9.5;

  Ref<RoadNetwork> network;
  int nodes = 0;
  int junctions = 0;
  std::vector<Vec3> lightJunctions;  // the crossings with traffic lights
};

RoadGraph BuildRoadGraph(Scene& s, const StreetGrid& grid);

}  // namespace lw::content
