/*
 * Plays a headless run from start to end: one AppSession is opened, stepped at a fixed frame time
 * and finished.
 */
#include "app/runner.h"

#include "app/session.h"

#include <cmath>
#include <iostream>

namespace lw::app {

int RunHeadless(const RunnerOptions& o) {
  if (!o.screenshot.empty()) {
    std::cerr << "--screenshot: needs the window; it cannot be taken with --headless\n";
    return 2;
  }
  AppSession session;
  if (int status = session.Open(o); status >= 0) return status;
  // Rounding keeps 0.3 s at dt 0.1, which divides to just under 3, at three frames.
  const int64_t total = o.frames ? *o.frames : static_cast<int64_t>(std::llround(o.seconds.value_or(10.0) / o.dt));
  int64_t f = 0;
  std::string reason = "frames";
  for (; f < total; ++f) {
    if (!session.Frame(static_cast<uint64_t>(f), static_cast<double>(f) * o.dt)) {
      reason = "quit";
      break;
    }
  }
  return session.Finish(static_cast<uint64_t>(f), static_cast<double>(f) * o.dt, reason);
}

}  // namespace lw::app
