#pragma once
// The app's settings store as an engine subsystem: behaviours reach it through their engine,
// and it flushes whenever the app goes to the background, so progress survives the app
// being killed there. The app flushes it once more at exit.

#include "platform/core/file_system.h"
#include "platform/scene/engine.h"
#include "platform/store/settings.h"

#include <memory>
#include <string>

namespace lw {

class SettingsService final : public Subsystem {
 public:
  SettingsService(std::unique_ptr<FileSystem> fs, Log& log, std::string dir)
      : fs_(std::move(fs)), store_(*fs_, log, std::move(dir)) {}

  Settings& store() { return store_; }
  void AppPause(bool paused) override {
    if (paused) store_.Flush();
  }

 private:
  std::unique_ptr<FileSystem> fs_;
  Settings store_;
};

// The engine's settings store, or null when the app runs without one (some tests).
inline Settings* SettingsOf(Engine& engine) {
  auto* s = engine.GetSubsystem<SettingsService>();
  return s ? &s->store() : nullptr;
}

}  // namespace lw
