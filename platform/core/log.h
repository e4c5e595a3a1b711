#pragma once
// The engine console. Lines go to standard error (never standard output, which the trace may
// own) and to every listener: the headless trace and the tests' log capture subscribe here.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace lw {

enum class LogLevel { Info, Warn, Error };

const char* LogLevelName(LogLevel level);  // "info", "warn", "error"

// Lines are cut at this length, so that a huge stored value or name is never echoed whole into
// the console or the trace.
inline constexpr std::size_t kMaxLogLineBytes = 1024;

// `text`, or its first `maxBytes` bytes (never splitting a UTF-8 sequence) and a marker that says
// how much was cut.
std::string ClipText(std::string_view text, std::size_t maxBytes = kMaxLogLineBytes);

class Log {
 public:
  using Listener = std::function<void(LogLevel, const std::string&)>;

  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Write(LogLevel level, std::string_view text);

  template <class... A>
  void Info(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  void Warn(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warn, fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  void Error(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }

  // Returns an id for RemoveListener. Listeners are called in the order they were added.
  int AddListener(Listener listener);
  void RemoveListener(int id);

  // Tests and benchmarks silence the console; listeners still get every line.
  void SetConsoleEnabled(bool enabled) { console_ = enabled; }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
  bool console_ = true;
  bool writing_ = false;  // a listener that logs must not recurse forever
};

// Remembers which reasons one owner has already reported, so that a misuse that repeats every
// frame is warned once per object and reason. Each behaviour (or package object) that needs it
// holds one as a member, so the memory goes with its owner: no registry, no stale entries.
//
// Reasons are short stable words ("no-hub", "throttle-axis", "field:maxClimbRate"); an object
// that warns about nothing but unknown names may use the name itself. The silent path compares
// string views and neither allocates nor formats. The arguments, though, are built by the
// caller before the call: where one costs something (an object's Path()), ask `warned` first.
class WarnOnce {
 public:
  // Logs the formatted text as a warning the first time `reason` is seen; returns true then.
  template <class... A>
  bool Warn(Log& log, std::string_view reason, fmt::format_string<A...> f, A&&... a) {
    if (warned(reason)) return false;
    // Remembered before the line goes out, so a listener that ends up here again stays quiet.
    reasons_.emplace_back(reason);
    log.Write(LogLevel::Warn, fmt::format(f, std::forward<A>(a)...));
    return true;
  }
  bool warned(std::string_view reason) const;
  // The condition cleared: the next Warn with this reason logs again.
  void Reset(std::string_view reason);
  void Clear();  // forget every reason

 private:
  std::vector<std::string> reasons_;  // a handful per owner, found by linear search
};

}  // namespace lw
