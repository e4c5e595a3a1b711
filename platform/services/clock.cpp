#include "platform/services/clock.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>

namespace lw {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMaxOffsetMinutes = 18 * 60;
// Days beyond this many from 1970 would give years that do not fit an int; such instants
// only come from garbage input, and are pinned to the limit instead of overflowing.
constexpr int64_t kCivilDayLimit = 730'000'000'000;
// A shift may move the virtual clock by at most this many seconds (about 3 million years):
// far beyond any real use, well inside what a double holds to the second and an int64 adds.
constexpr double kMaxVirtualShift = 1e14;
// A single shift over this is a typo or garbage, not a clock adjustment.
constexpr double kMaxParsedShift = 1e9;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads exactly `width` decimal digits at text[pos]; advances pos on success.
bool ReadFixed(std::string_view text, size_t& pos, size_t width, int& out) {
  if (pos > text.size() || text.size() - pos < width) return false;
  int value = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  pos += width;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// The offset part after the seconds: "Z", "+hh:mm", "-hh:mm", "+hhmm", "+hh", or nothing.
bool ReadOffset(std::string_view text, size_t& pos, int defaultOffsetMinutes, int& offsetMinutes) {
  if (pos == text.size()) {
    offsetMinutes = defaultOffsetMinutes;
    return true;
  }
  if (text[pos] == 'Z') {
    ++pos;
    offsetMinutes = 0;
    return true;
  }
  if (text[pos] != '+' && text[pos] != '-') return false;
  const int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  int hours = 0;
  int minutes = 0;
  if (!ReadFixed(text, pos, 2, hours)) return false;
  if (pos < text.size()) {
    if (text[pos] == ':') ++pos;
    if (!ReadFixed(text, pos, 2, minutes)) return false;
  }
  if (hours > 18 || minutes > 59) return false;
  offsetMinutes = sign * (hours * 60 + minutes);
  return offsetMinutes >= -kMaxOffsetMinutes && offsetMinutes <= kMaxOffsetMinutes;
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) {
  // Howard Hinnant's days_from_civil, all in 64 bits so no int input can overflow.
  int64_t y = int64_t{year} - (month <= 2 ? 1 : 0);
  const int64_t m = month;
  const int64_t d = day;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                    // [0, 399]
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  // Howard Hinnant's civil_from_days.
  if (days > kCivilDayLimit) days = kCivilDayLimit;
  if (days < -kCivilDayLimit) days = -kCivilDayLimit;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;                                       // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;                             // [1, 31]
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;                                // [1, 12]
  year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

std::string FormatIso(const LocalTime& t) {
  // Not localSeconds(): an absurd instant must saturate, not overflow.
  const int64_t local = SaturatingAdd(t.utcSeconds, int64_t{t.offsetMinutes} * 60);
  // Floor division by hand: days * 86400 could overflow at the int64 limits.
  int64_t days = local / kSecondsPerDay;
  int64_t secondOfDay = local % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, year, month, day);
  const int64_t offset = t.offsetMinutes;
  const int64_t absOffset = offset < 0 ? -offset : offset;
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{:02d}:{:02d}", year, month, day,
                     secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, offset < 0 ? '-' : '+',
                     absOffset / 60, absOffset % 60);
}

std::optional<LocalTime> ParseIso(std::string_view text, int defaultOffsetMinutes) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadFixed(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadFixed(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !ReadFixed(text, pos, 2, day))
    return std::nullopt;
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!ReadFixed(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadFixed(text, pos, 2, minute) ||
      !Expect(text, pos, ':') || !ReadFixed(text, pos, 2, second))
    return std::nullopt;
  // A fraction of a second is allowed and dropped, but it needs at least one digit.
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const size_t digitsStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == digitsStart) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (!ReadOffset(text, pos, defaultOffsetMinutes, offsetMinutes) || pos != text.size()) return std::nullopt;
  if (offsetMinutes < -kMaxOffsetMinutes || offsetMinutes > kMaxOffsetMinutes) return std::nullopt;

  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

