// Game B's road graph as the city builds it: a chain of nodes along every street between two
// crossings, a junction at every crossing with two to four ways, lights with a signal head per
// approach at the four-way crossings, the car park and the tank bay off the network, nodes that
// touch nothing, and the same graph every build.

#include "content/game_b/city.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace lw::test {
namespace {

struct CityRoads {
  TestWorld world;
  content::CityLayout city;
  explicit CityRoads(content::CityOptions o = {}) {
    world.engine().AddSubsystem(std::make_unique<Physics>(world.engine()));
    world.Build([&](Scene& s) { city = content::BuildCity(s, o); });
  }
  RoadNetwork& net() { return *city.roads.network; }
};

TEST(CityRoads, EveryStreetBetweenTwoCrossingsIsOneChainOfNodesFromJunctionToJunction) {
  CityRoads c;
  ASSERT_TRUE(c.city.roads.network);
  // The default city is 4 x 3 blocks: 5 x 4 crossings, 4 x 4 + 5 x 3 streets between them.
  EXPECT_EQ(c.city.roads.junctions, 20);
  int chains = 0;
  for (const Ref<RoadNode>& r : c.net().nodes) {
    const RoadNode* first = r.get();
    ASSERT_TRUE(first);
    if (first->gameObject().name() != "1") continue;
    ++chains;
    SCOPED_TRACE(first->transform().parent()->gameObject().name());
    ASSERT_TRUE(first->previousNode && first->previousNode->gameObject().GetComponent<RoadJunction>());
    // Walk forwards: every link is answered by a link back, the indexes count up, and the chain
    // ends at a junction other than its start with the last node saying so.
    const RoadNode* n = first;
    int index = 1;
    while (true) {
      EXPECT_EQ(NodeIndexFromName(n->gameObject().name()), index);
      EXPECT_EQ(n->mode, "TwoWay");
      EXPECT_GT(n->halfWidth, 3);
      ASSERT_TRUE(n->nextNode);
      const RoadNode* next = n->nextNode->gameObject().GetComponent<RoadNode>();
      if (!next) break;
      EXPECT_EQ(next->previousNode.get(), &n->transform());
      EXPECT_LT(math::Distance(n->transform().position(), next->transform().position()), 12);
      EXPECT_EQ(n->nodeState, "PreviousPoint");
      n = next;
      ++index;
    }
    EXPECT_EQ(n->nodeState, "NextPoint");
    EXPECT_GE(index, 3);
    EXPECT_NE(n->nextNode.get(), first->previousNode.get());
  }
  EXPECT_EQ(chains, 31);
}

TEST(CityRoads, JunctionsHaveTwoToFourWaysAndLightsWithASignalPerApproachWhereFourMeet) {
  CityRoads c;
  std::map<int, int> byWays;
  int lit = 0;
  for (const Ref<RoadJunction>& r : c.net().junctions) {
    RoadJunction& j = *r;
    SCOPED_TRACE(j.gameObject().name());
    EXPECT_GE(j.ways, 2);
    EXPECT_LE(j.ways, 4);
    ++byWays[j.ways];
    for (int w = 1; w <= j.ways; ++w) ASSERT_TRUE(j.Way(w));
    EXPECT_EQ(static_cast<int>(j.approaches.size()), j.ways);  // every street is two-way
    auto* lights = j.gameObject().GetComponent<TrafficLights>();
    EXPECT_EQ(lights != nullptr, j.ways == 4);
    if (!lights) continue;
    ++lit;
    ASSERT_EQ(lights->groups.size(), 4u);
    for (const TrafficLights::Group& g : lights->groups) {
      ASSERT_EQ(g.nodes.size(), 1u);
      ASSERT_EQ(g.heads.size(), 1u);
      EXPECT_TRUE(g.heads[0]);
    }
  }
  // Corners, edges and the inside of a 5 x 4 grid of crossings.
  EXPECT_EQ(byWays[2], 4);
  EXPECT_EQ(byWays[3], 10);
  EXPECT_EQ(byWays[4], 6);
  EXPECT_EQ(lit, 6);
  EXPECT_EQ(c.city.roads.lightJunctions.size(), 6u);
}

// A signal pole is solid: a ray along the pavement at bumper height, from either side and from the
// street, stops at it, on a layer the traffic probes see.
TEST(CityRoads, SignalPolesAreSolidWhereTheyStand) {
  CityRoads c;
  Physics* physics = Physics::Of(c.world.engine());
  ASSERT_TRUE(physics);
  c.world.step(1);
  int poles = 0;
  for (const Ref<RoadJunction>& r : c.net().junctions) {
    const auto* lights = r->gameObject().GetComponent<TrafficLights>();
    if (!lights) continue;
    for (const TrafficLights::Group& g : lights->groups) {
      ASSERT_FALSE(g.heads.empty());
      ASSERT_TRUE(g.heads[0]);
      const Transform* signal = g.heads[0]->transform().parent();
      ASSERT_TRUE(signal);
      ++poles;
      const Vec3 base = signal->position();
      const Vec3 approaches[] = {signal->forward(), -signal->forward(), signal->right(), -signal->right()};
      for (const Vec3& from : approaches) {
        const Vec3 start = base + from * 3.0 + Vec3{0, 0.6, 0};
        const auto hit = physics->Raycast(start, base + Vec3{0, 0.6, 0} - start, 4, LayerBit(30));
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, 3 - 0.08, 0.05);
        ASSERT_TRUE(hit->gameObject);
        EXPECT_EQ(hit->gameObject->transform().parent(), signal);
      }
    }
  }
  EXPECT_EQ(poles, 24);
}

