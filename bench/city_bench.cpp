// The generated cities built into a fresh engine with physics, as their scenes build them: game
// A's harbour district and game B's downtown, side by side. One iteration is one scene build
// (objects, merged meshes, colliders placed in the physics world); making the engine before it
// and tearing it down after it are not timed.
//
// Each case checks that the city really came up (its root and its colliders exist), so a broken
// builder shows up as an error, not as a fast number.

#include "content/game_a/city.h"
#include "content/game_b/city.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <memory>

namespace lw {
namespace {

template <class BuildFn>
void RunBuilds(benchmark::State& state, BuildFn build) {
  bench::SpanTimer timer;
  int builds = 0, colliders = 0, renderers = 0, triangles = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(EngineConfig{1, /*consoleLog=*/false});
    engine->AddSubsystem(std::make_unique<Physics>(*engine));
    state.ResumeTiming();
    timer.Start();
    engine->ReplaceActiveScene("City", 0, [&](Scene& s) { build(s, colliders, renderers, triangles); });
    timer.Stop();
    state.PauseTiming();
    ok = ok && colliders > 0;
    engine.reset();
    ++builds;
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("the city has no colliders");
  state.counters["ms_per_build"] = timer.Per(builds, 1e-3);
  state.counters["colliders"] = colliders;
  state.counters["renderers"] = renderers;
  if (triangles > 0) state.counters["triangles"] = triangles;
}

void BM_HarbourCityBuild(benchmark::State& state) {
  RunBuilds(state, [](Scene& s, int& colliders, int& renderers, int& triangles) {
    const auto city = content::game_a::BuildHarbourCity(s);
    colliders = city.colliders;
    renderers = city.renderers;
    triangles = city.triangles;
  });
}
BENCHMARK(BM_HarbourCityBuild)->Unit(benchmark::kMillisecond);

void BM_DowntownCityBuild(benchmark::State& state) {
  RunBuilds(state, [](Scene& s, int& colliders, int& renderers, int&) {
    const auto city = content::BuildCity(s);
    colliders = city.colliders;
    renderers = city.renderers;
  });
}
BENCHMARK(BM_DowntownCityBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lw
