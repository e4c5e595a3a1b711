// Game B's gameplay scene loaded as the app loads it: the app's services on a fresh engine, the
// scene list's "PELMO_GamePlay" built by its scene loader, then the first frame. One iteration
// is one load, from the load's start to the end of the first frame; the services' set-up before
// it and the teardown after it are not timed.
//
//   BM_GamePlayFirstLoad   the first load of the process: the clips the scene uses are made
//                          then (run it on its own, once per process: scripts/speed.sh does)
//   BM_GamePlayLoad        a later load, the clips already made
//   BM_GamePlayFrames      the idle scene's frames after its load (the headless frame loop)
//
// Each case checks that the scene really came up (its mission manager and player exist), so a
// broken build shows up as an error, not as a fast number.

#include "app/services.h"
#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/file_system.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/clock.h"
#include "platform/services/url_opener.h"
#include "platform/store/settings_service.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace lw {
namespace {

constexpr double kDt = 1.0 / 60.0;

// The app's engine and services as the session installs them (settings in a folder of its own,
// the virtual wall clock, input and UI, the mixer, adverts, analytics, the address opener and
// the scene loader over the app's scene list), without a trace.
struct AppEngine {
  std::string dir;
  std::unique_ptr<Engine> engine;
  SceneLoader* loader = nullptr;
  uint64_t frame = 0;

  AppEngine() {
    dir = (std::filesystem::temp_directory_path() / ("lawless-load-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    PosixFileSystem files;
    app::MakeDataFolder(dir, files);
    engine = std::make_unique<Engine>(EngineConfig{1, /*consoleLog=*/false});
    Engine& e = *engine;
    e.AddSubsystem(std::make_unique<SettingsService>(std::make_unique<PosixFileSystem>(), e.log(), dir)).store().Load();
    e.AddSubsystem(WallClock::Virtual(e, *ParseIso("2026-01-01T10:00:00+00:00", 0)));
    app::InstallInputAndUi(e, ControlScheme::Simple);
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    e.AddSubsystem(std::make_unique<AdService>(e));
    e.AddSubsystem(std::make_unique<AnalyticsService>(e, dir));
    e.AddSubsystem(std::make_unique<UrlOpener>(e, false));
    loader = &e.AddSubsystem(std::make_unique<SceneLoader>(e, content::MakeSceneList()));
  }
  ~AppEngine() {
    engine->Shutdown();
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  bool Load() { return loader->StartWith(content::kGameBGamePlayScene); }
  void Frame() {
    engine->RunFrame(static_cast<double>(frame) * kDt);
    ++frame;
  }
  bool Up() const {
    const auto& m = game_b::PELMO_GameManager::instance;
    return m && m->activePlayer;
  }
};

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times build + first frame of one load per iteration, with the split as counters.
void TimeLoads(benchmark::State& state) {
  double buildMs = 0, frameMs = 0;
  for (auto _ : state) {
    auto app = std::make_unique<AppEngine>();
    const Clock::time_point start = Clock::now();
    const bool loaded = app->Load();
    const Clock::time_point built = Clock::now();
    app->Frame();
    const Clock::time_point end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    buildMs += Ms(built - start);
    frameMs += Ms(end - built);
    if (!loaded || !app->Up()) {
      state.SkipWithError("the gameplay scene did not come up");
      break;
    }
    app.reset();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = n > 0 ? buildMs / n : 0;
  state.counters["first_frame_ms"] = n > 0 ? frameMs / n : 0;
}

void BM_GamePlayFirstLoad(benchmark::State& state) { TimeLoads(state); }
// Exactly one iteration: only the process's first load makes the scene's clips.
BENCHMARK(BM_GamePlayFirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GamePlayLoad(benchmark::State& state) {
  {
    AppEngine warm;  // the clips are made once per process; this load pays for them
    warm.Load();
  }
  TimeLoads(state);
}
BENCHMARK(BM_GamePlayLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// One iteration is one frame of the idle scene (no input; the first level's opening and mission
// text play out, the physics steps at its fixed rate). "x_real_time" is the frame time over the
// wall time a frame takes.
void BM_GamePlayFrames(benchmark::State& state) {
  AppEngine app;
  if (!app.Load()) {
    state.SkipWithError("the gameplay scene did not load");
    return;
  }
  app.Frame();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) app.Frame();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!app.Up()) state.SkipWithError("the gameplay scene did not come up");
  state.counters["x_real_time"] = wall > 0 ? static_cast<double>(state.iterations()) * kDt / wall : 0;
}
BENCHMARK(BM_GamePlayFrames)->Unit(benchmark::kMicrosecond)->Iterations(7200);

}  // namespace
}  // namespace lw
