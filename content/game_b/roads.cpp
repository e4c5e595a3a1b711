#include "content/game_b/roads.h"

#include "content/common/figures.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lw::content {

namespace {

constexpr Color kPole = Color::Rgb(44, 46, 50);
constexpr Color kHousing = Color::Rgb(24, 24, 26);
// A pale backplate round the dark housing: it stands out against facades and sky alike, and
// none of the three lamp colours blends into it.
constexpr Color kBackplate = Color::Rgb(232, 232, 226);
// Lane half-width of a four-lane street as the drivers read it: their offset is drawn from
// [3, halfWidth], which keeps a car's centre in the nearer or the outer lane on its side.
constexpr double kLaneHalfWidth = 3.6;
// Each approach of a four-way crossing is green alone in turn, so no two streams cross.
constexpr double kGoTime = 7;
constexpr double kWaitTime = 2;
constexpr double kPoleBack = 2.5;  // pole behind the kerb line of the crossing, along the approach
// The pole stands well in from the kerb: vehicles turning right at a crossing now and then ride
// over the corner, and a pole at the kerb pinned them there for a whole light cycle.
constexpr double kPoleIn = 1.5;  // pole on the pavement, from its kerb
constexpr int kSignalPoleLayer = 30;  // the city's metal street furniture
constexpr double kHeadHeight = 3.4;
// The head's measures: big enough that the lamp's colour reads from the follow camera a block
// away (about 60 units), where the lamp covers a few pixels of a 720-line screen.
constexpr Vec3 kHousingSize{0.8, 1.15, 0.45};
constexpr Vec3 kBackplateSize{1.3, 1.6, 0.06};
constexpr double kLampSize = 0.66;

// The horizontal direction 90 degrees right of a travel direction.
Vec3 RightOf(const Vec3& d) {
  return {d.z, 0, -d.x};
}

// A pole on the pavement at the approach's right, with a head facing the oncoming traffic.
MeshRenderer& SignalHead(Scene& s, GameObject& parent, const Vec3& junction, const Vec3& travel, double halfRoad,
                         double kerb) {
  const Vec3 base = junction - travel * (halfRoad + kPoleBack) + RightOf(travel) * (halfRoad + kPoleIn);
  GameObject& pole = s.CreateObject("Signal", &parent);
  pole.transform().SetPosition({base.x, kerb, base.z});
  pole.transform().SetEulerAngles({0, std::atan2(-travel.x, -travel.z) * kRad2Deg, 0});
  const double headY = kHeadHeight + kHousingSize.y / 2;
  // Solid, on the street furniture's metal layer: vehicles stop against it and the traffic
  // probes see it as they see the lamp posts. The box stands in for the round shape (a cylinder
  // is 1 x 2 x 1 before scaling).
  GameObject& shaft =
      MakeShape(s, "Pole", PrimitiveMesh::Cylinder, {0, headY / 2, 0}, {0.16, headY / 2, 0.16}, kPole, &pole);
  shaft.SetLayer(kSignalPoleLayer);
  shaft.AddComponent<BoxCollider>().size = {1, 2, 1};
  MakeShape(s, "Backplate", PrimitiveMesh::Box, {0, headY, -kHousingSize.z / 2 - kBackplateSize.z / 2},
            kBackplateSize, kBackplate, &pole);
  MakeShape(s, "Housing", PrimitiveMesh::Box, {0, headY, 0}, kHousingSize, kHousing, &pole);
  // One round lamp in the phase's colour, standing proud of the housing's face.
  GameObject& lamp = MakeShape(s, "Lamp", PrimitiveMesh::Sphere, {0, headY, kHousingSize.z / 2},
                               {kLampSize, kLampSize, 0.24}, kHousing, &pole);
  auto* r = lamp.GetComponent<MeshRenderer>();
  r->material.emissive = true;
  r->castShadows = false;
  return *r;
}

}  // namespace

