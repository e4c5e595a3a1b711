// Scheduled calls and routines: due order, time scale, hiding and destruction.

#include "support/test_world.h"

#include <gmock/gmock.h>

#include <cmath>

namespace lw::test {
namespace {

using ::testing::ElementsAre;

// Scheduled calls name their target by string, so each method to be scheduled has to be registered
// in Describe. The recorder must be set before A, B, C or SelfSchedule runs.
class Clock : public Behaviour {
  LW_BEHAVIOUR(Clock)
 public:
  Recorder* rec = nullptr;
  std::vector<double> tickTimes;
  void Tick() { tickTimes.push_back(time().gameTime()); }
  void A() { rec->Add("A"); }
  void B() { rec->Add("B"); }
  void C() { rec->Add("C"); }
  // Schedules a further call from inside a running one, with no delay, to show that the scheduler
  // does not pick it up in the same pass.
  void SelfSchedule() {
    rec->Add("Self@" + std::to_string(time().frameCount()));
    ScheduleCall("A", 0);
  }
  static void Describe(ClassBuilder<Clock>& c) {
    c.Op("Tick", &Clock::Tick).Op("A", &Clock::A).Op("B", &Clock::B).Op("C", &Clock::C);
    c.Op("SelfSchedule", &Clock::SelfSchedule).Op("WithArg", &Clock::WithArg);
  }
  // Registered, but takes an argument, which a scheduled call has no way to supply.
  void WithArg(int) {}
};

struct Fixture {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w;
  Clock* clock = nullptr;
  GameObject* obj = nullptr;
  // dt is the length of a frame in seconds. The first step runs at game time 0, so n steps end at
  // (n - 1) * dt.
  explicit Fixture(double dt = 0.1) : w(1, dt) {
    w.Build([&](Scene& s) {
      obj = &s.CreateObject("Clock");
      clock = &obj->AddComponent<Clock>();
      clock->rec = &rec;
    });
  }
};

TEST(Scheduler, RepeatingCallsAreDueAtFirstDelayPlusWholePeriods) {
  Fixture f(0.1);
  f.clock->ScheduleRepeating("Tick", 0.25, 0.5);
  // The next due time would be 2.25, just past the last frame, so exactly four ticks fit.
  f.w.step(21);  // game time 0 .. 2.0
  // Due at 0.25, 0.75, 1.25, 1.75: each runs in the first frame at or after its due time.
  ASSERT_EQ(f.clock->tickTimes.size(), 4u);
  const double expected[] = {0.3, 0.8, 1.3, 1.8};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f.clock->tickTimes[i], expected[i], 1e-9) << i;
  EXPECT_TRUE(f.clock->IsScheduled("Tick"));
  f.clock->CancelScheduled("Tick");
  EXPECT_FALSE(f.clock->IsScheduled("Tick"));
  // These ten frames reach game time 3.0 and pass the due times 2.25 and 2.75, so an unchanged
  // count shows that the cancel worked.
  f.w.step(10);
  EXPECT_EQ(f.clock->tickTimes.size(), 4u);
}

TEST(Scheduler, DueCallsRunInDueOrderWithTiesInSchedulingOrder) {
  Fixture f;
  // C is scheduled first but due last, and B is scheduled before A at the same due time, so
  // neither scheduling order alone nor name order would give the expected list.
  f.clock->ScheduleCall("C", 0.3);
  f.clock->ScheduleCall("B", 0.1);
  f.clock->ScheduleCall("A", 0.1);
  f.clock->ScheduleCall("A", 0.1);  // several pending calls of one operation are allowed
  f.w.step(5);
  EXPECT_THAT(f.rec.events, ElementsAre("B", "A", "A", "C"));
}

TEST(Scheduler, ACallIsNeverRunInTheFrameThatScheduledIt) {
  Fixture f;
  // Brings the frame counter to 1, so the call scheduled next runs in frame 2 and A in frame 3.
  f.w.step(1);
  f.clock->ScheduleCall("SelfSchedule", 0);
  f.w.step(3);
  // SelfSchedule runs in the next frame and schedules A with no delay: A waits one more frame.
  EXPECT_THAT(f.rec.events, ElementsAre("Self@2", "A"));
}

TEST(Scheduler, GameTimeCallsWaitAtTimeScaleZero) {
  Fixture f;
  f.clock->ScheduleCall("A", 0.2);
  f.w.engine().time().SetTimeScale(0);
  // Thirty frames at scale 0 leave game time at 0, so the call due at 0.2 stays pending.
  // Afterwards each frame adds 0.1 again and the second one reaches it.
  f.w.step(30);
  EXPECT_TRUE(f.rec.events.empty());
  f.w.engine().time().SetTimeScale(1);
  f.w.step(3);
  EXPECT_THAT(f.rec.events, ElementsAre("A"));
}

TEST(Scheduler, CallsSurviveHidingAndDisablingAndDieWithTheObject) {
  Fixture f;
  f.clock->ScheduleCall("A", 0.1);
  f.clock->ScheduleCall("B", 0.5);
  f.clock->SetEnabled(false);
  f.obj->SetActive(false);
  // The three frames run at 0, 0.1 and 0.2, so A comes due while its object is hidden and its
  // behaviour disabled. B, due at 0.5, is still pending when the object is destroyed.
  f.w.step(3);
  EXPECT_THAT(f.rec.events, ElementsAre("A"));
  f.w.engine().Destroy(f.obj);
  f.w.step(10);
  EXPECT_THAT(f.rec.events, ElementsAre("A"));
  // The pending call is dropped from the queue, not merely skipped when its time comes.
  EXPECT_EQ(f.w.engine().scheduler().pendingCallCount(), 0u);
}

TEST(Scheduler, CallsDieWithTheirScene) {
  Fixture f;
  f.clock->ScheduleCall("A", 0.1);
  // Replacing the scene destroys the Clock, so f.clock must not be used after this; only the
  // recorder is read.
  f.w.Build([](Scene&) {});
  f.w.step(5);
  EXPECT_TRUE(f.rec.events.empty());
}

TEST(Scheduler, UnknownOrArgumentTakingOperationsWarnAndScheduleNothing) {
  Fixture f;
  f.clock->ScheduleCall("Nope", 0);
  f.clock->ScheduleCall("WithArg", 0);
  // A period of zero would be due again without end, so it is logged as not positive and treated
  // as a single call.
  f.clock->ScheduleRepeating("A", 0, 0);  // a zero period runs once
  f.w.step(5);
  EXPECT_TRUE(f.w.HasLog("no operation 'Nope'", LogLevel::Warn));
  // The operation exists, but one that needs an argument is reported as if it did not.
  EXPECT_TRUE(f.w.HasLog("no operation 'WithArg'", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("not positive", LogLevel::Warn));
  EXPECT_THAT(f.rec.events, ElementsAre("A"));
  f.clock->CancelAllScheduled();
  EXPECT_FALSE(f.clock->IsScheduled());
}

// ---------------------------------------------------------------- routines

class Walker : public Behaviour {
  LW_BEHAVIOUR(Walker)
 public:
  Recorder* rec = nullptr;
  bool flag = false;
  // Adds the frame number to each entry, so the expected lists check the frame of a step as well
  // as its order.
  void Mark(const std::string& what) { rec->Add(what + "@" + std::to_string(time().frameCount())); }

  Routine GameWait(double s) {
    Mark("game-start");
    co_await WaitSeconds{s};
    Mark("game-end");
  }
  Routine RealWait(double s) {
    Mark("real-start");
    co_await WaitRealSeconds{s};
    Mark("real-end");
  }
  Routine Frames() {
    for (int i = 0; i < 3; ++i) {
      Mark("frame");
      co_await WaitFrame{};
    }
  }
  Routine Until() {
    // The condition is tested again each frame until it holds. It reads the behaviour through
    // this, which works because a routine ends with its object.
    co_await WaitUntil{[this] { return flag; }};
    Mark("until");
  }
  Routine Physics() {
    co_await WaitPhysicsStep{};
    // Tells whether the routine was resumed inside the physics step itself or only later in the
    // same frame.
    Mark(time().inPhysicsStep() ? "physics-in-step" : "physics");
  }
  Routine Child() {
    Mark("child-start");
    co_await WaitSeconds{0.2};
    Mark("child-end");
  }
  Routine Parent() {
    Mark("parent-start");
    // The child's first part runs at once, in the parent's frame, and the parent goes on only when
    // the child has ended.
    co_await Child();
    Mark("parent-after-child");
    co_await InstantChild();
    Mark("parent-after-instant");
  }
  Routine InstantChild() {
    Mark("instant");
    // With no wait in the body, this co_return is what makes the function a coroutine.
    co_return;
  }
  Routine Forever() {
    for (;;) {
      Mark("tick");
      co_await WaitFrame{};
    }
  }
  Routine Thrower() {
    // The wait moves the throw out of StartRoutine and into a later frame, where the scheduler
    // resumes the routine.
    co_await WaitFrame{};
    throw std::runtime_error("routine broke");
  }
};

struct RoutineFixture {
  Recorder rec;
  TestWorld w{1, 0.1};
  Walker* walker = nullptr;
  GameObject* obj = nullptr;
  RoutineFixture() {
    w.Build([&](Scene& s) {
      obj = &s.CreateObject("W");
      walker = &obj->AddComponent<Walker>();
      walker->rec = &rec;
    });
    // After this step the frame counter is 1 while game and real time are still 0, which is the
    // base for the frame numbers in the tests below.
    w.step(1);  // frame 1 has run
  }
};

TEST(Routines, FirstSegmentRunsInsideStartAndWaitsResumeInLaterFrames) {
  RoutineFixture f;
  f.walker->StartRoutine(f.walker->Frames());
  EXPECT_THAT(f.rec.events, ElementsAre("frame@1"));
  // The third mark is followed by one more wait, so the routine ends only in frame 4, without a
  // mark. Three steps would leave it counted as running.
  f.w.step(4);
  EXPECT_THAT(f.rec.events, ElementsAre("frame@1", "frame@2", "frame@3"));
  EXPECT_EQ(f.w.engine().scheduler().routineCount(), 0u);
}

TEST(Routines, AtTimeScaleZeroGameWaitsStandStillAndRealWaitsRunOn) {
  RoutineFixture f;  // frame 1 has run at real and game time 0
  f.w.engine().time().SetTimeScale(0);
  f.walker->StartRoutine(f.walker->GameWait(0.3));
  f.walker->StartRoutine(f.walker->RealWait(0.3));
  // Runs frames 2 to 11. Real time reaches 0.3 in frame 4, while game time stays at 0 throughout.
  f.w.step(10);
  EXPECT_THAT(f.rec.events, ElementsAre("game-start@1", "real-start@1", "real-end@4"));
  f.w.engine().time().SetTimeScale(1);
  f.w.step(4);  // frames 12.. advance game time by 0.1 each: 0.3 is reached in frame 14
  EXPECT_THAT(f.rec.events, ElementsAre("game-start@1", "real-start@1", "real-end@4", "game-end@14"));
}

TEST(Routines, RealWaitEndsAtTheFirstFrameWhoseRealTimeHasReachedIt) {
  RoutineFixture f;  // frame counter is 1; the next frame (2) starts at real time 0.1
  f.walker->StartRoutine(f.walker->RealWait(0.3));
  f.w.step(5);
  // Started at real time 0.0 during frame 1: due at 0.3, which frame 4 reaches.
  EXPECT_THAT(f.rec.events, ElementsAre("real-start@1", "real-end@4"));
}

TEST(Routines, UntilPhysicsStepAndChildRoutines) {
  RoutineFixture f;
  f.walker->StartRoutine(f.walker->Until());
  f.walker->StartRoutine(f.walker->Physics());
  f.walker->StartRoutine(f.walker->Parent());
  f.w.step(2);
  // Set between frames 3 and 4, so frame 4 is the first in which the condition can hold.
  f.walker->flag = true;
  f.w.step(5);
  // The child's 0.2 s end at frame 3 (game time 0.2) and resume the parent at once; an
  // instant child does not make its parent wait at all.
  EXPECT_THAT(f.rec.events, ElementsAre("parent-start@1", "child-start@1", "physics-in-step@2", "child-end@3",
                                        "parent-after-child@3", "instant@3", "parent-after-instant@3",
                                        "until@4"));
}

TEST(Routines, StopAndStopAllEndRoutinesAtOnce) {
  RoutineFixture f;
  RoutineHandle h = f.walker->StartRoutine(f.walker->Forever());
  f.w.step(2);
  f.walker->StopRoutine(h);
  EXPECT_TRUE(h.isDone());
  f.walker->StartRoutine(f.walker->Forever());
  // Each start makes a separate routine, even from the same method, and StopAllRoutines has to end
  // both.
  f.walker->StartRoutine(f.walker->Forever());
  f.walker->StopAllRoutines();
  f.w.step(3);
  // The frame counter is 3 when the routines are stopped, so tick@4 would be the first mark of one
  // that survived.
  EXPECT_EQ(f.rec.Count("tick@4"), 0u);
  EXPECT_EQ(f.w.engine().scheduler().routineCount(), 0u);
}

TEST(Routines, HidingStopsRoutinesWhileScheduledCallsSurvive) {
  Recorder rec;  // outlives the world, whose teardown still reports
  TestWorld w(1, 0.1);
  Walker* walker = nullptr;
  Clock* clock = nullptr;
  GameObject* obj = nullptr;
  w.Build([&](Scene& s) {
    obj = &s.CreateObject("Both");
    walker = &obj->AddComponent<Walker>();
    walker->rec = &rec;
    clock = &obj->AddComponent<Clock>();
    clock->rec = &rec;
  });
  w.step(1);
  walker->StartRoutine(walker->Forever());
  clock->ScheduleCall("A", 0.3);
  // Hiding ends the routine for good: showing the object again does not resume it, so tick@1 stays
  // its only mark. The call due at 0.3 runs in frame 4 although the object is hidden.
  obj->SetActive(false);
  w.step(6);
  obj->SetActive(true);
  w.step(2);
  EXPECT_THAT(rec.events, ElementsAre("tick@1", "A"));
  // Starting a routine on a hidden object is refused with a warning.
  obj->SetActive(false);
  // The refused start returns a handle that tests false and runs no part of the routine.
  EXPECT_FALSE(walker->StartRoutine(walker->Forever()));
  EXPECT_TRUE(w.HasLog("cannot start while its object is inactive", LogLevel::Warn));
}

TEST(Routines, RoutinesDieWithTheirObjectAndScene) {
  RoutineFixture f;
  f.walker->StartRoutine(f.walker->Forever());
  f.w.engine().Destroy(f.obj);
  f.w.step(3);
  // No tick@2 follows, so Destroy stops the routine before the next frame could resume it.
  EXPECT_THAT(f.rec.events, ElementsAre("tick@1"));

  Walker* second = nullptr;
  f.w.Build([&](Scene& s) {
    second = &s.CreateObject("W2").AddComponent<Walker>();
    // Has to be set before StartRoutine, because the first mark is written inside that call.
    second->rec = &f.rec;
  });
  second->StartRoutine(second->Forever());
  f.w.Build([](Scene&) {});
  f.w.step(3);
  EXPECT_EQ(f.w.engine().scheduler().routineCount(), 0u);
}

TEST(Routines, AThrowingRoutineIsLoggedAndEnds) {
  RoutineFixture f;
  f.walker->StartRoutine(f.walker->Thrower());
  // The exception does not leave step: it is logged as an error and ends the routine that threw
  // it.
  f.w.step(3);
  EXPECT_TRUE(f.w.HasLog("routine broke", LogLevel::Error));
  EXPECT_EQ(f.w.engine().scheduler().routineCount(), 0u);
}

class SelfHider : public Behaviour {
  LW_BEHAVIOUR(SelfHider)
 public:
  int after = 0;
  Routine Run() {
    co_await WaitFrame{};
    gameObject().SetActive(false);  // stops this very routine: it ends at its next wait
    // Still runs, because a coroutine cannot be torn down while it is executing; the stop takes
    // effect at the co_await below.
    ++after;
    co_await WaitFrame{};
    ++after;
  }
};

TEST(Routines, ARoutineThatHidesItsOwnObjectEndsAtItsNextWait) {
  TestWorld w;
  SelfHider* h = nullptr;
  w.Build([&](Scene& s) { h = &s.CreateObject("H").AddComponent<SelfHider>(); });
  h->StartRoutine(h->Run());
  w.step(4);
  // A value of 2 would mean that the routine was resumed after hiding its object.
  EXPECT_EQ(h->after, 1);
  EXPECT_EQ(w.engine().scheduler().routineCount(), 0u);
}

}  // namespace
}  // namespace lw::test
