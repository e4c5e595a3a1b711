#pragma once
// One run of the app, headless or in a window: the engine with every service installed and
// wired to the trace, the first scene built, the input script ready to play. The runners own
// the clock: they call Frame with each frame's real start time.

#include "app/input_script.h"
#include "app/runner.h"
#include "app/script_player.h"
#include "app/services.h"
#include "app/trace.h"
#include "platform/audio/audio.h"
#include "platform/scene/engine.h"
#include "platform/services/clock.h"
#include "platform/store/settings.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace lw::app {

class AppSession {
 public:
  AppSession() = default;
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // Hooks around the service installation, for a window's own subsystems: `first` runs on the
  // new engine before any service is added, `last` once every service is in and the first
  // scene is built.
  struct Hooks {
    std::function<void(Engine&)> first;
    std::function<void(Engine&, Services&)> last;
    // Hand opened addresses to the system's opener (the window run); otherwise only report them.
    bool launchUrls = false;
  };
  // Reads the input script, opens the trace, makes the engine and its services and builds the
  // first scene. Returns -1 to go on, or the exit status (2, the message already printed).
  int Open(const RunnerOptions& options, const Hooks& hooks);
  int Open(const RunnerOptions& options);

  // Runs frame `frame` starting at real time `t` (seconds since start) with the script's due
  // actions. False when a quit action ends the run here (the frame does not run). A paused app
  // runs no frame, but its script goes on.
  bool Frame(uint64_t frame, double t);
  // Writes the dump, tears the scenes down, flushes the store and writes the trace's end line
  // ("frames", "quit", "closed", ...). Returns the exit status (0).
  int Finish(uint64_t frame, double t, const std::string& reason);

  Engine& engine() { return *engine_; }
  Services& services() { return services_; }

 private:
  // Applies the script's actions due at t, in order, until a quit.
  void ApplyDue(double t);
  bool QuitDue(double t) const;

  RunnerOptions options_;
  ParseResult script_;
  size_t next_ = 0;
  bool quit_ = false;
  bool finished_ = false;
  std::ofstream traceFile_;
  std::ostream* traceOut_ = nullptr;
  // The trace outlives the engine: the engine's teardown still logs.
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<Engine> engine_;
  Settings* settings_ = nullptr;
  Services services_;
  std::unique_ptr<ScriptPlayer> player_;
  std::unique_ptr<WavWriter> audioOut_;
};

}  // namespace lw::app
