// Game B's input hub: the keyboard mirror of the touch driving values, the boarding debounce
// countdown, the operations the on-screen controls call by name, and the shared values living
// and dying with their scene.

#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "support/test_world.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

using game_b::PELMO_GameControl;

// A scene with one hub and the engine's input, frames of 1/8 s (exact in binary).
struct Hub {
  // Adds the input subsystem before building the scene, since the hub reads its keys from it.
  // Tests get the shared values through values(), which asks the engine on each call, so they also
  // see the values of a scene built later.
  explicit Hub(double dt = 0.125) : world(1, dt) {
    input = &world.engine().AddSubsystem(std::make_unique<Input>(world.engine()));
    Build();
    world.step(1);  // the first frame has no elapsed time
  }
  // Can be called again to load another scene; the hub pointer then refers to the new scene's hub
  // and the old one must no longer be used.
  void Build(const char* name = "Gameplay") {
    world.Build([this](Scene& s) { hub = &s.CreateObject("GameControl").AddComponent<PELMO_GameControl>(); },
                name);
  }
  PELMO_GameControl::SharedValues& values() { return PELMO_GameControl::Shared(world.engine()); }

  TestWorld world;
  Input* input = nullptr;
  PELMO_GameControl* hub = nullptr;
};

struct KeyFrame {
  std::vector<std::pair<const char*, bool>> keys;  // fed before the frame: key, down
  double accelFwd, accelBack, steerAmount;
};

TEST(GameControl, KeyboardMirrorsThePedalsAndSteeringOnPressAndReleaseEdges) {
  // The entries run in order on one hub, so each expects what the earlier ones left behind.
  // Holding A while D is released gives 0 and not -1, because a release writes zero whatever else
  // is down.
  const std::vector<KeyFrame> frames = {
      {{{"W", true}, {"S", true}}, 1, -1, 0},  // both pedals in one frame
      {{{"W", false}}, 0, -1, 0},              // releasing W alone keeps the reverse
      {{}, 0, -1, 0},                          // holding writes nothing new
      {{{"S", false}}, 0, 0, 0},
      {{{"D", true}, {"A", true}}, 0, 0, -1},  // A is handled after D
      {{{"D", false}}, 0, 0, 0},               // D's release clears even while A is held
      {{{"A", false}}, 0, 0, 0},
      {{{"D", true}}, 0, 0, 1},
      {{{"A", true}}, 0, 0, -1},
      {{{"A", false}}, 0, 0, 0},
  };
  Hub h;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (const auto& [key, down] : frames[i].keys) h.input->FeedKey(key, down);
    // One frame per entry: keys fed together count as pressed in the same frame.
    h.world.step(1);
    const auto& v = h.values();
    EXPECT_EQ(v.accelFwd, frames[i].accelFwd) << "frame " << i;
    EXPECT_EQ(v.accelBack, frames[i].accelBack) << "frame " << i;
    EXPECT_EQ(v.steerAmount, frames[i].steerAmount) << "frame " << i;
  }
}

TEST(GameControl, DrivingTimerCountsDownInScaledTimeAndStaysAtZero) {
  Hub h;
  h.hub->drivingTimer = 1.5;
  // 11 frames take off 1.375, leaving 0.125; the next frame lands on 0, and ten more must not push
  // it below.
  h.world.step(11);
  EXPECT_DOUBLE_EQ(h.hub->drivingTimer, 0.125);
  h.world.step(1);
  EXPECT_EQ(h.hub->drivingTimer, 0);
  h.world.step(10);
  EXPECT_EQ(h.hub->drivingTimer, 0);

  h.hub->drivingTimer = 1.5;
  // With time stopped, 20 frames must leave the timer as it was, so a paused game also pauses the
  // debounce.
  h.world.engine().time().SetTimeScale(0);
  h.world.step(20);
  EXPECT_EQ(h.hub->drivingTimer, 1.5);
  h.world.engine().time().SetTimeScale(0.5);
  h.world.step(12);  // 1.5 s of real time is 0.75 s of game time
  EXPECT_DOUBLE_EQ(h.hub->drivingTimer, 0.75);
}

