#pragma once
// Input scripts of the headless runner: plain text, one action per line, '#' starts a
// comment. See the README's runner section for the actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw::app {

enum class ActionKind { Click, Press, Release, Tap, Key, Axis, Pointer, Pause, Resume, Clock, Control, Send, Quit };

struct ScriptAction {
  double time = 0;        // real seconds since start
  ActionKind kind = ActionKind::Quit;
  int line = 0;           // 1-based line in the script
  std::string target;     // click: object name or path; press/release/tap: button; key: key name;
                          // axis: axis name; control: "simple" or "touch"; send: object name or path
  std::string operation;  // send: the operation the message names
  bool down = false;      // key: down (true) or up
  double value = 0;       // axis: value; clock: shift in seconds
  double x = 0, y = 0;    // pointer: screen pixels
  std::string phase;      // pointer: "down", "drag" or "up"
  std::string text;       // the action as written, without the time and comment ("click Yes")
};

struct ParseResult {
  std::vector<ScriptAction> actions;  // in file order; the runner applies them by time, then order
  std::string error;                  // "line 3: ...", empty on success
  bool ok() const { return error.empty(); }
};

ParseResult ParseInputScript(std::string_view text);

}  // namespace lw::app
