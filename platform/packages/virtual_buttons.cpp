/*
 * Turns presses, releases and mapped keys into button states that hold still for a whole frame.
 * Press and Release touch only a count and a latch; BeginFrame merges these with the keys, and the
 * getters read the result. An on-screen button remembers whether it owes a release, so its presses
 * and releases stay paired.
 */
#include "platform/packages/virtual_buttons.h"

#include "platform/input/input.h"

namespace lw {

void VirtualButtons::Register(std::string_view name) { Get(name); }

void VirtualButtons::MapKey(std::string_view name, std::string_view key) {
  // BeginFrame walks the registered buttons, so a button held by keys alone needs an entry too.
  Register(name);
  keyMap_.emplace_back(std::string(name), std::string(key));
}

VirtualButtons::State& VirtualButtons::Get(std::string_view name) {
  auto it = buttons_.find(std::string(name));
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), State{}).first;
  return it->second;
}

const VirtualButtons::State* VirtualButtons::Find(std::string_view name) const {
  auto it = buttons_.find(std::string(name));
  if (it != buttons_.end()) return &it->second;
  warnings_.Warn(engine_.log(), name, "no virtual button named '{}'", name);
  return nullptr;
}

bool VirtualButtons::IsRegistered(std::string_view name) const { return buttons_.count(std::string(name)) > 0; }

void VirtualButtons::Press(std::string_view name) {
  State& s = Get(name);
  // Two controls on one name count 2; letting go of one leaves 1, and the button stays held.
  ++s.holders;
  s.pressedSinceFrame = true;
}

void VirtualButtons::Release(std::string_view name) {
  State& s = Get(name);
  // After a forced release the control's own Release still comes; a count of -1 would swallow the
  // next press.
  if (s.holders > 0) --s.holders;
}

void VirtualButtons::ForceUp(std::string_view name) {
  State& s = Get(name);
  s.holders = 0;
  s.pressedSinceFrame = false;
}

void VirtualButtons::ForceAllUp() {
  for (auto& [name, s] : buttons_) {
    s.holders = 0;
    s.pressedSinceFrame = false;
  }
}

bool VirtualButtons::GetButton(std::string_view name) const {
  const State* s = Find(name);
  return s && s->held;
}
bool VirtualButtons::GetButtonDown(std::string_view name) const {
  const State* s = Find(name);
  return s && s->down;
}
bool VirtualButtons::GetButtonUp(std::string_view name) const {
  const State* s = Find(name);
  return s && s->up;
}

void VirtualButtons::BeginFrame() {
  const Input* in = InputOf(engine_);
  for (auto& [name, s] : buttons_) {
    bool keyHeld = false;
    if (scheme_ == ControlScheme::Simple && in) {
      for (const auto& [button, key] : keyMap_)
        if (button == name && in->GetKey(key)) keyHeld = true;
    }
    // Saved before `held` is overwritten, as both edges compare the two. A quick tap gives held
    // and down in one frame, up in the next.
    s.wasHeld = s.held;
    // A press and release between two frames still shows as one frame held.
    s.held = s.holders > 0 || s.pressedSinceFrame || keyHeld;
    s.pressedSinceFrame = false;
    s.down = s.held && !s.wasHeld;
    s.up = !s.held && s.wasHeld;
  }
}

void VirtualButtons::AppPause(bool paused) {
  if (paused) ForceAllUp();
}

void OnScreenButton::OnCreate() {
  if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Register(buttonName);
}

void OnScreenButton::OnDisable() {
  // Gives back the press of a button disabled under a finger; a later PointerUp then finds nothing
  // to release.
  if (!holding_) return;
  holding_ = false;
  if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Release(buttonName);
}

void OnScreenButton::PointerDown(int, const Vec2&) {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  if (!vb || holding_) return;
  holding_ = true;
  vb->Press(buttonName);
}

void OnScreenButton::PointerUp(int, const Vec2&, bool) {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  if (!vb || !holding_) return;
  holding_ = false;
  vb->Release(buttonName);
}

}  // namespace lw
