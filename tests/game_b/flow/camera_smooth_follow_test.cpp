// Game B's smooth follow camera: it takes the target's framing when enabled, closes a fixed share
// of the way to the point behind (or in front of) the target every step, turns to look at it,
// stops at level geometry between the two, and waits quietly while it has no target.

#include "game_b/flow/camera_smooth_follow.h"

#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>

namespace lw::test {
namespace {

using game_b::CameraSmoothFollow;
using game_b::CamStats;

constexpr double kDt = 0.02;

struct FollowSetup {
  bool withTarget = true;
  bool withStats = true;
  bool enabled = true;
  bool followBehind = true;
  bool smoothRotation = true;
  Vec3 targetPosition{5, 10, 7};
  Quat targetRotation = math::Euler(0, 30, 0);
  Vec3 cameraPosition{0, 0, 0};
};

// A target carrying CamStats (distance 6, height 2, heightDamping 4, rotationDamping 1) and a
// camera following it.
struct FollowWorld {
  PhysicsWorld w;
  Transform* target = nullptr;
  CamStats* stats = nullptr;
  CameraSmoothFollow* follow = nullptr;
  Transform* cam = nullptr;

  explicit FollowWorld(const FollowSetup& setup = {},
                       const std::function<void(Scene&, GameObject& target)>& extra = nullptr) {
    w.Build([&](Scene& s) {
      GameObject& t = Place(s, "Heli", setup.targetPosition);
      t.transform().SetRotation(setup.targetRotation);
      target = &t.transform();
      if (setup.withStats) {
        stats = &t.AddComponent<CamStats>();
        stats->distance = 6;
        stats->height = 2;
        stats->heightDamping = 4;
        stats->rotationDamping = 1;
      }
      if (extra) extra(s, t);
      GameObject& c = Place(s, "Main Camera", setup.cameraPosition);
      cam = &c.transform();
      follow = &c.AddComponent<CameraSmoothFollow>();
      follow->followBehind = setup.followBehind;
      follow->smoothRotation = setup.smoothRotation;
      if (setup.withTarget) follow->target = target;
      follow->SetEnabled(setup.enabled);
    });
    w.Steps(0);
  }

  Vec3 wanted() const {
    return target->TransformPoint(
        Vec3(0, follow->height, follow->followBehind ? -follow->distance : follow->distance));
  }
  double lookError() const { return math::Angle(cam->forward(), target->position() - cam->position()); }
  size_t warnings() const { return w.CountLogs(LogLevel::Warn); }
};

void ExpectNear(const Vec3& a, const Vec3& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CameraSmoothFollow, EnablingTakesTheTargetsFramingButKeepsItsOwnRotationDamping) {
  FollowWorld f;
  EXPECT_EQ(f.follow->followStats.get(), f.stats);
  EXPECT_EQ(f.follow->distance, 6);
  EXPECT_EQ(f.follow->height, 2);
  EXPECT_EQ(f.follow->damping, 4);
  EXPECT_EQ(f.follow->rotationDamping, 10);

  // Enabling again reads the framing again.
  f.stats->distance = 9;
  f.stats->height = 1;
  f.stats->heightDamping = 7;
  f.w.Steps(5);
  EXPECT_EQ(f.follow->distance, 6);
  f.follow->SetEnabled(false);
  f.follow->SetEnabled(true);
  EXPECT_EQ(f.follow->distance, 9);
  EXPECT_EQ(f.follow->height, 1);
  EXPECT_EQ(f.follow->damping, 7);
  EXPECT_EQ(f.follow->rotationDamping, 10);
  EXPECT_EQ(f.warnings(), 0u);
}

TEST(CameraSmoothFollow, ClosesItsShareOfTheWayEachStepAndSettlesBehindOrInFront) {
  struct Case {
    bool followBehind, smoothRotation;
  };
  for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.followBehind ? "behind" : "in front") +
                 (c.smoothRotation ? ", smooth" : ", snap"));
    FollowSetup setup;
    setup.followBehind = c.followBehind;
    setup.smoothRotation = c.smoothRotation;
    FollowWorld f(setup);
    const Vec3 start = f.cam->position();
    const Quat startRotation = f.cam->rotation();

    // One step: step time x damping (0.02 x 4) of the way, and the turn towards the target.
    f.w.Steps(1);
    const Vec3 first = start + (f.wanted() - start) * (kDt * 4);
    ExpectNear(f.cam->position(), first, 1e-9);
    const Quat look = math::LookRotation(f.target->position() - first, f.target->up());
    const Quat expected = c.smoothRotation ? math::Slerp(startRotation, look, kDt * 10) : look;
    EXPECT_LT(math::Angle(f.cam->rotation(), expected), 1e-6);

    f.w.Steps(250);
    ExpectNear(f.cam->position(), f.wanted(), 1e-4);
    EXPECT_LT(f.lookError(), 0.01);
    // Upright in the target's frame: no roll against the target's up.
    EXPECT_NEAR(math::Dot(f.cam->up(), f.target->right()), 0, 1e-6);
    const Vec3 local = f.target->InverseTransformPoint(f.cam->position());
    EXPECT_NEAR(local.z, c.followBehind ? -6 : 6, 1e-4);
    EXPECT_NEAR(local.y, 2, 1e-4);
  }
}

