// One physics step of game B's traffic-sized fleet on game B's city: 40 cars (the three bodies in
// turn) and 10 motorbikes from content/game_b/cars.*, driven by the traffic inputs (a light throttle,
// straight along the central street's four lanes). A step is every vehicle control's OnPhysicsStep, then the physics subsystem's
// step (the wheel colliders' hook and Bullet) and its contact pass, as the frame loop runs them.
//
// Counters: the whole step, the controls' share and the rest (wheels and Bullet), in
// microseconds, and the heap allocations per step of the controls and of the whole step (this
// program replaces the global operator new to count them).

#include "content/game_b/cars.h"
#include "content/game_b/city.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "span_timer.h"
#include "tests/support/counting_allocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr int kCars = 40;
constexpr int kBikes = 10;
constexpr double kDt = 0.02;

struct FleetWorld {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  std::vector<game_b::PELMO_VehicleControl*> cars;
  std::vector<game_b::PELMO_BikeControl*> bikes;
  std::vector<game_b::PELMO_AIVehicle*> drivers;

  FleetWorld() {
    engine.log().SetConsoleEnabled(false);
    engine.ReplaceActiveScene("Fleet", 0, [&](Scene& s) {
      const content::CityLayout city = content::BuildCity(s);
      const content::CarBody bodies[] = {content::CarBody::Hatchback, content::CarBody::Saloon,
                                         content::CarBody::Pickup};
      // In the four lanes of the central street, 7 m apart, two lanes each way.
      const Vec3 c = city.centre;
      for (int i = 0; i < kCars + kBikes; ++i) {
        const int lane = i % 4;
        const double along = (i / 4) * 7.0 - 42;
        const Vec3 at = c + Vec3{lane * 3.2 - 4.8, 0, along};
        const double heading = lane < 2 ? 180 : 0;
        GameObject& o = i < kCars ? content::BuildCar(s, bodies[i % 3], at, heading, game_b::VehicleStatus::AI)
                                  : content::BuildMotorbike(s, at, heading, game_b::VehicleStatus::AI);
        auto* ai = o.GetComponent<game_b::PELMO_AIVehicle>();
        ai->AIAccel = 0.03;  // the wheel-speed ceiling holds them near speed 18
        ai->SetEnabled(false);  // these inputs stand: the traffic driver has its own benchmark
        drivers.push_back(ai);
        if (auto* car = o.GetComponent<game_b::PELMO_VehicleControl>()) cars.push_back(car);
        if (auto* bike = o.GetComponent<game_b::PELMO_BikeControl>()) bikes.push_back(bike);
      }
    });
  }
  void Controls() {
    for (auto* c : cars) c->OnPhysicsStep();
    for (auto* b : bikes) b->OnPhysicsStep();
  }
  void StepPhysics() {
    physics.PhysicsStep(kDt);
    physics.AfterPhysicsStep();
  }
  int Moving() const {
    int moving = 0;
    for (const auto* d : drivers) moving += d->vehicleSpeed > 5;
    return moving;
  }
};

void BM_FortyCarsTenBikesOnePhysicsStep(benchmark::State& state) {
  FleetWorld world;
  // Settle and get going through whole frames (so game time runs and the gear boxes shift), one
  // physics step a frame.
  for (int f = 0; f <= 100; ++f) world.engine.RunFrame(f * kDt);
  bench::SpanTimer whole, controls;
  long steps = 0, allocWhole = 0, allocControls = 0;
  const test::AllocationCount counting;
  for (auto _ : state) {
    const long a0 = test::g_allocations.load(std::memory_order_relaxed);
    whole.Start();
    controls.Start();
    world.Controls();
    controls.Stop();
    const long a1 = test::g_allocations.load(std::memory_order_relaxed);
    world.StepPhysics();
    whole.Stop();
    const long a2 = test::g_allocations.load(std::memory_order_relaxed);
    allocControls += a1 - a0;
    allocWhole += a2 - a0;
    ++steps;
  }
  const int moving = world.Moving();
  state.counters["moving"] = moving;
  if (moving <= (kCars + kBikes) / 2) state.SkipWithError("most of the fleet stands still");
  const double n = static_cast<double>(steps);
  state.counters["us_per_step"] = whole.Per(n, 1e-6);
  state.counters["us_per_step_controls"] = controls.Per(n, 1e-6);
  state.counters["us_per_vehicle"] = whole.Per(n * (kCars + kBikes), 1e-6);
  state.counters["allocs_per_step"] = n > 0 ? static_cast<double>(allocWhole) / n : 0;
  state.counters["allocs_per_step_controls"] = n > 0 ? static_cast<double>(allocControls) / n : 0;
}
BENCHMARK(BM_FortyCarsTenBikesOnePhysicsStep)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace lw

