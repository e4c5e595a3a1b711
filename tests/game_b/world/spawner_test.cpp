// The spawner and the remover on small scenes: the spawner and the main camera at the origin,
// the camera looking north (+z); ground strips south and north of them, 185 to 265 away; road nodes round them at chosen
// distances; a traffic manager whose player stands at the origin.

#include "game_b/world/spawner.h"

#include "game_b/world/ai_vehicle.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/road_network.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lw::test {
namespace {

using game_b::PELMO_AIContoller;
using game_b::PELMO_CreateAI;
using game_b::PELMO_DestroyOutOfSight;

constexpr int kNodeLayer = 24;

GameObject& Box(Scene& s, const std::string& name, const Vec3& at, const Vec3& size) {
  GameObject& o = s.CreateObject(name);
  o.transform().SetPosition(at);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// A car template: a box tagged "Vehicle" with a traffic driver and the remover.
Prefab CarTemplate() {
  return Prefab{"Car", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Car");
                  o.SetTag("Vehicle");
                  o.AddComponent<BoxCollider>().size = {2, 1.4, 4};
                  o.AddComponent<Rigidbody>().isKinematic = true;
                  o.AddComponent<MeshRenderer>();
                  o.AddComponent<game_b::PELMO_AIVehicle>().vehicleStatus = game_b::VehicleStatus::AI;
                  auto& r = o.AddComponent<PELMO_DestroyOutOfSight>();
                  r.myRoot = &o;
                  r.myBody = o.GetComponent<MeshRenderer>();
                  r.vehicle = true;
                  return o;
                }};
}

Prefab WalkerTemplate() {
  return Prefab{"Walker", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Walker");
                  o.SetTag("Human");
                  o.AddComponent<CapsuleCollider>();
                  o.AddComponent<MeshRenderer>();
                  auto& r = o.AddComponent<PELMO_DestroyOutOfSight>();
                  r.myRoot = &o;
                  r.myBody = o.GetComponent<MeshRenderer>();
                  r.human = true;
                  return o;
                }};
}

struct Node {
  Vec3 at;
  const char* mode = "TwoWay";
};

struct Setup {
  std::vector<Node> nodes;
  bool manager = true;
  bool camera = true;
  bool walkFloor = false;  // a 10 x 10 walkable floor at the origin (and a mesh)
  std::vector<Prefab> cars{CarTemplate()};
  std::vector<Prefab> walkers{WalkerTemplate()};
};

struct SpawnWorld : AppWorld {
  explicit SpawnWorld(const Setup& setup) : AppWorld(Scenes(setup)) {
    loader->StartWith("Scene");
    world.step(1);
  }
  static SceneList Scenes(const Setup& setup) {
    SceneList list;
    list.Add("Scene", [setup](Scene& s) {
      Box(s, "GroundSouth", {0, -0.5, -225}, {600, 1, 80});
      Box(s, "GroundNorth", {0, -0.5, 225}, {600, 1, 80});
      if (setup.walkFloor) {
        Box(s, "Floor", {0, -0.5, 0}, {10, 1, 10});
        Navigation::RequestMesh(s, {});
      }
      GameObject& net = s.CreateObject("RoadNetwork");
      std::vector<RoadNode*> made;
      for (size_t i = 0; i < setup.nodes.size(); ++i) {
        GameObject& n = s.CreateObject(fmt::format("{}", i + 1), &net);
        n.SetLayer(kNodeLayer);
        n.transform().SetPosition(setup.nodes[i].at);
        BoxCollider& box = n.AddComponent<BoxCollider>();
        box.isTrigger = true;
        RoadNode& node = n.AddComponent<RoadNode>();
        node.mode = setup.nodes[i].mode;
        node.halfWidth = 3;
        made.push_back(&node);
      }
      // Each node's neighbours: 10 units east and west of it.
      for (RoadNode* n : made) {
        GameObject& next = s.CreateObject("Next", &n->gameObject());
        next.transform().SetPosition(n->transform().position() + Vec3{10, 0, 0});
        GameObject& prev = s.CreateObject("Prev", &n->gameObject());
        prev.transform().SetPosition(n->transform().position() - Vec3{10, 0, 0});
        n->nextNode = &next.transform();
        n->previousNode = &prev.transform();
      }
      GameObject& player = s.CreateObject("Player");
      if (setup.camera) {
        GameObject& cam = s.CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
      }
      if (setup.manager) {
        auto& m = s.CreateObject("AIController").AddComponent<PELMO_AIContoller>();
        m.player = &player.transform();
        m.vehicleTemplates = setup.cars;
        m.humanTemplates = setup.walkers;
      }
      auto& spawner = s.CreateObject("Spawner").AddComponent<PELMO_CreateAI>();
      spawner.InstantiateTime = 0;
      spawner.nodeMask = LayerBit(kNodeLayer);
    });
    return list;
  }
  PELMO_CreateAI& spawner() { return *Find("Spawner")->GetComponent<PELMO_CreateAI>(); }
  PELMO_AIContoller& manager() { return *PELMO_AIContoller::manager; }
  std::vector<GameObject*> Vehicles() {
    std::vector<GameObject*> out;
    for (GameObject* o : engine().FindAllWithTag("Vehicle"))
      if (o->name() == PELMO_CreateAI::kVehicleName) out.push_back(o);
    return out;
  }
};

