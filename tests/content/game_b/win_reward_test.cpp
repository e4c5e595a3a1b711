// The won level's reward line: the cash earned in the level and the new total, counting up
// from the starting total over a second and a half of real time once the win dialog shows.

#include "content/game_b/win_reward.h"
#include "content/scene_list.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

TEST(WinReward, CountsUpFromTheStartingTotalToTheNewOneOnceTheDialogShows) {
  AppWorld app(content::MakeSceneList(), 1.0 / 60.0, false);
  app.settings->SetInt("CashReward", 1000);
  GameObject* dialog = nullptr;
  Text* text = nullptr;
  app.world.Build([&](Scene& s) {
    GameObject& canvas = s.CreateObject("Dialogs");
    canvas.AddComponent<Canvas>();
    dialog = &s.CreateObject("LevelWinDialog", &canvas);
    dialog->AddComponent<UiRect>();
    GameObject& panel = s.CreateObject("Panel", dialog);
    panel.AddComponent<UiRect>();
    text = content::AddWinReward(s, canvas, *dialog, panel).text.get();
    dialog->SetActive(false);
  });
  app.world.step(2);
  app.settings->SetInt("CashReward", 1600);  // the level's pickups and its win
  EXPECT_EQ(text->text, "");                 // nothing while the dialog is hidden
  dialog->SetActive(true);
  app.world.step(1);
  EXPECT_EQ(text->text, "+0 CASH    TOTAL 1000");
  app.world.run(0.75);
  EXPECT_EQ(text->text, "+300 CASH    TOTAL 1300");
  app.world.run(1.0);
  EXPECT_EQ(text->text, "+600 CASH    TOTAL 1600");
}

TEST(WinReward, TheCaptionClampsItsShareAndANonNumberShowsTheEnd) {
  struct Case {
    int earned, start;
    double shown;
    const char* caption;
  };
  const Case cases[] = {
      {500, 2000, -1, "+0 CASH    TOTAL 2000"},
      {500, 2000, 0.5, "+250 CASH    TOTAL 2250"},
      {500, 2000, 7, "+500 CASH    TOTAL 2500"},
      {500, 2000, std::numeric_limits<double>::quiet_NaN(), "+500 CASH    TOTAL 2500"},
      {0, 0, 1, "+0 CASH    TOTAL 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(content::WinReward::Caption(c.earned, c.start, c.shown), c.caption) << c.shown;
}

}  // namespace
}  // namespace lw::test
