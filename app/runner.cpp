#include "app/runner.h"

#include "app/input_script.h"
#include "app/script_player.h"
#include "app/services.h"
#include "app/trace.h"
#include "content/scene_list.h"
#include "platform/clock.h"
#include "platform/inspect.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/url_opener.h"
#include "platform/settings_service.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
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

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/lawless";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/lawless";
  return ".lawless";
}

int ParseCommandLine(int argc, char** argv, RunnerOptions& o) {
  CLI::App cli{"Lawless: two third-person action games in a lawless city"};
  cli.add_flag("--headless", o.headless, "run without a window, with a fixed frame time");
  cli.add_option("--scene", o.scene, "start at this scene instead of the first of the scene list");
  cli.add_option("--seed", o.seed, "seed of the random source");
  cli.add_option("--dt", o.dt, "fixed frame time of headless mode, seconds")->check(CLI::Range(1e-4, 1.0));
  auto* secs = cli.add_option("--seconds", o.seconds, "run this long (round(S / dt) frames)")
                   ->check(CLI::Range(0.0, 1e7));
  auto* frames = cli.add_option("--frames", o.frames, "run this many frames")->check(CLI::Range(int64_t{0}, int64_t{1} << 40));
  secs->excludes(frames);
  cli.add_option("--input", o.input, "input script");
  cli.add_option("--trace", o.trace, "write the trace here as JSON lines; - is standard output");
  cli.add_option("--dump", o.dump, "write the final scene tree here as JSON");
  cli.add_option("--data-dir", o.dataDir, "folder of the settings file");
  cli.add_option("--control", o.control, "control mode")->check(CLI::IsMember({"simple", "touch"}));
  cli.add_option("--clock", o.clock, "local wall clock at start, ISO date and time with offset");
  bool noAds = false;
  cli.add_flag("--no-ads", noAds, "run without the advertising service");
  cli.add_option("--load-frames", o.loadFrames, "frames a background scene load takes")->check(CLI::Range(1, 100000));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);  // prints the message to standard error
    return 2;
  }
  if (!ParseIso(o.clock, 0)) {
    std::cerr << "--clock: not a date and time: " << o.clock << "\n";
    return 2;
  }
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
  o.ads = !noAds;
  return -1;
}

