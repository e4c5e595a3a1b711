// The vehicle camera: the chase view's smoothing the shorter way round and its pull-in at walls,
// the fixed views and their cycling by C and the hub, and the rear look-at helper.

#include "game_b/camera/vehicle_camera.h"

#include "game_b/vehicles/game_control.h"
#include "game_b/world/ai_controller.h"
#include "platform/input/input.h"
#include "support/physics_testing.h"

#include <memory>
#include <vector>

namespace lw::test {
namespace {

using game_b::PELMO_VehicleCamera;

// A target at the origin, the camera with `views` fixed views, frames of 0.02 s.
struct Cam {
  // Build fills the scene first and the single step afterwards lets the components start, so a
  // test begins with a running camera. Without hub, control stays null and must not be used.
  explicit Cam(int views = 0, bool hub = false) {
    input = &world.engine().AddSubsystem(std::make_unique<Input>(world.engine()));
    world.Build([&](Scene& s) {
      target = &Place(s, "Car", {0, 0, 0}).transform();
      GameObject& c = Place(s, "Main Camera", {0, 1, -5});
      cam = &c.AddComponent<PELMO_VehicleCamera>();
      cam->target = target;
      cam->smooth = 0.3;
      // The views are children of the target and differ in place and turn: three views have x 0,
      // 0.5, 1 and yaw 30, 60, 90, so taking the wrong one shows.
      for (int i = 0; i < views; ++i) {
        GameObject& v = Place(s, "View", {0.5 * i, 1.2, 1}, &target->gameObject());
        v.transform().SetLocalEulerAngles({10, 30.0 * (i + 1), 0});
        cam->cameraSwitchView.emplace_back(&v.transform());
      }
      if (hub) {
        auto& traffic = s.CreateObject("AIController").AddComponent<game_b::PELMO_AIContoller>();
        traffic.vehicleCamera = cam;
        control = &s.CreateObject("GameControl").AddComponent<game_b::PELMO_GameControl>();
      }
    });
    world.step(1);
  }
  // The release gets a frame of its own, so the next call feeds a fresh press and not a key still
  // held.
  void PressC() {
    input->FeedKey("C", true);
    world.step(1);
    input->FeedKey("C", false);
    world.step(1);
  }
  PhysicsWorld world;
  Input* input = nullptr;
  Transform* target = nullptr;
  PELMO_VehicleCamera* cam = nullptr;
  game_b::PELMO_GameControl* control = nullptr;
};

TEST(VehicleCamera, CKeyAndTheHubCycleThroughTheFixedViewsAndBackToTheChaseView) {
  struct Case {
    int views;
    std::vector<int> switches;
  };
  // Switch 0 is the chase view and n is the fixed view n. With three views, five presses give 1,
  // 2, 3, 0, 1; with none the value stays 0.
  const Case cases[] = {{0, {0, 0, 0}}, {1, {1, 0, 1}}, {3, {1, 2, 3, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.views);
    // Key and hub each drive a camera in a world of their own, so that neither advances the
    // other's Switch.
    Cam byKey(c.views), byHub(c.views, true);
    ASSERT_EQ(byHub.control->vehicleCamera.get(), byHub.cam) << "the hub takes the traffic manager's camera";
    for (size_t i = 0; i < c.switches.size(); ++i) {
      byKey.PressC();
      byHub.control->CameraSwitch();
      EXPECT_EQ(byKey.cam->Switch, c.switches[i]) << i;
      EXPECT_EQ(byHub.cam->Switch, c.switches[i]) << i;
    }
  }
}

TEST(VehicleCamera, CameraSwitchWithoutAVehicleCameraDoesNothing) {
  Cam c(2, true);
  c.control->vehicleCamera = nullptr;
  c.control->CameraSwitch();
  EXPECT_EQ(c.cam->Switch, 0);
  EXPECT_TRUE(c.world.HasLog("CameraSwitch ignored", LogLevel::Info));
}

TEST(VehicleCamera, AFixedViewIsTakenAtOnceInPositionAndSmoothlyInOrientation) {
  Cam c(2);
  c.cam->Switch = 2;
  c.world.step(1);
  // Switch counts from one and the list from zero, so Switch 2 is element 1, with pitch 10 and yaw
  // 60.
  const Transform& view = *c.cam->cameraSwitchView[1];
  EXPECT_LT(math::Distance(c.cam->transform().position(), view.position()), 1e-12);
  const double first = math::Angle(c.cam->transform().rotation(), view.rotation());
  EXPECT_GT(first, 1) << "the turn is smoothed, not jumped";
  c.world.run(3);
  EXPECT_LT(math::Angle(c.cam->transform().rotation(), view.rotation()), 0.01);
}

TEST(VehicleCamera, ASwitchPastTheViewListFallsBackToTheChaseView) {
  Cam c(3);
  // The value was valid for three views; after the resize it points past the single one left.
  c.cam->Switch = 3;
  c.cam->cameraSwitchView.resize(1);  // the next vehicle has fewer views
  c.world.step(1);
  EXPECT_EQ(c.cam->Switch, 0);
  c.cam->Switch = 1;
  // Here the index is in range but the entry is null, which must end in the chase view as well.
  c.cam->cameraSwitchView[0] = nullptr;  // a view that has gone
  c.world.step(1);
  EXPECT_EQ(c.cam->Switch, 0);
}

TEST(VehicleCamera, TheChaseViewTurnsThroughNorthTheShortWay) {
  struct Case {
    double from, to;
  };
  const Case cases[] = {{350, 10}, {10, 350}, {179, 181}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.from);
    Cam c;
    // Without the pitch offset and with a level target, only yaw changes and the y angle can be
    // read directly.
    c.cam->Angle = 0;
    c.cam->transform().SetEulerAngles({0, k.from, 0});
    c.target->SetEulerAngles({0, k.to, 0});
    double worst = 0;
    for (int i = 0; i < 150; ++i) {
      c.world.step(1);
      // The largest distance from the starting yaw is kept over all 150 frames. From 350 to 10 the
      // short way gives at most 20; the long way would pass through 180.
      worst = std::max(worst, std::abs(math::DeltaAngle(k.from, c.cam->transform().eulerAngles().y)));
    }
    EXPECT_LT(worst, 20.001) << "never more than the 20 degrees between them from the start";
    EXPECT_NEAR(math::DeltaAngle(c.cam->transform().eulerAngles().y, k.to), 0, 0.1);
  }
}

TEST(VehicleCamera, TheChaseViewSitsBehindAndAboveAndPullsInAtAWallOnItsMaskOnly) {
  struct Case {
    bool wall;
    LayerMask mask;
    double expected;  // distance from the pivot
  };
  // The wall is centred at z = -3 and 0.5 deep, so its near face is 2.75 from the pivot. A mask of
  // 0 or of layer 5 leaves the wall out, and the full distance of 5 remains.
  const Case cases[] = {{false, LayerBit(0), 5}, {true, LayerBit(0), 3 - 0.25}, {true, 0, 5}, {true, LayerBit(5), 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.wall << " " << k.mask);
    Cam c;
    c.cam->Angle = 0;
    c.cam->lineOfSightMask = k.mask;
    c.cam->transform().SetEulerAngles({0, 0, 0});
    if (k.wall) {
      GameObject& wall = Place(c.world.scene(), "Wall", {0, 1, -3});
      AddBox(wall, {6, 6, 0.5});
    }
    c.world.run(0.5);
    // Distance is measured from a point height above the target, not from the target's origin.
    const Vec3 pivot{0, c.cam->height, 0};
    EXPECT_NEAR(math::Distance(c.cam->transform().position(), pivot), k.expected, 1e-6);
    EXPECT_LT(c.cam->transform().position().z, 0) << "behind the target";
  }
}

TEST(VehicleCamera, PitchFollowsTheTargetPlusTheAngleAndNoTargetLeavesTheCameraStill) {
  Cam c;
  c.world.run(3);
  EXPECT_NEAR(math::DeltaAngle(0, c.cam->transform().eulerAngles().x), 20, 0.01);
  c.cam->target = nullptr;
  // Taken after the target is cleared; the comparison 25 frames later is exact, so not even a rest
  // of smoothing may move the camera.
  const Vec3 before = c.cam->transform().position();
  c.world.run(0.5);
  EXPECT_EQ(c.cam->transform().position(), before);
  EXPECT_TRUE(c.world.HasLog("has no target", LogLevel::Warn));
}

TEST(RearLookAt, AimsAlongTheOffsetFromItsSiblingTarget) {
  PhysicsWorld w;
  game_b::PELMO_RearLookAt* look = nullptr;
  Transform* self = nullptr;
  w.Build([&](Scene& s) {
    GameObject& root = Place(s, "Model", {5, 0, 5});
    // The parent is moved and turned so that a result worked out in world space would differ from
    // one in the parent's space.
    root.transform().SetEulerAngles({0, 90, 0});
    GameObject& t = Place(s, "Target", {0, 0, 0}, &root);
    t.transform().SetLocalPosition({0, 0, -2});
    GameObject& o = Place(s, "Part", {0, 0, 0}, &root);
    o.transform().SetLocalPosition({0, 0, 1});
    look = &o.AddComponent<game_b::PELMO_RearLookAt>();
    look->target = &t.transform();
    look->position = {3, 0, 0};
    self = &o.transform();
  });
  w.step(2);
  const Vec3 f = math::Rotate(self->localRotation(), kVecForward);
  // In the parent's space the part lies (0, 0, 3) from its target, and adding position (3, 0, 0)
  // gives (3, 0, 3), a yaw of 45 degrees.
  const Vec3 want = math::Normalized(Vec3{3, 0, 3});
  EXPECT_LT(math::Distance(f, want), 1e-9);
}

}  // namespace
}  // namespace lw::test
