// The control packages: virtual buttons, the on-screen stick and the touch look area.

#include "app/services.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

// Drives the on-screen button, stick and look area through simulated touches and keys, then checks
// what game code would read from the services behind them. The fixture installs those services,
// then builds one canvas holding the three controls. Each test feeds input or calls a service,
// steps the world a frame so that edges and drags are worked out, and reads the result. Touch ids
// persist between steps, so a finger stays down until its Ended phase is fed.
struct ControlsFixture {
  TestWorld w{1, 0.1};
  app::Services s;
  OnScreenButton* fire = nullptr;
  OnScreenJoystick* stick = nullptr;
  TouchLookArea* look = nullptr;

  explicit ControlsFixture(ControlScheme scheme = ControlScheme::Touch) {
    s = app::InstallInputAndUi(w.engine(), scheme);
    w.Build([this](Scene& sc) {
      GameObject& c = sc.CreateObject("Canvas");
      c.AddComponent<Canvas>();
      GameObject& f = sc.CreateObject("Fire", &c);
      f.AddComponent<UiRect>().Place({1, 0}, {-100, 100}, {100, 100});  // spans (1080..1180, 100..200)
      fire = &f.AddComponent<OnScreenButton>();
      fire->buttonName = "FireBullet";
      GameObject& j = sc.CreateObject("Stick", &c);
      // The 180-unit size gives a radius of 90, the drag that reads as a full axis.
      j.AddComponent<UiRect>().Place({0.5, 0.5}, {-400, 0}, {180, 180});  // centred at (240, 360)
      stick = &j.AddComponent<OnScreenJoystick>();
      stick->horizontalAxis = "HorizontalJoystickas";
      stick->verticalAxis = "VerticalJoystickas";
      GameObject& l = sc.CreateObject("Look", &c);
      // Covers x 740..1140 and y 160..560, which overlaps a corner of the fire button; the tests
      // press that button at y 150, below the overlap.
      l.AddComponent<UiRect>().Place({0.5, 0.5}, {300, 0}, {400, 400});  // centred at (940, 360)
      look = &l.AddComponent<TouchLookArea>();
    });
  }
};

TEST(VirtualButtons, OnScreenControlsScriptsAndKeysHoldThemWithEdgesOncePerFrame) {
  ControlsFixture f;
  VirtualButtons& vb = *f.s.buttons;
  f.s.input->FeedTouch(1, {1130, 150}, TouchPhase::Began);
  f.w.step(1);
  EXPECT_TRUE(vb.GetButton("FireBullet"));
  EXPECT_TRUE(vb.GetButtonDown("FireBullet"));
  EXPECT_TRUE(vb.GetButtonDown("FireBullet"));  // a second reader sees the same edge
  f.w.step(1);
  EXPECT_FALSE(vb.GetButtonDown("FireBullet"));
  f.s.input->FeedTouch(1, {1130, 150}, TouchPhase::Ended);
  f.w.step(1);
  EXPECT_TRUE(vb.GetButtonUp("FireBullet"));
  EXPECT_FALSE(vb.GetButton("FireBullet"));

  // Pressed and released between two frames still shows for one frame.
  vb.Press("FireBullet");
  // No frame runs between the two calls, so the release must wait: the down edge shows in the next
  // frame and the up edge in the one after.
  vb.Release("FireBullet");
  f.w.step(1);
  EXPECT_TRUE(vb.GetButtonDown("FireBullet"));
  f.w.step(1);
  EXPECT_TRUE(vb.GetButtonUp("FireBullet"));

  EXPECT_FALSE(vb.GetButton("Nope"));
  EXPECT_FALSE(vb.GetButtonDown("Nope"));
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 1u);  // one warning per unknown name
}

TEST(VirtualButtons, KeyMappingWorksOnlyInTheSimpleScheme) {
  ControlsFixture f(ControlScheme::Simple);
  VirtualButtons& vb = *f.s.buttons;
  vb.MapKey("FireBullet", "F");
  f.s.input->FeedKey("F", true);
  f.w.step(1);
  EXPECT_TRUE(vb.GetButton("FireBullet"));
  // F is still held here, so it is the change of scheme that ends the press, and it does so with a
  // normal up edge.
  vb.SetScheme(ControlScheme::Touch);
  f.w.step(1);
  EXPECT_FALSE(vb.GetButton("FireBullet"));
  EXPECT_TRUE(vb.GetButtonUp("FireBullet"));
}

