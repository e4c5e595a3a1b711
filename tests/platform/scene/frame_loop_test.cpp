// The order of calls within frames, scene builds, Instantiate and Destroy.

#include "support/test_world.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using ::testing::ElementsAre;

// Records a frame's phases, plus a scheduled call and a routine step, to show their place.
class PhaseOrder : public Behaviour {
  LW_BEHAVIOUR(PhaseOrder)
 public:
  // A plain pointer that the test sets right after AddComponent. That is early enough, because the
  // callbacks run only once the build function has returned.
  Recorder* rec = nullptr;
  void OnStart() override {
    rec->Add("OnStart");
    // A delay of 0 still does not run in the current frame. The call made in frame one shows up in
    // frame two, after OnFrame.
    ScheduleCall("Scheduled", 0);
    StartRoutine(Loop());
  }
  void OnAppPause(bool paused) override { rec->Add(paused ? "Pause" : "NotPaused"); }
  void OnPhysicsStep() override { rec->Add("OnPhysicsStep"); }
  void OnFrame() override { rec->Add("OnFrame"); }
  void OnAfterFrame() override { rec->Add("OnAfterFrame"); }
  void OnLabels() override { rec->Add("OnLabels"); }
  void Scheduled() { rec->Add("Scheduled"); }
  // The body runs inside StartRoutine up to the first co_await, so "Routine0" directly follows
  // "OnStart". The rest resumes in the next frame, after the scheduled call and before
  // OnAfterFrame.
  Routine Loop() {
    rec->Add("Routine0");
    co_await WaitFrame{};
    rec->Add("Routine1");
  }
  // ScheduleCall looks the method up by this string, so it must match the name used in OnStart.
  static void Describe(ClassBuilder<PhaseOrder>& c) { c.Op("Scheduled", &PhaseOrder::Scheduled); }
};

TEST(FrameLoop, PhasesOfOneFrameComeInOrder) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w(1, 0.02);  // one physics step per frame after the first
  w.Build([&](Scene& s) { s.CreateObject("A").AddComponent<PhaseOrder>().rec = &rec; });
  w.step(1);
  // There is no physics step here because no time has elapsed yet. The current pause state is
  // reported once, between the start and the first OnFrame.
  EXPECT_THAT(rec.events, ElementsAre("OnStart", "Routine0", "NotPaused", "OnFrame", "OnAfterFrame", "OnLabels"));
  rec.Clear();
  w.step(1);
  EXPECT_THAT(rec.events,
              ElementsAre("OnPhysicsStep", "OnFrame", "Scheduled", "Routine1", "OnAfterFrame", "OnLabels"));
}

TEST(FrameLoop, SceneBuildCreatesEverythingBeforeAnyEnableAndAnyStart) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  w.Build([&](Scene& s) {
    GameObject& a = s.CreateObject("A");
    a.AddComponent<Probe>().rec = &rec;
    GameObject& b = s.CreateObject("B", &a);
    b.AddComponent<Probe>().rec = &rec;
    GameObject& hidden = s.CreateObject("Hidden");
    hidden.AddComponent<Probe>().rec = &rec;
    // Done while the scene is still being built, so this probe never gets even OnCreate.
    hidden.SetActive(false);
    GameObject& off = s.CreateObject("Off");
    off.AddComponent<Probe>().rec = &rec;
    off.GetComponent<Probe>()->SetEnabled(false);
    // Keeps per-frame events out of the log so that the exact lists below hold. Hidden needs no
    // such setting, since it gets no calls.
    for (auto* p : {a.GetComponent<Probe>(), b.GetComponent<Probe>()}) p->recordFrames = false;
    off.GetComponent<Probe>()->recordFrames = false;
  });
  // A disabled behaviour is created but not enabled; an inactive object gets nothing.
  EXPECT_THAT(rec.events, ElementsAre("A.OnCreate", "B.OnCreate", "Off.OnCreate", "A.OnEnable", "B.OnEnable"));
  rec.Clear();
  w.step(1);
  // Start and pause notice come as a pair for each behaviour, not as all starts followed by all
  // notices. B is a child of A and follows it.
  EXPECT_THAT(rec.events, ElementsAre("A.OnStart", "A.OnAppPause(false)", "B.OnStart", "B.OnAppPause(false)"));
}

