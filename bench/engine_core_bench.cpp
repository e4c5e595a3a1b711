// The engine core's hot paths: per-frame dispatch to behaviours, weak-handle resolution
// and prefab instantiation.
//
// Every case checks after its timed loop that the work really happened (calls counted,
// handles read what they should), so a broken engine shows up as an error, not as a fast
// number.

#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace lw {
namespace {

using bench::SpanTimer;

// The smallest per-frame work the optimiser cannot drop: the engine calls it through a
// virtual function in another translation unit, and the count is checked afterwards.
class Ticker : public Behaviour {
  LW_BEHAVIOUR(Ticker)
 public:
  uint64_t frames = 0;
  void OnFrame() override { ++frames; }
};

// A quiet engine whose game clock stands still, so frames run no physics steps and the
// timings hold only the frame loop itself.
struct QuietEngine {
  Engine engine{EngineConfig{1, /*consoleLog=*/false}};
  double realTime = 0;

  QuietEngine() { engine.time().SetTimeScale(0); }
  void Frame() {
    engine.RunFrame(realTime);
    realTime += 1.0 / 60.0;
  }
};

// ---------------------------------------------------------------- per-frame dispatch

constexpr int kDispatchBehaviours = 10000;

void BM_FrameDispatch(benchmark::State& state) {
  QuietEngine q;
  std::vector<Ticker*> tickers;
  tickers.reserve(kDispatchBehaviours);
  q.engine.ReplaceActiveScene("Dispatch", 0, [&](Scene& s) {
    for (int i = 0; i < kDispatchBehaviours; ++i)
      tickers.push_back(&s.CreateObject("T").AddComponent<Ticker>());
  });
  q.Frame();  // the starts and first OnFrame are not steady-state work

  SpanTimer timer;
  timer.Start();
  for (auto _ : state) q.Frame();
  timer.Stop();

  const uint64_t expected = static_cast<uint64_t>(state.iterations()) + 1;
  for (const Ticker* t : tickers)
    if (t->frames != expected) {
      state.SkipWithError("a behaviour missed OnFrame calls");
      return;
    }
  state.SetItemsProcessed(state.iterations() * kDispatchBehaviours);
  state.counters["ns_per_call"] =
      timer.Per(static_cast<double>(state.iterations()) * kDispatchBehaviours, 1e-9);
}
BENCHMARK(BM_FrameDispatch);

// The fixed part of a frame (clock, scheduler, destruction and subsystem walks) with
// nothing to call, to tell it apart from the per-behaviour cost above.
void BM_FrameEmpty(benchmark::State& state) {
  QuietEngine q;
  q.engine.ReplaceActiveScene("Empty", 0, nullptr);
  q.Frame();
  for (auto _ : state) q.Frame();
  if (q.engine.time().physicsStepCount() != 0) state.SkipWithError("the frame ran physics steps");
}
BENCHMARK(BM_FrameEmpty);

// ---------------------------------------------------------------- handle resolution

// Enough handles to different objects that the loop walks many anchors, not one cached
// line; shuffled so the walk does not follow allocation order. The larger set no longer
// fits the per-core caches, which shows what a miss on the anchor costs.
constexpr int kRefCount = 4096;
constexpr int kRefCountLarge = 1 << 16;

std::vector<Ref<Ticker>> MakeShuffledRefs(Scene& s, int count, std::vector<GameObject*>* objects) {
  std::vector<Ref<Ticker>> refs;
  refs.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    GameObject& o = s.CreateObject("R");
    refs.emplace_back(&o.AddComponent<Ticker>());
    if (objects) objects->push_back(&o);
  }
  std::mt19937 rng(7);
  std::shuffle(refs.begin(), refs.end(), rng);
  return refs;
}

void BM_RefResolveLive(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  QuietEngine q;
  std::vector<Ref<Ticker>> refs;
  q.engine.ReplaceActiveScene("Refs", 0, [&](Scene& s) { refs = MakeShuffledRefs(s, count, nullptr); });

  uint64_t live = 0;
  SpanTimer timer;
  timer.Start();
  for (auto _ : state) {
    for (const auto& r : refs) live += r.get() != nullptr;
    benchmark::DoNotOptimize(live);
  }
  timer.Stop();

  const int64_t resolves = state.iterations() * count;
  if (live != static_cast<uint64_t>(resolves)) {
    state.SkipWithError("a handle to a live object read null");
    return;
  }
  state.SetItemsProcessed(resolves);
  state.counters["ns_per_resolve"] = timer.Per(static_cast<double>(resolves), 1e-9);
}
BENCHMARK(BM_RefResolveLive)->Arg(kRefCount)->Arg(kRefCountLarge);

void BM_RefResolveDead(benchmark::State& state) {
  QuietEngine q;
  std::vector<Ref<Ticker>> refs;
  std::vector<GameObject*> objects;
  q.engine.ReplaceActiveScene("Refs", 0, [&](Scene& s) { refs = MakeShuffledRefs(s, kRefCount, &objects); });
  for (GameObject* o : objects) q.engine.Destroy(o);
  q.Frame();  // frees them; the handles keep only the anchors

  uint64_t live = 0;
  SpanTimer timer;
  timer.Start();
  for (auto _ : state) {
    for (const auto& r : refs) live += r.get() != nullptr;
    benchmark::DoNotOptimize(live);
  }
  timer.Stop();

  if (live != 0) {
    state.SkipWithError("a handle to a freed object did not read null");
    return;
  }
  const int64_t resolves = state.iterations() * kRefCount;
  state.SetItemsProcessed(resolves);
  state.counters["ns_per_resolve"] = timer.Per(static_cast<double>(resolves), 1e-9);
}
BENCHMARK(BM_RefResolveDead);

// ---------------------------------------------------------------- instantiation

constexpr int kPrefabParts = 9;  // children under the root
constexpr int kInstancesPerCleanup = 1000;

void BM_InstantiatePrefab(benchmark::State& state) {
  QuietEngine q;
  q.engine.ReplaceActiveScene("Spawn", 0, nullptr);
  const Prefab prefab{"Cluster", [](Scene& s) -> GameObject& {
                        GameObject& root = s.CreateObject("Cluster");
                        root.AddComponent<Ticker>();
                        for (int i = 0; i < kPrefabParts; ++i)
                          s.CreateObject("Part", &root).AddComponent<Ticker>();
                        return root;
                      }};
  const Vec3 position(1, 2, 3);
  const Quat rotation = kQuatIdentity;

  std::vector<GameObject*> live;
  live.reserve(kInstancesPerCleanup);
  bool failed = false;
  auto cleanup = [&] {
    for (GameObject* o : live) q.engine.Destroy(o);
    live.clear();
    q.Frame();  // the frees happen at the end of the frame
  };

  SpanTimer timer;
  timer.Start();
  for (auto _ : state) {
    GameObject* o = q.engine.Instantiate(prefab, position, rotation);
    if (!o || o->childCount() != kPrefabParts) failed = true;
    live.push_back(o);
    if (live.size() == kInstancesPerCleanup) {
      timer.Stop();
      state.PauseTiming();
      cleanup();
      state.ResumeTiming();
      timer.Start();
    }
  }
  timer.Stop();
  cleanup();

  if (failed) {
    state.SkipWithError("Instantiate did not build the whole prefab");
    return;
  }
  if (!q.engine.activeScene().roots().empty()) {
    state.SkipWithError("destroyed instances were left in the scene");
    return;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["us_per_instantiate"] = timer.Per(static_cast<double>(state.iterations()), 1e-6);
}
BENCHMARK(BM_InstantiatePrefab);

}  // namespace
}  // namespace lw
