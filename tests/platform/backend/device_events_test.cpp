// SDL's devices through the window's event handling into Input, without a display: a virtual
// game pad plugged into SDL and touches pushed onto SDL's event queue come out of SDL_PollEvent
// and reach Input and the on-screen stick as the games read them.

#include "platform/backend/device_events.h"
#include "app/services.h"
#include "support/test_world.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace lw::test {
namespace {

using backend::DeviceEvents;

class DeviceEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
      GTEST_SKIP() << "SDL cannot start its joysticks: " << SDL_GetError();
    started = true;
    Drain();
    services = app::InstallInputAndUi(w.engine(), ControlScheme::Touch);
    w.Build([this](Scene& sc) {
      GameObject& c = sc.CreateObject("Canvas");
      c.AddComponent<Canvas>();
      GameObject& j = sc.CreateObject("Stick", &c);
      j.AddComponent<UiRect>().Place({0.5, 0.5}, {-400, 0}, {180, 180});  // centred at (240, 360)
      stick = &j.AddComponent<OnScreenJoystick>();
      stick->horizontalAxis = "StickX";
      stick->verticalAxis = "StickY";
    });
  }
  void TearDown() override {
    if (!started) return;
    if (joystick) SDL_JoystickClose(joystick);
    if (virtualIndex >= 0) SDL_JoystickDetachVirtual(virtualIndex);
    devices.CloseDevices();
    Drain();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }
  static void Drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // Everything SDL has queued goes through the window's handling, then the engine runs a frame.
  void PumpAndStep() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) devices.Handle(e, w.engine(), *services.input, surface);
    w.step(1);
  }
  // Plugs in a virtual pad with a controller's axes and buttons and lets the window open it.
  void PlugPad() {
    virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(virtualIndex, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(virtualIndex)) << "SDL gave the virtual pad no mapping";
    joystick = SDL_JoystickOpen(virtualIndex);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    PumpAndStep();
    ASSERT_EQ(devices.padCount(), 1);
  }
  void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 77;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  TestWorld w{1, 0.1};
  app::Services services;
  OnScreenJoystick* stick = nullptr;
  DeviceEvents devices;
  DeviceEvents::Surface surface;  // 1280 x 720, as Input's screen
  bool started = false;
  int virtualIndex = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(DeviceEventsTest, AVirtualPadsStickAndButtonsReachInputAndUnpluggingReleasesThem) {
  PlugPad();
  Input& in = *services.input;
  struct Case {
    Sint16 x, y;  // SDL's raw left stick, y down
    double horizontal, vertical;
  };
  const Case cases[] = {
      {32767, 0, 1, 0},
      {0, -32768, 0, 1},  // pushed up reads as forward
      {-32768, 32767, -1, -1},
      {3000, -3000, 0, 0},  // inside the dead zone
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, c.x), 0) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, c.y), 0) << SDL_GetError();
    PumpAndStep();
    EXPECT_NEAR(in.GetAxis("Horizontal"), c.horizontal, 1e-4) << c.x << "," << c.y;
    EXPECT_NEAR(in.GetAxis("Vertical"), c.vertical, 1e-4) << c.x << "," << c.y;
  }

  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
  PumpAndStep();
  EXPECT_TRUE(in.GetKey("Joystick Button 0"));
  EXPECT_TRUE(in.GetButtonDown("Jump"));
  EXPECT_FALSE(in.GetKey("Joystick Button 1"));
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED), 0);
  PumpAndStep();
  EXPECT_TRUE(in.GetButtonUp("Jump"));
  EXPECT_FALSE(in.GetKey("Joystick Button 0"));
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED), 0);
  PumpAndStep();
  EXPECT_TRUE(in.GetKey("Joystick Button 7"));

  // Pulled out with the stick held: nothing stays pushed.
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0);
  PumpAndStep();
  ASSERT_NEAR(in.GetAxis("Horizontal"), 1, 1e-4);
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(virtualIndex), 0);
  virtualIndex = -1;
  PumpAndStep();
  EXPECT_EQ(devices.padCount(), 0);
  EXPECT_EQ(in.GetAxis("Horizontal"), 0);
}

