// One physics step of 20 tanks under car controllers: each a 3000 kg box 2 x 1 x 4 on eight
// wheel colliders (radius 0.4, 0.3 of suspension), skid steering, circling on a flat ground
// box at throttle 0.6 and steer 0.5 (the yaw assist at work). A step is every controller's
// OnPhysicsStep, then the physics subsystem's step (the wheels' hook and Bullet) and its
// contact pass, as the frame loop runs them.
//
// Counters: the whole step in microseconds, the controllers' share of it, and the heap
// allocations per step, of the controllers and of the whole step (this program replaces the
// global operator new to count them). Every tank is checked after the timed loop: upright, on
// its wheels and moving.

#include "platform/packages/car_controller.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/engine.h"
#include "platform/scene/transform.h"
#include "span_timer.h"
#include "tests/support/counting_allocator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace lw {
namespace {

constexpr int kTanks = 20;
constexpr double kDt = 0.02;

struct TankWorld {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  std::vector<CarController*> tanks;

  TankWorld() {
    engine.log().SetConsoleEnabled(false);
    engine.ReplaceActiveScene("Tanks", 0, [&](Scene& s) {
      GameObject& g = s.CreateObject("Ground");
      g.transform().SetPosition({0, -0.5, 0});
      g.AddComponent<BoxCollider>().size = {1000, 1, 1000};
      for (int i = 0; i < kTanks; ++i) {
        // 50 m apart: each circle (about 28 m across) stays clear of its neighbours'.
        GameObject& o = s.CreateObject("Tank");
        o.transform().SetPosition({(i % 5) * 50.0 - 100, 0.95, (i / 5) * 50.0 - 75});
        o.AddComponent<BoxCollider>().size = {2, 1, 4};
        o.AddComponent<Rigidbody>().mass = 3000;
        CarController& c = o.AddComponent<CarController>();
        c.steering = CarSteering::Skid;
        c.maxMotorTorque = 400;
        c.topSpeed = 6;
        for (double z : {1.5, 0.5, -0.5, -1.5}) {
          for (double x : {-0.9, 0.9}) {
            GameObject& wo = s.CreateObject("Wheel", &o);
            wo.transform().SetLocalPosition({x, -0.5, z});
            WheelCollider& w = wo.AddComponent<WheelCollider>();
            w.radius = 0.4;
            w.suspensionDistance = 0.3;
            CarWheel cw;
            cw.collider = &w;
            cw.side = x < 0 ? WheelSide::Left : WheelSide::Right;
            c.wheels.push_back(cw);
          }
        }
        c.SetExternalInput(0.6, 0.5, false);
        tanks.push_back(&c);
      }
    });
  }
  void Controllers() {
    for (CarController* c : tanks) c->OnPhysicsStep();
  }
  void StepPhysics() {
    physics.PhysicsStep(kDt);
    physics.AfterPhysicsStep();
  }
  bool Sane() const {
    for (const CarController* c : tanks) {
      const Rigidbody* rb = c->GetComponent<Rigidbody>();
      const double y = rb->position().y;
      const double upright = math::Rotate(rb->rotation(), kVecUp).y;
      if (!(y > 0.6 && y < 1.3) || upright < 0.9 || c->speed() < 1 || c->groundedWheels() < 8) return false;
    }
    return true;
  }
};

void BM_TwentyTanksOnePhysicsStep(benchmark::State& state) {
  TankWorld world;
  for (int i = 0; i < 150; ++i) {  // set up, settle and get going
    world.Controllers();
    world.StepPhysics();
  }
  bench::SpanTimer whole, controllers;
  long steps = 0, allocWhole = 0, allocControllers = 0;
  const test::AllocationCount counting;
  for (auto _ : state) {
    const long a0 = test::g_allocations.load(std::memory_order_relaxed);
    whole.Start();
    controllers.Start();
    world.Controllers();
    controllers.Stop();
    const long a1 = test::g_allocations.load(std::memory_order_relaxed);
    world.StepPhysics();
    whole.Stop();
    const long a2 = test::g_allocations.load(std::memory_order_relaxed);
    allocControllers += a1 - a0;
    allocWhole += a2 - a0;
    ++steps;
  }
  if (!world.Sane()) state.SkipWithError("a tank fell over, left the ground or stopped");
  const double n = static_cast<double>(steps);
  state.counters["us_per_step"] = whole.Per(n, 1e-6);
  state.counters["us_per_step_controllers"] = controllers.Per(n, 1e-6);
  state.counters["us_per_tank"] = whole.Per(n * kTanks, 1e-6);
  state.counters["allocs_per_step"] = n > 0 ? static_cast<double>(allocWhole) / n : 0;
  state.counters["allocs_per_step_controllers"] = n > 0 ? static_cast<double>(allocControllers) / n : 0;
}
BENCHMARK(BM_TwentyTanksOnePhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