TEST(GameControl, OperationsCalledByNameSetTheSharedValues) {
  struct Case {
    const char* op;
    MsgArg arg;
    double accelFwd, accelBack, steerAmount;
    bool brake, shift, jump;
  };
  // The amounts are exact as floats, so they can be compared for equality after being widened to
  // double. Kick and Punch must be accepted by name but change none of these values.
  const std::vector<Case> cases = {
      {"VehicleAccelForward", 0.75f, 0.75, 0, 0, false, false, false},
      {"VehicleAccelBack", -1.0f, 0, -1, 0, false, false, false},
      {"VehicleSteer", -0.5f, 0, 0, -0.5, false, false, false},
      {"VehicleHandBrake", true, 0, 0, 0, true, false, false},
      {"VehicleShift", true, 0, 0, 0, false, true, false},
      {"Jumping", {}, 0, 0, 0, false, false, true},
      {"Kick", {}, 0, 0, 0, false, false, false},
      {"Punch", {}, 0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    // A new hub for each case, so a value set by one operation cannot hide in the next.
    Hub h;
    ASSERT_TRUE(h.hub->CallOp(c.op, c.arg)) << c.op;
    const auto& v = h.values();
    EXPECT_EQ(v.accelFwd, c.accelFwd) << c.op;
    EXPECT_EQ(v.accelBack, c.accelBack) << c.op;
    EXPECT_EQ(v.steerAmount, c.steerAmount) << c.op;
    EXPECT_EQ(v.brake, c.brake) << c.op;
    EXPECT_EQ(v.shift, c.shift) << c.op;
    EXPECT_EQ(v.jump, c.jump) << c.op;
    // None of these operations may start or end a boarding request.
    EXPECT_FALSE(v.driving) << c.op;
  }
}

TEST(GameControl, ReleasingAHeldButtonWritesItsValueBack) {
  Hub h;
  // Both are set first, so the false values below come from the release and not from the start
  // state.
  h.hub->VehicleHandBrake(true);
  h.hub->VehicleShift(true);
  h.hub->VehicleHandBrake(false);
  h.hub->VehicleShift(false);
  EXPECT_FALSE(h.values().brake);
  EXPECT_FALSE(h.values().shift);
}

TEST(GameControl, NonFiniteAmountsAreRefusedWithAWarningAndTheLastValueKept) {
  Hub h;
  h.hub->VehicleSteer(0.5f);
  // The refused steering keeps the earlier 0.5, and the refused acceleration keeps its starting 0.
  // A NaN let through would spread into whatever is calculated from it.
  h.hub->VehicleSteer(std::numeric_limits<float>::quiet_NaN());
  h.hub->VehicleAccelForward(std::numeric_limits<float>::infinity());
  EXPECT_EQ(h.values().steerAmount, 0.5);
  EXPECT_EQ(h.values().accelFwd, 0);
  EXPECT_TRUE(h.world.HasLog("VehicleSteer ignores", LogLevel::Warn));
  EXPECT_TRUE(h.world.HasLog("VehicleAccelForward ignores", LogLevel::Warn));
}

TEST(GameControl, EachSceneStartsWithItsOwnHubAndZeroedValues) {
  Hub h;
  PELMO_GameControl* first = h.hub;
  EXPECT_EQ(h.values().manager.get(), first);
  // Fills several of the shared values, so that the zeros after the next build show a real reset.
  h.hub->VehicleAccelForward(1);
  h.hub->VehicleSteer(-1);
  h.hub->VehicleShift(true);
  h.hub->Jumping();
  h.values().driving = true;

  // Loads a second scene on the same engine, where values kept from the first would show up.
  h.Build("Gameplay again");
  ASSERT_NE(h.hub, nullptr);
  const auto& v = h.values();
  EXPECT_EQ(v.manager.get(), h.hub);
  EXPECT_EQ(v.accelFwd, 0);
  EXPECT_EQ(v.accelBack, 0);
  EXPECT_EQ(v.steerAmount, 0);
  EXPECT_FALSE(v.shift);
  EXPECT_FALSE(v.brake);
  EXPECT_FALSE(v.driving);
  EXPECT_FALSE(v.jump);

  // A scene without a hub must not keep a manager from the scene before.
  h.world.Build([](Scene& s) { s.CreateObject("Menu"); }, "No hub");
  EXPECT_FALSE(h.values().manager);
}

TEST(GameControl, DestroyingTheHubClearsManagerOnlyWhenItIsStillTheOne) {
  Hub h;
  // The second hub joins the same scene, and the one added last becomes the manager.
  GameObject& second = h.world.scene().CreateObject("SecondControl");
  auto& later = second.AddComponent<PELMO_GameControl>();
  ASSERT_EQ(h.values().manager.get(), &later);

  // Destroying the earlier hub must leave the manager alone, since it already points to the later
  // one. The step lets the destruction take place.
  h.world.engine().Destroy(&h.hub->gameObject());
  h.world.step(1);
  EXPECT_EQ(h.values().manager.get(), &later);

  h.world.engine().Destroy(&second);
  h.world.step(1);
  EXPECT_FALSE(h.values().manager);
  // A reference to a destroyed object also reads as empty, so the stored pointer is checked too:
  // the hub has to clear it, not just die.
  EXPECT_EQ(h.values().manager.anchorPtr(), nullptr);
}

}  // namespace
}  // namespace lw::test