TEST_F(DeviceEventsTest, AFingerDraggingTheOnScreenStickMovesItsAxesAndLiftingItGivesExactlyZero) {
  JoystickAxes& axes = *services.joystick;
  // SDL's finger ids are large and arbitrary; the y of its normalised coordinates runs down.
  const SDL_FingerID finger = 0x7f00000000123;
  struct Step {
    Uint32 type;
    float x, y;  // normalised
    double stickX, stickY;
  };
  const Step steps[] = {
      {SDL_FINGERDOWN, 240 / 1280.f, 0.5f, 0, 0},       // on the centre
      {SDL_FINGERMOTION, 285 / 1280.f, 0.5f, 0.5, 0},   // half the radius right
      {SDL_FINGERMOTION, 240 / 1280.f, 0.625f, 0, -1},  // a radius down the screen
      {SDL_FINGERMOTION, 1.4f, 0.5f, 1, 0},             // off the screen: clamped to its edge
      {SDL_FINGERUP, 285 / 1280.f, 0.4f, 0, 0},
  };
  for (const Step& s : steps) {
    PushFinger(s.type, finger, s.x, s.y);
    PumpAndStep();
    EXPECT_DOUBLE_EQ(axes.GetAxis("StickX"), s.stickX) << s.type << " at " << s.x << "," << s.y;
    EXPECT_DOUBLE_EQ(axes.GetAxis("StickY"), s.stickY) << s.type << " at " << s.x << "," << s.y;
  }
  EXPECT_EQ(stick->knob.x, 0);
  EXPECT_EQ(stick->knob.y, 0);
  ASSERT_EQ(services.input->touchCount(), 1);  // the frame it was lifted in still lists it
  EXPECT_EQ(services.input->GetTouch(0)->phase, TouchPhase::Ended);

  // A finger that never came down moves nothing; the next one gets the freed small id.
  PushFinger(SDL_FINGERMOTION, finger + 1, 285 / 1280.f, 0.5f);
  PumpAndStep();
  EXPECT_EQ(services.input->touchCount(), 0);
  EXPECT_EQ(axes.GetAxis("StickX"), 0);
  PushFinger(SDL_FINGERDOWN, finger + 2, 0.5f, 0.5f);
  PumpAndStep();
  ASSERT_EQ(services.input->touchCount(), 1);
  EXPECT_EQ(services.input->GetTouch(0)->id, 0);
  EXPECT_DOUBLE_EQ(services.input->GetTouch(0)->position.x, 640);
  EXPECT_DOUBLE_EQ(services.input->GetTouch(0)->position.y, 360);
}

TEST_F(DeviceEventsTest, MouseEventsAreScaledFromWindowPointsToDrawablePixelsWithTheOriginBottomLeft) {
  surface.points = {640, 360};  // a high-DPI window: two pixels a point
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 100;
  e.motion.y = 60;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PumpAndStep();
  EXPECT_EQ(services.input->mousePosition().x, 200);
  EXPECT_EQ(services.input->mousePosition().y, 600);

  // Locked, the pointer stays put and motion moves it from where it was locked.
  devices.SetMouseLocked(true, {200, 600});
  e.motion.xrel = 5;
  e.motion.yrel = 10;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PumpAndStep();
  EXPECT_EQ(services.input->mousePosition().x, 210);
  EXPECT_EQ(services.input->mousePosition().y, 580);
  EXPECT_EQ(services.input->mouseDelta().x, 10);
}

// A scripted or screenshot run: the devices tell the window what to do but feed the game nothing,
// not even a pad plugged in.
TEST_F(DeviceEventsTest, WithTheGameInputOffEventsOnlyReachTheWindow) {
  devices.SetGameInput(false);
  Input& in = *services.input;
  in.FeedMousePosition({5, 5});
  w.step(1);
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 60;
  push(motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_LEFT;
  push(button);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_W;
  push(key);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 3;
  push(wheel);
  PushFinger(SDL_FINGERDOWN, 9, 0.5f, 0.5f);
  virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(virtualIndex, 0) << SDL_GetError();
  PumpAndStep();
  EXPECT_EQ(in.mousePosition().x, 5);
  EXPECT_EQ(in.mousePosition().y, 5);
  EXPECT_FALSE(in.GetMouseButton(0));
  EXPECT_FALSE(in.GetKey("W"));
  EXPECT_EQ(in.mouseWheel(), 0);
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_EQ(devices.padCount(), 0);

  struct Case {
    SDL_Event event;
    bool DeviceEvents::Outcome::*asks;
  };
  SDL_Event f1{}, f2{}, quit{}, focus{}, size{};
  f1.type = SDL_KEYDOWN;
  f1.key.keysym.scancode = SDL_SCANCODE_F1;
  f2.type = SDL_KEYDOWN;
  f2.key.keysym.scancode = SDL_SCANCODE_F2;
  quit.type = SDL_QUIT;
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  size.type = SDL_WINDOWEVENT;
  size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  const Case cases[] = {{f1, &DeviceEvents::Outcome::toggleOverlay},
                        {f2, &DeviceEvents::Outcome::toggleNavMesh},
                        {quit, &DeviceEvents::Outcome::quit},
                        {focus, &DeviceEvents::Outcome::focusLost},
                        {size, &DeviceEvents::Outcome::resized}};
  for (const Case& c : cases)
    EXPECT_TRUE(devices.Handle(c.event, w.engine(), in, surface).*c.asks) << c.event.type;
  w.step(1);
  EXPECT_FALSE(in.GetKey("F1"));
}

}  // namespace
}  // namespace lw::test
