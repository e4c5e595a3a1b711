// Game A's gameplay scene turns its one orbit camera from every look input, each once: the mouse
// (and a game pad's right stick, under the same axis), the touch-input package's look stick with
// its dead zone and accelerated response, and the touch mode's drags over the look area; none of
// them before the look's one-second start delay.

#include "content/scene_list.h"
#include "platform/input/input.h"
#include "platform/packages/shooter_template.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "game_a/flow/ui_manager.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace lw::test {
namespace {

struct View {
  double yaw, pitch;
};

View Orbit(AppWorld& app) {
  const ShooterCamera* cam = app.Find("Main Camera")->GetComponent<ShooterCamera>();
  return {cam->heading(), cam->pitch()};
}

TEST(KavoLook, EveryLookInputTurnsTheOrbitCameraOnceAndOnlyAfterTheStartDelay) {
  struct Case {
    const char* name;
    bool touch;
    std::function<void(AppWorld&)> input;  // starts the input; the frames below run it
    int frames;
    double yaw, pitch;  // the turn in degrees (pitch: positive looks down)
  };
  const Case cases[] = {
      // 0.1 look units a pixel, 3 degrees a unit across, 2 up and down.
      {"mouse, 100 px right", false,
       [](AppWorld& a) { a.services.input->FeedMousePosition({740, 360}); }, 1, 30, 0},
      {"mouse, 50 px up", false, [](AppWorld& a) { a.services.input->FeedMousePosition({640, 410}); }, 1, 0, -10},
      // 460 px right in all (to the area, then across it): 138 degrees, not 30 more for the drag.
      {"mouse drag over the look area: counted once", false,
       [](AppWorld& a) {
         a.services.input->FeedMousePosition({1000, 360});
         a.services.input->FeedMouseButton(0, true);
         a.world.step(1);
         a.services.input->FeedMousePosition({1100, 360});
       },
       1, 138, 0},
      // A pad's right stick fully over: one unit a frame.
      {"pad stick held right", false, [](AppWorld& a) { a.services.input->HoldAxis("Mouse X", 1); }, 10, 30, 0},
      // 0.625 through the 0.25 dead zone is 0.5; accelerated, 0.5 x 0.25 x 2 = 0.25 units a frame.
      {"look stick at 0.625", false, [](AppWorld& a) { a.services.touch->Hold("Joystick Look X", 0.625); }, 60, 45,
       0},
      {"look stick under its dead zone", false, [](AppWorld& a) { a.services.touch->Hold("Joystick Look X", 0.2); },
       60, 0, 0},
      {"look stick in the touch mode", true, [](AppWorld& a) { a.services.touch->Hold("Joystick Look Y", 0.625); },
       20, 0, -10},
      {"touch drag over the look area, 100 px right", true,
       [](AppWorld& a) {
         a.services.input->FeedTouch(0, {1000, 360}, TouchPhase::Began);
         a.world.step(1);
         a.services.input->FeedTouch(0, {1100, 360}, TouchPhase::Moved);
       },
       1, 30, 0},
      {"touch drag over the look area, 50 px up", true,
       [](AppWorld& a) {
         a.services.input->FeedTouch(0, {1000, 360}, TouchPhase::Began);
         a.world.step(1);
         a.services.input->FeedTouch(0, {1000, 410}, TouchPhase::Moved);
       },
       1, 0, -10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AppWorld app(content::MakeSceneList());
    app.loader->StartWith(content::kGameAGamePlayScene);
    app.world.step(1);
    // The intro story takes the HUD (and the look area with it) down for its 20 s.
    app.Find("GameManager")->GetComponent<game_a::KAVO_UIManager>()->SkipInitialAnim();
    if (k.touch) app.services.buttons->SetScheme(ControlScheme::Touch);
    app.services.input->FeedMousePosition({640, 360});
    // Within the start delay nothing turns the view.
    app.world.step(1);
    const View start = Orbit(app);
    app.services.touch->Hold("Joystick Look X", 1);
    app.services.input->HoldAxis("Mouse Y", 1);
    app.world.run(0.5);
    EXPECT_NEAR(Orbit(app).yaw, start.yaw, 1e-9);
    EXPECT_NEAR(Orbit(app).pitch, start.pitch, 1e-9);
    app.services.touch->ReleaseHold("Joystick Look X");
    app.services.input->ReleaseAxis("Mouse Y");
    app.world.run(1);
    const View before = Orbit(app);
    k.input(app);
    app.world.step(k.frames);
    const View after = Orbit(app);
    EXPECT_NEAR(math::DeltaAngle(before.yaw, after.yaw), k.yaw, 1e-6);
    EXPECT_NEAR(after.pitch - before.pitch, k.pitch, 1e-6);
  }
}

// The dialogs answered with the pointer while the game runs: the mouse moves the cursor to them and
// does not turn the view; once they are gone the cursor is locked to the look again.
TEST(KavoLook, AShownMissionStatementFreesTheCursorAndHoldsTheView) {
  AppWorld app(content::MakeSceneList());
  app.loader->StartWith(content::kGameAGamePlayScene);
  app.world.step(1);
  app.services.input->FeedMousePosition({640, 360});
  app.world.run(1.5);
  Input& in = *app.services.input;
  EXPECT_TRUE(in.cursorLocked());
  GameObject* statement = app.Find("Dialogs/MissionStatement");
  ASSERT_NE(statement, nullptr);
  statement->SetActive(true);
  const View before = Orbit(app);
  in.FeedMousePosition({840, 500});
  app.world.step(2);
  EXPECT_FALSE(in.cursorLocked());
  EXPECT_TRUE(in.cursorVisible());
  EXPECT_NEAR(math::DeltaAngle(before.yaw, Orbit(app).yaw), 0, 1e-9);
  EXPECT_NEAR(Orbit(app).pitch, before.pitch, 1e-9);
  statement->SetActive(false);
  in.FeedMousePosition({940, 500});
  app.world.step(1);
  EXPECT_TRUE(in.cursorLocked());
  EXPECT_NEAR(math::DeltaAngle(before.yaw, Orbit(app).yaw), 30, 1e-6) << "only the move after it went";
}

}  // namespace
}  // namespace lw::test
