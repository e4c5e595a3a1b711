// Parsing of headless input scripts: actions, their fields, and errors naming the line.

#include "app/input_script.h"

#include <gtest/gtest.h>

#include <string>

namespace lw::app {
namespace {

// Feeds scripts to ParseInputScript and checks the ParseResult, which holds either the actions or
// one error and no actions. Each good row is a whole one-line script whose single ScriptAction is
// compared field by field, so a member the row leaves out asserts its default: empty names, `down`
// false, numbers 0. Each bad row gives the expected line number and a fragment of the message. The
// later tests cover the quoted line, the size limits, and how comments, blanks and line endings
// count towards line numbers.
struct GoodCase {
  std::string line;
  ActionKind kind;
  double time;
  // The action as the parser writes it back: the time is dropped, the fields are joined by single
  // blanks, and quotes stay where a name needs them. So `click "Yes"` becomes `click Yes`, while
  // `"Tile #2"` keeps its quotes.
  std::string text;
  // The name without its quotes. A control row has its mode here ("touch"), and a send row the
  // object that receives the operation.
  std::string target = {};
  bool down = false;
  // An axis position, or a clock shift converted to seconds: "+1.5h" is 1.5 * 3600 = 5400 and
  // "-2d" is -2 * 86400 = -172800.
  double value = 0;
  double x = 0, y = 0;
  std::string phase = {};
};

TEST(InputScriptGood, EachActionParsesItsFields) {
  const GoodCase cases[] = {
      {"at 1.0 click Yes", ActionKind::Click, 1.0, "click Yes", "Yes"},
      {"at 1 click Canvas/Dialog/Yes", ActionKind::Click, 1, "click Canvas/Dialog/Yes", "Canvas/Dialog/Yes"},
      {"at 2.0 press Jump", ActionKind::Press, 2, "press Jump", "Jump"},
      {"at 2.5 release Jump", ActionKind::Release, 2.5, "release Jump", "Jump"},
      {"at 3 tap FireMissile", ActionKind::Tap, 3, "tap FireMissile", "FireMissile"},
      {"at 3 key W down", ActionKind::Key, 3, "key W down", "W", true},
      {"at 3.4 key PageUp up", ActionKind::Key, 3.4, "key PageUp up", "PageUp", false},
      {"at 4 axis Vertical 1", ActionKind::Axis, 4, "axis Vertical 1", "Vertical", false, 1},
      {"at 4 axis Horizontal -0.25", ActionKind::Axis, 4, "axis Horizontal -0.25", "Horizontal", false,
       -0.25},
      {"at 4 axis Horizontal +.5", ActionKind::Axis, 4, "axis Horizontal +.5", "Horizontal", false, 0.5},
      {"at 7 pointer 640 360 down", ActionKind::Pointer, 7, "pointer 640 360 down", "", false, 0, 640, 360,
       "down"},
      {"at 7.2 pointer 700.5 -3 drag", ActionKind::Pointer, 7.2, "pointer 700.5 -3 drag", "", false, 0, 700.5,
       -3, "drag"},
      {"at 7.3 pointer 0 0 up", ActionKind::Pointer, 7.3, "pointer 0 0 up", "", false, 0, 0, 0, "up"},
      {"at 8 pause", ActionKind::Pause, 8, "pause"},
      {"at 9 resume", ActionKind::Resume, 9, "resume"},
      {"at 60 quit", ActionKind::Quit, 60, "quit"},
      {"at 0 quit", ActionKind::Quit, 0, "quit"},
      {"at 9 clock +30h", ActionKind::Clock, 9, "clock +30h", "", false, 30 * 3600.0},
      {"at 9 clock -2d", ActionKind::Clock, 9, "clock -2d", "", false, -2 * 86400.0},
      {"at 9 clock +90m", ActionKind::Clock, 9, "clock +90m", "", false, 90 * 60.0},
      {"at 9 clock +15s", ActionKind::Clock, 9, "clock +15s", "", false, 15},
      {"at 9 clock +1.5h", ActionKind::Clock, 9, "clock +1.5h", "", false, 5400},
      {"at 9 clock +11574d", ActionKind::Clock, 9, "clock +11574d", "", false,
       11574 * 86400.0},  // just under 1e9 s
      {"at 9.5 control touch", ActionKind::Control, 9.5, "control touch", "touch"},
      {"at 9.5 control simple", ActionKind::Control, 9.5, "control simple", "simple"},
      {"at 10 send GameManager OnTankEnter", ActionKind::Send, 10, "send GameManager OnTankEnter", "GameManager"},
      // Runs of blanks collapse in `text`; a comment may touch the last field.
      {"  at\t1.0   key \t Shift  down  # hold it", ActionKind::Key, 1, "key Shift down", "Shift", true},
      {"at 1 click Yes#no space before the comment", ActionKind::Click, 1, "click Yes", "Yes"},
      // Names with blanks (or '#') go in double quotes; `text` keeps the quotes.
      {"at 2 axis \"Mouse X\" 0.5", ActionKind::Axis, 2, "axis \"Mouse X\" 0.5", "Mouse X", false, 0.5},
      {"at 2 press \"Joystick Button 0\"# fire", ActionKind::Press, 2, "press \"Joystick Button 0\"",
       "Joystick Button 0"},
      {"at 2 key \"Left Shift\" down", ActionKind::Key, 2, "key \"Left Shift\" down", "Left Shift", true},
      {"at 2 click \"Tile #2\"", ActionKind::Click, 2, "click \"Tile #2\"", "Tile #2"},
      {"at 2 click \"Yes\"", ActionKind::Click, 2, "click Yes", "Yes"},
  };
  for (const GoodCase& c : cases) {
    // All rows share the checks below, so a failure can be told from another row's just by this
    // trace of the script line.
    SCOPED_TRACE(c.line);
    const ParseResult r = ParseInputScript(c.line);
    ASSERT_TRUE(r.ok()) << r.error;
    // ASSERT, not EXPECT: reading actions[0] from an empty vector would be undefined. It leaves
    // the whole test, so the rows after a failing one are not tried.
    ASSERT_EQ(r.actions.size(), 1u);
    const ScriptAction& a = r.actions[0];
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_DOUBLE_EQ(a.time, c.time);
    EXPECT_EQ(a.line, 1);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.down, c.down);
    EXPECT_DOUBLE_EQ(a.value, c.value);
    EXPECT_DOUBLE_EQ(a.x, c.x);
    EXPECT_DOUBLE_EQ(a.y, c.y);
    EXPECT_EQ(a.phase, c.phase);
    // GoodCase has no member for the operation, so a Send row has to use OnTankEnter; another
    // operation would need a new member here.
    if (c.kind == ActionKind::Send) {
      EXPECT_EQ(a.operation, "OnTankEnter");
    }
  }
}

struct BadCase {
  std::string script;
  int line;
  std::string mentions;  // a piece of what is wrong the message must name
};

TEST(InputScriptBad, FirstErrorNamesItsLineAndNoActionsAreReturned) {
  const BadCase cases[] = {
      {"click Yes", 1, "expected 'at"},
      {"at", 1, "missing time"},
      {"at 1", 1, "missing action"},
      {"at 1 # quit", 1, "missing action"},
      {"at -1 quit", 1, "'-1'"},
      {"at -0 quit", 1, "'-0'"},
      {"at +1 quit", 1, "'+1'"},
      {"at 2.5s quit", 1, "'2.5s'"},
      {"at nan quit", 1, "'nan'"},
      {"at inf quit", 1, "'inf'"},
      {"at 1e1 quit", 1, "'1e1'"},  // plain decimals only
      {"at 0x10 quit", 1, "'0x10'"},
      {"at 1.2.3 quit", 1, "'1.2.3'"},
      {"at . quit", 1, "'.'"},
      {"at 1,5 quit", 1, "'1,5'"},  // no locale-dependent decimal comma
      {"at 1 jump", 1, "unknown action 'jump'"},
      {"at 1 Click Yes", 1, "unknown action 'Click'"},
      {"at 1 click", 1, "got 0"},
      {"at 1 click Canvas Yes", 1, "got 2"},
      {"at 1 press", 1, "got 0"},
      {"at 1 release A B", 1, "got 2"},
      {"at 1 tap", 1, "got 0"},
      {"at 1 key W", 1, "got 1"},
      {"at 1 key W pressed", 1, "'pressed'"},
      {"at 1 key W DOWN", 1, "'DOWN'"},
      {"at 1 axis Vertical", 1, "got 1"},
      {"at 1 axis Vertical high", 1, "'high'"},
      {"at 1 axis Vertical nan", 1, "'nan'"},
      {"at 1 axis Vertical --1", 1, "'--1'"},
      {"at 1 pointer 1 2", 1, "got 2"},
      {"at 1 pointer x 2 down", 1, "'x'"},
      {"at 1 pointer 1 inf down", 1, "'inf'"},
      {"at 1 pointer 1 2 move", 1, "'move'"},
      {"at 1 pause now", 1, "no arguments"},
      {"at 1 resume 1", 1, "no arguments"},
      {"at 1 quit 0", 1, "no arguments"},
      {"at 1 clock", 1, "got 0"},
      {"at 1 clock 30h", 1, "'30h'"},
      {"at 1 clock +30", 1, "'+30'"},
      {"at 1 clock +h", 1, "'+h'"},
      {"at 1 clock +30H", 1, "'+30H'"},
      {"at 1 clock +30w", 1, "'+30w'"},
      {"at 1 clock +-3h", 1, "'+-3h'"},
      {"at 1 clock +1e3h", 1, "'+1e3h'"},
      {"at 1 clock +11575d", 1, "over 1e9"},
      {"at 1 clock -1000000001s", 1, "over 1e9"},
      {"at 1 control mouse", 1, "'mouse'"},
      {"at 1 control", 1, "got 0"},
      {"at 1 send GameManager", 1, "got 1"},
      {"at 1 click Ye\x01s", 1, "control character"},
      {"at 1 click Yes\rat 2 quit", 1, "control character"},  // a lone CR is not a line break
      {"at 1 axis \"Mouse X 0.5", 1, "unclosed quote"},
      {"at 1 axis \"Mouse\"X 0.5", 1, "closing quote must end"},
      {"at 1 axis Mouse\"X\" 0.5", 1, "quote must start"},
      {"at 1 axis \"\" 0.5 extra", 1, "got 3"},
      // The first error wins, wherever it is; earlier good lines are dropped too.
      {"at 1 quit\n# fine\n\nat 2 frobnicate\nat 3 nope", 4, "'frobnicate'"},
      {"at 1 quit\r\nat x quit\r\n", 2, "'x'"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.script);
    const ParseResult r = ParseInputScript(c.script);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.actions.empty());
    const std::string prefix = "line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(r.error.substr(0, prefix.size()), prefix) << r.error;
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}

TEST(InputScriptBad, MessageQuotesTheLineAsWritten) {
  // After the message's colon come one separating blank and then the line's own two, its tab and
  // its comment. The carriage return of the line ending is not part of the quote.
  EXPECT_EQ(ParseInputScript("at 0 pause\r\n  at 1\tjump   # go\r\n").error,
            "line 2: unknown action 'jump':   at 1\tjump   # go");
}

TEST(InputScriptLimits, LongLinesAndHugeScriptsAreRefused) {
  // One '#' and 4095 letters make 4096 bytes, the longest line accepted. The extra 'x' below makes
  // 4097, which is refused although the line is just a comment.
  const std::string longest = "#" + std::string(4095, 'x');
  EXPECT_TRUE(ParseInputScript("at 1 quit\n" + longest + "\n").ok());

  const ParseResult tooLong = ParseInputScript("at 1 quit\n" + longest + "x\n");
  EXPECT_TRUE(tooLong.actions.empty());
  // rfind with start position 0 can match at the very beginning and nowhere else, which makes it a
  // "starts with" test.
  EXPECT_EQ(tooLong.error.rfind("line 2: line too long", 0), 0u) << tooLong.error;
  EXPECT_LT(tooLong.error.size(), 400u);  // the quoted line is cut short

  const std::string manyLines(1'000'000, '\n');
  EXPECT_TRUE(ParseInputScript(manyLines).ok());
  EXPECT_EQ(ParseInputScript(manyLines + "at 1 quit").error.rfind("line 1000001: too many lines", 0), 0u);
}

TEST(InputScriptLayout, CommentsBlanksAndLineEndingsKeepFileOrderAndLineNumbers) {
  const std::string script =
      "\xEF\xBB\xBF# a session\r\n"  // byte order mark, comment
      "\r\n"
      "at 5 quit\r\n"
      "   \t  \n"
      "at 1.5 click Canvas/Dialog/Yes   # later lines may have earlier times\n"
      "\t# indented comment\n"
      "at 1.5 key W down\r\n"
      "at 0 pointer 10 20 up";  // no final newline
  const ParseResult r = ParseInputScript(script);
  ASSERT_TRUE(r.ok()) << r.error;
  // The loop below indexes `want` by the number of actions, so a fifth action would read past its
  // four entries without this stop.
  ASSERT_EQ(r.actions.size(), 4u);
  const struct {
    int line;
    double time;
    const char* text;
  } want[] = {{3, 5, "quit"},
              {5, 1.5, "click Canvas/Dialog/Yes"},
              {7, 1.5, "key W down"},
              {8, 0, "pointer 10 20 up"}};
  for (std::size_t i = 0; i < r.actions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.actions[i].line, want[i].line);
    EXPECT_DOUBLE_EQ(r.actions[i].time, want[i].time);
    EXPECT_EQ(r.actions[i].text, want[i].text);
  }
  EXPECT_EQ(r.actions[1].target, "Canvas/Dialog/Yes");  // no trailing blank or comment left on it

  // A script with nothing to do is valid: it gives no actions and no error, unlike a bad script,
  // which gives no actions either but has its error set.
  for (const char* empty : {"", "\n\n", "# only a comment", "\r\n  \t\r\n"}) {
    const ParseResult e = ParseInputScript(empty);
    EXPECT_TRUE(e.ok()) << e.error;
    EXPECT_TRUE(e.actions.empty());
  }
}

}  // namespace
}  // namespace lw::app