TEST(FrameLoop, PhysicsStepsFollowScaledTimeAndAreCappedPerFrame) {
  Recorder rec;
  TestWorld w(1, 0.1);  // 5 physics steps of 0.02 s per frame
  w.Build([&](Scene& s) { s.CreateObject("A").AddComponent<Probe>().rec = &rec; });
  w.step(1);
  EXPECT_EQ(rec.Count("A.OnPhysicsStep"), 0u);  // the first frame has no elapsed time
  rec.Clear();
  w.step(1);
  EXPECT_EQ(rec.Count("A.OnPhysicsStep"), 5u);
  rec.Clear();
  // With game time stopped no physics step falls due, but OnFrame still runs once in each of the
  // three frames.
  w.engine().time().SetTimeScale(0);
  w.step(3);
  EXPECT_EQ(rec.Count("A.OnPhysicsStep"), 0u);
  EXPECT_EQ(rec.Count("A.OnFrame"), 3u);
  w.engine().time().SetTimeScale(4);  // 0.4 s a frame: 20 steps due, at most 8 run
  rec.Clear();
  w.step(1);
  EXPECT_EQ(rec.Count("A.OnPhysicsStep"), 8u);
  rec.Clear();
  w.engine().time().SetTimeScale(1);
  // Of the 20 steps due in the last frame 8 ran and 12 were dropped. Had they been carried over,
  // this frame would hit the cap of 8 instead of running its own 0.1 / 0.02 = 5.
  w.step(1);
  EXPECT_EQ(rec.Count("A.OnPhysicsStep"), 5u);  // the dropped steps do not come back
}

// Instantiates its prefab once, from within a running frame, and logs the state of the new probe
// as soon as the call returns. The place of that entry among the probes' own events shows what ran
// inside Instantiate.
class Spawner : public Behaviour {
  LW_BEHAVIOUR(Spawner)
 public:
  Recorder* rec = nullptr;
  Prefab prefab;
  bool spawned = false;
  Ref<GameObject> made;
  void OnFrame() override {
    if (spawned) return;
    spawned = true;
    GameObject* o = engine().Instantiate(prefab, Vec3(1, 2, 3), kQuatIdentity);
    made = o;
    auto* p = o->GetComponent<Probe>();
    rec->Add(std::string("returned created=") + (p->isActiveAndEnabled() ? "yes" : "no"));
  }
};

TEST(FrameLoop, InstantiateRunsCreateAndEnableInsideTheCallAndStartBeforeTheFirstFrame) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  Spawner* spawner = nullptr;
  w.Build([&](Scene& s) {
    spawner = &s.CreateObject("Spawner").AddComponent<Spawner>();
    spawner->rec = &rec;
    // This function runs later, during step, when the build function has already returned. What it
    // captures by reference must live that long, as the test's own rec does.
    spawner->prefab = {"Thing", [&](Scene& sc) -> GameObject& {
                         GameObject& root = sc.CreateObject("Thing");
                         root.AddComponent<Probe>().rec = &rec;
                         GameObject& child = sc.CreateObject("Part", &root);
                         child.AddComponent<Probe>().rec = &rec;
                         return root;
                       }};
  });
  w.step(1);
  // No OnStart appears yet: objects made during OnFrame are started in the following frame.
  EXPECT_THAT(rec.events, ElementsAre("Thing.OnCreate", "Part.OnCreate", "Thing.OnEnable", "Part.OnEnable",
                                      "returned created=yes"));
  ASSERT_TRUE(spawner->made);
  EXPECT_EQ(spawner->made->transform().position(), Vec3(1, 2, 3));
  rec.Clear();
  w.step(1);
  // Stops the test here if the log is too short, as events[0] is read next.
  ASSERT_GE(rec.events.size(), 4u);
  EXPECT_EQ(rec.events[0], "Thing.OnStart");
  // The child starts before even the root's first OnFrame, so the whole new tree is started before
  // any of it gets a frame.
  EXPECT_LT(rec.IndexOf("Part.OnStart"), rec.IndexOf("Thing.OnFrame"));
  EXPECT_LT(rec.IndexOf("Part.OnStart"), rec.IndexOf("Part.OnFrame"));
}

TEST(FrameLoop, EmptyPrefabLogsAndGivesNull) {
  TestWorld w;
  w.Build([](Scene&) {});
  EXPECT_EQ(w.engine().Instantiate(Prefab{"Nothing", nullptr}), nullptr);
  EXPECT_TRUE(w.HasLog("empty template 'Nothing'", LogLevel::Error));
}

