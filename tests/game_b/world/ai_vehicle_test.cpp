// The traffic driver on its own: a bare vehicle object (no physics of its own; the tests write
// its speed) on a short road of the road-network package, with boxes for obstacles. What it
// writes for throttle, brake and steering, how it follows nodes, stops at lights, picks a way
// at a junction, draws its lane offset, waits and honks, and how it copes with bad set-ups.

#include "game_b/world/ai_controller.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/audio/audio.h"
#include "platform/packages/road_network.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "support/app_fixture.h"
#include "support/physics_testing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <vector>

namespace lw::test {
namespace {

using game_b::PELMO_AIContoller;
using game_b::PELMO_AIVehicle;
using game_b::VehicleStatus;
using game_b::WayMove;

// A road north from junction A (z = 0) to junction B (z = 40): nodes "1" .. "3" at z = 10, 20,
// 30. B has two more ways: east ("East", nodes at x = 10, 20) and west ("West", x = -10, -20).
// The vehicle stands at `at` facing north, driving Right on the road towards node `towards`.
struct Road {
  PhysicsWorld w;
  RoadNetwork* net = nullptr;
  RoadJunction* a = nullptr;
  RoadJunction* b = nullptr;
  GameObject* road = nullptr;
  GameObject* east = nullptr;
  GameObject* west = nullptr;
  PELMO_AIVehicle* ai = nullptr;
  AudioSource* horn = nullptr;

  RoadNode& Node(GameObject* path, int index) const {
    return *path->transform().GetChild(index - 1)->gameObject().GetComponent<RoadNode>();
  }

