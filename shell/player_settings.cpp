/*
 * Carries the player's settings between the typed key-value store, a PlayerSettings value and the
 * engine's subsystems. Loading checks each entry by itself, so one damaged entry costs that
 * setting and no other; storing writes back just the differences; applying pushes the parts chosen
 * by a bit mask. At start ApplyStartSettings chains the load, the command-line values and the
 * apply. Key bindings travel as text, which GameBindings lays over the GameActions table both when
 * loading and when applying.
 */
#include "shell/player_settings.h"

#include "platform/audio/audio.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/services/display.h"
#include "platform/store/settings_service.h"
#include "platform/ui/ui.h"
#include "shell/stored_keys.h"

#include <cmath>

namespace lw::shell {

namespace {

// A stored value that is there but of the wrong type, not finite or out of range is damaged:
// the setting reads as its default and the log says which. A missing one is simply the default.
double ReadFloat(const Settings& store, Log& log, std::string_view key, double fallback, double min, double max) {
  const auto& values = store.values();
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  const float* f = std::get_if<float>(&it->second);
  // NaN is false in both range comparisons and would slip through them, so isfinite is tested too.
  // The margin of 1e-6 admits a limit that rounding to float moved just outside the range; such a
  // value is returned as it is, not clamped.
  if (!f || !std::isfinite(*f) || *f < min - 1e-6 || *f > max + 1e-6) {
    log.Warn("settings: stored \"{}\" is not a number in [{}, {}]; using its default {}", key, min, max, fallback);
    return fallback;
  }
  return *f;
}

bool ReadFlag(const Settings& store, Log& log, std::string_view key) {
  const auto& values = store.values();
  auto it = values.find(key);
  if (it == values.end()) return false;
  const int32_t* i = std::get_if<int32_t>(&it->second);
  // Just 0 and 1 count as flags: a stored 2 is damaged and reads as false, not as true.
  if (!i || (*i != 0 && *i != 1)) {
    log.Warn("settings: stored \"{}\" is not 0 or 1; using its default 0", key);
    return false;
  }
  return *i == 1;
}

// The match is exact and case-sensitive, so a stored "Touch" is refused where "touch" is a choice.
// An entry of another type leaves s null and ends at the same warning.
std::string ReadChoice(const Settings& store, Log& log, std::string_view key, std::string fallback,
                       std::initializer_list<std::string_view> choices) {
  const auto& values = store.values();
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  const std::string* s = std::get_if<std::string>(&it->second);
  if (s)
    for (std::string_view c : choices)
      if (*s == c) return *s;
  log.Warn("settings: stored \"{}\" is not one of its choices; using its default \"{}\"", key, fallback);
  return fallback;
}

}  // namespace

// A row is the action's name, the contexts it works in, its default key and its default pad
// button, empty where it has none. Each default key stands in one row, so a key that does
// different jobs by context is one action: Space is both jump and hand brake, and remapping it
// moves both.
std::vector<BindingAction> GameActions() {
  const std::string aFoot = "Game A on foot", aDrive = "Game A driving", aHeli = "Game A helicopter",
                    bFoot = "Game B on foot", drive = "Game B driving", heli = "Game B helicopter";
  return {
      {"Forward, throttle", {aFoot, aDrive, aHeli, bFoot, drive, heli}, "W", ""},
      {"Back, brake and reverse", {aFoot, aDrive, aHeli, bFoot, drive, heli}, "S", ""},
      {"Left, steer left", {aFoot, aDrive, aHeli, bFoot, drive, heli}, "A", ""},
      {"Right, steer right", {aFoot, aDrive, aHeli, bFoot, drive, heli}, "D", ""},
      {"Jump, hand brake, climb, tank fire", {aFoot, aDrive, aHeli, bFoot, drive, heli}, "Space", "Joystick Button 0"},
      {"Run, nitro, descend", {aFoot, aHeli, drive, heli}, "Left Shift", ""},
      {"Crouch (A), roll (B)", {aFoot, bFoot}, "Left Ctrl", ""},
      {"Crouch (B), camera view (B)", {bFoot, drive}, "C", ""},
      {"Punch", {bFoot}, "V", ""},
      {"Kick", {bFoot}, "B", ""},
      {"Next weapon, turn left", {aHeli, bFoot, heli}, "Q", ""},
      {"Turn right", {aHeli, heli}, "E", ""},
      {"Get in, get out", {aFoot, aDrive, bFoot, drive}, "F", "Joystick Button 3"},
      {"Fire", {aFoot, bFoot}, "Mouse 0", ""},
      {"Aim, zoom", {aFoot, bFoot}, "Mouse 1", ""},
      {"Rifle", {aFoot}, "1", ""},
      {"Bazooka", {aFoot}, "2", ""},
      {"Machine gun", {aFoot}, "3", ""},
      {"Shift up", {drive}, "Page Up", ""},
      {"Shift down", {drive}, "Page Down", ""},
      {"Helicopter rockets (A), reload the scene (B)", {aHeli, bFoot, drive}, "R", ""},
      {"Big map", {bFoot, drive, heli}, "M", ""},
  };
}

// Starts from the defaults and lays the text over them, so the text needs to hold just the changed
// bindings and an empty one leaves the defaults.
InputBindings GameBindings(const std::string& text, Log& log) {
  InputBindings b(GameActions());
  b.Load(text, log);
  return b;
}

// The fallbacks given here must equal the member initialisers of PlayerSettings, because
// StorePlayerSettings takes a missing key to mean those. If the music gain fell back to 0.8 here
// but to 1 there, a player choosing 1 would have nothing written and would read 0.8 at the next
// start.
PlayerSettings LoadPlayerSettings(const Settings& store, Log& log) {
  using P = PlayerSettings;
  P s;
  s.masterGain = ReadFloat(store, log, keys::kSettingsMasterGain, 1, 0, 1);
  s.musicGain = ReadFloat(store, log, keys::kSettingsMusicGain, 1, 0, 1);
  s.effectsGain = ReadFloat(store, log, keys::kSettingsEffectsGain, 1, 0, 1);
  s.controlMode = ReadChoice(store, log, keys::kSettingsControlMode, "simple", {"simple", "touch"});
  s.mouse = {ReadFloat(store, log, keys::kSettingsMouseSensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity),
             ReadFlag(store, log, keys::kSettingsMouseInvertY)};
  s.stick = {ReadFloat(store, log, keys::kSettingsStickSensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity),
             ReadFlag(store, log, keys::kSettingsStickInvertY)};
  s.touch = {ReadFloat(store, log, keys::kSettingsTouchSensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity),
             ReadFlag(store, log, keys::kSettingsTouchInvertY)};
  {
    const auto& values = store.values();
    if (auto it = values.find(keys::kSettingsKeyBindings); it != values.end()) {
      if (const std::string* text = std::get_if<std::string>(&it->second)) {
        // Only what the table takes is kept: a damaged entry goes back to its default.
        s.keyBindings = GameBindings(*text, log).Save();
      } else {
        log.Warn("settings: stored \"{}\" is not text; using the default bindings", keys::kSettingsKeyBindings);
      }
    }
  }
  s.quality = ReadChoice(store, log, keys::kSettingsQuality, "auto", {"auto", "low", "medium", "high"});
  s.fullScreen = ReadFlag(store, log, keys::kSettingsFullScreen);
  {
    const auto& values = store.values();
    if (auto it = values.find(keys::kSettingsFrameCap); it != values.end()) {
      const int32_t* cap = std::get_if<int32_t>(&it->second);
      // 0 means no cap and lies outside the range, so it is admitted separately: 0 and 60 pass,
      // while 20 is refused and frameCap keeps its initial 0.
      if (cap && (*cap == 0 || (*cap >= P::kMinFrameCap && *cap <= P::kMaxFrameCap)))
        s.frameCap = *cap;
      else
        log.Warn("settings: stored \"{}\" is not 0 or in [{}, {}]; using its default 0", keys::kSettingsFrameCap,
                 P::kMinFrameCap, P::kMaxFrameCap);
    }
  }
  s.uiScale = ReadFloat(store, log, keys::kSettingsUiScale, 1, P::kMinUiScale, P::kMaxUiScale);
  return s;
}

// Writes go through three helpers, one per stored type, each given the key, the new value and the
// default. Their test also repairs damage: a stored master gain of 7 loads as 1, differs from 1
// here and is overwritten at the next store.
void StorePlayerSettings(const PlayerSettings& s, Settings& store) {
  // A key is written only when its value differs from what reading it gives now (a missing key
  // reads as the default), so the store and the trace carry just the player's changes.
  const PlayerSettings d{};
  const auto& values = store.values();
  // The comparison is made in float, the stored precision. As doubles, 0.7 and the stored
  // 0.699999988 would differ and the key would be written on every call. The second condition
  // replaces an entry of the wrong type even when the new value equals the default.
  auto f = [&](std::string_view key, double v, double fallback) {
    auto it = values.find(key);
    const float* now = it == values.end() ? nullptr : std::get_if<float>(&it->second);
    const float current = now ? *now : static_cast<float>(fallback);
    if (current != static_cast<float>(v) || (it != values.end() && !now)) store.SetFloat(key, static_cast<float>(v));
  };
  auto i = [&](std::string_view key, int v, int fallback) {
    auto it = values.find(key);
    const int32_t* now = it == values.end() ? nullptr : std::get_if<int32_t>(&it->second);
    const int current = now ? *now : fallback;
    if (current != v || (it != values.end() && !now)) store.SetInt(key, v);
  };
  auto t = [&](std::string_view key, const std::string& v, const std::string& fallback) {
    auto it = values.find(key);
    const std::string* now = it == values.end() ? nullptr : std::get_if<std::string>(&it->second);
    const std::string& current = now ? *now : fallback;
    if (current != v || (it != values.end() && !now)) store.SetString(key, v);
  };
  f(keys::kSettingsMasterGain, s.masterGain, d.masterGain);
  f(keys::kSettingsMusicGain, s.musicGain, d.musicGain);
  f(keys::kSettingsEffectsGain, s.effectsGain, d.effectsGain);
  t(keys::kSettingsControlMode, s.controlMode, d.controlMode);
  f(keys::kSettingsMouseSensitivity, s.mouse.sensitivity, d.mouse.sensitivity);
  i(keys::kSettingsMouseInvertY, s.mouse.invertY ? 1 : 0, 0);
  f(keys::kSettingsStickSensitivity, s.stick.sensitivity, d.stick.sensitivity);
  i(keys::kSettingsStickInvertY, s.stick.invertY ? 1 : 0, 0);
  f(keys::kSettingsTouchSensitivity, s.touch.sensitivity, d.touch.sensitivity);
  i(keys::kSettingsTouchInvertY, s.touch.invertY ? 1 : 0, 0);
  t(keys::kSettingsKeyBindings, s.keyBindings, d.keyBindings);
  t(keys::kSettingsQuality, s.quality, d.quality);
  i(keys::kSettingsFullScreen, s.fullScreen ? 1 : 0, 0);
  i(keys::kSettingsFrameCap, s.frameCap, d.frameCap);
  f(keys::kSettingsUiScale, s.uiScale, d.uiScale);
}

// Each bit is tested by itself, so parts can be joined: kAudioPart and kLookPart together are 5. A
// missing subsystem skips its own step and the rest still run.
void ApplyPlayerSettings(Engine& engine, const PlayerSettings& s, unsigned parts) {
  if (parts & kAudioPart)
    if (AudioMixer* mixer = AudioOf(engine)) mixer->SetPlayerGains({s.masterGain, s.musicGain, s.effectsGain});
  if (parts & kControlModePart)
    if (auto* buttons = engine.GetSubsystem<VirtualButtons>())
      buttons->SetScheme(s.controlMode == "touch" ? ControlScheme::Touch : ControlScheme::Simple);
  Input* input = InputOf(engine);
  if ((parts & kLookPart) && input) {
    input->SetLookSettings(LookDevice::Mouse, s.mouse);
    input->SetLookSettings(LookDevice::Stick, s.stick);
  }
  // Touch look belongs to TouchInput, not Input, so it is set even when there is no Input.
  if (parts & kLookPart)
    if (TouchInput* touch = TouchInputOf(engine)) touch->SetLookSettings(s.touch);
  // The table is rebuilt from the text, defaults first, so an action that is no longer in the text
  // is applied with its default.
  if ((parts & kBindingsPart) && input) GameBindings(s.keyBindings, engine.log()).ApplyTo(*input);
  if (parts & kDisplayPart)
    if (DisplayOptions* display = DisplayOf(engine)) display->Set({s.quality, s.fullScreen, s.frameCap});
  if (parts & kUiScalePart)
    if (UiSystem* ui = UiOf(engine)) ui->SetUserScale(s.uiScale);
}

PlayerSettings ApplyStartSettings(Engine& engine, const CommandLineSettings& commandLine) {
  Settings* store = SettingsOf(engine);
  PlayerSettings s = store ? LoadPlayerSettings(*store, engine.log()) : PlayerSettings{};
  // The override goes into the returned value too. Storing that result would make it permanent, so
  // SettingsScreen::Open loads from the store again instead.
  if (commandLine.controlMode) s.controlMode = *commandLine.controlMode;
  if (commandLine.quality) s.quality = *commandLine.quality;
  ApplyPlayerSettings(engine, s);
  return s;
}

}  // namespace lw::shell
