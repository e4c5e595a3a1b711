// Game B's menus on their real scenes: the showroom, the quick-play bar, the level selection
// and the daily bonus.

#include "content/scene_list.h"
#include "game_b/flow/daily_bonus.h"
#include "game_b/flow/level_selection.h"
#include "game_b/flow/player_selection.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_b::PELMO_DailyBonus;
using game_b::PELMO_LevelSelection;
using game_b::PELMO_PlayerSelection;

// Runs Game B's menu scenes inside an app world and checks what they show, store and load. Three
// fixtures share the scene list built here; they start a scene through the loader and step one
// frame, so that its components are running before a test reads them. The tests then click buttons
// by name, step the world and read back settings, object activity, texts and recorded loads.
// Stored values must be in the settings before the scene starts, which is why Bonus leaves its
// start to a separate call.
SceneList MenuScenes() {
  SceneList list;
  list.Add(content::kGameBMainScene, content::BuildGameBMainSelection);
  list.Add(content::kGameBLevelSelectionScene, content::BuildGameBLevelSelection);
  list.AddAlias("LevelSelection", content::kGameBLevelSelectionScene);
  list.Add("PELMO_GamePlay", [](Scene& s) { s.CreateObject("Level"); });
  list.Add("Slow", [](Scene& s) { s.CreateObject("S"); });
  return list;
}

struct Menus : AppWorld {
  // The cash is stored before StartWith because the scene may read it while starting. The single
  // step afterwards lets the components start.
  explicit Menus(int cash = 0, const char* scene = content::kGameBMainScene) : AppWorld(MenuScenes()) {
    settings->SetInt(keys::kCashReward, cash);
    loader->StartWith(scene);
    world.step(1);
  }
  PELMO_PlayerSelection& sel() { return *Find("Menu")->GetComponent<PELMO_PlayerSelection>(); }
  // A missing object counts as not shown, and so does an active one under an inactive parent.
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  std::string Text(const char* path) { return Find(path)->GetComponent<lw::Text>()->text; }
  void EnterShowroom() {
    // ASSERT_TRUE returns from this helper alone; the calling test still goes on after a failed
    // click.
    ASSERT_TRUE(Click("ShowScreens"));
    world.step(1);
  }
};

TEST(Showroom, AFreshInstallOwnsTheFirstCharacterAndShowsTheOthersLockedWithTheirPrices) {
  Menus m;
  m.EnterShowroom();
  EXPECT_EQ(m.sel().vehicleCount, 0);
  EXPECT_EQ(m.settings->GetInt(keys::VehicleUnlocked(0)), 1);
  EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/SelectVehicle"));
  EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/BuyVehicleViaPoints"));
  EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/Locked"));
  EXPECT_THAT(m.adRequests, ::testing::Contains("interstitial"));
  // Prices of characters 1, 2 and 3, in browsing order; character 0 has none here since it is
  // owned from the start.
  const char* prices[] = {"5000", "12000", "25000"};
  for (const char* price : prices) {
    m.Click("NextVehicle");
    m.world.step(1);
    EXPECT_EQ(m.Text("Canvas/PlayerSelectionScreen/Price/Amount"), price);
    EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/BuyVehicleViaPoints"));
    EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/Locked"));
    EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/SelectVehicle"));
  }
  // The leading tab is part of the text that the cash label shows.
  EXPECT_EQ(m.Text("Canvas/Cash/Amount"), "\t0");
}

TEST(Showroom, BrowsingStopsAtBothEndsAndGlidesBackToTheSamePoint) {
  Menus m;
  m.EnterShowroom();
  PELMO_PlayerSelection& s = m.sel();
  EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/PrevVehicle"));
  s.PrevVehicle();  // at 0: stays, glides to the first point
  EXPECT_EQ(s.vehicleCount, 0);
  EXPECT_EQ(s.targetCamPoint.get(), s.camPoints[0].get());
  // From 0 the first three calls reach 3; the last two must change nothing.
  for (int i = 0; i < 5; ++i) s.NextVehicle();
  EXPECT_EQ(s.vehicleCount, 3);  // the cap
  EXPECT_EQ(s.targetCamPoint.get(), s.camPoints[3].get());
  EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/NextVehicle"));
  m.world.run(8);  // a glide of a fraction 2 x dt a frame gets within 1e-5 in about 7 s
  // The flag is up during a glide and falls on arrival, so this tells that the camera has stopped
  // and not just come near.
  EXPECT_FALSE(s.changeCamNow);
  EXPECT_NEAR(math::Distance(s.mainCam->transform().position(), s.camPoints[3]->position()), 0, 1e-5);
  // Characters once shown stay shown.
  for (auto& v : s.vehicles) EXPECT_TRUE(v->gameObject().activeSelf());
}

