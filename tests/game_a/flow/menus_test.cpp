// Game A's menu scene and its splash scene's timed hand-over.

#include "game_a/flow/main_menu.h"
#include "game_a/flow/start_next_scene.h"
#include "platform/services/url_opener.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::KAVO_MainMenu;
using game_a::KAVO_StartNextScene;

// The order of these entries matters. The splash names its successor by position, and counted from
// zero position 2 is the main menu, so a scene inserted before it would change where the splash
// leads.
SceneList MenuScenes() {
  SceneList list;
  list.Add("Splash", [](Scene& s) { s.CreateObject("Splash").AddComponent<KAVO_StartNextScene>().mNextScene = 2; });
  list.Add("KAVO_GamePlay", [](Scene& s) { s.CreateObject("Game"); });
  list.Add("KAVO_Main Menu", [](Scene& s) {
    GameObject& menu = s.CreateObject("Menu");
    menu.AddComponent<AudioSource>().playOnEnable = false;
    auto& m = menu.AddComponent<KAVO_MainMenu>();
    GameObject& dialog = s.CreateObject("Loading");
    m.loadingSlider = &s.CreateObject("Bar", &dialog).AddComponent<Slider>();
    // The slider sits under the dialog, so it appears and vanishes with it. Starting the dialog
    // inactive means the later activeSelf check proves that the Play press opened it.
    dialog.SetActive(false);
    m.LoadingDailog = &dialog;
    m.moreGamesLink = "https://example.test/games";
    m.rateUsLink = "https://example.test/app";
  });
  return list;
}

TEST(KavoMainMenu, PlayFillsTheBarThenLoadsTheGameThreeRealSecondsLater) {
  AppWorld app(MenuScenes(), 0.02);
  std::vector<std::string> opened;
  auto& opener = app.engine().AddSubsystem(std::make_unique<UrlOpener>(app.engine(), false));
  opener.onOpen = [&](const std::string& url) { opened.push_back(url); };
  app.loader->StartWith("KAVO_Main Menu");
  app.world.step(2);
  EXPECT_THAT(app.analyticsEvents, ::testing::ElementsAre("KAVO_Main Menu"));
  EXPECT_TRUE(app.engine().screenNeverSleeps());

  KAVO_MainMenu& m = *app.Find("Menu")->GetComponent<KAVO_MainMenu>();
  m.MoreGamesButton();
  m.RateUsButton();
  EXPECT_THAT(opened, ::testing::ElementsAre("https://example.test/games", "https://example.test/app"));

  // Forget the load that StartWith recorded, so the counts below cover just what Play causes.
  app.loads.clear();
  const double pressed = app.engine().time().realTime();
  m.PlayButton();
  m.PlayButton();  // a second press does not start a second load
  EXPECT_TRUE(app.Find("Loading")->activeSelf());
  // The bar fills over three seconds, so 1.5 s gives 0.5. By 3.1 s the dialog is closed with no
  // load yet, and by 6.1 s the load has been made.
  app.world.run(1.5);
  EXPECT_NEAR(m.loadingSlider->value, 0.5, 0.02);
  app.world.run(1.6);
  EXPECT_FALSE(app.Find("Loading")->activeSelf());
  EXPECT_TRUE(app.loads.empty());
  app.world.run(3.0);
  ASSERT_EQ(app.loads.size(), 1u);
  EXPECT_EQ(app.loads[0].target, "KAVO_GamePlay");
  EXPECT_NEAR(app.loads[0].realTime - pressed, 6.0, 0.05);
  EXPECT_THAT(app.adRequests, ::testing::Contains(std::string("banner")));
}

TEST(KavoSplash, LoadsItsNextSceneByPositionAfterItsRealSeconds) {
  AppWorld app(MenuScenes(), 0.02);
  app.loader->StartWith("Splash");
  app.world.step(1);
  app.loads.clear();
  app.engine().time().SetTimeScale(0);  // real time, not game time
  // The two runs bracket six seconds: nothing at 5.9, one load by 6.1. With the time scale at 0, a
  // wait counted in game time would not end.
  app.world.run(5.9);
  EXPECT_TRUE(app.loads.empty());
  app.world.run(0.2);
  ASSERT_EQ(app.loads.size(), 1u);
  EXPECT_EQ(app.loads[0].target, "2");
}

}  // namespace
}  // namespace lw::test