TEST(Spawner, PlacesTrafficOnlyOnNodesInTheRingOutOfViewWithGroundUnderThem) {
  // The camera looks north; east of it there is no ground.
  SpawnWorld w({.nodes = {{{0, 0.5, -199}}, {{0, 0.5, -251}}, {{0, 0.5, 220}}, {{220, 0.5, 0}}, {{0, 0.5, -220}}}});
  w.spawner().createHumans = false;
  w.spawner().AI();
  const std::vector<GameObject*> cars = w.Vehicles();
  ASSERT_EQ(cars.size(), 1u);
  EXPECT_EQ(w.manager().currentVehicles, 1);
  const Vec3 at = cars[0]->transform().position();
  EXPECT_NEAR(at.x, 0, 1e-6);
  EXPECT_NEAR(at.y, 0.5, 1e-6);                // the ground under the node, raised by 0.5
  EXPECT_NEAR(std::abs(at.z + 220), 3, 1e-6);  // moved into its lane by the node's half-width
  auto* ai = cars[0]->GetComponent<game_b::PELMO_AIVehicle>();
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->currentNode.get(), &w.Find("RoadNetwork/5")->transform());
  // Towards the drawn neighbour (west or east), and in the lane on that direction's right.
  const bool left = w.spawner().randomWay == 1;
  EXPECT_EQ(ai->nextNode.get(), &w.Find(left ? "RoadNetwork/5/Prev" : "RoadNetwork/5/Next")->transform());
  EXPECT_EQ(ai->wayMove, left ? game_b::WayMove::Left : game_b::WayMove::Right);
  EXPECT_NEAR(at.z, left ? -217 : -223, 1e-6);
}

TEST(Spawner, ANodeIsPassedOverWhenAVehicleIsNearOrTheCountIsFullAndTheTemplateIsDrawnAnyway) {
  struct Case {
    const char* name;
    Vec3 otherVehicle;  // y < 0: none
    int live;
    int placed;
  };
  for (const Case& c : {Case{"free", {0, -1, 0}, 0, 1}, Case{"vehicle 20 away", {20, 0.7, -220}, 0, 0},
                        Case{"vehicle 30 away", {30, 0.7, -220}, 0, 1}, Case{"full count", {0, -1, 0}, 8, 0}}) {
    SCOPED_TRACE(c.name);
    SpawnWorld w({.nodes = {{{0, 0.5, -220}}}});
    w.spawner().createHumans = false;
    if (c.otherVehicle.y >= 0) Box(w.world.scene(), "Parked", c.otherVehicle, {2, 1.4, 4}).SetTag("Vehicle");
    w.world.step(1);
    w.manager().currentVehicles = c.live;
    w.spawner().AI();
    EXPECT_EQ(static_cast<int>(w.Vehicles().size()), c.placed);
    EXPECT_EQ(w.manager().currentVehicles, c.live + c.placed);
    EXPECT_TRUE(w.spawner().AIVehicle);  // drawn for the node whatever came of it
  }
}

TEST(Spawner, AOneWayNodeHeadsAlongItsNextNodeWithinHalfTheRoad) {
  SpawnWorld w({.nodes = {{{0, 0.5, -220}, "OnWay"}}});
  w.spawner().createHumans = false;
  w.spawner().AI();
  ASSERT_EQ(w.Vehicles().size(), 1u);
  GameObject& car = *w.Vehicles()[0];
  auto* ai = car.GetComponent<game_b::PELMO_AIVehicle>();
  EXPECT_EQ(ai->nextNode.get(), &w.Find("RoadNetwork/1/Next")->transform());
  EXPECT_EQ(ai->wayMove, game_b::WayMove::Right);
  EXPECT_TRUE(ai->oneWay);
  EXPECT_LE(std::abs(car.transform().position().z + 220), 1.5 + 1e-9);
  EXPECT_NEAR(car.transform().forward().x, 1, 1e-6);
}

TEST(Spawner, APedestrianIsPlacedOnTheMeshUpToTheLimitAndNeverWithin25OfAHumanOrAVehicle) {
  struct Case {
    const char* name;
    const char* nearTag;  // an object this tag 20 units from the floor's middle
    int live;
    bool placed;
  };
  for (const Case& c : {Case{"clear", nullptr, 0, true}, Case{"human near", "Human", 0, false},
                        Case{"vehicle near", "Vehicle", 0, false}, Case{"full count", nullptr, 8, false},
                        Case{"floor above the height limit", nullptr, 0, false}}) {
    SCOPED_TRACE(c.name);
    SpawnWorld w({.walkFloor = true});
    w.spawner().createVehicles = false;
    if (std::string_view(c.name).starts_with("floor above")) w.spawner().humanMaxHeight = -0.5;
    if (c.nearTag) Box(w.world.scene(), "Near", {0, 1, 20}, {1, 1, 1}).SetTag(c.nearTag);
    w.world.step(1);
    w.manager().currentHumans = c.live;
    w.spawner().AI();
    GameObject* walker = w.Find("Walker");
    EXPECT_EQ(walker != nullptr, c.placed);
    EXPECT_EQ(w.manager().currentHumans, c.live + (c.placed ? 1 : 0));
    if (walker) {
      EXPECT_LE(std::abs(walker->transform().position().x), 5);  // on the floor's mesh
    }
  }
}

