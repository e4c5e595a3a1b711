// The screen fader: real-time cover and uncover fades, requests that start from the current
// alpha, immediate fades, and an overlay that is hidden when clear and never takes pointers.

#include "platform/packages/screen_fader.h"
#include "platform/ui/ui.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

#include <limits>

namespace lw::test {
namespace {

constexpr double kDt = 1.0 / 60.0;

// Asks for a cover from inside a frame, the way game code does.
class CoverOnFrame : public Behaviour {
  LW_BEHAVIOUR(CoverOnFrame)
 public:
  uint64_t atFrame = 0;
  double seconds = 0.5;
  void OnFrame() override {
    if (time().frameCount() == atFrame) FaderOf(engine())->Cover(seconds);
  }
};

struct FaderFixture {
  TestWorld w{1, kDt};
  UiSystem* ui = nullptr;
  ScreenFader* fader = nullptr;
  Button* button = nullptr;

  FaderFixture() {
    ui = &w.engine().AddSubsystem(std::make_unique<UiSystem>(w.engine()));
    fader = &w.engine().AddSubsystem(std::make_unique<ScreenFader>(w.engine()));
    w.Build([this](Scene& s) {
      GameObject& c = s.CreateObject("Hud");
      c.AddComponent<Canvas>().sortOrder = 10;
      c.AddComponent<UiRect>();
      GameObject& b = s.CreateObject("Pause", &c);
      b.AddComponent<UiRect>().Stretch();
      button = &b.AddComponent<Button>();
    });
    w.step(1);
  }
  double alpha() const { return fader->alpha(); }
  bool overlayShown() const { return fader->overlay() && fader->overlay()->activeInHierarchy(); }
};

TEST(Fader, CoverReachesFullAlphaAfterItsRealTimeWhateverTheTimeScale) {
  for (double scale : {1.0, 0.0, 3.0}) {
    SCOPED_TRACE(scale);
    FaderFixture f;
    f.w.engine().time().SetTimeScale(scale);
    const double gameStart = f.w.engine().time().gameTime();
    f.fader->Cover(0.5);
    EXPECT_TRUE(f.fader->covering());
    EXPECT_FALSE(f.overlayShown());  // still clear
    f.w.step(1);
    EXPECT_TRUE(f.overlayShown());
    f.w.step(14);
    EXPECT_NEAR(f.alpha(), 0.5, 1e-9);
    f.w.step(14);
    EXPECT_LT(f.alpha(), 1);
    EXPECT_FALSE(f.fader->covered());
    f.w.step(1);  // 30 frames: 0.5 s of real time
    EXPECT_EQ(f.alpha(), 1);
    EXPECT_TRUE(f.fader->covered());
    EXPECT_FALSE(f.fader->covering());
    EXPECT_NEAR(f.w.engine().time().gameTime() - gameStart, 0.5 * scale, 1e-9);  // game time went its own way
    Image* img = f.fader->overlay()->GetComponentInChildren<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->color, kBlack);
  }
}

TEST(Fader, UncoverFadesBackAndHidesTheOverlayAtZero) {
  FaderFixture f;
  EXPECT_EQ(f.fader->overlay(), nullptr);  // nothing built before the first cover
  EXPECT_TRUE(f.fader->uncovered());
  const Color red{1, 0, 0, 1};
  f.fader->Cover(0, red);
  f.fader->Uncover(1);
  EXPECT_TRUE(f.fader->uncovering());
  f.w.step(30);
  EXPECT_NEAR(f.alpha(), 0.5, 1e-9);
  Image* img = f.fader->overlay()->GetComponentInChildren<Image>();
  EXPECT_FLOAT_EQ(img->color.r, 1);  // keeps the cover's colour
  EXPECT_FLOAT_EQ(img->color.a, 0.5f);
  EXPECT_TRUE(f.overlayShown());
  f.w.step(29);
  EXPECT_GT(f.alpha(), 0);
  EXPECT_TRUE(f.overlayShown());
  f.w.step(1);
  EXPECT_EQ(f.alpha(), 0);
  EXPECT_TRUE(f.fader->uncovered());
  EXPECT_FALSE(f.overlayShown());
  EXPECT_FALSE(f.fader->overlay()->activeSelf());
}

TEST(Fader, ANewRequestStartsFromTheCurrentAlphaAndTakesItsFullTime) {
  FaderFixture f;
  f.fader->Cover(1);
  f.w.step(30);
  ASSERT_NEAR(f.alpha(), 0.5, 1e-9);
  f.fader->Uncover(1);  // 0.5 -> 0 over a whole second
  f.w.step(30);
  EXPECT_NEAR(f.alpha(), 0.25, 1e-9);
  f.fader->Cover(0.5);  // 0.25 -> 1 over half a second
  f.w.step(15);
  EXPECT_NEAR(f.alpha(), 0.625, 1e-9);
  f.w.step(15);
  EXPECT_TRUE(f.fader->covered());
  f.fader->Cover(2);  // already there: nothing to fade
  EXPECT_TRUE(f.fader->covered());
}

TEST(Fader, ZeroNegativeOrBadTimesJumpAtOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double seconds;
    size_t warnings;
  } cases[] = {{0, 0}, {-1, 0}, {nan, 2}, {std::numeric_limits<double>::infinity(), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    FaderFixture f;
    f.fader->Cover(c.seconds);
    EXPECT_TRUE(f.fader->covered());
    EXPECT_TRUE(f.overlayShown());
    f.w.step(1);
    EXPECT_EQ(f.alpha(), 1);
    f.fader->Uncover(c.seconds);
    EXPECT_TRUE(f.fader->uncovered());
    EXPECT_FALSE(f.overlayShown());
    EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), c.warnings);
  }
}

