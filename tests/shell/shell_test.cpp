// The app shell on its real scenes: the consent gate, the container menu, the loading screen
// that survives loads, and the advert hooks.

#include "content/scene_list.h"
#include "shell/adverts.h"
#include "shell/consent.h"
#include "shell/loading_screen.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

// The app's first two scenes, plus stand-ins for the games' first scenes.
SceneList ShellScenes() {
  // The order of the Add calls gives each scene its index, and the tests below start by index: 0
  // is the consent gate, 1 the container menu.
  SceneList list;
  list.Add(content::kConsentGateScene, content::BuildConsentGate);
  list.Add(content::kContainerScene, content::BuildContainerMenu);
  list.Add("PELMO_MainSelection", [](Scene& s) { s.CreateObject("GameB"); });
  list.Add("Slow", [](Scene& s) { s.CreateObject("SlowScene"); });
  return list;
}

// The loading screen's Instance is static and would outlive this app, so the destructor clears it
// and the next test starts without one.
struct Shell : AppWorld {
  Shell() : AppWorld(ShellScenes()) {}
  ~Shell() { shell::LoadingScreenScript::Instance = nullptr; }
  // The path is gone once another scene has replaced the gate, and that counts as not shown. The
  // active check includes the parents, so a dialog under a hidden gate is not shown either.
  bool DialogShown() {
    GameObject* d = Find("Canvas/ConsentGate/Dialog");
    return d && d->activeInHierarchy();
  }
};

TEST(ConsentGate, YesIsRememberedAndTheNextLaunchPassesStraightOn) {
  std::string dir;
  {
    Shell app;
    dir = app.dir;
    app.loader->StartWith(0);
    app.world.step(2);
    EXPECT_TRUE(app.DialogShown());
    EXPECT_TRUE(app.analytics->initialized());
    ASSERT_TRUE(app.Click("Yes"));
    app.world.step(1);
    EXPECT_EQ(app.loader->activeSceneName(), "DownloadGameScene");
    EXPECT_EQ(app.settings->GetInt(keys::kIsFirsttime), 1);
    ASSERT_TRUE(app.settings->Flush());  // what the app does at exit
    // The app's destructor deletes its folder at the end of this block, so the copy has to be made
    // here, after the flush.
    std::filesystem::copy(app.dir, app.dir + "-kept", std::filesystem::copy_options::recursive);
  }
  Shell second;
  // The second app's constructor already made a folder at this path, and a directory cannot be
  // renamed onto one that is not empty.
  std::filesystem::remove_all(second.dir);
  std::filesystem::rename(dir + "-kept", second.dir);
  // The constructor loaded the settings before the kept folder was in place, so they are read
  // again before the gate starts.
  second.settings->Load();
  second.loader->StartWith(0);
  second.world.step(2);
  EXPECT_EQ(second.loader->activeSceneName(), "DownloadGameScene");
  EXPECT_EQ(second.loads.size(), 2u);  // the gate, then the menu at once
}

TEST(ConsentGate, NoStoresNothingSoTheDialogShowsAgain) {
  Shell app;
  app.loader->StartWith(0);
  app.world.step(1);
  ASSERT_TRUE(app.Click("No"));
  app.world.step(1);
  EXPECT_EQ(app.loader->activeSceneName(), "DownloadGameScene");
  EXPECT_FALSE(app.settings->HasKey(keys::kIsFirsttime));
  app.loader->LoadScene(0);  // a new launch, as far as the gate can tell
  app.world.step(2);
  EXPECT_TRUE(app.DialogShown());
}

TEST(ConsentGate, OnlyWebAddressesAreOpened) {
  Shell app;
  app.loader->StartWith(0);
  app.world.step(1);
  auto* consent = app.Find("Canvas/ConsentGate")->GetComponent<shell::ConsentScript>();
  consent->PrivacyPolicyLink = "file:///etc/passwd";
  consent->openPrivacyPolicy();
  EXPECT_TRUE(app.world.HasLog("only http and https", LogLevel::Warn));
}