TEST(Showroom, BuyingAtExactlyThePriceLeavesNothingAndTooLittleShowsTheNoticeForASecond) {
  // Exactly the price of character 1, so the purchase tests the boundary: 5000 - 5000 leaves 0.
  Menus m(5000);
  m.EnterShowroom();
  m.Click("NextVehicle");
  ASSERT_TRUE(m.Click("BuyVehicleViaPoints"));
  EXPECT_EQ(m.settings->GetInt(keys::kCashReward), 0);
  EXPECT_EQ(m.settings->GetInt(keys::VehicleUnlocked(1)), 1);
  EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/SelectVehicle"));
  EXPECT_EQ(m.Text("Canvas/Cash/Amount"), "\t0");

  m.Click("NextVehicle");
  ASSERT_TRUE(m.Click("BuyVehicleViaPoints"));  // 0 < 12000
  EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/NotEnoughCash"));
  EXPECT_EQ(m.settings->GetInt(keys::VehicleUnlocked(2)), 0);
  // The notice lasts one second: still there after 0.9 s, gone after 0.9 + 0.2 = 1.1 s.
  m.world.run(0.9);
  EXPECT_TRUE(m.Shown("Canvas/PlayerSelectionScreen/NotEnoughCash"));
  m.world.run(0.2);
  EXPECT_FALSE(m.Shown("Canvas/PlayerSelectionScreen/NotEnoughCash"));
}

TEST(Showroom, SelectStoresTheShownIndexWhileTheCameraGlidesAndLoadsSixSecondsLater) {
  Menus m(20000);
  m.EnterShowroom();
  m.Click("NextVehicle");
  m.Click("BuyVehicleViaPoints");
  // No frame has run since NextVehicle, so the glide is still under way when Select is pressed.
  // That is the state this test is about.
  ASSERT_TRUE(m.sel().changeCamNow);
  ASSERT_TRUE(m.Click("SelectVehicle"));
  EXPECT_EQ(m.settings->GetInt(keys::kPlayerSelected), 1);
  EXPECT_TRUE(m.sel().changeCamNow);
  EXPECT_EQ(m.sel().mainCam->GetComponent<Camera>()->cullingMask, m.sel().playerMask);
  const double pressed = m.engine().time().realTime();
  m.world.run(7);
  // The first recorded load is the fixture's own StartWith, the second the one that Select asked
  // for.
  ASSERT_EQ(m.loads.size(), 2u);
  EXPECT_EQ(m.loads[1].target, "PELMO_LevelSelection");
  // A delay ends on a frame, so the load may come up to one frame away from the six seconds.
  EXPECT_NEAR(m.loads[1].realTime - pressed, 6.0, m.world.dt() + 1e-9);
}

TEST(Showroom, IndexesOutsideTheListsDoNothing) {
  Menus m;
  PELMO_PlayerSelection& s = m.sel();
  // Index 9 lies past the four characters, so neither the update nor the purchase may store an
  // unlock for it.
  s.vehicleCount = 9;
  s.UpdateVehicleData();
  s.BuyVehicleViaPoints();
  s.camPoints.clear();
  s.vehicleCount = 1;
  s.PrevVehicle();  // to 0, with no camera point for it
  EXPECT_EQ(m.settings->GetInt(keys::VehicleUnlocked(9)), 0);
  EXPECT_TRUE(m.world.HasLog("no camera point for character 0", LogLevel::Warn));
}

