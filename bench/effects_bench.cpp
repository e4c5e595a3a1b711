// Effects: what sound and particles together cost the game thread in one engine frame.
//
// One iteration is one frame (1/60 s): the mixer renders 735 stereo frames of 100 looping
// sources (as in audio_bench), then the particle subsystem simulates 20 emitters holding 2 000
// particles between them. The benchmark's time is both together; the counters `mix_us` and
// `particles_us` are each part on its own (per frame). The argument is how many of the 2 000
// particles collide with the scene (a floor and walls, through the physics queries): 0 is the
// plain case, 200 two emitters of particle bullets or sparks. Afterwards each case checks that
// the sources sounded and the emitters were full, so a broken system shows as an error.

#include "platform/audio/audio.h"
#include "platform/audio/sound_synth.h"
#include "platform/physics/physics.h"
#include "platform/render/particles.h"

#include <benchmark/benchmark.h>

#include "mixing_sources.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr int kFramesPerEngineFrame = kAudioSampleRate / 60;
constexpr double kFrameTime = 1.0 / 60.0;
constexpr int kSources = 100;
constexpr int kEmitters = 20;
constexpr int kParticlesEach = 100;


struct EffectsScene {
  Engine engine{EngineConfig{1, /*consoleLog=*/false}};
  AudioMixer* mixer = nullptr;
  ParticleSystems* particles = nullptr;

  explicit EffectsScene(int colliding) {
    mixer = &engine.AddSubsystem(std::make_unique<AudioMixer>(engine));
    particles = &engine.AddSubsystem(std::make_unique<ParticleSystems>(engine));
    if (colliding > 0) engine.AddSubsystem(std::make_unique<Physics>(engine));
    const int collidingEmitters = colliding / kParticlesEach;
    engine.ReplaceActiveScene("Bench", 0, [&](Scene& s) {
      bench::AddMixingSources(s, kSources);
      if (colliding > 0) {
        GameObject& floor = s.CreateObject("Floor");
        floor.transform().SetPosition({0, -1.5, 0});
        floor.AddComponent<BoxCollider>().size = {200, 1, 200};
        for (int i = 0; i < 4; ++i) {
          GameObject& wall = s.CreateObject("Wall");
          wall.transform().SetPosition({std::sin(i * kPi / 2) * 6, 2, std::cos(i * kPi / 2) * 6});
          wall.transform().SetRotation(math::Euler(0, i * 90.0, 0));
          wall.AddComponent<BoxCollider>().size = {12, 8, 0.3};
        }
      }
      // Smoke, dust and sparks round the origin, full at 100 particles each.
      for (int i = 0; i < kEmitters; ++i) {
        GameObject& o = s.CreateObject("Emitter");
        o.transform().SetPosition({std::sin(i * 0.9) * 3, 0, std::cos(i * 0.9) * 3});
        o.transform().SetRotation(math::Euler(-20, i * 37.0, 0));
        ParticleSystem& p = o.AddComponent<ParticleSystem>();
        p.emissionRate = 120;
        p.maxParticles = kParticlesEach;
        p.startLifetime = {0.9, 1.1};
        p.startSpeed = {2, 8};
        p.startSize = {0.1, 0.4};
        p.gravityModifier = 0.3 * (i % 3);
        p.shape = i % 4 == 0 ? ParticleShape::Sphere : ParticleShape::Cone;
        p.simulationSpace = i % 2 ? ParticleSpace::World : ParticleSpace::Local;
        p.bursts = {{0.5, 20}};
        p.duration = 1;
        if (i < collidingEmitters) {
          p.collision.enabled = true;
          p.collision.bounce = 0.4;
          p.collision.sendCollisionMessages = true;
        }
      }
    });
    // Warm up: the physics world takes its colliders in, the emitters fill to their cap.
    for (int f = 0; f < 90; ++f) engine.RunFrame(f * kFrameTime);
  }
};

void BM_EffectsFrame100SourcesAnd2000Particles(benchmark::State& state) {
  const int colliding = static_cast<int>(state.range(0));
  EffectsScene scene(colliding);
  std::vector<float> out(2 * kFramesPerEngineFrame);
  using Clock = std::chrono::steady_clock;
  double mixSeconds = 0, particleSeconds = 0, energy = 0;
  int64_t particlesSimulated = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    scene.mixer->Render(out.data(), kFramesPerEngineFrame);
    benchmark::DoNotOptimize(out.data());
    const auto t1 = Clock::now();
    scene.particles->Animate(kFrameTime);
    const auto t2 = Clock::now();
    mixSeconds += std::chrono::duration<double>(t1 - t0).count();
    particleSeconds += std::chrono::duration<double>(t2 - t1).count();
    energy += std::fabs(out[100]);
    particlesSimulated += scene.particles->particleCount();
  }
  const int alive = scene.particles->particleCount();
  if (scene.mixer->activeSourceCount() != kSources || energy == 0)
    state.SkipWithError("the sources did not play");
  else if (alive < kEmitters * kParticlesEach * 9 / 10)
    state.SkipWithError("the emitters are not full");
  state.counters["mix_us"] = benchmark::Counter(mixSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["particles_us"] =
      benchmark::Counter(particleSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["particles"] =
      benchmark::Counter(static_cast<double>(particlesSimulated), benchmark::Counter::kAvgIterations);
  state.counters["sources"] = kSources;
}
BENCHMARK(BM_EffectsFrame100SourcesAnd2000Particles)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
