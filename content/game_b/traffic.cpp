#include "content/game_b/traffic.h"

#include "content/common/figures.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace lw::content {

using game_b::PELMO_AIVehicle;
using game_b::VehicleStatus;
using game_b::WayMove;

namespace {

constexpr Color kPaints[] = {Color::Rgb(150, 40, 36),  Color::Rgb(40, 70, 130),  Color::Rgb(200, 196, 186),
                             Color::Rgb(50, 52, 58),   Color::Rgb(70, 110, 70),  Color::Rgb(190, 150, 40),
                             Color::Rgb(120, 60, 120), Color::Rgb(30, 110, 140)};

// In the vehicles' speed measure (2.7 x units a second): about 20 and 11 km/h.
constexpr double kTrafficTopSpeed = 15;
constexpr double kTrafficReverseSpeed = 8;
constexpr double kProbeSpread = -0.3;

struct DriverValues {
  double forwardSpeed;
  // Probe origin ahead of the vehicle's centre: just inside the front of its body (a start
  // inside one's own collider never reports it). Further out, a post touching the bumper lies
  // behind every probe's start, and a car pressed against it pushes on for as long as it is
  // held there.
  double noseZ;
};

DriverValues ValuesFor(TrafficKind kind) {
  switch (kind) {
    case TrafficKind::Hatchback: return {15, 1.9};
    case TrafficKind::Saloon: return {13, 2.35};
    case TrafficKind::Pickup: return {12, 2.6};
    case TrafficKind::Motorbike: return {30, 0.9};
  }
  return {12, 2.5};
}

// A seated figure: torso, head and arms reaching for the wheel.
void SeatDriver(Scene& s, GameObject& vehicle, const Vec3& seat) {
  GameObject& d = s.CreateObject("NPCDriver", &vehicle);
  d.transform().SetLocalPosition(seat);
  MakeShape(s, "Torso", PrimitiveMesh::Box, {0, 0.3, 0}, {0.42, 0.55, 0.26}, Color::Rgb(70, 90, 120), &d);
  MakeShape(s, "Head", PrimitiveMesh::Sphere, {0, 0.74, 0.02}, {0.24, 0.27, 0.25}, Color::Rgb(214, 168, 128), &d);
  MakeShape(s, "Arms", PrimitiveMesh::Box, {0, 0.42, 0.28}, {0.5, 0.1, 0.4}, Color::Rgb(70, 90, 120), &d);
  SeatCarDriver(s, vehicle, d);
}

}  // namespace

