// Fuzzes the wall clock's text formats: ISO dates with offsets and clock shifts. The input is
// read as text, and its first bytes also as an instant and as a day number.
//
// Invariants:
// - A parsed date keeps its local date and time of day: formatted, it shows the same
//   "YYYY-MM-DD" and "HH:MM:SS" as the text, with an offset within +-18:00, and parses back to
//   the same instant and offset, whose formatting is the same text again.
// - Without an offset the text is local time in the default offset; with one, the default
//   does not matter.
// - Any instant whose local date lies in years 1 to 9999 and whose offset is within +-18:00
//   formats to text that parses back to it; no other instant formats to text that parses to
//   something else.
// - Days to a civil date and back give the same day.
// - A clock shift that parses is finite and at most 1e9 seconds either way.

#include "fuzz_check.h"

#include "platform/services/clock.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using lw::FormatIso;
using lw::LocalTime;
using lw::ParseIso;

constexpr int kMaxOffsetMinutes = 18 * 60;
constexpr int64_t kSecondsPerDay = 86400;
// Away from UTC, so that a text without an offset gives a different instant than at UTC.
constexpr int kDefaultOffset = 5 * 60 + 30;

void CheckParsed(const LocalTime& t, std::string_view text) {
  LW_FUZZ_CHECK(t.offsetMinutes >= -kMaxOffsetMinutes && t.offsetMinutes <= kMaxOffsetMinutes);
  const std::string formatted = FormatIso(t);
  LW_FUZZ_CHECK(formatted.size() == 25);
  LW_FUZZ_CHECK(text.size() >= 19);
  LW_FUZZ_CHECK(formatted.substr(0, 10) == text.substr(0, 10));
  LW_FUZZ_CHECK(formatted.substr(11, 8) == text.substr(11, 8));
  for (const int defaultOffset : {0, -kMaxOffsetMinutes, kMaxOffsetMinutes}) {
    const std::optional<LocalTime> again = ParseIso(formatted, defaultOffset);
    LW_FUZZ_CHECK(again.has_value());
    LW_FUZZ_CHECK(*again == t);
  }
  LW_FUZZ_CHECK(FormatIso(*ParseIso(formatted, 0)) == formatted);
}

// Local seconds of the first instant of year 1 and of year 10000.
int64_t FirstSecondOfYear(int year) {
  return lw::DaysFromCivil(year, 1, 1) * kSecondsPerDay;
}

void CheckInstant(const LocalTime& t) {
  const std::string formatted = FormatIso(t);
  const std::optional<LocalTime> back = ParseIso(formatted, 0);
  int64_t local = 0;
  const bool fits = !__builtin_add_overflow(t.utcSeconds, int64_t{t.offsetMinutes} * 60, &local);
  const bool inRange = fits && t.offsetMinutes >= -kMaxOffsetMinutes && t.offsetMinutes <= kMaxOffsetMinutes &&
                       local >= FirstSecondOfYear(1) && local < FirstSecondOfYear(10000);
  if (inRange) LW_FUZZ_CHECK(back.has_value());
  if (back) LW_FUZZ_CHECK(*back == t);
}

void CheckDays(int64_t days) {
  int year = 0, month = 0, day = 0;
  lw::CivilFromDays(days, year, month, day);
  LW_FUZZ_CHECK(month >= 1 && month <= 12);
  LW_FUZZ_CHECK(day >= 1 && day <= 31);
  // Far beyond any real date the conversion pins the day; inside that it is exact.
  constexpr int64_t kExact = 700'000'000'000;
  if (days >= -kExact && days <= kExact) LW_FUZZ_CHECK(lw::DaysFromCivil(year, month, day) == days);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::optional<LocalTime> atUtc = ParseIso(text, 0);
  const std::optional<LocalTime> east = ParseIso(text, kDefaultOffset);
  LW_FUZZ_CHECK(atUtc.has_value() == east.has_value());
  if (atUtc) {
    CheckParsed(*atUtc, text);
    CheckParsed(*east, text);
    if (atUtc->offsetMinutes != east->offsetMinutes) {
      // No offset in the text: the same local time, in two zones.
      LW_FUZZ_CHECK(atUtc->offsetMinutes == 0 && east->offsetMinutes == kDefaultOffset);
      LW_FUZZ_CHECK(atUtc->localSeconds() == east->localSeconds());
    } else {
      LW_FUZZ_CHECK(*atUtc == *east);
    }
  }

  if (const std::optional<double> shift = lw::ParseClockShift(text)) {
    LW_FUZZ_CHECK(std::isfinite(*shift));
    LW_FUZZ_CHECK(std::fabs(*shift) <= 1e9);
  }

  if (size >= sizeof(int64_t) + sizeof(int32_t)) {
    LocalTime t;
    int32_t offset = 0;
    std::memcpy(&t.utcSeconds, data, sizeof t.utcSeconds);
    std::memcpy(&offset, data + sizeof t.utcSeconds, sizeof offset);
    t.offsetMinutes = offset;
    CheckInstant(t);
    // The same instant shown within a day's worth of minutes, where most offsets are valid.
    t.offsetMinutes = offset % (2 * kMaxOffsetMinutes + 1);
    t.utcSeconds %= FirstSecondOfYear(10000);
    CheckInstant(t);
    CheckDays(t.utcSeconds / kSecondsPerDay);
  }
  if (size >= sizeof(int64_t)) {
    int64_t days = 0;
    std::memcpy(&days, data, sizeof days);
    CheckDays(days);
  }
  return 0;
}