TEST(ContainerMenu, TheGameBTileLoadsSixRealSecondsAfterThePressAlsoAtTimeScaleZero) {
  // At scale 0 game time stands still, so the second pass only succeeds if the wait runs on real
  // time.
  for (double scale : {1.0, 0.0}) {
    Shell app;
    app.loader->StartWith(1);
    app.world.step(30);
    app.engine().time().SetTimeScale(scale);
    const double pressed = app.engine().time().realTime() + app.world.dt();  // the next frame
    app.world.step(1);
    ASSERT_TRUE(app.Click("pelmoGame"));
    // 18 frames at 1/60 s put the second press 0.3 s after the first. If it restarted the wait,
    // the load would come at about 6.3 s, outside the tolerance; if it queued another, three loads
    // would be recorded.
    app.world.step(18);
    ASSERT_TRUE(app.Click("pelmoGame"));  // a second press while the first waits
    EXPECT_TRUE(app.Find("Canvas/Menu/LoadingScreen")->activeInHierarchy());
    app.world.run(7);
    ASSERT_EQ(app.loads.size(), 2u) << "scale " << scale;  // the menu, then game B once
    EXPECT_EQ(app.loads[1].target, "PELMO_MainSelection");
    // The load can only start on a frame, so it may be up to one frame away from six seconds; 1e-9
    // absorbs rounding.
    EXPECT_NEAR(app.loads[1].realTime - pressed, 6.0, app.world.dt() + 1e-9) << "scale " << scale;
    EXPECT_EQ(app.loader->activeSceneName(), "PELMO_MainSelection");
  }
}

TEST(ContainerMenu, AGameThatIsNotThereTakesThePanelDown) {
  SceneList list;
  list.Add(content::kContainerScene, content::BuildContainerMenu);
  AppWorld app(std::move(list));
  app.loader->StartWith(0);
  app.world.step(1);
  ASSERT_TRUE(app.Click("kavoGame"));
  app.world.run(7);
  EXPECT_FALSE(app.Find("Canvas/Menu/LoadingScreen")->activeInHierarchy());
  EXPECT_TRUE(app.world.HasLog("scene 'KAVO_GamePlay' is not in the scene list", LogLevel::Error));
  EXPECT_EQ(app.loader->activeSceneName(), "DownloadGameScene");
}

TEST(ContainerMenu, ShowsTheBannerWhenEnabledAndTheBigBannerWithItsLoadingPanel) {
  Shell app;
  app.loader->StartWith(1);
  app.world.step(1);
  app.Click("kavoGame");
  app.world.step(1);
  EXPECT_THAT(app.adRequests, ::testing::ElementsAre("banner", "big_banner"));
  EXPECT_TRUE(app.ads->bannerShown());
}

// Opens the menu, runs one frame and takes the loading screen from the static Instance. Without an
// instance both pointers stay null.
struct LoadingScreenCase : Shell {
  shell::LoadingScreenScript* screen = nullptr;
  GameObject* panel = nullptr;
  LoadingScreenCase() {
    loader->StartWith(1);
    world.step(1);
    screen = shell::LoadingScreenScript::Instance.get();
    panel = screen ? screen->loadingScreen.get() : nullptr;
  }
  // Seconds until the panel goes down (or -1 within the limit).
  double PanelTime(double limit) {
    // Real time is measured, so the result also holds at time scale 0. The panel is looked at
    // after each whole frame, so the result moves in steps of one frame. The panel pointer must
    // outlive the loads, which works because the first screen survives them.
    double start = engine().time().realTime();
    for (int i = 0; i < static_cast<int>(limit / world.dt()); ++i) {
      world.step(1);
      if (!panel->activeSelf()) return engine().time().realTime() - start;
    }
    return -1;
  }
};

TEST(LoadingScreen, ThePanelStaysAtLeastThreeSecondsAndUntilTheLoadIsDone) {
  {
    LoadingScreenCase c;
    ASSERT_TRUE(c.screen && c.panel);
    c.loader->SetBackgroundFrames(1);  // a fast load
    c.screen->LoadScene("Slow");
    EXPECT_TRUE(c.panel->activeSelf());
    double shown = c.PanelTime(10);
    // One background frame takes about 0.017 s, so the three-second minimum decides here, not the
    // load.
    EXPECT_NEAR(shown, 3.0, 2 * c.world.dt());
    EXPECT_EQ(c.loader->activeSceneName(), "Slow");  // the load landed long before
    EXPECT_TRUE(shell::LoadingScreenScript::Instance);  // it survived the load
  }
  {
    LoadingScreenCase c;
    c.loader->SetBackgroundFrames(300);  // 5 s of frames
    c.screen->LoadScene("Slow");
    double shown = c.PanelTime(10);
    EXPECT_NEAR(shown, 5.0, 2 * c.world.dt());
    EXPECT_DOUBLE_EQ(c.screen->fillImage->fillAmount, 0.0);
  }
}

