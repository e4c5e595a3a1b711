// The app's command line: parsed on its own, without starting anything, so that tools and
// tests can check what a command line gives.

#include "app/runner.h"

#include "platform/render/debug_draw.h"
#include "platform/services/clock.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

namespace lw::app {

// A variable that is unset or set to an empty string falls through to the next choice, so the last
// resort is a folder relative to the working directory. With XDG_DATA_HOME=/srv/d the result is
// /srv/d/lawless, whatever HOME holds.
std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/lawless";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/lawless";
  return ".lawless";
}

std::string DefaultCacheDir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/lawless";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/lawless";
  return ".lawless-cache";
}

namespace {

// CLI11's Range lets NaN through (every comparison with it is false), and a NaN frame time or
// length gives a run of no frames or a trace of null times: numbers must be finite and in range.
CLI::Validator FiniteRange(double min, double max) {
  // An empty string accepts the text and any other string is the error message. The bounds are
  // captured by value because the validator outlives this call.
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        double v = 0;
        // The conversion is tested first, so v is compared only when the text was a number. Both
        // ends are allowed: for --dt, 1 passes and 1.5 is refused.
        if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v < min || v > max)
          return fmt::format("{} is not a finite number in [{}, {}]", text, min, max);
        return {};
      },
      fmt::format("FINITE in [{} - {}]", min, max));
}

// A seed is a plain decimal from 0 to 2^64 - 1: CLI11 alone would wrap "-1" and saturate or wrap
// numbers past the top.
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
      uint64_t v = 0;
      const char* end = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(text.data(), end, v);
      // from_chars reports success after reading only the leading digits, so "12x" is refused by
      // ptr != end, while 18446744073709551616 is refused through ec. The empty test comes first
      // because front() needs at least one character.
      if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc() || ptr != end)
        return fmt::format("{} is not a whole number from 0 to 18446744073709551615", text);
      return {};
    },
    "UINT64");

}  // namespace

