// The animation controller: transitions on every condition kind, exit times, any-state
// transitions and crossfades; triggers; damped floats; unbounded normalised time; root motion
// through a handler, a rigid body or the transform; animation events; blending; poses written
// before OnAfterFrame; legacy clips; bad names and bad assets; parameters by id, the same as by
// name, across controller swaps, and bad ids.

#include "platform/animation/animation.h"
#include "platform/animation/animation_internal.h"
#include "platform/physics/physics.h"
#include "support/allocation_count.h"
#include "support/test_world.h"

#include <cmath>
#include <stdexcept>

namespace lw::test {
namespace {

using PT = AnimatorParameterType;

// Frames of 1/8 s: normalised times and positions come out as exact binary fractions.
constexpr double kDt = 0.125;

// A test world with the animation system already in it, and one animated object. The system is
// added in the constructor, before Build creates any Animator. The three pointers do not own what
// they point to; anim and object stay null in tests that build their scene through w directly.
struct AnimWorld {
  TestWorld w;
  AnimationSystem* system = nullptr;
  Animator* anim = nullptr;
  GameObject* object = nullptr;

  explicit AnimWorld(double dt = kDt, bool withPhysics = false) : w(1, dt) {
    if (withPhysics) w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
    system = &w.engine().AddSubsystem(std::make_unique<AnimationSystem>(w.engine()));
  }
  // One object "Actor" with an Animator playing `c`; `extra` adds more before the enable calls.
  Animator& Build(AnimatorControllerPtr c, const std::function<void(GameObject&)>& extra = nullptr) {
    w.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("Actor");
      object = &o;
      anim = &o.AddComponent<Animator>();
      // Set before `extra` runs, so components added there join an Animator that already has its
      // asset. A null controller is allowed; one test depends on it.
      anim->controller = std::move(c);
      if (extra) extra(o);
    });
    return *anim;
  }
  // Animated seconds after `frames` frames: the first frame has a frame time of 0.
  double Elapsed(int frames) const { return (frames - 1) * w.dt(); }
  // Counts warnings whose text contains `part`, so a test can tell one warning from the same one
  // repeated. Other log levels are ignored even if the text matches.
  size_t Warnings(std::string_view part) const {
    size_t n = 0;
    for (const auto& l : w.logs) n += l.level == LogLevel::Warn && l.text.find(part) != std::string::npos;
    return n;
  }
};

std::string StateOf(Animator& a, int layer = 0) {
  return a.GetCurrentStateInfo(layer).name;
}

// A controller with one layer of states A (looping, 1 s) and B, and one parameter P.
std::shared_ptr<AnimatorController> TwoStates(PT type) {
  // No transition is added here, so by itself the controller stays in A; each test adds what it
  // needs. Tests also reach in by index: parameters[0] is P and layers[0].states[0] is A, so the
  // order of the calls below matters.
  auto c = std::make_shared<AnimatorController>("TwoStates");
  switch (type) {
    case PT::Float:
      c->AddFloat("P");
      break;
    case PT::Int:
      c->AddInt("P");
      break;
    case PT::Bool:
      c->AddBool("P");
      break;
    case PT::Trigger:
      c->AddTrigger("P");
      break;
  }
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("A", 1, true);
  l.AddState("B", 1, true);
  return c;
}

// ---------------------------------------------------------------- transitions

TEST(AnimationTransitions, FireOnEveryConditionKind) {
  struct Case {
    const char* what;
    PT type;
    ConditionMode mode;
    double threshold;
    double initial;  // the parameter's default: the condition does not hold
    double value;
    bool fires;
  };
  const Case cases[] = {
      {"bool if, true", PT::Bool, ConditionMode::If, 0, 0, 1, true},
      {"bool if, false", PT::Bool, ConditionMode::If, 0, 0, 0, false},
      {"bool if-not, false", PT::Bool, ConditionMode::IfNot, 0, 1, 0, true},
      {"bool if-not, true", PT::Bool, ConditionMode::IfNot, 0, 1, 1, false},
      {"float greater, above", PT::Float, ConditionMode::Greater, 0.5, 0, 0.6, true},
      {"float greater, equal", PT::Float, ConditionMode::Greater, 0.5, 0, 0.5, false},
      {"float less, below", PT::Float, ConditionMode::Less, 0.5, 1, 0.4, true},
      {"float less, equal", PT::Float, ConditionMode::Less, 0.5, 1, 0.5, false},
      {"int equals, equal", PT::Int, ConditionMode::Equals, 3, 0, 3, true},
      {"int equals, other", PT::Int, ConditionMode::Equals, 3, 0, 2, false},
      {"int not-equal, other", PT::Int, ConditionMode::NotEqual, 3, 3, 2, true},
      {"int not-equal, equal", PT::Int, ConditionMode::NotEqual, 3, 3, 3, false},
      {"int greater, above", PT::Int, ConditionMode::Greater, 3, 0, 4, true},
      {"int greater, equal", PT::Int, ConditionMode::Greater, 3, 0, 3, false},
      {"int less, below", PT::Int, ConditionMode::Less, 3, 5, 2, true},
      {"int less, equal", PT::Int, ConditionMode::Less, 3, 5, 3, false},
      {"trigger, set", PT::Trigger, ConditionMode::If, 0, 0, 1, true},
      {"trigger, not set", PT::Trigger, ConditionMode::If, 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = TwoStates(k.type);
    // One number fills all three defaults so that a single table column serves each parameter
    // kind: 3 gives the int 3, and 0 or 1 gives false or true.
    c->parameters[0].defaultFloat = k.initial;
    c->parameters[0].defaultInt = static_cast<int>(k.initial);
    c->parameters[0].defaultBool = k.initial != 0;
    c->layers[0].AddTransition("A", "B").conditions.push_back({"P", k.mode, k.threshold});
    AnimWorld aw;
    Animator& a = aw.Build(c);
    aw.w.step(2);
    // Two updates have run on the default value alone. Staying in A proves that the condition does
    // not hold beforehand, so a later change to B comes from the value set below.
    ASSERT_EQ(StateOf(a), "A");
    switch (k.type) {
      case PT::Float:
        a.SetFloat("P", k.value);
        break;
      case PT::Int:
        a.SetInteger("P", static_cast<int>(k.value));
        break;
      case PT::Bool:
        a.SetBool("P", k.value != 0);
        break;
      case PT::Trigger:
        if (k.value != 0) a.SetTrigger("P");
        break;
    }
    aw.w.step(1);
    EXPECT_EQ(StateOf(a), k.fires ? "B" : "A");
    if (k.fires) {
      // The check happens after the frame's advance, so the new state is entered at 0 and gains
      // its first 0.125 in the next frame.
      EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0);  // entered this frame
    }
    if (k.type == PT::Trigger) {
      EXPECT_FALSE(a.GetBool("P"));  // consumed or spent
    }
    EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 0u);
  }
}

// For exit times below 1 on a looping state, the point recurs in each play. With 0.5, setting Go
// at 0.75 is already past it and fires at 0.875, but setting it at 1.125 waits for 1.5. With 0.95,
// the step from 0.875 to 1.0 jumps over the point and still counts. An exit time of 2.0 is
// measured on the total time, not within one play.
TEST(AnimationTransitions, ExitTimeWaitsForTheSourceStatesNormalisedTime) {
  struct Case {
    const char* what;
    bool loop;
    double exitTime;
    double goAt;     // normalised time of A at which the bool "Go" is set (< 0: never needed)
    double firesAt;  // A's normalised time in the update that fires
  };
  // A lasts 1 s and advances 0.125 per frame.
  const Case cases[] = {
      {"no conditions, plays to 0.75", false, 0.75, -1, 0.75},
      {"no conditions, exit time past one play", true, 2.0, -1, 2.0},
      {"looping: waits for the point of the play", true, 0.5, 0.25, 0.5},
      {"looping: past the point, fires at once", true, 0.5, 0.75, 0.875},
      {"looping: in a later play, waits again", true, 0.5, 1.125, 1.5},
      {"looping: an update that jumps over the point", true, 0.95, 0.0, 1.0},
      {"not looping: any time after the exit time", false, 0.5, 1.5, 1.625},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = TwoStates(PT::Bool);
    c->AddBool("Go");
    c->layers[0].states[0].loop = k.loop;
    AnimatorTransition& t = c->layers[0].AddTransition("A", "B").ExitTime(k.exitTime);
    if (k.goAt >= 0) t.If("Go");
    AnimWorld aw;
    Animator& a = aw.Build(c);
    double last = 0;
    // The limit of 40 frames ends the loop if the transition fails to fire, so the test then fails
    // at the assertion instead of hanging.
    for (int frame = 0; frame < 40 && StateOf(a) == "A"; ++frame) {
      // Read before the step, because once the transition has fired the current state is B and A's
      // time can no longer be asked for. The check after the loop adds the one missing advance.
      last = a.GetCurrentStateInfo(0).normalizedTime;
      if (k.goAt >= 0 && last >= k.goAt) a.SetBool("Go", true);
      aw.w.step(1);
    }
    ASSERT_EQ(StateOf(a), "B");
    EXPECT_DOUBLE_EQ(last + kDt, k.firesAt);  // A advanced once more in the update that fired
  }
}

