/*
 * Checks the clock code from plain arithmetic up to a running engine: day numbers, ISO text, shift
 * texts, and then WallClock in a world that is stepped by hand. Tables pin known values, while
 * walks over many days and seeded random texts check that conversions undo one another. The tests
 * build on the functions checked earlier: the virtual clock tests read their start times through
 * ParseIso and mostly compare FormatIso output, so trouble in either shows up there as well. When
 * several groups fail together, look at the civil day tests first, then formatting and parsing.
 */
#include "platform/services/clock.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace lw {
namespace {

using test::TestWorld;

// Expected instants below were computed independently (Python's datetime), not with this code.
constexpr int64_t k2026Jan1At10Utc = 1767261600;  // 2026-01-01T10:00:00Z
// Midnight that opens 0001-01-01: day -719162, as in the table below, times 86400.
constexpr int64_t kFirstSecondOfYear1 = -62135596800;
// Day 2932896 is 9999-12-31, so this is 2932897 * 86400 - 1. Together with the constant above it
// bounds the local reading of an accepted text, not its UTC instant.
constexpr int64_t kLastSecondOfYear9999 = 253402300799;

// ---- civil days ----

TEST(ClockCivil, KnownDays) {
  struct Case {
    int year, month, day;
    int64_t days;
  };
  // The rows sit around places where the arithmetic changes course. 2000-02-29 and 2000-03-01 are
  // one apart (11016 and 11017), days before 1970 are negative, and 0000-03-01 lies before year 1,
  // which the day arithmetic must handle although the parser refuses year 0.
  const Case cases[] = {
      {1970, 1, 1, 0},        {1969, 12, 31, -1}, {2000, 3, 1, 11017},     {2000, 2, 29, 11016},
      {2026, 1, 1, 20454},    {1, 1, 1, -719162}, {9999, 12, 31, 2932896}, {1900, 3, 1, -25508},
      {1600, 2, 29, -135081}, {0, 3, 1, -719468},
  };
  // Both directions are held against the table, because a plain round trip would still pass if the
  // two functions shared the same error.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
    int y = 0, m = 0, d = 0;
    CivilFromDays(c.days, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

// Walks every day of years 1 to 9999: each day is the next calendar day of the one before
// (so month lengths and every leap rule are exercised), and maps back to its number.
TEST(ClockCivil, EveryDayOfTheSupportedYearsIsTheNextCalendarDay) {
  const int64_t first = DaysFromCivil(1, 1, 1);
  // The walk covers 3652059 days. The checks inside it are ASSERTs, so the first wrong day ends
  // the test instead of printing a message for each later one.
  const int64_t last = DaysFromCivil(9999, 12, 31);
  int py = 0, pm = 0, pd = 0;
  CivilFromDays(first, py, pm, pd);
  ASSERT_EQ(py, 1);
  int leapDays = 0;
  for (int64_t n = first + 1; n <= last; ++n) {
    int y = 0, m = 0, d = 0;
    CivilFromDays(n, y, m, d);
    // This alone would accept a month that runs too long. The length is judged when the month
    // turns, by comparing the last day seen with the table; December has its own check through pd
    // == 31.
    const bool nextDay = (y == py && m == pm && d == pd + 1);
    const bool nextMonth = (y == py && m == pm + 1 && d == 1);
    const bool nextYear = (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << "day " << n << ": " << y << "-" << m << "-" << d;
    if (nextMonth) {
      const bool leap = (py % 4 == 0 && py % 100 != 0) || py % 400 == 0;
      // Indexed by the month just left. Leaving February 1900 reads lengths[1], which is 28,
      // because 1900 divides by 100 but not by 400.
      const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      ASSERT_EQ(pd, lengths[pm - 1]) << py << "-" << pm;
    }
    if (m == 2 && d == 29) ++leapDays;
    ASSERT_EQ(DaysFromCivil(y, m, d), n);
    py = y;
    pm = m;
    pd = d;
  }
  // 2499 - 99 + 24 = 2424 leap days. The count comes from the leap rule alone, so it would also
  // catch a walk in which February 29 went missing.
  EXPECT_EQ(leapDays, 9999 / 4 - 9999 / 100 + 9999 / 400);
}

TEST(ClockCivil, RoundTripFarOutsideTheSupportedYears) {
  // Takes 801 samples, reaching roughly 1.09 million years either way. The step is not a multiple
  // of the 146097 days in a 400-year cycle, so neighbouring samples fall on different places in
  // that cycle.
  for (int64_t n = -400'000'000; n <= 400'000'000; n += 999'983) {
    int y = 0, m = 0, d = 0;
    CivilFromDays(n, y, m, d);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 12);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 31);
    ASSERT_EQ(DaysFromCivil(y, m, d), n) << n;
  }
}

TEST(ClockCivil, ExtremeInputsDoNotOverflow) {
  // Garbage in, some date out, but never undefined behaviour (the sanitizer build checks).
  int y = 0, m = 0, d = 0;
  // The largest day count is about 2.5e16 years, far more than an int holds. The checks therefore
  // ask only that the year keeps its sign and stays huge.
  CivilFromDays(std::numeric_limits<int64_t>::max(), y, m, d);
  EXPECT_GT(y, 1'000'000'000);
  CivilFromDays(std::numeric_limits<int64_t>::min(), y, m, d);
  EXPECT_LT(y, -1'000'000'000);
  (void)DaysFromCivil(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                      std::numeric_limits<int>::max());
  (void)DaysFromCivil(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::min());
}

// ---- formatting ----

TEST(ClockFormat, KnownInstants) {
  struct Case {
    int64_t utc;
    int offset;
    const char* text;
  };
  // The printed date and time are the local reading, UTC plus offset: instant 0 at -330 minutes is
  // 19800 seconds earlier, so 18:30 on the day before. The rows at -86400 and -86401 fail if
  // negative seconds are divided towards zero rather than down. At -601 the offset must print as
  // -10:01, with hours and minutes taken from the magnitude.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {-1, 0, "1969-12-31T23:59:59+00:00"},
      {0, -330, "1969-12-31T18:30:00-05:30"},
      {-86400, 0, "1969-12-31T00:00:00+00:00"},
      {-86401, 0, "1969-12-30T23:59:59+00:00"},
      {-14182940, 0, "1969-07-20T20:17:40+00:00"},
      {k2026Jan1At10Utc, 0, "2026-01-01T10:00:00+00:00"},
      {k2026Jan1At10Utc, 330, "2026-01-01T15:30:00+05:30"},
      {k2026Jan1At10Utc, -600, "2026-01-01T00:00:00-10:00"},
      {k2026Jan1At10Utc, -601, "2025-12-31T23:59:00-10:01"},
      {1709208000, 0, "2024-02-29T12:00:00+00:00"},
      {kFirstSecondOfYear1, 0, "0001-01-01T00:00:00+00:00"},
      {kLastSecondOfYear9999, 0, "9999-12-31T23:59:59+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatIso({c.utc, c.offset}), c.text) << c.utc << " " << c.offset;
}

TEST(ClockFormat, AbsurdInstantsDoNotOverflow) {
  // Only that they come out as some text without undefined behaviour.
  EXPECT_FALSE(FormatIso({std::numeric_limits<int64_t>::max(), std::numeric_limits<int>::max()}).empty());
  // INT_MIN minutes added to the smallest instant leaves the int64 range downwards, as the line
  // above does upwards, so the local reading cannot be a bare sum.
  EXPECT_FALSE(FormatIso({std::numeric_limits<int64_t>::min(), std::numeric_limits<int>::min()}).empty());
}

// ---- parsing ----

TEST(ClockParse, CanonicalTextRoundTripsAcrossOffsets) {
  struct Case {
    const char* text;
    int64_t utc;
    int offset;
  };
  // The instant is the written time minus the offset: 10:00 at +05:30 is 1767261600 - 19800 =
  // 1767241800. In the last two rows the UTC instant lies up to 18 hours outside the two year
  // constants and is still accepted, since the range applies to the written local date.
  const Case cases[] = {
      {"2026-01-01T10:00:00+00:00", k2026Jan1At10Utc, 0},
      {"2026-01-01T10:00:00+05:30", 1767241800, 330},
      {"2026-01-01T10:00:00-08:00", 1767290400, -480},
      {"2026-01-01T10:00:00+14:00", 1767211200, 840},
      {"2024-02-29T12:00:00+00:00", 1709208000, 0},
      {"2000-02-29T00:00:00+00:00", 951782400, 0},
      {"1969-07-20T20:17:40+00:00", -14182940, 0},
      {"0001-01-01T00:00:00+00:00", kFirstSecondOfYear1, 0},
      {"9999-12-31T23:59:59+00:00", kLastSecondOfYear9999, 0},
      {"9999-12-31T23:59:59-18:00", 253402365599, -1080},
      {"0001-01-01T00:00:00+18:00", kFirstSecondOfYear1 - 18 * 3600, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The texts carry their own offset, so a default of 60 must have no effect. If it leaked in,
    // the instants would be an hour off.
    const auto parsed = ParseIso(c.text, 60);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (LocalTime{c.utc, c.offset}));
    // Only canonical text can be compared this way; the forms in the next test read correctly but
    // would be written back differently.
    EXPECT_EQ(FormatIso(*parsed), c.text);
  }
}

TEST(ClockParse, OtherAcceptedForms) {
  struct Case {
    const char* text;
    int defaultOffset;
    int64_t utc;
    int offset;
  };
  // With a default of 120, 10:00 local is 08:00 UTC, hence 7200 less. An explicit Z or -00:00
  // counts as a given offset of 0, so the default beside it must not be used.
  const Case cases[] = {
      // No offset: local time in the default offset.
      {"2026-01-01T10:00:00", 0, k2026Jan1At10Utc, 0},
      {"2026-01-01T10:00:00", 120, k2026Jan1At10Utc - 7200, 120},
      {"2026-01-01T10:00:00", -330, k2026Jan1At10Utc + 19800, -330},
      {"2026-01-01T10:00:00Z", 120, k2026Jan1At10Utc, 0},
      {"2026-01-01 10:00:00Z", 0, k2026Jan1At10Utc, 0},
      {"2026-01-01T10:00:00+0530", 0, 1767241800, 330},
      {"2026-01-01T10:00:00-0800", 0, 1767290400, -480},
      {"2026-01-01T10:00:00+05", 0, k2026Jan1At10Utc - 5 * 3600, 300},
      {"2026-01-01T10:00:00-05", 0, k2026Jan1At10Utc + 5 * 3600, -300},
      {"2026-01-01T10:00:00-00:00", 60, k2026Jan1At10Utc, 0},
      // Fractions are dropped, never rounded up.
      {"2026-01-01T10:00:00.999Z", 0, k2026Jan1At10Utc, 0},
      {"2026-01-01T10:00:00.5+01:00", 0, k2026Jan1At10Utc - 3600, 60},
      {"2026-01-01T10:00:00.123456789012345678901234567890", 0, k2026Jan1At10Utc, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseIso(c.text, c.defaultOffset);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (LocalTime{c.utc, c.offset}));
  }
}

TEST(ClockParse, RejectsMalformedAndOutOfRange) {
  using namespace std::string_view_literals;
  // The sv suffix on the last two rows keeps the embedded NUL. As a plain C string the first of
  // them would end at the NUL and become a valid text.
  const std::string_view cases[] = {
      "",
      "2026-01-01",
      "2026-01-01T",
      "2026-01-01T10:00",
      "2026-13-01T00:00:00Z",
      "2026-00-01T00:00:00Z",
      "2026-01-00T00:00:00Z",
      "2026-01-32T00:00:00Z",
      "2026-04-31T00:00:00Z",
      "2023-02-29T00:00:00Z",
      "1900-02-29T00:00:00Z",
      "2026-01-01T24:00:00Z",
      "2026-01-01T12:60:00Z",
      "2026-01-01T12:00:60Z",
      "0000-01-01T00:00:00Z",
      "2026-1-01T00:00:00Z",
      "2026-01-1T00:00:00Z",
      "2026-01-01T1:00:00Z",
      "26-01-01T10:00:00Z",
      "02026-01-01T10:00:00Z",
      "-2026-01-01T10:00:00Z",
      "+2026-01-01T10:00:00Z",
      "2026/01/01T10:00:00Z",
      "2026-01-01t10:00:00Z",
      "2026-01-01T10:00:00z",
      "2026-01-01T10-00-00Z",
      "2026-01-01T10:00:00Z trailing",
      "2026-01-01T10:00:00ZZ",
      "2026-01-01T10:00:00+05:30x",
      "2026-01-01T10:00:00+05:30:00",
      " 2026-01-01T10:00:00Z",
      "2026-01-01T10:00:00Z ",
      "2026-01-01T10:00:00 ",
      "2026-01-01  10:00:00Z",
      "2026-01-01T10:00:00.",
      "2026-01-01T10:00:00.Z",
      "2026-01-01T10:00:00,5Z",
      "2026-01-01T10:00:00+19:00",
      "2026-01-01T10:00:00+18:01",
      "2026-01-01T10:00:00-18:30",
      "2026-01-01T10:00:00+05:60",
      "2026-01-01T10:00:00+5:30",
      "2026-01-01T10:00:00+05:3",
      "2026-01-01T10:00:00+05:",
      "2026-01-01T10:00:00+053",
      "2026-01-01T10:00:00+",
      "2026-01-01T10:00:00+0a:00",
      "2026-01-01T10:00:00 +05:30",
      "２０２６-01-01T10:00:00Z",
      "2026-01-01T10:00:00\0"sv,
      "2026\0-01-01T10:00:00Z"sv,
  };
  // The default offset of 0 is itself valid, so a rejection here can only come from the text.
  for (std::string_view text : cases) {
    EXPECT_FALSE(ParseIso(text, 0).has_value()) << "'" << text << "'";
  }
}

TEST(ClockParse, DefaultOffsetBeyondEighteenHoursIsRejected) {
  // 18 hours are 1080 minutes, and the limit itself is allowed.
  EXPECT_TRUE(ParseIso("2026-01-01T10:00:00", 1080).has_value());
  EXPECT_FALSE(ParseIso("2026-01-01T10:00:00", 1081).has_value());
  // INT_MIN has no positive counterpart in int, so a range check that negates the offset first
  // would overflow on it.
  EXPECT_FALSE(ParseIso("2026-01-01T10:00:00", std::numeric_limits<int>::min()).has_value());
  // An explicit offset does not need the default.
  EXPECT_TRUE(ParseIso("2026-01-01T10:00:00Z", std::numeric_limits<int>::max()).has_value());
}

// Every prefix of a full text is rejected, except the prefixes that are complete texts of
// their own (no offset, "+hh" and "+hh:mm"), which must read as exactly that.
TEST(ClockParseFuzz, TruncationsAreRejectedUnlessThemselvesComplete) {
  const std::string full = "2026-01-01T10:00:00+05:30";
  for (size_t n = 0; n <= full.size(); ++n) {
    const std::string_view prefix(full.data(), n);
    // A default other than zero makes the 19-character prefix recognisable: 10:00 at -60 is one
    // hour later in UTC. Lengths 19, 22 and 25 are the date and time, then "+05", then "+05:30";
    // length 24 ends in "+05:3" and must fail.
    const auto parsed = ParseIso(prefix, -60);
    SCOPED_TRACE(std::string(prefix));
    if (n == 19) {
      EXPECT_EQ(parsed, (LocalTime{k2026Jan1At10Utc + 3600, -60}));
    } else if (n == 22) {
      EXPECT_EQ(parsed, (LocalTime{k2026Jan1At10Utc - 5 * 3600, 300}));
    } else if (n == full.size()) {
      EXPECT_EQ(parsed, (LocalTime{1767241800, 330}));
    } else {
      EXPECT_FALSE(parsed.has_value());
    }
  }
}

// Random texts and random edits of a valid one: nothing crashes (the sanitizer build turns
// any overflow into a failure), and whatever is accepted is in range and reads back the same.
TEST(ClockParseFuzz, RandomTextsAreRejectedOrReadBackConsistently) {
  using namespace std::string_literals;
  // The seed is fixed and the generator's raw output is used, whose sequence the C++ standard
  // defines, so a failing text comes back on the next run.
  std::mt19937 rng(20260101);
  const std::string alphabet = "0123456789-:T Z+.x\0\xff"s;
  const std::string valid = "2026-01-01T10:00:00.25+05:30";
  // Returns 1 for an accepted text and 0 otherwise, so the callers can add up how many reached the
  // checks.
  auto check = [](std::string_view text) {
    const auto parsed = ParseIso(text, 0);
    if (!parsed) return 0;
    EXPECT_GE(parsed->offsetMinutes, -1080) << text;
    EXPECT_LE(parsed->offsetMinutes, 1080) << text;
    // Checked on the local reading, because the UTC instant may lie outside the years by the
    // offset.
    EXPECT_GE(parsed->localSeconds(), kFirstSecondOfYear1) << text;
    EXPECT_LE(parsed->localSeconds(), kLastSecondOfYear9999) << text;
    // Holds also for texts with a fraction: it is gone after the first parse, so the formatted
    // text carries all that is left.
    EXPECT_EQ(ParseIso(FormatIso(*parsed), 0), parsed) << text;
    return 1;
  };
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 31, which spans the 28 characters of the valid text. Even rounds draw
    // from the alphabet of likely characters, odd rounds from all 256 byte values.
    std::string text(rng() % 32, ' ');
    for (char& c : text)
      c = (i % 2 == 0) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    accepted += check(text);
  }
  for (int i = 0; i < 20000; ++i) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // The remainder needs a text that is not empty. Three erasures, the most one round can make,
      // still leave 25 of the 28 characters.
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
      }
      if (text.empty()) text = "0";
    }
    accepted += check(text);
  }
  // The edits keep plenty of texts valid (a digit for a digit), so the read-back is exercised.
  EXPECT_GT(accepted, 1000);
}

// ---- clock shifts ----

TEST(ClockShiftParse, Table) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // The limit is 1e9 seconds either way, inclusive, after the unit is applied: 11574 days are
  // 999993600 seconds and pass, 11575 days are 1000080000 and do not. Sign and unit are both
  // required, and the unit is a single lower-case letter.
  const Case cases[] = {
      {"+30h", 108000.0},
      {"-2d", -172800.0},
      {"+90m", 5400.0},
      {"+15s", 15.0},
      {"+1.5h", 5400.0},
      {"-0.25m", -15.0},
      {"+0s", 0.0},
      {"+007s", 7.0},
      {"+1000000000s", 1e9},
      {"-1000000000s", -1e9},
      {"+11574d", 11574.0 * 86400},
      // Rejected.
      {"+1000000000.5s", std::nullopt},
      {"+11575d", std::nullopt},
      {"-11575d", std::nullopt},
      {"+99999999999999999999999999999999999999d", std::nullopt},
      {"30h", std::nullopt},
      {"+30", std::nullopt},
      {"+h", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"+30x", std::nullopt},
      {"+30H", std::nullopt},
      {"+30hh", std::nullopt},
      {"+ 30h", std::nullopt},
      {" +30h", std::nullopt},
      {"+30h ", std::nullopt},
      {"++30h", std::nullopt},
      {"+-30h", std::nullopt},
      {"+1.h", std::nullopt},
      {"+.5h", std::nullopt},
      {"+1.5.5h", std::nullopt},
      {"+1,5h", std::nullopt},
      {"+1e3s", std::nullopt},
      {"+0x10s", std::nullopt},
      {"+infs", std::nullopt},
      {"+nans", std::nullopt},
      {"+inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseClockShift(c.text), c.seconds) << "'" << c.text << "'";
}

// ---- the virtual clock ----

LocalTime At(const char* text) {
  // A bad text is reported and replaced by a default LocalTime, so the calling test goes on
  // without reading an empty optional. ASSERT_TRUE cannot be used here, since it needs a function
  // returning void.
  const auto t = ParseIso(text, 0);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(LocalTime{});
}

TEST(ClockVirtual, FollowsRealTimeRoundedDown) {
  TestWorld w(1, 0.1);
  w.Build([](Scene&) {});
  const LocalTime start = At("2026-01-01T10:00:00+05:30");
  w.engine().AddSubsystem(WallClock::Virtual(w.engine(), start));
  WallClock* clock = WallClockOf(w.engine());
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->isVirtual());
  EXPECT_EQ(clock->Now(), start);

  // The clock reads the start of the latest frame, which after k steps is (k - 1) / 10 seconds, so
  // it takes 11 steps to reach the first whole second. Adding 0.1 ten times in double gives
  // slightly less than 1, so a bare floor over a running sum would still show the old second at
  // that step.
  w.step(10);  // last frame started at 0.9 s
  EXPECT_EQ(clock->Now(), start);
  w.step(1);  // 1.0 s
  EXPECT_EQ(clock->Now(), (LocalTime{start.utcSeconds + 1, 330}));
  EXPECT_EQ(FormatIso(clock->Now()), "2026-01-01T10:00:01+05:30");
  w.step(50);  // 6.0 s
  EXPECT_EQ(FormatIso(clock->Now()), "2026-01-01T10:00:06+05:30");
}

TEST(ClockVirtual, SixtyFramesPerSecondTicksOnTheSecond) {
  TestWorld w;  // dt = 1/60
  w.Build([](Scene&) {});
  const LocalTime start = At("2026-01-01T23:59:59Z");
  WallClock& clock = w.engine().AddSubsystem(WallClock::Virtual(w.engine(), start));
  w.step(60);  // last frame at 59/60 s
  EXPECT_EQ(clock.Now(), start);
  w.step(1);  // 60/60 s: the next day
  EXPECT_EQ(FormatIso(clock.Now()), "2026-01-02T00:00:00+00:00");
}

TEST(ClockVirtual, ShiftAndSet) {
  TestWorld w(1, 0.1);
  w.Build([](Scene&) {});
  const LocalTime start = At("2026-01-01T10:00:00+05:30");
  WallClock& clock = w.engine().AddSubsystem(WallClock::Virtual(w.engine(), start));
  w.step(11);  // 1.0 s

  // 10:00:01 plus 30 hours is 16:00:01 on the next day; the second that had already passed is
  // kept.
  clock.Shift(*ParseClockShift("+30h"));
  EXPECT_EQ(FormatIso(clock.Now()), "2026-01-02T16:00:01+05:30");
  // Two halves must make one whole second. If each shift were cut to whole seconds on its own, the
  // clock would not move.
  clock.Shift(0.5);
  clock.Shift(0.5);
  EXPECT_EQ(FormatIso(clock.Now()), "2026-01-02T16:00:02+05:30");
  // The shift takes 16:00:02 back to 16:00:00, and the second of frames that follows gives
  // 16:00:01.
  clock.Shift(-2);
  w.step(10);  // 2.0 s
  EXPECT_EQ(FormatIso(clock.Now()), "2026-01-02T16:00:01+05:30");

  // Set takes effect now, adopts the new offset, and real time runs on from there.
  w.step(3);  // 2.3 s: between whole seconds
  const LocalTime target = At("2024-02-29T23:59:59-08:00");
  // Set in the middle of a second, at 2.3 s, so the next tick is due at 3.3 s. If the 0.3 s
  // already run were carried over, the clock would tick at 3.0 s and the check at 3.2 s would
  // fail.
  clock.Set(target);
  EXPECT_EQ(clock.Now(), target);
  w.step(9);  // 3.2 s
  EXPECT_EQ(clock.Now(), target);
  w.step(2);  // 3.4 s: a second after the set
  EXPECT_EQ(FormatIso(clock.Now()), "2024-03-01T00:00:00-08:00");
  clock.Shift(*ParseClockShift("-1d"));
  EXPECT_EQ(FormatIso(clock.Now()), "2024-02-29T00:00:00-08:00");
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 0u);
}

