#include "game_b/vehicles/control_mode_switch.h"

#include "platform/packages/virtual_buttons.h"

namespace lw::game_b {

void ControlModeSwitch::ToggleControlMode() {
  VirtualButtons* buttons = VirtualButtonsOf(engine());
  if (!buttons) {
    log().Warn("ControlModeSwitch: no control scheme to switch");
    return;
  }
  buttons->SetScheme(buttons->scheme() == ControlScheme::Touch ? ControlScheme::Simple : ControlScheme::Touch);
  Sync();
}

void ControlModeSwitch::Sync() {
  const VirtualButtons* buttons = VirtualButtonsOf(engine());
  const bool touch = buttons && buttons->scheme() == ControlScheme::Touch;
  if (PELMO_GameControl* hub = PELMO_GameControl::Shared(scene()).manager.get())
    hub->controlMode = touch ? ControlMode::touch : ControlMode::simple;
  if (caption) caption->text = touch ? "CONTROLS: TOUCH" : "CONTROLS: KEYS";
  for (const Ref<GameObject>& o : touchOnly)
    if (o && o->activeSelf() != touch) o->SetActive(touch);
}

}  // namespace lw::game_b