  explicit Road(Vec3 at = {0, 0, 5}, int towards = 1, const std::function<void(Scene&, Road&)>& extra = {}) {
    w.Build([&](Scene& s) {
      net = &MakeRoadNetwork(s, "Roads", 24);
      a = &AddJunction(s, *net, "A", {0, 0.5, 0});
      b = &AddJunction(s, *net, "B", {0, 0.5, 40});
      road = AddPath(s, *net, "Road", a, b, {{0, 0.5, 10}, {0, 0.5, 20}, {0, 0.5, 30}}, 5, false);
      east = AddPath(s, *net, "East", b, nullptr, {{10, 0.5, 40}, {20, 0.5, 40}}, 5, false);
      west = AddPath(s, *net, "West", b, nullptr, {{-10, 0.5, 40}, {-20, 0.5, 40}}, 5, false);
      GameObject& car = Place(s, "Car", at);
      ai = &car.AddComponent<PELMO_AIVehicle>();
      ai->vehicleStatus = VehicleStatus::AI;
      ai->forwardSpeed = 20;
      GameObject& probe = Place(s, "Probe", at + Vec3{0, 0.5, 2}, &car);
      ai->raycastPoint = &probe.transform();
      GameObject& sound = s.CreateObject("Horn", &car);
      horn = &sound.AddComponent<AudioSource>();
      horn->clip = MakeClip("horn", std::vector<float>(40000, 0.5f));
      ai->horn = horn;
      ai->wayMove = WayMove::Right;
      ai->myStatue = "PreviousPoint";
      ai->nextNode = &Node(road, towards).transform();
      if (extra) extra(s, *this);
    });
  }
  Vec3 probe() const { return ai->raycastPoint->position(); }
  // A box obstacle on layer 0 whose near face is `gap` in front of a probe start (shift along x).
  static void Wall(Scene& s, const Vec3& probeAt, double shift, double gap) {
    GameObject& o = Place(s, "Wall", probeAt + Vec3{shift, 0, gap + 0.5});
    AddBox(o, {0.6, 2, 1});
  }
};

TEST(TrafficDriver, WithNothingInFrontItCruisesAndHeadsForItsLaneRightOfTheNextNode) {
  Road r({0, 0, 5}, 2);  // node 2 at z = 20, dead ahead
  r.ai->raycastSteer = 30;
  r.ai->widthDistance = 3;
  r.ai->maxWidthDistance = 5;  // already drawn for this width: kept
  r.w.Steps(120);
  EXPECT_DOUBLE_EQ(r.ai->AIAccel, 20.0 / 50);
  EXPECT_FALSE(r.ai->AIBrake);
  EXPECT_NEAR(r.ai->raycastSteer, 0, 1e-3);
  // Node 2 is 15 ahead of the vehicle's centre: atan2(3, 15).
  EXPECT_NEAR(r.ai->targetAngle, std::atan2(3.0, 15.0) * kRad2Deg, 1e-3);
  EXPECT_GT(r.ai->AISteer, 0);
}

TEST(TrafficDriver, StopsAtALightLeadingIntoTheJunctionAheadWhileItIsNotGo) {
  struct Case {
    const char* name;
    TrafficMode mode;
    const char* enteredBy;
    bool stops;
  };
  const Case cases[] = {
      {"red, entered forwards", TrafficMode::Stop, "PreviousPoint", true},
      {"yellow, entered forwards", TrafficMode::Wait, "PreviousPoint", true},
      {"green", TrafficMode::Go, "PreviousPoint", false},
      // Entered at this very end: it leads out of the junction behind, not into B.
      {"red, entered at this end", TrafficMode::Stop, "NextPoint", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road r({0, 0, 24}, 3);  // node 3 (z = 30) is within reach of the probe at z = 26
    r.Node(r.road, 3).trafficMode = c.mode;
    r.ai->myStatue = c.enteredBy;
    r.w.Steps(3);
    EXPECT_EQ(r.ai->currentNode.get(), &r.Node(r.road, 3).transform());
    EXPECT_EQ(r.ai->trafficStop, c.stops);
    EXPECT_EQ(r.ai->AIBrake, c.stops);
    EXPECT_DOUBLE_EQ(r.ai->currentFwdSpeed, c.stops ? -1 : 20);
    if (c.stops) {
      // Green again: it drives on.
      r.Node(r.road, 3).trafficMode = TrafficMode::Go;
      r.w.Steps(2);
      EXPECT_FALSE(r.ai->trafficStop);
      EXPECT_DOUBLE_EQ(r.ai->AIAccel, 20.0 / 50);
    }
  }
}

TEST(TrafficDriver, AtAJunctionItTakesARandomWayButNeverTheOneItCameBy) {
  std::set<std::string> taken;
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    Road r({0, 0, 36}, 1);
    r.w.engine().random().Seed(seed);
    r.ai->currentNode = &r.Node(r.road, 3).transform();
    r.ai->lastNode = &r.Node(r.road, 3).transform();
    r.ai->nextNode = &r.b->transform();  // B at z = 40 is within reach
    r.w.Steps(2);
    ASSERT_EQ(r.ai->currentNode.get(), &r.b->transform());
    Transform* next = r.ai->nextNode.get();
    ASSERT_TRUE(next);
    EXPECT_NE(next, &r.Node(r.road, 3).transform()) << "back the way it came";
    taken.insert(next->parent()->gameObject().name());
    EXPECT_EQ(r.ai->wayMove, WayMove::Right);  // both ways start at their node "1"
    EXPECT_EQ(r.ai->myStatue, "PreviousPoint");
    EXPECT_TRUE(r.ai->waysActive);
  }
  EXPECT_EQ(taken, (std::set<std::string>{"East", "West"}));
}

TEST(TrafficDriver, AJunctionWithOneWayOrNoOtherWayKeepsItAimedAtTheJunction) {
  struct Case {
    const char* name;
    int ways;            // the junction's way count as the record says
    bool onlyCameFrom;   // the only way left is the one it came by
  };
  const Case cases[] = {{"a single way", 1, false}, {"only the way back", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road r({0, 0, 36}, 1);
    if (c.onlyCameFrom) {
      r.b->wayNodes[1] = nullptr;  // the east and west ways are gone
      r.b->wayNodes[2] = nullptr;
    }
    r.b->ways = c.ways;
    r.ai->lastNode = &r.Node(r.road, 3).transform();
    r.ai->nextNode = &r.b->transform();
    r.w.Steps(30);
    EXPECT_EQ(r.ai->nextNode.get(), &r.b->transform());
    EXPECT_EQ(r.w.CountLogs(LogLevel::Error), 0u);
  }
}

TEST(TrafficDriver, AWayStartingAtAHigherNodeIsDrivenBackwardsAndANameThatIsNoNumberForwards) {
  struct Case {
    const char* name;
    const char* firstNodeName;
    WayMove expected;
    bool warns;
  };
  const Case cases[] = {{"node 1", "1", WayMove::Right, false},
                        {"node 7", "7", WayMove::Left, false},
                        {"not a number", "Kerb", WayMove::Right, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road r({0, 0, 36}, 1);
    r.b->ways = 2;  // the road's end and the east way
    r.Node(r.east, 1).gameObject().SetName(c.firstNodeName);
    r.ai->lastNode = &r.Node(r.road, 3).transform();
    r.ai->nextNode = &r.b->transform();
    r.w.Steps(2);
    EXPECT_EQ(r.ai->nextNode.get(), &r.Node(r.east, 1).transform());
    EXPECT_EQ(r.ai->wayMove, c.expected);
    EXPECT_EQ(r.w.HasLog("not a number; driving it forwards", LogLevel::Warn), c.warns);
  }
}

TEST(TrafficDriver, TheLaneOffsetIsDrawnRightOfTheLineOnTwoWayRoadsAndAcrossItOnOneWayRoads) {
  struct Case {
    const char* name;
    double halfWidth;
    bool oneWay;
    double lo, hi;
  };
  const Case cases[] = {{"two-way, wide", 25, false, 3, 20},
                        {"two-way, narrow", 2, false, 3, 3},
                        {"two-way, normal", 5, false, 3, 5},
                        {"one-way", 4, true, -4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t seed = 1; seed <= 8; ++seed) {
      Road r;
      r.w.engine().random().Seed(seed);
      RoadNode& node = r.Node(r.road, 1);
      node.halfWidth = c.halfWidth;
      r.ai->oneWay = c.oneWay;
      r.ai->widthDistanceRefrash(&node);
      const double first = r.ai->widthDistance;
      EXPECT_GE(first, c.lo);
      EXPECT_LE(first, c.hi);
      // The same width again: no new draw.
      r.ai->widthDistanceRefrash(&node);
      EXPECT_EQ(r.ai->widthDistance, first);
    }
  }
  Road r;
  r.ai->widthDistanceRefrash(nullptr);  // nothing to read: nothing happens
  EXPECT_EQ(r.ai->widthDistance, 0);
}

TEST(TrafficDriver, AnObstacleCloseToALeftProbeStartsOneWaitWithOneHornBlast) {
  Road r({0, 0, 5}, 2, [](Scene& s, Road& rr) { Road::Wall(s, rr.probe() + Vec3{-1, 0, 0}, 0, 0.4); });
  r.w.Steps(2);
  ASSERT_TRUE(r.ai->RearGear);
  const double wait = r.ai->waitingTime;
  EXPECT_GE(wait, 2 - 0.02 * 2);
  EXPECT_LE(wait, 5);
  EXPECT_TRUE(r.horn->isPlaying());
  r.horn->Stop();
  // Still blocked: the wait only runs down, and the horn stays silent.
  r.w.Steps(25);
  EXPECT_NEAR(r.ai->waitingTime, wait - 25 * 0.02, 1e-9);
  EXPECT_FALSE(r.horn->isPlaying());
  EXPECT_DOUBLE_EQ(r.ai->AIAccel, 0);
}

TEST(TrafficDriver, WithoutAHornAWaitStartsQuietly) {
  Road r({0, 0, 5}, 2, [](Scene& s, Road& rr) {
    Road::Wall(s, rr.probe(), 0, 3);  // the centre probe, inside its waiting distance of 5
    rr.ai->horn = nullptr;
  });
  r.w.Steps(2);
  EXPECT_TRUE(r.ai->RearGear);
  EXPECT_GE(r.ai->waitingTime, 5 - 0.04);
  EXPECT_LE(r.ai->waitingTime, 10);
}

TEST(TrafficDriver, AfterTheWaitItBrakesForThreeSecondsThenBacksUpUntilClearForASecond) {
  GameObject* wall = nullptr;
  Road r({0, 0, 5}, 2, [&](Scene& s, Road& rr) {
    Road::Wall(s, rr.probe(), 0, 3);
    wall = s.Find("Wall");
  });
  r.w.Steps(2);
  r.ai->waitingTime = 0.1;  // skip most of the wait
  r.w.Steps(10);
  EXPECT_TRUE(r.ai->AIBrake);
  EXPECT_GT(r.ai->stopTimer, 0);
  r.w.Steps(160);  // past the 3-s ramp
  EXPECT_DOUBLE_EQ(r.ai->stopTimer, 3);
  EXPECT_DOUBLE_EQ(r.ai->AIAccel, 20.0 / -100);
  r.w.engine().Destroy(wall);
  r.w.Steps(40);
  EXPECT_TRUE(r.ai->RearGear);  // not yet clear for a second
  r.w.Steps(20);
  EXPECT_FALSE(r.ai->RearGear);
  EXPECT_DOUBLE_EQ(r.ai->stopTimer, 0);
}

TEST(TrafficDriver, TheBackwardProbeNeverSeesWhatIsBehind) {
  Road r({0, 0, 5}, 2, [](Scene& s, Road& rr) { Road::Wall(s, rr.probe() + Vec3{0, 0, -1.3}, 0, -0.2); });
  r.ai->vehicleSpeed = 20;
  r.w.Steps(10);
  EXPECT_FALSE(r.ai->AIBrake);
  EXPECT_FALSE(r.ai->RearGear);
}

TEST(TrafficDriver, BrakesWhileThePlayerIsWithinFiveUnitsOfItsFront) {
  struct Case {
    double ahead;  // the player's distance in front of the probe origin
    bool brakes;
  };
  const Case cases[] = {{0.5, true}, {4.9, true}, {5.1, false}, {30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead);
    GameObject* player = nullptr;
    Road r({0, 0, 5}, 2, [&](Scene& s, Road& rr) {
      player = &Place(s, "PlayerCam", rr.probe() + Vec3{c.ahead, 0, 0});  // beside, so no probe sees it
      rr.ai->player = &player->transform();
    });
    r.w.Steps(3);
    EXPECT_EQ(r.ai->AIBrake, c.brakes);
    EXPECT_DOUBLE_EQ(r.ai->AIAccel, c.brakes ? 0 : 20.0 / 50);
  }
}

TEST(TrafficDriver, TheTargetAngleStaysWithin65DegreesWhateverTheAvoidanceOrTheNode) {
  struct Case {
    const char* name;
    double raycastSteer;
    Vec3 at;  // the vehicle, with node 2 at z = 20
  };
  const Case cases[] = {{"huge avoidance right", 1e6, {0, 0, 5}},
                        {"huge avoidance left", -1e6, {0, 0, 5}},
                        {"node behind", 0, {3, 0, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road r(c.at, 2);
    r.ai->nextNodeDistance = 0;  // keep aiming at node 2
    r.ai->raycastSteer = c.raycastSteer;
    r.w.Steps(1);
    r.w.Steps(1);
    EXPECT_LE(std::abs(r.ai->targetAngle), 65);
    EXPECT_GE(std::abs(r.ai->targetAngle), 60) << "pinned at the cap";
  }
}

TEST(TrafficDriver, WithNoNextNodeItKeepsItsTargetAngle) {
  Road r;
  r.ai->nextNode = nullptr;
  r.ai->currentNode = nullptr;
  r.ai->targetAngle = 30;
  r.w.Steps(20);
  EXPECT_DOUBLE_EQ(r.ai->targetAngle, 30);
}

TEST(TrafficDriver, ANodeWithoutARoadRecordStopsTheVehicleWithOneWarning) {
  GameObject* bare = nullptr;
  Road r({0, 0, 5}, 1, [&](Scene& s, Road& rr) {
    bare = &Place(s, "Bollard", {0, 0.5, 8});
    rr.ai->nextNode = &bare->transform();
  });
  r.w.Steps(30);
  EXPECT_EQ(r.ai->currentNode.get(), &bare->transform());
  EXPECT_TRUE(r.ai->AIBrake);
  EXPECT_DOUBLE_EQ(r.ai->AIAccel, 0);
  size_t warnings = 0;
  for (const LogLine& l : r.w.logs) warnings += l.text.find("has no road-network record") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

TEST(TrafficDriver, ReadsTheManagersPlayerAtItsStartSoAManagerBuiltLaterCounts) {
  PhysicsWorld w;
  PELMO_AIVehicle* ai = nullptr;
  GameObject* cam = nullptr;
  w.Build([&](Scene& s) {
    GameObject& car = Place(s, "Car", {0, 0, 0});
    ai = &car.AddComponent<PELMO_AIVehicle>();
    ai->vehicleStatus = VehicleStatus::AI;
    cam = &Place(s, "Main Camera", {0, 3, -6});
    auto& playerCam = cam->AddComponent<game_b::PELMO_PlayerCamera>();
    playerCam.SetEnabled(false);
    GameObject& m = s.CreateObject("AIController");
    m.AddComponent<PELMO_AIContoller>().playerCamera = &playerCam;
  });
  w.Steps(1);
  EXPECT_EQ(ai->player.get(), &cam->transform());
}

TEST(TrafficDriver, OnlyATrafficVehicleDrives) {
  struct Case {
    VehicleStatus status;
    bool active;
  };
  const Case cases[] = {{VehicleStatus::AI, true},
                        {VehicleStatus::Player, false},
                        {VehicleStatus::EmptyOn, false},
                        {VehicleStatus::EmptyOff, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    PhysicsWorld w;
    PELMO_AIVehicle* ai = nullptr;
    w.Build([&](Scene& s) {
      ai = &Place(s, "Car", {0, 0, 0}).AddComponent<PELMO_AIVehicle>();
      ai->vehicleStatus = c.status;
      ai->forwardSpeed = 10;
    });
    w.Steps(3);
    EXPECT_EQ(ai->AIActive, c.active);
    EXPECT_DOUBLE_EQ(ai->AIAccel, c.active ? 10.0 / 50 : 0);
  }
}

TEST(TrafficManager, CountsLimitsAndTheFrameRateMeterWithoutDividingByZero) {
  struct Case {
    double updateRate;
    const char* fps;  // after 2 s at 50 frames a second; empty: no meter
  };
  const Case cases[] = {{10, "measured"}, {0, ""}, {-3, ""}, {std::nan(""), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updateRate);
    PhysicsWorld w;  // 0.02-s frames
    PELMO_AIContoller* m = nullptr;
    w.Build([&](Scene& s) {
      m = &s.CreateObject("AIController").AddComponent<PELMO_AIContoller>();
      m->updateRate = c.updateRate;
      m->currentVehicles = 3;
    });
    w.Steps(100);
    EXPECT_EQ(m->VehiclesText(), "Max Vehicles: 3/8");
    EXPECT_EQ(m->HumansText(), "Max Humans: 0/8");
    if (c.fps[0] == '\0') {
      EXPECT_EQ(m->FpsText(), "");
      EXPECT_EQ(m->fps, 0);
    } else {
      // The interval is taken off the time counted, not the time restarted, so at 50 frames a
      // second a reading covers four to six frames over 0.1 to 0.12 s: 40 to 50.
      EXPECT_EQ(m->FpsText(), fmt::format("FPS: {:.1f}", m->fps));
      EXPECT_GE(m->fps, 40 - 1e-9);
      EXPECT_LE(m->fps, 50 + 1e-9);
    }
    EXPECT_TRUE(std::isfinite(m->fps));
    EXPECT_TRUE(w.HasLog("no player camera", LogLevel::Warn));
  }
}

TEST(TrafficManager, TheRKeyReloadsTheSceneAndTheStatusLinesShowOnlyInTheDeveloperView) {
  SceneList scenes;
  scenes.Add("Street", [](Scene& s) { s.CreateObject("AIController").AddComponent<PELMO_AIContoller>(); });
  AppWorld app(std::move(scenes));
  app.loader->StartWith("Street");
  app.world.step(2);
  UiSystem& ui = *app.services.ui;
  EXPECT_TRUE(ui.labels().empty());
  ui.developerView = true;
  app.world.step(1);
  ASSERT_EQ(ui.labels().size(), 3u);
  EXPECT_EQ(ui.labels()[0].text, "Max Vehicles: 0/8");
  EXPECT_EQ(ui.labels()[1].text, "Max Humans: 0/8");
  EXPECT_EQ(ui.labels()[2].text.rfind("FPS: ", 0), 0u);
  // From the top of the 720-pixel screen: 30 down, 20 high.
  EXPECT_DOUBLE_EQ(ui.labels()[0].rect.y, 720 - 30 - 20);
  const size_t before = app.loads.size();
  app.services.input->FeedKey("R", true);
  app.world.step(1);
  app.services.input->FeedKey("R", false);
  app.world.step(2);
  ASSERT_EQ(app.loads.size(), before + 1);
  EXPECT_EQ(app.loads.back().target, "Street");
}

}  // namespace
}  // namespace lw::test
