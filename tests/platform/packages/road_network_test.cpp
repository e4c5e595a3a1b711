// The road network: how paths link their nodes to each other and to the junctions at their ends,
// the ways and approaches a junction gets, lookups by name and by position, and the lights'
// phases on game time with the traffic modes and signal colours they set.

#include "platform/packages/road_network.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lw::test {
namespace {

// Two junctions 40 apart on x, a two-way path of three nodes between them and a one-way path
// of two nodes leaving the second one northwards into nothing.
struct SmallNetwork {
  RoadNetwork* net = nullptr;
  RoadJunction* west = nullptr;
  RoadJunction* east = nullptr;
  GameObject* street = nullptr;
  GameObject* lane = nullptr;

  void Build(Scene& s) {
    net = &MakeRoadNetwork(s, "Roads", 24);
    west = &AddJunction(s, *net, "West", {0, 0, 0});
    east = &AddJunction(s, *net, "East", {40, 0, 0});
    street = AddPath(s, *net, "Street", west, east, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 6, false);
    lane = AddPath(s, *net, "Lane", east, nullptr, {{40, 0, 10}, {40, 0, 20}}, 3, true);
  }
  RoadNode& Node(GameObject* path, int child) const {
    return *path->transform().GetChild(child)->gameObject().GetComponent<RoadNode>();
  }
};

TEST(RoadNetwork, PathNodesChainToEachOtherAndToTheJunctionsAtTheirEnds) {
  TestWorld w;
  SmallNetwork n;
  w.Build([&](Scene& s) { n.Build(s); });
  RoadNode& a = n.Node(n.street, 0);
  RoadNode& b = n.Node(n.street, 1);
  RoadNode& c = n.Node(n.street, 2);
  EXPECT_EQ(a.gameObject().name(), "1");
  EXPECT_EQ(c.gameObject().name(), "3");
  EXPECT_EQ(a.previousNode.get(), &n.west->transform());
  EXPECT_EQ(a.nextNode.get(), &b.transform());
  EXPECT_EQ(b.previousNode.get(), &a.transform());
  EXPECT_EQ(c.nextNode.get(), &n.east->transform());
  // Only the node whose next node is a junction says so.
  EXPECT_EQ(a.nodeState, "PreviousPoint");
  EXPECT_EQ(b.nodeState, "PreviousPoint");
  EXPECT_EQ(c.nodeState, "NextPoint");
  EXPECT_EQ(a.mode, "TwoWay");
  EXPECT_EQ(n.Node(n.lane, 0).mode, "OnWay");
  // A path that runs into nothing ends with no next node and no junction state.
  EXPECT_EQ(n.Node(n.lane, 1).nextNode.get(), nullptr);
  EXPECT_EQ(n.Node(n.lane, 1).nodeState, "PreviousPoint");
  // Nodes are small triggers on the network's layer.
  EXPECT_EQ(b.gameObject().layer(), 24);
  EXPECT_TRUE(b.gameObject().GetComponent<BoxCollider>()->isTrigger);
}

TEST(RoadNetwork, JunctionsListTheWaysLeavingThemAndTheEndsLeadingIn) {
  TestWorld w;
  SmallNetwork n;
  w.Build([&](Scene& s) { n.Build(s); });
  // West: the street's first node. East: the street's last node (travelled backwards) and the
  // one-way lane's first node; the lane is no way into East's neighbour because it has none.
  ASSERT_EQ(n.west->ways, 1);
  EXPECT_EQ(n.west->Way(1), &n.Node(n.street, 0).transform());
  ASSERT_EQ(n.east->ways, 2);
  EXPECT_EQ(n.east->Way(1), &n.Node(n.street, 2).transform());
  EXPECT_EQ(n.east->wayModes[0], 1);
  EXPECT_EQ(n.east->Way(2), &n.Node(n.lane, 0).transform());
  EXPECT_EQ(n.east->wayModes[1], 0);
  // Approaches: the two-way street's ends lead into both; the one-way lane leads into none.
  ASSERT_EQ(n.west->approaches.size(), 1u);
  EXPECT_EQ(n.west->approaches[0].get(), &n.Node(n.street, 0));
  ASSERT_EQ(n.east->approaches.size(), 1u);
  EXPECT_EQ(n.east->approaches[0].get(), &n.Node(n.street, 2));
  // Out of range: none, with one warning.
  EXPECT_EQ(n.east->Way(0), nullptr);
  EXPECT_EQ(n.east->Way(3), nullptr);
  EXPECT_TRUE(w.HasLog("no way 0", LogLevel::Warn));
}

TEST(RoadNetwork, AFifthWayIsRefusedWithAWarning) {
  TestWorld w;
  w.Build([&](Scene& s) {
    RoadNetwork& net = MakeRoadNetwork(s, "Roads", 24);
    RoadJunction& hub = AddJunction(s, net, "Hub", {0, 0, 0});
    for (int k = 0; k < 5; ++k)
      AddPath(s, net, "Arm" + std::to_string(k), &hub, nullptr, {{10.0 * (k + 1), 0, 0}, {10.0 * (k + 1), 0, 5}}, 4,
              false);
    EXPECT_EQ(hub.ways, 4);
  });
  EXPECT_TRUE(w.HasLog("at most 4 ways", LogLevel::Warn));
}

TEST(RoadNetwork, LooksNodesUpByPathAndIndexAndByNearestPosition) {
  TestWorld w;
  SmallNetwork n;
  w.Build([&](Scene& s) { n.Build(s); });
  EXPECT_EQ(n.net->FindNode("Street", 2), &n.Node(n.street, 1));
  EXPECT_EQ(n.net->FindNode("Lane", 1), &n.Node(n.lane, 0));
  EXPECT_EQ(n.net->FindNode("Street", 4), nullptr);
  EXPECT_EQ(n.net->FindNode("Avenue", 1), nullptr);
  EXPECT_TRUE(w.HasLog("no node 1 on a path named \"Avenue\"", LogLevel::Warn));
  EXPECT_EQ(n.net->FindJunction("East"), n.east);
  EXPECT_EQ(n.net->FindJunction("North"), nullptr);

  struct Case {
    const char* name;
    Vec3 at;
    double within;
    RoadNode* expected;
  };
  const Case cases[] = {
      {"beside the middle node", {21, 0, 3}, 1e9, &n.Node(n.street, 1)},
      {"by the lane's far end", {44, 0, 24}, 1e9, &n.Node(n.lane, 1)},
      {"too far for the limit", {20, 0, 50}, 10, nullptr},
      {"not a number", {std::nan(""), 0, 0}, 1e9, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(n.net->NearestNode(c.at, c.within), c.expected);
  }
}

TEST(RoadNetwork, NodeNamesReadAsIndexesOnlyWhenTheyAreWholePositiveNumbers) {
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {{"1", 1}, {"12", 12}, {"0", 0}, {"-3", 0}, {"2a", 0}, {"", 0}, {"x", 0}, {"99999999999", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NodeIndexFromName(c.name), c.index);
  }
}

TEST(TrafficLights, PhasesFollowGameTimeGroupByGroup) {
  // Three groups, 8 s of Go and 2 s of Wait each: a 30-s cycle.
  struct Case {
    double t;
    int group;
    bool changing;
  };
  const Case cases[] = {{0, 0, false},    {7.99, 0, false}, {8, 0, true},    {9.99, 0, true},
                        {10, 1, false},   {25, 2, false},   {29, 2, true},   {30, 0, false},
                        {61, 0, false},   {-5, 0, false},   {std::nan(""), 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto p = TrafficLights::PhaseAt(c.t, 3, 8, 2);
    EXPECT_EQ(p.group, c.group);
    EXPECT_EQ(p.changing, c.changing);
  }
  EXPECT_EQ(TrafficLights::PhaseAt(5, 0, 8, 2).group, -1);
  EXPECT_EQ(TrafficLights::PhaseAt(5, 2, 0, 0).group, 0);  // no times: the first stays green
}

TEST(TrafficLights, SetTheApproachesModesAndTheSignalColoursAsGameTimePasses) {
  TestWorld w;
  SmallNetwork n;
  TrafficLights* lights = nullptr;
  MeshRenderer* headA = nullptr;
  w.Build([&](Scene& s) {
    n.Build(s);
    GameObject& head = s.CreateObject("Head", &n.east->gameObject());
    headA = &head.AddComponent<MeshRenderer>();
    lights = &n.east->gameObject().AddComponent<TrafficLights>();
    lights->goTime = 1;
    lights->waitTime = 0.5;
    lights->groups.resize(2);
    lights->groups[0].nodes.emplace_back(&n.Node(n.street, 2));
    lights->groups[0].heads.emplace_back(headA);
    lights->groups[1].nodes.emplace_back(&n.Node(n.lane, 1));
  });
  RoadNode& streetEnd = n.Node(n.street, 2);
  RoadNode& other = n.Node(n.lane, 1);
  struct Step {
    double until;
    TrafficMode street, other;
  };
  // Turns of 1.5 s: group 0 Go for 1 s, all Wait 0.5 s, then group 1.
  const Step steps[] = {{0.5, TrafficMode::Go, TrafficMode::Stop},
                        {1.25, TrafficMode::Wait, TrafficMode::Wait},
                        {2.0, TrafficMode::Stop, TrafficMode::Go},
                        {3.25, TrafficMode::Go, TrafficMode::Stop}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.until);
    while (w.engine().time().gameTime() < st.until) w.step();
    EXPECT_EQ(streetEnd.trafficMode, st.street);
    EXPECT_EQ(other.trafficMode, st.other);
    const Color want = st.street == TrafficMode::Go     ? lights->goColour
                       : st.street == TrafficMode::Wait ? lights->waitColour
                                                        : lights->stopColour;
    EXPECT_EQ(headA->material.color, want);
  }
  // A node destroyed under the lights is skipped, not touched.
  w.engine().Destroy(&other.gameObject());
  w.run(2);
  EXPECT_EQ(w.CountLogs(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lw::test
