#pragma once
// Keeps game B's city populated round the spawner without ever holding more spawned traffic
// and pedestrians than the traffic manager's limits (`maxVehicles`, `maxHumans`).
//
// PELMO_CreateAI: a spawning pass ("AI") 2 s after creation and then every 5 s. A pass places
// one pedestrian from a drawn template at a free mesh point within 200 units (none within 25
// of a "Human" or a "Vehicle"), and a traffic vehicle on every free road node 200 to 250 units
// away (the searches' reach is set by fields, for smaller cities) that the main camera cannot see (no vehicle within `offsetDistance`, ground under it),
// routed along the node's road. After a kind's attempt its cool-down is `InstantiateTime`;
// later passes lower it (CoolDown, below) and skip the kind until it is 0.
//
// PELMO_DestroyOutOfSight: on every spawned vehicle and pedestrian. Once farther than
// `clearDistance` from the manager's `player` with `myBody` seen by no camera, it removes
// `myRoot`. Whatever removes a spawned object (this, a knock-down's clearing, the scene), its
// kind's live count drops exactly once (counts never go below 0).
//
// Without a traffic manager the spawner does nothing (one warning). Without a main camera every
// node counts as out of view (logged once). An empty template is skipped.

#include "game_b/world/ai_controller.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"

#include <limits>
#include <vector>

namespace lw::game_b {

class PELMO_CreateAI final : public Behaviour {
  LW_BEHAVIOUR(PELMO_CreateAI)
 public:
  static constexpr double kFirstPass = 2, kPassPeriod = 5;
  static constexpr double kHumanSpacing = 25;   // no "Human" or "Vehicle" this near a new one
  static constexpr double kRaise = 0.5;         // above the ground hit under the node
  static constexpr const char* kVehicleName = "AIVehicle";

  LayerMask nodeMask = kAllLayers;
  double InstantiateTime = 2;
  double vehicleTimer = 0;
  double humanTimer = 0;
  bool createVehicles = true;
  bool createHumans = true;
  Ref<PELMO_AIContoller> AICScript;
  Ref<GameObject> AiVehicleCreated;
  Prefab AIVehicle;
  double offsetDistance = 25;
  int randomWay = 0;
  // The reach of the searches, for a city of the size they were made for; a smaller city sets
  // smaller ones (where no road node lies 200 away, no vehicle is ever placed).
  double searchRadius = 300;  // colliders searched for road nodes
  double ringInner = 200;     // a node is used strictly between these distances
  double ringOuter = 250;
  double humanRadius = 200;   // of the sphere a pedestrian's point is drawn in, and its mesh search
  // Mesh points above this height are dropped for the pass (a city whose mesh takes in its roofs
  // keeps its pedestrians in the streets); none by default.
  double humanMaxHeight = std::numeric_limits<double>::infinity();

  // One spawning pass.
  void AI();
  // Tries to place a traffic vehicle on the road node of `CurrentNode`.
  void InstantiateVehicle(Collider& CurrentNode);
  // Tries to place one pedestrian from `AIHuman`.
  void CeateAIHuman(const Prefab& AIHuman);
  // A cool-down after one more pass: moved towards 0 by the frame time of the pass's frame.
  double CoolDown(double timer) const;

  void OnCreate() override;
  static void Describe(ClassBuilder<PELMO_CreateAI>& c);

 private:
  bool OutOfView(const Bounds& box);
  std::vector<Collider*> found_;
  std::vector<Collider*> near_;
  bool saidNoCamera_ = false;
  WarnOnce warnings_;
};

class PELMO_DestroyOutOfSight final : public Behaviour {
  LW_BEHAVIOUR(PELMO_DestroyOutOfSight)
 public:
  double clearDistance = 150;
  Ref<GameObject> myRoot;
  Ref<MeshRenderer> myBody;
  bool human = false;
  bool vehicle = false;

  // Lowers this object's live counts, once in its life.
  void Release();
  bool released() const { return released_; }

  void OnPhysicsStep() override;
  void OnDestroy() override;
  static void Describe(ClassBuilder<PELMO_DestroyOutOfSight>& c);

 private:
  bool released_ = false;
  WarnOnce warnings_;
};

}  // namespace lw::game_b
