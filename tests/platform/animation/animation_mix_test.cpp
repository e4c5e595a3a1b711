// A blend state's mix as the Animator reports it: it follows every parameter change at once
// (also between two queries of one frame), each Animator's own parameters, and a controller
// changed after use.

#include "platform/animation/animation.h"
#include "support/test_world.h"

namespace lw::test {
namespace {

std::shared_ptr<AnimatorController> Locomotion() {
  auto c = std::make_shared<AnimatorController>("Locomotion");
  c->AddFloat("Forward");
  AnimatorState& g = c->AddLayer("Base Layer").AddState("Grounded", 1, true, PoseId::Locomotion);
  g.blend = BlendType::OneD;
  g.blendParameter = "Forward";
  g.clips = {{"Idle", 0, {}, 2, {0, 0, 0}, 0, 0}, {"Run", 1, {}, 0.5, {0, 0, 5}, 0, 1}};
  return c;
}

TEST(AnimationMix, TheBlendFollowsTheParametersOfEachAnimatorAndAChangedController) {
  TestWorld w(1, 0.125);
  w.engine().AddSubsystem(std::make_unique<AnimationSystem>(w.engine()));
  const auto controller = Locomotion();
  Animator* a = nullptr;
  Animator* b = nullptr;
  w.Build([&](Scene& s) {
    a = &s.CreateObject("A").AddComponent<Animator>();
    b = &s.CreateObject("B").AddComponent<Animator>();
    a->controller = controller;
    b->controller = controller;
  });
  w.step(2);
  // Set and read within one frame, the two Animators on one state asset with their own values.
  struct Case {
    double forwardA, forwardB, lengthA, lengthB;
  };
  for (const Case& k : {Case{0, 1, 2, 0.5}, Case{1, 1, 0.5, 0.5}, Case{0.5, 0, 1.25, 2},
                        Case{0.5, 0.5, 1.25, 1.25}, Case{0, 0.5, 2, 1.25}}) {
    SCOPED_TRACE(k.forwardA);
    a->SetFloat("Forward", k.forwardA);
    b->SetFloat("Forward", k.forwardB);
    EXPECT_DOUBLE_EQ(a->GetCurrentStateInfo(0).length, k.lengthA);
    EXPECT_DOUBLE_EQ(b->GetCurrentStateInfo(0).length, k.lengthB);
  }
  w.step(1);
  EXPECT_DOUBLE_EQ(a->GetCurrentStateInfo(0).length, 2);
  // The asset edited and marked changed: the same parameter value now mixes the new clips.
  controller->layers[0].states[0].clips[0].length = 4;
  controller->MarkChanged();
  EXPECT_DOUBLE_EQ(a->GetCurrentStateInfo(0).length, 4);
  EXPECT_DOUBLE_EQ(b->GetCurrentStateInfo(0).length, 2.25);
}

}  // namespace
}  // namespace lw::test
