// The animation step of a busy street: 200 greybox figures, each with an Animator playing a
// character controller (a 2D locomotion blend, airborne and crouch states, a death state and
// an upper-body aiming layer on half of them), root motion to a character-motor stand-in and
// the pose written to the figure's seven bones.
//
// "AnimationStep" times the subsystem's hook alone; "AnimationStepWithParameters" adds the
// parameter writes a character motor makes every frame (two damped floats, two bools, one
// float). The counters give the time per frame for all 200 and per character. After the timed
// loop each case checks that the characters really walked and posed, so a broken update shows
// up as an error rather than as a fast number.

#include "content/common/figures.h"
#include "platform/animation/animation.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <chrono>
#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr int kCharacters = 200;
constexpr double kFrame = 1.0 / 60.0;

using bench::SpanTimer;

// Takes the root motion as a character motor would.
class MotorStandIn : public Behaviour, public RootMotionHandler {
  LW_BEHAVIOUR(MotorStandIn)
 public:
  Vec3 travelled{0, 0, 0};
  void OnRootMotion(const Vec3& delta, const Quat&) override { travelled += delta; }
};

AnimatorControllerPtr CharacterController() {
  auto c = std::make_shared<AnimatorController>("Character");
  c->AddFloat("Forward");
  c->AddFloat("Turn");
  c->AddBool("Crouch");
  c->AddBool("OnGround", true);
  c->AddFloat("Jump");
  c->AddFloat("JumpLeg");
  c->AddTrigger("Death");
  AnimatorLayer& base = c->AddLayer("Base Layer");
  AnimatorState& g = base.AddState("Grounded", 1, true, PoseId::Locomotion);
  g.blend = BlendType::Freeform2D;
  g.blendParameter = "Turn";
  g.blendParameterY = "Forward";
  g.clips = {{"Idle", 0, {0, 0}, 2.0, {0, 0, 0}, 0, 0},
             {"Walk", 0, {0, 0.5}, 1.1, {0, 0, 1.6}, 0, 0.5},
             {"Run", 0, {0, 1}, 0.7, {0, 0, 5.5}, 0, 1},
             {"TurnLeft", 0, {-1, 0.5}, 1.1, {0, 0, 1.2}, -90, 0.5},
             {"TurnRight", 0, {1, 0.5}, 1.1, {0, 0, 1.2}, 90, 0.5}};
  g.Event(0.25, "FootL").Event(0.75, "FootR");
  base.AddState("Airborne", 0.8, true, PoseId::Airborne);
  base.AddState("Crouching", 1.2, true, PoseId::Crouch).Motion(0, {0, 0, 0.8});
  base.AddState("Death", 1.5, false, PoseId::Death);
  base.AddAnyStateTransition("Death").If("Death").Duration(0.1).NoSelf();
  base.AddTransition("Grounded", "Airborne").IfNot("OnGround").Duration(0.1);
  base.AddTransition("Airborne", "Grounded").If("OnGround").Duration(0.1);
  base.AddTransition("Grounded", "Crouching").If("Crouch").Duration(0.15);
  base.AddTransition("Crouching", "Grounded").IfNot("Crouch").Duration(0.15);
  AnimatorLayer& upper = c->AddLayer("Shooting", 0);
  upper.boneMask = BoneBit(Bone::ArmL) | BoneBit(Bone::ArmR);
  upper.AddState("Aim", 1, true, PoseId::Aim);
  return c;
}

struct Street {
  Engine engine{EngineConfig{1, /*consoleLog=*/false}};
  AnimationSystem* system = nullptr;
  std::vector<Animator*> animators;
  std::vector<MotorStandIn*> motors;

  Street() {
    system = &engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
    const AnimatorControllerPtr controller = CharacterController();
    engine.ReplaceActiveScene("Street", 0, [&](Scene& s) {
      for (int i = 0; i < kCharacters; ++i) {
        GameObject& f = content::MakeFigure(s, "Walker", content::FigureLook{});
        f.transform().SetPosition({(i % 20) * 2.0, 0, (i / 20) * 2.0});
        Animator& a = f.AddComponent<Animator>();
        a.controller = controller;
        motors.push_back(&f.AddComponent<MotorStandIn>());
        animators.push_back(&a);
      }
    });
    for (int i = 0; i < kCharacters; ++i) {
      Animator& a = *animators[static_cast<size_t>(i)];
      a.SetFloat("Forward", 0.2 + 0.8 * (i % 5) / 4.0);
      a.SetFloat("Turn", (i % 3 - 1) * 0.3);
      if (i % 2 == 0) a.SetLayerWeight(1, 1);
    }
  }

  // What a motor writes each frame.
  void WriteParameters(int frame) {
    for (int i = 0; i < kCharacters; ++i) {
      Animator& a = *animators[static_cast<size_t>(i)];
      const double forward = 0.5 + 0.5 * ((frame + i) % 120 < 60 ? 1 : -1) * 0.8;
      a.SetFloat("Forward", forward, 0.1, kFrame);
      a.SetFloat("Turn", (i % 3 - 1) * 0.3, 0.1, kFrame);
      a.SetBool("Crouch", false);
      a.SetBool("OnGround", true);
      a.SetFloat("JumpLeg", forward);
    }
  }

  void Check(benchmark::State& st) {
    for (size_t i = 0; i < motors.size(); ++i) {
      if (glm::length(motors[i]->travelled) <= 0) {
        st.SkipWithError("a character did not walk");
        return;
      }
    }
    Transform* leg = animators.front()->transform().Find("Hips/LegL");
    if (!leg || math::Angle(leg->localRotation(), kQuatIdentity) <= 0)
      st.SkipWithError("no pose was written");
  }
};

void BM_AnimationStep(benchmark::State& st) {
  Street street;
  SpanTimer timer;
  double frames = 0;
  for (auto _ : st) {
    timer.Start();
    street.system->Animate(kFrame);
    timer.Stop();
    ++frames;
  }
  street.Check(st);
  st.counters["us_per_frame"] = timer.Per(frames, 1e-6);
  st.counters["ns_per_character"] = timer.Per(frames * kCharacters, 1e-9);
}
BENCHMARK(BM_AnimationStep);

void BM_AnimationStepWithParameters(benchmark::State& st) {
  Street street;
  SpanTimer timer;
  double frames = 0;
  int frame = 0;
  for (auto _ : st) {
    timer.Start();
    street.WriteParameters(frame++);
    street.system->Animate(kFrame);
    timer.Stop();
    ++frames;
  }
  street.Check(st);
  st.counters["us_per_frame"] = timer.Per(frames, 1e-6);
  st.counters["ns_per_character"] = timer.Per(frames * kCharacters, 1e-9);
}
BENCHMARK(BM_AnimationStepWithParameters);

}  // namespace
}  // namespace lw