TEST(LoadingScreen, WithoutASceneTheBarFollowsScaledTimeAndNeverEndsAtTimeScaleZero) {
  LoadingScreenCase c;
  c.engine().time().SetTimeScale(0);
  c.screen->LoadingWithoutScene();
  EXPECT_EQ(c.PanelTime(20), -1);
  EXPECT_DOUBLE_EQ(c.screen->fillImage->fillAmount, 0.0);
  c.engine().time().SetTimeScale(1);
  // The 20 s at scale 0 added nothing to the bar, so the full three seconds are still to run from
  // here.
  EXPECT_NEAR(c.PanelTime(5), 3.0, 2 * c.world.dt());
}

TEST(LoadingScreen, AnUnknownSceneDoesNotHangThePanel) {
  LoadingScreenCase c;
  c.screen->LoadScene("Nowhere");
  // No load ever finishes here, so the panel must come down after its three-second minimum instead
  // of waiting for one.
  EXPECT_NEAR(c.PanelTime(10), 3.0, 2 * c.world.dt());
}

TEST(LoadingScreen, OnlyTheFirstSurvivesLoadsAndLaterOnesForwardToIt) {
  LoadingScreenCase c;
  Ref<shell::LoadingScreenScript> first = c.screen;
  c.loader->LoadScene(1);  // the menu again, with a second loading screen
  c.world.step(1);
  // The search covers the current scene, so it finds the new menu's copy and not the persistent
  // first screen.
  auto later = c.world.scene().Find("LoadingScreenCanvas")->GetComponent<shell::LoadingScreenScript>();
  ASSERT_NE(later, first.get());
  EXPECT_EQ(&later->gameObject().scene(), &c.world.scene());  // not made persistent
  later->LoadingWithoutScene();
  EXPECT_TRUE(first->loadingScreen->activeSelf());
  EXPECT_FALSE(later->loadingScreen->activeSelf());
  c.loader->LoadScene(1);
  c.world.step(1);
  // Three menus have been built by now; had each kept its own screen, there would be four roots
  // here instead of two.
  EXPECT_EQ(c.engine().appScene().roots().size(), 2u);  // the first screen and the advert overlay, no pile-up
}

TEST(Rewarded, IndexZeroAddsAThousandPerImpressionAndOneAddsNothing) {
  for (int index : {0, 1}) {
    Shell app;
    app.loader->StartWith(1);
    app.world.step(1);
    auto* rewarded = app.Find("Canvas/Menu")->GetComponent<shell::AdmobRewardedVideo>();
    rewarded->Index = index;
    for (int round = 0; round < 2; ++round) {
      app.Click("ShowRewardedVideo");
      app.world.run(AdService::kRewardedLength + 0.1);
      app.Click("CloseAd");
      app.world.step(1);
    }
    EXPECT_EQ(app.settings->GetInt(keys::kCash), index == 0 ? 2000 : 0);
    // Both indexes record two impressions, so with index 1 the adverts do play and it is the hook
    // that adds no cash.
    EXPECT_EQ(std::count(app.adRequests.begin(), app.adRequests.end(), "impression"), 2);
    if (index == 0) {
      EXPECT_EQ(app.Find("Canvas/Menu/Coins/Amount")->GetComponent<Text>()->text, "2000");
    }
  }
}

TEST(Rewarded, ClosingEarlyGrantsNothingAndAGoneTargetIsDroppedWithAWarning) {
  Shell app;
  app.loader->StartWith(1);
  app.world.step(1);
  app.Click("ShowRewardedVideo");
  // Past the point where the advert can be closed, but short of the full length that earns the
  // reward.
  app.world.run(AdService::kCloseAfter + 0.1);
  ASSERT_TRUE(app.Click("CloseAd"));
  app.world.run(3);
  EXPECT_EQ(app.settings->GetInt(keys::kCash), 0);

  app.Click("ShowRewardedVideo");
  app.loader->LoadScene("Slow");  // the menu and its rewarded hook are gone before the end
  app.world.run(AdService::kRewardedLength + 0.5);
  EXPECT_EQ(app.settings->GetInt(keys::kCash), 0);
  EXPECT_TRUE(app.world.HasLog("its AdmobRewardedVideo is gone: no reward", LogLevel::Warn));
}

