// Game B's vehicle props: a track belt's texture scrolls with the square of its vehicle's speed
// in the way the driver last chose, and the tank's cannon fires once per press with its cooldown.

#include "game_b/vehicles/vehicle_props.h"
#include "platform/audio/audio.h"
#include "platform/packages/virtual_buttons.h"
#include "support/physics_testing.h"

#include <cmath>
#include <limits>
#include <memory>

namespace lw::test {
namespace {

using game_b::PELMO_CraneChainMovement;
using game_b::PELMO_TankFireController;

// A vehicle body gliding at a set velocity (no gravity, no drag) with one belt under it.
struct Belt {
  PhysicsWorld w;
  Rigidbody* body = nullptr;
  MeshRenderer* mesh = nullptr;
  PELMO_CraneChainMovement* belt = nullptr;

  explicit Belt(bool withBody = true) {
    w.Build([&](Scene& s) {
      GameObject& vehicle = Place(s, "Vehicle", {0, 10, 0});
      if (withBody) {
        body = &AddBody(vehicle, false, false);
        AddBox(vehicle, {2, 1, 4});
      }
      GameObject& track = Place(s, "Track", {0, 10, 0}, &vehicle);
      mesh = &track.AddComponent<MeshRenderer>();
      belt = &track.AddComponent<PELMO_CraneChainMovement>();
      belt->beltMesh = mesh;
      belt->textureChangeSpeed = 0.01;
    });
    w.step(1);
  }
};

TEST(CraneChainMovement, ScrollsBySpeedSquaredPerFrameInTheChosenWayAboveACreep) {
  struct Case {
    const char* name;
    Vec3 velocity;
    int accelaration;
    double perFrame;  // expected change of the texture's x offset each frame
  };
  // v^2 must pass 0.5: 0.7 units/s (0.49) creeps, 0.72 (0.5184) scrolls by 0.01 x 0.5184.
  const Case cases[] = {
      {"creeping forward does not scroll", {0, 0, 0.7}, 1, 0},
      {"just above the creep scrolls", {0, 0, 0.72}, 1, -0.01 * 0.5184},
      {"forward at 2 scrolls by 0.04", {2, 0, 0}, 1, -0.04},
      {"four times as much at twice the speed", {0, 0, 4}, 1, -0.16},
      {"backward scrolls the other way", {0, 0, -2}, -1, 0.04},
      {"the way chosen, not the way moving", {0, 0, 2}, -1, 0.04},
      {"no way chosen yet never scrolls", {0, 0, 5}, 0, 0},
      {"an unknown way never scrolls", {0, 0, 5}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Belt b;
    b.belt->accelaration = c.accelaration;
    b.body->SetVelocity(c.velocity);
    const int frames = 5;
    b.w.step(frames);
    EXPECT_NEAR(b.mesh->material.textureOffset.x, frames * c.perFrame, 1e-6);
    EXPECT_EQ(b.mesh->material.textureOffset.y, 0);
  }
}

TEST(CraneChainMovement, UpAndDownChooseTheWay) {
  Belt b;
  b.body->SetVelocity({0, 0, 3});  // 0.09 a frame
  b.belt->AccelatorUp();
  b.w.step(2);
  EXPECT_NEAR(b.mesh->material.textureOffset.x, -0.18, 1e-6);
  b.belt->AccelatorDown();
  b.w.step(2);
  EXPECT_NEAR(b.mesh->material.textureOffset.x, 0, 1e-6);
}

TEST(CraneChainMovement, ABeltWhoseParentHasNoBodyStandsStillAndSaysSoOnce) {
  Belt b(false);
  b.belt->AccelatorUp();
  b.w.step(10);
  EXPECT_EQ(b.mesh->material.textureOffset.x, 0);
  size_t warnings = 0;
  for (const LogLine& l : b.w.logs) warnings += l.text.find("no rigid body on the parent") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

// A cannon on a tank with its muzzle ahead; the shells are plain objects named "Shell".
struct Cannon {
  TestWorld w{1, 0.05};
  VirtualButtons* buttons = nullptr;
  PELMO_TankFireController* fire = nullptr;
  Transform* muzzle = nullptr;

  explicit Cannon(bool withMuzzle = true) {
    buttons = &w.engine().AddSubsystem(std::make_unique<VirtualButtons>(w.engine()));
    w.Build([&](Scene& s) {
      GameObject& tank = s.CreateObject("Tank");
      tank.AddComponent<AudioSource>().playOnEnable = false;
      fire = &tank.AddComponent<PELMO_TankFireController>();
      fire->weaponAmmo = Prefab{"Shell", [](Scene& sc) -> GameObject& { return sc.CreateObject("Shell"); }};
      if (withMuzzle) {
        GameObject& m = s.CreateObject("Muzzle", &tank);
        m.transform().SetLocalPosition({0, 1.5, 4});
        m.transform().SetLocalEulerAngles({0, 30, 0});
        muzzle = &m.transform();
        fire->bulletSpawnPoint = muzzle;
      }
    });
  }
  int Shells() {
    int n = 0;
    w.scene().ForEachObject([&](GameObject& o) { n += o.name() == "Shell"; });
    return n;
  }
};

TEST(TankFireController, FiresOncePerPressAndNotBeforeTwiceTheRateHasPassed) {
  struct Event {
    double at;     // seconds of game time at the frame the change is seen
    bool press;    // press or release "FireMissile" before that frame
    int shells;    // shells made by then
  };
  // The default rate is 0.2 s: a shot needs the time past nextFireTime + 0.2, and each shot
  // leaves nextFireTime at its own time + 0.2, so the next waits until 0.4 s after it.
  const Event events[] = {
      {0.10, true, 0},   // before 0.2 s: too early even for the first shot
      {0.15, false, 0},
      {0.30, true, 1},   // fires; next possible after 0.7
      {1.00, false, 1},  // held for 0.7 s: still one shot
      {1.10, true, 2},   // a new press after the cooldown fires
      {1.15, false, 2},
      {1.20, true, 2},   // 0.1 s later: ignored (and not remembered)
      {1.25, false, 2},
      {1.55, true, 3},   // past 1.1 + 0.4
  };
  Cannon c;
  int run = 0;  // frames run so far; frame f starts at f x 0.05 s
  for (const Event& e : events) {
    const int target = static_cast<int>(std::lround(e.at / c.w.dt()));
    c.w.step(target - run);
    e.press ? c.buttons->Press(PELMO_TankFireController::kFireButton)
            : c.buttons->Release(PELMO_TankFireController::kFireButton);
    c.w.step(1);
    run = target + 1;
    EXPECT_EQ(c.Shells(), e.shells) << "at " << e.at;
  }
}

TEST(TankFireController, TheShellLeavesFromTheMuzzleFacingItsWay) {
  Cannon c;
  c.w.step(6);
  c.buttons->Press(PELMO_TankFireController::kFireButton);
  c.w.step(1);
  GameObject* shell = c.w.scene().Find("Shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_LT(math::Distance(shell->transform().position(), c.muzzle->position()), 1e-9);
  EXPECT_GT(std::abs(glm::dot(shell->transform().rotation(), c.muzzle->rotation())), 1 - 1e-9);
  EXPECT_NEAR(c.fire->nextFireTime, 0.3 + 0.2, 1e-9);  // the shot's time (frame 6) plus the rate
}

TEST(TankFireController, WithoutAMuzzleItFiresNothingAndSaysSoOnce) {
  Cannon c(false);
  for (int i = 0; i < 3; ++i) {
    c.w.step(12);
    c.buttons->Press(PELMO_TankFireController::kFireButton);
    c.w.step(1);
    c.buttons->Release(PELMO_TankFireController::kFireButton);
  }
  EXPECT_EQ(c.Shells(), 0);
  size_t warnings = 0;
  for (const LogLine& l : c.w.logs) warnings += l.text.find("no muzzle") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

}  // namespace
}  // namespace lw::test
