// Physics hot paths: a short ray cast into a city-sized static world, dynamic boxes settling on
// a mesh (cost per step), contact-notice dispatch for many touching pairs, the step of a world
// where nothing moves (1 000 static colliders, bodies asleep) and the step of game B's gameplay
// scene left alone, as the app builds it.
//
// Every case checks after its timed loop that the work really happened (rays hit, boxes came to
// rest, notices were counted), so a broken physics shows up as an error, not as a fast number.

#include "app/services.h"
#include "content/scene_list.h"
#include "platform/core/file_system.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/clock.h"
#include "platform/store/settings_service.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lw {
namespace {

using bench::SpanTimer;

std::shared_ptr<TriangleMesh> Grid(double size, int cells) {
  auto m = std::make_shared<TriangleMesh>();
  const double step = size / cells, half = size / 2;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      m->vertices.push_back(
          Vec3(-half + i * step, 0.05 * std::sin(i * 0.7) * std::cos(j * 0.3), -half + j * step));
  auto at = [cells](int i, int j) { return j * (cells + 1) + i; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      m->indices.insert(m->indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
      m->indices.insert(m->indices.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  return m;
}

struct World {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
};

// A 1 km ground mesh (20 000 triangles) and 2 000 static boxes of city-block sizes.
void BuildCity(Scene& s) {
  s.CreateObject("Ground").AddComponent<MeshCollider>().mesh = Grid(1000, 100);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-490, 490), size(2, 30), height(3, 60);
  for (int i = 0; i < 2000; ++i) {
    GameObject& b = s.CreateObject("Block");
    double h = height(rng);
    b.transform().SetPosition({pos(rng), h / 2, pos(rng)});
    b.AddComponent<BoxCollider>().size = {size(rng), h, size(rng)};
  }
}

void BM_PhysicsRaycast1mInCity(benchmark::State& state) {
  World w;
  w.engine.ReplaceActiveScene("City", 0, BuildCity);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(-480, 480), dir(-1, 1);
  struct Ray {
    Vec3 o, d;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 4096; ++i) {
    // Half the rays probe the ground from 0.6 up (they hit), half run level at 1.5 (some hit a block).
    Vec3 o(pos(rng), i % 2 ? 0.6 : 1.5, pos(rng));
    Vec3 d = i % 2 ? Vec3(0, -1, 0) : math::Normalized(Vec3(dir(rng), 0, dir(rng)) + Vec3(1e-3, 0, 0));
    rays.push_back({o, d});
  }
  w.physics.Raycast({0, 10, 0}, {0, -1, 0});  // places everything
  size_t i = 0, hits = 0, casts = 0;
  SpanTimer timer;
  timer.Start();
  for (auto _ : state) {
    const Ray& r = rays[i++ & 4095];
    auto hit = w.physics.Raycast(r.o, r.d, 1.0);
    hits += hit.has_value();
    ++casts;
    benchmark::DoNotOptimize(hit);
  }
  timer.Stop();
  if (hits < casts / 2) state.SkipWithError("ground probes missed the ground");
  state.counters["us_per_ray"] = timer.Per(static_cast<double>(casts), 1e-6);
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(casts);
}
BENCHMARK(BM_PhysicsRaycast1mInCity);

void BM_PhysicsSettleBoxesOnMesh(benchmark::State& state) {
  const int boxes = 300, steps = 150;
  double stepSeconds = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    World w;
    std::vector<Rigidbody*> bodies;
    w.engine.ReplaceActiveScene("Boxes", 0, [&](Scene& s) {
      s.CreateObject("Ground").AddComponent<MeshCollider>().mesh = Grid(100, 20);
      for (int i = 0; i < boxes; ++i) {
        GameObject& b = s.CreateObject("Box");
        b.transform().SetPosition({(i % 10) * 1.5 - 7, 1 + (i / 100) * 1.2, ((i / 10) % 10) * 1.5 - 7});
        b.transform().SetEulerAngles({i * 7.0, i * 13.0, 0});
        b.AddComponent<BoxCollider>();
        bodies.push_back(&b.AddComponent<Rigidbody>());
      }
    });
    state.ResumeTiming();
    SpanTimer timer;
    timer.Start();
    for (int k = 0; k < steps; ++k) {
      w.physics.PhysicsStep(0.02);
      w.physics.AfterPhysicsStep();
    }
    timer.Stop();
    stepSeconds += timer.Per(steps, 1e-6);
    ++runs;
    state.PauseTiming();
    for (Rigidbody* rb : bodies)
      if (!(rb->position().y > -1 && rb->position().y < 10))
        state.SkipWithError("a box fell through or flew off");
    state.ResumeTiming();
  }
  state.counters["us_per_step"] = runs ? stepSeconds / runs : 0;
  state.counters["bodies"] = boxes;
}
BENCHMARK(BM_PhysicsSettleBoxesOnMesh)->Unit(benchmark::kMillisecond)->Iterations(3);

class Counter : public Behaviour {
  LW_BEHAVIOUR(Counter)
 public:
  int* count = nullptr;
  void OnCollisionStay(const Collision& c) override { *count += c.contactCount() > 0; }
};

void BM_PhysicsContactDispatch1000Pairs(benchmark::State& state) {
  World w;
  int stays = 0;
  w.engine.ReplaceActiveScene("Pairs", 0, [&](Scene& s) {
    GameObject& ground = s.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5, 0});
    ground.AddComponent<BoxCollider>().size = {200, 1, 200};
    for (int i = 0; i < 1000; ++i) {
      GameObject& b = s.CreateObject("Box");
      b.transform().SetPosition({(i % 40) * 2.0 - 40, 0.5, (i / 40) * 2.0 - 25});
      b.AddComponent<BoxCollider>();
      b.AddComponent<Rigidbody>();
      b.AddComponent<Counter>().count = &stays;
    }
  });
  for (int k = 0; k < 150; ++k) {  // settle: touching, then asleep
    w.physics.PhysicsStep(0.02);
    w.physics.AfterPhysicsStep();
  }
  if (w.physics.stats().touchingPairs != 1000) state.SkipWithError("not 1000 touching pairs");
  SpanTimer step, dispatch;
  int steps = 0;
  stays = 0;
  for (auto _ : state) {
    step.Start();
    w.physics.PhysicsStep(0.02);
    step.Stop();
    dispatch.Start();
    w.physics.AfterPhysicsStep();
    dispatch.Stop();
    ++steps;
  }
  if (stays != 1000 * steps) state.SkipWithError("a stay notice went missing");
  state.counters["us_per_step_sim"] = step.Per(steps, 1e-6);
  state.counters["us_per_dispatch"] = dispatch.Per(steps, 1e-6);
  state.counters["ns_per_pair"] = dispatch.Per(1000.0 * steps, 1e-9);
}
BENCHMARK(BM_PhysicsContactDispatch1000Pairs)->Unit(benchmark::kMicrosecond);

