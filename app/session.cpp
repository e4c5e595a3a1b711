#include "app/session.h"

#include "content/scene_list.h"
#include "platform/audio/audio.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/scene/inspect.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/display.h"
#include "platform/services/url_opener.h"
#include "platform/store/settings_service.h"
#include "shell/player_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <iostream>
#include <sstream>

namespace lw::app {

namespace {

using Json = nlohmann::ordered_json;

Json ValueJson(const SettingValue& v) {
  if (auto i = std::get_if<int32_t>(&v)) return *i;
  if (auto f = std::get_if<float>(&v)) return static_cast<double>(*f);
  return std::get<std::string>(v);
}

// Whether the file can be written, asked before the run so a bad path fails at once and not after
// a long run. A file made here is empty until the run's end writes it.
bool Writable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Far more than any script needs; a bigger file (or /dev/zero) is refused, not read into memory.
constexpr std::size_t kMaxInputScriptBytes = 16u << 20;

}  // namespace

AppSession::~AppSession() {
  // The script player and the engine go before the trace they report into.
  player_.reset();
  engine_.reset();
}

int AppSession::Open(const RunnerOptions& o) { return Open(o, Hooks{}); }

int AppSession::Open(const RunnerOptions& o, const Hooks& hooks) {
  options_ = o;
  PosixFileSystem files;
  // ---- inputs that can make the run fail before it starts ----
  if (!o.input.empty() || !o.inputText.empty()) {
    std::string text = o.inputText;
    if (!o.input.empty()) {
      // Only a regular file is read, and without blocking: a FIFO or a device at the path must
      // not hang the run, nor a folder pass for an empty script.
      ReadResult read = files.ReadFile(o.input, kMaxInputScriptBytes);
      if (read.status != ReadStatus::Ok) {
        std::cerr << "--input: cannot read " << o.input << ": "
                  << (read.status == ReadStatus::Missing ? "no such file" : read.error) << "\n";
        return 2;
      }
      text = std::move(read.bytes);
    }
    script_ = ParseInputScript(text);
    if (!script_.ok()) {
      std::cerr << o.input << ": " << script_.error << "\n";
      return 2;
    }
    // By time; actions at the same time keep their file order.
    std::stable_sort(script_.actions.begin(), script_.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
  }
  if (o.trace == "-") {
    traceOut_ = &std::cout;
  } else if (!o.trace.empty()) {
    traceFile_.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile_) {
      std::cerr << "--trace: cannot write " << o.trace << "\n";
      return 2;
    }
    traceOut_ = &traceFile_;
  }
  if (!o.dump.empty() && !Writable(o.dump)) {
    std::cerr << "--dump: cannot write " << o.dump << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  if (std::string why = MakeDataFolder(o.dataDir, files); !why.empty()) {
    std::cerr << "--data-dir: " << why << "\n";
    return 2;
  }
  std::optional<LocalTime> clockStart = ParseIso(o.clock, 0);
  if (!clockStart) {
    std::cerr << "--clock: not a date and time: " << o.clock << "\n";
    return 2;
  }

  // ---- the engine and its services ----
  trace_ = std::make_unique<Trace>(traceOut_);
  Trace& trace = *trace_;
  engine_ = std::make_unique<Engine>(EngineConfig{o.seed, o.consoleLog});
  Engine& engine = *engine_;
  engine.log().AddListener([&trace](LogLevel level, const std::string& text) {
    trace.Write("log", Json{{"level", LogLevelName(level)}, {"text", text}});
  });
  engine.time().onTimeScaleChanged = [&trace](double v) { trace.Write("timescale", Json{{"value", v}}); };
  engine.onMasterVolumeChanged = [&trace](double v) { trace.Write("volume", Json{{"value", v}}); };
  if (hooks.first) hooks.first(engine);

  // The trace names the data folder only as "the data folder", so that a replay's trace is the
  // same on any machine; the console says once where it is.
  if (o.consoleLog) std::cerr << "lawless: data folder " << o.dataDir << "\n";
  auto& settingsService =
      engine.AddSubsystem(std::make_unique<SettingsService>(std::make_unique<PosixFileSystem>(), engine.log(), o.dataDir));
  settings_ = &settingsService.store();
  settings_->Load();
  settings_->SetWriteListener([&trace](std::string_view key, const SettingValue& v) {
    trace.Write("store", Json{{"key", std::string(key)}, {"value", ValueJson(v)}});
  });
  settings_->SetFlushListener([&trace] { trace.Write("flush"); });

  WallClock& clock = engine.AddSubsystem(WallClock::Virtual(engine, *clockStart));
  services_ = InstallInputAndUi(engine, o.control == "touch" ? ControlScheme::Touch : ControlScheme::Simple);
  // Built navigation meshes are kept there between runs (a run without the folder builds them).
  services_.navigation->SetCacheFolder(o.cacheDir);
  services_.ui->SetDeviceInsets({o.insetLeft, o.insetBottom, o.insetRight, o.insetTop});
  services_.ui->onClick = [&trace](GameObject& obj) { trace.Write("click", Json{{"object", obj.Path()}}); };
  services_.ui->onShownChanged = [&trace](GameObject& obj, bool shown) {
    trace.Write("ui", Json{{"object", obj.Path()}, {"shown", shown}});
  };
  services_.ui->onTextChanged = [&trace](GameObject& obj, const std::string& text) {
    trace.Write("text", Json{{"object", obj.Path()}, {"text", text}});
  };
  player_ = std::make_unique<ScriptPlayer>(engine, services_, clock);

  // Sound advances with real time in every run; only a window gives it a device to play on.
  if (!AudioOf(engine)) engine.AddSubsystem(std::make_unique<AudioMixer>(engine));
  if (!o.audioOut.empty()) {
    if (AudioMixer* mixer = AudioOf(engine); mixer && !mixer->hasOutput()) {
      audioOut_ = std::make_unique<WavWriter>();
      if (audioOut_->Open(o.audioOut, kAudioSampleRate, 2, engine.log())) {
        WavWriter* wav = audioOut_.get();
        mixer->SetOutput([wav](const float* interleaved, int frames) { wav->Write(interleaved, frames); });
      } else {
        std::cerr << "--audio-out: cannot write " << o.audioOut << "\n";
        return 2;
      }
    }
  }

  if (o.ads) {
    auto& ads = engine.AddSubsystem(std::make_unique<AdService>(engine));
    ads.onRequest = [&trace](const char* request) { trace.Write("ad", Json{{"request", request}}); };
  }
  auto& analytics = engine.AddSubsystem(std::make_unique<AnalyticsService>(engine, o.dataDir));
  analytics.onEvent = [&trace](const std::string& name) { trace.Write("analytics", Json{{"name", name}}); };
  auto& urls = engine.AddSubsystem(std::make_unique<UrlOpener>(engine, hooks.launchUrls));
  urls.onOpen = [&trace](const std::string& url) { trace.Write("open_url", Json{{"url", url}}); };

  // The player's stored settings, with this run's command line on top.
  engine.AddSubsystem(std::make_unique<DisplayOptions>(engine));
  shell::CommandLineSettings commandLine;
  if (o.controlGiven) commandLine.controlMode = o.control;
  if (o.qualityGiven) commandLine.quality = o.quality;
  shell::ApplyStartSettings(engine, commandLine);

  auto& loader = engine.AddSubsystem(std::make_unique<SceneLoader>(engine, content::MakeSceneList()));
  loader.SetBackgroundFrames(o.loadFrames);
  loader.onLoadStarted = [&trace](const std::string& name, int index, bool byIndex, LoadMode mode) {
    Json j;
    if (byIndex)
      j["index"] = index;
    else
      j["name"] = name;
    j["mode"] = mode == LoadMode::Now ? "now" : "background";
    trace.Write("load", j);
  };
  loader.onSceneActivated = [&trace](const Scene& s) {
    trace.Write("scene", Json{{"name", s.name()}, {"index", s.index()}});
  };

  const bool started = o.scene.empty() ? loader.StartWith(0) : loader.StartWith(o.scene);
  if (!started) {
    std::cerr << "--scene: no scene named '" << o.scene << "'\n";
    return 2;
  }
  if (hooks.last) hooks.last(engine, services_);
  return -1;
}

void AppSession::ApplyDue(double t) {
  Trace& trace = *trace_;
  while (!quit_ && next_ < script_.actions.size() && script_.actions[next_].time <= t + 1e-9) {
    const ScriptAction& a = script_.actions[next_++];
    if (a.kind == ActionKind::Quit) {
      trace.Write("input", Json{{"action", a.text}});
      quit_ = true;
      break;
    }
    player_->Apply(a, [&] { trace.Write("input", Json{{"action", a.text}}); });
  }
}

bool AppSession::QuitDue(double t) const {
  for (size_t i = next_; i < script_.actions.size() && script_.actions[i].time <= t + 1e-9; ++i)
    if (script_.actions[i].kind == ActionKind::Quit) return true;
  return false;
}

bool AppSession::Frame(uint64_t frame, double t) {
  if (quit_) return false;
  Engine& engine = *engine_;
  trace_->SetFrame(frame, t);
  player_->BeginFrame();
  // A paused app runs no frames, but its script goes on (to resume it); a frame that ends the
  // run does not run either.
  if (engine.appPaused() || QuitDue(t)) ApplyDue(t);
  if (quit_) return false;
  // Inside the frame, once its clocks are set: what the script does happens at frame time.
  if (!engine.appPaused()) engine.RunFrame(t, [&] { ApplyDue(t); });
  // The player's own quit ends the run after its frame, like a script's quit.
  if (engine.quitRequested()) quit_ = true;
  return true;
}

int AppSession::Finish(uint64_t frame, double t, const std::string& reason) {
  if (finished_ || !engine_) return 0;
  finished_ = true;
  Engine& engine = *engine_;
  trace_->SetFrame(frame, t);
  if (!options_.dump.empty()) {
    std::ofstream dump(options_.dump, std::ios::binary | std::ios::trunc);
    if (!dump) {
      engine.log().Error("--dump: cannot write {}", options_.dump);
    } else {
      dump << InspectEngine(engine).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    }
  }
  // Behaviours may still write keys as they go: flush after the teardown.
  engine.Shutdown();
  settings_->Flush();
  if (audioOut_) {
    if (AudioMixer* mixer = AudioOf(engine)) mixer->SetOutput(nullptr);
    audioOut_->Close();
    audioOut_.reset();
  }
  trace_->Write("end", Json{{"reason", reason}});
  if (traceOut_) traceOut_->flush();
  return 0;
}

}  // namespace lw::app
