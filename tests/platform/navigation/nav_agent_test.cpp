// Agents on the crowd: destinations, stopping, pending paths, avoidance, obstacles, removal,
// determinism, and the scene's lifetime.

#include "nav_testing.h"
#include "support/allocation_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lw::test {
namespace {

// Walks agents over a navigation mesh and measures where they end up, how close they come to each
// other and to obstacles, and what they report on the way. A test usually builds a scene on the
// shared floor, sets destinations, runs the world and compares positions within tolerances taken
// from speed and radius. A destination is answered with a path in a later frame, so the tests step
// the world before reading distances. The rest cover refused destinations, bad fields,
// repeatability, allocations and clean-up with the scene.
void Arena(Scene& s) { Floor(s, 40); }

TEST(NavMeshAgentTest, ReachesItsDestinationAndStopsAtTheStoppingDistance) {
  NavWorld w;
  // Set inside Build; the scene owns the agent, so this pointer is good as long as the scene is
  // loaded.
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "Walker", {0, 0, -10});
    a->stoppingDistance = 2;
  });
  ASSERT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->SetDestination({0, 0, 10}));
  // Lets the path arrive first, since the remaining distance is infinite while it is pending.
  w.step(2);
  // 20 units at 3.5 a second (8 of acceleration): there in about 6 s; remaining falls all the way.
  double last = std::numeric_limits<double>::infinity();
  for (int second = 0; second < 10; ++second) {
    const double remaining = a->remainingDistance();
    // The small allowance covers rounding; a real increase would mean that the agent turned back
    // or lost its path.
    EXPECT_LE(remaining, last + 1e-6) << "second " << second;
    last = remaining;
    w.run(1);
  }
  const Vec3 at = a->transform().position();
  // Braking from 3.5 at 8 takes 3.5^2 / 16 ~ 0.77: it starts that far ahead of the stopping point.
  EXPECT_GT(FlatDistance(at, {0, 0, 10}), 2 - 0.1);
  EXPECT_LT(FlatDistance(at, {0, 0, 10}), 2 + 0.1);
  EXPECT_LT(math::Magnitude(a->velocity()), 0.05);
  // The distance is measured to the destination itself, not to the stopping ring, so it ends near
  // 2 and not near 0.
  EXPECT_NEAR(a->remainingDistance(), FlatDistance(at, {0, 0, 10}), 0.05);
}

TEST(NavMeshAgentTest, PathIsPendingOnTheFrameTheDestinationIsSet) {
  NavWorld w;
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "Walker", {0, 0, 0});
  });
  w.step(1);
  EXPECT_FALSE(a->pathPending());
  // With no destination ever set the distance is 0, so code must not read 0 alone as an arrival.
  EXPECT_EQ(a->remainingDistance(), 0);
  ASSERT_TRUE(a->SetDestination({5, 0, 5}));
  EXPECT_TRUE(a->pathPending());
  EXPECT_TRUE(std::isinf(a->remainingDistance()));
  w.step(1);
  EXPECT_FALSE(a->pathPending());
  EXPECT_TRUE(a->hasPath());
  // The straight line is about 7.07 long; the margin allows for the ground covered in this frame.
  EXPECT_NEAR(a->remainingDistance(), std::hypot(5.0, 5.0), 0.2);
  EXPECT_GT(math::Magnitude(a->desiredVelocity()), 0.1);
}

TEST(NavMeshAgentTest, ADisabledAgentDoesNotMove) {
  NavWorld w;
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "Walker", {0, 0, -5});
  });
  ASSERT_TRUE(a->SetDestination({0, 0, 5}));
  w.run(0.5);
  a->SetEnabled(false);
  // Taken after disabling, so the exact comparison below shows that not even leftover speed moves
  // the agent.
  const Vec3 stopped = a->transform().position();
  w.run(2);
  EXPECT_EQ(a->transform().position(), stopped);
  EXPECT_FALSE(a->isOnNavMesh());
  // Refused with a warning rather than stored, so enabling the agent later does not set it
  // walking.
  EXPECT_FALSE(a->SetDestination({0, 0, 5}));
  EXPECT_TRUE(w.HasLog("not active", LogLevel::Warn));
  // Enabled again it is back on the mesh, without its old path.
  a->SetEnabled(true);
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_FALSE(a->hasPath());
}

TEST(NavMeshAgentTest, AnAgentOffTheMeshRefusesADestinationWithAWarning) {
  NavWorld w;
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    // Placed far outside the floor, so there is no mesh beneath it to join.
    a = &AddAgent(s, "Lost", {100, 0, 100});
  });
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(a->SetDestination({0, 0, 0}));
  EXPECT_TRUE(w.HasLog("'Lost' is not on the navigation mesh", LogLevel::Warn));
  // A refused agent is left where it was put; it is not pulled to the nearest mesh.
  w.run(1);
  EXPECT_EQ(a->transform().position(), Vec3(100, 0, 100));
  // Warped onto the mesh it takes one.
  EXPECT_TRUE(a->Warp({1, 0, 1}));
  EXPECT_TRUE(a->SetDestination({0, 0, 0}));
}