TEST(AnimationTransitions, AnyStateTransitionsInterruptAndMayReenterOnlyWhenAllowed) {
  auto c = std::make_shared<AnimatorController>("Enemy");
  c->AddTrigger("Hit");
  c->AddBool("Dead");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("Idle", 1, true);
  l.AddState("Hit", 1, false);
  l.AddState("Death", 1, false);
  // Dead stays true after it is set, so without NoSelf this transition would match again while in
  // Death and restart it.
  l.AddAnyStateTransition("Death").If("Dead").NoSelf();
  l.AddAnyStateTransition("Hit").If("Hit");  // may restart itself
  l.AddTransition("Hit", "Idle").ExitTime(1);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(3);

  a.SetTrigger("Hit");
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "Hit");
  aw.w.step(2);
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.25);
  a.SetTrigger("Hit");  // hit again while staggering: the state starts over
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "Hit");
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0);

  a.SetBool("Dead", true);  // stays true: Death must not restart every frame
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "Death");
  aw.w.step(20);
  EXPECT_EQ(StateOf(a), "Death");
  // A 1 s state that does not loop has run for 2.5 s. The time grows past 1 instead of stopping
  // there, and a state restarted by Dead in each frame would read 0.
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 20 * kDt);
}

TEST(AnimationTransitions, CrossfadeBlendsTheTwoStatesRootMotionForItsDuration) {
  auto c = std::make_shared<AnimatorController>("Walker");
  c->AddBool("Run");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("Walk", 1, true).Motion(0, {0, 0, 1});
  l.AddState("Run", 1, true).Motion(0, {0, 0, 3});
  // Walk moves at 1 and Run at 3, so a fade weight w should give 1 + 2w: 1.5 at a quarter, 2.0 at
  // a half. The fade lasts four frames of 0.125.
  l.AddTransition("Walk", "Run").If("Run").Duration(0.5);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(2);
  a.SetBool("Run", true);
  aw.w.step(1);  // the fade starts after this frame's advance
  EXPECT_TRUE(a.IsInTransition(0));
  EXPECT_EQ(StateOf(a), "Walk");  // the source, during the fade
  EXPECT_EQ(a.GetNextStateInfo(0).name, "Run");
  const double expectedSpeed[] = {1.5, 2.0, 2.5, 3.0};  // fade weight 1/4, 1/2, 3/4, 1 after each frame
  for (double v : expectedSpeed) {
    aw.w.step(1);
    EXPECT_DOUBLE_EQ(a.velocity().z, v);
  }
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_EQ(StateOf(a), "Run");
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.5);  // it played through the fade
  // With no fade running there is no next state, and the info comes back with an empty name rather
  // than the last target's.
  EXPECT_TRUE(a.GetNextStateInfo(0).name.empty());
}

// ---------------------------------------------------------------- triggers

TEST(AnimationTriggers, ATriggerIsConsumedByTheFirstTransitionThatUsesIt) {
  // Three transitions wait for one trigger: A to B, B back to A, and C to D on the upper layer.
  // Layers are updated in order, so the first layer takes the trigger and the upper one no longer
  // sees it. If it were not used up, B would go back to A in the next frame.
  auto c = std::make_shared<AnimatorController>("Shooter");
  c->AddTrigger("Fire");
  AnimatorLayer& base = c->AddLayer("Base Layer");
  base.AddState("A", 1, true);
  base.AddState("B", 1, true);
  base.AddState("X", 1, true);
  base.AddTransition("A", "B").If("Fire");
  base.AddTransition("B", "A").If("Fire");
  AnimatorLayer& upper = c->AddLayer("Upper");
  upper.AddState("C", 1, true);
  upper.AddState("D", 1, true);
  upper.AddTransition("C", "D").If("Fire");
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(1);

  a.SetTrigger("Fire");
  aw.w.step(1);
  EXPECT_EQ(StateOf(a, 0), "B");
  EXPECT_EQ(StateOf(a, 1), "C");  // layer 0 took it
  aw.w.step(3);                   // and it does not linger for B -> A
  EXPECT_EQ(StateOf(a, 0), "B");
  EXPECT_EQ(StateOf(a, 1), "C");

  // Within one layer an any-state transition comes first; the state's own one then sees nothing.
  auto c2 = std::make_shared<AnimatorController>(*c);  // a copy resolves afresh
  c2->layers[0].AddAnyStateTransition("X").If("Fire").NoSelf();
  // Assigning the field is all it takes to change the asset. The trigger is set after the step
  // below, so it goes to the new binding and not to the one that is being replaced.
  a.controller = c2;
  aw.w.step(1);
  ASSERT_EQ(StateOf(a), "A");  // rebinding starts over at the default state
  a.SetTrigger("Fire");
  aw.w.step(1);
  EXPECT_EQ(StateOf(a, 0), "X");
  EXPECT_EQ(StateOf(a, 1), "C");
}

TEST(AnimationTriggers, AnUnusedTriggerIsClearedAfterTheFramesUpdateButWaitsWhileDisabled) {
  auto c = TwoStates(PT::Trigger);  // no transition uses P
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(1);
  a.SetTrigger("P");
  EXPECT_TRUE(a.GetBool("P"));
  aw.w.step(1);
  EXPECT_FALSE(a.GetBool("P"));

  a.SetEnabled(false);
  a.SetTrigger("P");
  aw.w.step(3);
  // Clearing belongs to the Animator's own update, not to the end of the frame, so three frames
  // without an update leave the trigger set. The first update after enabling then spends it.
  EXPECT_TRUE(a.GetBool("P"));  // no update has seen it yet
  a.SetEnabled(true);
  aw.w.step(1);
  EXPECT_FALSE(a.GetBool("P"));

  a.SetTrigger("P");
  a.ResetTrigger("P");
  EXPECT_FALSE(a.GetBool("P"));
}

// A trigger set after the animation step (in OnAfterFrame) is seen by the next frame's update.
class LateTrigger : public Behaviour {
  LW_BEHAVIOUR(LateTrigger)
 public:
  bool armed = false;
  void OnAfterFrame() override {
    if (!armed) return;
    // Disarmed before the call, so one arming sets the trigger in exactly one frame.
    armed = false;
    GetComponent<Animator>()->SetTrigger("P");
  }
};

TEST(AnimationTriggers, ATriggerSetAfterTheAnimationStepFiresInTheNextFrame) {
  auto c = TwoStates(PT::Trigger);
  c->layers[0].AddTransition("A", "B").If("P");
  AnimWorld aw;
  LateTrigger* late = nullptr;
  Animator& a = aw.Build(c, [&](GameObject& o) { late = &o.AddComponent<LateTrigger>(); });
  aw.w.step(1);
  late->armed = true;
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "A");
  // The animation update of this frame had already run when OnAfterFrame set the trigger. If
  // unused triggers were cleared at the end of the frame and not during the update, this one would
  // be lost before any transition could see it.
  EXPECT_TRUE(a.GetBool("P"));
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "B");
}

// ---------------------------------------------------------------- parameters

