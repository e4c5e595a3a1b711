// UI widgets: layout, hit-testing and click delivery (handlers rebinding themselves), display
// hiding, held controls; presses, clicks and typed texts without allocating.

#include "platform/ui/ui.h"
#include "support/allocation_count.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace lw::test {
namespace {

// Places buttons, text and drag areas on canvases in a headless world, then checks where their
// boxes land, which widget a pointer reaches and what pressing, typing and hiding report. Each
// test builds its own fixture: two canvases, with two overlapping buttons and a label on the lower
// one and a single button on the upper. Events are recorded twice over, by the handler each button
// gets (into rec) and by the listeners set on the UI system (into clicks, shown and texts). Tests
// change widgets directly, and step the world first where the result is only expected after a
// frame.
struct UiFixture {
  Recorder rec;
  TestWorld w;
  UiSystem* ui = nullptr;
  Canvas* canvas = nullptr;
  Canvas* top = nullptr;
  std::vector<std::string> clicks, shown, texts;

  UiFixture() {
    // The engine takes ownership of the UI system here; ui is only a borrowed pointer, valid while
    // w's engine keeps the subsystem.
    ui = &w.engine().AddSubsystem(std::make_unique<UiSystem>(w.engine()));
    // The three listeners and the button handlers capture this, so a fixture must stay where it
    // was constructed; copying or moving one would leave them writing to the old object.
    ui->onClick = [this](GameObject& o) { clicks.push_back(o.Path()); };
    ui->onShownChanged = [this](GameObject& o, bool s) { shown.push_back(o.Path() + (s ? " on" : " off")); };
    ui->onTextChanged = [this](GameObject& o, const std::string& t) { texts.push_back(o.name() + "=" + t); };
    w.Build([this](Scene& s) {
      GameObject& c = s.CreateObject("Canvas");
      canvas = &c.AddComponent<Canvas>();
      // On the 1280 x 720 screen Back covers x 440 to 840 and y 260 to 460, and Small covers x 590
      // to 690 and y 335 to 385. Small therefore lies wholly inside Back, and the points used by
      // the hit tests depend on that.
      AddButton(s, c, "Back", {0.5, 0.5}, {0, 0}, {400, 200});
      AddButton(s, c, "Small", {0.5, 0.5}, {0, 0}, {100, 50});  // later in the tree: on top of Back
      GameObject& t = s.CreateObject("Top");
      top = &t.AddComponent<Canvas>();
      top->sortOrder = 5;
      AddButton(s, t, "Corner", {0, 0}, {50, 50}, {100, 100});
      GameObject& label = s.CreateObject("Label", &c);
      label.AddComponent<UiRect>();
      label.AddComponent<Text>().text = "hello";
    });
  }
  // For the anchors used here, pos places the matching point of the box: with {0.5, 0.5} it is the
  // centre's offset from the canvas centre, with {0, 0} the bottom left corner's offset from the
  // canvas corner. So Corner ends up at {50, 50, 100, 100}.
  Button& AddButton(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject& o = s.CreateObject(name, &parent);
    o.AddComponent<UiRect>().Place(anchor, pos, size);
    Button& b = o.AddComponent<Button>();
    // The handler keeps the name pointer, not a copy of the text, so name must outlive the button;
    // the callers pass string literals.
    b.onClick.Add([this, name] { rec.Add(std::string("clicked ") + name); });
    return b;
  }
  // Find's result is dereferenced at once, so the path must name an object that is in the scene.
  Button* button(const char* path) { return w.scene().Find(path)->GetComponent<Button>(); }
};

// The size is scaled first and the box is then laid out around the pivot, which stays at (640,
// 360). Half of 200 is 100: with pivot x 0.5 the box starts at 640 - 50 = 590, with pivot x 0 it
// starts at 640.
TEST(Ui, AnObjectsOwnScaleResizesItsBoxAboutThePivot) {
  struct Case {
    const char* name;
    Vec3 scale;
    Vec2 pivot;
    Rect box;
  };
  // A 200 x 100 box with its pivot at the screen's centre (640, 360).
  const Case cases[] = {
      {"unscaled", {1, 1, 1}, {0.5, 0.5}, {540, 310, 200, 100}},
      {"half wide about the middle", {0.5, 1, 1}, {0.5, 0.5}, {590, 310, 100, 100}},
      {"half wide from the left edge", {0.5, 1, 1}, {0, 0.5}, {640, 310, 100, 100}},
      {"zero wide", {0, 1, 1}, {0, 0.5}, {640, 310, 0, 100}},
      {"twice as tall from the bottom", {1, 2, 1}, {0.5, 0}, {540, 360, 200, 200}},
      {"a negative scale is no box", {-1, 1, 1}, {0, 0.5}, {640, 310, 0, 100}},
      {"a scale that is not a number counts as 1", {std::numeric_limits<double>::quiet_NaN(), 1, 1}, {0, 0.5},
       {640, 310, 200, 100}},
  };
  UiFixture f;
  GameObject& o = f.w.scene().CreateObject("Gauge", f.w.scene().Find("Canvas"));
  UiRect& r = o.AddComponent<UiRect>();
  // Only the size is set. The expected boxes rely on a new rect being anchored to the middle of
  // its canvas with no offset.
  r.sizeDelta = {200, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One object serves all rows, so each row must set both pivot and scale, or it would inherit
    // them from the row before.
    r.pivot = c.pivot;
    o.transform().SetLocalScale(c.scale);
    EXPECT_EQ(r.ScreenRect(), c.box);
  }
}

TEST(Ui, LayoutPlacesBoxesAgainstAnchorsPivotAndTheCanvasScale) {
  UiFixture f;  // headless screen 1280 x 720 at the reference resolution: scale 1
  EXPECT_EQ(f.button("Canvas/Back")->screenRect(), (Rect{440, 260, 400, 200}));
  EXPECT_EQ(f.button("Top/Corner")->screenRect(), (Rect{50, 50, 100, 100}));
  GameObject& stretched = f.w.scene().CreateObject("Panel", f.w.scene().Find("Canvas"));
  UiRect& r = stretched.AddComponent<UiRect>();
  // The margins run left, bottom, right, top: the width is 1280 - 10 - 30 = 1240 and the height
  // 720 - 20 - 40 = 660.
  r.Stretch(10, 20, 30, 40);
  EXPECT_EQ(r.ScreenRect(), (Rect{10, 20, 1240, 660}));
  // Both axes give the same ratio, 1280 / 640 and 720 / 360, so the factor is 2 however the two
  // are combined. Small becomes 200 x 100 around the same centre and starts at 640 - 100 = 540.
  f.canvas->referenceResolution = {640, 360};  // everything twice as big
  EXPECT_DOUBLE_EQ(f.canvas->ScaleFactor(), 2.0);
  EXPECT_EQ(f.button("Canvas/Small")->screenRect(), (Rect{540, 310, 200, 100}));
}

TEST(Ui, ThePlayersUiScaleGrowsEveryCanvasAboutItsAnchors) {
  struct Case {
    const char* name;
    double scale;
    double expected;  // the scale kept
    Rect small;       // 100 x 50 in the middle
    Rect corner;      // 100 x 100 at (50, 50) from the bottom left
  };
  // Offsets from the anchor grow along with sizes. At 1.5 Corner moves from 50 to 75 and becomes
  // 150 wide, while Small, with no offset, stays centred: 640 - 75 = 565 and 360 - 37.5 = 322.5.
  const Case cases[] = {
      {"untouched", 1, 1, {590, 335, 100, 50}, {50, 50, 100, 100}},
      {"one and a half", 1.5, 1.5, {565, 322.5, 150, 75}, {75, 75, 150, 150}},
      {"clamped to 2", 9, 2, {540, 310, 200, 100}, {100, 100, 200, 200}},
      {"clamped to a half", 0.1, 0.5, {615, 347.5, 50, 25}, {25, 25, 50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture f;
    f.ui->SetUserScale(c.scale);
    EXPECT_EQ(f.ui->userScale(), c.expected);
    EXPECT_EQ(f.button("Canvas/Small")->screenRect(), c.small);
    EXPECT_EQ(f.button("Top/Corner")->screenRect(), c.corner);
    // What is drawn is what is hit.
    EXPECT_EQ(f.ui->HitTest({c.corner.x + 1, c.corner.y + 1})->name(), "Corner");
  }
  UiFixture f;
  // A valid scale other than 1 is set first, so that ignoring the infinity can be told apart from
  // falling back to the default.
  f.ui->SetUserScale(1.25);
  f.ui->SetUserScale(std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.ui->userScale(), 1.25);
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 1u);
}

TEST(Ui, PointerEventsGoToTheTopmostShownInteractableWidget) {
  UiFixture f;
  struct Case {
    Vec2 at;
    const char* expect;  // nullptr: nothing under the pointer
  };
  const Case cases[] = {
      {{640, 360}, "Small"},   // both Back and Small: Small is later in the tree
      {{460, 280}, "Back"},    // only Back
      {{100, 100}, "Corner"},  // the top canvas
      {{5, 5}, nullptr},
  };
  for (const auto& c : cases) {
    PointerTarget* t = f.ui->HitTest(c.at);
    EXPECT_EQ(t ? t->name() : std::string("none"), c.expect ? c.expect : "none") << c.at.x << "," << c.at.y;
  }
  // The same point is peeled layer by layer. A button that is not interactable lets the pointer
  // through to Back instead of swallowing it, and hiding Back leaves nothing to hit.
  f.button("Canvas/Small")->interactable = false;
  EXPECT_EQ(f.ui->HitTest({640, 360})->name(), "Back");
  f.w.scene().Find("Canvas/Back")->SetActive(false);
  EXPECT_EQ(f.ui->HitTest({640, 360}), nullptr);
  f.canvas->targetDisplay = 1;  // a hidden canvas takes nothing
  EXPECT_EQ(f.ui->HitTest({640, 360}), nullptr);
}

TEST(Ui, TiedCanvasesStackInCreationOrderAndPressesAndTypingAllocateNothingOnceWarm) {
  // Without the counting allocator every count would be zero and the check below would pass
  // without measuring anything.
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  UiFixture f;
  // A canvas of the top one's sort order, made after it: drawn over it, so it takes the press.
  GameObject& tied = f.w.scene().CreateObject("Tied");
  tied.AddComponent<Canvas>().sortOrder = 5;
  GameObject& pad = f.w.scene().CreateObject("Pad", &tied);
  // The pad covers 80 to 180 on both axes and Corner 50 to 150, so (100, 100) lies in both and
  // tests the tie, while (60, 60) lies only in Corner.
  pad.AddComponent<UiRect>().Place({0, 0}, {80, 80}, {100, 100});
  DragArea& area = pad.AddComponent<DragArea>();
  double dragged = 0;
  area.onDrag = [&dragged](const Vec2& d) { dragged += d.x; };
  ASSERT_EQ(f.ui->HitTest({100, 100}), &area);
  EXPECT_EQ(f.ui->HitTest({60, 60})->name(), "Corner");
  // The order runs from back to front: the lowest sort order first and, between equals, the later
  // canvas last, which is the one that takes the press.
  EXPECT_THAT(f.ui->CanvasesInOrder(), testing::ElementsAre(f.canvas, f.top, tied.GetComponent<Canvas>()));

  // The engine's part only: the fixture's text listener keeps every text it hears.
  f.ui->onTextChanged = nullptr;
  Text* label = f.w.scene().Find("Canvas/Label")->GetComponent<Text>();
  // The text grows from 5 to 155 characters. Reserving 200 keeps the string's own growth out of
  // the count.
  label->text.reserve(200);
  // One round is a press, a drag, a release, a typed character and a frame, so the step's handling
  // of the changed text is measured too.
  auto round = [&](int i) {
    f.ui->PointerDown(-1, {100, 100});
    f.ui->PointerMove(-1, {110.0 + i, 100});
    f.ui->PointerUp(-1, {110.0 + i, 100});
    label->text.push_back(static_cast<char>('a' + i % 26));
    f.w.step(1);
  };
  // Three uncounted rounds let buffers reach their working size before the measuring starts.
  for (int i = 0; i < 3; ++i) round(i);
  long allocations = 0;
  for (int i = 3; i < 150; ++i) {
    AllocationCount count;
    round(i);
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // The drags must really have arrived; a press that reached nothing could also allocate nothing.
  EXPECT_GT(dragged, 0);
  EXPECT_EQ(label->text.size(), std::string("hello").size() + 150);
}

TEST(Ui, AClickIsADownAndAnUpOverTheSameWidget) {
  UiFixture f;
  f.ui->PointerDown(-1, {640, 360});
  // The release point differs from the press point but is still inside Small, so small movements
  // do not spoil a click.
  f.ui->PointerUp(-1, {650, 365});
  f.ui->PointerDown(-1, {640, 360});
  f.ui->PointerMove(-1, {5, 5});
  f.ui->PointerUp(-1, {5, 5});  // dragged off: no click
  EXPECT_THAT(f.rec.events, ::testing::ElementsAre("clicked Small"));
  EXPECT_THAT(f.clicks, ::testing::ElementsAre("Canvas/Small"));
}

TEST(Ui, ClickByNameNeedsAShownClickableButton) {
  UiFixture f;
  // A button can be asked for by its bare name or by its path, as the next line does.
  EXPECT_TRUE(f.ui->ClickByName("Back"));
  EXPECT_TRUE(f.ui->ClickByName("Top/Corner"));
  EXPECT_FALSE(f.ui->ClickByName("Nobody"));
  EXPECT_FALSE(f.ui->ClickByName("Label"));  // not a button
  f.button("Canvas/Small")->interactable = false;
  EXPECT_FALSE(f.ui->ClickByName("Small"));
  // Corner was already clicked above while its canvas was shown, so its single entry in rec comes
  // from that call and not from this refused one.
  f.top->targetDisplay = 2;
  EXPECT_FALSE(f.ui->ClickByName("Corner"));
  EXPECT_THAT(f.rec.events, ::testing::ElementsAre("clicked Back", "clicked Corner"));
  EXPECT_TRUE(f.w.HasLog("click Small: the button is not clickable", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("click Corner: the button is hidden", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("click Nobody: no button of that name", LogLevel::Warn));
}

TEST(Ui, AControlHiddenWhileHeldReportsItsRelease) {
  UiFixture f;
  Button* small = f.button("Canvas/Small");
  small->onPress.Add([&] { f.rec.Add("press"); });
  small->onRelease.Add([&] { f.rec.Add("release"); });
  f.ui->PointerDown(3, {640, 360});
  EXPECT_TRUE(small->pressed());
  // Small is hidden with the pointer still down. The release is expected after one step, and the
  // exact event list also shows that hiding does not count as a click.
  f.w.scene().Find("Canvas/Small")->SetActive(false);
  f.w.step(1);
  EXPECT_FALSE(small->pressed());
  f.ui->PointerUp(3, {640, 360});  // the finger lifts later: nothing more
  EXPECT_THAT(f.rec.events, ::testing::ElementsAre("press", "release"));
}

TEST(Ui, TheTraceHearsShownChangesDisplayChangesAndFinalTexts) {
  UiFixture f;
  // This step takes in the scene as built. The exact lists below hold nothing about "hello" or
  // about objects being created, so only later changes are reported.
  f.w.step(1);
  f.w.scene().Find("Canvas/Back")->SetActive(false);
  f.w.scene().Find("Canvas/Back")->SetActive(true);
  f.w.scene().CreateObject("Loose").SetActive(false);  // not under a canvas: not UI
  // Hiding a canvas by its display is reported once, for the canvas itself; Corner beneath it gets
  // no entry.
  f.top->targetDisplay = 2;
  Text* label = f.w.scene().Find("Canvas/Label")->GetComponent<Text>();
  // Both writes fall between two steps, so only the last text is heard. The two SetActive calls
  // above also fall within one step, yet both are reported.
  label->text = "one";
  label->text = "two";
  f.w.step(1);
  f.top->targetDisplay = 3;  // still hidden: no news
  f.w.step(1);
  EXPECT_THAT(f.shown, ::testing::ElementsAre("Canvas/Back off", "Canvas/Back on", "Top off"));
  EXPECT_THAT(f.texts, ::testing::ElementsAre("Label=two"));
}

// A component whose Select can be bound to a button by name, because Describe registers it under
// that string. It keeps each argument it receives.
class Target : public Behaviour {
  LW_BEHAVIOUR(Target)
 public:
  std::vector<int> got;
  void Select(int i) { got.push_back(i); }
  static void Describe(ClassBuilder<Target>& c) { c.Op("Select", &Target::Select); }
};

TEST(Ui, BoundOperationsRunWithTheirArgumentAndAGoneTargetIsLogged) {
  UiFixture f;
  Target& t = f.w.scene().CreateObject("Logic").AddComponent<Target>();
  Button* b = f.button("Canvas/Back");
  b->onClick.Bind(t, "Select", 3);
  b->Click();
  EXPECT_THAT(t.got, ::testing::ElementsAre(3));
  f.w.engine().Destroy(&t.gameObject());
  f.w.step(1);
  // The target is destroyed by now and t must not be used any more. The click has to notice this
  // and log it instead of calling into the old object.
  b->Click();
  EXPECT_TRUE(f.w.HasLog("target Target is gone", LogLevel::Warn));
}

TEST(Ui, AClickRunsTheHandlersItBeganWithAndCopiesNothing) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  UiFixture f;
  Button* b = f.button("Canvas/Back");
  // The fixture's own handler builds a string and stores it, which would spoil the allocation
  // count further down.
  b->onClick.Clear();
  int first = 0, later = 0;
  // The second handler rebinds the event during the first click: that click still runs the
  // handlers it began with, the next one runs the new list.
  b->onClick.Add([&first] { ++first; });
  // This handler goes on reading its captures after Clear has emptied the list it belongs to, so
  // it relies on the running click keeping its handlers alive. The first click gives 1 + 10 = 11,
  // the second only raises later.
  b->onClick.Add([b, &later] {
    b->onClick.Clear();
    b->onClick.Add([&later] { ++later; });
  });
  b->onClick.Add([&first] { first += 10; });
  ASSERT_TRUE(b->Click());
  EXPECT_EQ(first, 11);
  EXPECT_EQ(later, 0);
  ASSERT_TRUE(b->Click());
  EXPECT_EQ(first, 11);
  EXPECT_EQ(later, 1);

  // The engine's part only: the fixture's click listener keeps every path it hears.
  f.ui->onClick = nullptr;
  long allocations = 0;
  for (int i = 0; i < 50; ++i) {
    AllocationCount count;
    f.ui->PointerDown(-1, {640, 300});  // Back, outside Small
    f.ui->PointerUp(-1, {640, 300});
    if (i > 0) allocations += count.count();  // the first press sizes the UI's buffers
  }
  EXPECT_EQ(allocations, 0);
  // One click from before the loop plus fifty inside it, so every measured press really ran the
  // handler.
  EXPECT_EQ(later, 51);
}

TEST(Ui, SliderClampsAndFillsAtItsEnds) {
  UiFixture f;
  Slider& s = f.w.scene().CreateObject("Health", f.w.scene().Find("Canvas")).AddComponent<Slider>();
  s.maxValue = 100;
  // Writing the field directly skips the clamping that SetValue does, so normalizedValue has to
  // limit 150 / 100 to 1 itself.
  s.value = 150;  // past the maximum just fills the bar
  EXPECT_DOUBLE_EQ(s.normalizedValue(), 1.0);
  s.SetValue(-5);
  EXPECT_DOUBLE_EQ(s.value, 0.0);
  s.wholeNumbers = true;
  // Whole numbers round to the nearest, not down: 42.6 becomes 43, and 43 / 100 gives 0.43.
  s.SetValue(42.6);
  EXPECT_DOUBLE_EQ(s.value, 43.0);
  EXPECT_DOUBLE_EQ(s.normalizedValue(), 0.43);
}

}  // namespace
}  // namespace lw::test

namespace lw::test {
namespace {

TEST(Ui, CanvasesLayOutInTheSafeAreaAndOnlyTheAdvertOverlayUsesTheReservedStrip) {
  struct Case {
    const char* name;
    // In the order left, bottom, right, top: {100, 0, 60, 0} leaves a width of 1280 - 160 = 1120.
    Insets device;
    double reserved;
    bool avoidsReserved;
    Rect safe;    // UiSystem::SafeArea for the canvas
    Rect corner;  // a 100 x 100 box 50 units in from the bottom left
  };
  // The 1280 x 720 screen; the canvas scales by its area's shorter side over 720.
  const Case cases[] = {
      {"the whole screen", {}, 0, true, {0, 0, 1280, 720}, {50, 50, 100, 100}},
      {"a notch at the left and a corner at the right", {100, 0, 60, 0}, 0, true, {100, 0, 1120, 720},
       {150, 50, 100, 100}},
      {"half the height under a top inset", {0, 0, 0, 360}, 0, true, {0, 0, 1280, 360}, {25, 25, 50, 50}},
      {"above a banner's strip", {}, 360, true, {0, 360, 1280, 360}, {25, 385, 50, 50}},
      {"the banner and a bottom inset add up", {0, 60, 0, 0}, 300, true, {0, 360, 1280, 360}, {25, 385, 50, 50}},
      {"the advert overlay draws over the strip", {}, 360, false, {0, 0, 1280, 720}, {50, 50, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture f;
    // With half the height left, the shorter side is 360 and the scale 360 / 720 = 0.5. The box
    // shrinks to 50 and its offset to 25, counted from the area's corner, so above a 360 strip it
    // sits at y 385.
    f.top->scaling = Canvas::Scaling::ShorterSide;
    f.top->avoidsReserved = c.avoidsReserved;
    f.ui->SetDeviceInsets(c.device);
    f.ui->SetReservedBottom(c.reserved);
    EXPECT_EQ(f.top->area(), c.safe);
    EXPECT_EQ(f.button("Top/Corner")->screenRect(), c.corner);
    // Pointers find the box where it is drawn.
    EXPECT_EQ(f.ui->HitTest(c.corner.center()), f.button("Top/Corner"));
  }
}

TEST(Ui, InsetsThatAreNotSizesWarnAndInsetsPastTheScreenLeaveASliver) {
  UiFixture f;
  // Three of these four are rejected, one warning each, and the 0 passes. The negative strip below
  // adds the fourth warning.
  f.ui->SetDeviceInsets({std::numeric_limits<double>::quiet_NaN(), -5, 0, std::numeric_limits<double>::infinity()});
  EXPECT_EQ(f.ui->deviceInsets(), Insets{});
  f.ui->SetReservedBottom(-1);
  EXPECT_EQ(f.ui->reservedBottom(), 0);
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 4u);
  EXPECT_TRUE(f.w.HasLog("ui: safe-area inset left = nan is not a finite size; 0 used", LogLevel::Warn));
  // Together the insets would use up the whole screen. One unit is kept on each axis, so the scale
  // stays above zero and positions stay finite.
  f.ui->SetDeviceInsets({5000, 0, 0, 0});
  f.ui->SetReservedBottom(9000);
  EXPECT_EQ(f.ui->SafeArea(), (Rect{1279, 719, 1, 1}));
  EXPECT_GT(f.top->ScaleFactor(), 0);
  EXPECT_TRUE(std::isfinite(f.button("Top/Corner")->screenRect().x));
}

}  // namespace
}  // namespace lw::test
