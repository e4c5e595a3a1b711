// Game B's traffic vehicles as the content sets them up: what their driver's probes see from
// where they start and how they spread. A post touching the front bumper blocks the driver, and a
// vehicle standing right behind another gets no sideways pull from it (the pull that took queued
// cars up the kerb and into the corners' lamp posts when the queue moved off).

#include "content/common/figures.h"
#include "content/game_b/traffic.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::test {
namespace {

using game_b::PELMO_AIVehicle;

struct Obstacle {
  const char* name;
  Vec3 centre;  // relative to the car's centre on the ground, the car facing +z
  Vec3 size;
  bool blocks;  // the driver goes into its blocked mode (wait, then back up)
  bool noPull;  // left and right probes see it alike, so their avoidance terms cancel
};

TEST(TrafficVehicles, TheProbesSeeWhatTouchesTheBumperAndPullNoWayFromACarRightAhead) {
  // The hatchback is 3.9 long and 1.75 wide: its bumper is 1.95 ahead of its centre.
  const Obstacle cases[] = {
      {"a lamp post touching the bumper", {0, 1, 2.05}, {0.16, 2, 0.16}, true, false},
      {"a stopped car 3 ahead of the bumper", {0, 0.9, 1.95 + 3 + 1.95}, {1.75, 1.35, 3.9}, true, true},
  };
  for (const Obstacle& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld w;
    w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
    PELMO_AIVehicle* ai = nullptr;
    w.Build([&](Scene& s) {
      GameObject& ground = content::MakeShape(s, "Ground", PrimitiveMesh::Box, {0, -0.5, 0}, {60, 1, 60}, {}, nullptr);
      ground.AddComponent<BoxCollider>();
      ground.SetTag("street");
      GameObject& o = content::MakeShape(s, "Obstacle", PrimitiveMesh::Box, c.centre, c.size, {}, nullptr);
      o.SetLayer(30);
      o.AddComponent<BoxCollider>();
      GameObject& car = content::BuildTrafficVehicle(s, content::TrafficKind::Hatchback, {0, 0, 0}, 0);
      ai = car.GetComponent<PELMO_AIVehicle>();
    });
    ASSERT_TRUE(ai);
    w.run(1);
    EXPECT_EQ(ai->RearGear, c.blocks);
    if (c.noPull) {
      EXPECT_LT(std::abs(ai->raycastSteer), 1);
    }
  }
}

// A car that rides over a traffic motorbike presses it into the street; once the car is gone the
// motorbike must stand back up on its wheels. Its frame used to reach less far down than its
// wheels' hubs, so pressed until the frame lay on the street the hubs were under the surface, the
// wheels found no ground, and the downward push of a bike in the air held it there for good.
TEST(TrafficVehicles, AMotorbikePressedIntoTheStreetGetsBackOnItsWheels) {
  const double pressedHeights[] = {0.3, 0.2, 0.16};  // the bike's root above the street (0.55 at rest)
  for (const double y : pressedHeights) {
    SCOPED_TRACE(y);
    TestWorld w;
    w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
    GameObject* bike = nullptr;
    w.Build([&](Scene& s) {
      GameObject& ground = content::MakeShape(s, "Ground", PrimitiveMesh::Box, {0, -0.5, 0}, {60, 1, 60}, {}, nullptr);
      ground.AddComponent<BoxCollider>();
      ground.SetTag("street");
      bike = &content::BuildTrafficVehicle(s, content::TrafficKind::Motorbike, {0, 0, 0}, 0);
    });
    ASSERT_TRUE(bike);
    w.run(1);
    bike->transform().SetPosition({0, y, 0});
    bike->GetComponent<Rigidbody>()->SetVelocity(kVecZero);
    w.run(2);
    EXPECT_GT(bike->transform().position().y, 0.45);
  }
}

}  // namespace
}  // namespace lw::test
