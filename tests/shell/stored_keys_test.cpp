/*
 * Pins the names under which the app stores its values, so that saved data stays readable and no
 * two values land under one name. The fixed keys are compared with a second list kept here, entry
 * by entry and in order; the numbered ones are built from sample indexes and compared as text.
 * Both kinds are then checked against each other for collisions, and the fixed keys against the
 * limits of the store. The tests share no state and open no store, so their order does not matter.
 */
#include "shell/stored_keys.h"

#include "platform/store/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lw::keys {
namespace {

// A second, independent spelling of every key: a "fixed" typo in the header would silently lose
// every player's progress, so the texts are pinned here letter for letter.
TEST(StoredKeys, EveryFixedKeyHasItsExactTextAndType) {
  struct Expected {
    std::string_view constant;
    const char* text;
    KeyType type;
  };
  // A new fixed key has to be added here at the same position as in kFixedKeys, because the loop
  // below pairs the two by index.
  const std::vector<Expected> expected = {
      {kIsFirsttime, "IsFirsttime", KeyType::Int},
      {kCashReward, "CashReward", KeyType::Int},
      {kLevelSelected, "LevelSelected", KeyType::Int},
      {kPlayerSelected, "PlayerSelected", KeyType::Int},
      {kCashSpend, "CashSpend", KeyType::Int},
      {kLastPlayedDate, "LastPlayedDate", KeyType::String},
      {kContinousDays, "ContinousDays", KeyType::Int},
      {kCash, "Cash", KeyType::Int},
      {kRiffleAmmo, "RiffleAmmo", KeyType::Int},
      {kMissileAmmo, "MissileAmmo", KeyType::Int},
      {kMachineGunAmmo, "MachineGunAmmo", KeyType::Int},
      {kHealthLevel, "HealthLevel", KeyType::Int},
      {kUpgradedHealth, "UpgradedHealth", KeyType::Float},
      {kPaidInstallment, "PaidInstallment", KeyType::Int},
      {kLevel7Locked, "Level7Locked", KeyType::Int},
      {kReminderAnimCount, "ReminderAnimCount", KeyType::Int},
      {kShowSkip, "ShowSkip", KeyType::Int},
      {kCurrentLevel, "CurrentLevel", KeyType::Int},
      {kSuper, "super", KeyType::Int},
      {kCoins, "coins", KeyType::Int},
      {kFireRate, "fireRate", KeyType::Float},
      {kSettingsMasterGain, "SettingsMasterGain", KeyType::Float},
      {kSettingsMusicGain, "SettingsMusicGain", KeyType::Float},
      {kSettingsEffectsGain, "SettingsEffectsGain", KeyType::Float},
      {kSettingsControlMode, "SettingsControlMode", KeyType::String},
      {kSettingsMouseSensitivity, "SettingsMouseSensitivity", KeyType::Float},
      {kSettingsMouseInvertY, "SettingsMouseInvertY", KeyType::Int},
      {kSettingsStickSensitivity, "SettingsStickSensitivity", KeyType::Float},
      {kSettingsStickInvertY, "SettingsStickInvertY", KeyType::Int},
      {kSettingsTouchSensitivity, "SettingsTouchSensitivity", KeyType::Float},
      {kSettingsTouchInvertY, "SettingsTouchInvertY", KeyType::Int},
      {kSettingsKeyBindings, "SettingsKeyBindings", KeyType::String},
      {kSettingsQuality, "SettingsQuality", KeyType::String},
      {kSettingsFullScreen, "SettingsFullScreen", KeyType::Int},
      {kSettingsFrameCap, "SettingsFrameCap", KeyType::Int},
      {kSettingsUiScale, "SettingsUiScale", KeyType::Float},
  };
  // The catalogue lists every named key once, in this order, with its type.
  ASSERT_EQ(kFixedKeys.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A string_view compares characters, not addresses, so this checks the spelling of the
    // constant itself; the next two lines check its catalogue entry.
    EXPECT_EQ(expected[i].constant, expected[i].text);
    EXPECT_EQ(kFixedKeys[i].text, expected[i].text) << i;
    EXPECT_EQ(kFixedKeys[i].type, expected[i].type) << expected[i].text;
  }
}

TEST(StoredKeys, BuildersJoinTextAndDecimalNumber) {
  struct Case {
    std::string built;
    const char* expected;
  };
  // The numbers cover zero, one digit and several digits, both at the end (Gun10) and in the
  // middle (Vehicle23Unlocked), without padding.
  const Case cases[] = {
      {Gun(0), "Gun0"},
      {Gun(2), "Gun2"},
      {Gun(10), "Gun10"},
      {VehicleUnlocked(0), "Vehicle0Unlocked"},
      {VehicleUnlocked(1), "Vehicle1Unlocked"},
      {VehicleUnlocked(23), "Vehicle23Unlocked"},
      {ProductUnlocked(1), "Product1Unlocked"},
      {ProductUnlocked(12), "Product12Unlocked"},
      {WeaponLocked(0), "WeaponLocked0"},
      {WeaponLocked(2), "WeaponLocked2"},
      {WeaponUpgradeLevel(1), "WeaponUpgradeLevel1"},
      {WeaponDamage("Rifle"), "WeaponDamageRifle"},
      {WeaponDamage(""), "WeaponDamage"},
      {WeaponDamage(2), "WeaponDamage2"},
      {Gun(std::numeric_limits<int>::max()), "Gun2147483647"},
      {Gun(-1), "Gun-1"},  // callers bound their indexes; the builder only formats
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(StoredKeys, WeaponDamageByIndexMeetsWeaponDamageByObjectName) {
  // Both overloads have to build the same text, for example WeaponDamage2 from the number 2 and
  // from the name "2", or a value stored by index would not be found by name.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WeaponDamage(i), WeaponDamage(std::to_string(i)));
}

// An empty text is not a number, so a key made of just a prefix and a suffix is not taken for a
// numbered one.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// No fixed key may be a member of a family, and no two families may build the same key, or two
// unrelated values would share one slot in the store.
TEST(StoredKeys, NoTwoKeysCanShareAStoreSlot) {
  std::set<std::string_view> fixed;
  for (const FixedKey& k : kFixedKeys) {
    EXPECT_TRUE(fixed.insert(k.text).second) << "twice: " << k.text;
    for (const KeyFamily& f : kKeyFamilies) {
      // The length test comes first: on a text shorter than the suffix the subtraction would wrap
      // around and substr would throw, and on a slightly longer one prefix and suffix could
      // overlap.
      const bool framed = k.text.size() >= f.prefix.size() + f.suffix.size() &&
                          k.text.substr(0, f.prefix.size()) == f.prefix &&
                          k.text.substr(k.text.size() - f.suffix.size()) == f.suffix;
      if (!framed) continue;
      const std::string_view middle =
          k.text.substr(f.prefix.size(), k.text.size() - f.prefix.size() - f.suffix.size());
      // With prefix Gun and no suffix, Gun2 leaves 2 and fails, while GunX leaves X and passes. A
      // family that is not numbered takes any middle, so there a framed key always fails.
      EXPECT_FALSE(!f.numbered || AllDigits(middle)) << k.text << " is also a " << f.prefix << " key";
    }
  }
  std::set<std::string> built;
  // WeaponDamage is overloaded, so the cast picks the form that takes an index.
  const std::vector<std::string (*)(int)> builders = {
      &VehicleUnlocked, &ProductUnlocked,    &Gun,
      &WeaponLocked,    &WeaponUpgradeLevel, static_cast<std::string (*)(int)>(&WeaponDamage)};
  // A family added to the catalogue without a builder in this list fails here.
  ASSERT_EQ(builders.size(), kKeyFamilies.size());
  for (auto* build : builders) {
    // Six builders with 100 indexes each must give 600 different keys.
    for (int i = 0; i < 100; ++i) {
      const std::string key = build(i);
      EXPECT_TRUE(built.insert(key).second) << "twice: " << key;
      EXPECT_EQ(fixed.count(key), 0u) << key;
    }
  }
}

TEST(StoredKeys, EveryKeyIsAcceptedByTheStore) {
  for (const FixedKey& k : kFixedKeys) {
    EXPECT_FALSE(k.text.empty());
    EXPECT_LE(k.text.size(), Settings::kMaxKeyBytes) << k.text;
    EXPECT_TRUE(std::all_of(k.text.begin(), k.text.end(), [](char c) {
      // The result of isalnum is undefined for most negative values, which a plain char can hold;
      // hence the cast.
      return std::isalnum(static_cast<unsigned char>(c)) != 0;
    })) << k.text;
  }
}

}  // namespace
}  // namespace lw::keys
