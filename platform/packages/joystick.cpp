/*
 * Stores stick positions as named axis values for other code to poll. A drag turns the pointer's
 * offset from the stick's centre into two values and writes them by axis name; lifting the pointer
 * or disabling the stick writes 0. A script's hold sits beside the stick's value instead of
 * replacing it, so the stick's latest value shows again once the hold ends.
 */
#include "platform/packages/joystick.h"

#include <cmath>

namespace lw {

// An axis that already exists keeps its value and hold, so several sticks may register the same
// name.
void JoystickAxes::Register(std::string_view axis) { axes_.try_emplace(std::string(axis)); }

double JoystickAxes::GetAxis(std::string_view axis) const {
  auto it = axes_.find(std::string(axis));
  if (it == axes_.end()) {
    warnings_.Warn(engine_.log(), axis, "no joystick axis named '{}'", axis);
    return 0;
  }
  return it->second.held ? it->second.heldValue : it->second.value;
}

void JoystickAxes::Set(std::string_view axis, double value) {
  if (!std::isfinite(value)) return;
  axes_[std::string(axis)].value = math::Clamp(value, -1, 1);
}

void JoystickAxes::Hold(std::string_view axis, double value) {
  if (!std::isfinite(value)) return;
  State& s = axes_[std::string(axis)];
  s.held = true;
  s.heldValue = math::Clamp(value, -1, 1);
}

void JoystickAxes::ReleaseHold(std::string_view axis) {
  auto it = axes_.find(std::string(axis));
  if (it != axes_.end()) it->second.held = false;
}

void JoystickAxes::AppPause(bool paused) {
  if (!paused) return;
  // Holds are left alone, so a held axis still reads its held value through a pause.
  for (auto& [name, s] : axes_) s.value = 0;
}

void OnScreenJoystick::OnCreate() {
  if (JoystickAxes* j = JoystickOf(engine())) {
    j->Register(horizontalAxis);
    j->Register(verticalAxis);
  }
}

void OnScreenJoystick::OnDisable() { Center(); }

void OnScreenJoystick::Move(const Vec2& position) {
  Rect r = screenRect();
  const Canvas* c = rect() ? rect()->canvas() : nullptr;
  double scale = c ? c->ScaleFactor() : 1.0;
  // The floor keeps the division below valid for a zero radius. With radius 90 and scale 2, a
  // pointer 90 to the right of centre gives 90 / 180 = 0.5.
  double rad = std::max(1e-6, radius * scale);
  Vec2 off = (position - r.center()) / rad;
  double len = std::sqrt(off.x * off.x + off.y * off.y);
  if (len > 1) off /= len;  // the knob stays on the rim
  knob = off;
  if (JoystickAxes* j = JoystickOf(engine())) {
    j->Set(horizontalAxis, off.x);
    j->Set(verticalAxis, off.y);
  }
}

void OnScreenJoystick::Center() {
  knob = {0, 0};
  if (JoystickAxes* j = JoystickOf(engine())) {
    j->Set(horizontalAxis, 0);
    j->Set(verticalAxis, 0);
  }
}

void OnScreenJoystick::PointerDown(int, const Vec2& position) { Move(position); }
void OnScreenJoystick::PointerDrag(int, const Vec2& position, const Vec2&) { Move(position); }
void OnScreenJoystick::PointerUp(int, const Vec2&, bool) { Center(); }

}  // namespace lw