TEST(AnimationParameters, DampedFloatsFollowSmoothDampStepByStep) {
  auto c = TwoStates(PT::Float);
  AnimWorld aw(1.0 / 60.0);
  Animator& a = aw.Build(c);
  // The test keeps its own value and velocity and passes them through the same SmoothDamp with the
  // same arguments. The comparison can therefore be exact; any extra step or different order
  // inside the Animator would show up as a difference.
  double value = 0, velocity = 0;
  // Towards 1, then back towards -0.5 midway, with uneven steps: every value equals the hand loop.
  for (int i = 0; i < 120; ++i) {
    const double target = i < 50 ? 1.0 : -0.5;
    const double dt = i % 3 == 0 ? 0.02 : 1.0 / 60.0;
    a.SetFloat("P", target, 0.1, dt);
    value = math::SmoothDamp(value, target, velocity, 0.1, dt);
    ASSERT_EQ(a.GetFloat("P"), value) << "step " << i;
    // Frames run on only every tenth pass, while each damped write is given its own time step. The
    // damping therefore advances per call by the dt passed in, not by the world's frame time.
    if (i % 10 == 0) aw.w.step(1);  // updates between writes leave the value alone
  }
  EXPECT_NEAR(a.GetFloat("P"), -0.5, 1e-3);
  // A plain write keeps the damping velocity, as the hand loop would.
  a.SetFloat("P", 0.25);
  a.SetFloat("P", 0.0, 0.1, 0.02);
  // The velocity here is the one left by the last damped write of the loop. Had the plain write of
  // 0.25 set it to zero, the result would differ from the hand calculation.
  EXPECT_EQ(a.GetFloat("P"), math::SmoothDamp(0.25, 0.0, velocity, 0.1, 0.02));
}

TEST(AnimationParameters, ReadAndWrittenWhileDisabledWithoutUpdates) {
  auto c = std::make_shared<AnimatorController>("All");
  c->AddFloat("F", 0.5);
  c->AddInt("I", 2);
  c->AddBool("B", true);
  c->AddTrigger("T");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("A", 1, true);
  l.AddState("Z", 1, true);
  l.AddTransition("A", "Z").Equals("I", 7);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  a.SetEnabled(false);  // before its first update
  EXPECT_EQ(a.GetFloat("F"), 0.5);
  EXPECT_EQ(a.GetInteger("I"), 2);
  EXPECT_TRUE(a.GetBool("B"));
  a.SetFloat("F", -3);
  // This meets the condition from A to Z, yet the state stays A through the five disabled frames.
  // The transition is taken in the first update after enabling, which shows that values are stored
  // at once and conditions are tested in updates.
  a.SetInteger("I", 7);
  a.SetBool("B", false);
  a.SetTrigger("T");
  aw.w.step(5);
  EXPECT_EQ(a.GetFloat("F"), -3);
  EXPECT_EQ(a.GetInteger("I"), 7);
  EXPECT_FALSE(a.GetBool("B"));
  EXPECT_TRUE(a.GetBool("T"));
  EXPECT_EQ(StateOf(a), "A");
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0);  // no time passed
  a.SetEnabled(true);
  aw.w.step(1);
  EXPECT_EQ(StateOf(a), "Z");
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 0u);
}

TEST(AnimationParameters, UnknownNamesAndWrongKindsWarnOncePerName) {
  auto c = TwoStates(PT::Float);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(1);
  // Three rounds of the same bad calls. Setting, damping and reading "Nope" share one warning, so
  // seven different problems give seven lines, and the total below also catches any warning not
  // named here.
  for (int i = 0; i < 3; ++i) {
    a.SetFloat("Nope", 1);
    a.SetFloat("Nope", 1, 0.1, 0.02);
    EXPECT_EQ(a.GetFloat("Nope"), 0);
    a.SetTrigger("Missing");
    a.SetBool("P", true);  // a float
    // The non-finite value is refused, so P keeps its 0. A NaN that got through would spoil each
    // later comparison and damping step of that parameter.
    a.SetFloat("P", std::nan(""));
    a.Play("Nowhere");
    EXPECT_TRUE(a.GetCurrentStateInfo(4).name.empty());
    a.SetLayerWeight(-2, 1);
  }
  aw.w.step(2);
  EXPECT_EQ(aw.Warnings("'Nope'"), 1u);
  EXPECT_EQ(aw.Warnings("'Missing'"), 1u);
  EXPECT_EQ(aw.Warnings("'P' is a float, not a bool"), 1u);
  EXPECT_EQ(aw.Warnings("non-finite value for 'P'"), 1u);
  EXPECT_EQ(aw.Warnings("no state 'Nowhere'"), 1u);
  EXPECT_EQ(aw.Warnings("GetCurrentStateInfo of layer 4"), 1u);
  EXPECT_EQ(aw.Warnings("SetLayerWeight of layer -2"), 1u);
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 7u);
  EXPECT_EQ(a.GetFloat("P"), 0);  // nothing was corrupted
  EXPECT_FALSE(a.HasParameter("Nope"));
  EXPECT_TRUE(a.HasParameter("P"));
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 7u);  // HasParameter never warns
}

// Every parameter call, with a name that is there, one that is missing, one of the wrong kind
// and non-finite values, made once by name and once by id on twin Animators: the same values
// come back and the same warnings come out, at the same calls.
enum class ParamCall { SetFloat, SetFloatDamped, GetFloat, SetBool, GetBool, SetInteger, GetInteger, SetTrigger,
                       ResetTrigger };

// Key is a string_view in one run and an AnimatorParam in the other, so the same switch picks the
// matching overloads. Setters return a fixed word and getters their value as text, which makes the
// two runs comparable line by line.
template <class Key>
std::string CallParam(Animator& a, ParamCall call, const Key& key, double value) {
  switch (call) {
    case ParamCall::SetFloat: a.SetFloat(key, value); return "set";
    case ParamCall::SetFloatDamped: a.SetFloat(key, value, 0.1, 0.02); return "set";
    case ParamCall::GetFloat: return std::to_string(a.GetFloat(key));
    case ParamCall::SetBool: a.SetBool(key, value != 0); return "set";
    case ParamCall::GetBool: return a.GetBool(key) ? "true" : "false";
    case ParamCall::SetInteger: a.SetInteger(key, static_cast<int>(value)); return "set";
    case ParamCall::GetInteger: return std::to_string(a.GetInteger(key));
    case ParamCall::SetTrigger: a.SetTrigger(key); return "set";
    case ParamCall::ResetTrigger: a.ResetTrigger(key); return "set";
  }
  return "?";
}

