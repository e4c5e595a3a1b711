#include "platform/packages/touch_input.h"

#include <cmath>

namespace lw {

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
  axes_[std::string(axis)].pending += amount;
}

void TouchInput::Hold(std::string_view axis, double value) {
  if (!std::isfinite(value)) return;
  State& s = axes_[std::string(axis)];
  s.held = true;
  s.heldValue = value;
}

void TouchInput::ReleaseHold(std::string_view axis) {
  auto it = axes_.find(std::string(axis));
  if (it != axes_.end()) it->second.held = false;
}

void TouchInput::BeginFrame() {
  // The UI delivered this frame's pointer events just before: a drag shows in its own frame.
  for (auto& [name, s] : axes_) {
    s.value = s.pending;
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

void TouchLookArea::PointerDrag(int, const Vec2& position, const Vec2& delta) {
  TouchInput* t = TouchInputOf(engine());
  if (!t) return;
  const Canvas* c = rect() ? rect()->canvas() : nullptr;
  double scale = c ? c->ScaleFactor() : 1.0;
  t->SetCursor(position);
  t->AddSwipe(horizontalAxis, delta.x / scale * sensitivity);
  t->AddSwipe(verticalAxis, delta.y / scale * sensitivity);
}

}  // namespace lw
