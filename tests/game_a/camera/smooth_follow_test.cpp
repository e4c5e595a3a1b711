// The follow camera on an open yard: an anchor at (0, 2, 0) facing +z with its framing record,
// a camera starting 10 units off to the side; a wall can be put across the line behind it.

#include "game_a/camera/smooth_follow.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::KAVO_CameraSmoothFollow;
using game_a::KAVO_CamStats;

struct Follow {
  PhysicsWorld w;
  GameObject* anchor = nullptr;
  GameObject* cam = nullptr;
  KAVO_CameraSmoothFollow* follow = nullptr;

  explicit Follow(bool withTarget = true, bool wall = false) {
    w.Build([&](Scene& s) {
      GameObject& vehicle = Place(s, "Vehicle", {0, 0, 0});
      AddBox(vehicle, {2, 2, 4}).center = {0, 1, 0};
      vehicle.AddComponent<Rigidbody>().isKinematic = true;
      anchor = &Place(s, "Anchor", {0, 2, 0}, &vehicle);
      auto& stats = anchor->AddComponent<KAVO_CamStats>();
      stats.distance = 6;
      stats.height = 2;
      stats.heightDamping = 5;
      stats.rotationDamping = 99;  // not taken
      if (wall) AddBox(Place(s, "Wall", {0, 3, -3}), {10, 10, 0.5});
      cam = &Place(s, "Camera", {10, 2, 0});
      follow = &cam->AddComponent<KAVO_CameraSmoothFollow>();
      follow->SetEnabled(false);
    });
    if (withTarget) follow->target = anchor;
    follow->SetEnabled(true);
  }
  Vec3 wanted() const { return anchor->transform().TransformPoint({0, follow->height, (follow->followBehind ? -1 : 1) * follow->distance}); }
  Vec3 at() const { return cam->transform().position(); }
};

TEST(KavoFollowCamera, EnablingTakesTheAnchorsDistanceHeightAndHeightDampingButNotItsRotationDamping) {
  Follow f;
  EXPECT_EQ(f.follow->followStats.get(), f.anchor->GetComponent<KAVO_CamStats>());
  EXPECT_EQ(f.follow->distance, 6);
  EXPECT_EQ(f.follow->height, 2);
  EXPECT_EQ(f.follow->damping, 5);
  EXPECT_EQ(f.follow->rotationDamping, 10);
}

TEST(KavoFollowCamera, AtDampingFiveItClosesTenPercentOfTheGapEachStepAndAFactorOfOneJumps) {
  struct Case {
    const char* name;
    double damping;
    double share;  // of the gap closed in one 0.02 s step: clamp(0.02 x damping, 0, 1)
  };
  for (const Case& c : {Case{"damping 5", 5, 0.1}, Case{"damping 50: a whole step's worth", 50, 1},
                        Case{"damping 500: clamped", 500, 1}}) {
    SCOPED_TRACE(c.name);
    Follow f;
    f.follow->damping = c.damping;
    f.w.Steps(1);
    const double gap = math::Distance(f.at(), f.wanted());
    f.w.Steps(1);
    EXPECT_NEAR(math::Distance(f.at(), f.wanted()), gap * (1 - c.share), 1e-6);
  }
}

TEST(KavoFollowCamera, InFrontOfTheAnchorItLeadsAndLooksBack) {
  Follow f;
  f.follow->followBehind = false;
  f.follow->smoothRotation = false;
  f.w.Steps(200);
  EXPECT_NEAR(math::Distance(f.at(), Vec3(0, 4, 6)), 0, 1e-3);
  EXPECT_LT(f.cam->transform().forward().z, -0.9);
}

TEST(KavoFollowCamera, AWallBehindTheAnchorPutsTheCameraOnItsSurfaceAtOnce) {
  Follow f(true, true);
  f.w.Steps(1);
  // The line from (0, 2, 0) to the wanted (0, 4, -6) meets the wall's face at z = -2.75.
  EXPECT_NEAR(f.at().z, -2.75, 1e-3);
  EXPECT_NEAR(f.at().y, 2 + 2 * 2.75 / 6, 1e-3);
}

TEST(KavoFollowCamera, ItRollsWithTheAnchor) {
  Follow f;
  f.follow->smoothRotation = false;
  f.anchor->transform().SetLocalEulerAngles({0, 0, 30});
  f.w.Steps(200);
  const Vec3 up = f.cam->transform().up();
  const Vec3 anchorUp = f.anchor->transform().up();
  // Up is the anchor's up made square to the view, which looks down on the anchor a little.
  EXPECT_GT(math::Dot(up, anchorUp), 0.9);
  EXPECT_GT(std::abs(up.x), 0.4);
}

TEST(KavoFollowCamera, WithNoTargetOrAClearedOneTheCameraStaysPut) {
  Follow none(false);
  none.w.Steps(10);
  EXPECT_EQ(none.at(), Vec3(10, 2, 0));
  EXPECT_EQ(none.follow->followStats.get(), nullptr);

  Follow f;
  f.w.Steps(5);
  f.follow->target = nullptr;
  const Vec3 frozen = f.at();
  const Quat turned = f.cam->transform().rotation();
  f.w.Steps(10);
  EXPECT_EQ(f.at(), frozen);
  EXPECT_EQ(f.cam->transform().rotation(), turned);
}

}  // namespace
}  // namespace lw::test
