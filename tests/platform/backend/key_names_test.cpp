// The names SDL's devices are fed to Input under.

#include "platform/backend/key_names.h"
#include "platform/input/input.h"
#include "support/test_world.h"

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

namespace lw::backend {
namespace {

// Checks the tables that turn SDL scancodes, pad buttons and pad axes into the names, indices and
// values Input works with. Expected pairs are compared one by one, then the scancode range is
// swept against a real Input, so a name spelled differently on the two sides shows up. Codes
// without a name give an empty string, and axes without an index give -1.
TEST(KeyNamesTest, KeysTheGamesReadHaveTheirInputNames) {
  const std::pair<SDL_Scancode, const char*> cases[] = {
      {SDL_SCANCODE_A, "A"},
      {SDL_SCANCODE_Z, "Z"},
      {SDL_SCANCODE_1, "1"},
      {SDL_SCANCODE_0, "0"},
      {SDL_SCANCODE_KP_7, "7"},
      {SDL_SCANCODE_F1, "F1"},
      {SDL_SCANCODE_F12, "F12"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_RETURN, "Return"},
      {SDL_SCANCODE_KP_ENTER, "Return"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_LSHIFT, "Left Shift"},
      {SDL_SCANCODE_RSHIFT, "Right Shift"},
      {SDL_SCANCODE_LCTRL, "Left Ctrl"},
      {SDL_SCANCODE_RALT, "Right Alt"},
      {SDL_SCANCODE_UP, "Up"},
      {SDL_SCANCODE_LEFT, "Left"},
      {SDL_SCANCODE_PAGEDOWN, "Page Down"},
      {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(KeyNameForScancode(code), name) << "scancode " << code;
  // A real key without a name and numbers outside SDL's range on either side get the same empty
  // answer, so a caller needs only one check.
  EXPECT_EQ(KeyNameForScancode(SDL_SCANCODE_APPLICATION), "");
  EXPECT_EQ(KeyNameForScancode(-1), "");
  EXPECT_EQ(KeyNameForScancode(100000), "");
}

TEST(KeyNamesTest, EveryNameTheWindowFeedsIsAKeyInputKnows) {
  test::TestWorld world;
  Input input(world.engine());
  int named = 0;
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const std::string_view name = KeyNameForScancode(code);
    if (name.empty()) continue;
    ++named;
    EXPECT_TRUE(input.IsKeyName(name)) << name;
  }
  // Nameless codes are skipped above, so without this floor of 78 an empty table would pass. It
  // counts scancodes, not distinct names: 7 and keypad 7 both add one.
  EXPECT_GE(named, 26 + 10 + 12 + 30);
  // Stops before the touchpad button, which has no name; below it a gap is a failure, not a skip.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_TOUCHPAD; ++b) {
    const std::string_view name = GamepadButtonName(b);
    ASSERT_FALSE(name.empty()) << "button " << b;
    EXPECT_TRUE(input.IsKeyName(name)) << name;
  }
}

// The numbers are not SDL's own: START is 6 in SDL's enum but button 7 here, and the right
// shoulder is 10 but button 5.
TEST(KeyNamesTest, PadButtonsFollowTheDesktopLayout) {
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_A), "Joystick Button 0");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_Y), "Joystick Button 3");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), "Joystick Button 5");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_START), "Joystick Button 7");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_PADDLE4), "Joystick Button 19");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_TOUCHPAD), "");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_INVALID), "");
  EXPECT_EQ(GamepadButtonName(SDL_CONTROLLER_BUTTON_MAX + 5), "");
}

TEST(KeyNamesTest, SticksReadUpAsPositiveAndTriggersFromZero) {
  struct Case {
    int axis, raw, index;
    double value;
  };
  // Raw values are divided by 32767, so -32768 would come to about -1.00003 and has to be clamped
  // to pass the 1e-9 tolerance. Stick y also changes sign, and a trigger's -5 becomes 0.
  const Case cases[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 1},    {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -1},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1, 1},   {SDL_CONTROLLER_AXIS_RIGHTX, 16384, 2, 16384 / 32767.0},
      {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 3, -1},  {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 4, 1},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 5, 0}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -5, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GamepadAxisIndex(c.axis), c.index) << "axis " << c.axis;
    EXPECT_NEAR(GamepadAxisValue(c.axis, c.raw), c.value, 1e-9) << "axis " << c.axis << " raw " << c.raw;
  }
  EXPECT_EQ(GamepadAxisIndex(SDL_CONTROLLER_AXIS_INVALID), -1);
  EXPECT_EQ(GamepadAxisIndex(SDL_CONTROLLER_AXIS_MAX), -1);
}

}  // namespace
}  // namespace lw::backend