TEST(Remover, TakesASpawnedObjectAwayOnlyWhenFarAndUnseenAndEachFreesItsSlotOnce) {
  SpawnWorld w({.nodes = {{{0, 0.5, -220}}}});
  w.spawner().createHumans = false;
  w.spawner().AI();
  ASSERT_EQ(w.Vehicles().size(), 1u);
  GameObject& car = *w.Vehicles()[0];
  const Ref<GameObject> ref(car);
  // 151 units north of the player, in the camera's view: it stays.
  car.transform().SetPosition({0, 0.5, 151});
  w.world.step(3);
  EXPECT_TRUE(ref);
  EXPECT_EQ(w.manager().currentVehicles, 1);
  // Off screen (behind the camera), still 151 away: it goes, and its slot with it.
  car.transform().SetPosition({0, 0.5, -151});
  w.world.step(3);
  EXPECT_FALSE(ref);
  EXPECT_EQ(w.manager().currentVehicles, 0);

  // Removed any other way (a knock-down's clearing, the scene): the slot goes once, never below 0.
  struct Case {
    const char* name;
    int live;
    int after;
  };
  for (const Case& c : {Case{"one live", 1, 0}, Case{"count already 0", 0, 0}}) {
    SCOPED_TRACE(c.name);
    GameObject* walker = w.engine().Instantiate(WalkerTemplate(), {0, 0, 5}, Quat());
    w.manager().currentHumans = c.live;
    auto* remover = walker->GetComponent<PELMO_DestroyOutOfSight>();
    remover->Release();
    remover->Release();
    w.engine().Destroy(walker);
    w.world.step(2);
    EXPECT_EQ(w.manager().currentHumans, c.after);
  }
}

TEST(Spawner, WithoutAManagerItDoesNothingAndWithoutACameraEveryNodeIsOutOfView) {
  {
    SpawnWorld w({.nodes = {{{0, 0.5, -220}}}, .manager = false});
    w.world.run(12);  // two passes
    EXPECT_TRUE(w.Vehicles().empty());
    EXPECT_EQ(w.world.CountLogs(LogLevel::Warn), 1u);
    EXPECT_TRUE(w.world.HasLog("no traffic manager", LogLevel::Warn));
  }
  {
    SpawnWorld w({.nodes = {{{0, 0.5, 220}}, {{0, 0.5, -220}}}, .camera = false});
    w.spawner().createHumans = false;
    w.spawner().AI();
    w.spawner().AI();
    EXPECT_EQ(w.Vehicles().size(), 2u);  // the northern node too: nothing sees it
    size_t said = 0;
    for (const LogLine& l : w.world.logs) said += l.text.find("no main camera") != std::string::npos;
    EXPECT_EQ(said, 1u);
  }
  {
    SpawnWorld w({.nodes = {{{0, 0.5, -220}}}, .walkFloor = true, .cars = {Prefab{}}, .walkers = {Prefab{}}});
    w.spawner().AI();
    EXPECT_TRUE(w.Vehicles().empty());
    EXPECT_EQ(w.manager().currentVehicles + w.manager().currentHumans, 0);
    EXPECT_TRUE(w.world.HasLog("empty vehicle template", LogLevel::Warn));
    EXPECT_TRUE(w.world.HasLog("empty pedestrian template", LogLevel::Warn));
  }
}

TEST(Spawner, PassesRunTwoSecondsInThenEveryFiveAndTheLiteralCoolDownMovesByOneFramesTime) {
  SpawnWorld w({.nodes = {{{0, 0.5, -220}}}});
  PELMO_CreateAI& s = w.spawner();
  s.createHumans = false;
  w.Find("Player")->transform().SetPosition({0, 0, -220});  // so the car stays
  w.world.run(1.9);
  EXPECT_TRUE(w.Vehicles().empty());
  w.world.run(0.2);
  EXPECT_EQ(w.Vehicles().size(), 1u);
  // With a cool-down of 2 s the next pass, 5 s on, only lowers it by that frame's time.
  s.InstantiateTime = 2;
  s.vehicleTimer = 2;
  w.world.run(5);
  EXPECT_NEAR(s.vehicleTimer, 2 - w.world.dt(), 1e-9);
  EXPECT_DOUBLE_EQ(s.CoolDown(0.01), 0);
}

}  // namespace
}  // namespace lw::test