TEST(AnimationParameters, IdsActExactlyAsNamesWithTheSameWarningsAtTheSameCalls) {
  auto c = std::make_shared<AnimatorController>("All");
  c->AddFloat("F", 0.5);
  c->AddInt("I", 2);
  c->AddBool("B", true);
  c->AddTrigger("T");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("A", 1, true);
  l.AddState("Z", 1, true);
  l.AddTransition("A", "Z").If("T");
  const double nan = std::nan("");
  // One step of the script. The value is ignored by calls that take none, and for SetBool any
  // number but 0 means true.
  struct Step {
    ParamCall call;
    const char* name;
    double value;
  };
  const Step steps[] = {
      {ParamCall::GetFloat, "F", 0},          {ParamCall::SetFloat, "F", 0.25},
      {ParamCall::SetFloatDamped, "F", 1},    {ParamCall::GetFloat, "F", 0},
      {ParamCall::SetFloat, "Nope", 1},       {ParamCall::SetFloatDamped, "Nope", 1},
      {ParamCall::GetFloat, "Nope", 0},       {ParamCall::SetBool, "F", 1},
      {ParamCall::GetBool, "F", 0},           {ParamCall::GetBool, "T", 0},
      {ParamCall::SetBool, "B", 0},           {ParamCall::GetBool, "B", 0},
      {ParamCall::SetInteger, "I", 7},        {ParamCall::GetInteger, "I", 0},
      {ParamCall::GetInteger, "B", 0},        {ParamCall::SetInteger, "Missing", 1},
      {ParamCall::SetTrigger, "T", 0},        {ParamCall::GetBool, "T", 0},
      {ParamCall::ResetTrigger, "T", 0},      {ParamCall::SetTrigger, "B", 0},
      {ParamCall::SetFloat, "F", nan},        {ParamCall::SetFloatDamped, "F", nan},
      {ParamCall::SetFloat, "I", 1},          {ParamCall::SetTrigger, "T", 0},
  };
  // What each call returned and the warnings it gave, call by call, over three rounds with
  // updates between them (the trigger fires a transition in the first).
  auto transcript = [&](bool byId) {
    AnimWorld aw(1.0 / 60.0);
    Animator& a = aw.Build(c);
    std::vector<AnimatorParam> ids;
    // All ids are fetched before the first parameter call, so the log check below sees the effect
    // of ParameterId alone. The list has one id per step, which keeps ids[i] in line with
    // steps[i].
    if (byId)
      for (const Step& st : steps) ids.push_back(a.ParameterId(st.name));
    EXPECT_TRUE(aw.w.logs.empty()) << "ParameterId neither binds nor warns";
    std::vector<std::string> out;
    // Marks how much of the log has been copied. New lines are attached to the call just made, so
    // a warning that came one call earlier or later would make the two transcripts differ even if
    // the totals agreed.
    size_t seen = 0;
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        std::string line = std::string(st.name) + ": ";
        line += byId ? CallParam(a, st.call, ids[i], st.value) : CallParam(a, st.call, std::string_view(st.name), st.value);
        for (; seen < aw.w.logs.size(); ++seen) line += " | " + aw.w.logs[seen].text;
        out.push_back(line);
      }
      aw.w.step(2);
      out.push_back("state " + StateOf(a));
    }
    return out;
  };
  const std::vector<std::string> byName = transcript(false);
  const std::vector<std::string> byId = transcript(true);
  EXPECT_EQ(byId, byName);
  // The transcript has what it should: each warning once, the trigger's transition.
  auto count = [&](std::string_view part) {
    size_t n = 0;
    // The search resumes one character after each match, so several matches in one transcript line
    // are all counted.
    for (const auto& line : byName)
      for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("has no parameter 'Nope'"), 1u);
  EXPECT_EQ(count("has no parameter 'Missing'"), 1u);
  EXPECT_EQ(count("'F' is a float, not a bool"), 1u);
  // The name "B" warns twice in this test, once as an int and once as a trigger: a warning is
  // given once per name and wanted kind, not once per name.
  EXPECT_EQ(count("'B' is a bool, not a int"), 1u);
  EXPECT_EQ(count("'B' is a bool, not a trigger"), 1u);
  EXPECT_EQ(count("'I' is a int, not a float"), 1u);
  EXPECT_EQ(count("non-finite value for 'F'"), 1u);
  // The script ends by setting T, so the updates after round one move A to Z. Z has no way out, so
  // the later rounds report it as well: three in all.
  EXPECT_EQ(count("state Z"), 3u);
}

TEST(AnimationParameters, IdsOutliveControllerSwapsAndFindTheirNamesAgain) {
  // "Lean" is second here and third in the other asset, where the second place holds the bool
  // "Speed". An id that remembered just a place would therefore write to the wrong parameter after
  // the swap.
  auto first = std::make_shared<AnimatorController>("First");
  first->AddFloat("Speed");
  first->AddFloat("Lean");
  first->AddLayer("Base Layer").AddState("A", 1, true);
  // The same names at other places, one of them of another kind, and a controller without them.
  auto second = std::make_shared<AnimatorController>("Second");
  second->AddInt("Gear");
  second->AddBool("Speed");
  second->AddFloat("Lean");
  second->AddLayer("Base Layer").AddState("A", 1, true);
  auto bare = std::make_shared<AnimatorController>("Bare");
  bare->AddLayer("Base Layer").AddState("A", 1, true);

  AnimWorld aw;
  Animator& a = aw.Build(first);
  const AnimatorParam speed = a.ParameterId("Speed");
  const AnimatorParam lean = a.ParameterId("Lean");
  EXPECT_TRUE(a.ParameterId("Lean").assigned());
  a.SetFloat(speed, 2);
  a.SetFloat(lean, 0.5);
  aw.w.step(1);
  EXPECT_EQ(a.GetFloat("Lean"), 0.5);

  a.controller = second;  // "Lean" moves from the second place to the third and keeps its value
  EXPECT_EQ(a.GetFloat(lean), 0.5);
  a.SetFloat(lean, -1);
  EXPECT_EQ(a.GetFloat("Lean"), -1);
  a.SetFloat(speed, 3);  // now a bool: warned as the name would be
  EXPECT_EQ(aw.Warnings("'Speed' is a bool, not a float"), 1u);
  a.SetBool("Speed", true);
  // Written by name and read by id: after the swap both lead to the same parameter of the new
  // kind.
  EXPECT_TRUE(a.GetBool(speed));

  a.controller = bare;
  a.SetFloat(lean, 4);
  // Reading adds no second warning for "Lean"; the write above has already reported it for this
  // controller. A missing parameter reads as 0.
  EXPECT_EQ(a.GetFloat(lean), 0);
  EXPECT_EQ(aw.Warnings("the controller 'Bare' has no parameter 'Lean'"), 1u);
  EXPECT_FALSE(a.HasParameter(lean));

  a.controller = nullptr;
  a.SetFloat(speed, 1);
  EXPECT_EQ(aw.Warnings("has no controller"), 1u);

  // Back on the first asset, edited since: a parameter added in front moves both again.
  first->parameters.insert(first->parameters.begin(), AnimatorParameter{"Front", AnimatorParameterType::Float});
  // The vector was changed directly, behind the back of an asset that has already been used. The
  // mark is what tells its users that places worked out earlier are out of date.
  first->MarkChanged();
  a.controller = first;
  a.SetFloat(speed, 7);
  a.SetFloat(lean, 8);
  EXPECT_EQ(a.GetFloat("Speed"), 7);
  EXPECT_EQ(a.GetFloat("Lean"), 8);
  EXPECT_EQ(a.GetFloat("Front"), 0);
  EXPECT_TRUE(a.HasParameter(speed));
  // One warning each for the wrong kind, the missing name and the missing controller. Going back
  // to the first asset adds none.
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 3u);
}

TEST(AnimationParameters, BadIdsWarnOnceAndDoNothing) {
  auto c = TwoStates(PT::Float);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  Animator* other = &aw.w.scene().CreateObject("Other").AddComponent<Animator>();
  Animator* gone = &aw.w.scene().CreateObject("Gone").AddComponent<Animator>();
  other->controller = gone->controller = c;
  const AnimatorParam unset;
  const AnimatorParam others = other->ParameterId("P");
  const AnimatorParam dead = gone->ParameterId("P");
  // The id taken from this Animator is kept past its end. The steps below let the destruction
  // finish, so the id then refers to an Animator that is gone.
  aw.w.engine().Destroy(&gone->gameObject());
  aw.w.step(2);
  EXPECT_FALSE(unset.assigned());
  for (const AnimatorParam* id : {&unset, &others, &dead}) {
    for (int i = 0; i < 3; ++i) {
      a.SetFloat(*id, 5);
      a.SetFloat(*id, 5, 0.1, 0.02);
      EXPECT_EQ(a.GetFloat(*id), 0);
      a.SetBool(*id, true);
      EXPECT_FALSE(a.GetBool(*id));
      a.SetInteger(*id, 3);
      EXPECT_EQ(a.GetInteger(*id), 0);
      a.SetTrigger(*id);
      a.ResetTrigger(*id);
      EXPECT_FALSE(a.HasParameter(*id));
    }
  }
  // Three bad ids give two warnings: the unset one has its own text, while the ids of the living
  // and the destroyed Animator share the other. Repeated calls add nothing to either.
  EXPECT_EQ(aw.Warnings("Animator on 'Actor': a parameter id that no Animator gave; ignored"), 1u);
  EXPECT_EQ(aw.Warnings("Animator on 'Actor': a parameter id of another Animator; ignored"), 1u);
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 2u);
  EXPECT_EQ(a.GetFloat("P"), 0);
  // P has the same name on both Animators and they share the asset, so an id used without checking
  // its owner could have written the 5 somewhere. Neither value has changed.
  EXPECT_EQ(other->GetFloat(others), 0);  // the owner's own parameter was not touched either
  other->SetFloat(others, 1.5);
  EXPECT_EQ(other->GetFloat("P"), 1.5);
}

