/*
 * Builds a road graph out of scene objects, answers lookups on it and runs the lights that tell
 * its nodes to go, wait or stop. The network root comes first, then the junctions, then the paths,
 * because a path links itself to the junctions it is handed. Each builder also records what it
 * made in the root's lists, and the lookups scan those lists rather than the scene. The lights
 * share only the nodes with the rest: they work out a phase from game time and write it into each
 * node's traffic mode.
 */
#include "platform/packages/road_network.h"

#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lw {

void RoadNode::Describe(ClassBuilder<RoadNode>& c) {
  c.Field("previousNode", &RoadNode::previousNode).Field("nextNode", &RoadNode::nextNode);
  c.Field("halfWidth", &RoadNode::halfWidth).Field("nodeState", &RoadNode::nodeState);
  c.Field("mode", &RoadNode::mode).Field("trafficMode", &RoadNode::trafficMode);
}

// ---- junctions ----

Transform* RoadJunction::Way(int n) const {
  // The test against kMaxWays is needed besides the one against ways: ways is a public field, and
  // a value above 4 would otherwise index past the array.
  if (n < 1 || n > ways || n > kMaxWays) {
    warnings_.Warn(log(), "way-range", "{}: no way {} (the junction has {})", gameObject().name(), n, ways);
    return nullptr;
  }
  Transform* t = wayNodes[static_cast<size_t>(n - 1)].get();
  if (!t) warnings_.Warn(log(), "way-missing", "{}: way {} has no first node", gameObject().name(), n);
  return t;
}

bool RoadJunction::AddWay(Transform& firstNode, bool oneWay) {
  // The count doubles as the index of the next free slot, so way n sits in slot n - 1 and the
  // count may only grow after the slot is filled.
  if (ways < 0 || ways >= kMaxWays) {
    log().Warn("{}: a junction takes at most {} ways; {} is left out", gameObject().name(), kMaxWays,
               firstNode.gameObject().name());
    return false;
  }
  wayNodes[static_cast<size_t>(ways)] = &firstNode;
  wayModes[static_cast<size_t>(ways)] = oneWay ? 0 : 1;
  ++ways;
  return true;
}

void RoadJunction::Describe(ClassBuilder<RoadJunction>& c) {
  c.Field("ways", &RoadJunction::ways).Field("approaches", &RoadJunction::approaches);
}

// ---- traffic lights ----

TrafficLights::Phase TrafficLights::PhaseAt(double t, int groupCount, double goTime, double waitTime) {
  Phase p;
  if (groupCount <= 0) return p;
  const double go = std::isfinite(goTime) ? std::max(0.0, goTime) : 0;
  const double wait = std::isfinite(waitTime) ? std::max(0.0, waitTime) : 0;
  const double turn = go + wait;
  // A negative time counts as 0, so a negative offset holds the cycle at its start until game time
  // has made up for it.
  if (!std::isfinite(t) || t < 0) t = 0;
  if (turn <= 0) {  // no time given: the first group stays green
    p.group = 0;
    return p;
  }
  const double cycle = turn * groupCount;
  const double inCycle = std::fmod(t, cycle);
  // Example with two groups, 8 s of go and 2 s of wait: a turn is 10 and the cycle 20. At t = 39
  // the time in the cycle is 19, which gives group 1, and 19 - 10 = 9 is past the 8 s of go, so
  // the lights are changing. The min keeps the index in range should the division round up to
  // groupCount.
  p.group = std::min(groupCount - 1, static_cast<int>(inCycle / turn));
  p.changing = inCycle - p.group * turn >= go;
  return p;
}

TrafficMode TrafficLights::ModeFor(const Phase& p, int g) {
  if (p.changing) return TrafficMode::Wait;
  return g == p.group ? TrafficMode::Go : TrafficMode::Stop;
}

