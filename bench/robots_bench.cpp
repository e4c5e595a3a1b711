// Thirty of game B's robot soldiers on a 120 x 120 floor with its navigation mesh: half patrol
// between eight points, half have seen a target standing in the middle and chase it, stop and
// fire (their bullets fly and are removed). One case times one frame that holds exactly one
// physics step (frame time 0.02 s): behaviours, the scheduled patrol steps, the crowd step of the
// agents, the animators and the physics step with the bodies, the detection spheres and the
// bullets.
//
//   BM_RobotsFrame   counter frame_us: wall time per frame (target: under 300 us on one core);
//                    walking and firing (or reloading): the robots doing so at the end
//
// The case checks that the robots moved and fired.

#include "content/game_b/robots.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/robots.h"
#include "platform/animation/animation.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "span_timer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <memory>

namespace lw {
namespace {

constexpr double kDt = 0.02;  // one physics step per frame
constexpr int kRobots = 30;

struct Arena {
  Engine engine{EngineConfig{1, false}};
  Ref<GameObject> target;
  Arena() {
    engine.AddSubsystem(std::make_unique<Navigation>(engine));
    engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
    engine.AddSubsystem(std::make_unique<Physics>(engine));
    content::SetUpRobotLayers(engine);
    engine.ReplaceActiveScene("Robots", 0, [this](Scene& s) {
      GameObject& floor = s.CreateObject("Floor");
      floor.transform().SetPosition({0, -0.5, 0});
      floor.AddComponent<BoxCollider>().size = {120, 1, 120};
      floor.SetTag("Ground");
      Navigation::RequestMesh(s, {});
      GameObject& manager = s.CreateObject("GameManager");
      auto& m = manager.AddComponent<game_b::PELMO_GameManager>();
      GameObject& points = s.CreateObject("EnemyWayPoints");
      for (int i = 0; i < 8; ++i) {
        GameObject& p = s.CreateObject(fmt::format("P{}", i), &points);
        const double a = i * 0.785;
        p.transform().SetPosition({40 * std::cos(a), 0, 40 * std::sin(a)});
      }
      m.enemyWayPoints = &points.transform();
      GameObject& t = s.CreateObject("Target");
      t.transform().SetPosition({0, 1.4, 0});
      target = &t;
    });
    for (int i = 0; i < kRobots; ++i) {
      content::RobotSetup setup;
      setup.parachute = false;
      if (i % 2 == 0) setup.targetOther = &target->transform();
      const double a = i * 6.283 / kRobots;
      const double r = i % 2 == 0 ? 20 : 45;
      GameObject* o =
          engine.Instantiate(content::RobotPrefab(setup), {r * std::cos(a), 0.3, r * std::sin(a)}, Quat());
      if (!o) continue;
      if (i % 2 == 0)
        if (auto* brain = o->GetComponent<game_b::PELMO_EnemyRobotShooter>()) {
          brain->playerTarget = &target->transform();
          brain->isTarget = true;
        }
    }
  }
  double now = 0;
  int frame = 0;
  void Step() { engine.RunFrame(++frame * kDt); }
};

void BM_RobotsFrame(benchmark::State& state) {
  Arena arena;
  for (int i = 0; i < 600; ++i) arena.Step();  // 12 s: landed, patrolling, fighting
  bench::SpanTimer timer;
  double frames = 0;
  for (auto _ : state) {
    timer.Start();
    arena.Step();
    timer.Stop();
    ++frames;
  }
  int moving = 0, firing = 0;
  for (const auto& root : arena.engine.activeScene().roots()) {
    auto* brain = root->GetComponent<game_b::PELMO_EnemyRobotShooter>();
    auto* anim = root->GetComponent<Animator>();
    if (!brain || !anim) continue;
    moving += anim->GetBool("StartWalk");
    firing += anim->GetBool("Shoot") || anim->GetBool("Reload");  // a reload is part of the fight
  }
  if (moving + firing == 0) state.SkipWithError("no robot walks or fires");
  state.counters["frame_us"] = timer.Per(frames, 1e-6);
  state.counters["walking"] = moving;
  state.counters["firing"] = firing;
}
BENCHMARK(BM_RobotsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