TEST(AnimationParameters, CallsByIdAllocateNothing) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  auto c = TwoStates(PT::Float);
  c->AddBool("On");
  c->AddTrigger("Go");
  AnimWorld aw;
  Animator& a = aw.Build(c);
  const AnimatorParam p = a.ParameterId("P"), on = a.ParameterId("On"), go = a.ParameterId("Go");
  const AnimatorParam missing = a.ParameterId("Missing");
  a.SetFloat(missing, 1);  // the one warning, before counting
  aw.w.step(1);
  long allocations = 0;
  double sum = 0;
  for (int i = 0; i < 100; ++i) {
    // Created afresh in each pass and read before the pass ends, so the loop's sum covers just the
    // calls between the two.
    AllocationCount count;
    a.SetFloat(p, i, 0.1, 0.02);
    a.SetBool(on, i % 2 == 0);
    a.SetTrigger(go);
    a.SetFloat(missing, i);
    sum += a.GetFloat(p) + (a.GetBool(on) ? 1 : 0);
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // The bool is true in 50 of the 100 passes and adds 1 each time. The sum shows that the ids
  // really reached their parameters and that the loop did not measure calls that did nothing.
  EXPECT_GT(sum, 0);
  EXPECT_EQ(aw.w.CountLogs(LogLevel::Warn), 1u);
}

TEST(AnimationParameters, NoControllerOrNoSubsystemWarnsOnceAndDoesNothing) {
  AnimWorld aw;
  // The updates, the parameter write and Play all meet the missing controller, and together they
  // give a single warning.
  Animator& a = aw.Build(nullptr);
  aw.w.step(3);
  a.SetFloat("F", 1);
  a.Play("A");
  EXPECT_EQ(a.layerCount(), 0);
  EXPECT_EQ(aw.Warnings("has no controller"), 1u);

  TestWorld bare;
  bare.Build([](Scene& s) { s.CreateObject("Lonely").AddComponent<Animator>(); });
  bare.step(2);
  EXPECT_TRUE(bare.HasLog("no AnimationSystem", LogLevel::Warn));
}

// ---------------------------------------------------------------- time

TEST(AnimationTime, NormalisedTimeIsUnboundedAndScaledBySpeeds) {
  struct Case {
    const char* what;
    bool loop;
    double length, stateSpeed, multiplier, animatorSpeed;
    int frames;
    double expected;
  };
  // Expected time is (frames - 1) * 0.125 * state speed * multiplier * animator speed / length,
  // the first frame adding nothing. For "all three": 16 frames are 2 s, times 2 * 2 * 0.5 makes 4
  // s of clip time, and over a length of 2 that is 2.0.
  const Case cases[] = {
      {"looping, several plays", true, 0.5, 1, 1, 1, 11, 2.5},
      {"not looping, past the end", false, 1, 1, 1, 1, 25, 3.0},
      {"state speed", true, 1, 2, 1, 1, 9, 2.0},
      {"speed parameter", true, 1, 1, 0.5, 1, 9, 0.5},
      {"animator speed", true, 1, 1, 1, 1.5, 9, 1.5},
      {"all three", false, 2, 2, 2, 0.5, 17, 2.0},
      {"stopped", true, 1, 1, 0, 1, 9, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = std::make_shared<AnimatorController>("Timing");
    c->AddFloat("Mul", k.multiplier);
    AnimatorState& s = c->AddLayer("Base Layer").AddState("S", k.length, k.loop);
    s.speed = k.stateSpeed;
    s.speedParameter = "Mul";
    AnimWorld aw;
    Animator& a = aw.Build(c);
    a.speed = k.animatorSpeed;
    aw.w.step(k.frames);
    const AnimatorStateInfo info = a.GetCurrentStateInfo(0);
    EXPECT_DOUBLE_EQ(info.normalizedTime, k.expected);
    EXPECT_EQ(info.length, k.length);
    // The reported speed covers the state and its parameter. The Animator's own speed is left out,
    // although it does change how fast the time advances.
    EXPECT_EQ(info.speed, k.stateSpeed * k.multiplier);
    EXPECT_TRUE(info.IsName("S"));
    EXPECT_TRUE(info.IsName("Base Layer.S"));
    EXPECT_FALSE(info.IsName("Base Layer"));
  }
}

TEST(AnimationTime, PlayKeepsOrRestartsAndEndsAFade) {
  auto c = TwoStates(PT::Bool);
  c->layers[0].AddTransition("A", "B").If("P").Duration(1);
  AnimatorLayer& upper = c->AddLayer("Upper", 0);
  upper.AddState("Aim", 1, true);
  AnimWorld aw;
  Animator& a = aw.Build(c);
  aw.w.step(5);
  ASSERT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.5);
  a.Play("A");  // already playing: keeps its time
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.5);
  a.Play("A", 0, 0);  // restart
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0);
  // Layer -1 means that the layer is found by the state's name. The last argument is a normalised
  // time: giving one sets the time even for the state already playing, while leaving it out lets
  // that state run on.
  a.Play("B", -1, 0.25);
  EXPECT_EQ(StateOf(a), "B");
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.25);
  a.Play("Aim");  // the first layer that has it
  EXPECT_EQ(StateOf(a, 1), "Aim");
  EXPECT_EQ(StateOf(a, 0), "B");

  a.Play("A", 0, 0);
  a.SetBool("P", true);
  aw.w.step(1);
  ASSERT_TRUE(a.IsInTransition(0));
  // A is the source of the fade, so this is not a change of state. It still drops the fade towards
  // B, even though P is true and the transition's condition holds.
  a.Play("A", 0);  // ends the fade at once
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_EQ(StateOf(a), "A");

  EXPECT_EQ(a.layerCount(), 2);
  EXPECT_EQ(a.GetLayerIndex("Upper"), 1);
  EXPECT_EQ(a.GetLayerWeight(1), 0);
  a.SetLayerWeight(1, 3);
  EXPECT_EQ(a.GetLayerWeight(1), 1);  // clamped
}

// ---------------------------------------------------------------- root motion

// Walks at 2 units a second of clip time and turns at 90 degrees a second.
std::shared_ptr<AnimatorController> Walker(double turn = 0) {
  auto c = std::make_shared<AnimatorController>("Walker");
  AnimatorState& s = c->AddLayer("Base Layer").AddState("Walk", 1, true);
  s.Motion(0, {0, 0, 2});
  s.angularVelocity = turn;
  return c;
}

// A character motor in miniature: takes the root motion itself.
class Motor : public Behaviour, public RootMotionHandler {
  LW_BEHAVIOUR(Motor)
 public:
  Vec3 total{0, 0, 0};
  int calls = 0;
  bool driveBody = false;
  bool throwOnce = false;
  void OnRootMotion(const Vec3& delta, const Quat&) override {
    if (throwOnce) {
      // Cleared before throwing, so only one call fails and the test can see the later calls
      // succeed.
      throwOnce = false;
      throw std::runtime_error("motor broke");
    }
    ++calls;
    total += delta;
    // The first frame has a frame time of 0 and the division below would give values that are not
    // finite. Only x and z are replaced; the body keeps its vertical speed, so falling is not
    // disturbed by the walk.
    if (driveBody && time().frameTime() > 0) {
      Rigidbody* rb = GetComponent<Rigidbody>();
      const Vec3 v = delta / time().frameTime();
      rb->SetVelocity({v.x, rb->velocity().y, v.z});
    }
  }
};

TEST(AnimationRootMotion, MovesTheTransformInItsFacingWithoutAHandler) {
  AnimWorld aw;
  Animator& a = aw.Build(Walker(90));
  aw.object->transform().SetRotation(math::Euler(0, 90, 0));  // facing +x
  aw.w.step(2);
  // The first update (frame time 0) moves nothing; the second one 0.125 s along +x.
  EXPECT_NEAR(aw.object->transform().position().x, 0.25, 1e-12);
  EXPECT_NEAR(a.deltaPosition().x, 0.25, 1e-12);
  EXPECT_NEAR(a.velocity().x, 2.0, 1e-12);
  // One frame turns by 90 * 0.125 = 11.25 degrees. The move of 0.25 lies wholly along x all the
  // same, so it is made in the facing the object had before that frame's turn.
  EXPECT_NEAR(math::Angle(a.deltaRotation(), kQuatIdentity), 90 * kDt, 1e-9);
  aw.w.step(7);  // one second of walking in all
  // Eight moving frames are one second, which adds 90 degrees to the starting 90.
  EXPECT_NEAR(math::EulerAngles(aw.object->transform().rotation()).y, 180, 1e-9);
  EXPECT_NEAR(aw.object->transform().position().y, 0, 1e-12);
  // Turning while walking curves the path: it ends up short of 2 along x and off to -z.
  EXPECT_GT(aw.object->transform().position().x, 1.0);
  EXPECT_LT(aw.object->transform().position().z, -0.5);

  a.applyRootMotion = false;
  const Vec3 before = aw.object->transform().position();
  aw.w.step(4);
  EXPECT_EQ(aw.object->transform().position(), before);
  EXPECT_NEAR(glm::length(a.deltaPosition()), 0.25, 1e-12);  // still reported
}