void TrafficLights::OnCreate() {
  // Forced, so the nodes and heads carry the current phase before the first frame update. Groups
  // filled in later are still picked up: with none the phase is group -1, and the first frame that
  // finds some sees a different group.
  Apply(true);
}

void TrafficLights::OnFrame() {
  Apply(false);
}

void TrafficLights::Apply(bool force) {
  const Phase p = PhaseAt(time().gameTime() + offset, static_cast<int>(groups.size()), goTime, waitTime);
  // Nodes and heads are written only when the phase changes. A mode or colour set from elsewhere
  // therefore lasts until the next change, and so does the old state of a node added to a group in
  // the middle of a phase.
  if (!force && applied_ && p.group == phase_.group && p.changing == phase_.changing) return;
  phase_ = p;
  applied_ = true;
  for (size_t g = 0; g < groups.size(); ++g) {
    const TrafficMode mode = ModeFor(p, static_cast<int>(g));
    for (const Ref<RoadNode>& n : groups[g].nodes)
      if (RoadNode* node = n.get()) node->trafficMode = mode;
    const Color& colour = mode == TrafficMode::Go ? goColour : mode == TrafficMode::Wait ? waitColour : stopColour;
    for (const Ref<MeshRenderer>& h : groups[g].heads)
      if (MeshRenderer* head = h.get()) head->material.color = colour;
  }
}

void TrafficLights::Describe(ClassBuilder<TrafficLights>& c) {
  c.Field("goTime", &TrafficLights::goTime).Field("waitTime", &TrafficLights::waitTime);
  c.Field("offset", &TrafficLights::offset);
}

// ---- the network ----

int NodeIndexFromName(std::string_view name) {
  int v = 0;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data(), end, v);
  // The whole name must be digits: "12" gives 12, while "12a", an empty name, "0", "-3" and a
  // number too large for int all give 0.
  if (ec != std::errc{} || ptr != end || v < 1) return 0;
  return v;
}

RoadNode* RoadNetwork::FindNode(std::string_view path, int index) const {
  for (const Ref<RoadNode>& r : nodes) {
    RoadNode* n = r.get();
    if (!n) continue;
    const Transform* parent = n->transform().parent();
    // Paths are told apart by the parent's name alone. If two share a name, the first match in
    // list order is returned.
    if (parent && parent->gameObject().name() == path && NodeIndexFromName(n->gameObject().name()) == index)
      return n;
  }
  log().Warn("road network: no node {} on a path named \"{}\"", index, path);
  return nullptr;
}

RoadJunction* RoadNetwork::FindJunction(std::string_view name) const {
  for (const Ref<RoadJunction>& r : junctions)
    if (RoadJunction* j = r.get(); j && j->gameObject().name() == name) return j;
  log().Warn("road network: no junction named \"{}\"", name);
  return nullptr;
}

RoadNode* RoadNetwork::NearestNode(const Vec3& point, double maxDistance) const {
  RoadNode* best = nullptr;
  // Distances are compared squared, which avoids a square root per node. A limit that is infinite
  // or not a number means no limit.
  double bestSq = std::isfinite(maxDistance) ? maxDistance * maxDistance : std::numeric_limits<double>::max();
  for (const Ref<RoadNode>& r : nodes) {
    RoadNode* n = r.get();
    if (!n) continue;
    const double d = math::SqrMagnitude(n->transform().position() - point);
    // A node exactly at the limit still counts, and of two equally near nodes the later one in the
    // list wins.
    if (d <= bestSq) {
      bestSq = d;
      best = n;
    }
  }
  return best;
}

void RoadNetwork::Describe(ClassBuilder<RoadNetwork>& c) {
  c.Field("nodeLayer", &RoadNetwork::nodeLayer).Field("nodeTriggerSize", &RoadNetwork::nodeTriggerSize);
}

