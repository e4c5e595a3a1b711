#pragma once
// The road-network stand-in: road nodes chained into paths, junctions where paths meet, and the
// traffic lights that cycle a junction's approaches through Go, Wait and Stop on game time.
//
// A path is an object whose children are its nodes, named "1", "2", ... in travel order. Each
// node links to its previous and next node; the first node's previous and the last node's next
// are the junctions at the path's two ends (or nothing, for a path that just stops). A node's
// state text is "NextPoint" when its next node is a junction and "PreviousPoint" otherwise; its
// mode text is "OnWay" on a one-way path and "TwoWay" on a two-way one.
//
// A junction lists up to four ways leaving it: the first node of each (a path's node "1", to be
// travelled forwards, or its last node, to be travelled backwards) and a mode number per way,
// 0 for a one-way way. A one-way path is a way only of the junction at its start. The path end
// nodes that lead into a junction are its approaches; its traffic lights set their traffic mode.
//
// Every node is an object with a small trigger box on the network's node layer, so a spawner can
// find nodes by overlap and by their bounds. Builders keep that layer out of every other layer's
// contacts; probes that must not see nodes leave it out of their masks.
//
// Links are handles: a node whose neighbour is destroyed reads none there. Lookups by path name
// and index, or by position, are checked and log a warning when they find nothing.

#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/scene/engine.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class MeshRenderer;

// What a node tells the traffic arriving at it.
enum class TrafficMode : int { Go = 1, Wait = 2, Stop = 3 };

inline constexpr std::string_view kNextPointState = "NextPoint";
inline constexpr std::string_view kPreviousPointState = "PreviousPoint";
inline constexpr std::string_view kOneWayMode = "OnWay";
inline constexpr std::string_view kTwoWayMode = "TwoWay";

class RoadNode final : public Behaviour {
  LW_BEHAVIOUR(RoadNode)
 public:
  Ref<Transform> previousNode;
  Ref<Transform> nextNode;
  double halfWidth = 5;                                   // of the road at this node
  std::string nodeState = std::string(kPreviousPointState);  // "NextPoint" or "PreviousPoint"
  std::string mode = std::string(kTwoWayMode);            // "OnWay" or "TwoWay"
  TrafficMode trafficMode = TrafficMode::Go;

  bool oneWay() const { return mode == kOneWayMode; }

  static void Describe(ClassBuilder<RoadNode>& c);
};

class RoadJunction final : public Behaviour {
  LW_BEHAVIOUR(RoadJunction)
 public:
  static constexpr int kMaxWays = 4;
  int ways = 0;                                // 1..4
  std::array<Ref<Transform>, kMaxWays> wayNodes;  // the first node of way 1 .. way 4
  std::array<int, kMaxWays> wayModes{1, 1, 1, 1};  // 0: a one-way way
  std::vector<Ref<RoadNode>> approaches;       // the path ends that lead into this junction

  // The first node of way n (1-based); none, with a warning, outside 1..ways or when unset.
  Transform* Way(int n) const;
  // Adds a way; false, with a warning, when the junction already has four.
  bool AddWay(Transform& firstNode, bool oneWay);

  static void Describe(ClassBuilder<RoadJunction>& c);

 private:
  mutable WarnOnce warnings_;
};

// A junction's lights: its approaches in groups, one group green at a time, in turn. Each
// group's turn is `goTime` seconds of Go (the others Stop) then `waitTime` of Wait for every
// group while the lights change over. The cycle runs on game time from `offset`.
class TrafficLights final : public Behaviour {
  LW_BEHAVIOUR(TrafficLights)
 public:
  struct Group {
    std::vector<Ref<RoadNode>> nodes;          // the approaches this group lets go
    std::vector<Ref<MeshRenderer>> heads;      // signal heads that show the group's colour
  };
  std::vector<Group> groups;
  double goTime = 8;
  double waitTime = 2;
  double offset = 0;
  Color goColour = Color::Rgb(40, 220, 70);
  Color waitColour = Color::Rgb(250, 180, 30);
  Color stopColour = Color::Rgb(230, 30, 24);

  // Where the cycle stands at game time t: the group whose turn it is and whether it is in its
  // Go or its Wait part. Non-positive or non-finite times count as 0 (a group's turn is then all
  // Go, or all Wait); no groups give group -1.
  struct Phase {
    int group = -1;
    bool changing = false;  // the Wait part of the turn
  };
  static Phase PhaseAt(double t, int groupCount, double goTime, double waitTime);
  // The mode group g's approaches get in phase p.
  static TrafficMode ModeFor(const Phase& p, int g);

  Phase phase() const { return phase_; }

  void OnCreate() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<TrafficLights>& c);

 private:
  void Apply(bool force);
  Phase phase_;
  bool applied_ = false;
};

// The network's root: every node and junction it built, for lookups.
class RoadNetwork final : public Behaviour {
  LW_BEHAVIOUR(RoadNetwork)
 public:
  int nodeLayer = 0;          // the layer of the nodes' trigger boxes
  double nodeTriggerSize = 1;  // edge of a node's trigger box
  std::vector<Ref<RoadNode>> nodes;
  std::vector<Ref<RoadJunction>> junctions;

  // Node `index` (1-based, its name) of the path with this name; none, with a warning.
  RoadNode* FindNode(std::string_view path, int index) const;
  RoadJunction* FindJunction(std::string_view name) const;
  // The live node nearest to a point, within maxDistance; none (no warning) when there is none.
  RoadNode* NearestNode(const Vec3& point, double maxDistance = kMaxQueryDistance) const;

  static constexpr double kMaxQueryDistance = 1e9;

  static void Describe(ClassBuilder<RoadNetwork>& c);
};

// ---- building ----

// A new network root object under `parent` (or at the scene's top).
RoadNetwork& MakeRoadNetwork(Scene& s, std::string name, int nodeLayer, GameObject* parent = nullptr);
// A junction object at a point.
RoadJunction& AddJunction(Scene& s, RoadNetwork& net, std::string name, const Vec3& at);
// A path of nodes at the points (in travel order) from one junction to another (either may be
// null). One way: travelled from `from` to `to` only. The path's object is returned; its
// children are the nodes "1" .. "N". An empty list of points makes no path (a warning).
GameObject* AddPath(Scene& s, RoadNetwork& net, std::string name, RoadJunction* from, RoadJunction* to,
                    const std::vector<Vec3>& points, double halfWidth, bool oneWay);

// The index a node's name gives (its place along its path), or 0 when the name is not a whole
// positive number.
int NodeIndexFromName(std::string_view name);

}  // namespace lw
