// Game A's look input: the sampler of the touch-input package, the smoothed look and the drag aim,
// on bare objects in an app world (its touch input and virtual buttons).

#include "game_a/input/look_input.h"
#include "platform/packages/touch_input.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::KAVO_InputControl;
using game_a::KAVO_SmoothMouseLook;
using game_a::KAVO_TouchAim;

// Below the zone the result is 0. Above it the rest is stretched to the full range: (0.625 - 0.25)
// / (1 - 0.25) = 0.5. A zone of 1 or more must give 0, since the divisor would be zero or
// negative, and a zone of 0 passes the stick through.
TEST(KavoInputControl, TheDeadZoneTable) {
  struct Case {
    double deadzone, stick, expected;
  };
  const Case cases[] = {{0.25, 0.2, 0},   {0.25, 1.0, 1},   {0.25, 0.625, 0.5}, {0.25, 0.0, 0},
                        {1.0, 1.0, 0},    {1.5, 1.0, 0},    {0.0, 0.3, 0.3}};
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) { s.CreateObject("Look").AddComponent<KAVO_InputControl>(); });
  auto* c = app.Find("Look")->GetComponent<KAVO_InputControl>();
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.deadzone << " " << k.stick);
    c->deadzone = k.deadzone;
    // Along a diagonal: the zone is radial and keeps the direction.
    const Vec2 out = c->DeadZone({k.stick * 0.6, -k.stick * 0.8});
    EXPECT_NEAR(out.x, k.expected * 0.6, 1e-12);
    EXPECT_NEAR(out.y, -k.expected * 0.8, 1e-12);
  }
}

TEST(KavoInputControl, ALookStickAddsItsAcceleratedValueEachFrame) {
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) { s.CreateObject("Look").AddComponent<KAVO_InputControl>(); });
  auto* c = app.Find("Look")->GetComponent<KAVO_InputControl>();
  app.world.run(1);  // the smoothed frame time settles at 1/60
  app.services.touch->Hold("Joystick Look X", 0.625);  // 0.5 after the dead zone
  app.world.step();
  EXPECT_NEAR(c->lookInput.x, 0.5, 1e-12);
  const double smooth = app.engine().time().smoothFrameTime();
  // The value is multiplied by its own size, then by 60 times the smoothed frame time so that the
  // turn does not depend on the frame rate. At 60 frames a second that factor is 1, and 0.5 gives
  // 0.25.
  EXPECT_NEAR(c->lookX, 0.5 * 0.5 * 60 * smooth, 1e-12);
  EXPECT_NEAR(c->lookX, 0.25, 1e-5) << "a quarter a frame at 60 frames per second";
  EXPECT_EQ(c->lookY, 0);
  // Squaring must not lose the sign: -0.5 gives -0.25.
  EXPECT_NEAR(c->AccelerateInput(-0.5f), -c->lookX, 1e-12);
}

TEST(KavoInputControl, TheDpadReportsAPressOnItsFirstFrameOnly) {
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) { s.CreateObject("Look").AddComponent<KAVO_InputControl>(); });
  auto* c = app.Find("Look")->GetComponent<KAVO_InputControl>();
  std::vector<int> presses;
  // Three frames held to the right give one press, and a frame at 0 arms it again. The step from 1
  // straight to -1 counts as a new press to the left, with no neutral frame needed.
  const double x[] = {1, 1, 1, 0, 1, -1, -1};
  for (double v : x) {
    app.services.touch->Hold("Xbox Dpad X", v);
    app.world.step();
    presses.push_back(c->xPadRightPress ? 1 : c->xPadLeftPress ? -1 : 0);
  }
  EXPECT_THAT(presses, ::testing::ElementsAre(1, 0, 0, 0, 1, -1, 0));
  // The last frame repeats -1, so the press flag is gone while the hold flag stays.
  EXPECT_TRUE(c->xPadLeftHold);
  EXPECT_FALSE(c->xPadRightHold);
}

TEST(KavoInputControl, ButtonFlagsFollowThePackagesButtons) {
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) { s.CreateObject("Look").AddComponent<KAVO_InputControl>(); });
  auto* c = app.Find("Look")->GetComponent<KAVO_InputControl>();
  for (std::string_view b : TouchInput::StandardButtons()) EXPECT_TRUE(app.services.buttons->IsRegistered(b)) << b;
  app.services.buttons->Press("Use");
  app.services.buttons->Press("Select Weapon 0");
  app.world.step();
  EXPECT_TRUE(c->useHold && c->usePress && c->selectWeap0Press);
  // Nothing was released, so hold flags stay set while press flags last for a single frame.
  app.world.step();
  EXPECT_TRUE(c->useHold);
  EXPECT_FALSE(c->usePress || c->selectWeap0Press);
  app.services.buttons->Release("Use");
  app.world.step();
  EXPECT_TRUE(c->usePressUp);
  // Fire can also come from the trigger axis: 0.2 counts as held with no button pressed.
  app.services.touch->Hold("Xbox R Trigger", 0.2);
  app.world.step();
  EXPECT_TRUE(c->fireHold);
}