TEST(AnimationRootMotion, GoesToTheHandlerAndIsDroppedWhileItIsDisabled) {
  for (bool applyRootMotion : {true, false}) {
    SCOPED_TRACE(applyRootMotion ? "apply on" : "apply off");
    AnimWorld aw;
    Motor* motor = nullptr;
    Animator& a = aw.Build(Walker(), [&](GameObject& o) { motor = &o.AddComponent<Motor>(); });
    a.applyRootMotion = applyRootMotion;
    aw.w.step(9);
    // The handler is called in every frame, also in the first one with a step of zero: nine calls,
    // but eight steps of 0.25, which make the 2.0 below. The apply flag makes no difference while
    // a handler is present.
    EXPECT_EQ(motor->calls, 9);
    EXPECT_NEAR(motor->total.z, 2.0, 1e-12);
    EXPECT_EQ(aw.object->transform().position(), kVecZero);  // the handler owns it
    motor->SetEnabled(false);
    aw.w.step(4);
    EXPECT_EQ(motor->calls, 9);
    // A disabled handler still claims the motion. It is dropped, not handed to the transform as a
    // fallback, so switching the handler off stops the character.
    EXPECT_EQ(aw.object->transform().position(), kVecZero);
  }
}

TEST(AnimationRootMotion, AThrowingHandlerIsLoggedAndTheFrameGoesOn) {
  AnimWorld aw;
  Motor* motor = nullptr;
  aw.Build(Walker(), [&](GameObject& o) { motor = &o.AddComponent<Motor>(); });
  motor->throwOnce = true;
  aw.w.step(3);
  EXPECT_TRUE(aw.w.HasLog("Motor.OnRootMotion on 'Actor' threw: motor broke", LogLevel::Error));
  // The call that threw left before the counter, so three frames give two. The failure fell in the
  // first frame, and the handler is called again in the frames after it.
  EXPECT_EQ(motor->calls, 2);
}

TEST(AnimationRootMotion, MovesARigidBodyByMovesOrOnlyThroughItsHandler) {
  enum class Mode { NoHandler, Handler, DisabledHandler };
  struct Case {
    const char* what;
    Mode mode;
    double expectedZ;
  };
  const Case cases[] = {
      {"no handler: MovePosition", Mode::NoHandler, 2.0},
      {"the handler drives the body", Mode::Handler, 2.0},
      {"a disabled handler: nothing moves", Mode::DisabledHandler, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AnimWorld aw(1.0 / 60.0, /*withPhysics=*/true);
    Motor* motor = nullptr;
    Rigidbody* rb = nullptr;
    aw.Build(Walker(), [&](GameObject& o) {
      rb = &o.AddComponent<Rigidbody>();
      // There is no ground in this scene, so with gravity the body would fall throughout the test.
      rb->useGravity = false;
      rb->constraints = kFreezeRotation;
      o.AddComponent<CapsuleCollider>();
      if (k.mode != Mode::NoHandler) {
        motor = &o.AddComponent<Motor>();
        motor->driveBody = true;
        motor->SetEnabled(k.mode == Mode::Handler);
      }
    });
    aw.w.step(61);  // one second of root motion
    aw.w.step(1);   // the last moves reach the body at the next physics step
    // 60 moving frames of 1/60 s at 2 units a second make 2.0. The tolerance is wide because the
    // body moves in physics steps, which need not end exactly where the frames do.
    EXPECT_NEAR(rb->position().z, k.expectedZ, 0.05);
    EXPECT_NEAR(rb->position().x, 0, 1e-6);
    EXPECT_NEAR(aw.object->transform().position().z, rb->position().z, 1e-5);
  }
}

// ---------------------------------------------------------------- events

TEST(AnimationEvents, CallTheirOperationOncePerPlayWithTheirArgument) {
  // Declared before the world, so it is destroyed after it; the Probe in the world keeps a plain
  // pointer to it.
  Recorder rec;
  auto c = std::make_shared<AnimatorController>("Steps");
  c->AddTrigger("Again");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  AnimatorState& once = l.AddState("Once", 0.5, false);
  // Event times are normalised, so in this 0.5 s state they fall at 0, 0.25 and 0.5 s. Both ends
  // count: the event at 0 fires on entry and the one at 1 when the play is complete.
  once.Event(0, "TakeInt", 7).Event(0.5, "Ping").Event(1, "TakeString", std::string("end"));
  AnimatorState& loop = l.AddState("Loop", 0.5, true);
  loop.Event(0.25, "TakeFloat", 2.5f);
  l.AddTransition("Once", "Loop").If("Again");
  AnimWorld aw;
  Animator& a = aw.Build(c, [&](GameObject& o) {
    Probe& p = o.AddComponent<Probe>();
    p.rec = &rec;
    p.recordFrames = false;
  });
  aw.w.step(20);  // 2.4 s: well past the end of the play
  EXPECT_EQ(rec.Count("Actor.TakeInt(7)"), 1u);
  EXPECT_EQ(rec.Count("Actor.Ping"), 1u);
  EXPECT_EQ(rec.Count("Actor.TakeString(end)"), 1u);
  EXPECT_LT(rec.IndexOf("Actor.TakeInt(7)"), rec.IndexOf("Actor.Ping"));

  // The explicit time 0 makes this a new play. Without it the state, which is still current after
  // its end, would keep its time and no event would come up again.
  a.Play("Once", 0, 0);  // a new play fires them again
  aw.w.step(5);
  EXPECT_EQ(rec.Count("Actor.TakeInt(7)"), 2u);
  EXPECT_EQ(rec.Count("Actor.Ping"), 2u);

  // Looping: once per loop. Each frame advances a quarter play.
  a.SetTrigger("Again");
  aw.w.step(1);
  ASSERT_EQ(StateOf(a), "Loop");
  aw.w.step(14);  // time 3.5: loops 0, 1, 2 and 3 crossed 0.25
  EXPECT_EQ(rec.Count("Actor.TakeFloat(25)"), 4u);
}

TEST(AnimationEvents, ATinyLoopingStateDoesNotFloodMessages) {
  Recorder rec;
  auto c = std::make_shared<AnimatorController>("Buzz");
  c->AddLayer("Base Layer").AddState("Buzz", 0.001, true).Event(0.5, "Ping");
  AnimWorld aw;
  aw.Build(c, [&](GameObject& o) {
    Probe& p = o.AddComponent<Probe>();
    p.rec = &rec;
    p.recordFrames = false;
  });
  aw.w.step(3);  // 125 plays a frame
  EXPECT_GT(rec.Count("Actor.Ping"), 0u);
  // Three frames hold two that advance, and each covers 125 plays, so firing once per loop would
  // give about 250 messages. The bound allows at most nine per advancing frame.
  EXPECT_LE(rec.Count("Actor.Ping"), 2u * 9u);
}

// ---------------------------------------------------------------- blending

TEST(AnimationBlend, WeightsOfEachBlendKind) {
  std::vector<BlendClip> oneD(3);
  oneD[0].threshold = 1;  // out of order on purpose
  oneD[1].threshold = 0;
  oneD[2].threshold = 0.5;
  // Clip indices sorted by threshold: clip 1 at 0, clip 2 at 0.5, clip 0 at 1. The weights still
  // come back in the clips' own order, so 0.75, halfway between clips 2 and 0, gives {0.5, 0,
  // 0.5}.
  const std::vector<int> order{1, 2, 0};
  std::vector<BlendClip> dirs(5);
  dirs[0].position = {0, 0};
  dirs[1].position = {0, 1};
  dirs[2].position = {1, 0};
  dirs[3].position = {0, -1};
  dirs[4].position = {-1, 0};
  struct Case {
    const char* what;
    BlendType type;
    const std::vector<BlendClip>* clips;
    double x, y;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"1D below", BlendType::OneD, &oneD, -1, 0, {0, 1, 0}},
      {"1D between", BlendType::OneD, &oneD, 0.75, 0, {0.5, 0, 0.5}},
      {"1D on a threshold", BlendType::OneD, &oneD, 0.5, 0, {0, 0, 1}},
      {"1D above", BlendType::OneD, &oneD, 3, 0, {1, 0, 0}},
      {"directional at the origin", BlendType::SimpleDirectional2D, &dirs, 0, 0, {1, 0, 0, 0, 0}},
      {"directional on a clip", BlendType::SimpleDirectional2D, &dirs, 0, 1, {0, 1, 0, 0, 0}},
      {"directional halfway out", BlendType::SimpleDirectional2D, &dirs, 0, 0.5, {0.5, 0.5, 0, 0, 0}},
      {"directional between two", BlendType::SimpleDirectional2D, &dirs, 1, 1, {0, 0.5, 0.5, 0, 0}},
      {"freeform on a clip", BlendType::Freeform2D, &dirs, -1, 0, {0, 0, 0, 0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Sized for the largest blend; BlendWeights fills the first n entries, one per clip. The sort
    // order is passed for the 1D blend alone, and the 2D kinds get an empty list.
    double w[anim_detail::kMaxBlendClips];
    const int n = anim_detail::BlendWeights(
        k.type, *k.clips, k.type == BlendType::OneD ? order : std::vector<int>{}, k.x, k.y, w);
    ASSERT_EQ(n, static_cast<int>(k.expected.size()));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], k.expected[static_cast<size_t>(i)], 1e-12) << "clip " << i;
  }
  // Freeform between clips: every clip shares, nearer ones more, and the weights sum to 1.
  double w[anim_detail::kMaxBlendClips];
  anim_detail::BlendWeights(BlendType::Freeform2D, dirs, {}, 0.5, 0.25, w);
  double sum = 0;
  for (int i = 0; i < 5; ++i) {
    sum += w[i];
    EXPECT_GT(w[i], 0);
  }
  EXPECT_NEAR(sum, 1, 1e-12);
  // The point (0.5, 0.25) is about 0.56 from clip 2 and 1.52 from clip 4, and about 0.56 from clip
  // 0 and 1.35 from clip 3, so the first of each pair must weigh more.
  EXPECT_GT(w[2], w[4]);
  EXPECT_GT(w[0], w[3]);
}