GameObject& BuildTrafficVehicle(Scene& s, TrafficKind kind, const Vec3& at, double heading, const VehicleLook& look) {
  const bool bike = kind == TrafficKind::Motorbike;
  GameObject& v = bike ? BuildMotorbike(s, at, heading, VehicleStatus::AI, look)
                       : BuildCar(s, kind == TrafficKind::Hatchback ? CarBody::Hatchback
                                     : kind == TrafficKind::Saloon  ? CarBody::Saloon
                                                                    : CarBody::Pickup,
                                  at, heading, VehicleStatus::AI, look);
  if (!bike) SeatDriver(s, v, {-0.38, -0.05, kind == TrafficKind::Pickup ? 0.2 : -0.35});
  // Town speeds: the driver's throttle has no governor of its own.
  if (auto* car = v.GetComponent<game_b::PELMO_VehicleControl>()) {
    car->carSetting.LimitForwardSpeed = kTrafficTopSpeed;
    car->carSetting.LimitBackwardSpeed = kTrafficReverseSpeed;
  }
  if (auto* b = v.GetComponent<game_b::PELMO_BikeControl>()) {
    b->bikeSetting.LimitForwardSpeed = kTrafficTopSpeed;
    b->bikeSetting.LimitBackwardSpeed = kTrafficReverseSpeed;
  }
  // A traffic motorbike's frame reaches a little below its wheel hubs (0.26 under the root). A
  // car riding over a bike presses it down onto its frame; with the frame ending above the hubs
  // they sank under the street, the wheels found no ground, and the downward push of a motorbike
  // in the air held it there for good. Now the hubs stay above the street, the wheels find it
  // and the springs lift the bike again. At rest the frame clears the street by about 0.23.
  if (bike)
    if (auto* frame = v.GetComponent<BoxCollider>()) {
      frame->size = {0.5, 0.82, 1.9};
      frame->center = {0, 0.09, 0};
    }
  const DriverValues values = ValuesFor(kind);
  PELMO_AIVehicle& ai = *v.GetComponent<PELMO_AIVehicle>();
  ai.forwardSpeed = values.forwardSpeed;
  ai.currentFwdSpeed = values.forwardSpeed;
  // A motorbike's steering follows the driver's aim more slowly: thrown from lock to lock at
  // speed, it goes over.
  ai.steerSpeed = bike ? 0.45 : 1.2;
  ai.nextNodeDistance = 6;
  ai.rayCastLentgh = 0.7;
  // The side probes lean slightly inwards, so that all five forward probes look along the
  // vehicle's own width. A vehicle stopped right behind another then sees it with the left and
  // the right probes alike and their avoidance terms cancel; with the probes spread outwards only
  // the centre and left ones see it, and the driver pulls right at full lock when the queue moves
  // off, up the kerb and into the corner's lamp post.
  ai.rayCastAngle = kProbeSpread;
  ai.rayCastBackLentgh = 1;
  ai.layerMask = kTrafficProbeMask;
  GameObject& probe = s.CreateObject("RaycastPoint", &v);
  probe.transform().SetLocalPosition({0, bike ? 0.0 : -0.05, values.noseZ});
  ai.raycastPoint = &probe.transform();
  return v;
}

std::vector<Ref<PELMO_AIVehicle>> PlaceTraffic(Scene& s, const RoadGraph& roads, int count) {
  std::vector<Ref<PELMO_AIVehicle>> out;
  RoadNetwork* net = roads.network.get();
  if (!net || net->nodes.empty() || count <= 0) {
    if (count > 0) s.engine().log().Warn("traffic: no road network to place {} vehicles on", count);
    return out;
  }
  const int nodes = static_cast<int>(net->nodes.size());
  count = std::min(count, nodes);
  constexpr TrafficKind kinds[] = {TrafficKind::Hatchback, TrafficKind::Saloon, TrafficKind::Pickup,
                                   TrafficKind::Hatchback, TrafficKind::Motorbike};
  for (int i = 0; i < count; ++i) {
    RoadNode* node = net->nodes[static_cast<size_t>(i * nodes / count)].get();
    if (!node) continue;
    // Alternate directions, as a spawner's draw would.
    const bool left = i % 2 == 1 && !node->oneWay();
    Transform* towards = left ? node->previousNode.get() : node->nextNode.get();
    if (!towards) continue;
    Vec3 dir = towards->position() - node->transform().position();
    dir.y = 0;
    if (math::SqrMagnitude(dir) < 1e-9) continue;
    dir = math::Normalized(dir);
    const double heading = std::atan2(dir.x, dir.z) * kRad2Deg;
    const Vec3 right{dir.z, 0, -dir.x};
    const double lane = node->oneWay() ? 0 : std::min(node->halfWidth, 4.0);
    const Vec3 base = node->transform().position() + right * lane;
    const TrafficKind kind = kinds[i % 5];
    GameObject& v = BuildTrafficVehicle(s, kind, {base.x, 0, base.z}, heading, {kPaints[i % 8]});
    PELMO_AIVehicle& ai = *v.GetComponent<PELMO_AIVehicle>();
    ai.currentNode = &node->transform();
    ai.nextNode = towards;
    ai.wayMove = left ? WayMove::Left : WayMove::Right;
    ai.myStatue = std::string(left ? kNextPointState : kPreviousPointState);
    out.emplace_back(&ai);
  }
  s.engine().log().Info("traffic: {} vehicles on {} road nodes", out.size(), nodes);
  return out;
}

}  // namespace lw::content