TEST(QuickPlay, TheBarFollowsABackgroundLoadAndAMissingBarOnlyLogs) {
  Menus m;
  // With a load spread over 120 frames the bar grows by about 1/120 a frame: 0.5 after 60 frames
  // and 0.99 after 119. The next two frames finish the load and switch the scene.
  m.loader->SetBackgroundFrames(120);
  auto* menu = m.Find("Menu")->GetComponent<game_b::PELMO_MainMenu>();
  EXPECT_THAT(m.analyticsEvents, ::testing::ElementsAre("Main Menu"));
  ASSERT_TRUE(m.Click("PlayButton"));
  EXPECT_TRUE(m.Shown("Canvas/QuickPlayLoading"));
  m.world.step(60);
  EXPECT_NEAR(menu->LoadingFiller->fillAmount, 0.5, 0.02);
  m.world.step(59);
  EXPECT_GT(menu->LoadingFiller->fillAmount, 0.97);
  m.world.step(2);
  EXPECT_EQ(m.loader->activeSceneName(), "PELMO_LevelSelection");

  Menus bare;
  auto* menu2 = bare.Find("Menu")->GetComponent<game_b::PELMO_MainMenu>();
  // Without a bar the load must still go through; the missing bar costs a log line and nothing
  // else.
  menu2->LoadingFiller = nullptr;
  menu2->PlayButton();
  bare.world.step(5);
  EXPECT_TRUE(bare.world.HasLog("Async not loaded!", LogLevel::Info));
  bare.world.run(1);
  EXPECT_EQ(bare.loader->activeSceneName(), "PELMO_LevelSelection");
}

// Opens the level selection with a given stored level. The stored number counts from 0, while the
// button names count from 1.
struct Levels : AppWorld {
  explicit Levels(int stored) : AppWorld(MenuScenes()) {
    settings->SetInt(keys::kLevelSelected, stored);
    loader->StartWith(content::kGameBLevelSelectionScene);
    world.step(1);
  }
  int Clickable() {
    int n = 0;
    // A bool adds 0 or 1, so the sum is the number of open buttons among the twelve.
    for (int i = 1; i <= 12; ++i) n += Find(("Canvas/Levels/SelectLevel" + std::to_string(i)).c_str())->GetComponent<Button>()->interactable;
    return n;
  }
};

TEST(LevelSelection, OpensEveryLevelUpToTheStoredOne) {
  // A stored level n opens n + 1 buttons: 3 opens levels 1 to 4. The result stays between 0 and
  // 12, so 40 opens twelve and -3 opens none.
  const std::pair<int, int> cases[] = {{0, 1}, {3, 4}, {11, 12}, {40, 12}, {-3, 0}};
  for (auto [stored, clickable] : cases) {
    Levels l(stored);
    EXPECT_EQ(l.Clickable(), clickable) << "stored " << stored;
    EXPECT_THAT(l.analyticsEvents, ::testing::ElementsAre("PELMO_Level Selection"));
  }
}

TEST(LevelSelection, ChoosingAnEarlierLevelLowersTheStoredOneAndLoadsEightSecondsLater) {
  Levels l(5);
  ASSERT_TRUE(l.Click("SelectLevel2"));
  // The second button stores index 1 over the earlier 5, so progress goes down as well as up.
  EXPECT_EQ(l.settings->GetInt(keys::kLevelSelected), 1);
  l.world.run(8.1);
  ASSERT_EQ(l.loads.size(), 2u);
  EXPECT_EQ(l.loads[1].target, "PELMO_GamePlay");
  // A second world seeded with the value just stored plays the next visit: index 1 opens two
  // buttons.
  Levels again(l.settings->GetInt(keys::kLevelSelected));
  EXPECT_EQ(again.Clickable(), 2);
}

// Keeps the start apart from the construction, so that a test can first store a streak, a date or
// cash.
struct Bonus : AppWorld {
  Bonus() : AppWorld(MenuScenes()) {}
  void Start() {
    loader->StartWith(content::kGameBMainScene);
    world.step(1);
  }
  PELMO_DailyBonus& bonus() { return *Find("Canvas/DailyBonus")->GetComponent<PELMO_DailyBonus>(); }
  bool DialogShown() { return Find("Canvas/DailyBonus/BonusDialog")->activeSelf(); }
  // Gives the index of the last clickable day button, or -1 when none is clickable.
  int ClickableDay() {
    int day = -1;
    for (size_t i = 0; i < bonus().days7Reward.size(); ++i)
      if (bonus().days7Reward[i]->interactable) day = static_cast<int>(i);
    return day;
  }
  // The app goes to the background, the clock moves on, the app comes back.
  void AwayFor(double hours) {
    engine().SetAppPaused(true);
    // Shift takes seconds. The clock moves while the app is paused, so the resume sees the whole
    // absence at once.
    clock->Shift(hours * 3600);
    engine().SetAppPaused(false);
    world.step(1);
  }
};

