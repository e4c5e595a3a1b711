#include "app/script_player.h"

namespace lw::app {

void ScriptPlayer::BeginFrame() {
  // Last frame's taps. Their names stay in the list as room for the next ones (a release taps
  // nothing, so the list holds still meanwhile).
  const size_t count = tapCount_;
  tapCount_ = 0;
  for (size_t i = 0; i < count; ++i) ReleaseButton(tapReleases_[i]);
}

// A name can be both (the fight's "Jump" and the engine's): a player gives it by its key in the
// simple mode and by its on-screen button in the touch mode, and so does a script.
bool ScriptPlayer::PressesVirtualButton(std::string_view name) const {
  if (!s_.buttons->IsRegistered(name)) return false;
  return s_.buttons->scheme() == ControlScheme::Touch || !s_.input->HasButton(name);
}

// Both ways for a name that is both: the control mode may have changed since the press.
void ScriptPlayer::ReleaseButton(std::string_view name) {
  const bool virtualButton = s_.buttons->IsRegistered(name);
  if (virtualButton) s_.buttons->Release(name);
  if (!virtualButton || s_.input->HasButton(name)) s_.input->HoldButton(name, false);
}

bool ScriptPlayer::Press(const ScriptAction& a, const std::function<void()>& announce, bool down) {
  if (!s_.buttons->IsRegistered(a.target) && !s_.input->HasButton(a.target)) {
    engine_.log().Warn("input line {}: no button named '{}'", a.line, a.target);
    return false;
  }
  announce();
  if (!down)
    ReleaseButton(a.target);
  else if (PressesVirtualButton(a.target))
    s_.buttons->Press(a.target);
  else
    s_.input->HoldButton(a.target, true);
  return true;
}

void ScriptPlayer::SetAxis(const std::string& name, double value) {
  // A script names joystick and swipe axes like engine axes; 0 lets the axis go.
  const bool release = value == 0;
  if (s_.joystick->IsRegistered(name)) {
    if (release)
      s_.joystick->ReleaseHold(name);
    else
      s_.joystick->Hold(name, value);
  } else if (s_.touch->IsAxis(name)) {
    if (release)
      s_.touch->ReleaseHold(name);
    else
      s_.touch->Hold(name, value);
  } else if (release) {
    s_.input->ReleaseAxis(name);
  } else {
    s_.input->HoldAxis(name, value);
  }
}

GameObject* ScriptPlayer::FindObject(std::string_view nameOrPath) const {
  Scene& scene = engine_.activeScene();
  if (nameOrPath.find('/') != std::string_view::npos) return scene.Find(nameOrPath);
  GameObject* found = nullptr;
  scene.ForEachObject([&](GameObject& o) {
    if (!found && !o.isDying() && o.name() == nameOrPath) found = &o;
  });
  return found;
}

bool ScriptPlayer::Apply(const ScriptAction& a, const std::function<void()>& announce) {
  switch (a.kind) {
    case ActionKind::Click: {
      Button* b = s_.ui->FindClickable(a.target);
      if (!b) return false;  // FindClickable said why
      announce();
      b->Click();
      return true;
    }
    case ActionKind::Press: return Press(a, announce, true);
    case ActionKind::Release: return Press(a, announce, false);
    case ActionKind::Tap:
      if (!Press(a, announce, true)) return false;
      if (tapCount_ < tapReleases_.size())
        tapReleases_[tapCount_].assign(a.target);
      else
        tapReleases_.push_back(a.target);
      ++tapCount_;
      return true;
    case ActionKind::Key:
      if (!s_.input->IsKeyName(a.target)) {
        engine_.log().Warn("input line {}: no key named '{}'", a.line, a.target);
        return false;
      }
      announce();
      s_.input->FeedKey(a.target, a.down);
      return true;
    case ActionKind::Axis:
      announce();
      SetAxis(a.target, a.value);
      return true;
    case ActionKind::Pointer: {
      announce();
      Vec2 p{a.x, a.y};
      if (s_.buttons->scheme() == ControlScheme::Touch) {
        TouchPhase phase = a.phase == "down" ? TouchPhase::Began : a.phase == "up" ? TouchPhase::Ended : TouchPhase::Moved;
        s_.input->FeedTouch(0, p, phase);
      } else {
        s_.input->FeedMousePosition(p);
        if (a.phase != "drag") s_.input->FeedMouseButton(0, a.phase == "down");
      }
      return true;
    }
    case ActionKind::Pause: announce(); engine_.SetAppPaused(true); return true;
    case ActionKind::Resume: announce(); engine_.SetAppPaused(false); return true;
    case ActionKind::Clock: announce(); clock_.Shift(a.value); return true;
    case ActionKind::Control:
      announce();
      s_.buttons->SetScheme(a.target == "touch" ? ControlScheme::Touch : ControlScheme::Simple);
      return true;
    case ActionKind::Send: {
      // What a scene's own trigger or button would send; bots and screenshots use it to reach
      // a state without playing up to it.
      GameObject* o = FindObject(a.target);
      if (!o) {
        engine_.log().Warn("input line {}: no object named '{}'", a.line, a.target);
        return false;
      }
      announce();
      o->SendMessage(a.operation);
      return true;
    }
    case ActionKind::Quit: return false;  // the runner ends the run itself
  }
  return false;
}

}  // namespace lw::app
