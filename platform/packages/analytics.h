#pragma once
// The analytics stand-in: initialise, and progression events (status "started" and a name),
// each appended as one JSON line to analytics.jsonl in the data folder and reported to the
// trace. A file that cannot be written loses the line (with an error) but never the game.

#include "platform/scene/engine.h"

#include <functional>
#include <string>
#include <string_view>

namespace lw {

class AnalyticsService final : public Subsystem {
 public:
  // dataDir empty: events go to the trace only. The app makes the folder before the first event.
  AnalyticsService(Engine& engine, std::string dataDir) : engine_(engine), dataDir_(std::move(dataDir)) {}

  void Initialize();
  bool initialized() const { return initialized_; }
  void ProgressionStarted(std::string_view name);
  int eventsSent() const { return sent_; }

  std::function<void(const std::string& name)> onEvent;

 private:
  Engine& engine_;
  std::string dataDir_;
  bool initialized_ = false;
  int sent_ = 0;
};

inline AnalyticsService* AnalyticsOf(Engine& engine) { return engine.GetSubsystem<AnalyticsService>(); }

}  // namespace lw
