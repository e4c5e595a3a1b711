#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lw {
namespace {

// Formats as the number of times it has been formatted so far.
struct FormatCount {
  int* count;
};

}  // namespace
}  // namespace lw

template <>
struct fmt::formatter<lw::FormatCount> : fmt::formatter<int> {
  auto format(const lw::FormatCount& c, format_context& ctx) const {
    return fmt::formatter<int>::format(++*c.count, ctx);
  }
};

namespace lw {
namespace {

// A console-less log that keeps the warnings it is given.
struct CapturedLog {
  CapturedLog() {
    log.SetConsoleEnabled(false);
    log.AddListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Warn) lines.push_back(text);
    });
  }
  Log log;
  std::vector<std::string> lines;
};

TEST(WarnOnce, EachReasonOfEachOwnerWarnsOnceUntilReset) {
  enum Op { Warn, Reset, Clear };
  struct Step {
    int owner;
    Op op;
    std::string_view reason;
    bool logs;  // Warn only: whether this one reaches the log
  };
  const Step steps[] = {
      {0, Warn, "no-hub", true},
      {0, Warn, "no-hub", false},          // the same misuse next frame
      {0, Warn, "axis:Horizontal", true},  // another reason of the same owner
      {1, Warn, "no-hub", true},           // another owner
      {0, Reset, "never-seen", false},     // nothing to forget: harmless
      {0, Reset, "no-hub", false},         // the condition cleared
      {0, Warn, "no-hub", true},
      {0, Warn, "axis:Horizontal", false},  // a Reset forgets only its own reason
      {1, Warn, "no-hub", false},           // and only for its own owner
      {0, Clear, "", false},
      {0, Warn, "axis:Horizontal", true},
      {0, Warn, "no-hub", true},
      {1, Warn, "no-hub", false},
  };
  CapturedLog captured;
  std::array<WarnOnce, 2> owners;
  std::vector<std::string> expected;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "owner " << s.owner << " op " << s.op << " '" << s.reason << "'");
    WarnOnce& w = owners[static_cast<size_t>(s.owner)];
    switch (s.op) {
      case Warn: {
        EXPECT_EQ(w.Warn(captured.log, s.reason, "owner {}: {}", s.owner, s.reason), s.logs);
        if (s.logs) expected.push_back(fmt::format("owner {}: {}", s.owner, s.reason));
        EXPECT_TRUE(w.warned(s.reason));
        break;
      }
      case Reset:
        w.Reset(s.reason);
        EXPECT_FALSE(w.warned(s.reason));
        break;
      case Clear:
        w.Clear();
        EXPECT_FALSE(w.warned("no-hub"));
        EXPECT_FALSE(w.warned("axis:Horizontal"));
        break;
    }
    EXPECT_EQ(captured.lines, expected);
  }
}

TEST(WarnOnce, TheSilentPathFormatsNothing) {
  CapturedLog captured;
  WarnOnce w;
  int formatted = 0;
  for (int frame = 0; frame < 5; ++frame)
    w.Warn(captured.log, "field:mass", "mass {}", FormatCount{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(captured.lines, std::vector<std::string>{"mass 1"});

  w.Reset("field:mass");
  w.Warn(captured.log, "field:mass", "mass {}", FormatCount{&formatted});
  w.Warn(captured.log, "field:mass", "mass {}", FormatCount{&formatted});
  EXPECT_EQ(formatted, 2);
  EXPECT_EQ(captured.lines, (std::vector<std::string>{"mass 1", "mass 2"}));
}

}  // namespace
}  // namespace lw
