// Going back on the real scenes: Escape, the pad's Start and Back pause gameplay in both games and
// resume it, close the settings screen and dialogs first, and go back one screen in the menus.

#include "content/scene_list.h"
#include "game_a/flow/game_manager.h"
#include "game_b/flow/game_manager.h"
#include "shell/loading_screen.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

struct App : AppWorld {
  explicit App(const char* scene) : AppWorld(content::MakeSceneList()) {
    services.input->LoadDefaultBindings();
    loader->StartWith(scene);
    world.step(1);
  }
  ~App() { shell::LoadingScreenScript::Instance = nullptr; }
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  void Tap(const char* key) {
    services.input->FeedKey(key, true);
    world.step(1);
    services.input->FeedKey(key, false);
    world.step(1);
  }
  template <class F>
  bool RunUntil(F done, double seconds) {
    const double end = engine().time().realTime() + seconds;
    while (!done() && engine().time().realTime() < end) world.step(1);
    return done();
  }
  bool Loaded(const std::string& scene) const {
    for (const auto& l : loads)
      if (l.target == scene) return true;
    return false;
  }
};

TEST(CancelInGameplay, EscapeStartAndBackPauseBothGamesAndPressedAgainResume) {
  struct Case {
    const char* name;
    const char* scene;
    const char* pause;  // the pause dialog's path
    const char* key;
  };
  const Case cases[] = {
      {"game B, Escape", content::kGameBGamePlayScene, "Dialogs/PauseDialog", "Escape"},
      {"game B, Start", content::kGameBGamePlayScene, "Dialogs/PauseDialog", "Joystick Button 7"},
      {"game A, Escape", content::kGameAGamePlayScene, "Dialogs/Pause", "Escape"},
      {"game A, Back", content::kGameAGamePlayScene, "Dialogs/Pause", "Back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app(c.scene);
    if (std::string(c.scene) == content::kGameBGamePlayScene) {
      // Past the opening: the mission text is read and its dialog closed.
      ASSERT_TRUE(app.RunUntil([&] { return app.Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog"); }, 30));
      EXPECT_FALSE(app.Shown(c.pause));
      app.Tap(c.key);  // a shown dialog that Cancel leaves alone: nothing happens
      EXPECT_FALSE(app.Shown(c.pause));
      ASSERT_TRUE(app.Click("DisableMissionDialog"));
      app.world.step(1);
    } else {
      // Past the intro story, its four pages and the help, as a first run shows them.
      ASSERT_TRUE(app.RunUntil([&] { return app.Shown("Dialogs/Story/Panel/CloseStoryDialog"); }, 25));
      for (int page = 0; page < 4; ++page) ASSERT_TRUE(app.Click("CloseStoryDialog"));
      ASSERT_TRUE(app.Click("HelpOk"));
      app.world.step(60);
    }
    app.Tap(c.key);
    EXPECT_TRUE(app.Shown(c.pause));
    EXPECT_EQ(app.engine().time().timeScale(), 0);
    // The settings from the pause dialog; Cancel closes them first and the game stays paused.
    ASSERT_TRUE(app.Click("OpenSettings"));
    app.world.step(1);
    EXPECT_TRUE(app.Shown("SettingsCanvas/Settings"));
    app.Tap(c.key);
    EXPECT_FALSE(app.Shown("SettingsCanvas/Settings"));
    EXPECT_TRUE(app.Shown(c.pause));
    app.Tap(c.key);
    EXPECT_FALSE(app.Shown(c.pause));
    EXPECT_EQ(app.engine().time().timeScale(), 1);
  }
}

TEST(CancelInMenus, GoesBackOneScreen) {
  {
    SCOPED_TRACE("game B's showroom, then its main screen, then the container");
    App app(content::kGameBMainScene);
    ASSERT_TRUE(app.Click("ShowScreens"));
    app.world.step(1);
    ASSERT_TRUE(app.Shown("Canvas/PlayerSelectionScreen"));
    app.Tap("Escape");
    EXPECT_FALSE(app.Shown("Canvas/PlayerSelectionScreen"));
    EXPECT_TRUE(app.Shown("Canvas/MainScreen"));
    app.Tap("Escape");
    EXPECT_TRUE(app.RunUntil([&] { return app.Loaded(content::kContainerScene); }, 10));
  }
  {
    SCOPED_TRACE("game B's level selection");
    App app(content::kGameBLevelSelectionScene);
    app.Tap("Joystick Button 7");
    EXPECT_TRUE(app.RunUntil([&] { return app.Loaded(content::kGameBMainScene); }, 10));
  }
  {
    SCOPED_TRACE("game A's menu: back to the container, with time and sound restored");
    App app(content::kGameAMenuScene);
    app.engine().time().SetTimeScale(0);
    app.Tap("Escape");
    EXPECT_TRUE(app.RunUntil([&] { return app.Loaded(content::kContainerScene); }, 10));
    EXPECT_EQ(app.engine().time().timeScale(), 1);
  }
  {
    SCOPED_TRACE("the container menu's settings screen closes first");
    App app(content::kContainerScene);
    ASSERT_TRUE(app.Click("OpenSettings"));
    app.world.step(1);
    app.Tap("Escape");
    EXPECT_FALSE(app.Shown("SettingsCanvas/Settings"));
    EXPECT_FALSE(app.Shown("QuitCanvas/QuitDialog"));
    app.Tap("Escape");
    EXPECT_TRUE(app.Shown("QuitCanvas/QuitDialog"));
  }
}

}  // namespace
}  // namespace lw::test