TEST(VirtualButtons, ForceUpAndHidingAHeldControlRelease) {
  ControlsFixture f;
  VirtualButtons& vb = *f.s.buttons;
  f.s.input->FeedTouch(2, {1130, 150}, TouchPhase::Began);
  f.w.step(1);
  ASSERT_TRUE(vb.GetButton("FireBullet"));
  // Touch 2 never gets an Ended phase, so hiding the control is what has to let go of the button.
  f.fire->gameObject().SetActive(false);
  f.w.step(1);
  EXPECT_FALSE(vb.GetButton("FireBullet"));
  f.fire->gameObject().SetActive(true);
  vb.Press("FireBullet");
  f.w.step(1);
  vb.ForceUp("FireBullet");
  f.w.step(1);
  EXPECT_FALSE(vb.GetButton("FireBullet"));
}

TEST(Joystick, AxesFollowTheDragAndAreExactlyZeroWhenReleased) {
  ControlsFixture f;
  JoystickAxes& j = *f.s.joystick;
  struct Step {
    Vec2 at;
    TouchPhase phase;
    double x, y;
  };
  // The rows are one continuous drag by finger 4 and depend on their order. Offsets from the
  // centre are divided by 90: 285 - 240 = 45 gives 0.5, and 270 - 360 = -90 gives -1.
  const Step steps[] = {
      {{240, 360}, TouchPhase::Began, 0, 0},
      {{285, 360}, TouchPhase::Moved, 0.5, 0},
      {{240, 270}, TouchPhase::Moved, 0, -1},
      {{600, 360}, TouchPhase::Moved, 1, 0},  // far past the rim: clamped to it
      {{600, 360}, TouchPhase::Ended, 0, 0},
  };
  for (const auto& s : steps) {
    f.s.input->FeedTouch(4, s.at, s.phase);
    f.w.step(1);
    EXPECT_DOUBLE_EQ(j.GetAxis("HorizontalJoystickas"), s.x) << s.at.x;
    EXPECT_DOUBLE_EQ(j.GetAxis("VerticalJoystickas"), s.y) << s.at.y;
  }
  // A held value reads back at once, without a step. The finger has already lifted, so releasing
  // the hold leaves exactly zero.
  j.Hold("HorizontalJoystickas", 0.25);
  EXPECT_DOUBLE_EQ(j.GetAxis("HorizontalJoystickas"), 0.25);
  j.ReleaseHold("HorizontalJoystickas");
  EXPECT_EQ(j.GetAxis("HorizontalJoystickas"), 0.0);
}

TEST(TouchInput, SwipesAreThisFramesDragAndZeroWithoutOne) {
  ControlsFixture f;
  TouchInput& t = *f.s.touch;
  f.s.input->FeedTouch(7, {900, 360}, TouchPhase::Began);
  f.w.step(1);
  f.s.input->FeedTouch(7, {920, 350}, TouchPhase::Moved);
  f.w.step(1);
  EXPECT_DOUBLE_EQ(t.GetAxis("Mouse X"), 2.0);   // 20 units at 0.1
  EXPECT_DOUBLE_EQ(t.GetAxis("Mouse Y"), -1.0);
  // The finger is still down but has not moved, so the swipe drops to zero while the cursor keeps
  // its last position.
  f.w.step(1);
  EXPECT_EQ(t.GetAxis("Mouse X"), 0.0);
  EXPECT_EQ(t.cursor(), Vec2(920, 350));
  // Two fingers: the stick and the look area at once.
  f.s.input->FeedTouch(8, {240, 360}, TouchPhase::Began);
  f.w.step(1);
  f.s.input->FeedTouch(8, {330, 360}, TouchPhase::Moved);
  // Finger 7 is still down at x 920 from before, so this is a 10-unit drag and reads 1.0,
  // unaffected by finger 8 on the stick.
  f.s.input->FeedTouch(7, {930, 350}, TouchPhase::Moved);
  f.w.step(1);
  EXPECT_DOUBLE_EQ(f.s.joystick->GetAxis("HorizontalJoystickas"), 1.0);
  EXPECT_DOUBLE_EQ(t.GetAxis("Mouse X"), 1.0);
}

}  // namespace
}  // namespace lw::test
