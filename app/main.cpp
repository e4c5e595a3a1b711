// Lawless: the app's entry point. A window where a display exists; headless runs drive the
// same frame loop with a fixed frame time.

#include "app/runner.h"

#include <iostream>

int main(int argc, char** argv) {
  lw::app::RunnerOptions options;
  if (int status = lw::app::ParseCommandLine(argc, argv, options); status >= 0) return status;
  if (options.headless) return lw::app::RunHeadless(options);
  if (int status = lw::app::RunWindowed(options); status != lw::app::kNoDisplay) return status;
  if (!options.screenshot.empty()) {
    std::cerr << "lawless: --screenshot needs a display (run it under xvfb-run)\n";
    return 1;
  }
  // No display: show what happens, headless, on standard output, with a player's first
  // minute scripted.
  std::cerr << "lawless: no display; running the headless demo instead\n";
  if (options.trace.empty()) options.trace = "-";
  if (options.input.empty()) options.inputText = lw::app::kDemoScript;
  if (!options.seconds && !options.frames) options.seconds = 20;
  return lw::app::RunHeadless(options);
}
