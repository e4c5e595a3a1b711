#pragma once
// Every key the two games keep in the settings store, spelled here and nowhere else. The texts
// are the games' own, letter for letter, misspellings included: a renamed key would lose every
// player's progress. Code elsewhere names a key only through these constants and builders.
//
// Keys with a number are a fixed text joined with the decimal form of the number, with no
// leading zeros or separators: Gun(2) is "Gun2", VehicleUnlocked(1) is "Vehicle1Unlocked".
// The builders do not range-check: the callers bound their indexes before they build a key.

#include <array>
#include <string>
#include <string_view>

namespace lw::keys {

enum class KeyType { Int, Float, String };

// ---- the shell ----
inline constexpr std::string_view kIsFirsttime = "IsFirsttime";  // int: 1 once consent was given

// ---- game B ----
inline constexpr std::string_view kCashReward = "CashReward";          // int: game B's cash
inline constexpr std::string_view kLevelSelected = "LevelSelected";    // int: zero-based level index
inline constexpr std::string_view kPlayerSelected = "PlayerSelected";  // int: zero-based character index
inline constexpr std::string_view kCashSpend = "CashSpend";            // int: 1 once the level-7 fee is paid
inline constexpr std::string_view kLastPlayedDate = "LastPlayedDate";  // string: local date and time
inline constexpr std::string_view kContinousDays = "ContinousDays";    // int: daily-bonus streak length

// ---- game A (and game B's coins) ----
inline constexpr std::string_view kCash = "Cash";                        // int: game A's cash, game B's coins
inline constexpr std::string_view kRiffleAmmo = "RiffleAmmo";            // int: rifle rounds
inline constexpr std::string_view kMissileAmmo = "MissileAmmo";          // int: missile rounds
inline constexpr std::string_view kMachineGunAmmo = "MachineGunAmmo";    // int: machine-gun rounds
inline constexpr std::string_view kHealthLevel = "HealthLevel";          // int: health upgrades, 0..3
inline constexpr std::string_view kUpgradedHealth = "UpgradedHealth";    // float: full health
inline constexpr std::string_view kPaidInstallment = "PaidInstallment";  // int: installments paid, 0..5
inline constexpr std::string_view kLevel7Locked = "Level7Locked";        // int: 1 = seventh mission open
inline constexpr std::string_view kReminderAnimCount = "ReminderAnimCount";  // int: won missions, 0..2
inline constexpr std::string_view kShowSkip = "ShowSkip";                    // int: 1 = skip-intro shown

// ---- read by the games, never written by them: each read gives the default ----
inline constexpr std::string_view kCurrentLevel = "CurrentLevel";  // int
inline constexpr std::string_view kSuper = "super";                // int
inline constexpr std::string_view kCoins = "coins";                // int
inline constexpr std::string_view kFireRate = "fireRate";          // float

// ---- the player's settings (ours: each under a "Settings" name no game key shares) ----
inline constexpr std::string_view kSettingsMasterGain = "SettingsMasterGain";    // float 0..1
inline constexpr std::string_view kSettingsMusicGain = "SettingsMusicGain";      // float 0..1
inline constexpr std::string_view kSettingsEffectsGain = "SettingsEffectsGain";  // float 0..1
inline constexpr std::string_view kSettingsControlMode = "SettingsControlMode";  // string: simple | touch
inline constexpr std::string_view kSettingsMouseSensitivity = "SettingsMouseSensitivity";  // float 0.1..5
inline constexpr std::string_view kSettingsMouseInvertY = "SettingsMouseInvertY";          // int 0 | 1
inline constexpr std::string_view kSettingsStickSensitivity = "SettingsStickSensitivity";  // float 0.1..5
inline constexpr std::string_view kSettingsStickInvertY = "SettingsStickInvertY";          // int 0 | 1
inline constexpr std::string_view kSettingsTouchSensitivity = "SettingsTouchSensitivity";  // float 0.1..5
inline constexpr std::string_view kSettingsTouchInvertY = "SettingsTouchInvertY";          // int 0 | 1
inline constexpr std::string_view kSettingsKeyBindings = "SettingsKeyBindings";  // string: changed bindings
inline constexpr std::string_view kSettingsQuality = "SettingsQuality";          // string: auto | low | medium | high
inline constexpr std::string_view kSettingsFullScreen = "SettingsFullScreen";    // int 0 | 1
inline constexpr std::string_view kSettingsFrameCap = "SettingsFrameCap";        // int: 0 (none) or 30..240
inline constexpr std::string_view kSettingsUiScale = "SettingsUiScale";          // float 0.75..1.5

// ---- the fixed parts of the keys with a number or a name in them ----
inline constexpr std::string_view kVehiclePrefix = "Vehicle";  // + i + kUnlockedSuffix
inline constexpr std::string_view kProductPrefix = "Product";  // + i + kUnlockedSuffix
inline constexpr std::string_view kUnlockedSuffix = "Unlocked";
inline constexpr std::string_view kGunPrefix = "Gun";                                // + i
inline constexpr std::string_view kWeaponLockedPrefix = "WeaponLocked";              // + i
inline constexpr std::string_view kWeaponUpgradeLevelPrefix = "WeaponUpgradeLevel";  // + i
inline constexpr std::string_view kWeaponDamagePrefix = "WeaponDamage";              // + suffix

// prefix + decimal(number) + suffix.
inline std::string Numbered(std::string_view prefix, int number, std::string_view suffix = {}) {
  std::string key(prefix);
  key += std::to_string(number);
  key += suffix;
  return key;
}

// int: 1 = character i of game B owned.
inline std::string VehicleUnlocked(int i) {
  return Numbered(kVehiclePrefix, i, kUnlockedSuffix);
}
// int: 1 = shop product (weapon) i of game B owned; shared by the in-level shop and the browser.
inline std::string ProductUnlocked(int i) {
  return Numbered(kProductPrefix, i, kUnlockedSuffix);
}
// int: 1 = gun i of game B's gun shop owned.
inline std::string Gun(int i) {
  return Numbered(kGunPrefix, i);
}
// int: 1 = weapon i of game A owned (the name says locked; 1 means bought).
inline std::string WeaponLocked(int i) {
  return Numbered(kWeaponLockedPrefix, i);
}
// int: upgrade level of weapon i of game A, 0..3.
inline std::string WeaponUpgradeLevel(int i) {
  return Numbered(kWeaponUpgradeLevelPrefix, i);
}
// float: damage of a weapon of game A, by the name of the weapon's object...
inline std::string WeaponDamage(std::string_view suffix) {
  std::string key(kWeaponDamagePrefix);
  key += suffix;
  return key;
}
// ...or by its index, which meets the name form when the weapon objects are named by index.
inline std::string WeaponDamage(int i) {
  return Numbered(kWeaponDamagePrefix, i);
}

// The catalogue, for tools that list or check the store.
struct FixedKey {
  std::string_view text;
  KeyType type;
};

inline constexpr std::array kFixedKeys = {
    FixedKey{kIsFirsttime, KeyType::Int},
    FixedKey{kCashReward, KeyType::Int},
    FixedKey{kLevelSelected, KeyType::Int},
    FixedKey{kPlayerSelected, KeyType::Int},
    FixedKey{kCashSpend, KeyType::Int},
    FixedKey{kLastPlayedDate, KeyType::String},
    FixedKey{kContinousDays, KeyType::Int},
    FixedKey{kCash, KeyType::Int},
    FixedKey{kRiffleAmmo, KeyType::Int},
    FixedKey{kMissileAmmo, KeyType::Int},
    FixedKey{kMachineGunAmmo, KeyType::Int},
    FixedKey{kHealthLevel, KeyType::Int},
    FixedKey{kUpgradedHealth, KeyType::Float},
    FixedKey{kPaidInstallment, KeyType::Int},
    FixedKey{kLevel7Locked, KeyType::Int},
    FixedKey{kReminderAnimCount, KeyType::Int},
    FixedKey{kShowSkip, KeyType::Int},
    FixedKey{kCurrentLevel, KeyType::Int},
    FixedKey{kSuper, KeyType::Int},
    FixedKey{kCoins, KeyType::Int},
    FixedKey{kFireRate, KeyType::Float},
    FixedKey{kSettingsMasterGain, KeyType::Float},
    FixedKey{kSettingsMusicGain, KeyType::Float},
    FixedKey{kSettingsEffectsGain, KeyType::Float},
    FixedKey{kSettingsControlMode, KeyType::String},
    FixedKey{kSettingsMouseSensitivity, KeyType::Float},
    FixedKey{kSettingsMouseInvertY, KeyType::Int},
    FixedKey{kSettingsStickSensitivity, KeyType::Float},
    FixedKey{kSettingsStickInvertY, KeyType::Int},
    FixedKey{kSettingsTouchSensitivity, KeyType::Float},
    FixedKey{kSettingsTouchInvertY, KeyType::Int},
    FixedKey{kSettingsKeyBindings, KeyType::String},
    FixedKey{kSettingsQuality, KeyType::String},
    FixedKey{kSettingsFullScreen, KeyType::Int},
    FixedKey{kSettingsFrameCap, KeyType::Int},
    FixedKey{kSettingsUiScale, KeyType::Float},
};

// A family is prefix + number (or, for weapon damage, any name) + suffix.
struct KeyFamily {
  std::string_view prefix;
  std::string_view suffix;
  KeyType type;
  bool numbered;  // false: the middle part is a name
};

inline constexpr std::array kKeyFamilies = {
    KeyFamily{kVehiclePrefix, kUnlockedSuffix, KeyType::Int, true},
    KeyFamily{kProductPrefix, kUnlockedSuffix, KeyType::Int, true},
    KeyFamily{kGunPrefix, {}, KeyType::Int, true},
    KeyFamily{kWeaponLockedPrefix, {}, KeyType::Int, true},
    KeyFamily{kWeaponUpgradeLevelPrefix, {}, KeyType::Int, true},
    KeyFamily{kWeaponDamagePrefix, {}, KeyType::Float, false},
};

}  // namespace lw::keys
