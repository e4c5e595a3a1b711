// The navigation mesh built from static colliders: what goes in, sampling, paths, triangulation.

#include "nav_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lw::test {
namespace {

// The default agent: radius 0.4, so the walkable floor stops 0.4 short of each edge and wall.
constexpr double kRadius = 0.4;

TEST(NavMeshTest, PathGoesRoundAWall) {
  NavWorld w;
  w.Build([](Scene& s) {
    Floor(s, 30);
    Block(s, "Wall", {0, 1.5, 0}, {20, 3, 1});  // x -10..10 across the way
  });
  NavMeshPath path;
  ASSERT_TRUE(w.mesh().CalculatePath({0, 0, -5}, {0, 0, 5}, kNavAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  ASSERT_GE(path.corners.size(), 3u);
  // Round an end of the wall: a corner beyond x = +-10 (plus the radius), the wall's face kept
  // at a radius. Shortest way: two legs of sqrt(10.4^2 + 5^2) ~ 11.5 each at least.
  const auto widest = std::max_element(path.corners.begin(), path.corners.end(),
                                       [](const Vec3& a, const Vec3& b) { return std::abs(a.x) < std::abs(b.x); });
  EXPECT_GT(std::abs(widest->x), 10.0);
  EXPECT_GT(path.Length(), 2 * std::hypot(10.0 + kRadius, 5.0) - 0.5);
  EXPECT_NEAR(path.corners.back().z, 5, 0.05);
}

TEST(NavMeshTest, UnreachableDestinationGivesThePathToTheNearestReachablePoint) {
  NavWorld w;
  w.Build([](Scene& s) {
    Floor(s, 30);
    // A closed room round (8, 0, 8): four walls, no door.
    Block(s, "North", {8, 1.5, 11}, {7, 3, 1});
    Block(s, "South", {8, 1.5, 5}, {7, 3, 1});
    Block(s, "East", {11, 1.5, 8}, {1, 3, 7});
    Block(s, "West", {5, 1.5, 8}, {1, 3, 7});
  });
  NavMeshPath path;
  ASSERT_TRUE(w.mesh().CalculatePath({-8, 0, -8}, {8, 0, 8}, kNavAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  // It ends outside the room's walls, so at least a wall's half thickness and a radius away.
  EXPECT_GT(FlatDistance(path.corners.back(), {8, 0, 8}), 3.0);
  // A point far from any floor has no path at all.
  EXPECT_FALSE(w.mesh().CalculatePath({-8, 0, -8}, {80, 0, 80}, kNavAllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
}

TEST(NavMeshTest, SamplePositionFindsTheNearestPointWithinTheDistanceInTheArea) {
  NavWorld w;
  w.Build([](Scene& s) {
    NavMeshBuildSettings settings;
    settings.layerAreas[5] = 3;  // a patch of area 3: mask 1 << 3
    Floor(s, 30, settings);
    Block(s, "Patch", {8, 0.05, 0}, {4, 0.1, 4}, 5);
  });
  struct Case {
    const char* name;
    Vec3 point;
    double maxDistance;
    int mask;
    bool found;
    Vec3 expected;  // checked when found
    int hitMask;
  };
  const Case cases[] = {
      {"on the floor", {-3, 0, 2}, 0.5, 1, true, {-3, 0, 2}, 1},
      {"above the floor, within the distance", {-3, 1.5, 2}, 2, 1, true, {-3, 0, 2}, 1},
      {"above the floor, beyond the distance", {-3, 3, 2}, 2, 1, false, {}, 0},
      {"past the edge, within the distance", {16, 0, 0}, 2.5, 1, true, {15 - kRadius, 0, 0}, 1},
      {"on the patch, asking for walkable only", {7, 0.1, 0}, 6, 1, true, {6, 0.1, 0}, 1},
      {"on the patch, asking for its area", {8, 0.1, 0}, 1, 1 << 3, true, {8, 0.1, 0}, 1 << 3},
      {"on the floor, asking for the patch's area only", {-3, 0, 2}, 2, 1 << 3, false, {}, 0},
      {"zero distance", {-3, 0, 2}, 0, 1, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshHit hit;
    EXPECT_EQ(w.mesh().SamplePosition(c.point, hit, c.maxDistance, c.mask), c.found);
    EXPECT_EQ(hit.hit, c.found);
    if (c.found) {
      // Within a voxel (0.2 across) and two voxel heights (0.1 each: the detail mesh's error).
      EXPECT_NEAR(hit.position.x, c.expected.x, 0.25);
      EXPECT_NEAR(hit.position.y, c.expected.y, 0.21);
      EXPECT_NEAR(hit.position.z, c.expected.z, 0.25);
      EXPECT_NEAR(hit.distance, math::Distance(hit.position, c.point), 1e-6);
      EXPECT_EQ(hit.mask, c.hitMask);
    } else {
      EXPECT_TRUE(std::isinf(hit.position.x));
    }
  }
  NavMeshHit hit;
  EXPECT_FALSE(w.mesh().SamplePosition({NAN, 0, 0}, hit, 1, 1));
  EXPECT_TRUE(w.HasLog("not finite", LogLevel::Warn));
}

TEST(NavMeshTest, TriangulationOfAFloorSpansItLessTheAgentRadius) {
  NavWorld w;
  w.Build([](Scene& s) { Floor(s, 20); });
  const NavMeshTriangulation tri = w.mesh().CalculateTriangulation();
  ASSERT_FALSE(tri.indices.empty());
  EXPECT_EQ(tri.indices.size(), 3 * tri.areas.size());
  Vec3 lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
  for (int i : tri.indices) {
    ASSERT_GE(i, 0);
    ASSERT_LT(i, static_cast<int>(tri.vertices.size()));
    lo = glm::min(lo, tri.vertices[static_cast<size_t>(i)]);
    hi = glm::max(hi, tri.vertices[static_cast<size_t>(i)]);
  }
  for (int axis : {0, 2}) {
    EXPECT_NEAR(lo[axis], -10 + kRadius, 0.21);
    EXPECT_NEAR(hi[axis], 10 - kRadius, 0.21);
  }
  EXPECT_NEAR(lo.y, 0, 0.11);
  EXPECT_NEAR(hi.y, 0, 0.11);
  for (int a : tri.areas) EXPECT_EQ(a, kNavWalkableArea);
}

TEST(NavMeshTest, OnlyStaticSolidCollidersOnWalkableLayersGoIn) {
  // Each stands where the floor would be walkable; only the ones that go in block it.
  struct Case {
    const char* name;
    bool blocks;
    void (*add)(GameObject&);
  };
  const Case cases[] = {
      {"static box", true, [](GameObject&) {}},
      {"trigger", false, [](GameObject& o) { o.GetComponent<BoxCollider>()->isTrigger = true; }},
      {"dynamic body", false, [](GameObject& o) { AddBody(o); }},
      {"kinematic body", false, [](GameObject& o) { AddBody(o, true); }},
      {"hidden", false, [](GameObject& o) { o.SetActive(false); }},
      {"layer left out", false, [](GameObject& o) { o.SetLayer(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavWorld w;
    w.Build([&](Scene& s) {
      Floor(s, 20);
      c.add(Block(s, "Thing", {0, 1.5, 0}, {4, 3, 4}));
    });
    NavMeshHit hit;
    ASSERT_TRUE(w.mesh().SamplePosition({0, 0, 0}, hit, 5, 1));
    // Blocked: the nearest floor point is out beside the box (2 + radius away), or on its top.
    EXPECT_EQ(hit.distance > 1.5, c.blocks) << hit.distance;
  }
}

TEST(NavMeshTest, ASceneWithoutARequestHasNoMesh) {
  NavWorld w;
  w.Build([](Scene& s) { Block(s, "Floor", {0, -0.5, 0}, {20, 1, 20}); });
  EXPECT_EQ(w.nav.mesh(), nullptr);
  EXPECT_EQ(NavMeshOf(w.engine()), nullptr);
}

}  // namespace
}  // namespace lw::test