class Killer : public Behaviour {
  LW_BEHAVIOUR(Killer)
 public:
  Recorder* rec = nullptr;
  Ref<GameObject> victim;
  int killAtFrame = 1;
  int frames = 0;
  void OnFrame() override {
    // The counter is compared before it is incremented, and it rises on every call. With
    // killAtFrame 1 the first call compares 0 and returns, and the second compares 1 and goes on.
    if (frames++ != killAtFrame || !victim) return;
    engine().Destroy(victim.get());
    engine().Destroy(victim.get());  // harmless
    rec->Add("still readable: " + victim->name() + (victim ? "" : " (null)"));
    // Tries both a scheduled and a direct call on an object already marked for destruction.
    // Neither may leave an event in the log.
    victim->GetComponent<Probe>()->ScheduleCall("Ping", 0);
    victim->SendMessage("Ping");
  }
};

TEST(FrameLoop, DestroyedObjectStaysReadableUntilTheEndOfTheFrameAndGetsNoMoreCalls) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  Ref<GameObject> victim;
  Ref<Probe> probe;
  w.Build([&](Scene& s) {
    Killer& k = s.CreateObject("Killer").AddComponent<Killer>();
    k.rec = &rec;
    GameObject& v = s.CreateObject("Victim");
    probe = &v.AddComponent<Probe>();
    probe->rec = &rec;
    s.CreateObject("Child", &v).AddComponent<Probe>().rec = &rec;
    victim = &v;
    k.victim = &v;
  });
  w.step(1);
  rec.Clear();
  w.step(1);  // the killer runs first in the frame, so the victim's OnFrame is skipped
  // The whole tree is disabled before any of it is destroyed, parent before child in both passes.
  EXPECT_THAT(rec.events, ElementsAre("still readable: Victim", "Victim.OnDisable", "Child.OnDisable",
                                      "Victim.OnDestroy", "Child.OnDestroy"));
  EXPECT_FALSE(victim);
  EXPECT_FALSE(probe);
  rec.Clear();
  // Two more frames give the scheduled Ping time to fire, had it outlived its target.
  w.step(2);
  EXPECT_TRUE(rec.events.empty());
}

class DelayedSelfDestroy : public Behaviour {
  LW_BEHAVIOUR(DelayedSelfDestroy)
 public:
  // Runs in the first frame at game time 0, so the destruction falls due at 0.5.
  void OnStart() override { engine().Destroy(&gameObject(), 0.5); }
};

TEST(FrameLoop, DelayedDestroyWaitsGameTime) {
  TestWorld w(1, 0.1);
  Ref<GameObject> o;
  w.Build([&](Scene& s) {
    o = &s.CreateObject("O");
    o->AddComponent<DelayedSelfDestroy>();
  });
  w.step(5);  // frames at game time 0 .. 0.4
  EXPECT_TRUE(o);
  w.engine().time().SetTimeScale(0);
  // Ten frames pass in real time but add nothing to game time, which stays at 0.4.
  w.step(10);
  EXPECT_TRUE(o);
  w.engine().time().SetTimeScale(1);
  w.step(1);  // game time 0.5
  EXPECT_FALSE(o);
}

class Manager : public Behaviour {
  LW_BEHAVIOUR(Manager)
 public:
  static inline Ref<Manager> instance;
  void OnCreate() override { instance = this; }
  void OnDestroy() override {
    // The check keeps a manager that dies late from clearing a handle that already points to a
    // newer one.
    if (instance == this) instance = nullptr;
  }
};

TEST(FrameLoop, SharedInstanceReadsNullAfterItsObjectDiesOrItsSceneGoes) {
  {
    // The inner scope ends the world before the last check, while the static handle lives on.
    TestWorld w;
    w.Build([](Scene& s) { s.CreateObject("M").AddComponent<Manager>(); });
    ASSERT_TRUE(Manager::instance);
    w.engine().Destroy(&Manager::instance->gameObject());
    // Destroy was called between frames here, yet it still waits for the end of the next step.
    EXPECT_TRUE(Manager::instance);  // until the end of the frame
    w.step(1);
    EXPECT_FALSE(Manager::instance);

    w.Build([](Scene& s) { s.CreateObject("M").AddComponent<Manager>(); });
    ASSERT_TRUE(Manager::instance);
    // Building a scene replaces the current one. The new one is empty, so nothing sets the handle
    // again.
    w.Build([](Scene&) {});
    EXPECT_FALSE(Manager::instance);
    w.Build([](Scene& s) { s.CreateObject("M").AddComponent<Manager>(); });
  }
  // The engine is gone, the static handle is still safe to read.
  EXPECT_FALSE(Manager::instance);
}

