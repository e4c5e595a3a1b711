/*
 * Counts progression events, hands them to a listener and, given a data folder, appends them as
 * JSON lines to a file there. The file is opened and closed per event, so no descriptor is kept
 * between calls.
 */
#include "platform/packages/analytics.h"

#include "platform/services/clock.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lw {

void AnalyticsService::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  engine_.log().Info("analytics initialised");
}

void AnalyticsService::ProgressionStarted(std::string_view name) {
  // Counted before any file work, so a failed write does not lower the count.
  ++sent_;
  if (onEvent) onEvent(std::string(name));
  if (dataDir_.empty()) return;
  nlohmann::ordered_json line;
  line["event"] = "progression";
  line["status"] = "started";
  line["name"] = std::string(name);
  if (WallClock* clock = WallClockOf(engine_)) line["time"] = FormatIso(clock->Now());
  // Indent -1 keeps the object on one line; the replace handler substitutes invalid UTF-8 in the
  // name, where the default would throw.
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::string path = dataDir_ + "/analytics.jsonl";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    engine_.log().Error("analytics: cannot open {}: {}", path, std::strerror(errno));
    return;
  }
  // One write of the whole line, so lines of concurrent runs never interleave.
  ssize_t n = ::write(fd, text.data(), text.size());
  if (n != static_cast<ssize_t>(text.size())) engine_.log().Error("analytics: short write to {}", path);
  ::close(fd);
}

}  // namespace lw
