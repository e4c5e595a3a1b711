/*
 * Turns SDL's numeric codes for keys, pad buttons and pad axes into the names, indices and ranges
 * Input works with. Keys in a contiguous scancode run are answered by subtracting the run's first
 * code and indexing a name array; the others are searched for in a listed table. Buttons pass
 * through a slot number that indexes another name array, while an axis needs two calls, one for
 * its index and one for its value. Nothing here keeps state, so calls may come in any order, and
 * an unknown key, button or axis code yields an empty name or -1.
 */
#include "platform/backend/key_names.h"

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <array>

namespace lw::backend {

namespace {

// One listed key. Several codes may carry the same name (both Return keys and the keypad's Enter
// do), but a code listed twice would answer with its first entry.
struct KeyEntry {
  SDL_Scancode code;
  std::string_view name;
};

// Letters and digits are worked out from SDL's contiguous ranges; the rest is listed.
constexpr KeyEntry kNamedKeys[] = {
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_RETURN, "Return"},
    {SDL_SCANCODE_RETURN2, "Return"},
    {SDL_SCANCODE_KP_ENTER, "Return"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_AC_BACK, "Back"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEUP, "Page Up"},
    {SDL_SCANCODE_PAGEDOWN, "Page Down"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_LSHIFT, "Left Shift"},
    {SDL_SCANCODE_RSHIFT, "Right Shift"},
    {SDL_SCANCODE_LCTRL, "Left Ctrl"},
    {SDL_SCANCODE_RCTRL, "Right Ctrl"},
    {SDL_SCANCODE_LALT, "Left Alt"},
    {SDL_SCANCODE_RALT, "Right Alt"},
    {SDL_SCANCODE_CAPSLOCK, "Caps Lock"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_LEFTBRACKET, "Left Bracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "Right Bracket"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_KP_PERIOD, "Period"},
    {SDL_SCANCODE_KP_MINUS, "Minus"},
    {SDL_SCANCODE_KP_DIVIDE, "Slash"},
};

// Indexed by the scancode's distance from SDL_SCANCODE_A, so the order must stay alphabetical.
constexpr std::array<std::string_view, 26> kLetters = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                       "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                       "S", "T", "U", "V", "W", "X", "Y", "Z"};
// SDL orders the digit row 1..9, 0 and the keypad 1..9, 0 likewise.
constexpr std::array<std::string_view, 10> kDigitsFromOne = {"1", "2", "3", "4", "5",
                                                             "6", "7", "8", "9", "0"};
constexpr std::array<std::string_view, 12> kFunctionKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                            "F7", "F8", "F9", "F10", "F11", "F12"};

// Indexed by PadSlot's result: the length has to cover the highest slot, 19, and the number in
// each name equals its position.
constexpr std::array<std::string_view, 20> kPadButtons = {
    "Joystick Button 0",  "Joystick Button 1",  "Joystick Button 2",  "Joystick Button 3",
    "Joystick Button 4",  "Joystick Button 5",  "Joystick Button 6",  "Joystick Button 7",
    "Joystick Button 8",  "Joystick Button 9",  "Joystick Button 10", "Joystick Button 11",
    "Joystick Button 12", "Joystick Button 13", "Joystick Button 14", "Joystick Button 15",
    "Joystick Button 16", "Joystick Button 17", "Joystick Button 18", "Joystick Button 19"};

// SDL numbers the buttons in another order than these slots, so a plain cast would not do: the
// left shoulder is 9 in SDL and 4 here. -1 marks a button without a slot.
int PadSlot(int sdlButton) {
  switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
      return 0;
    case SDL_CONTROLLER_BUTTON_B:
      return 1;
    case SDL_CONTROLLER_BUTTON_X:
      return 2;
    case SDL_CONTROLLER_BUTTON_Y:
      return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
      return 6;
    case SDL_CONTROLLER_BUTTON_START:
      return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return 10;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return 11;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return 12;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return 13;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return 14;
    case SDL_CONTROLLER_BUTTON_MISC1:
      return 15;
    case SDL_CONTROLLER_BUTTON_PADDLE1:
      return 16;
    case SDL_CONTROLLER_BUTTON_PADDLE2:
      return 17;
    case SDL_CONTROLLER_BUTTON_PADDLE3:
      return 18;
    case SDL_CONTROLLER_BUTTON_PADDLE4:
      return 19;
    default:
      return -1;
  }
}

}  // namespace

std::string_view KeyNameForScancode(int scancode) {
  // With A at 4 in SDL, scancode 6 gives index 2, "C".
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return kLetters[scancode - SDL_SCANCODE_A];
  // SDL puts 0 after 9, so the upper bound is SDL_SCANCODE_0, whose index 9 reaches the last
  // entry, "0".
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return kDigitsFromOne[scancode - SDL_SCANCODE_1];
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0)
    return kDigitsFromOne[scancode - SDL_SCANCODE_KP_1];
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return kFunctionKeys[scancode - SDL_SCANCODE_F1];
  // Codes inside the runs above have already returned, which leaves a short list that a linear
  // search handles.
  for (const KeyEntry& e : kNamedKeys)
    if (e.code == scancode) return e.name;
  return {};
}

std::string_view GamepadButtonName(int sdlButton) {
  const int slot = PadSlot(sdlButton);
  // The views point at string literals, so they stay valid for the whole run.
  return slot < 0 ? std::string_view{} : kPadButtons[static_cast<size_t>(slot)];
}

int GamepadAxisIndex(int sdlAxis) {
  switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return 0;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return 1;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return 2;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return 3;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return 4;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return 5;
    default:
      return -1;
  }
}

double GamepadAxisValue(int sdlAxis, int raw) {
  // -32768 / 32767 falls just below -1, so the clamp brings the full negative swing back to -1.
  const double v = std::clamp(raw / 32767.0, -1.0, 1.0);
  switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTY:
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return -v;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      // A trigger's range starts at 0, so a negative reading counts as released.
      return std::max(0.0, v);
    default:
      return v;
  }
}

}  // namespace lw::backend
