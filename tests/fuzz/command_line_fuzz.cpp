// Fuzzes the app's command line: the input is its arguments, separated by NUL bytes (the
// program's name comes first, as the shell gives it).
//
// Invariants:
// - The parse says go on (-1), done (0, after --help) or bad arguments (2), nothing else.
// - Options it lets through are usable: numbers finite and within their ranges, the words among
//   their choices, a clock that reads as a date, the folders named, at most one of --seconds
//   and --frames, debug drawing only of the known kinds.
// - Those options, written back as a command line, parse to the very same options.

#include "fuzz_check.h"

#include "app/runner.h"
#include "platform/render/debug_draw.h"
#include "platform/services/clock.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using lw::app::RunnerOptions;

int Parse(const std::vector<std::string>& args, RunnerOptions& options) {
  std::vector<std::string> copies = args;  // the parser may not write to them, but takes char**
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return lw::app::ParseCommandLine(static_cast<int>(args.size()), argv.data(), options);
}

auto Fields(const RunnerOptions& o) {
  return std::tie(o.headless, o.scene, o.seed, o.dt, o.seconds, o.frames, o.input, o.inputText, o.ads, o.trace,
                  o.dump, o.audioOut, o.dataDir, o.cacheDir, o.control, o.controlGiven, o.clock, o.loadFrames,
                  o.consoleLog, o.width, o.height, o.screenshot, o.quality, o.qualityGiven, o.shadowMapSize,
                  o.overlay, o.debugDraw, o.insetLeft, o.insetBottom, o.insetRight, o.insetTop);
}

std::string Number(double v) { return fmt::format("{:.17g}", v); }

// The options as the arguments that give them ("--name=value", so a value may start with '-').
std::vector<std::string> Written(const RunnerOptions& o) {
  std::vector<std::string> a = {"lawless"};
  auto text = [&a](const char* name, const std::string& v) { a.push_back(fmt::format("--{}={}", name, v)); };
  if (o.headless) a.push_back("--headless");
  if (!o.scene.empty()) text("scene", o.scene);
  text("seed", std::to_string(o.seed));
  text("dt", Number(o.dt));
  if (o.seconds) text("seconds", Number(*o.seconds));
  if (o.frames) text("frames", std::to_string(*o.frames));
  if (!o.input.empty()) text("input", o.input);
  if (!o.trace.empty()) text("trace", o.trace);
  if (!o.dump.empty()) text("dump", o.dump);
  if (!o.audioOut.empty()) text("audio-out", o.audioOut);
  text("data-dir", o.dataDir);
  text("cache-dir", o.cacheDir);
  if (o.controlGiven) text("control", o.control);
  text("clock", o.clock);
  if (!o.ads) a.push_back("--no-ads");
  text("load-frames", std::to_string(o.loadFrames));
  text("width", std::to_string(o.width));
  text("height", std::to_string(o.height));
  if (!o.screenshot.empty()) text("screenshot", o.screenshot);
  if (o.qualityGiven) text("quality", o.quality);
  if (o.shadowMapSize) text("shadow-map", std::to_string(*o.shadowMapSize));
  if (o.overlay) a.push_back("--overlay");
  if (o.insetLeft || o.insetBottom || o.insetRight || o.insetTop)
    text("safe-inset", fmt::format("{},{},{},{}", Number(o.insetLeft), Number(o.insetBottom), Number(o.insetRight),
                                   Number(o.insetTop)));
  std::string kinds;
  const std::pair<const char*, uint32_t> all[] = {{"navmesh", lw::DebugDraw::kNavMesh},
                                                  {"paths", lw::DebugDraw::kNavPaths},
                                                  {"colliders", lw::DebugDraw::kColliders},
                                                  {"contacts", lw::DebugDraw::kContacts},
                                                  {"wheels", lw::DebugDraw::kWheels}};
  uint32_t known = 0;
  for (const auto& [name, bit] : all) {
    known |= bit;
    if (o.debugDraw & bit) kinds += (kinds.empty() ? "" : ",") + std::string(name);
  }
  LW_FUZZ_CHECK((o.debugDraw & ~known) == 0);
  for (double inset : {o.insetLeft, o.insetBottom, o.insetRight, o.insetTop})
    LW_FUZZ_CHECK(std::isfinite(inset) && inset >= 0 && inset <= 16384);
  if (!kinds.empty()) text("debug-draw", kinds);
  return a;
}

void CheckUsable(const RunnerOptions& o) {
  LW_FUZZ_CHECK(std::isfinite(o.dt) && o.dt >= 1e-4 && o.dt <= 1.0);
  LW_FUZZ_CHECK(!o.seconds || (std::isfinite(*o.seconds) && *o.seconds >= 0 && *o.seconds <= 1e7));
  LW_FUZZ_CHECK(!o.frames || (*o.frames >= 0 && *o.frames <= (int64_t{1} << 40)));
  LW_FUZZ_CHECK(!(o.seconds && o.frames));
  LW_FUZZ_CHECK(o.control == "simple" || o.control == "touch");
  LW_FUZZ_CHECK(o.quality == "auto" || o.quality == "low" || o.quality == "medium" || o.quality == "high");
  LW_FUZZ_CHECK(o.loadFrames >= 1 && o.loadFrames <= 100000);
  LW_FUZZ_CHECK(o.width >= 64 && o.width <= 16384 && o.height >= 64 && o.height <= 16384);
  LW_FUZZ_CHECK(!o.shadowMapSize || (*o.shadowMapSize >= 0 && *o.shadowMapSize <= 8192));
  LW_FUZZ_CHECK(lw::ParseIso(o.clock, 0).has_value());
  LW_FUZZ_CHECK(!o.dataDir.empty() && !o.cacheDir.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The parser's messages go to the standard streams; they are not what is checked.
  static std::ostringstream sink;
  static const bool quiet = [] {
    std::cout.rdbuf(sink.rdbuf());
    std::cerr.rdbuf(sink.rdbuf());
    return true;
  }();
  (void)quiet;
  sink.str({});

  std::vector<std::string> args = {"lawless"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(current);

  RunnerOptions options;
  const int status = Parse(args, options);
  LW_FUZZ_CHECK(status == -1 || status == 0 || status == 2);
  if (status != -1) return 0;
  CheckUsable(options);

  RunnerOptions again;
  LW_FUZZ_CHECK(Parse(Written(options), again) == -1);
  LW_FUZZ_CHECK(Fields(again) == Fields(options));
  return 0;
}