// A small world with 0.1 s frames: a hidden panel and an AdBreak whose fields are set before any
// test runs time. The button is a child of the panel, so it shows and hides with it.
struct BreakCase {
  AppWorld app;
  shell::AdBreak* brk = nullptr;
  GameObject* panel = nullptr;
  explicit BreakCase(bool invokeHere) : app(SceneList{}, 0.1) {
    app.world.Build([&](Scene& s) {
      GameObject& canvas = s.CreateObject("Canvas");
      canvas.AddComponent<Canvas>();
      panel = &s.CreateObject("AdPanel", &canvas);
      panel->AddComponent<UiRect>();
      GameObject& button = s.CreateObject("ShowInterstitial", panel);
      button.AddComponent<UiRect>();
      panel->SetActive(false);
      GameObject& o = s.CreateObject("Breaks");
      brk = &o.AddComponent<shell::AdBreak>();
      brk->AdPanel = panel;
      brk->InvokeHere = invokeHere;
      button.AddComponent<Button>().onClick.Bind(*brk, "ShowInterstitial");
    });
  }
};

TEST(AdBreaks, EverySixtyThreeGameSecondsAndOnlyTheButtonResumes) {
  BreakCase c(true);
  // 62.9 s and then 0.2 s more bracket the 63 s mark with one 0.1 s frame on either side.
  c.app.world.run(62.9);
  EXPECT_FALSE(c.panel->activeSelf());
  c.app.world.run(0.2);
  EXPECT_TRUE(c.panel->activeSelf());
  EXPECT_EQ(c.app.engine().time().timeScale(), 0.0);
  c.app.world.run(200);  // the game stands still, and so does the next break
  EXPECT_EQ(c.app.engine().time().timeScale(), 0.0);
  ASSERT_TRUE(c.app.Click("ShowInterstitial"));
  EXPECT_FALSE(c.panel->activeSelf());
  EXPECT_EQ(c.app.engine().time().timeScale(), 1.0);
  EXPECT_THAT(c.app.adRequests, ::testing::ElementsAre("interstitial"));
  // Game time stood still while the panel was up, so the next break is due 63 s of game time after
  // the last one: still hidden at 62.8 s, shown by 63.1 s.
  c.app.world.run(62.8);
  EXPECT_FALSE(c.panel->activeSelf());
  c.app.world.run(0.3);
  EXPECT_TRUE(c.panel->activeSelf());
}

TEST(AdBreaks, OffWithoutInvokeHereAndNotDoubledByReEnabling) {
  {
    BreakCase c(false);
    c.app.world.run(200);
    EXPECT_FALSE(c.panel->activeSelf());
  }
  BreakCase c(true);
  c.app.world.run(10);
  c.brk->SetEnabled(false);
  c.brk->SetEnabled(true);  // the schedule starts again from here, once
  // A call left over from before the disabling would make this two.
  EXPECT_EQ(c.app.engine().scheduler().pendingCallCount(), 1u);
  // This run counts from the re-enabling at 10 s. The old schedule would have come due 53 s from
  // here and shown the panel too early.
  c.app.world.run(62.9);
  EXPECT_FALSE(c.panel->activeSelf());
  c.app.world.run(0.2);
  EXPECT_TRUE(c.panel->activeSelf());
}

TEST(Adverts, HooksDoNothingWithoutTheService) {
  // With no advert service in the engine the hooks must still be callable, and the frames below
  // must run with them in the scene.
  AppWorld app(SceneList{}, 1.0 / 60, /*ads=*/false);
  shell::skipvideo* skip = nullptr;
  shell::AdmobRewardedVideo* rewarded = nullptr;
  app.world.Build([&](Scene& s) {
    GameObject& o = s.CreateObject("Hooks");
    skip = &o.AddComponent<shell::skipvideo>();
    rewarded = &o.AddComponent<shell::AdmobRewardedVideo>();
    o.AddComponent<shell::BigBanner1>();
  });
  skip->SkipAd();
  rewarded->ShowRewardedVideo();
  app.world.step(2);
  EXPECT_EQ(app.settings->GetInt(keys::kCash), 0);
  EXPECT_TRUE(app.world.HasLog("Rewarded", LogLevel::Error));
}

}  // namespace
}  // namespace lw::test
