// The menus of the shell and both games on phone and desktop shapes, with and without the
// banner: every control lies inside the safe area, no two controls overlap, and every text fits
// its box (by a generous glyph-width estimate, since headless runs have no font). A tap through
// a loading dialog reaches nothing behind it.

#include "content/scene_list.h"
#include "platform/input/input.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace lw::test {
namespace {

struct Shape {
  double w, h;
  bool banner;
};
constexpr Shape kShapes[] = {
    {720, 1600, false}, {720, 1600, true},  {1080, 1920, false}, {1080, 1920, true},
    {1280, 720, false}, {1280, 720, true},  {2560, 1080, false}, {2560, 1080, true},
};

// A screen and, optionally, a control to press first that opens the part to check.
struct Screen {
  const char* scene;
  const char* open;        // clicked before the check ("" for none)
  const char* onlyCanvas;  // checks only this canvas's widgets ("" for every canvas)
};
constexpr Screen kScreens[] = {
    {content::kConsentGateScene, "", ""},
    {content::kContainerScene, "", ""},
    {content::kContainerScene, "OpenSettings", "SettingsCanvas"},
    {content::kGameBMainScene, "", ""},
    {content::kGameBMainScene, "ShowScreens", ""},
    {content::kGameBLevelSelectionScene, "", ""},
    {content::kGameAMenuScene, "", ""},
};

bool Inside(const Rect& r, const Rect& area) {
  constexpr double e = 0.5;
  return r.x >= area.x - e && r.y >= area.y - e && r.x + r.w <= area.x + area.w + e && r.y + r.h <= area.y + area.h + e;
}

double Overlap(const Rect& a, const Rect& b) {
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Lines the text takes when wrapped at `width` pixels with glyphs `glyph` pixels wide; 0 when a
// single word is wider than the box.
int WrappedLines(const std::string& text, double width, double glyph) {
  int lines = 0;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    ++lines;
    std::istringstream words(paragraph);
    std::string word;
    double x = 0;
    while (words >> word) {
      const double ww = static_cast<double>(word.size()) * glyph;
      if (ww > width) return 0;
      const double need = x > 0 ? x + glyph + ww : ww;
      if (need > width) {
        ++lines;
        x = ww;
      } else {
        x = need;
      }
    }
  }
  return std::max(lines, 1);
}

bool IsAncestor(const GameObject& a, const GameObject& b) {
  for (const GameObject* p = b.parent(); p; p = p->parent())
    if (p == &a) return true;
  return false;
}

template <class T>
void Collect(GameObject& o, std::vector<T*>& out) {
  if (!o.activeInHierarchy()) return;
  if (T* t = o.GetComponent<T>(); t && t->shown()) out.push_back(t);
  for (const auto& c : o.children())
    if (c) Collect(*c, out);
}

class ScreenLayout : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreenLayout, ControlsInTheSafeAreaApartAndTextsWhole) {
  const Screen& screen = GetParam();
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(::testing::Message() << screen.scene << " " << screen.open << " at " << shape.w << " x " << shape.h
                                      << (shape.banner ? " with the banner" : ""));
    // Built on the default screen, then turned to the shape: the layouts follow a rotation.
    AppWorld app(content::MakeSceneList());
    app.loader->StartWith(screen.scene);
    app.world.step(2);
    app.services.input->SetScreenSize({shape.w, shape.h});
    if (shape.banner) app.ads->ShowBanner();
    if (*screen.open) {
      ASSERT_TRUE(app.Click(screen.open));
    }
    app.world.step(2);
    const Rect safe = app.services.ui->SafeArea();
    if (shape.banner) {
      ASSERT_GT(app.services.ui->reservedBottom(), 40);
    }

    std::vector<PointerTarget*> targets;
    std::vector<Text*> texts;
    for (Canvas* c : app.services.ui->CanvasesInOrder()) {
      if (!c->shown() || !c->avoidsReserved) continue;  // the advert overlay is the banner itself
      if (*screen.onlyCanvas && c->gameObject().name() != screen.onlyCanvas) continue;
      Collect(c->gameObject(), targets);
      Collect(c->gameObject(), texts);
    }
    std::erase_if(targets, [](PointerTarget* t) { return !t->interactable || dynamic_cast<InputBlocker*>(t) != nullptr; });
    ASSERT_FALSE(targets.empty());
    for (PointerTarget* t : targets) {
      const Rect r = t->screenRect();
      EXPECT_TRUE(Inside(r, safe)) << t->gameObject().Path() << " at " << r.x << ", " << r.y << " size " << r.w
                                   << " x " << r.h;
      for (PointerTarget* u : targets) {
        if (u <= t || IsAncestor(t->gameObject(), u->gameObject()) || IsAncestor(u->gameObject(), t->gameObject()))
          continue;
        EXPECT_LT(Overlap(r, u->screenRect()), 1.0) << t->gameObject().Path() << " overlaps " << u->gameObject().Path();
      }
    }
    for (Text* t : texts) {
      if (t->text.empty()) continue;
      const Canvas* c = t->rect() ? t->rect()->canvas() : nullptr;
      ASSERT_NE(c, nullptr);
      const double size = t->fontSize * c->ScaleFactor();
      const Rect r = t->screenRect();
      const int lines = WrappedLines(t->text, r.w, size * (t->bold ? 0.58 : 0.54));
      const std::string where = t->gameObject().Path() + " \"" + t->text + "\"";
      EXPECT_GT(lines, 0) << where << ": a word is wider than its box";
      EXPECT_LE(lines * size * 1.12, r.h + 1) << where << ": " << lines << " lines in " << r.h << " px";
      EXPECT_TRUE(Inside(r, c->area())) << where << " runs off the screen";
    }
  }
}

