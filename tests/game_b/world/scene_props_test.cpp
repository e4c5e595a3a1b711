// Game B's small scene props, each on a bare object of a headless world with input.

#include "game_b/world/scene_props.h"

#include "platform/animation/animator.h"
#include "platform/input/input.h"
#include "support/app_fixture.h"
#include "support/physics_testing.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

using game_b::FP_Shooting;
using game_b::PELMO_ShakeObject;
using game_b::PELMO_translateNow;

// Loads an empty scene and steps it once, so each test adds its props to a world that is already
// running.
struct PropWorld : AppWorld {
  PropWorld() : AppWorld(Scenes()) {
    loader->StartWith("Props");
    world.step(1);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Props", [](Scene&) {});
    return list;
  }
  GameObject& Make(const char* name, const Vec3& at = {0, 0, 0}) { return Place(world.scene(), name, at); }
};

TEST(ShakeObject, TheDefaultTimerShakesExactlyOneFrameAndAPausedFrameSkips) {
  PropWorld w;
  GameObject& o = w.Make("Cam", {1, 2, 3});
  o.AddComponent<PELMO_ShakeObject>().shakeAmount = 0.5;
  w.world.step(1);  // timer 0: one shake
  const Vec3 once = o.transform().position();
  EXPECT_GT(math::Distance(once, {1, 2, 3}), 0);
  EXPECT_EQ(once.z, 3);  // x and y only
  // The timer has run out, so nothing moves any more. The object keeps its shaken position and is
  // not put back to where it started.
  w.world.step(5);
  EXPECT_EQ(o.transform().position(), once);

  // The second argument is the duration: the check below finds it in shakeTimer, untouched by the
  // five frames at time scale 0.
  o.GetComponent<PELMO_ShakeObject>()->ShakeCamera(0.5f, 1.0f);
  w.engine().time().SetTimeScale(0);
  w.world.step(5);
  EXPECT_EQ(o.transform().position(), once);
  EXPECT_EQ(o.GetComponent<PELMO_ShakeObject>()->shakeTimer, 1.0);
  w.engine().time().SetTimeScale(1);
  w.world.step(3);
  EXPECT_NE(o.transform().position(), once);
}

TEST(TranslateNow, ReachesItsEndPointAfterTargetTimeAndStaysOrAtOnceWithoutTime) {
  struct Case {
    double targetTime;
    double reachedBy;  // seconds after start
  };
  // Zero and a negative time both mean no travel: the object must be at its end point after a
  // single frame.
  for (const Case& c : {Case{2, 2.0}, Case{0, 0.0}, Case{-1, 0.0}}) {
    SCOPED_TRACE(c.targetTime);
    PropWorld w;
    GameObject& o = w.Make("Mover", {4, 0, 0});
    o.transform().SetEulerAngles({0, 90, 0});  // forward is +x: the end point is (10, 0, 0)
    o.AddComponent<PELMO_translateNow>().targetTime = c.targetTime;
    const Vec3 end{10, 0, 0};
    if (c.reachedBy > 0) {
      // For 2 s this is 110 frames, ten short of the end, where a gap must still be seen. The 12
      // frames that follow pass the 120 mark with two to spare.
      w.world.step(static_cast<int>(c.reachedBy * 60) - 10);
      EXPECT_GT(math::Distance(o.transform().position(), end), 0.05);
      w.world.step(12);
    } else {
      w.world.step(1);
    }
    EXPECT_NEAR(math::Distance(o.transform().position(), end), 0, 1e-9);
    // Another second shows that the mover holds its end point and does not run past it.
    w.world.step(60);
    EXPECT_NEAR(math::Distance(o.transform().position(), end), 0, 1e-9);
  }
}

TEST(FPShooting, HoldingThePointerCopiesACartridgeEverySlownessAndEachCopyGoes) {
  PropWorld w;
  GameObject& spawn = w.Make("Spawn", {0, 1, 0});
  GameObject& gun = w.Make("Gun");
  auto& f = gun.AddComponent<FP_Shooting>();
  f.ShootingSlowness = 0.5;
  f.cardridgeLifetime = 1;
  f.SpawnPositionCar = &spawn;
  int made = 0;
  // The builder counts into a local variable by reference, so the prefab must not be used after
  // this test's scope ends.
  f.Cardridge = Prefab{"Cardridge", [&made](Scene& s) -> GameObject& {
                         ++made;
                         return s.CreateObject("Cardridge");
                       }};
  w.world.step(30);
  EXPECT_EQ(made, 0);  // nothing without a press
  w.services.input->FeedMouseButton(0, true);
  w.world.step(60);  // one second held: at 0, 0.5 (and the press frame)
  w.services.input->FeedMouseButton(0, false);
  EXPECT_EQ(made, 2);
  const GameObject* copy = w.Find("Cardridge");
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->transform().position().x, 1, 1e-9);  // one unit to the spawn's right
  // A second and a half is longer than the lifetime of 1 s, so even the later of the two copies
  // has run out.
  w.world.step(90);
  EXPECT_EQ(w.Find("Cardridge"), nullptr);  // each copy removed itself

  // Switched off in the middle of its wait: switched on again, it is free to fire.
  w.services.input->FeedMouseButton(0, true);
  w.world.step(2);
  EXPECT_TRUE(f.beingHandled);
  gun.SetActive(false);
  // Switching off cuts the wait short, and nothing would be left to clear beingHandled afterwards.
  // It has to be reset by the switch itself, or the gun could never fire again.
  gun.SetActive(true);
  EXPECT_FALSE(f.beingHandled);
  w.world.step(1);
  // Two from the first hold, one from the new press and one after switching on again, with the
  // pointer still held.
  EXPECT_EQ(made, 4);
}