RoadGraph BuildRoadGraph(Scene& s, const StreetGrid& grid) {
  RoadGraph out;
  const int nx = static_cast<int>(grid.streetX.size()), nz = static_cast<int>(grid.streetZ.size());
  if (nx < 2 || nz < 2) {
    s.engine().log().Warn("roads: a street grid of {} x {} has no crossings to join; no road network", nx, nz);
    return out;
  }
  RoadNetwork& net = MakeRoadNetwork(s, "RoadNetwork", RoadGraph::kRoadNodeLayer);
  out.network = &net;
  if (Physics* physics = Physics::Of(s.engine()))
    for (int l = 0; l < 32; ++l) physics->IgnoreLayerCollision(RoadGraph::kRoadNodeLayer, l);

  const double y = RoadGraph::kNodeHeight;
  std::vector<RoadJunction*> junction(static_cast<size_t>(nx * nz), nullptr);
  auto at = [&](int i, int j) -> RoadJunction*& { return junction[static_cast<size_t>(j * nx + i)]; };
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i)
      at(i, j) = &AddJunction(s, net, fmt::format("Junction {} {}", i, j), {grid.streetX[i], y, grid.streetZ[j]});

  // Nodes from one crossing to the next, the first and last kJunctionReach from their middles.
  auto points = [&](const Vec3& a, const Vec3& b) {
    std::vector<Vec3> p;
    const double length = math::Distance(a, b) - 2 * RoadGraph::kJunctionReach;
    const Vec3 dir = math::Normalized(b - a);
    const int gaps = std::max(1, static_cast<int>(std::lround(length / RoadGraph::kNodeSpacing)));
    for (int k = 0; k <= gaps; ++k) p.push_back(a + dir * (RoadGraph::kJunctionReach + length * k / gaps));
    return p;
  };
  // Streets west to east along each z, then south to north along each x. The segment at
  // (i, j) joins crossing (i, j) to the next one east or north.
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      RoadJunction* a = at(i, j);
      RoadJunction* b = at(i + 1, j);
      AddPath(s, net, fmt::format("EastWest {} {}", j, i), a, b,
              points(a->transform().position(), b->transform().position()), kLaneHalfWidth, false);
    }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j + 1 < nz; ++j) {
      RoadJunction* a = at(i, j);
      RoadJunction* b = at(i, j + 1);
      AddPath(s, net, fmt::format("NorthSouth {} {}", i, j), a, b,
              points(a->transform().position(), b->transform().position()), kLaneHalfWidth, false);
    }

  // Lights at the four-way crossings, each approach its own group, the crossings out of step.
  int lit = 0;
  for (RoadJunction* j : junction) {
    if (j->ways != 4) continue;
    auto& lights = j->gameObject().AddComponent<TrafficLights>();
    lights.goTime = kGoTime;
    lights.waitTime = kWaitTime;
    lights.offset = lit * 5.0;
    const Vec3 centre = j->transform().position();
    for (const Ref<RoadNode>& approach : j->approaches) {
      RoadNode* node = approach.get();
      if (!node) continue;
      Vec3 travel = centre - node->transform().position();
      travel.y = 0;
      travel = math::Normalized(travel);
      TrafficLights::Group g;
      g.nodes.emplace_back(node);
      g.heads.emplace_back(&SignalHead(s, j->gameObject(), {centre.x, 0, centre.z}, travel, grid.roadWidth / 2,
                                       grid.kerbHeight));
      lights.groups.push_back(std::move(g));
    }
    out.lightJunctions.push_back({centre.x, 0, centre.z});
    ++lit;
  }
  out.junctions = static_cast<int>(net.junctions.size());
  out.nodes = static_cast<int>(net.nodes.size());
  s.engine().log().Info("roads: {} junctions ({} with lights), {} nodes", out.junctions, lit, out.nodes);
  return out;
}

}  // namespace lw::content