TEST(NavMeshAgentTest, TwoAgentsPassEachOther) {
  NavWorld w;
  NavMeshAgent *a = nullptr, *b = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "A", {0, 0, -8});
    // The shift of 0.05 avoids a perfectly head-on, symmetric meeting in which neither side is
    // favoured.
    b = &AddAgent(s, "B", {0.05, 0, 8});
  });
  ASSERT_TRUE(a->SetDestination({0, 0, 8}));
  ASSERT_TRUE(b->SetDestination({0, 0, -8}));
  double closest = 1e9;
  for (int f = 0; f < 60 * 12; ++f) {
    w.step(1);
    // Sampled after every step, because two agents that ran through each other would look fine in
    // a check at the end alone.
    closest = std::min(closest, FlatDistance(a->transform().position(), b->transform().position()));
  }
  // Their radii are 0.4 each: they keep (nearly) clear of each other and both get there.
  EXPECT_GT(closest, 0.8 * 0.9);
  // The way is 16 units, under 5 s at 3.5 a second, so the 12 s leave ample time for the detour.
  EXPECT_LT(FlatDistance(a->transform().position(), {0, 0, 8}), 0.3);
  EXPECT_LT(FlatDistance(b->transform().position(), {0, 0, -8}), 0.3);
}

TEST(NavMeshAgentTest, AnAgentSteersRoundAnObstacle) {
  struct Case {
    const char* name;
    Vec3 obstacleVelocity;  // the obstacle's transform moves so, every frame
  };
  const Case cases[] = {{"still", {0, 0, 0}}, {"crossing", {0.6, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavWorld w;
    NavMeshAgent* a = nullptr;
    GameObject* block = nullptr;
    w.Build([&](Scene& s) {
      Arena(s);
      a = &AddAgent(s, "Walker", {0, 0, -8});
      // The crossing obstacle starts at -0.6 * 6 = -3.6, so it drifts towards the walker's line
      // and reaches x = 0 after 6 s; the still one starts on the line.
      block = &Place(s, "Obstacle", {-c.obstacleVelocity.x * 6, 0, 0});
      block->AddComponent<NavMeshObstacle>().radius = 1;
    });
    ASSERT_TRUE(a->SetDestination({0, 0, 8}));
    double closest = 1e9;
    for (int f = 0; f < 60 * 12; ++f) {
      // Moved before the step, so the frame steers by the obstacle's new position.
      block->transform().SetPosition(block->transform().position() + c.obstacleVelocity * w.dt());
      w.step(1);
      closest = std::min(closest, FlatDistance(a->transform().position(), block->transform().position()));
    }
    // Obstacle radius 1 plus agent radius 0.4, with a tenth allowed for overlap: at least 1.26
    // between the centres.
    EXPECT_GT(closest, (1 + 0.4) * 0.9);
    EXPECT_LT(FlatDistance(a->transform().position(), {0, 0, 8}), 0.3);
    // The test sets no velocity on the component, so this value must have been worked out from the
    // movement of its transform.
    EXPECT_NEAR(block->GetComponent<NavMeshObstacle>()->velocity().x, c.obstacleVelocity.x, 1e-6);
  }
}

TEST(NavMeshAgentTest, RemovalMidPathLeavesTheOthersWalking) {
  NavWorld w;
  NavMeshAgent *a = nullptr, *b = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "A", {-3, 0, -8});
    b = &AddAgent(s, "B", {3, 0, -8});
  });
  ASSERT_TRUE(a->SetDestination({-3, 0, 8}));
  ASSERT_TRUE(b->SetDestination({3, 0, 8}));
  w.run(1);
  // A reference that turns false when the object is gone; the plain pointer must not be used after
  // that.
  Ref<GameObject> gone(&a->gameObject());
  w.engine().Destroy(&a->gameObject());
  w.step(1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(w.nav.stats().agents, 1);
  w.run(8);
  EXPECT_LT(FlatDistance(b->transform().position(), {3, 0, 8}), 0.3);
}

