// The standard follow script: a camera trailing a target that faces +x.

#include "platform/packages/smooth_follow.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

// Yaw 90 faces the target along +x, so behind it is -x: (5 - 8, 1 + 3, 5) gives (-3, 4, 5). The
// camera starts 10 units off to the side and has ten seconds to swing round.
TEST(SmoothFollow, SettlesBehindAndAboveItsTargetLookingAtItAndHoldsStillWithout) {
  TestWorld w(1, 0.02);
  GameObject* target = nullptr;
  SmoothFollow* follow = nullptr;
  w.Build([&](Scene& s) {
    target = &s.CreateObject("Target");
    target->transform().SetPosition({5, 1, 5});
    target->transform().SetEulerAngles({0, 90, 0});
    GameObject& cam = s.CreateObject("Camera");
    cam.transform().SetPosition({5, 1, -5});
    follow = &cam.AddComponent<SmoothFollow>();
    follow->target = &target->transform();
    follow->distance = 8;
    follow->height = 3;
  });
  w.run(10);
  const Vec3 at = follow->transform().position();
  EXPECT_NEAR(math::Distance(at, Vec3(-3, 4, 5)), 0, 0.05);
  EXPECT_GT(math::Dot(follow->transform().forward(), math::Normalized(Vec3(5, 1, 5) - at)), 0.999);

  // With no target the camera must not drift, so its place is compared exactly.
  follow->target = nullptr;
  w.run(1);
  EXPECT_EQ(follow->transform().position(), at);
  follow->target = &target->transform();
  // A bad distance holds the camera where it is and is reported, so no NaN reaches its position.
  follow->distance = std::nan("");
  w.run(1);
  EXPECT_EQ(follow->transform().position(), at);
  EXPECT_TRUE(w.HasLog("not a number", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
