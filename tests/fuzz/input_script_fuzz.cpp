// Fuzzes the input-script reader: the input is a whole script.
//
// Invariants:
// - A refused script gives no actions and an error that names its line; an accepted one gives
//   actions in line order with a finite, non-negative time and the values their kind allows.
// - Writing the actions out again, one "at TIME TEXT" line each (the shortest plain decimal of
//   the time, the action's text as the reader kept it), gives a script that reads back to the
//   same actions.

#include "fuzz_check.h"

#include "app/input_script.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using lw::app::ActionKind;
using lw::app::ParseInputScript;
using lw::app::ParseResult;
using lw::app::ScriptAction;

// The reader's cap on a line. ".5" comes back as "0.5", so a line at the cap can come back
// over it; such a script is not written out again.
constexpr std::size_t kMaxLineBytes = 4096;

bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool HasControlBytes(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
  }
  return false;
}

void CheckAction(const ScriptAction& a) {
  LW_FUZZ_CHECK(std::isfinite(a.time) && a.time >= 0);
  LW_FUZZ_CHECK(!a.text.empty());
  for (const std::string* s : {&a.target, &a.operation, &a.phase, &a.text}) LW_FUZZ_CHECK(!HasControlBytes(*s));
  LW_FUZZ_CHECK(std::isfinite(a.value) && std::isfinite(a.x) && std::isfinite(a.y));
  switch (a.kind) {
    case ActionKind::Click:
    case ActionKind::Press:
    case ActionKind::Release:
    case ActionKind::Tap:
    case ActionKind::Key:
    case ActionKind::Axis:
      LW_FUZZ_CHECK(!a.target.empty());
      break;
    case ActionKind::Pointer:
      LW_FUZZ_CHECK(a.phase == "down" || a.phase == "drag" || a.phase == "up");
      break;
    case ActionKind::Clock:
      LW_FUZZ_CHECK(std::fabs(a.value) <= 1e9);
      break;
    case ActionKind::Control:
      LW_FUZZ_CHECK(a.target == "simple" || a.target == "touch");
      break;
    case ActionKind::Send:
      LW_FUZZ_CHECK(!a.target.empty() && !a.operation.empty());
      break;
    case ActionKind::Pause:
    case ActionKind::Resume:
    case ActionKind::Quit:
      break;
  }
}

bool SameAction(const ScriptAction& a, const ScriptAction& b) {
  return SameDouble(a.time, b.time) && a.kind == b.kind && a.target == b.target && a.operation == b.operation &&
         a.down == b.down && SameDouble(a.value, b.value) && SameDouble(a.x, b.x) && SameDouble(a.y, b.y) &&
         a.phase == b.phase && a.text == b.text;
}

// The shortest plain decimal that reads back as `t`.
std::string Decimal(double t) {
  char buffer[512];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::fixed);
  LW_FUZZ_CHECK(ec == std::errc());
  return std::string(buffer, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParseResult result = ParseInputScript(text);
  if (!result.ok()) {
    LW_FUZZ_CHECK(result.actions.empty());
    LW_FUZZ_CHECK(result.error.rfind("line ", 0) == 0);
    return 0;
  }

  std::string script;
  int lastLine = 0;
  for (const ScriptAction& a : result.actions) {
    CheckAction(a);
    LW_FUZZ_CHECK(a.line > lastLine);
    lastLine = a.line;
    const std::string line = "at " + Decimal(a.time) + " " + a.text;
    if (line.size() > kMaxLineBytes) return 0;
    script += line + "\n";
  }

  const ParseResult again = ParseInputScript(script);
  LW_FUZZ_CHECK(again.ok());
  LW_FUZZ_CHECK(again.actions.size() == result.actions.size());
  for (std::size_t i = 0; i < again.actions.size(); ++i) {
    LW_FUZZ_CHECK(SameAction(again.actions[i], result.actions[i]));
    LW_FUZZ_CHECK(again.actions[i].line == static_cast<int>(i) + 1);
  }
  return 0;
}
