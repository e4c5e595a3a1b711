#pragma once
// The driver record on every game-B car and motorbike, and the traffic driver itself: who drives
// the vehicle (nobody, the traffic driver or the player) and the three inputs the traffic driver
// writes. The vehicle's physics (PELMO_VehicleControl, PELMO_BikeControl) reads `vehicleStatus`
// every physics step and, while it is `AI`, takes `AIAccel`, `AISteer` and `AIBrake`; it writes
// back `vehicleSpeed`, keeps `AIActive` equal to (status == AI) and, while the player drives,
// the gear-box mirror the HUD shows.
//
// The driver runs every frame while `AIActive`: six probe rays from `raycastPoint` slow it,
// steer it round what they see, make it wait and back up when something is close; it brakes
// for a stopped vehicle ahead that faces its way and for the traffic manager's `player`; it
// follows the road network's nodes (`currentNode` reached, `nextNode` aimed at, a lane offset
// `widthDistance` to the right of the node line on two-way roads), stops at a node whose
// traffic mode is not Go when that node leads into the junction ahead, and at a junction picks
// one of its ways at random, never the one it came from. The driver never moves the vehicle.
//
// Faults handled rather than trusted: no `nextNode` keeps the last target angle; a node object
// without a RoadNode brakes the vehicle (one warning); a way's first node whose name is not a
// number counts as travelled forwards (a warning); no horn source, no horn. The backward probe
// is cast with a negative length, so it never hits.

#include "platform/audio/audio.h"
#include "platform/packages/road_network.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <string>

namespace lw::game_b {

// Who drives a vehicle.
enum class VehicleStatus : int {
  EmptyOff = 0,  // parked, engine off: inputs left as they are, engine muted, lights dark
  EmptyOn = 1,   // engine running, nobody at the wheel: all inputs zero
  AI = 2,        // the traffic driver's AIAccel, AISteer, AIBrake
  Player = 3,    // the input hub or the input axes
};

// Travel direction along a road path.
enum class WayMove : int { Center = 1, Right = 2, Left = 3 };

class PELMO_AIVehicle final : public Behaviour {
  LW_BEHAVIOUR(PELMO_AIVehicle)
 public:
  VehicleStatus vehicleStatus = VehicleStatus::Player;
  double forwardSpeed = 1;
  double steerSpeed = 1;
  double nextNodeDistance = 10;
  double rayCastLentgh = 1;
  double rayCastBackLentgh = 1;
  double rayCastAngle = 1;
  Ref<Transform> raycastPoint;
  LayerMask layerMask = kDefaultRaycastLayers;
  bool trafficStop = false;
  bool AIActive = true;  // the driver runs; the vehicle physics keeps it equal to (status == AI)
  Ref<Transform> currentNode;
  Ref<Transform> lastNode;
  Ref<Transform> nextNode;
  WayMove wayMove = WayMove::Center;
  std::string myStatue;
  double AIAccel = 0;  // throttle, negative reverses
  double AISteer = 0;  // -1 left .. 1 right
  bool AIBrake = false;
  bool oneWay = false;
  double widthDistance = 0;
  double minWidthDistance = 0, maxWidthDistance = 0;
  double vehicleSpeed = 0;  // 2.7 x the body's speed, written by the vehicle physics
  Ref<AudioSource> horn;    // handed over by the vehicle physics at creation
  // Gear-box mirror for the HUD, written while the player drives.
  bool automaticGear = true;
  bool neutralGear = false;
  int currentGear = 0;
  double motorRPM = 0;
  double powerShift = 100;
  double waitingTime = 0;
  double raycastSteer = 0;
  double currentFwdSpeed = 0;
  double stopTimer = 0;
  double targetAngle = 0;
  int randomWays = 0;
  bool wayActive = false;
  bool waysActive = false;
  bool RearGear = false;
  Ref<Transform> player;
  Ref<RoadNode> nodeComponenet;
  double hittingTimer = 0;

  // One probe ray: its sideways spread a and length factor b, and the start's shift along the
  // probe origin's x axis.
  struct Probe {
    double a, b, shift;
  };
  static constexpr int kProbes = 6;
  // Ray 4 looks back; its length is -rayCastBackLentgh x rayCastLentgh, negative.
  static constexpr int kBackProbe = 4;
  static constexpr double kPlayerBrakeDistance = 5;
  static constexpr double kMaxTargetAngle = 65;

  void widthDistanceRefrash(RoadNode* node);
  void AIControl();
  // The new `nextNode` at a junction with `maxWays` ways; `node` when no other way exists.
  Transform* RandomWay(Transform* node, int maxWays);

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  // Probe k's spread, length factor and start shift (0 .. kProbes - 1), for tools that replay
  // what the driver sees.
  Probe ProbeOf(int k) const;
  // The distances under which a hit starts a blocked wait: side probes, the centre probe.
  static constexpr double kCloseDistance = 0.5;
  static constexpr double kCentreWaitDistance = 10.0 / 2;

  static void Describe(ClassBuilder<PELMO_AIVehicle>& c);

 private:
  void HitBy(int k, const RaycastHit& hit, double& left, double& right);
  void StartWait(double minSeconds, double maxSeconds);
  WarnOnce warnings_;
};

}  // namespace lw::game_b
