// The debug-draw sink: what a kind that is off drops, what a feeder is asked for, and one frame's life.

#include "platform/render/debug_draw.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

TEST(DebugDrawTest, KeepsOnlyTheKindsSwitchedOnForOneFrame) {
  TestWorld w;
  DebugDraw& d = w.engine().AddSubsystem(std::make_unique<DebugDraw>());
  int navAsked = 0, physicsAsked = 0;
  d.AddFeeder(DebugDraw::kNavMesh | DebugDraw::kNavPaths, [&](DebugDraw& sink) {
    ++navAsked;
    sink.Line({0, 0, 0}, {1, 0, 0}, Color{1, 1, 1, 1}, DebugDraw::kNavMesh);
    sink.Triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, Color{1, 1, 1, 1}, DebugDraw::kNavMesh);
    sink.Sphere({0, 0, 0}, 1, Color{1, 1, 1, 1}, DebugDraw::kNavPaths);  // 3 circles of 16 lines
  });
  d.AddFeeder(DebugDraw::kColliders, [&](DebugDraw& sink) {
    ++physicsAsked;
    sink.Box({0, 0, 0}, {1, 1, 1}, kQuatIdentity, Color{1, 1, 1, 1}, DebugDraw::kColliders);  // 12 lines
  });
  w.Build([](Scene&) {});
  struct Case {
    const char* name;
    uint32_t on;
    int navAsked, physicsAsked;
    size_t lineVertices, triangleVertices;
  };
  const Case cases[] = {
      {"nothing on", 0, 0, 0, 0, 0},
      {"the mesh", DebugDraw::kNavMesh, 1, 0, 2, 3},
      {"the paths", DebugDraw::kNavPaths, 1, 0, 2 * 48, 0},
      {"the colliders", DebugDraw::kColliders, 0, 1, 2 * 12, 0},
      {"everything", ~0u, 1, 1, 2 + 2 * 48 + 2 * 12, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.SetOn(~0u, false);
    d.SetOn(c.on, true);
    navAsked = physicsAsked = 0;
    d.Text({0, 1, 0}, "kept while other is on", Color{1, 1, 1, 1});
    // Read inside the frame, after the draw step: what the window would draw.
    d.Draw();
    EXPECT_EQ(navAsked, c.navAsked);
    EXPECT_EQ(physicsAsked, c.physicsAsked);
    EXPECT_EQ(d.lines().size(), c.lineVertices);
    EXPECT_EQ(d.triangles().size(), c.triangleVertices);
    EXPECT_EQ(d.labels().size(), (c.on & DebugDraw::kOther) ? 1u : 0u);
    d.EndFrame();
    EXPECT_TRUE(d.empty());
  }
  // In the frame loop, the feeders are asked in the draw step and the frame's end empties it.
  d.SetOn(DebugDraw::kNavMesh, true);
  navAsked = 0;
  w.step(3);
  EXPECT_EQ(navAsked, 3);
  EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace lw::test
