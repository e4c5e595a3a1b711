// Physics hot paths: a short ray cast into a city-sized static world, dynamic boxes settling on
// a mesh (cost per step) and contact-notice dispatch for many touching pairs.
//
// Every case checks after its timed loop that the work really happened (rays hit, boxes came to
// rest, notices were counted), so a broken physics shows up as an error, not as a fast number.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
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

}  // namespace
}  // namespace lw
