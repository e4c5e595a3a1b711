// Delivery points on a small mission: objective 0 is the pick-up (named "0"), objective 1 a drop
// point, objective 2 a last step. The player controls the walker, a car (CarController) or a
// tank (none); the trigger notices are handed over as the physics would send them.

#include "game_a/flow/game_manager.h"
#include "game_a/flow/pick_n_drop.h"
#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/shooter_template.h"
#include "platform/render/camera.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

namespace lw::test {
namespace {

using game_a::KAVO_GameManager1;
using game_a::KAVO_PickNDrop;

void BuildRoute(Scene& s) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.AddComponent<Camera>();
  cam.AddComponent<ShooterCamera>();
  GameObject& player = s.CreateObject("Player");
  player.SetTag("Player");
  Collider& feet = player.AddComponent<BoxCollider>();
  (void)feet;
  // The three vehicles share the Player tag, a body and a collider, so the tag cannot tell them
  // apart. The tank differs by lacking a CarController, which is what the "in the tank" case turns
  // on. Gravity is off so that a vehicle does not sink between steps and upset the position
  // checks.
  for (const char* name : {"Car", "OtherCar", "Tank"}) {
    GameObject& v = s.CreateObject(name);
    v.SetTag("Player");
    v.AddComponent<Rigidbody>().useGravity = false;
    v.AddComponent<BoxCollider>();
    if (std::string(name) != "Tank") v.AddComponent<CarController>().SetEnabled(false);
  }
  GameObject& hud = s.CreateObject("HUD");
  GameObject& managerObj = s.CreateObject("GameManager");
  managerObj.AddComponent<game_a::KAVO_Timer>();
  auto& ui = managerObj.AddComponent<game_a::KAVO_UIManager>();
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  m.playerChar = &player;
  m.mainCam = &cam;
  // The position in this list identifies the group: the tests expect groups 2 and 3 back for
  // driving while group 0 stays hidden.
  for (int i = 0; i < 4; ++i) m.disableCanvas.emplace_back(&s.CreateObject(fmt::format("Group{}", i), &hud));
  GameObject& friendInCar = s.CreateObject("FriendInCar");
  friendInCar.SetActive(false);
  ui.friendInCar = &friendInCar;
  GameObject& scene = s.CreateObject("PickDropScene0");
  s.CreateObject("Companion", &scene);
  scene.SetActive(false);
  ui.animPickDropPoint = {&scene};

