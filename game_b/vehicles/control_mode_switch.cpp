#include "game_b/vehicles/control_mode_switch.h"

#include "platform/packages/virtual_buttons.h"
#include "platform/store/settings_service.h"
#include "shell/player_settings.h"

namespace lw::game_b {

void ControlModeSwitch::ToggleControlMode() {
  VirtualButtons* buttons = VirtualButtonsOf(engine());
  if (!buttons) {
    log().Warn("ControlModeSwitch: no control scheme to switch");
    return;
  }
  buttons->SetScheme(buttons->scheme() == ControlScheme::Touch ? ControlScheme::Simple : ControlScheme::Touch);
  Sync();
  // The player chose it, so it is the mode of the next start too, as when chosen on the
  // settings screen; written at once, since the app may be closed from the pause dialog.
  if (Settings* store = SettingsOf(engine())) {
    shell::PlayerSettings chosen = shell::LoadPlayerSettings(*store, log());
    chosen.controlMode = buttons->scheme() == ControlScheme::Touch ? "touch" : "simple";
    shell::StorePlayerSettings(chosen, *store);
    store->Flush();
  }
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
