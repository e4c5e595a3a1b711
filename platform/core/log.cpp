/*
 * Carries each log line from Write to the console and then to the listeners, cutting long ones on
 * the way. The console can be switched off without affecting listeners. WarnOnce keeps its own
 * list of reasons, which decides whether a repeated warning reaches Write at all.
 */
#include "platform/core/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>

namespace lw {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
  }
  return "info";
}

std::string ClipText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[n] is the first byte dropped, so backing up while it continues a character keeps the cut
  // on a boundary. With maxBytes 4, "abcé" (5 bytes) is cut to "abc" and reports 2 more bytes.
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // a continuation byte
  return fmt::format("{}... [{} more bytes]", text.substr(0, n), text.size() - n);
}

Log::Log() {
  // A private logger, not registered with spdlog's global registry: every engine has its own.
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  logger_ = std::make_shared<spdlog::logger>("lawless", std::move(sink));
  logger_->set_pattern("[%l] %v");
  logger_->set_level(spdlog::level::info);
}

Log::~Log() = default;

void Log::Write(LogLevel level, std::string_view whole) {
  // A cut line always holds the marker, so an empty `clipped` can only mean that `whole` fitted.
  const std::string clipped = whole.size() > kMaxLogLineBytes ? ClipText(whole) : std::string();
  const std::string_view text = clipped.empty() ? whole : std::string_view(clipped);
  if (console_) {
    switch (level) {
      case LogLevel::Info: logger_->info(text); break;
      case LogLevel::Warn: logger_->warn(text); break;
      case LogLevel::Error: logger_->error(text); break;
    }
  }
  // A line logged from inside a listener still reaches the console, but no listeners.
  if (writing_) return;
  writing_ = true;
  std::string line(text);
  // Copy: a listener may add or remove listeners.
  auto listeners = listeners_;
  // A listener removed during this loop still gets the current line; one added waits for the next.
  for (auto& [id, fn] : listeners) fn(level, line);
  writing_ = false;
}

int Log::AddListener(Listener listener) {
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void Log::RemoveListener(int id) {
  // An unknown id removes nothing.
  std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

bool WarnOnce::warned(std::string_view reason) const {
  return std::find(reasons_.begin(), reasons_.end(), reason) != reasons_.end();
}

void WarnOnce::Reset(std::string_view reason) {
  auto it = std::find(reasons_.begin(), reasons_.end(), reason);
  if (it != reasons_.end()) reasons_.erase(it);
}

void WarnOnce::Clear() {
  reasons_.clear();
}

}  // namespace lw