TEST(NavMeshAgentTest, TheSameRunGivesTheSamePositions) {
  auto run = [] {
    NavWorld w;
    std::vector<NavMeshAgent*> agents;
    w.Build([&](Scene& s) {
      Arena(s);
      Block(s, "Wall", {0, 1.5, 0}, {12, 3, 1});
      // Twelve agents start in three staggered rows and get mirrored targets beyond a wall, so
      // their ways cross and avoidance has plenty to decide.
      for (int i = 0; i < 12; ++i) agents.push_back(&AddAgent(s, "A" + std::to_string(i), {-6.0 + i, 0, -6.0 - (i % 3)}));
    });
    for (size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination({6.0 - static_cast<double>(i), 0, 6});
    w.run(6);
    std::vector<Vec3> out;
    for (NavMeshAgent* a : agents) out.push_back(a->transform().position());
    return out;
  };
  // Compared without a tolerance: two new worlds must agree to the last bit, which any dependence
  // on addresses or on the clock could upset.
  EXPECT_EQ(run(), run());
}

TEST(NavMeshAgentTest, TurnsTowardsItsVelocityAtItsAngularSpeed) {
  NavWorld w;
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "Walker", {0, 0, 0});
    a->angularSpeed = 90;
  });
  ASSERT_TRUE(a->SetDestination({10, 0, 0}));  // east: a quarter turn from facing +z
  // Half a second at 90 degrees a second is 45 degrees, hence the upper limit of 46 below.
  w.step(31);                                    // half a second of turning after the first frame
  const double yaw = a->transform().eulerAngles().y;
  EXPECT_GT(yaw, 30);
  EXPECT_LT(yaw, 46);
  w.run(2);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90, 2);
  a->updateRotation = false;
  // The way now leads towards +z, which would turn the agent to 0 degrees; with rotation updates
  // off it must stay at 90 while walking.
  ASSERT_TRUE(a->SetDestination({10, 0, 10}));
  w.run(2);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-9);
}

TEST(NavMeshAgentTest, UnusableFieldsAreWarnedOnceAndTheDefaultsUsed) {
  NavWorld w;
  NavMeshAgent* a = nullptr;
  w.Build([&](Scene& s) {
    Arena(s);
    a = &AddAgent(s, "Walker", {0, 0, -5});
  });
  a->speed = NAN;
  a->acceleration = -3;
  ASSERT_TRUE(a->SetDestination({0, 0, 5}));
  w.run(6);
  // Two bad fields and several seconds of frames still make one warning for the agent.
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 1u);
  EXPECT_TRUE(w.HasLog("'Walker': a speed, acceleration, distance or size", LogLevel::Warn));
  // At the default 3.5 it has covered the 10 units.
  EXPECT_LT(FlatDistance(a->transform().position(), {0, 0, 5}), 0.3);
  EXPECT_TRUE(Finite(a->transform().position()));
}

TEST(NavMeshAgentTest, StepsAllocateNothingOnceWarm) {
  if (!AllocationCount::counting()) GTEST_SKIP() << "no counting allocator in this program";
  NavWorld w;
  std::vector<NavMeshAgent*> agents;
  w.Build([&](Scene& s) {
    Arena(s);
    Block(s, "Wall", {0, 1.5, 0}, {12, 3, 1});
    for (int i = 0; i < 20; ++i) agents.push_back(&AddAgent(s, "A" + std::to_string(i), {-10.0 + i, 0, -8}));
    Place(s, "Obstacle", {0, 0, 4}).AddComponent<NavMeshObstacle>();
  });
  for (size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination({10.0 - static_cast<double>(i), 0, 8});
  // The warm-up lets paths be found and buffers reach their size before counting starts.
  w.step(30);
  const Vec3 before = agents[0]->transform().position();
  long allocations = 0;
  {
    AllocationCount count;
    // Calls the navigation step directly, so allocations by the rest of the engine are not
    // counted; 120 calls of 1/60 s make two seconds of walking.
    for (int f = 0; f < 120; ++f) w.nav.Animate(1.0 / 60);
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  // They did walk meanwhile: two seconds at up to 3.5.
  EXPECT_GT(FlatDistance(agents[0]->transform().position(), before), 3);
}

TEST(NavMeshAgentTest, EverythingGoesWithTheScene) {
  NavWorld w;
  w.Build([&](Scene& s) {
    Arena(s);
    // Here the destination is set while the scene is still being built, and the agent must still
    // be torn down properly with it.
    AddAgent(s, "A", {0, 0, 0}).SetDestination({5, 0, 5});
    Place(s, "Obstacle", {3, 0, 0}).AddComponent<NavMeshObstacle>();
  });
  w.step(2);
  EXPECT_EQ(w.nav.stats().agents, 1);
  EXPECT_EQ(w.nav.stats().obstacles, 1);
  // Building the next scene replaces the first, and the mesh, agents and obstacles must all go
  // with it.
  w.Build([](Scene&) {}, "Empty");
  EXPECT_EQ(w.nav.mesh(), nullptr);
  EXPECT_EQ(w.nav.stats().agents, 0);
  EXPECT_EQ(w.nav.stats().obstacles, 0);
  // Steps without a mesh, so a leftover reference to the old scene would be used here.
  w.step(2);
  // An agent in a scene without a mesh says so once and stays put.
  NavMeshAgent* a = nullptr;
  // The floor is left out on purpose, so this scene gets no navigation mesh.
  w.Build([&](Scene& s) { a = &AddAgent(s, "B", {0, 0, 0}); }, "NoMesh");
  EXPECT_TRUE(w.HasLog("the scene has no navigation mesh", LogLevel::Warn));
  EXPECT_FALSE(a->SetDestination({1, 0, 1}));
  w.step(2);
}

}  // namespace
}  // namespace lw::test