int RunHeadless(const RunnerOptions& o) {
  // ---- inputs that can make the run fail before it starts ----
  ParseResult script;
  if (!o.input.empty() || !o.inputText.empty()) {
    std::string text = o.inputText;
    if (!o.input.empty() && !ReadWholeFile(o.input, text)) {
      std::cerr << "--input: cannot read " << o.input << "\n";
      return 2;
    }
    script = ParseInputScript(text);
    if (!script.ok()) {
      std::cerr << o.input << ": " << script.error << "\n";
      return 2;
    }
    // By time; actions at the same time keep their file order.
    std::stable_sort(script.actions.begin(), script.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
  }
  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (o.trace == "-") {
    traceOut = &std::cout;
  } else if (!o.trace.empty()) {
    traceFile.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "--trace: cannot write " << o.trace << "\n";
      return 2;
    }
    traceOut = &traceFile;
  }
  std::optional<LocalTime> clockStart = ParseIso(o.clock, 0);

  // ---- the engine and its services ----
  Trace trace(traceOut);
  Engine engine(EngineConfig{o.seed, o.consoleLog});
  engine.log().AddListener([&](LogLevel level, const std::string& text) {
    trace.Write("log", Json{{"level", LogLevelName(level)}, {"text", text}});
  });
  engine.time().onTimeScaleChanged = [&](double v) { trace.Write("timescale", Json{{"value", v}}); };
  engine.onMasterVolumeChanged = [&](double v) { trace.Write("volume", Json{{"value", v}}); };

  auto& settings = engine.AddSubsystem(
      std::make_unique<SettingsService>(std::make_unique<PosixFileSystem>(), engine.log(), o.dataDir));
  settings.store().Load();
  settings.store().SetWriteListener([&](std::string_view key, const SettingValue& v) {
    trace.Write("store", Json{{"key", std::string(key)}, {"value", ValueJson(v)}});
  });
  settings.store().SetFlushListener([&] { trace.Write("flush"); });

  WallClock& clock = engine.AddSubsystem(WallClock::Virtual(engine, *clockStart));
  Services services = InstallInputAndUi(engine, o.control == "touch" ? ControlScheme::Touch : ControlScheme::Simple);
  services.ui->onClick = [&](GameObject& obj) { trace.Write("click", Json{{"object", obj.Path()}}); };
  services.ui->onShownChanged = [&](GameObject& obj, bool shown) {
    trace.Write("ui", Json{{"object", obj.Path()}, {"shown", shown}});
  };
  services.ui->onTextChanged = [&](GameObject& obj, const std::string& text) {
    trace.Write("text", Json{{"object", obj.Path()}, {"text", text}});
  };
  ScriptPlayer player(engine, services, clock);

  if (o.ads) {
    auto& ads = engine.AddSubsystem(std::make_unique<AdService>(engine));
    ads.onRequest = [&](const char* request) { trace.Write("ad", Json{{"request", request}}); };
  }
  auto& analytics = engine.AddSubsystem(std::make_unique<AnalyticsService>(engine, o.dataDir));
  analytics.onEvent = [&](const std::string& name) { trace.Write("analytics", Json{{"name", name}}); };
  auto& urls = engine.AddSubsystem(std::make_unique<UrlOpener>(engine, /*launch=*/false));
  urls.onOpen = [&](const std::string& url) { trace.Write("open_url", Json{{"url", url}}); };

  auto& loader = engine.AddSubsystem(std::make_unique<SceneLoader>(engine, content::MakeSceneList()));
  loader.SetBackgroundFrames(o.loadFrames);
  loader.onLoadStarted = [&](const std::string& name, int index, bool byIndex, LoadMode mode) {
    Json j;
    if (byIndex)
      j["index"] = index;
    else
      j["name"] = name;
    j["mode"] = mode == LoadMode::Now ? "now" : "background";
    trace.Write("load", j);
  };
  loader.onSceneActivated = [&](const Scene& s) {
    trace.Write("scene", Json{{"name", s.name()}, {"index", s.index()}});
  };

  bool started = o.scene.empty() ? loader.StartWith(0) : loader.StartWith(o.scene);
  if (!started) {
    std::cerr << "--scene: no scene named '" << o.scene << "'\n";
    return 2;
  }

  // ---- the frames ----
  const int64_t total = o.frames ? *o.frames : static_cast<int64_t>(std::llround(o.seconds.value_or(10.0) / o.dt));
  size_t next = 0;
  std::string reason = "frames";
  int64_t f = 0;
  bool quit = false;
  // The frame's due actions, in order; quit stops before the frame runs.
  auto applyDue = [&](double t) {
    while (!quit && next < script.actions.size() && script.actions[next].time <= t + 1e-9) {
      const ScriptAction& a = script.actions[next++];
      if (a.kind == ActionKind::Quit) {
        trace.Write("input", Json{{"action", a.text}});
        quit = true;
        break;
      }
      player.Apply(a, [&] { trace.Write("input", Json{{"action", a.text}}); });
    }
  };
  auto quitDue = [&](double t) {
    for (size_t i = next; i < script.actions.size() && script.actions[i].time <= t + 1e-9; ++i)
      if (script.actions[i].kind == ActionKind::Quit) return true;
    return false;
  };
  for (; f < total; ++f) {
    const double t = static_cast<double>(f) * o.dt;
    trace.SetFrame(static_cast<uint64_t>(f), t);
    player.BeginFrame();
    // A paused app runs no frames, but its script goes on (to resume it); a frame that
    // ends the run does not run either.
    if (engine.appPaused() || quitDue(t)) applyDue(t);
    if (quit) {
      reason = "quit";
      break;
    }
    // Inside the frame, once its clocks are set: what the script does happens at frame time.
    if (!engine.appPaused()) engine.RunFrame(t, [&] { applyDue(t); });
  }
  trace.SetFrame(static_cast<uint64_t>(f), static_cast<double>(f) * o.dt);
  if (!o.dump.empty()) {
    std::ofstream dump(o.dump, std::ios::binary | std::ios::trunc);
    if (!dump) {
      engine.log().Error("--dump: cannot write {}", o.dump);
    } else {
      dump << InspectEngine(engine).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    }
  }
  // Behaviours may still write keys as they go: flush after the teardown.
  engine.Shutdown();
  settings.store().Flush();
  trace.Write("end", Json{{"reason", reason}});
  if (traceOut) traceOut->flush();
  return 0;
}

}  // namespace lw::app