// The sampler and the look sit on one object, with the target ten units ahead. The world is built
// directly, with no scene list to load from.
struct LookRig : AppWorld {
  LookRig() : AppWorld(SceneList{}) {
    world.Build([](Scene& s) {
      GameObject& target = s.CreateObject("Target");
      target.transform().SetPosition({0, 0, 10});
      GameObject& o = s.CreateObject("Look");
      o.AddComponent<KAVO_InputControl>();
      o.AddComponent<KAVO_SmoothMouseLook>().playerObj = &target;
    });
  }
  KAVO_SmoothMouseLook& look() { return *Find("Look")->GetComponent<KAVO_SmoothMouseLook>(); }
};

TEST(KavoSmoothMouseLook, IgnoresLookInputForItsFirstSecond) {
  LookRig r;
  // Held from the first frame, so the input is there throughout and just the one-second wait keeps
  // the rotation at 0. By 1.2 s it has begun to turn.
  r.services.touch->Hold("Mouse X", 1);
  r.world.run(0.9);
  EXPECT_EQ(r.look().rotationX, 0);
  EXPECT_TRUE(r.look().dzAiming);
  r.world.run(0.3);
  EXPECT_GT(r.look().rotationX, 0);
}

TEST(KavoSmoothMouseLook, PitchStopsAtItsLimits) {
  for (double dir : {1.0, -1.0}) {
    LookRig r;
    // A strong input for three seconds pushes well past the limit. The result is compared exactly
    // because a clamped value equals the limit itself.
    r.services.touch->Hold("Mouse Y", 5 * dir);
    r.world.run(3);
    EXPECT_EQ(r.look().rotationY, 85 * dir);
  }
}

TEST(KavoSmoothMouseLook, AZeroLookDirectionKeepsTheRotation) {
  LookRig r;
  r.look().thirdPerson = true;
  GameObject* o = r.Find("Look");
  o->transform().SetEulerAngles({0, 30, 0});
  // Target and looker now coincide, so the direction between them has no length and no rotation
  // can be derived from it. The heading of 30 must survive.
  r.Find("Target")->transform().SetPosition({0, 0, 0});  // where the looker stands
  r.world.step(3);
  EXPECT_NEAR(o->transform().eulerAngles().y, 30, 1e-9);
}

TEST(KavoTouchAim, DragsTurnTheHeadingAndStopThePitch) {
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) {
    GameObject& h = s.CreateObject("H");
    GameObject& v = s.CreateObject("V", &h);
    v.transform().SetLocalEulerAngles({-10, 0, 0});  // reads back as 350
    GameObject& canvas = s.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& area = s.CreateObject("Area", &canvas);
    area.AddComponent<UiRect>();
    auto& aim = area.AddComponent<KAVO_TouchAim>();
    aim.objectToRotateH = &h.transform();
    aim.objectToRotateV = &v.transform();
  });
  app.world.step();
  auto* aim = app.Find("Canvas/Area")->GetComponent<KAVO_TouchAim>();
  // The pivot's 350 has to be taken as -10. Used as it reads, it would lie beyond the upper stop
  // of 80 and the view would jump there.
  EXPECT_NEAR(aim->orbitY, -10, 1e-9) << "a pivot looking up starts up, not at a stop";
  EXPECT_EQ(app.engine().targetFrameRate(), 60);
  // A drag of 100 to the right turns the heading by 2 degrees, 0.02 per unit, and leaves the pitch
  // alone.
  aim->PointerDrag(0, {0, 0}, {100, 0});
  EXPECT_NEAR(aim->orbitX, 2, 1e-12);
  EXPECT_NEAR(app.Find("H")->transform().eulerAngles().y, 2, 1e-9);
  EXPECT_NEAR(aim->orbitY, -10, 1e-9);
  // Dragging down raises the pitch angle, dragging up lowers it. The range is not symmetrical: it
  // stops at 80 one way and at -20 the other, however far the drags go on.
  for (int i = 0; i < 10; ++i) aim->PointerDrag(0, {0, 0}, {0, -1000});
  EXPECT_EQ(aim->orbitY, 80);
  EXPECT_NEAR(app.Find("H/V")->transform().eulerAngles().x, 80, 1e-6);
  for (int i = 0; i < 10; ++i) aim->PointerDrag(0, {0, 0}, {0, 1000});
  EXPECT_EQ(aim->orbitY, -20);
}

}  // namespace
}  // namespace lw::test
