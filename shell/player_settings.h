#pragma once
// The player's own settings: gains, control mode, look sensitivity and inversion per device,
// key bindings, the window's quality, full screen and frame-rate cap, and the UI scale. They
// live in the settings store under the "Settings..." keys (shell/stored_keys.h), are applied to
// the platform at start and at every change, and a damaged stored value reads as its default
// with a warning. The command line wins over the stored control mode and quality for its run.

#include "platform/input/bindings.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/store/settings.h"

#include <optional>
#include <string>
#include <vector>

namespace lw::shell {

struct PlayerSettings {
  static constexpr double kMinSensitivity = 0.1, kMaxSensitivity = 5;
  static constexpr double kMinUiScale = 0.75, kMaxUiScale = 1.5;
  static constexpr int kMinFrameCap = 30, kMaxFrameCap = 240;  // or 0: no cap

  double masterGain = 1;
  double musicGain = 1;
  double effectsGain = 1;
  std::string controlMode = "simple";  // simple | touch
  LookSettings mouse{};
  LookSettings stick{};
  LookSettings touch{};
  std::string keyBindings;  // InputBindings::Save of the changed bindings
  std::string quality = "auto";
  bool fullScreen = false;
  int frameCap = 0;
  double uiScale = 1;

  bool operator==(const PlayerSettings&) const = default;
};

// Which parts to apply: a change in the settings screen applies only its own part, so a value
// the command line set for this run stays until the player changes that very setting.
enum SettingsPart : unsigned {
  kAudioPart = 1,
  kControlModePart = 2,
  kLookPart = 4,
  kBindingsPart = 8,
  kDisplayPart = 16,
  kUiScalePart = 32,
  kAllParts = 63,
};

PlayerSettings LoadPlayerSettings(const Settings& store, Log& log);
void StorePlayerSettings(const PlayerSettings& settings, Settings& store);
// Applies the chosen parts to the engine's input, touch look, mixer, UI and display wishes
// (each only when its subsystem is there).
void ApplyPlayerSettings(Engine& engine, const PlayerSettings& settings, unsigned parts = kAllParts);

// What the command line gave for this run, if anything.
struct CommandLineSettings {
  std::optional<std::string> controlMode;
  std::optional<std::string> quality;
};
// The stored settings with the command line's on top, applied; the store keeps its own values.
PlayerSettings ApplyStartSettings(Engine& engine, const CommandLineSettings& commandLine);

// Every remappable action of both games, by context, with the keys the games read.
std::vector<BindingAction> GameActions();
// The game actions with the bindings stored in `text`.
InputBindings GameBindings(const std::string& text, Log& log);

}  // namespace lw::shell
