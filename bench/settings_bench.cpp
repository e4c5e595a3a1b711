// The settings store's flush is on the pause path (the app flushes on every pause notice) and
// right after purchases, so its cost with a realistic store matters: 1 000 keys, written through
// the real file system with every sync it does in the game.

#include "platform/core/file_system.h"
#include "platform/core/log.h"
#include "platform/store/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lawless-settings-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Mostly ints, like the games' keys, with some floats and date-like strings.
void Fill(lw::Settings& store, int keys) {
  for (int i = 0; i < keys; ++i) {
    const std::string key = "Key" + std::to_string(i);
    switch (i % 5) {
      case 0:
        store.SetFloat(key, 100.0f + static_cast<float>(i) * 0.37f);
        break;
      case 1:
        store.SetString(key, "2024-05-01 10:00:" + std::to_string(i % 60));
        break;
      default:
        store.SetInt(key, i * 7919);
        break;
    }
  }
}

void BM_SettingsFlush(benchmark::State& state) {
  BenchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no temp folder");
    return;
  }
  lw::PosixFileSystem fs;
  lw::Log log;
  log.SetConsoleEnabled(false);
  lw::Settings store(fs, log, dir.path() + "/lawless");
  store.Load();
  Fill(store, static_cast<int>(state.range(0)));
  if (!store.Flush()) {
    state.SkipWithError("flush failed");
    return;
  }
  int32_t cash = 0;
  for (auto _ : state) {
    store.SetInt("Money", ++cash);
    if (!store.Flush()) {
      state.SkipWithError("flush failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["file_bytes"] = static_cast<double>(lw::Settings::Serialize(store.values()).size());
}
BENCHMARK(BM_SettingsFlush)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same store without the disk: what the flush costs before the syncs.
void BM_SettingsSerialize(benchmark::State& state) {
  lw::PosixFileSystem fs;
  lw::Log log;
  log.SetConsoleEnabled(false);
  lw::Settings store(fs, log, "/nonexistent");
  Fill(store, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lw::Settings::Serialize(store.values()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SettingsSerialize)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_SettingsLoad(benchmark::State& state) {
  BenchDir dir;
  if (dir.path().empty()) {
    state.SkipWithError("no temp folder");
    return;
  }
  lw::PosixFileSystem fs;
  lw::Log log;
  log.SetConsoleEnabled(false);
  {
    lw::Settings writer(fs, log, dir.path());
    Fill(writer, static_cast<int>(state.range(0)));
    if (!writer.Flush()) {
      state.SkipWithError("flush failed");
      return;
    }
  }
  lw::Settings store(fs, log, dir.path());
  for (auto _ : state) {
    if (store.Load() != lw::SettingsSource::Main) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SettingsLoad)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
