/*
 * Keeps named axes fed by drags and scripts, and answers reads of axes and buttons in either
 * control scheme. A look area scales each drag and adds it to the axis's pending sum; BeginFrame
 * turns that sum into the value read for the whole frame. A held value hides the swipe until it is
 * released. The Read functions look up the virtual buttons on each call, for the scheme and the
 * button states.
 */
#include "platform/packages/touch_input.h"

#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"

#include <algorithm>
#include <cmath>

namespace lw {

// An axis that exists is left as it is, so registering twice loses neither a pending swipe nor a
// hold.
void TouchInput::RegisterAxis(std::string_view axis) { axes_.try_emplace(std::string(axis)); }

double TouchInput::GetAxis(std::string_view axis) const {
  auto it = axes_.find(std::string(axis));
  if (it == axes_.end()) {
    warnings_.Warn(engine_.log(), axis, "no touch axis named '{}'", axis);
    return 0;
  }
  return it->second.held ? it->second.heldValue : it->second.value;
}

void TouchInput::AddSwipe(std::string_view axis, double amount) {
  if (!std::isfinite(amount)) return;
  // Drags within a frame add up: 3 and then -1 read as 2 after the next BeginFrame. An unknown
  // axis is created here, so it reads without a warning from then on.
  axes_[std::string(axis)].pending += amount;
}

void TouchInput::Hold(std::string_view axis, double value) {
  if (!std::isfinite(value)) return;
  State& s = axes_[std::string(axis)];
  // A hold is readable at once, while a swipe waits for BeginFrame.
  s.held = true;
  s.heldValue = value;
}

void TouchInput::ReleaseHold(std::string_view axis) {
  auto it = axes_.find(std::string(axis));
  if (it != axes_.end()) it->second.held = false;
}

const std::vector<std::string_view>& TouchInput::StandardAxes() {
  static const std::vector<std::string_view> axes = {
      "Joystick Move X", "Joystick Move Y", "Joystick Look X", "Joystick Look Y", "Mouse X",           "Mouse Y",
      "Xbox R Trigger",  "Xbox L Trigger",  "Xbox Dpad X",     "Xbox Dpad Y",     "Mouse Scroll Wheel"};
  return axes;
}

const std::vector<std::string_view>& TouchInput::StandardButtons() {
  static const std::vector<std::string_view> buttons = {
      "Fire",           "Zoom",           "Reload",         "Fire Mode",         "Jump",
      "Crouch",         "Prone",          "Sprint",         "Lean Left",         "Lean Right",
      "Use",            "Toggle Camera",  "Throw Grenade",  "Melee Attack",      "Toggle Flashlight",
      "Holster Weapon", "Drop Weapon",    "Bullet Time",    "Toggle Deadzone Aiming", "Help",
      "Main Menu",      "Pause",          "Select Next Weapon", "Select Previous Weapon", "Select Next Grenade",
      "Select Weapon 1", "Select Weapon 2", "Select Weapon 3", "Select Weapon 4", "Select Weapon 5",
      "Select Weapon 6", "Select Weapon 7", "Select Weapon 8", "Select Weapon 9", "Select Weapon 0"};
  return buttons;
}

void TouchInput::RegisterStandardSet() {
  for (std::string_view a : StandardAxes()) RegisterAxis(a);
  if (VirtualButtons* vb = VirtualButtonsOf(engine_))
    for (std::string_view b : StandardButtons()) vb->Register(b);
}

double TouchInput::ReadAxis(std::string_view axis) const {
  double v = GetAxis(axis);
  const VirtualButtons* vb = VirtualButtonsOf(engine_);
  const bool simple = !vb || vb->scheme() == ControlScheme::Simple;
  // In the touch scheme the engine's input is left out. Without virtual buttons there is no scheme
  // to ask, and the simple one is assumed.
  if (simple) {
    // In the input's own units (the mouse's pixels times its sensitivity), as a swipe gives them.
    if (const Input* in = InputOf(engine_); in && in->HasAxis(axis)) v += in->GetAxis(axis);
  }
  return v;
}

bool TouchInput::ReadButton(std::string_view button) const {
  const VirtualButtons* vb = VirtualButtonsOf(engine_);
  return vb && vb->GetButton(button);
}

bool TouchInput::ReadButtonDown(std::string_view button) const {
  const VirtualButtons* vb = VirtualButtonsOf(engine_);
  return vb && vb->GetButtonDown(button);
}

bool TouchInput::ReadButtonUp(std::string_view button) const {
  const VirtualButtons* vb = VirtualButtonsOf(engine_);
  return vb && vb->GetButtonUp(button);
}

void TouchInput::BeginFrame() {
  // The UI delivered this frame's pointer events just before: a drag shows in its own frame.
  for (auto& [name, s] : axes_) {
    s.value = s.pending;
    // Emptying the sum makes a swipe last one frame: 5 reads as 5, then as 0 if no drag follows.
    s.pending = 0;
  }
}

void TouchLookArea::OnCreate() {
  if (TouchInput* t = TouchInputOf(engine())) {
    t->RegisterAxis(horizontalAxis);
    t->RegisterAxis(verticalAxis);
  }
}

void TouchLookArea::PointerDown(int, const Vec2& position) {
  if (TouchInput* t = TouchInputOf(engine())) t->SetCursor(position);
}

void TouchInput::SetLookSettings(LookSettings settings) {
  // Tested before the clamp because std::clamp lets NaN through. The rest of the settings still
  // apply.
  if (!std::isfinite(settings.sensitivity)) {
    engine_.log().Warn("touch input: look sensitivity {} is not finite; kept {}", settings.sensitivity,
                       look_.sensitivity);
    settings.sensitivity = look_.sensitivity;
  }
  settings.sensitivity = std::clamp(settings.sensitivity, 0.05, 10.0);
  look_ = settings;
}

void TouchLookArea::PointerDrag(int, const Vec2& position, const Vec2& delta) {
  TouchInput* t = TouchInputOf(engine());
  if (!t) return;
  const Canvas* c = rect() ? rect()->canvas() : nullptr;
  double scale = c ? c->ScaleFactor() : 1.0;
  t->SetCursor(position);
  const LookSettings look = t->lookSettings();
  // Dividing by the canvas scale gives the same turn at any scale: a delta of 40 at scale 2,
  // sensitivity 0.1 and player factor 1 adds 2.
  t->AddSwipe(horizontalAxis, delta.x / scale * sensitivity * look.sensitivity);
  t->AddSwipe(verticalAxis, delta.y / scale * sensitivity * look.sensitivity * (look.invertY ? -1 : 1));
}

}  // namespace lw
