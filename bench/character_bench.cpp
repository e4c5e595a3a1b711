// Game B's walking characters: 100 greybox figures, each with a rigid body, a capsule, an
// Animator playing the characters' controller, an AudioSource with the footstep clips and the
// character motor, driven by Move once per physics step along slowly turning courses (a fifth
// of them crouching). One timed frame is one physics step (the moves with their ground probes
// and headroom casts, Bullet) and one animation update (blends, root motion back into the
// bodies, poses), plus the frame's small fixed work.
//
// Counters: the time of one such frame for all 100 and per character. After the timed loop the
// case checks that every character is on the ground and has walked, so a broken motor shows up
// as an error rather than as a fast number.

#include "content/common/character_anim.h"
#include "content/common/figures.h"
#include "game_b/player/third_person_character.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace lw {
namespace {

using bench::SpanTimer;
using game_b::PELMO_ThirdPersonCharacter;

constexpr int kCharacters = 100;
constexpr double kFrame = Time::kPhysicsStep;  // one physics step a frame

// Steers one character along a circle-ish course: the wanted direction turns at its own rate.
class CourseDriver : public Behaviour {
  LW_BEHAVIOUR(CourseDriver)
 public:
  PELMO_ThirdPersonCharacter* motor = nullptr;
  double heading = 0;   // radians
  double turnRate = 0;  // radians per second
  double speed = 1;     // move length
  bool crouch = false;
  bool bodyOnly = false;  // the baseline: the body pushed along, no motor, no animation
  double travelled = 0;   // along the ground, summed step by step
  void OnPhysicsStep() override {
    const Vec3 p = transform().position();
    travelled += std::hypot(p.x - last_.x, p.z - last_.z);
    last_ = p;
    heading += turnRate * time().dt();
    const Vec3 move = Vec3{std::sin(heading), 0, std::cos(heading)} * speed;
    if (bodyOnly) {
      Rigidbody* body = GetComponent<Rigidbody>();
      body->SetVelocity({move.x * 5.5, body->velocity().y, move.z * 5.5});
      return;
    }
    motor->Move(move, crouch, false);
  }
  void OnStart() override { last_ = transform().position(); }

 private:
  Vec3 last_{0, 0, 0};
};

struct Crowd {
  Engine engine{EngineConfig{1, /*consoleLog=*/false}};
  std::vector<PELMO_ThirdPersonCharacter*> motors;
  std::vector<CourseDriver*> drivers;
  double now = 0;

  explicit Crowd(bool bodiesOnly = false) {
    engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
    engine.AddSubsystem(std::make_unique<Physics>(engine));
    engine.AddSubsystem(std::make_unique<AudioMixer>(engine));
    const AnimatorControllerPtr controller = content::CharacterAnimatorController();
    const std::vector<AudioClipPtr> steps = content::FootstepClips();
    engine.ReplaceActiveScene("Crowd", 0, [&](Scene& s) {
      GameObject& ground = s.CreateObject("Ground");
      ground.transform().SetPosition({0, -0.5, 0});
      ground.AddComponent<BoxCollider>().size = {600, 1, 600};
      for (int i = 0; i < kCharacters; ++i) {
        GameObject& f = content::MakeFigure(s, "Walker", content::FigureLook{});
        const Vec3 at{(i % 10 - 4.5) * 16.0, 0, (i / 10 - 4.5) * 16.0};
        f.transform().SetPosition(at);
        Rigidbody& body = f.AddComponent<Rigidbody>();
        body.mass = 70;
        CapsuleCollider& capsule = f.AddComponent<CapsuleCollider>();
        capsule.radius = 0.3;
        capsule.height = 1.8;
        capsule.center = {0, 0.9, 0};
        capsule.material.friction = 0;
        f.AddComponent<Animator>().controller = controller;
        f.AddComponent<AudioSource>().spatialBlend = 1;
        PELMO_ThirdPersonCharacter& motor = f.AddComponent<PELMO_ThirdPersonCharacter>();
        motor.m_GroundCheckDistance = 0.3;
        motor.m_FootstepSounds = steps;
        CourseDriver& d = f.AddComponent<CourseDriver>();
        d.motor = &motor;
        d.heading = i * 0.7;
        d.turnRate = 0.4 + 0.1 * (i % 7);
        d.speed = 0.3 + 0.7 * (i % 4) / 3.0;
        d.crouch = i % 5 == 0;
        d.bodyOnly = bodiesOnly;
        if (bodiesOnly) {
          f.GetComponent<Animator>()->SetEnabled(false);
        }
        motors.push_back(&motor);
        drivers.push_back(&d);
      }
    });
    // The first frame has no elapsed time; the next ones settle the crowd and get it walking.
    for (int i = 0; i < 130; ++i) Frame();
  }

  void Frame() {
    engine.RunFrame(now);
    now += kFrame;
  }

  void Check(benchmark::State& st) {
    for (size_t i = 0; i < motors.size(); ++i) {
      if (!drivers[i]->bodyOnly && !motors[i]->m_IsGrounded) {
        st.SkipWithError("a character is not on the ground");
        return;
      }
      if (drivers[i]->travelled < 0.3) {
        st.SkipWithError("a character did not walk");
        return;
      }
    }
  }
};

void Run(benchmark::State& st, bool bodiesOnly) {
  Crowd crowd(bodiesOnly);
  SpanTimer timer;
  const uint64_t steps0 = crowd.engine.time().physicsStepCount();
  double frames = 0;
  for (auto _ : st) {
    timer.Start();
    crowd.Frame();
    timer.Stop();
    ++frames;
  }
  const double steps = static_cast<double>(crowd.engine.time().physicsStepCount() - steps0);
  crowd.Check(st);
  if (steps < frames * 0.99 || steps > frames * 1.01)
    st.SkipWithError("frames and physics steps do not match");
  st.counters["us_per_step"] = timer.Per(frames, 1e-6);
  st.counters["us_per_character"] = timer.Per(frames * kCharacters, 1e-6);
}

void BM_CharacterStep(benchmark::State& st) {
  Run(st, false);
}
BENCHMARK(BM_CharacterStep);

// The same bodies pushed along by their velocity alone: what the physics costs without the
// motors and the animation.
void BM_CharacterBodiesOnly(benchmark::State& st) {
  Run(st, true);
}
BENCHMARK(BM_CharacterBodiesOnly);

}  // namespace
}  // namespace lw
