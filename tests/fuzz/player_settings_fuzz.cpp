// Fuzzes the readers of the player's stored settings: the input is a settings file; when it
// parses, its values are the store that LoadPlayerSettings reads.
//
// Invariants:
// - Every setting read is within its range or one of its choices, whatever the store holds:
//   gains in [0, 1], sensitivities in [0.1, 5], the UI scale in [0.75, 1.5], the frame cap 0 or
//   in [30, 240], the control mode and quality among their words.
// - A value stored with the right type and within range is read as it is; anything else under
//   the key reads as the default (so a damaged key never moves a setting to some third value).
// - The bindings read are the table's own text: reading them again gives the same text.
// - Storing what was read and reading again gives the same settings, in the fuzzed store and in
//   an empty one; storing it twice writes nothing the second time.
// - Every key of the catalogue reads, with every type, without harm.

#include "fuzz_check.h"
#include "memory_file_system.h"

#include "platform/core/log.h"
#include "platform/store/settings.h"
#include "shell/player_settings.h"
#include "shell/stored_keys.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

using lw::Settings;
using lw::shell::PlayerSettings;

bool In(double v, double min, double max) { return std::isfinite(v) && v >= min && v <= max; }

// The stored float under `key` when it is one and within range (what the reader must take).
std::optional<double> GoodFloat(const Settings& store, std::string_view key, double min, double max) {
  auto it = store.values().find(key);
  if (it == store.values().end()) return std::nullopt;
  const float* f = std::get_if<float>(&it->second);
  if (!f || !std::isfinite(*f) || *f < min - 1e-6 || *f > max + 1e-6) return std::nullopt;
  return *f;
}

void CheckFloat(const Settings& store, std::string_view key, double read, double fallback, double min, double max) {
  LW_FUZZ_CHECK(In(read, min - 1e-6, max + 1e-6));
  const std::optional<double> good = GoodFloat(store, key, min, max);
  LW_FUZZ_CHECK(read == (good ? *good : fallback));
}

void CheckRanges(const PlayerSettings& s) {
  using P = PlayerSettings;
  for (double g : {s.masterGain, s.musicGain, s.effectsGain}) LW_FUZZ_CHECK(In(g, -1e-6, 1 + 1e-6));
  for (const lw::LookSettings* l : {&s.mouse, &s.stick, &s.touch})
    LW_FUZZ_CHECK(In(l->sensitivity, P::kMinSensitivity - 1e-6, P::kMaxSensitivity + 1e-6));
  LW_FUZZ_CHECK(In(s.uiScale, P::kMinUiScale - 1e-6, P::kMaxUiScale + 1e-6));
  LW_FUZZ_CHECK(s.frameCap == 0 || (s.frameCap >= P::kMinFrameCap && s.frameCap <= P::kMaxFrameCap));
  LW_FUZZ_CHECK(s.controlMode == "simple" || s.controlMode == "touch");
  LW_FUZZ_CHECK(s.quality == "auto" || s.quality == "low" || s.quality == "medium" || s.quality == "high");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Settings::Values values;
  std::string error;
  if (!Settings::Parse(std::string_view(reinterpret_cast<const char*>(data), size), values, error)) return 0;

  lw_fuzz::MemoryFileSystem fs;
  lw::Log log;
  log.SetConsoleEnabled(false);
  Settings store(fs, log, "/data");
  for (const auto& [key, value] : values) {
    if (const int32_t* i = std::get_if<int32_t>(&value)) store.SetInt(key, *i);
    if (const float* f = std::get_if<float>(&value)) store.SetFloat(key, *f);
    if (const std::string* t = std::get_if<std::string>(&value)) store.SetString(key, *t);
  }

  namespace keys = lw::keys;
  using P = PlayerSettings;
  const PlayerSettings read = lw::shell::LoadPlayerSettings(store, log);
  CheckRanges(read);
  CheckFloat(store, keys::kSettingsMasterGain, read.masterGain, 1, 0, 1);
  CheckFloat(store, keys::kSettingsMusicGain, read.musicGain, 1, 0, 1);
  CheckFloat(store, keys::kSettingsEffectsGain, read.effectsGain, 1, 0, 1);
  CheckFloat(store, keys::kSettingsMouseSensitivity, read.mouse.sensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity);
  CheckFloat(store, keys::kSettingsStickSensitivity, read.stick.sensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity);
  CheckFloat(store, keys::kSettingsTouchSensitivity, read.touch.sensitivity, 1, P::kMinSensitivity, P::kMaxSensitivity);
  CheckFloat(store, keys::kSettingsUiScale, read.uiScale, 1, P::kMinUiScale, P::kMaxUiScale);
  for (auto [key, flag] : {std::pair{keys::kSettingsMouseInvertY, read.mouse.invertY},
                           std::pair{keys::kSettingsStickInvertY, read.stick.invertY},
                           std::pair{keys::kSettingsTouchInvertY, read.touch.invertY},
                           std::pair{keys::kSettingsFullScreen, read.fullScreen}}) {
    auto it = store.values().find(key);
    const int32_t* i = it == store.values().end() ? nullptr : std::get_if<int32_t>(&it->second);
    LW_FUZZ_CHECK(flag == (i && *i == 1));
  }
  LW_FUZZ_CHECK(lw::shell::GameBindings(read.keyBindings, log).Save() == read.keyBindings);

  // Stored back and read again: in the fuzzed store, and in a fresh one.
  Settings fresh(fs, log, "/fresh");
  for (Settings* target : {&store, &fresh}) {
    lw::shell::StorePlayerSettings(read, *target);
    LW_FUZZ_CHECK(lw::shell::LoadPlayerSettings(*target, log) == read);
    int writes = 0;
    target->SetWriteListener([&writes](std::string_view, const lw::SettingValue&) { ++writes; });
    lw::shell::StorePlayerSettings(read, *target);
    target->SetWriteListener({});
    LW_FUZZ_CHECK(writes == 0);
  }

  // The catalogue's keys read under every type; a number read is finite or the stored float.
  for (const keys::FixedKey& k : keys::kFixedKeys) {
    (void)store.GetInt(k.text);
    (void)store.GetString(k.text);
    const float f = store.GetFloat(k.text);
    auto it = values.find(k.text);
    const float* stored = it == values.end() ? nullptr : std::get_if<float>(&it->second);
    LW_FUZZ_CHECK(std::isfinite(f) || (stored && std::isnan(*stored) == std::isnan(f)));
  }
  return 0;
}
