#pragma once
// The driver record on every game-B car and motorbike: who drives it (nobody, the traffic driver
// or the player) and the three inputs a traffic driver writes. The vehicle's physics
// (PELMO_VehicleControl, PELMO_BikeControl) reads `vehicleStatus` every physics step and, while
// it is `AI`, takes `AIAccel`, `AISteer` and `AIBrake`; it writes back `vehicleSpeed` and, while
// the player drives, the gear-box mirror the HUD shows.
//
// The traffic driver's own behaviour (road nodes, probes, junctions) is not here yet: this is the
// data it will work on, so the physics can already be driven by status and inputs.

#include "platform/audio/audio.h"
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
  double hittingTimer = 0;

  void OnCreate() override;

  static void Describe(ClassBuilder<PELMO_AIVehicle>& c);
};

}  // namespace lw::game_b