TEST(TimeScaleTrigger, ThePlayerEnteringPutsTimeBackToOne) {
  for (const char* tag : {"Player", "Untagged"}) {
    SCOPED_TRACE(tag);
    PropWorld w;
    GameObject& zone = w.Make("Zone");
    AddBox(zone, {2, 2, 2}).isTrigger = true;
    zone.AddComponent<game_b::playertimescale>();
    // Any value other than 1 would do: the player's entry must change it, and the untagged comer
    // must leave it as it is.
    w.engine().time().SetTimeScale(0.25);
    GameObject& comer = w.Make("Comer", {0, 0, 0});
    comer.SetTag(tag);
    AddBox(comer, {0.5, 0.5, 0.5});
    AddBody(comer, true);
    w.world.step(20);  // a few physics steps at the slow time
    EXPECT_EQ(w.engine().time().timeScale(), std::string_view(tag) == "Player" ? 1 : 0.25);
  }
}

// Built once and shared by the figure tests. It has a single state and no transitions, so nothing
// uses up the "Turn" trigger and the tests can read the parameters just as the scripts set them.
AnimatorControllerPtr FigureController() {
  static const AnimatorControllerPtr c = [] {
    auto a = std::make_shared<AnimatorController>("TestFigure");
    a->AddBool("Walk");
    a->AddBool("stop");
    a->AddTrigger("Turn");
    a->AddLayer("Base Layer").AddState("Idle", 1, true, PoseId::Idle);
    return a;
  }();
  return c;
}

TEST(ScriptedFigures, TheWalkerTurnsAtTurnAfterAndStopsAtStopAfter) {
  PropWorld w;
  GameObject& o = w.Make("Walker");
  Animator& anim = o.AddComponent<Animator>();
  anim.controller = FigureController();
  auto& t = o.AddComponent<game_b::Turn180>();
  t.turnAfter = 1;
  t.stopAfter = 2;
  w.world.step(1);
  EXPECT_TRUE(anim.GetBool("Walk"));
  EXPECT_FALSE(anim.GetBool("Turn"));
  // With the first step this makes 61 frames, one past the turn at 1 s. The turn is then no longer
  // scheduled, while the stop at 2 s still is.
  w.world.step(60);  // the trigger is set in the frame its time comes
  EXPECT_TRUE(t.IsScheduled("Stop"));
  EXPECT_FALSE(t.IsScheduled("Turn"));
  EXPECT_TRUE(anim.GetBool("Walk"));
  // 122 frames in all, just past the 120 at which the walk ends.
  w.world.step(61);
  EXPECT_FALSE(anim.GetBool("Walk"));
}

TEST(ScriptedFigures, AFigureStopsForACarstopAndIsGoneFourSecondsLater) {
  for (const char* tag : {"carstop", "Untagged"}) {
    SCOPED_TRACE(tag);
    PropWorld w;
    GameObject& fig = w.Make("Figure");
    AddBox(fig, {2, 2, 2}).isTrigger = true;
    Animator& anim = fig.AddComponent<Animator>();
    anim.controller = FigureController();
    fig.AddComponent<game_b::stopAnim>();
    // Made at the origin like the figure, so the two boxes overlap from the start and nothing has
    // to drive in.
    GameObject& car = w.Make("Car");
    car.SetTag(tag);
    AddBox(car, {1, 1, 1});
    AddBody(car, true);
    const bool stops = std::string_view(tag) == "carstop";
    w.world.step(5);
    EXPECT_EQ(anim.GetBool("stop"), stops);
    // This brings the total to 235 frames. The stop fell within the first five, so four seconds of
    // 240 frames end between 241 and 245, inside the ten frames stepped next.
    w.world.step(60 * 4 - 10);
    EXPECT_TRUE(fig.activeSelf());
    w.world.step(10);
    EXPECT_EQ(fig.activeSelf(), !stops);
  }
}

}  // namespace
}  // namespace lw::test