TEST(Fader, ARequestInsideAFrameCountsFromTheNextFrame) {
  FaderFixture f;
  f.w.Build([](Scene& s) { s.CreateObject("Gate").AddComponent<CoverOnFrame>().atFrame = 5; });
  while (f.w.engine().time().frameCount() < 5) f.w.step(1);
  EXPECT_TRUE(f.fader->covering());
  EXPECT_EQ(f.alpha(), 0);
  f.w.step(29);
  EXPECT_LT(f.alpha(), 1);
  f.w.step(1);
  EXPECT_TRUE(f.fader->covered());
}

TEST(Fader, TheOverlaySitsAboveTheGameUiButTakesNoPointers) {
  FaderFixture f;
  f.fader->Cover(0);
  f.w.step(1);
  std::vector<Canvas*> order = f.ui->CanvasesInOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(&order.back()->gameObject(), f.fader->overlay());
  EXPECT_LT(order.back()->sortOrder, 1000);  // the adverts stay on top
  EXPECT_EQ(f.ui->HitTest({640, 360}), f.button);
  EXPECT_TRUE(f.button->Click());
  EXPECT_EQ(&f.fader->overlay()->scene(), &f.w.engine().appScene());  // survives scene loads
}

TEST(Fader, BuildsItsOverlayAgainWhenItWasDestroyed) {
  FaderFixture f;
  f.fader->Cover(0);
  GameObject* first = f.fader->overlay();
  f.w.engine().Destroy(first);
  f.w.step(1);  // gone at the end of the frame, back before the next
  ASSERT_NE(f.fader->overlay(), nullptr);
  EXPECT_TRUE(f.overlayShown());
  EXPECT_EQ(f.fader->overlay()->GetComponentInChildren<Image>()->color, kBlack);
  f.fader->Uncover(0);
  EXPECT_FALSE(f.overlayShown());
  EXPECT_EQ(f.w.engine().appScene().roots().size(), 1u);  // one overlay, not a pile of them
  EXPECT_EQ(f.w.CountLogs(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lw::test