TEST(CityRoads, TheLightsHeadsChangeColourWithThePhase) {
  CityRoads c;
  RoadJunction* j = nullptr;
  for (const Ref<RoadJunction>& r : c.net().junctions)
    if (r->ways == 4 && !j) j = r.get();
  ASSERT_TRUE(j);
  auto& lights = *j->gameObject().GetComponent<TrafficLights>();
  const MeshRenderer& head = *lights.groups[0].heads[0];
  const RoadNode& approach = *lights.groups[0].nodes[0];
  std::map<TrafficMode, int> seen;
  for (int f = 0; f < 60 * 40; ++f) {
    c.world.step(1);
    ++seen[approach.trafficMode];
    const Color want = approach.trafficMode == TrafficMode::Go     ? lights.goColour
                       : approach.trafficMode == TrafficMode::Wait ? lights.waitColour
                                                                   : lights.stopColour;
    ASSERT_EQ(head.material.color, want) << "frame " << f;
  }
  EXPECT_GT(seen[TrafficMode::Go], 0);
  EXPECT_GT(seen[TrafficMode::Wait], 0);
  EXPECT_GT(seen[TrafficMode::Stop], seen[TrafficMode::Go]);  // one of four approaches goes
}

TEST(CityRoads, TheCarParkAndTheTankBayAreOffTheNetworkAndNodesTouchNothing) {
  CityRoads c;
  Physics& physics = *Physics::Of(c.world.engine());
  for (const Ref<RoadNode>& r : c.net().nodes) {
    const Vec3 p = r->transform().position();
    EXPECT_GT(math::Distance(p, c.city.tankPark), 15);
    EXPECT_GT(math::Distance(p, c.city.heliPad), 15);
    for (const content::ParkingBay& bay : c.city.parkingBays) EXPECT_GT(math::Distance(p, bay.point), 8);
    EXPECT_EQ(r->gameObject().layer(), content::RoadGraph::kRoadNodeLayer);
  }
  for (int l = 0; l < 32; ++l)
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(content::RoadGraph::kRoadNodeLayer, l)) << "layer " << l;
  // Nodes sit on the street's centre lines, at probe height, within the city's land.
  const RoadNode& any = *c.net().nodes.front();
  EXPECT_DOUBLE_EQ(any.transform().position().y, content::RoadGraph::kNodeHeight);
  EXPECT_TRUE(c.city.bounds.Contains({any.transform().position().x, 1, any.transform().position().z}));
}

TEST(CityRoads, TheSameCityBuildsTheSameGraph) {
  CityRoads a, b;
  ASSERT_EQ(a.net().nodes.size(), b.net().nodes.size());
  for (size_t i = 0; i < a.net().nodes.size(); ++i)
    EXPECT_EQ(a.net().nodes[i]->transform().position(), b.net().nodes[i]->transform().position());
  // A bigger city grows the graph: 6 x 5 crossings.
  CityRoads big({7, 5, 4, 44});
  EXPECT_EQ(big.city.roads.junctions, 30);
}

}  // namespace
}  // namespace lw::test
