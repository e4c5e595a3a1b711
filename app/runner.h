#pragma once
// The app's command line and the headless runner.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lw::app {

struct RunnerOptions {
  bool headless = false;
  std::string scene;                  // empty: the first scene of the list
  uint64_t seed = 1;
  double dt = 1.0 / 60.0;
  std::optional<double> seconds;
  std::optional<int64_t> frames;
  std::string input;                  // input script file
  std::string inputText;              // or the script itself (the built-in demo)
  bool ads = true;                    // --no-ads: run without the advertising service
  std::string trace;                  // "-" is standard output
  std::string dump;                   // final scene tree as JSON
  std::string audioOut;               // headless: the mixed sound of the run as a WAV file
  std::string dataDir;                // default: $XDG_DATA_HOME/lawless or ~/.local/share/lawless
  std::string cacheDir;               // navigation meshes; default: $XDG_CACHE_HOME/lawless or ~/.cache/lawless
  std::string control = "simple";     // simple | touch
  bool controlGiven = false;          // --control was given: it wins over the stored control mode
  std::string clock = "2026-01-01T10:00:00+00:00";
  int loadFrames = 30;                // frames a background scene load takes
  bool consoleLog = true;             // tests turn the console off; the trace still gets every line
  int width = 1280;                   // the window's size at start, pixels
  int height = 720;
  // Screen pixels kept clear of controls on each side, as a phone's notch and rounded corners
  // do: every canvas lays out inside the rest (--safe-inset LEFT,BOTTOM,RIGHT,TOP).
  double insetLeft = 0, insetBottom = 0, insetRight = 0, insetTop = 0;
  std::string screenshot;             // window: a PNG of the frame at --seconds, then exit
  std::string quality = "auto";       // window: low | medium | high | auto (picked for this machine)
  bool qualityGiven = false;          // --quality was given: it wins over the stored quality
  std::optional<int> shadowMapSize;   // window: sun's shadow map, texels a side (0: off); default by quality
  bool overlay = false;               // window: start with the developer overlay shown
  uint32_t debugDraw = 0;             // window: debug-draw kinds shown from the start (DebugDraw bits)
};

// Parses argv. Returns -1 to go on, or an exit status (0 after --help, 2 on bad arguments,
// with the message already printed to standard error).
int ParseCommandLine(int argc, char** argv, RunnerOptions& options);

// What the app does on its own when it has no window: a player's first minute.
inline constexpr const char* kDemoScript =
    "at 1.0 click Yes\n"
    "at 2.0 click ShowRewardedVideo\n"
    "at 7.5 click CloseAd\n"
    "at 8.0 click pelmoGame\n"
    "at 19.5 quit\n";

// Runs the app headless; returns the exit status.
int RunHeadless(const RunnerOptions& options);

// Runs the app in a window; returns the exit status, or kNoDisplay when no window can be
// opened (nothing has run then, and the caller may run headless instead).
inline constexpr int kNoDisplay = -100;
int RunWindowed(const RunnerOptions& options);

std::string DefaultDataDir();
std::string DefaultCacheDir();  // $XDG_CACHE_HOME/lawless, else ~/.cache/lawless

}  // namespace lw::app
