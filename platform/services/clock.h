#pragma once
// The local wall clock: dates and times with their UTC offset (the daily bonus reads it).
// In a window it is the system's clock and zone; headless it is virtual: a fixed start
// date, time and zone, advanced by the engine's real time, settable and movable by the
// runner, so runs are reproducible.

#include "platform/scene/engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// An instant (seconds since 1970-01-01T00:00:00Z) and the UTC offset it is shown in.
struct LocalTime {
  int64_t utcSeconds = 0;
  int offsetMinutes = 0;

  int64_t localSeconds() const { return utcSeconds + int64_t{offsetMinutes} * 60; }
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// "2026-01-01T10:00:00+00:00": local date and time, then the offset as +hh:mm or -hh:mm.
std::string FormatIso(const LocalTime& t);

// Reads "YYYY-MM-DDTHH:MM:SS" (a space may stand for the T; seconds may carry a fraction,
// which is dropped) followed by "Z", "+hh:mm", "-hh:mm", "+hhmm" or "+hh". Without an
// offset the text is read as local time in `defaultOffsetMinutes`. Fields out of range
// (month 13, day 31 in April, hour 24, ...), years outside 1 to 9999, offsets beyond
// +-18:00 and any other text give nullopt.
std::optional<LocalTime> ParseIso(std::string_view text, int defaultOffsetMinutes);

// "+30h", "-2d", "+90m", "+15s", "+1.5h": a signed duration in seconds; nullopt when malformed.
std::optional<double> ParseClockShift(std::string_view text);

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

class WallClock final : public Subsystem {
 public:
  // Virtual: `start` at engine real time 0.
  static std::unique_ptr<WallClock> Virtual(Engine& engine, LocalTime start);
  // The system clock and zone.
  static std::unique_ptr<WallClock> System();

  LocalTime Now() const;
  bool isVirtual() const { return engine_ != nullptr; }
  // Virtual clocks only; the system clock has no engine to log to and ignores them.
  void Set(const LocalTime& now);
  void Shift(double seconds);

 private:
  WallClock() = default;
  Engine* engine_ = nullptr;
  LocalTime start_{};
  double shift_ = 0;
};

inline WallClock* WallClockOf(Engine& engine) { return engine.GetSubsystem<WallClock>(); }

}  // namespace lw
