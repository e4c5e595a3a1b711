/*
 * Turns a press of Cancel into at most one successful action, and carries out the return to the
 * container scene and the quit question. CancelRouter polls the input each frame, offers the press
 * to the settings screen, then walks its steps in list order until one takes it. The other two
 * classes act only when their operations are called.
 */
#include "shell/back_navigation.h"

#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"
#include "platform/store/settings_service.h"
#include "shell/loading_screen.h"

namespace lw::shell {

void CancelRouter::Describe(ClassBuilder<CancelRouter>& c) {
  c.Field("settings", &CancelRouter::settings).Op("Cancel", &CancelRouter::Cancel);
}

void CancelRouter::OnFrame() {
  const Input* input = InputOf(engine());
  if (input && input->HasButton("Cancel") && input->GetButtonDown("Cancel")) Cancel();
}

void CancelRouter::Cancel() {
  if (SettingsScreen* s = settings.get(); s && s->Back()) return;
  for (const Step& step : steps) {
    const GameObject* shown = step.whileShown.get();
    // List order decides: with a dialog's step ahead of an `always` step, the press goes to the
    // dialog's button while it shows and to the `always` step once it is hidden.
    if (!step.always && (!shown || !shown->activeInHierarchy())) continue;
    Button* button = step.press.get();
    if (!button) return;  // a dialog that Cancel leaves alone
    if (button->Click()) return;
    // A way back that cannot be taken now (hidden, not interactable): try the next step.
  }
}

void BackToContainer::Describe(ClassBuilder<BackToContainer>& c) {
  c.Field("containerScene", &BackToContainer::containerScene).Op("Back", &BackToContainer::Back);
}

void BackToContainer::Back() {
  // Restored before either path below starts the load, so both leave with the same state.
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  if (LoadingScreenScript* screen = LoadingScreenScript::Instance.get()) {
    screen->LoadScene(containerScene);
    return;
  }
  if (SceneLoader* loader = SceneLoaderOf(engine())) {
    loader->LoadScene(containerScene);
    return;
  }
  log().Error("BackToContainer: no scene loader for '{}'", containerScene);
}

void QuitConfirm::Describe(ClassBuilder<QuitConfirm>& c) {
  c.Field("dialog", &QuitConfirm::dialog);
  c.Op("AskQuit", &QuitConfirm::AskQuit).Op("CancelQuit", &QuitConfirm::CancelQuit).Op("ConfirmQuit", &QuitConfirm::ConfirmQuit);
}

void QuitConfirm::AskQuit() {
  if (GameObject* d = dialog.get()) d->SetActive(true);
}

void QuitConfirm::CancelQuit() {
  if (GameObject* d = dialog.get()) d->SetActive(false);
}

void QuitConfirm::ConfirmQuit() {
  log().Info("shell: the player quits");
  // Without a store the quit still goes ahead.
  if (Settings* store = SettingsOf(engine())) store->Flush();
  engine().RequestQuit();
}

}  // namespace lw::shell