// A step where nothing moves: static boxes (buildings, kerbs, props of a city block; 1 000, and a
// bigger city's 20 000), a few dynamic boxes asleep on the ground and a kinematic platform standing
// still. Static geometry should cost next to nothing here.
void BM_PhysicsIdleStepStaticColliders(benchmark::State& state) {
  const int statics = static_cast<int>(state.range(0));
  World w;
  std::vector<Rigidbody*> bodies;
  w.engine.ReplaceActiveScene("Idle", 0, [&](Scene& s) {
    GameObject& ground = s.CreateObject("Ground");
    ground.transform().SetPosition({0, -0.5, 0});
    ground.AddComponent<BoxCollider>().size = {2000, 1, 2000};
    std::mt19937 rng(11);
    const double half = statics > 1000 ? 900 : 190;
    std::uniform_real_distribution<double> pos(-half, half), size(0.5, 12), height(0.3, 30);
    for (int i = 1; i < statics; ++i) {
      GameObject& b = s.CreateObject("Static");
      const double h = height(rng);
      b.transform().SetPosition({pos(rng), 3 + h / 2, pos(rng)});  // clear of the bodies below
      b.AddComponent<BoxCollider>().size = {size(rng), h, size(rng)};
    }
    for (int i = 0; i < 6; ++i) {
      GameObject& b = s.CreateObject("Crate");
      b.transform().SetPosition({i * 3.0 - 7.5, 0.5, 0});
      b.AddComponent<BoxCollider>();
      bodies.push_back(&b.AddComponent<Rigidbody>());
    }
    GameObject& lift = s.CreateObject("Lift");
    lift.transform().SetPosition({0, 0.25, 6});
    lift.AddComponent<BoxCollider>().size = {4, 0.5, 4};
    lift.AddComponent<Rigidbody>().isKinematic = true;
  });
  for (int k = 0; k < 200; ++k) {  // settle: the crates fall asleep
    w.physics.PhysicsStep(0.02);
    w.physics.AfterPhysicsStep();
  }
  for (Rigidbody* rb : bodies)
    if (!rb->IsSleeping()) state.SkipWithError("a crate is still awake after settling");
  SpanTimer timer;
  int steps = 0;
  for (auto _ : state) {
    timer.Start();
    w.physics.PhysicsStep(0.02);
    w.physics.AfterPhysicsStep();
    timer.Stop();
    ++steps;
  }
  if (w.physics.stats().colliders != statics + 7) state.SkipWithError("colliders went missing");
  if (w.physics.stats().touchingPairs != 6) state.SkipWithError("the crates left the ground");
  if (!w.physics.Raycast({0, 100, 0}, {0, -1, 0})) state.SkipWithError("a ray down finds nothing");
  state.counters["us_per_step"] = timer.Per(steps, 1e-6);
  state.counters["colliders"] = statics + 7;
}
BENCHMARK(BM_PhysicsIdleStepStaticColliders)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Brackets the subsystems' physics step of the engine's frame loop: the first subsystem starts the
// clock, the last stops it (and again after the contact notices).
class StepClock final : public Subsystem {
 public:
  explicit StepClock(bool start, StepClock* starter = nullptr) : start_(start), starter_(starter) {}
  void PhysicsStep(double) override {
    if (start_) {
      begin_ = Clock::now();
    } else {
      starter_->step_ += Clock::now() - starter_->begin_;
      starter_->afterBegin_ = Clock::now();
    }
  }
  void AfterPhysicsStep() override {
    if (!start_) starter_->after_ += Clock::now() - starter_->afterBegin_;
  }
  double StepSeconds() const { return std::chrono::duration<double>(step_).count(); }
  double AfterSeconds() const { return std::chrono::duration<double>(after_).count(); }
  void Reset() { step_ = after_ = {}; }

