// Lawless: the app's entry point. A window where a display exists (once the window lands);
// headless runs drive the same frame loop with a fixed frame time.

#include "app/runner.h"

#include <iostream>

int main(int argc, char** argv) {
  lw::app::RunnerOptions options;
  if (int status = lw::app::ParseCommandLine(argc, argv, options); status >= 0) return status;
  if (!options.headless) {
    // No window in this build yet: show what happens, headless, on standard output, with a
    // player's first minute scripted.
    std::cerr << "lawless: the window is not part of this build yet; running the headless demo\n";
    if (options.trace.empty()) options.trace = "-";
    if (options.input.empty()) options.inputText = lw::app::kDemoScript;
    if (!options.seconds && !options.frames) options.seconds = 20;
  }
  return lw::app::RunHeadless(options);
}