RoadNetwork& MakeRoadNetwork(Scene& s, std::string name, int nodeLayer, GameObject* parent) {
  GameObject& root = s.CreateObject(std::move(name), parent);
  RoadNetwork& net = root.AddComponent<RoadNetwork>();
  if (nodeLayer < 0 || nodeLayer > 31) {
    s.engine().log().Warn("road network: node layer {} is not a layer; using 0", nodeLayer);
    nodeLayer = 0;
  }
  // Set before anything is built, since junctions and nodes copy the layer when they are created;
  // changing it later does not move the existing ones.
  net.nodeLayer = nodeLayer;
  return net;
}

RoadJunction& AddJunction(Scene& s, RoadNetwork& net, std::string name, const Vec3& at) {
  GameObject& o = s.CreateObject(std::move(name), &net.gameObject());
  o.transform().SetPosition(at);
  o.SetLayer(net.nodeLayer);
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = Vec3{1, 1, 1} * net.nodeTriggerSize;
  RoadJunction& j = o.AddComponent<RoadJunction>();
  net.junctions.emplace_back(&j);
  return j;
}

GameObject* AddPath(Scene& s, RoadNetwork& net, std::string name, RoadJunction* from, RoadJunction* to,
                    const std::vector<Vec3>& points, double halfWidth, bool oneWay) {
  // Checked before any object is created, so a refused path leaves nothing behind in the scene or
  // in the junctions.
  if (points.empty()) {
    s.engine().log().Warn("road network: path \"{}\" has no points; not built", name);
    return nullptr;
  }
  if (!std::isfinite(halfWidth) || halfWidth <= 0) {
    s.engine().log().Warn("road network: path \"{}\" half-width {} is not a positive number; using 5", name,
                          halfWidth);
    halfWidth = 5;
  }
  GameObject& path = s.CreateObject(std::move(name), &net.gameObject());
  std::vector<RoadNode*> made;
  made.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Names count from 1 because FindNode reads a node's index back from its name.
    GameObject& o = s.CreateObject(std::to_string(i + 1), &path);
    o.transform().SetPosition(points[i]);
    o.SetLayer(net.nodeLayer);
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = Vec3{1, 1, 1} * net.nodeTriggerSize;
    RoadNode& n = o.AddComponent<RoadNode>();
    n.halfWidth = halfWidth;
    n.mode = std::string(oneWay ? kOneWayMode : kTwoWayMode);
    made.push_back(&n);
    net.nodes.emplace_back(&n);
  }
  // Linking takes a second pass because a node's next neighbour does not exist yet while the first
  // pass is creating it. A path of three points from A to B gets A as the previous of node 1 and B
  // as the next of node 3. With a single point, the one node links to both junctions.
  for (size_t i = 0; i < made.size(); ++i) {
    RoadNode& n = *made[i];
    if (i > 0) {
      n.previousNode = &made[i - 1]->transform();
    } else if (from) {
      n.previousNode = &from->transform();
    }
    const bool last = i + 1 == made.size();
    if (!last) {
      n.nextNode = &made[i + 1]->transform();
    } else if (to) {
      n.nextNode = &to->transform();
    }
    // Only the last node of a path that ends at a junction gets the next-point state. A first node
    // beside its start junction keeps the previous-point state, even on a two-way path.
    n.nodeState = std::string(last && to ? kNextPointState : kPreviousPointState);
  }
  // The ways out of each end junction and the ends that lead into them.
  RoadNode& first = *made.front();
  RoadNode& lastNode = *made.back();
  if (from) {
    from->AddWay(first.transform(), oneWay);
    // Traffic can come back to the start junction only on a two-way path, where the first node is
    // both a way out and an approach.
    if (!oneWay) from->approaches.emplace_back(&first);
  }
  if (to) {
    // The far junction gets a way out only when the path may be travelled backwards, starting at
    // its last node. That node is an approach in either case, as forward traffic arrives there.
    if (!oneWay) to->AddWay(lastNode.transform(), false);
    to->approaches.emplace_back(&lastNode);
  }
  return &path;
}

}  // namespace lw