// CLI11 writes straight into the fields of o, so an option that is not given keeps the value the
// caller had there. The checks after the parse run on fields already filled, so o may be partly
// changed when the status is 2.
int ParseCommandLine(int argc, char** argv, RunnerOptions& o) {
  CLI::App cli{"Lawless: two third-person action games in a lawless city"};
  cli.add_flag("--headless", o.headless, "run without a window, with a fixed frame time");
  cli.add_option("--scene", o.scene, "start at this scene instead of the first of the scene list");
  cli.add_option("--seed", o.seed, "seed of the random source")->check(kSeed);
  cli.add_option("--dt", o.dt, "fixed frame time of headless mode and of screenshot runs, seconds")
      ->check(FiniteRange(1e-4, 1.0));
  // Together with the range of --dt this bounds the frame count: at most 1e7 / 1e-4 = 1e11, which
  // int64_t holds easily.
  auto* secs = cli.add_option("--seconds", o.seconds, "run this long (round(S / dt) frames)")
                   ->check(FiniteRange(0.0, 1e7));
  auto* frames = cli.add_option("--frames", o.frames, "run this many frames")->check(CLI::Range(int64_t{0}, int64_t{1} << 40));
  // Giving both is a parse error; RunHeadless would otherwise let the frame count win silently.
  secs->excludes(frames);
  cli.add_option("--input", o.input, "input script");
  cli.add_option("--trace", o.trace, "write the trace here as JSON lines; - is standard output");
  cli.add_option("--dump", o.dump, "write the final scene tree here as JSON");
  cli.add_option("--audio-out", o.audioOut, "headless: write the mixed sound of the run here as a WAV file");
  cli.add_option("--data-dir", o.dataDir, "folder of the settings file");
  cli.add_option("--cache-dir", o.cacheDir, "folder of the cached navigation meshes");
  cli.add_option("--control", o.control, "control mode")->check(CLI::IsMember({"simple", "touch"}));
  cli.add_option("--clock", o.clock, "local wall clock at start, ISO date and time with offset");
  bool noAds = false;
  cli.add_flag("--no-ads", noAds, "run without the advertising service");
  cli.add_option("--load-frames", o.loadFrames, "frames a background scene load takes")->check(CLI::Range(1, 100000));
  cli.add_option("--width", o.width, "window width in pixels")->check(CLI::Range(64, 16384));
  cli.add_option("--height", o.height, "window height in pixels")->check(CLI::Range(64, 16384));
  cli.add_option("--screenshot", o.screenshot,
                 "window: write a PNG of the frame at --seconds (default 2) and exit; frames use the fixed --dt");
  cli.add_option("--quality", o.quality,
                 "window: drawing quality; auto picks low or medium on a software renderer with few cores")
      ->check(CLI::IsMember({"auto", "low", "medium", "high"}));
  cli.add_option("--shadow-map", o.shadowMapSize,
                 "window: shadow map size in texels (0: no shadows; default 2048, 1024 below high quality)")
      ->check(CLI::Range(0, 8192));
  cli.add_flag("--overlay", o.overlay, "window: start with the developer overlay (F1) shown");
  std::string safeInset;
  cli.add_option("--safe-inset", safeInset,
                 "screen pixels kept clear on each side as by a notch or rounded corners, LEFT,BOTTOM,RIGHT,TOP: "
                 "every screen lays out inside the rest");
  std::string debugDraw;
  cli.add_option("--debug-draw", debugDraw,
                 "window: debug drawing shown from the start, a comma list of navmesh, paths, colliders, "
                 "contacts, wheels (F2 toggles navmesh)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so it must be caught first, or --help would end with
    // status 2.
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);  // prints the message to standard error
    return 2;
  }
  if (!safeInset.empty()) {
    double v[4] = {0, 0, 0, 0};
    std::istringstream in(safeInset);
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      std::string part;
      // The last size runs to the end of the line, so a fifth one is not dropped: "1,2,3,4,5"
      // makes the fourth part "4,5", which is no number. With "1,2,3" the fourth getline finds
      // nothing and fails.
      if (!std::getline(in, part, i < 3 ? ',' : '\n')) ok = false;
      else if (!CLI::detail::lexical_cast(part, v[i]) || !std::isfinite(v[i]) || v[i] < 0 || v[i] > 16384) ok = false;
    }
    // Reading the fourth part must reach the end of the text; a line break after it leaves eof
    // unset and is refused.
    if (!ok || !in.eof()) {
      std::cerr << "--safe-inset: needs four sizes in pixels from 0 to 16384, LEFT,BOTTOM,RIGHT,TOP: " << safeInset << "\n";
      return 2;
    }
    o.insetLeft = v[0], o.insetBottom = v[1], o.insetRight = v[2], o.insetTop = v[3];
  }
  // An empty scene name means the first scene of the list, so an empty name given on purpose would
  // pass for no choice at all.
  if (cli.count("--scene") && o.scene.empty()) {
    std::cerr << "--scene: needs a scene name\n";
    return 2;
  }
  // Only a check: o.clock stays text, and AppSession::Open parses it again.
  if (!ParseIso(o.clock, 0)) {
    std::cerr << "--clock: not a date and time: " << o.clock << "\n";
    return 2;
  }
  if (!debugDraw.empty()) {
    static constexpr std::pair<const char*, uint32_t> kKinds[] = {
        {"navmesh", DebugDraw::kNavMesh}, {"paths", DebugDraw::kNavPaths}, {"colliders", DebugDraw::kColliders},
        {"contacts", DebugDraw::kContacts}, {"wheels", DebugDraw::kWheels}};
    std::stringstream list(debugDraw);
    // An empty piece between commas is an unknown kind, so "navmesh,,paths" is refused, but a
    // trailing comma yields no further piece and passes.
    for (std::string kind; std::getline(list, kind, ',');) {
      const auto* it = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return kind == k.first; });
      if (it == std::end(kKinds)) {
        std::cerr << "--debug-draw: unknown kind '" << kind << "' (navmesh, paths, colliders, contacts, wheels)\n";
        return 2;
      }
      // Kinds add up as bits, so naming one twice changes nothing.
      o.debugDraw |= it->second;
    }
  }
  // An empty folder counts as not given, so the environment is read only when it is needed.
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
  if (o.cacheDir.empty()) o.cacheDir = DefaultCacheDir();
  // The value alone cannot tell a given "simple" from the default, and only a given mode may
  // override the stored one.
  o.controlGiven = cli.count("--control") > 0;
  o.qualityGiven = cli.count("--quality") > 0;
  o.ads = !noAds;
  return -1;
}

}  // namespace lw::app
