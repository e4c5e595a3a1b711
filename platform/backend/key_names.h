#pragma once
// What SDL's devices are called in Input's key names. Pure tables: no SDL call, no window.

#include <string_view>

namespace lw::backend {

// The Input key name of an SDL scancode ("A", "7", "F5", "Space", "Left Shift", ...); empty for
// keys the games have no name for (they are not fed). Keypad digits and Enter read as their
// main-keyboard twins.
std::string_view KeyNameForScancode(int scancode);

// The Input key name of an SDL game-controller button ("Joystick Button 0" for A, ...), in the
// usual desktop pad layout: A 0, B 1, X 2, Y 3, left and right shoulder 4 and 5, back 6,
// start 7, stick clicks 8 and 9, guide 10, d-pad up, down, left, right 11 to 14, the extra
// button 15 and the paddles 16 to 19. Empty for the touch pad and anything else.
std::string_view GamepadButtonName(int sdlButton);

// Input's game-pad axis (0 left x, 1 left y, 2 right x, 3 right y, 4 left trigger, 5 right
// trigger) of an SDL controller axis, or -1. SDL's sticks read down as positive; Input reads up
// as positive, so the y axes are negated by GamepadAxisValue.
int GamepadAxisIndex(int sdlAxis);
// SDL's raw value (-32768..32767) as Input's: sticks -1..1 with y up, triggers 0..1.
double GamepadAxisValue(int sdlAxis, int raw);

}  // namespace lw::backend
