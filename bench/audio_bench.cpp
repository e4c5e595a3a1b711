// Sound: mixing many playing sources for one engine frame, and making every sound of the bank.
//
// One iteration of the mixing cases is one engine frame's worth of sound (1/60 s, 735
// stereo frames), so the reported time is what the mixer costs the game thread per frame.
// Each case checks afterwards that the sources really sounded, so a broken mixer shows up
// as an error, not as a fast number.

#include "platform/audio/audio.h"
#include "platform/audio/sound_synth.h"

#include <benchmark/benchmark.h>

#include "mixing_sources.h"

#include <cmath>
#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr int kFramesPerEngineFrame = kAudioSampleRate / 60;


// An engine with a mixer and `count` looping sources: engines, skids, nitro and pads at
// different pitches, half of them 3D around a listener.
struct MixScene {
  Engine engine{EngineConfig{1, /*consoleLog=*/false}};
  AudioMixer* mixer = nullptr;
  std::vector<AudioSource*> sources;

  explicit MixScene(int count) {
    mixer = &engine.AddSubsystem(std::make_unique<AudioMixer>(engine));
    engine.ReplaceActiveScene("Bench", 0, [&](Scene& s) { sources = bench::AddMixingSources(s, count); });
  }
};

void BM_Mix100SourcesPerFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MixScene scene(count);
  std::vector<float> out(2 * kFramesPerEngineFrame);
  double energy = 0;
  for (auto _ : state) {
    scene.mixer->Render(out.data(), kFramesPerEngineFrame);
    benchmark::DoNotOptimize(out.data());
    energy += std::fabs(out[100]);
  }
  if (scene.mixer->activeSourceCount() != count || energy == 0)
    state.SkipWithError("the sources did not play");
  state.counters["sources"] = count;
  state.counters["voice_samples_per_s"] = benchmark::Counter(
      static_cast<double>(count) * kFramesPerEngineFrame, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mix100SourcesPerFrame)->Arg(100)->Arg(10)->Unit(benchmark::kMicrosecond);

// The same sources with no sound device: the mixer only advances them.
void BM_Advance100SourcesPerFrame(benchmark::State& state) {
  MixScene scene(100);
  for (auto _ : state) scene.mixer->Advance(kFramesPerEngineFrame);
  if (scene.mixer->activeSourceCount() != 100) state.SkipWithError("the sources stopped");
}
BENCHMARK(BM_Advance100SourcesPerFrame)->Unit(benchmark::kMicrosecond);

// The whole engine frame with the mixer's hook writing to a ring buffer, as in a window.
void BM_EngineFrameWith100SourcesIntoARing(benchmark::State& state) {
  MixScene scene(100);
  AudioRing ring(4096);
  std::vector<float> drain(2 * kFramesPerEngineFrame);
  scene.mixer->SetOutput([&](const float* s, int frames) { ring.Write(s, frames); });
  scene.engine.time().SetTimeScale(0);  // no physics steps: only the frame loop and the mixer
  double realTime = 0;
  for (auto _ : state) {
    scene.engine.RunFrame(realTime);
    realTime += 1.0 / 60.0;
    ring.Read(drain.data(), kFramesPerEngineFrame);  // the device's side
  }
  if (ring.silentFrames() > 2 * kFramesPerEngineFrame) state.SkipWithError("the ring ran dry");
}
BENCHMARK(BM_EngineFrameWith100SourcesIntoARing)->Unit(benchmark::kMicrosecond);

// Every sound of the bank made (a scene pays only for the clips it asks for; this is all 22).
void BM_BuildSoundBank(benchmark::State& state) {
  size_t samples = 0;
  for (auto _ : state) {
    SoundBank bank;
    samples = 0;
    for (const auto& c : bank.all()) samples += c->samples.size();
    benchmark::DoNotOptimize(samples);
  }
  state.counters["seconds_of_sound"] = static_cast<double>(samples) / kAudioSampleRate;
}
BENCHMARK(BM_BuildSoundBank)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace lw
