#pragma once
// Applies input-script actions to the engine's services: clicks to the UI, presses to the
// virtual buttons (or the engine's named buttons), keys, axes and pointers to the input,
// pause and resume to the app, clock moves to the wall clock, control modes to the controls.

#include "app/input_script.h"
#include "app/services.h"
#include "platform/services/clock.h"

#include <functional>
#include <string>
#include <vector>

namespace lw::app {

class ScriptPlayer {
 public:
  ScriptPlayer(Engine& engine, Services services, WallClock& clock)
      : engine_(engine), s_(services), clock_(clock) {}

  // Before the frame's actions: the releases of last frame's taps.
  void BeginFrame();
  // Applies one action (not quit). When it can apply, `announce` runs first (the trace's
  // input line); when it cannot, a warning is logged and false returned.
  bool Apply(const ScriptAction& a, const std::function<void()>& announce);

 private:
  bool Press(const ScriptAction& a, const std::function<void()>& announce, bool down);
  // Where a press of this name goes: the virtual button (true) or the input button.
  bool PressesVirtualButton(std::string_view name) const;
  void ReleaseButton(std::string_view name);
  void SetAxis(const std::string& name, double value);
  GameObject* FindObject(std::string_view nameOrPath) const;

  Engine& engine_;
  Services s_;
  WallClock& clock_;
  // The first tapCount_ names are this frame's taps, released at the start of the next frame;
  // the entries past them are kept for their room.
  std::vector<std::string> tapReleases_;
  size_t tapCount_ = 0;
};

}  // namespace lw::app
