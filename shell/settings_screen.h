#pragma once
// The player's settings screen: pages for sound, controls (mode, look), keys (remapping with
// conflicts and a reset) and display (quality, full screen, frame cap, UI scale). It edits the
// stored settings (shell/player_settings.h) and applies each change at once. Its scene builder
// (content/shell/settings_screen.cpp) makes the widgets and fills in the references below.
//
// Remapping: a key or pad slot's button starts a capture; the next key or mouse button (pad:
// game-pad button) that goes down becomes the binding. Escape, Start and Back are never taken:
// they go back (the scene's cancel router calls Back, which ends a capture first).

#include "platform/input/bindings.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"
#include "shell/player_settings.h"

#include <string>
#include <utility>
#include <vector>

namespace lw::shell {

class SettingsScreen final : public Behaviour {
  LW_BEHAVIOUR(SettingsScreen)
 public:
  Ref<GameObject> root;                                // the screen, hidden while closed
  std::vector<Ref<GameObject>> pages;                  // Sound, Controls, Keys, Display
  std::vector<std::pair<std::string, Ref<Text>>> values;  // a setting's name and its value label
  std::vector<Ref<Text>> keyTexts;                     // per action: its key slot's caption
  std::vector<Ref<Text>> padTexts;                     // per action: its pad slot's caption
  std::vector<Ref<Image>> rowMarks;                    // per action: red while it conflicts
  Ref<Text> status;                                    // capture prompt, conflicts, refusals

  static constexpr const char* kPageNames[] = {"Sound", "Controls", "Keys", "Display"};

  void Open();
  void Close();
  // One step back: a capture ends, else the screen closes. False when it was closed already.
  bool Back();
  void ShowPage(int page);
  // "MasterGain+", "MasterGain-", ...: a step up or down of a numeric or listed setting.
  void Step(std::string what);
  // "MouseInvertY", "FullScreen", "ControlMode": turns a setting over.
  void Toggle(std::string what);
  void RemapKey(int action);
  void RemapPad(int action);
  void ClearBinding(int action);
  void ResetBindings();

  bool isOpen() const;
  bool capturing() const { return capture_ >= 0; }
  int page() const { return page_; }
  const PlayerSettings& edited() const { return edited_; }
  const InputBindings& bindings() const { return bindings_; }

  void OnFrame() override;
  static void Describe(ClassBuilder<SettingsScreen>& c);

 private:
  // Stores the edited settings and applies the part that changed.
  void Commit(unsigned parts);
  void Refresh();
  void SetStatus(const std::string& text);

  PlayerSettings edited_{};
  InputBindings bindings_;
  int page_ = 0;
  int capture_ = -1;
  bool capturePad_ = false;
};

}  // namespace lw::shell
