// "PELMO_TrafficView": game B's city with its traffic and nothing else, seen from above the
// lit crossing in the middle of the city: a queue stopped at its red light on the west
// approach, a broken-down car in the north approach's lane with a traffic car coming up behind
// it, and the rest of the traffic placed as the gameplay scene places it. A look at the road
// network and the drivers in the window and headless.

#include "content/common/figures.h"
#include "content/game_b/city.h"
#include "content/game_b/traffic.h"
#include "content/scene_list.h"
#include "game_b/player/player_camera.h"
#include "game_b/world/ai_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace lw::content {

namespace {

using game_b::PELMO_AIVehicle;
using game_b::WayMove;

// Moves the camera through a few fixed viewpoints, each from its start time on (game time).
class ViewCycle final : public Behaviour {
  LW_BEHAVIOUR(ViewCycle)
 public:
  struct View {
    double from;
    Vec3 position, target;
  };
  std::vector<View> views;
  void OnFrame() override {
    const double t = time().gameTime();
    const View* current = nullptr;
    for (const View& v : views)
      if (t >= v.from) current = &v;
    if (!current || current == shown_) return;
    shown_ = current;
    transform().SetPosition(current->position);
    transform().LookAt(current->target);
  }

 private:
  const View* shown_ = nullptr;
};

void NodeMarker(Scene& s, GameObject& node, Color colour, double size) {
  const Vec3 p = node.transform().position();
  GameObject& m = MakeShape(s, "Marker", PrimitiveMesh::Box, {p.x, 0.03, p.z}, {size, 0.04, size}, colour, &node);
  m.transform().SetPosition({p.x, 0.03, p.z});
  auto* r = m.GetComponent<MeshRenderer>();
  r->material.emissive = true;
  r->castShadows = false;
}

// Sets a traffic vehicle's route along a path node, the way the gameplay scene's placement does.
void Route(PELMO_AIVehicle& ai, RoadNode& node, bool backwards) {
  ai.currentNode = &node.transform();
  ai.nextNode = backwards ? node.previousNode.get() : node.nextNode.get();
  ai.wayMove = backwards ? WayMove::Left : WayMove::Right;
  ai.myStatue = std::string(backwards ? kNextPointState : kPreviousPointState);
}

}  // namespace

void BuildGameBTrafficView(Scene& s) {
  BuildCitySun(s);

  const CityLayout city = BuildCity(s);
  RoadNetwork* net = city.roads.network.get();
  // This view shows the network itself: a flat marker on the street under every node (cyan) and
  // junction (white).
  if (net) {
    for (const Ref<RoadNode>& r : net->nodes)
      if (RoadNode* node = r.get()) NodeMarker(s, node->gameObject(), Color::Rgb(40, 220, 230), 0.8);
    for (const Ref<RoadJunction>& r : net->junctions)
      if (RoadJunction* j = r.get()) NodeMarker(s, j->gameObject(), kWhite, 1.4);
  }

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 800;
  c.backgroundColor = Color::Rgb(150, 180, 215);
  cam.AddComponent<AudioListener>();
  // The traffic's reference point (it brakes near it): up here, out of every car's way.
  auto& playerCam = cam.AddComponent<game_b::PELMO_PlayerCamera>();
  playerCam.SetEnabled(false);
  GameObject& managerObj = s.CreateObject("AIController");
  managerObj.AddComponent<game_b::PELMO_AIContoller>().playerCamera = &playerCam;

  RoadJunction* centre = net ? net->FindJunction("Junction 2 2") : nullptr;
  RoadNode* west = net ? net->FindNode("EastWest 2 1", 5) : nullptr;
  RoadNode* north = net ? net->FindNode("NorthSouth 2 2", 3) : nullptr;
  if (!centre || !west || !north) {
    s.engine().log().Warn("PELMO_TrafficView: the city has no central lit crossing; traffic only");
    PlaceTraffic(s, city.roads, 20);
    return;
  }
  const Vec3 j = centre->transform().position();
  // From 0 s on the pavement by the broken-down car, looking up the street at it and the car
  // waiting behind it; from 6 s behind the queue at the west approach, looking along it at its
  // red signal; from 12 s high above the rooftops, looking down at the crossing.
  c.fieldOfView = 50;
  auto& cycle = cam.AddComponent<ViewCycle>();
  const Vec3 nodeN = north->transform().position();
  cycle.views = {{0, {j.x - 9.5, 2.4, nodeN.z - 13}, {j.x - 3, 0.8, nodeN.z + 3}},
                 {6, {j.x - 45, 3.0, j.z - 7.5}, {j.x - 9, 2.6, j.z - 5}},
                 {12, {j.x - 10, 75, j.z - 14}, {j.x - 8, 0, j.z + 12}}};
  cam.transform().SetPosition(cycle.views[0].position);
  cam.transform().LookAt(cycle.views[0].target);

  // The queue: three cars eastbound in the lane south of the line, the first one at the node
  // before the crossing, whose light is red for the first 16 s.
  const double lane = 3.3;
  const TrafficKind queue[] = {TrafficKind::Saloon, TrafficKind::Hatchback, TrafficKind::Pickup};
  for (int k = 0; k < 3; ++k) {
    const Vec3 at{west->transform().position().x - 6.5 - k * 7.5, 0, j.z - lane};
    GameObject& v = BuildTrafficVehicle(s, queue[k], at, 90, {Color::Rgb(60 + 60 * k, 70, 150 - 40 * k)});
    Route(*v.GetComponent<PELMO_AIVehicle>(), *west, false);
  }
  // A broken-down car in the southbound lane west of the line, and a traffic car come up close
  // behind it (its centre probe sees the car within its waiting distance at once).
  const Vec3 n = north->transform().position();
  BuildCar(s, CarBody::Pickup, {n.x - lane, 0, n.z - 2}, 180, game_b::VehicleStatus::EmptyOff,
           {Color::Rgb(90, 90, 84)});
  GameObject& behind =
      BuildTrafficVehicle(s, TrafficKind::Hatchback, {n.x - lane, 0, n.z + 6.1}, 180, {Color::Rgb(200, 120, 30)});
  RoadNode* further = net->FindNode("NorthSouth 2 2", 4);
  Route(*behind.GetComponent<PELMO_AIVehicle>(), further ? *further : *north, true);

  PlaceTraffic(s, city.roads, 14);
}

}  // namespace lw::content