TEST(AnimationBlend, ABlendStatesLengthAndRootMotionFollowTheParameter) {
  auto c = std::make_shared<AnimatorController>("Locomotion");
  c->AddFloat("Forward");
  AnimatorState& g = c->AddLayer("Base Layer").AddState("Grounded", 1, true, PoseId::Locomotion);
  g.blend = BlendType::OneD;
  g.blendParameter = "Forward";
  g.clips = {{"Idle", 0, {}, 2, {0, 0, 0}, 0, 0},
             {"Walk", 0.5, {}, 1, {0, 0, 1.5}, 0, 0.5},
             {"Run", 1, {}, 0.5, {0, 0, 5}, 0, 1}};
  AnimWorld aw;
  Animator& a = aw.Build(c);
  struct Case {
    double forward, length, speed;
  };
  // At 0.75 Walk and Run share equally: the length is (1 + 0.5) / 2 = 0.75 and the speed (1.5 + 5)
  // / 2 = 3.25.
  for (const Case& k : {Case{0, 2, 0}, Case{0.5, 1, 1.5}, Case{0.75, 0.75, 3.25}, Case{1, 0.5, 5}}) {
    SCOPED_TRACE(k.forward);
    a.SetFloat("Forward", k.forward);
    aw.w.step(1);
    EXPECT_DOUBLE_EQ(a.GetCurrentStateInfo(0).length, k.length);
    // The first frame has no frame time, so there is no speed to check yet.
    if (aw.w.framesRun() > 1) {
      EXPECT_DOUBLE_EQ(a.velocity().z, k.speed);
    }
  }
}

// ---------------------------------------------------------------- poses

// The bones of a figure, as the content's figures name them, under "Actor".
void AddBones(GameObject& root) {
  Scene& s = root.scene();
  GameObject& hips = s.CreateObject("Hips", &root);
  hips.transform().SetLocalPosition({0, 0.95, 0});
  GameObject& spine = s.CreateObject("Spine", &hips);
  s.CreateObject("Head", &spine);
  s.CreateObject("ArmL", &spine);
  s.CreateObject("ArmR", &spine);
  s.CreateObject("LegL", &hips);
  s.CreateObject("LegR", &hips);
}

// Bends the upper body after the pose, as the games' aiming code does.
class SpineBender : public Behaviour {
  LW_BEHAVIOUR(SpineBender)
 public:
  Quat seen{1, 0, 0, 0};  // the spine as the pose left it, before the bend
  void OnAfterFrame() override {
    Transform* spine = transform().Find("Hips/Spine");
    // Read before it is overwritten. The pose writes the spine again in each frame, so this holds
    // the pose's own rotation and not last frame's bend of -20; that is how the test sees 10 here
    // and -20 on the bone.
    seen = spine->localRotation();
    spine->SetLocalEulerAngles({-20, 0, 0});
  }
};

TEST(AnimationPose, LimbsSwingWithThePhaseAndABentSpineSurvivesUntilTheNextPose) {
  auto c = std::make_shared<AnimatorController>("Figure");
  c->AddFloat("Forward", 1);
  c->AddBool("Aiming");
  AnimatorLayer& base = c->AddLayer("Base Layer");
  AnimatorState& g = base.AddState("Grounded", 1, true, PoseId::Locomotion);
  g.blend = BlendType::OneD;
  g.blendParameter = "Forward";
  g.clips = {{"Idle", 0, {}, 1, {}, 0, 0}, {"Run", 1, {}, 1, {}, 0, 1}};
  AnimatorLayer& upper = c->AddLayer("Shooting", 0);
  // Limits the layer to the arms. Its weight starts at 0, so the first checks see the locomotion
  // pose alone.
  upper.boneMask = BoneBit(Bone::ArmL) | BoneBit(Bone::ArmR);
  upper.AddState("Aim", 1, true, PoseId::Aim);
  AnimWorld aw;
  SpineBender* bender = nullptr;
  Animator& a = aw.Build(c, [&](GameObject& o) {
    AddBones(o);
    bender = &o.AddComponent<SpineBender>();
  });
  a.applyRootMotion = false;
  Transform& legL = *aw.object->transform().Find("Hips/LegL");
  Transform& legR = *aw.object->transform().Find("Hips/LegR");
  Transform& armR = *aw.object->transform().Find("Hips/Spine/ArmR");
  Transform& spine = *aw.object->transform().Find("Hips/Spine");
  aw.w.step(3);  // a quarter of the stride: legs at their widest
  const double l = math::EulerAngles(legL.localRotation()).x, r = math::EulerAngles(legR.localRotation()).x;
  // DeltaAngle brings the angle into the range around 0, so a reading of 325 compares as -35. The
  // legs swing by equal amounts in opposite directions.
  EXPECT_NEAR(math::DeltaAngle(0, l), -35, 1e-9);  // forward
  EXPECT_NEAR(math::DeltaAngle(0, r), 35, 1e-9);
  EXPECT_NEAR(math::DeltaAngle(0, math::EulerAngles(spine.localRotation()).x), -20,
              1e-9);                                                              // bent after the pose
  EXPECT_NEAR(math::DeltaAngle(0, math::EulerAngles(bender->seen).x), 10, 1e-9);  // the run's lean

  a.SetFloat("Forward", 0);  // standing: no swing
  aw.w.step(1);
  EXPECT_NEAR(math::Angle(legL.localRotation(), kQuatIdentity), 0, 1e-9);
  EXPECT_NEAR(math::DeltaAngle(0, math::EulerAngles(armR.localRotation()).x), 0, 1e-9);

  a.SetLayerWeight(1, 1);  // aiming raises the arms, and only them
  aw.w.step(1);
  EXPECT_NEAR(math::DeltaAngle(0, math::EulerAngles(armR.localRotation()).x), -90, 1e-6);
  EXPECT_NEAR(math::Angle(legL.localRotation(), kQuatIdentity), 0, 1e-9);
  a.SetLayerWeight(1, 0.5);
  aw.w.step(1);
  // Halfway between the hanging arm at 0 and the full aim at -90, so the layer's weight scales the
  // pose and does not just switch it on.
  EXPECT_NEAR(math::DeltaAngle(0, math::EulerAngles(armR.localRotation()).x), -45, 1e-6);
}