std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
  std::string name = std::string(info.param.scene) + info.param.open;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

INSTANTIATE_TEST_SUITE_P(Menus, ScreenLayout, ::testing::ValuesIn(kScreens), ScreenName);

// A pointer tap lands where the player's finger does, on whatever is drawn on top; a script's
// click would reach the button whatever covers it.
TEST(LoadingDialog, APointerTapOnAButtonUnderItDoesNothingAndItsBarFills) {
  struct Case {
    const char* scene;
    const char* opens;   // clicked: shows the loading dialog
    const char* dialog;  // path of the dialog
    const char* under;   // a button behind the dialog
  };
  const Case cases[] = {
      {content::kContainerScene, "kavoGame", "Canvas/Menu/LoadingScreen", "OpenSettings"},
      {content::kGameBLevelSelectionScene, "SelectLevel1", "Canvas/LoadingDialog", "BackToMenu"},
      {content::kGameBMainScene, "PlayButton", "Canvas/QuickPlayLoading", "Main"},
      {content::kGameBMainScene, "PlayButton", "Canvas/QuickPlayLoading", "OpenSettings"},
      {content::kGameAMenuScene, "PlayButton", "Canvas/LoadingDialog", "BackToContainer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scene << ": " << c.under << " under " << c.dialog);
    AppWorld app(content::MakeSceneList(), 1.0 / 60.0, false);
    app.loader->StartWith(c.scene);
    app.world.step(2);
    Button* under = app.services.ui->FindClickable(c.under);
    ASSERT_NE(under, nullptr);
    int clicks = 0;
    under->onClick.Add([&clicks] { ++clicks; });
    const Vec2 at = under->screenRect().center();
    ASSERT_EQ(app.services.ui->HitTest(at), under);  // reachable before the dialog shows
    ASSERT_TRUE(app.Click(c.opens));
    app.world.step(5);
    GameObject* dialog = app.Find(c.dialog);
    ASSERT_TRUE(dialog && dialog->activeInHierarchy());
    app.services.ui->PointerDown(0, at);
    app.world.step(1);
    app.services.ui->PointerUp(0, at);
    app.world.step(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(under->pressed());
    // The bar has moved on from empty and is not yet full a few frames in.
    GameObject* bar = dialog->FindChild("Bar");
    GameObject* fillObject = bar ? bar->FindChild("Fill") : nullptr;
    if (Image* fill = fillObject ? fillObject->GetComponent<Image>() : nullptr) {
      EXPECT_GT(fill->fill(), 0.0);
      EXPECT_LT(fill->fill(), 1.0);
    }
  }
}

}  // namespace
}  // namespace lw::test

namespace lw::test {
namespace {

TEST(LevelSelection, ATapOnALockedLevelShakesItAndSaysWhichWinOpensIt) {
  AppWorld app(content::MakeSceneList(), 1.0 / 60.0, false);
  app.settings->SetInt("LevelSelected", 1);  // levels 1 and 2 open
  app.loader->StartWith(content::kGameBLevelSelectionScene);
  app.world.step(2);
  EXPECT_FALSE(app.Find("Canvas/Levels/SelectLevel2/Lock")->activeInHierarchy());
  ASSERT_TRUE(app.Find("Canvas/Levels/SelectLevel3/Lock")->activeInHierarchy());
  GameObject& third = *app.Find("Canvas/Levels/SelectLevel3");
  const Rect still = third.GetComponent<Button>()->screenRect();
  const Vec2 at = still.center();
  app.services.ui->PointerDown(0, at);
  app.world.step(1);
  app.services.ui->PointerUp(0, at);
  double moved = 0;
  for (int i = 0; i < 12; ++i) {
    app.world.step(1);
    moved = std::max(moved, std::abs(third.GetComponent<Button>()->screenRect().x - still.x));
  }
  EXPECT_GT(moved, 2);
  EXPECT_EQ(app.Find("Canvas/LockedHint")->GetComponent<Text>()->text, "Win level 2 to open level 3");
  EXPECT_FALSE(app.Find("Canvas/LoadingDialog")->activeInHierarchy());  // nothing loads
  app.world.run(1);
  EXPECT_EQ(third.GetComponent<Button>()->screenRect(), still);  // and it settles back
}

}  // namespace
}  // namespace lw::test
