#pragma once
// Keeps game B's control mode and the app's control scheme in step, and lets the player switch
// between them from a button (the pause dialog's). The app's scheme decides what the window
// draws (the on-screen controls only in the touch scheme) and what the keyboard holds; the input
// hub's mode decides what the game reads. They must agree, so this one place writes both.

#include "game_b/vehicles/game_control.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <vector>

namespace lw::game_b {

class ControlModeSwitch final : public Behaviour {
  LW_BEHAVIOUR(ControlModeSwitch)
 public:
  Ref<Text> caption;  // shows the mode in use
  // Plain UI buttons that stand for on-screen controls (the jump button): shown only in the
  // touch mode, as the on-screen sticks and pads are.
  std::vector<Ref<GameObject>> touchOnly;

  void OnCreate() override { Sync(); }
  // The scheme may also change from outside (an input script, the command line).
  void OnFrame() override { Sync(); }
  void ToggleControlMode();

  static void Describe(ClassBuilder<ControlModeSwitch>& c) {
    c.Op("ToggleControlMode", &ControlModeSwitch::ToggleControlMode);
  }

 private:
  void Sync();
};

}  // namespace lw::game_b