TEST(ClockVirtual, BadShiftsAndSetsAreLoggedAndIgnored) {
  TestWorld w(1, 0.1);
  w.Build([](Scene&) {});
  const LocalTime start = At("2026-01-01T10:00:00Z");
  WallClock& clock = w.engine().AddSubsystem(WallClock::Virtual(w.engine(), start));
  w.step(1);
  // The last two values are finite but beyond what int64 seconds can hold, so converting them
  // unchecked would be undefined. Each of the five must give its own warning.
  const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1e300, -1e20};
  for (double s : bad) clock.Shift(s);
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), std::size(bad));
  EXPECT_TRUE(w.HasLog("clock: ignored a shift", LogLevel::Warn));

  // The instant 0 is fine but 19 hours is not, and the whole call is refused: taking over the
  // instant alone would move the clock to 1970.
  clock.Set({0, 19 * 60});
  EXPECT_EQ(clock.Now(), start);
  EXPECT_TRUE(w.HasLog("beyond +-18:00", LogLevel::Warn));

  // An extreme start still gives an instant, saturated rather than overflowed.
  clock.Set({std::numeric_limits<int64_t>::max(), 0});
  clock.Shift(1e9);
  EXPECT_EQ(clock.Now().utcSeconds, std::numeric_limits<int64_t>::max());
}

// ---- the system clock ----

TEST(ClockSystem, ReadsTheSystemTimeAndIgnoresSetAndShift) {
  auto clock = WallClock::System();
  EXPECT_FALSE(clock->isVirtual());
  // Two plain readings bracket the clock. A shift that took effect would land after the second
  // one, and a set to the year 2000 before the first.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  clock->Shift(1e6);
  clock->Set(At("2000-01-01T00:00:00Z"));
  const LocalTime now = clock->Now();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now.utcSeconds, before);
  EXPECT_LE(now.utcSeconds, after);
  EXPECT_GE(now.offsetMinutes, -1080);
  EXPECT_LE(now.offsetMinutes, 1080);
  EXPECT_TRUE(ParseIso(FormatIso(now), 0).has_value());
}

}  // namespace
}  // namespace lw
