#pragma once
// Going back: the named input "Cancel" (Escape, the pad's Start, a phone's Back key) reaches a
// scene's CancelRouter, which takes the first step that applies: the settings screen goes back
// (a remap capture ends, else it closes), then the first listed dialog that is shown gets its
// button clicked (its resume or close; no button: the press does nothing while it shows), and
// last the scene's own way back (the pause button in gameplay, the back button in a menu, the
// quit question in the container). The games never read the key.
//
// QuitConfirm: the container menu's quit button asks first; yes flushes the store and asks the
// runner to end the app.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"
#include "shell/settings_screen.h"

#include <string>
#include <vector>

namespace lw::shell {

class CancelRouter final : public Behaviour {
  LW_BEHAVIOUR(CancelRouter)
 public:
  struct Step {
    Ref<GameObject> whileShown;  // the step applies while this is shown...
    Ref<Button> press;           // ...and clicks this (none: the press stops here)
    bool always = false;         // applies without a dialog: the scene's own way back
  };
  Ref<SettingsScreen> settings;
  std::vector<Step> steps;

  // One press of Cancel, as the frame does it when the input went down.
  void Cancel();
  void OnFrame() override;
  static void Describe(ClassBuilder<CancelRouter>& c);
};

// A menu's way back to the container menu where the game itself has none: restores the time
// scale and the listener volume (as every way back there does) and loads it through the loading
// screen when there is one, else at once.
class BackToContainer final : public Behaviour {
  LW_BEHAVIOUR(BackToContainer)
 public:
  std::string containerScene = "DownloadGameScene";

  void Back();
  static void Describe(ClassBuilder<BackToContainer>& c);
};

class QuitConfirm final : public Behaviour {
  LW_BEHAVIOUR(QuitConfirm)
 public:
  Ref<GameObject> dialog;

  void AskQuit();
  void CancelQuit();
  void ConfirmQuit();
  static void Describe(ClassBuilder<QuitConfirm>& c);
};

}  // namespace lw::shell