TEST(FrameLoop, HidingAndShowingRunsDisableAndEnableAndStartsOnlyOnce) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  GameObject* root = nullptr;
  w.Build([&](Scene& s) {
    root = &s.CreateObject("Root");
    GameObject& late = s.CreateObject("Late", root);
    auto& p = late.AddComponent<Probe>();
    p.rec = &rec;
    p.recordFrames = false;
    late.SetActive(false);
  });
  EXPECT_TRUE(rec.events.empty());
  GameObject* late = root->FindChild("Late");
  late->SetActive(true);  // first show: created and enabled inside the call
  EXPECT_THAT(rec.events, ElementsAre("Late.OnCreate", "Late.OnEnable"));
  w.step(1);
  root->SetActive(false);
  // Hiding the root has already given Late its OnDisable, so switching the flag off and on again
  // adds no events.
  late->GetComponent<Probe>()->SetEnabled(false);  // no call: already inactive
  late->GetComponent<Probe>()->SetEnabled(true);
  root->SetActive(true);
  w.step(1);
  // The second show brings only OnEnable. OnCreate, OnStart and the first pause notice are not
  // repeated.
  EXPECT_THAT(rec.events, ElementsAre("Late.OnCreate", "Late.OnEnable", "Late.OnStart", "Late.OnAppPause(false)",
                                      "Late.OnDisable", "Late.OnEnable"));
}

class Thrower : public Behaviour {
  LW_BEHAVIOUR(Thrower)
 public:
  void OnFrame() override { throw std::runtime_error("boom"); }
};

TEST(FrameLoop, AThrowingBehaviourIsLoggedAndTheOthersRunOn) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  w.Build([&](Scene& s) {
    // Created before P so that it runs first: an exception that escaped the loop would cost P its
    // OnFrame.
    s.CreateObject("T").AddComponent<Thrower>();
    s.CreateObject("P").AddComponent<Probe>().rec = &rec;
  });
  w.step(2);
  EXPECT_EQ(rec.Count("P.OnFrame"), 2u);
  EXPECT_TRUE(w.HasLog("boom", LogLevel::Error));
}

TEST(FrameLoop, AppPauseReachesStartedListeners) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  w.Build([&](Scene& s) {
    auto& p = s.CreateObject("P").AddComponent<Probe>();
    p.rec = &rec;
    p.recordFrames = false;
  });
  // Gets OnStart and the initial pause notice out of the way, so that only the changes made below
  // are logged.
  w.step(1);
  rec.Clear();
  w.engine().SetAppPaused(true);
  w.engine().SetAppPaused(true);  // no second notice
  w.engine().SetAppPaused(false);
  // No step follows the calls, so the notices are delivered inside SetAppPaused itself.
  EXPECT_THAT(rec.events, ElementsAre("P.OnAppPause(true)", "P.OnAppPause(false)"));
}

TEST(FrameLoop, TimeCountsGameRealAndSinceLoad) {
  TestWorld w(1, 0.1);
  w.Build([](Scene&) {});
  w.step(11);  // frames 0..10: real time 1.0 at frame 10
  // A reference, so the later checks read the values current at that point.
  const Time& t = w.engine().time();
  EXPECT_DOUBLE_EQ(t.realTime(), 1.0);
  EXPECT_NEAR(t.gameTime(), 1.0, 1e-12);
  EXPECT_EQ(t.frameCount(), 11u);
  w.engine().time().SetTimeScale(0.5);
  w.step(10);
  // Ten frames of 0.1 s at half speed add 0.5 to game time, while real time gains the full 1.0.
  EXPECT_NEAR(t.gameTime(), 1.5, 1e-12);
  EXPECT_DOUBLE_EQ(t.realTime(), 2.0);
  EXPECT_NEAR(t.dt(), 0.05, 1e-12);
  w.Build([](Scene&) {});
  w.step(2);
  // Both frames count, 2 * 0.05 = 0.1. Only the very first frame of the engine has no elapsed
  // time, not the first one after a later build.
  EXPECT_NEAR(t.timeSinceLoad(), 0.1, 1e-12);
  // Physics time moves in whole steps of 0.02 s, so it trails game time by the remainder that does
  // not yet fill a step.
  EXPECT_NEAR(t.physicsTime(), t.gameTime() - std::fmod(t.gameTime(), 0.02), 1e-9);
}

}  // namespace
}  // namespace lw::test