TEST(AnimationPose, DeathFallsAndStaysDown) {
  auto c = std::make_shared<AnimatorController>("Figure");
  c->AddTrigger("Death");
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("Idle", 2, true, PoseId::Idle);
  l.AddState("Death", 1, false, PoseId::Death);
  l.AddAnyStateTransition("Death").If("Death").NoSelf();
  AnimWorld aw;
  Animator& a = aw.Build(c, [](GameObject& o) { AddBones(o); });
  Transform& hips = *aw.object->transform().Find("Hips");
  aw.w.step(2);
  EXPECT_NEAR(hips.localPosition().y, 0.95, 1e-12);
  a.SetTrigger("Death");
  aw.w.step(20);
  // One frame enters Death and 19 more run it to 2.375 plays of a state that does not loop. The
  // hips hold the final pose, 0.8 lower and tilted by 85 degrees, and do not rise or start over.
  EXPECT_NEAR(hips.localPosition().y, 0.15, 1e-12);
  EXPECT_NEAR(math::Angle(hips.localRotation(), kQuatIdentity), 85, 1e-9);
}

// ---------------------------------------------------------------- legacy clips

TEST(AnimationLegacy, PlaysNamedClipsToTheirEnd) {
  AnimWorld aw;
  LegacyAnimation* legacy = nullptr;
  aw.w.Build([&](Scene& s) {
    GameObject& car = s.CreateObject("Wreck");
    legacy = &car.AddComponent<LegacyAnimation>();
    legacy->AddClip("Destroy", 0.5).moveBy = {0, 1, 0};
    legacy->AddClip("Smoke", 0.25, true);
  });
  EXPECT_FALSE(legacy->isPlaying());
  ASSERT_TRUE(legacy->Play());  // the default clip: the first
  EXPECT_TRUE(legacy->IsPlaying("Destroy"));
  EXPECT_FALSE(legacy->IsPlaying("Smoke"));
  // The first frame adds no time, so four frames are 0.375 s, or three quarters of the 0.5 s clip,
  // and the object has made 0.75 of its move.
  aw.w.step(4);  // 0.375 s
  EXPECT_TRUE(legacy->isPlaying());
  EXPECT_NEAR(legacy->transform().localPosition().y, 0.75, 1e-12);
  aw.w.step(1);
  EXPECT_FALSE(legacy->isPlaying());
  EXPECT_NEAR(legacy->transform().localPosition().y, 1.0, 1e-12);  // all of it, no more
  aw.w.step(2);
  EXPECT_NEAR(legacy->transform().localPosition().y, 1.0, 1e-12);

  ASSERT_TRUE(legacy->Play("Smoke"));
  aw.w.step(10);
  // Ten frames are 1.25 s, five full plays of this 0.25 s clip, and it is still playing because it
  // loops. It goes on until Stop.
  EXPECT_TRUE(legacy->IsPlaying("Smoke"));
  EXPECT_EQ(legacy->playingClip(), "Smoke");
  legacy->Stop();
  EXPECT_FALSE(legacy->isPlaying());

  EXPECT_FALSE(legacy->Play("Burn"));
  EXPECT_FALSE(legacy->Play("Burn"));
  EXPECT_FALSE(legacy->IsPlaying("Burn"));
  // Two failed calls to Play with the same name give one warning. Each of them returns false, so
  // the caller can still notice the failure every time.
  EXPECT_EQ(aw.Warnings("no clip 'Burn'"), 1u);
  legacy->clip = "Gone";
  EXPECT_FALSE(legacy->Play());
  EXPECT_EQ(aw.Warnings("no clip 'Gone'"), 1u);
}

TEST(AnimationLegacy, PlaysAutomaticallyWhenAsked) {
  AnimWorld aw;
  LegacyAnimation* legacy = nullptr;
  aw.w.Build([&](Scene& s) {
    legacy = &s.CreateObject("Flag").AddComponent<LegacyAnimation>();
    legacy->AddClip("Idle", 1);
    legacy->AddClip("Wave", 1, true);
    // Names the second clip on purpose: the start must follow this field and not fall back to the
    // first clip added.
    legacy->clip = "Wave";
    legacy->playAutomatically = true;
  });
  aw.w.step(1);
  EXPECT_TRUE(legacy->IsPlaying("Wave"));
}

// ---------------------------------------------------------------- assets and the subsystem

TEST(AnimationController, BadAssetsAreReportedOnceAndTheRestStillPlays) {
  auto c = std::make_shared<AnimatorController>("Sloppy");
  c->AddBool("Go");
  c->AddBool("Go");  // twice
  AnimatorLayer& l = c->AddLayer("Base Layer");
  l.AddState("A", 0, true);  // no length
  l.AddState("B", 1, true);
  l.AddTransition("A", "Nowhere").If("Go");
  l.AddTransition("A", "B").If("Gone");
  l.AddTransition("A", "B").Greater("Go", 0.5);  // a bool tested as a float
  l.AddTransition("A", "B");                     // waits for nothing
  l.AddTransition("A", "B").If("Go");
  AnimWorld aw;
  Animator& first = aw.Build(c);
  Animator* second = &aw.object->scene().CreateObject("Other").AddComponent<Animator>();
  second->controller = c;
  aw.w.step(2);
  const size_t assetWarnings = aw.Warnings("AnimatorController 'Sloppy'");
  // One warning each for the doubled parameter, the state without a length, the unknown target
  // state, the unknown parameter, the bool tested as a float, and the transition that waits for
  // nothing. The last transition is sound and is the one that fires below.
  EXPECT_EQ(assetWarnings, 6u);
  first.SetBool("Go", true);
  second->SetBool("Go", true);
  aw.w.step(1);
  EXPECT_EQ(StateOf(first), "B");
  EXPECT_EQ(StateOf(*second), "B");
  // Two Animators share the asset, and the count has not grown after more updates. The problems
  // are reported when the asset is resolved, not per Animator or per frame.
  EXPECT_EQ(aw.Warnings("AnimatorController 'Sloppy'"), assetWarnings);  // resolved once for both
  EXPECT_EQ(first.GetCurrentStateInfo(0).length, 1);
}

// Its Explode destroys its object: a Ping due after it in the same update must not arrive.
class Bomb : public Behaviour {
  LW_BEHAVIOUR(Bomb)
 public:
  Recorder* rec = nullptr;
  void Explode() {
    rec->Add("Explode");
    // The object is destroyed while its Animator is still working through the events of this
    // update, so the system has to notice that before it delivers the next one.
    engine().Destroy(&gameObject());
  }
  void Ping() { rec->Add("Ping"); }
  // Events name their operation as text, so an operation can be reached from a clip once it is
  // registered here.
  static void Describe(ClassBuilder<Bomb>& b) { b.Op("Explode", &Bomb::Explode).Op("Ping", &Bomb::Ping); }
};

TEST(AnimationSystemTest, DestroyedAnimatorsLeaveAndEventsMayDestroyTheirObject) {
  auto c = std::make_shared<AnimatorController>("Boom");
  // Both events sit at the end of the play and fall due in the same update: at 0.125 s a frame the
  // 0.25 s state reaches 1 in the third frame. The one added first is delivered first.
  c->AddLayer("Base Layer").AddState("Fuse", 0.25, false).Event(1, "Explode").Event(1, "Ping");
  Recorder rec;
  AnimWorld aw;
  aw.Build(c, [&](GameObject& o) { o.AddComponent<Bomb>().rec = &rec; });
  EXPECT_EQ(aw.system->animatorCount(), 1);
  aw.w.step(5);
  EXPECT_EQ(rec.events, std::vector<std::string>{"Explode"});
  EXPECT_EQ(aw.system->animatorCount(), 0);
  // Two more frames with no Animator left, to show that the system runs on after its last one has
  // gone in the middle of an update.
  aw.w.step(2);
}

}  // namespace
}  // namespace lw::test