TEST(DailyBonus, AFreshInstallStoresNowAndOpensDayZeroWithoutADialog) {
  Bonus b;
  b.Start();
  EXPECT_EQ(b.settings->GetString(keys::kLastPlayedDate), "2026-01-01T10:00:00+00:00");
  EXPECT_EQ(b.settings->GetInt(keys::kContinousDays), 0);
  EXPECT_FALSE(b.DialogShown());
  EXPECT_EQ(b.ClickableDay(), 0);
}

TEST(DailyBonus, OnlyAReturnBetweenOneAndTwoDaysGrowsTheStreak) {
  struct Case {
    double hours;
    bool dialog;
    int streak;
  };
  // The window takes in 24 hours: 24 and 30 count, 23 is too early and 49 too late. A clock set
  // back by 30 hours earns nothing either.
  const Case cases[] = {{30, true, 1}, {23, false, 0}, {49, false, 0}, {-30, false, 0}, {24, true, 1}};
  for (const auto& c : cases) {
    Bonus b;
    b.Start();
    b.AwayFor(c.hours);
    EXPECT_EQ(b.DialogShown(), c.dialog) << c.hours;
    EXPECT_EQ(b.settings->GetInt(keys::kContinousDays), c.streak) << c.hours;
    if (c.dialog) {
      EXPECT_EQ(b.settings->GetString(keys::kLastPlayedDate), FormatIso(b.clock->Now()));
    }
  }
}

TEST(DailyBonus, AStreakPastTheButtonsOpensTheLastAndABadDateChangesNothing) {
  Bonus b;
  b.settings->SetInt(keys::kContinousDays, 9);
  // The test clock starts at 10:00 on 2026-01-01, so this is 25 hours ago, inside the window. The
  // streak goes from 9 to 10, but the seven buttons end at index 6.
  b.settings->SetString(keys::kLastPlayedDate, "2025-12-31T09:00:00+00:00");
  b.Start();
  EXPECT_TRUE(b.DialogShown());
  EXPECT_EQ(b.settings->GetInt(keys::kContinousDays), 10);
  EXPECT_EQ(b.ClickableDay(), 6);

  Bonus bad;
  bad.settings->SetInt(keys::kContinousDays, 4);
  // An unreadable date is no reason to reset: the streak of 4 stays, and no day opens.
  bad.settings->SetString(keys::kLastPlayedDate, "yesterday-ish");
  bad.Start();
  EXPECT_FALSE(bad.DialogShown());
  EXPECT_EQ(bad.settings->GetInt(keys::kContinousDays), 4);
  EXPECT_EQ(bad.ClickableDay(), -1);
  EXPECT_TRUE(bad.world.HasLog("cannot be read", LogLevel::Warn));

  Bonus local;  // a text without an offset is local time
  // Where local time is UTC this lies 26 hours back, which is within the one to two days that earn
  // a bonus.
  local.settings->SetString(keys::kLastPlayedDate, "2025-12-31T08:00:00");
  local.Start();
  EXPECT_TRUE(local.DialogShown());
}

TEST(DailyBonus, ARewardAddsToTheCashFlushesAndSaysHowMuch) {
  Bonus b;
  b.settings->SetInt(keys::kCashReward, 1200);
  b.settings->SetString(keys::kLastPlayedDate, "2025-12-31T09:00:00+00:00");
  b.Start();
  EXPECT_EQ(b.ClickableDay(), 1);  // streak 1: the second day's button
  // Called directly, without the day's button, so the amount is the test's own: 1200 + 500 = 1700.
  b.bonus().GiveReward(500);
  EXPECT_EQ(b.settings->GetInt(keys::kCashReward), 1700);
  EXPECT_EQ(b.Find("Canvas/DailyBonus/ClaimedDialog/Text")->GetComponent<Text>()->text,
            "You have claimed daily cash reward of 500");
  ASSERT_TRUE(b.Click("CloseClaimedDialog"));
  EXPECT_FALSE(b.DialogShown());
}

}  // namespace
}  // namespace lw::test