  const int64_t local = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return LocalTime{local - int64_t{offsetMinutes} * 60, offsetMinutes};
}

std::optional<double> ParseClockShift(std::string_view text) {
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const bool negative = text[0] == '-';
  const std::string_view number = text.substr(1, text.size() - 2);
  const char unit = text.back();

  // Digits, optionally '.' and more digits: checked here because from_chars would also take
  // exponents, "inf" and "nan".
  size_t pos = 0;
  while (pos < number.size() && IsDigit(number[pos])) ++pos;
  if (pos == 0) return std::nullopt;
  if (pos < number.size()) {
    if (number[pos] != '.') return std::nullopt;
    ++pos;
    const size_t fractionStart = pos;
    while (pos < number.size() && IsDigit(number[pos])) ++pos;
    if (pos == fractionStart || pos != number.size()) return std::nullopt;
  }

  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;

  double scale = 0;
  switch (unit) {
    case 's':
      scale = 1;
      break;
    case 'm':
      scale = 60;
      break;
    case 'h':
      scale = 3600;
      break;
    case 'd':
      scale = 86400;
      break;
    default:
      return std::nullopt;
  }
  const double seconds = value * scale;
  if (!std::isfinite(seconds) || seconds > kMaxParsedShift) return std::nullopt;
  return negative ? -seconds : seconds;
}

std::unique_ptr<WallClock> WallClock::Virtual(Engine& engine, LocalTime start) {
  std::unique_ptr<WallClock> clock(new WallClock());
  clock->engine_ = &engine;
  clock->start_ = start;
  return clock;
}

std::unique_ptr<WallClock> WallClock::System() {
  return std::unique_ptr<WallClock>(new WallClock());
}

LocalTime WallClock::Now() const {
  if (engine_ == nullptr) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const int64_t seconds = now.time_since_epoch().count();
    const std::time_t asTimeT = static_cast<std::time_t>(seconds);
    std::tm parts{};
    int offsetMinutes = 0;
    if (localtime_r(&asTimeT, &parts) != nullptr) offsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
    return LocalTime{seconds, offsetMinutes};
  }
  double elapsed = std::floor(engine_->time().realTime() + shift_);
  // Real time and shift are both kept finite and bounded, but a clock never hands out UB.
  if (!std::isfinite(elapsed)) elapsed = 0;
  if (elapsed > 2 * kMaxVirtualShift) elapsed = 2 * kMaxVirtualShift;
  if (elapsed < -2 * kMaxVirtualShift) elapsed = -2 * kMaxVirtualShift;
  return LocalTime{SaturatingAdd(start_.utcSeconds, static_cast<int64_t>(elapsed)), start_.offsetMinutes};
}

// On the system clock Set and Shift do nothing, and say nothing: it has no engine whose log
// could take the line, and the operating system's time is not ours to move.

void WallClock::Set(const LocalTime& now) {
  if (engine_ == nullptr) return;
  if (now.offsetMinutes < -kMaxOffsetMinutes || now.offsetMinutes > kMaxOffsetMinutes) {
    engine_->log().Warn("clock: ignored setting the time with offset {} minutes (beyond +-18:00)",
                        now.offsetMinutes);
    return;
  }
  // Rebasing on `now` with a shift that cancels the current real time keeps the result exact
  // (x - x is 0), where a shift of (now - start - realTime) could round to one second less.
  start_ = now;
  shift_ = -engine_->time().realTime();
}

void WallClock::Shift(double seconds) {
  if (engine_ == nullptr) return;
  const double shifted = shift_ + seconds;
  if (!std::isfinite(seconds) || std::fabs(shifted) > kMaxVirtualShift) {
    engine_->log().Warn("clock: ignored a shift of {} seconds", seconds);
    return;
  }
  shift_ = shifted;
}

}  // namespace lw
