// Game B's traffic at work: 40 traffic vehicles (cars and motorbikes as the gameplay scene makes
// them) on the city's road network, driven by their traffic drivers. One iteration is one engine
// frame of 0.02 s, so exactly one physics step: the drivers' probes and node following, the
// vehicles' controls, the wheel colliders and Bullet with the contact pass, the lights, and the
// rest of the frame loop, as the gameplay scene runs them.
//
// Counters: the whole frame and the drivers' share (their frame calls, timed again on their own
// outside the frame), in microseconds, and the heap allocations per frame (this program replaces
// the global operator new to count them). A run where most of the fleet stands still is an error.

#include "content/game_b/city.h"
#include "content/game_b/traffic.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "span_timer.h"
#include "tests/support/counting_allocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr int kVehicles = 40;
constexpr double kDt = 0.02;

struct TrafficWorld {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  AudioMixer& mixer = engine.AddSubsystem(std::make_unique<AudioMixer>(engine));  // the horns, engines
  std::vector<game_b::PELMO_AIVehicle*> drivers;
  long frame = 0;

  TrafficWorld() {
    engine.log().SetConsoleEnabled(false);
    engine.ReplaceActiveScene("Traffic", 0, [&](Scene& s) {
      const content::CityLayout city = content::BuildCity(s);
      for (const auto& d : content::PlaceTraffic(s, city.roads, kVehicles)) drivers.push_back(d.get());
    });
  }
  void Frame() { engine.RunFrame(static_cast<double>(frame++) * kDt); }
  int Moving() const {
    int moving = 0;
    for (const auto* d : drivers) moving += d->vehicleSpeed > 3;
    return moving;
  }
};

void BM_FortyTrafficVehiclesOneFrameWithOnePhysicsStep(benchmark::State& state) {
  TrafficWorld world;
  // Under way, and past the first few crossings, so the buffers have seen a busy street.
  for (int f = 0; f < 1500; ++f) world.Frame();
  bench::SpanTimer whole, drivers;
  long frames = 0, allocs = 0;
  int movingSum = 0;
  const test::AllocationCount counting;
  for (auto _ : state) {
    const long a0 = test::g_allocations.load(std::memory_order_relaxed);
    whole.Start();
    world.Frame();
    whole.Stop();
    allocs += test::g_allocations.load(std::memory_order_relaxed) - a0;
    ++frames;
    movingSum += world.Moving();
    // The drivers alone, once more on the same state (their writes are overwritten next frame).
    drivers.Start();
    for (auto* d : world.drivers) d->OnFrame();
    drivers.Stop();
  }
  const double n = static_cast<double>(frames);
  const double moving = n > 0 ? movingSum / n : 0;
  state.counters["vehicles"] = static_cast<double>(world.drivers.size());
  state.counters["moving"] = moving;
  if (world.drivers.size() != kVehicles) state.SkipWithError("not every vehicle was placed");
  if (moving <= kVehicles / 3.0) state.SkipWithError("most of the traffic stands still");
  state.counters["us_per_frame"] = whole.Per(n, 1e-6);
  state.counters["us_per_frame_drivers"] = drivers.Per(n, 1e-6);
  state.counters["allocs_per_frame"] = n > 0 ? static_cast<double>(allocs) / n : 0;
}
BENCHMARK(BM_FortyTrafficVehiclesOneFrameWithOnePhysicsStep)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
}  // namespace lw
