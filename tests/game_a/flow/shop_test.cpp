// Game A's shop, story, help and offers on a small scene: the manager's object with the
// countdown, the dialogs and the mission manager; a player with the three weapons (named by
// index, so "WeaponDamage" + index meets each weapon's record); the inventory's counters, lock
// marks and pips; the story's four pages; the seventh spot with its map icon.

#include "content/common/sound_bank.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/rewarded_offer.h"
#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/player/shooting_controls.h"
#include "platform/audio/audio.h"
#include "platform/packages/map.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace lw::test {
namespace {

using game_a::KAVO_GameManager1;
using game_a::KAVO_UIManager;

// Base damage and damage added per upgrade, both by weapon index. Weapon 0 goes 10, 15, 20 over
// two upgrades; weapon 1 goes from 40 to 60 with its first.
constexpr double kDamage[] = {10, 40, 15};
constexpr double kUpgradeRate[] = {5, 20, 5};

GameObject& Obj(Scene& s, const std::string& name, GameObject* parent = nullptr, bool active = true) {
  GameObject& o = s.CreateObject(name, parent);
  o.SetActive(active);
  return o;
}

Text& Label(Scene& s, const std::string& name, GameObject* parent) { return Obj(s, name, parent).AddComponent<Text>(); }

// The names given here form the paths the tests look up, such as "Dialogs/Pips0/Mark1". Find gives
// null for a path that does not exist and the helpers of Shop dereference it, so a renamed object
// must be renamed in the tests too.
void BuildShop(Scene& s) {
  GameObject& player = Obj(s, "Player");
  auto& shooting = player.AddComponent<game_a::KAVO_PlayerShootingControls>();
  for (int i = 0; i < game_a::kWeaponCount; ++i) {
    GameObject& w = Obj(s, fmt::format("{}", i), &player, i == 0);
    Obj(s, "Muzzle", &w);
    auto& st = w.AddComponent<game_a::KAVO_WeaponStats>();
    st.weaponDamage = kDamage[i];
    st.upgradeRate = kUpgradeRate[i];
    shooting.weapons[i] = &w;
  }
  GameObject& hud = Obj(s, "HUD");
  GameObject& managerObj = Obj(s, "GameManager");
  managerObj.AddComponent<AudioSource>().clip = content::Clip(Sound::UiClick);
  managerObj.AddComponent<game_a::KAVO_Timer>();
  auto& ui = managerObj.AddComponent<KAVO_UIManager>();
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  m.playerChar = &player;
  for (int i = 0; i < 4; ++i) m.disableCanvas.emplace_back(&Obj(s, fmt::format("Group{}", i), &hud));
  GameObject& spots = Obj(s, "LevelSpots");
  // Eight spots, so that index 6, the seventh mission's icon, exists.
  for (int i = 0; i < 8; ++i) Obj(s, fmt::format("Spot{}", i), &spots).AddComponent<MapMarker>();
  m.LevelSpots = &spots;
  m.Levels = &Obj(s, "Levels");

  GameObject& d = Obj(s, "Dialogs");
  ui.inventoryDailog = &Obj(s, "Inventory", &d, false);
  ui.noCashText = &Obj(s, "NoCash", &d, false);
  ui.installmentDialog = &Obj(s, "Installments", &d, false);
  ui.remainingInstallmentTxt = &Label(s, "Remaining", &d);
  // Cash is shown in two places, the shop and the HUD, and both labels must follow the store.
  ui.AvailableCashText = {&Label(s, "Cash", &d), &Label(s, "HudCash", &d)};
  for (int i = 0; i < 3; ++i) {
    ui.inventoryAmmoText.emplace_back(&Label(s, fmt::format("Ammo{}", i), &d));
    GameObject& pips = Obj(s, fmt::format("Pips{}", i), &d);
    // The marks start dark, and level n lights the first n of them: level 2 lights Mark0 and Mark1
    // and leaves Mark2 off.
    for (int k = 0; k < 3; ++k) Obj(s, fmt::format("Mark{}", k), &pips, false);
    ui.WeaponUpgradeLevel.emplace_back(&pips);
    ui.HealthUpgradeLevel.emplace_back(&Obj(s, fmt::format("Health{}", i), &d, false));
  }
  // The list starts at weapon 1, so entry 0 is the lock of weapon 1. Weapon 0 has no lock mark.
  ui.lockedSprite = {&Obj(s, "Lock1", &d), &Obj(s, "Lock2", &d)};
  ui.weapon1PriceTxt = &Label(s, "Price1", &d);
  ui.weapon2PriceTxt = &Label(s, "Price2", &d);
  ui.missileBtn = &Obj(s, "MissileBtn", &hud, false);
  ui.machineGunBtn = &Obj(s, "MachineGunBtn", &hud, false);
  ui.buyUpgrade = content::Clip(Sound::UiClick);
  ui.notEnoughMoney = content::Clip(Sound::MissionLose);

  ui.animInitialStory = &Obj(s, "Intro", nullptr, false);
  ui.animReminderStory = &Obj(s, "Reminder", nullptr, false);
  ui.storyDailog = &Obj(s, "Story", &d, false);
  for (int i = 0; i < 4; ++i) {
    // Page 0 is visible from the start, text and picture alike, so the first close press leads to
    // page 1.
    ui.initialStoryText.emplace_back(&Obj(s, fmt::format("Text{}", i), ui.storyDailog.get(), i == 0));
    ui.initialStorySprites.emplace_back(&Obj(s, fmt::format("Picture{}", i), ui.storyDailog.get(), i == 0));
  }
  ui.helpDailog = &Obj(s, "Help", &d, false);
  ui.ShowText = &Obj(s, "FirstText", &d, false);
  ui.OkButton = &Obj(s, "FirstOk", &d, false);
  ui.moreHealthDailog = &Obj(s, "MoreHealth", &d, false);
  ui.moreTimeDailog = &Obj(s, "MoreTime", &d, false);
}

// A scene load on a store filled beforehand.
struct Shop : AppWorld {
  // The store is filled before the scene loads, because the objects read it as they start. The
  // flush listener is attached after the filling, so flushes made by the filling are not counted.
  explicit Shop(const std::function<void(Settings&)>& fill = {}) : AppWorld(Scenes(), 0.02) {
    if (fill) fill(*settings);
    settings->SetFlushListener([this] { ++flushes; });
    loader->StartWith("Shop");
    world.step(2);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Shop", [](Scene& s) { BuildShop(s); });
    return list;
  }
  KAVO_UIManager& ui() { return *Find("GameManager")->GetComponent<KAVO_UIManager>(); }
  KAVO_GameManager1& m() { return *KAVO_GameManager1::instance; }
  game_a::KAVO_Timer& timer() { return *Find("GameManager")->GetComponent<game_a::KAVO_Timer>(); }
  int Int(std::string_view key) { return settings->GetInt(key); }
  bool Shown(std::string_view path) { return Find(path)->activeSelf(); }
  std::string TextOf(std::string_view path) { return Find(path)->GetComponent<Text>()->text; }
  // The number of one-shot sounds so far. Tests compare it before and after a press, since the
  // total may include earlier sounds.
  int Sounds() { return Find("GameManager")->GetComponent<AudioSource>()->oneShotCount(); }
  // Past the intro story (20 s), the four story pages and the help.
  void ThroughTheStory() {
    // The intro ends at 20 s and opens the story. Three closes turn the pages, the fourth opens
    // the help with time stopped, and HelpOk ends the help.
    world.run(20.1);
    for (int i = 0; i < 4; ++i) ui().CloseStoryDialog();
    ui().HelpOk();
  }
  int flushes = 0;
};

// Despite the key's name, a stored 1 means that the weapon is owned and 0 that it is still locked.
void Owns(Settings& st, int weapon) { st.SetInt(keys::WeaponLocked(weapon), 1); }

TEST(KavoShop, EachRowChargesItsPriceUpToItsCapAndFlushes) {
  struct Case {
    const char* name;
    int cash;
    std::function<void(Settings&)> before;
    std::function<void(KAVO_UIManager&)> press;
    std::string key;  // the key the purchase changes
    int expected;     // its value after the press
    int cashAfter;
    // Expected for refused ammunition and weapon purchases. A refused upgrade or installment
    // leaves this notice hidden, so those rows keep the default.
    bool noCashNotice = false;
  };
  // These build the press for a row. The index is captured by value, so the returned function
  // stays valid after the builder has returned.
  auto ammo = [](int i) { return [i](KAVO_UIManager& u) { u.BuyAmmo(i); }; };
  auto upgrade = [](int i) { return [i](KAVO_UIManager& u) { u.WeaponUpgrade(i); }; };
  auto health = [](KAVO_UIManager& u) { u.UpgradeHealth(); };
  auto pay = [](KAVO_UIManager& u) { u.PayInstallment(); };
  auto none = [](Settings&) {};
  // Rows at the exact price and one below it fix the rule that cash equal to the price is enough.
  // BuyAmmo does two jobs: for a weapon not owned it sells the weapon with its first rounds
  // (150000 for the bazooka and 20 missiles), and once owned it sells ammunition (20 more for
  // 20000). Rows at a cap or for a weapon not owned expect both the count and the cash untouched.
  const Case cases[] = {
      // The first run owns the rifle with 50 rounds; exactly the price buys.
      {"rifle ammunition at exactly 5000", 5000, none, ammo(0), "RiffleAmmo", 100, 0},
      {"rifle ammunition at 4999", 4999, none, ammo(0), "RiffleAmmo", 50, 4999, true},
      {"the bazooka's buy press buys the bazooka", 150000, none, ammo(1), "MissileAmmo", 20, 0},
      {"the bazooka at 149999", 149999, none, ammo(1), "WeaponLocked1", 0, 149999, true},
      {"bazooka ammunition once owned", 20000, [](Settings& s) { Owns(s, 1), s.SetInt("MissileAmmo", 20); }, ammo(1),
       "MissileAmmo", 40, 0},
      {"the machine gun's buy press buys it", 200000, none, ammo(2), "MachineGunAmmo", 50, 0},
      {"machine-gun ammunition once owned", 20000, [](Settings& s) { Owns(s, 2); }, ammo(2), "MachineGunAmmo", 200, 0},
      {"a damage upgrade", 50000, none, upgrade(0), "WeaponUpgradeLevel0", 1, 0},
      {"a damage upgrade at level 3", 50000, [](Settings& s) { s.SetInt("WeaponUpgradeLevel0", 3); }, upgrade(0),
       "WeaponUpgradeLevel0", 3, 50000},
      {"a damage upgrade of a weapon not owned", 50000, none, upgrade(1), "WeaponUpgradeLevel1", 0, 50000},
      {"a health upgrade", 50000, none, health, "HealthLevel", 1, 0},
      {"a fourth health upgrade", 50000, [](Settings& s) { s.SetInt("HealthLevel", 3); }, health, "HealthLevel", 3,
       50000},
      {"an installment", 300000, none, pay, "PaidInstallment", 1, 0},
      {"an installment at 299999", 299999, none, pay, "PaidInstallment", 0, 299999},
      {"a sixth installment", 300000, [](Settings& s) { s.SetInt("PaidInstallment", 5); }, pay, "PaidInstallment", 5,
       300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shop per row, as purchases change the store. Cash is set first, so a row's own
    // preparation has the last word.
    Shop shop([&](Settings& s) {
      s.SetInt("Cash", c.cash);
      c.before(s);
    });
    const int flushesBefore = shop.flushes;
    c.press(shop.ui());
    EXPECT_EQ(shop.Int(c.key), c.expected);
    EXPECT_EQ(shop.Int("Cash"), c.cashAfter);
    EXPECT_EQ(shop.Shown("Dialogs/NoCash"), c.noCashNotice);
    // Cash changes exactly in the rows where something was bought, so it serves as the sign of a
    // purchase here. Refused presses are not checked for flushes.
    if (c.cashAfter != c.cash) {
      EXPECT_GT(shop.flushes, flushesBefore) << "a purchase is flushed at once";
    }
    if (c.noCashNotice) {
      shop.world.run(2.1);
      EXPECT_FALSE(shop.Shown("Dialogs/NoCash")) << "the notice shows for 2 s";
    }
  }
}

TEST(KavoShop, UpgradesRaiseTheWeaponsDamageAndTheFullHealthAndLightTheirPips) {
  // Enough for the two damage upgrades and the health upgrade at 50000 apiece, with 50000 left
  // over for the last check.
  Shop shop([](Settings& s) { s.SetInt("Cash", 200000); });
  shop.ui().WeaponUpgrade(0);
  shop.ui().WeaponUpgrade(0);
  EXPECT_FLOAT_EQ(shop.settings->GetFloat("WeaponDamage0"), 10 + 2 * 5);
  // The damage lives both in the store and on the weapon in the scene, and an upgrade must change
  // the two together.
  EXPECT_DOUBLE_EQ(shop.Find("Player/0")->GetComponent<game_a::KAVO_WeaponStats>()->weaponDamage, 20);
  EXPECT_TRUE(shop.Shown("Dialogs/Pips0/Mark1"));
  EXPECT_FALSE(shop.Shown("Dialogs/Pips0/Mark2"));
  // With 30 left, a refill to the new maximum gives 120, while merely adding the 20 gained would
  // give 50.
  shop.m().playerHealth = 30;  // hurt in a mission
  shop.ui().UpgradeHealth();
  EXPECT_FLOAT_EQ(shop.settings->GetFloat("UpgradedHealth"), 120);
  EXPECT_DOUBLE_EQ(shop.m().playerHealth, 120) << "refilled to the new full health";
  EXPECT_TRUE(shop.Shown("Dialogs/Health0"));
  EXPECT_FALSE(shop.Shown("Dialogs/Health1"));
  EXPECT_EQ(shop.Int("Cash"), 50000);
}

TEST(KavoShop, ABoughtWeaponStoresItsOwnDamageSoItsFirstUpgradeAddsToIt) {
  Shop shop([](Settings& s) { s.SetInt("Cash", 150000 + 50000); });
  shop.ui().BuyAmmo(1);
  // Buying writes the weapon's own base damage under its key. The upgrade then adds 20 to that 40;
  // without it the sum would not start from this weapon's damage.
  EXPECT_FLOAT_EQ(shop.settings->GetFloat("WeaponDamage1"), 40);
  shop.ui().WeaponUpgrade(1);
  EXPECT_FLOAT_EQ(shop.settings->GetFloat("WeaponDamage1"), 60);
}

TEST(KavoShop, OnlyAnUpgradeRefusedForWantOfCashPlaysTheRefusal) {
  struct Case {
    const char* name;
    int cash;
    int healthLevel;
    bool sound;
  };
  // One row is a single unit short at level 0, the other has the full price but is already at
  // level 3. Neither may change the cash, and the sound tells the two refusals apart.
  for (const Case& c : {Case{"short of cash", 49999, 0, true}, Case{"at the cap with cash", 50000, 3, false}}) {
    SCOPED_TRACE(c.name);
    Shop shop([&](Settings& s) {
      s.SetInt("Cash", c.cash);
      s.SetInt("HealthLevel", c.healthLevel);
    });
    const int before = shop.Sounds();
    shop.ui().UpgradeHealth();
    EXPECT_EQ(shop.Sounds() > before, c.sound);
    EXPECT_EQ(shop.Int("Cash"), c.cash);
  }
}

TEST(KavoShop, TheInventoryIsRedrawnFromTheStoreEveryFrame) {
  // With an untouched store, weapon 0 has its 50 starting rounds, and the labels of the other two
  // show the price of the weapon itself.
  Shop shop;
  EXPECT_EQ(shop.TextOf("Dialogs/Ammo0"), "Ammo: 50");
  EXPECT_EQ(shop.TextOf("Dialogs/Price1"), "150000");
  EXPECT_EQ(shop.TextOf("Dialogs/Price2"), "200000");
  EXPECT_TRUE(shop.Shown("Dialogs/Lock1"));
  // Another screen (game B's gun shop shares the cash) changes the store behind the shop's back.
  shop.settings->SetInt("Cash", 123);
  shop.settings->SetInt("MissileAmmo", 77);
  Owns(*shop.settings, 1);
  // One frame is enough, with no shop method called in between: the labels, locks and buttons are
  // drawn from the store and not from values kept by the shop.
  shop.world.step(1);
  EXPECT_EQ(shop.TextOf("Dialogs/Cash"), "123");
  EXPECT_EQ(shop.TextOf("Dialogs/HudCash"), "123");
  EXPECT_EQ(shop.TextOf("Dialogs/Ammo1"), "Ammo: 77");
  EXPECT_FALSE(shop.Shown("Dialogs/Lock1"));
  EXPECT_EQ(shop.TextOf("Dialogs/Price1"), "20000") << "an owned weapon's label shows its ammunition price";
  // The HUD buttons follow ownership too. Weapon 1 is now owned and shows its button, while weapon
  // 2 is not and stays hidden.
  EXPECT_TRUE(shop.Shown("HUD/MissileBtn"));
  EXPECT_FALSE(shop.Shown("HUD/MachineGunBtn"));
}

TEST(KavoShop, StoredCountsOutOfRangeAreClampedWhenRead) {
  // Each count lies outside its range on one side: cash, ammunition and health below zero, the
  // weapon level above 3, the installments above 5. Twelve paid installments read as five, which
  // leaves 0 and not a negative remainder.
  Shop shop([](Settings& s) {
    s.SetInt("Cash", -100);
    s.SetInt("RiffleAmmo", -5);
    s.SetInt("WeaponUpgradeLevel0", 9);
    s.SetInt("HealthLevel", -2);
    s.SetInt("PaidInstallment", 12);
    s.SetInt("WeaponLocked0", 1);
  });
  EXPECT_EQ(shop.TextOf("Dialogs/Cash"), "0");
  EXPECT_EQ(shop.TextOf("Dialogs/Ammo0"), "Ammo: 0");
  EXPECT_TRUE(shop.Shown("Dialogs/Pips0/Mark2")) << "level 9 reads as 3";
  EXPECT_FALSE(shop.Shown("Dialogs/Health0")) << "level -2 reads as 0";
  EXPECT_EQ(shop.TextOf("Dialogs/Remaining"), "0 Remaining Installments of $300,000 each.");
  shop.ui().BuyAmmo(0);
  // Clamping applies to the value read, not to the store, so a refused purchase leaves the
  // original -100 in place.
  EXPECT_EQ(shop.Int("Cash"), -100) << "no cash, no purchase";
  EXPECT_TRUE(shop.Shown("Dialogs/NoCash"));
}

TEST(KavoShop, PricesAndAmountsSaturateAtTheTopOfTheStoredRange) {
  Shop shop([](Settings& s) {
    s.SetInt("Cash", INT_MAX);
    // Ten below the top, so the 50 rounds bought would overflow an int. The count has to stop at
    // INT_MAX, and the price is still charged in full.
    s.SetInt("RiffleAmmo", INT_MAX - 10);
    s.SetInt("WeaponLocked0", 1);
  });
  shop.ui().BuyAmmo(0);
  EXPECT_EQ(shop.Int("RiffleAmmo"), INT_MAX);
  EXPECT_EQ(shop.Int("Cash"), INT_MAX - 5000);
}

TEST(KavoShop, FiveInstallmentsOpenTheSeventhMissionOnTheNextFrame) {
  Shop shop([](Settings& s) { s.SetInt("Cash", 5 * 300000); });
  EXPECT_EQ(shop.Find("LevelSpots/Spot6")->GetComponent<MapMarker>()->color.r, 1.0f);
  // Opened before paying, so the last check can see the dialog close by itself.
  shop.ui().ShowInstallmentDialog();
  // All five payments fall within one frame. Each must therefore read the count and cash left by
  // the one before: 1500000 less five times 300000 is 0.
  for (int i = 0; i < 5; ++i) shop.ui().PayInstallment();
  EXPECT_EQ(shop.Int("PaidInstallment"), 5);
  EXPECT_EQ(shop.Int("Cash"), 0);
  EXPECT_EQ(shop.ui().remainingInstallments, 0);
  EXPECT_EQ(shop.Int("Level7Locked"), 0) << "stored by the next frame";
  // The per-frame update notices the fifth installment, stores the mission as open and recolours
  // its icon. As with the weapons, a stored 1 in the "Locked" key means open.
  shop.world.step(1);
  EXPECT_EQ(shop.Int("Level7Locked"), 1);
  EXPECT_EQ(shop.TextOf("Dialogs/Remaining"), "0 Remaining Installments of $300,000 each.");
  const Color icon = shop.Find("LevelSpots/Spot6")->GetComponent<MapMarker>()->color;
  EXPECT_EQ(icon.r, 0.0f);
  EXPECT_FLOAT_EQ(icon.g, 210.0f / 255);
  EXPECT_TRUE(shop.Shown("Dialogs/Installments"));
  shop.world.run(2.1);
  EXPECT_FALSE(shop.Shown("Dialogs/Installments")) << "closed 2 s after the payment";
}

TEST(KavoShop, ClosingTheHelpWithAnInstallmentInHandOpensTheDialogNextFrameStillPaused) {
  // Cash for exactly one installment. This is what makes closing the help lead on to the
  // installment dialog instead of back to play.
  Shop shop([](Settings& s) { s.SetInt("Cash", 300000); });
  shop.world.run(20.1);
  for (int i = 0; i < 4; ++i) shop.ui().CloseStoryDialog();
  shop.ui().HelpOk();
  // Without the cash, HelpOk sets the time scale back to 1. Here it stays 0, because another
  // dialog is about to open.
  EXPECT_EQ(shop.engine().time().timeScale(), 0);
  EXPECT_FALSE(shop.Shown("Dialogs/Installments"));
  shop.world.step(1);
  EXPECT_TRUE(shop.Shown("Dialogs/Installments"));
  shop.ui().PayInstallment();
  // The two-second close after a payment is counted in game time, which stands still, so three
  // seconds of running leave the dialog open. Closing it by hand is what starts time again.
  shop.world.run(3);
  EXPECT_TRUE(shop.Shown("Dialogs/Installments")) << "the close waits for time to run";
  shop.ui().DisableInstallmentDialog();
  EXPECT_EQ(shop.engine().time().timeScale(), 1);
}

TEST(KavoStory, TheIntroLeadsToFourPagesThenTheHelpWithTheGamePaused) {
  Shop shop;
  EXPECT_TRUE(shop.Shown("Intro"));
  EXPECT_FALSE(shop.Shown("HUD/Group0")) << "the HUD is down during the intro";
  shop.world.run(20.1);
  EXPECT_FALSE(shop.Shown("Intro"));
  EXPECT_TRUE(shop.Shown("HUD/Group0"));
  ASSERT_TRUE(shop.Shown("Dialogs/Story"));
  // Press n must leave page n as the one visible page, text and picture together. Page 0 came with
  // the dialog, so three presses reach page 3 and the fourth leaves the story.
  for (int press = 1; press <= 3; ++press) {
    SCOPED_TRACE(press);
    shop.ui().CloseStoryDialog();
    for (int page = 0; page < 4; ++page) {
      EXPECT_EQ(shop.Shown(fmt::format("Dialogs/Story/Text{}", page)), page == press);
      EXPECT_EQ(shop.Shown(fmt::format("Dialogs/Story/Picture{}", page)), page == press);
    }
    EXPECT_FALSE(shop.Shown("Dialogs/Help"));
  }
  shop.ui().CloseStoryDialog();
  EXPECT_FALSE(shop.Shown("Dialogs/Story"));
  EXPECT_TRUE(shop.Shown("Dialogs/Help"));
  // Time stops while the help is open, and HelpOk both restarts it and brings up the first message
  // with its button.
  EXPECT_EQ(shop.engine().time().timeScale(), 0);
  shop.ui().HelpOk();
  EXPECT_EQ(shop.engine().time().timeScale(), 1);
  EXPECT_FALSE(shop.Shown("Dialogs/Help"));
  EXPECT_TRUE(shop.Shown("Dialogs/FirstText"));
  EXPECT_TRUE(shop.Shown("Dialogs/FirstOk"));
}

TEST(KavoStory, TwoWinsBringTheReminderInsteadOfTheIntro) {
  struct Case {
    const char* name;
    int stored;
    bool reminder;
    int after;
  };
  // The reminder needs a count of at least two, and showing it resets the count to 0. Smaller
  // counts bring the intro and are kept, so wins go on adding up across loads.
  for (const Case& c : {Case{"no win yet", 0, false, 0}, Case{"one win", 1, false, 1}, Case{"two wins", 2, true, 0},
                        Case{"a count past its range", 7, true, 0}}) {
    SCOPED_TRACE(c.name);
    Shop shop([&](Settings& s) { s.SetInt("ReminderAnimCount", c.stored); });
    EXPECT_EQ(shop.Shown("Reminder"), c.reminder);
    EXPECT_EQ(shop.Shown("Intro"), !c.reminder);
    EXPECT_EQ(shop.Int("ReminderAnimCount"), c.after);
    if (!c.reminder) continue;
    // The reminder ends within 16.1 s and gives the HUD back, without the story that follows the
    // intro.
    shop.world.run(16.1);
    EXPECT_FALSE(shop.Shown("Reminder"));
    EXPECT_TRUE(shop.Shown("HUD/Group0"));
    EXPECT_FALSE(shop.Shown("Dialogs/Story")) << "no story dialog after the reminder";
  }
}

TEST(KavoStory, SkippingTheIntroGoesStraightToPlay) {
  Shop shop;
  shop.world.run(5);
  shop.ui().SkipInitialAnim();
  EXPECT_FALSE(shop.Shown("Intro"));
  EXPECT_TRUE(shop.Shown("HUD/Group0"));
  EXPECT_TRUE(shop.Shown("Dialogs/FirstText"));
  // 5 s and 16 s make 21, past the twentieth second at which the intro would have opened the
  // story.
  shop.world.run(16);
  EXPECT_FALSE(shop.Shown("Dialogs/Story")) << "the pending end of the intro was cancelled";
  EXPECT_EQ(shop.engine().time().timeScale(), 1);
}

TEST(KavoStory, AFirstMessagePutAwayStaysAway) {
  Shop shop;
  shop.ui().FirstMessage();
  // The step lets the removal take effect. The two objects are destroyed and not just hidden,
  // which is why Find gives null for them below.
  shop.world.step(1);
  shop.ThroughTheStory();
  // HelpOk and the skip both bring up the first message, so the test goes through the two of them
  // to show that each copes with the objects being gone.
  shop.ui().SkipInitialAnim();
  shop.world.step(1);
  EXPECT_EQ(shop.Find("Dialogs/FirstText"), nullptr);
  EXPECT_EQ(shop.Find("Dialogs/FirstOk"), nullptr);
  EXPECT_EQ(shop.engine().time().timeScale(), 1);
}

TEST(KavoOffers, RewardsComeOnlyWhileThePartAllowsThem) {
  struct Case {
    const char* name;
    bool health;        // the health reward, else the time reward
    bool running;       // the countdown runs
    double playerHealth;
    bool dead;
    double healthAfter;
    double timeAfter;
  };
  // The health reward lifts health to 50 but does not lower a higher value, so 30 becomes 50 and
  // 80 stays. The time reward turns 5 seconds into 60 while the countdown runs. The dead and
  // free-roam rows must come out exactly as they went in.
  const Case cases[] = {
      {"health when hurt", true, true, 30, false, 50, 5},
      {"health never goes down", true, true, 80, false, 80, 5},
      {"no health after death", true, true, -10, true, -10, 5},
      {"time while the countdown runs", false, true, 100, false, 100, 60},
      {"no time in free roam", false, false, 100, false, 100, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop shop;
    shop.timer().timeLeft = 5;
    shop.timer().stop = !c.running;
    shop.m().playerHealth = c.playerHealth;
    // The flag runs opposite to its name: true stands for a player who is still alive, hence the
    // negation.
    shop.m().deadOnce = !c.dead;
    if (c.health) {
      shop.ui().RewardedVideoCallBackForHealth();
    } else {
      shop.ui().RewardedVideoCallBackForTime();
    }
    EXPECT_DOUBLE_EQ(shop.m().playerHealth, c.healthAfter);
    EXPECT_DOUBLE_EQ(shop.timer().timeLeft, c.timeAfter);
  }
}

TEST(KavoOffers, TheOfferClosesAndTheRewardComesWithTheAdvertsImpression) {
  Shop shop;
  shop.m().playerHealth = 20;
  GameObject& watch = shop.world.scene().CreateObject("Watch");
  auto& offer = watch.AddComponent<game_a::KavoRewardedOffer>();
  offer.uiManager = &shop.ui();
  shop.ui().ShowHealthPopUp();
  EXPECT_TRUE(shop.Shown("Dialogs/MoreHealth"));
  // The first call tells the manager that health is the reward wanted, and the offer's call
  // carries no such choice. A caller has to make both, in this order.
  shop.ui().ShowRewardedVideoForHealth();
  offer.ShowRewardedVideo();
  EXPECT_FALSE(shop.Shown("Dialogs/MoreHealth"));
  EXPECT_DOUBLE_EQ(shop.m().playerHealth, 20) << "nothing before the advert has run";
  // Six seconds are enough for the advert to run and report its impression, which is the moment
  // the reward is given: 20 becomes 50.
  shop.world.run(6);
  EXPECT_DOUBLE_EQ(shop.m().playerHealth, 50);
}

TEST(KavoShop, BadIndexesAndMissingPiecesLogAndDoNothing) {
  // Ample cash, so an unchanged balance shows that the index was refused and not the price.
  Shop shop([](Settings& s) { s.SetInt("Cash", 1000000); });
  shop.ui().BuyAmmo(7);
  shop.ui().WeaponUpgrade(-1);
  shop.ui().BuyWeapon(0);
  EXPECT_EQ(shop.Int("Cash"), 1000000);
  EXPECT_TRUE(shop.world.HasLog("no weapon 7", LogLevel::Warn));
  EXPECT_TRUE(shop.world.HasLog("no weapon -1", LogLevel::Warn));
  // Pieces are taken out of the running scene: first the story's text pages, then the pips, then
  // weapon 0 itself. Each call must log what it lacks and return without touching a null object or
  // an empty list.
  shop.ui().initialStoryText.clear();
  shop.ui().WeaponUpgradeLevel = {shop.Find("Dialogs/Remaining")};  // an object with no pips
  shop.ui().CloseStoryDialog();
  EXPECT_TRUE(shop.world.HasLog("the story has no text page", LogLevel::Warn));
  shop.ui().player->weapons[0] = nullptr;
  // A single press meets two gaps, the absent pip and the absent weapon, and both have to be
  // logged.
  shop.ui().WeaponUpgrade(0);
  EXPECT_TRUE(shop.world.HasLog("has no upgrade mark 0", LogLevel::Warn));
  EXPECT_TRUE(shop.world.HasLog("weapon 0 has no KAVO_WeaponStats", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