  GameObject& spots = s.CreateObject("LevelSpots");
  s.CreateObject("Spot0", &spots);
  GameObject& levels = s.CreateObject("Levels");
  GameObject& mission = s.CreateObject("Mission0", &levels);
  auto& stats = mission.AddComponent<game_a::KAVO_LevelStats>();
  stats.levelTime = 100;
  const char* names[] = {"0", "Drop", "Last"};
  // Objective i stands at x = 10 * i with a yaw of 90, so "Drop" is at (10, 0, 20). The yaw
  // differs from a new vehicle's 0, which lets a test see that a parked car took over the point's
  // heading. Objectives 1 and 2 start inactive and appear as the mission advances.
  for (int i = 0; i < 3; ++i) {
    GameObject& o = s.CreateObject(names[i], &mission);
    o.transform().SetPosition({10.0 * i, 0, 20});
    o.transform().SetEulerAngles({0, 90, 0});
    if (i < 2) o.AddComponent<KAVO_PickNDrop>();
    o.SetActive(i == 0);
    stats.levelObjectives.emplace_back(&o);
  }
  mission.SetActive(false);
  m.Levels = &levels;
  m.LevelSpots = &spots;
}

// Brings the mission to the state where objective 0 waits for an arrival. The order counts: load
// the scene, let it start, show the statement for mission 0, accept it, then step once so the
// change takes effect before a test acts.
struct Route : AppWorld {
  Route() : AppWorld(Scenes(), 0.02) {
    loader->StartWith("Route");
    world.step(2);
    m().ShowMissionStatement("text", 0);
    m().AcceptMission();
    world.step(1);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Route", [](Scene& s) { BuildRoute(s); });
    return list;
  }
  KAVO_GameManager1& m() { return *KAVO_GameManager1::instance; }
  KAVO_PickNDrop& point(const char* name) { return *Find(std::string("Levels/Mission0/") + name)->GetComponent<KAVO_PickNDrop>(); }
  // Calls the trigger handler directly with the visitor's collider. The visitor is not moved
  // first, so a position equal to the point's afterwards is the handler's own doing.
  void Arrive(const char* point, const char* who) {
    this->point(point).OnTriggerEnter(*Find(who)->GetComponent<BoxCollider>());
  }
  double Drag(const char* who) { return Find(who)->GetComponent<Rigidbody>()->drag; }
};

TEST(KavoDelivery, OnlyThePlayersCarCountsAtADeliveryPoint) {
  struct Case {
    const char* name;
    const char* controlled;
    bool counts;
  };
  for (const Case& c : {Case{"on foot", "Player", false}, Case{"in the tank", "Tank", false}, Case{"in a car", "Car", true}}) {
    SCOPED_TRACE(c.name);
    // A fresh world per case, because a counted arrival changes the point and the mission for
    // good.
    Route r;
    r.m().activePlayer = r.Find(c.controlled);
    r.Arrive("0", c.controlled);
    EXPECT_EQ(r.point("0").reached(), c.counts);
    EXPECT_EQ(r.Find("Levels/Mission0/0")->activeSelf(), !c.counts);
    // A refused arrival must leave the point active and has no parking to check.
    if (!c.counts) continue;
    // Parked exactly on the point, held by the drag.
    EXPECT_EQ(r.Find("Car")->transform().position(), Vec3(0, 0, 20));
    EXPECT_NEAR(r.Find("Car")->transform().eulerAngles().y, 90, 1e-6);
    EXPECT_EQ(r.Drag("Car"), 10);
  }
}

TEST(KavoDelivery, ThePickUpPlaysItsSceneAndCompletesTenSecondsLater) {
  Route r;
  r.m().activePlayer = r.Find("Car");
  r.Arrive("0", "Car");
  EXPECT_TRUE(r.Find("FriendInCar")->activeSelf());
  EXPECT_TRUE(r.Find("PickDropScene0")->activeSelf());
  EXPECT_FALSE(r.Find("Main Camera")->GetComponent<Camera>()->enabled());
  EXPECT_FALSE(r.Find("HUD/Group2")->activeSelf());
  // The marks on the pick-up's timeline are 2.6 s, when the companion is already hidden, 8.1 s,
  // when camera and HUD are back, and 10.1 s, when the objective has advanced.
  r.world.run(2.6);
  EXPECT_FALSE(r.Find("PickDropScene0/Companion")->activeSelf()) << "she got in";
  r.world.run(5.5);  // 8.1 s
  EXPECT_FALSE(r.Find("PickDropScene0")->activeSelf());
  EXPECT_TRUE(r.Find("Main Camera")->GetComponent<Camera>()->enabled());
  EXPECT_TRUE(r.Find("HUD/Group2")->activeSelf());
  EXPECT_TRUE(r.Find("HUD/Group3")->activeSelf());
  EXPECT_FALSE(r.Find("HUD/Group0")->activeSelf()) << "the driving HUD only";
  // Between the end of the scene and the tenth second the player sees the game again, but the
  // delivery is still open and the car still held at drag 10.
  EXPECT_EQ(r.m().currentObjective, 0);
  EXPECT_EQ(r.Drag("Car"), 10);
  r.world.run(2.0);  // 10.1 s
  EXPECT_EQ(r.m().currentObjective, 1);
  EXPECT_TRUE(r.Find("Levels/Mission0/Drop")->activeSelf());
  EXPECT_EQ(r.Drag("Car"), 0.5);
}

TEST(KavoDelivery, ADropPointCompletesAtOnceAndCountsOnceEvenIfReachedTwiceInAStep) {
  Route r;
  r.m().activePlayer = r.Find("Car");
  // Advancing by hand makes objective 1 current without the ten-second pick-up scene.
  r.m().updateObjective();  // past the pick-up
  r.Arrive("Drop", "Car");
  // No step runs between the two notices, so the point itself has to ignore the second. Counting
  // both would take the objective from 1 to 3 instead of 2.
  r.Arrive("Drop", "Car");
  EXPECT_EQ(r.m().currentObjective, 2);
  EXPECT_EQ(r.Drag("Car"), 0.5);
}

TEST(KavoDelivery, TheDragComesBackOnTheCarThatArrivedNotOnWhatThePlayerDrivesLater) {
  Route r;
  r.m().activePlayer = r.Find("Car");
  r.Arrive("0", "Car");
  r.world.run(5);
  r.m().activePlayer = r.Find("OtherCar");
  // 3 differs from both the holding drag 10 and the released drag 0.5, so a write to the wrong car
  // would show.
  r.Find("OtherCar")->GetComponent<Rigidbody>()->drag = 3;
  // 10.2 s after the arrival, past the release. The point must remember the car that arrived,
  // since activePlayer names another one by now.
  r.world.run(5.2);
  EXPECT_EQ(r.Drag("Car"), 0.5);
  EXPECT_EQ(r.Drag("OtherCar"), 3);
}

}  // namespace
}  // namespace lw::test