 private:
  using Clock = std::chrono::steady_clock;
  bool start_;
  StepClock* starter_;
  Clock::time_point begin_, afterBegin_;
  Clock::duration step_{}, after_{};
};

// Game B's gameplay scene (level 1, the city and its 430 colliders) with the app's services, left
// alone: the opening cut scene, the mission dialog waiting, nobody touching anything. One frame of
// 0.02 s is one physics step.
void BM_PhysicsGamePlaySceneIdle(benchmark::State& state) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("lawless-physics-bench-" + std::to_string(::getpid())))
          .string();
  std::filesystem::remove_all(dir);
  {
    Engine engine{EngineConfig{1, false}};
    auto& clock = engine.AddSubsystem(std::make_unique<StepClock>(true));
    PosixFileSystem files;
    if (std::string why = app::MakeDataFolder(dir, files); !why.empty()) state.SkipWithError(why.c_str());
    engine
        .AddSubsystem(
            std::make_unique<SettingsService>(std::make_unique<PosixFileSystem>(), engine.log(), dir))
        .store()
        .Load();
    engine.AddSubsystem(WallClock::Virtual(engine, *ParseIso("2026-01-01T10:00:00+00:00", 0)));
    app::Services services = app::InstallInputAndUi(engine, ControlScheme::Simple);
    engine.AddSubsystem(std::make_unique<AdService>(engine));
    engine.AddSubsystem(std::make_unique<AnalyticsService>(engine, dir));
    auto& loader = engine.AddSubsystem(std::make_unique<SceneLoader>(engine, content::MakeSceneList()));
    engine.AddSubsystem(std::make_unique<StepClock>(false, &clock));
    if (!loader.StartWith(content::kGameBGamePlayScene)) state.SkipWithError("no gameplay scene");
    const double dt = 0.02;
    uint64_t frame = 0;
    for (; frame < 100; ++frame) engine.RunFrame(static_cast<double>(frame) * dt);  // the scene is up
    if (engine.activeScene().name() != content::kGameBGamePlayScene) state.SkipWithError("not in the scene");
    const int colliders = services.physics->stats().colliders;
    clock.Reset();
    SpanTimer frames;
    int n = 0;
    for (auto _ : state) {
      frames.Start();
      engine.RunFrame(static_cast<double>(frame++) * dt);
      frames.Stop();
      ++n;
    }
    const uint64_t steps = engine.time().physicsStepCount();
    if (steps + 2 < frame) state.SkipWithError("frames without their physics step");
    if (colliders < 400) state.SkipWithError("the city's colliders are missing");
    state.counters["us_per_physics_step"] = n ? clock.StepSeconds() / n * 1e6 : 0;
    state.counters["us_per_notices"] = n ? clock.AfterSeconds() / n * 1e6 : 0;
    state.counters["us_per_frame"] = frames.Per(n, 1e-6);
    state.counters["colliders"] = colliders;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PhysicsGamePlaySceneIdle)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
}  // namespace lw