TEST(CameraSmoothFollow, FollowsAMovingAndTiltedTarget) {
  FollowWorld f;
  for (int i = 0; i < 300; ++i) {
    f.target->SetPosition(f.target->position() + Vec3(0.1, 0.02, 0.05));
    f.target->SetRotation(math::Euler(10, 30 + i * 0.2, -15));
    f.w.Steps(1);
  }
  // Chasing at 0.08 of the gap per step, it trails a little; the view stays on the target.
  EXPECT_LT(math::Distance(f.cam->position(), f.wanted()), 2.0);
  EXPECT_LT(f.lookError(), 5.0);
  EXPECT_LT(std::abs(math::Dot(f.cam->up(), f.target->right())), 0.1);
}

// Walls on the line from the target to the wanted point, with the target a helicopter whose body
// (a box around the start) has a tail boom that the line also crosses.
TEST(CameraSmoothFollow, OnlyLayerZeroSolidsOtherThanTheTargetStopTheCamera) {
  struct Case {
    const char* what;
    int layer;
    bool trigger;
    bool stops;
  };
  const Case cases[] = {
      {"a wall on the default layer", 0, false, true},
      {"a wall on layer 5", 5, false, false},
      {"a trigger on the default layer", 0, true, false},
      {"no wall, only the target's own tail boom", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FollowSetup setup;
    setup.targetPosition = {0, 0, 0};
    setup.targetRotation = kQuatIdentity;
    setup.cameraPosition = {0, 2, -6};
    FollowWorld f(setup, [&](Scene& s, GameObject& heli) {
      AddBox(heli, {2, 1.5, 5});
      AddBody(heli, true);
      AddBox(Place(s, "TailBoom", {0, 0.6, -2.25}, &heli), {0.6, 0.6, 2.5});
      if (c.layer < 0) return;
      GameObject& wall = Place(s, "Wall", {0, 0, -4});
      wall.SetLayer(c.layer);
      AddBox(wall, {10, 10, 0.5}).isTrigger = c.trigger;
    });
    // The wanted point is (0, 2, -6); the line to it crosses the wall's face at z = -3.75.
    f.w.Steps(1);
    ASSERT_TRUE(f.w.physics.Linecast(f.target->position(), f.wanted(), LayerBit(0), TriggerQuery::Ignore));
    f.w.Steps(50);
    if (c.stops) {
      ExpectNear(f.cam->position(), Vec3(0, 2 * 3.75 / 6, -3.75), 1e-6);
      EXPECT_LT(f.lookError(), 0.5);
    } else {
      ExpectNear(f.cam->position(), f.wanted(), 1e-6);
    }
  }
}

TEST(CameraSmoothFollow, WithoutATargetItStaysPutKeepsItsValuesAndWarnsOnce) {
  struct Case {
    const char* what;
    bool targetAtEnable;
    bool targetDestroyed;
  };
  for (const Case& c : {Case{"no target when enabled", false, false}, Case{"target destroyed", true, true}}) {
    SCOPED_TRACE(c.what);
    FollowSetup setup;
    setup.withTarget = c.targetAtEnable;
    FollowWorld f(setup);
    f.w.Steps(10);
    if (c.targetDestroyed) {
      f.w.engine().Destroy(&f.target->gameObject());
      f.w.Steps(1);
    }
    const Vec3 pos = f.cam->position();
    const Quat rot = f.cam->rotation();
    const double distance = f.follow->distance, height = f.follow->height, damping = f.follow->damping;
    f.w.Steps(100);
    ExpectNear(f.cam->position(), pos, 0);
    EXPECT_EQ(math::Angle(f.cam->rotation(), rot), 0);
    EXPECT_EQ(f.follow->distance, distance);
    EXPECT_EQ(f.follow->height, height);
    EXPECT_EQ(f.follow->damping, damping);
    EXPECT_EQ(f.follow->rotationDamping, 10);
    EXPECT_EQ(f.warnings(), 1u);
    EXPECT_TRUE(f.w.HasLog("target", LogLevel::Warn));
  }
}

TEST(CameraSmoothFollow, ATargetWithoutCamStatsIsFollowedWithTheCamerasOwnValuesAfterOneWarning) {
  FollowSetup setup;
  setup.withStats = false;
  FollowWorld f(setup);
  EXPECT_EQ(f.follow->followStats.get(), nullptr);
  EXPECT_EQ(f.follow->distance, 3);
  EXPECT_EQ(f.follow->height, 3);
  EXPECT_EQ(f.follow->damping, 5);
  EXPECT_EQ(f.follow->rotationDamping, 10);
  f.w.Steps(250);
  ExpectNear(f.cam->position(), f.target->TransformPoint(Vec3(0, 3, -3)), 1e-4);
  EXPECT_EQ(f.warnings(), 1u);
  EXPECT_TRUE(f.w.HasLog("no CamStats", LogLevel::Warn));
}

TEST(CameraSmoothFollow, ValuesThatAreNotNumbersHoldTheCameraWithOneWarning) {
  FollowWorld f;
  f.w.Steps(10);
  const Vec3 pos = f.cam->position();
  f.follow->damping = std::nan("");
  f.w.Steps(20);
  ExpectNear(f.cam->position(), pos, 0);
  EXPECT_EQ(f.warnings(), 1u);
  f.follow->damping = 4;
  f.w.Steps(1);
  EXPECT_TRUE(Finite(f.cam->position()));
  EXPECT_GT(math::Distance(f.cam->position(), pos), 0);
}

}  // namespace
}  // namespace lw::test
