// A small two-screen UI scene of the engine's own: a home screen and a settings screen,
// switched by buttons, plus a readout that records what the controls read frame by frame.
// Input scripts and tests click through it; the window shows it.

#include "content/scene_list.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

// Switches between two screens by hiding one before showing the other. The references are filled
// in at the end of BuildUiDemo; each is tested before use, so an op with a missing part skips that
// part and still does the rest.
class UiDemoScreens : public Behaviour {
  LW_BEHAVIOUR(UiDemoScreens)
 public:
  Ref<GameObject> home;
  Ref<GameObject> settings;
  Ref<Text> status;
  Ref<Slider> volume;
  int opened = 0;

  void OpenSettings() {
    ++opened;
    if (home) home->SetActive(false);
    if (settings) settings->SetActive(true);
    if (status) status->text = fmt::format("Settings opened {} times", opened);
  }
  void Back() {
    if (settings) settings->SetActive(false);
    if (home) home->SetActive(true);
    if (status) status->text = "Home";
  }
  void Louder() {
    // Goes through SetValue from the slider's present value, so a press builds on whatever was set
    // last: from the starting 5, one press asks for 6.
    if (volume) volume->SetValue(volume->value + 1);
  }
  static void Describe(ClassBuilder<UiDemoScreens>& c) {
    c.Field("opened", &UiDemoScreens::opened);
    c.Op("OpenSettings", &UiDemoScreens::OpenSettings).Op("Back", &UiDemoScreens::Back).Op("Louder", &UiDemoScreens::Louder);
  }
};

// Records, every frame, what the controls read: an engine axis, a joystick axis and a
// virtual button. Keeps the last 120 frames so the dump stays small.
class UiDemoReadout : public Behaviour {
  LW_BEHAVIOUR(UiDemoReadout)
 public:
  std::vector<std::string> frames;
  double horizontal = 0;
  double stickX = 0;
  bool fire = false;

  void OnFrame() override {
    // The services are looked up each frame and any of them may be absent, in which case its
    // control reads as 0 or not held and the row is still written.
    Engine& e = engine();
    Input* in = InputOf(e);
    JoystickAxes* joy = JoystickOf(e);
    VirtualButtons* vb = VirtualButtonsOf(e);
    horizontal = in ? in->GetAxis("Horizontal") : 0;
    stickX = joy ? joy->GetAxis("StickX") : 0;
    fire = vb && vb->GetButton("Fire");
    // The press edge goes only into the text row, as " (down)" after "held" or "up"; `fire` keeps
    // just the held state.
    bool down = vb && vb->GetButtonDown("Fire");
    frames.push_back(fmt::format("{} Horizontal={:.3f} StickX={:.3f} Fire={}{}", time().frameCount() - 1, horizontal,
                                 stickX, fire ? "held" : "up", down ? " (down)" : ""));
    // Adding first and trimming after means the list holds at most 120 rows between frames: the
    // 121st pushes out the oldest. Erasing at the front shifts the rest along, which is cheap at
    // this length.
    if (frames.size() > 120) frames.erase(frames.begin());
  }
  static void Describe(ClassBuilder<UiDemoReadout>& c) {
    c.Field("horizontal", &UiDemoReadout::horizontal).Field("stickX", &UiDemoReadout::stickX);
    c.Field("fire", &UiDemoReadout::fire).Field("frames", &UiDemoReadout::frames);
  }
};

// A coloured screen inset by 80 on each side of its parent. Everything placed on it is its child,
// so one SetActive on the panel shows or hides the whole screen.
GameObject& Panel(Scene& s, GameObject& parent, const char* name, Color color) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Stretch(80, 80, 80, 80);
  o.AddComponent<Image>().color = color;
  return o;
}

// Places the text by its offset from the parent's centre, so a positive y is above the middle and
// a negative one below it.
Text& Label(Scene& s, GameObject& parent, const char* name, const char* text, Vec2 pos, int size) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place({0.5, 0.5}, pos, {900, 80});
  Text& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = size;
  return t;
}

// Builds the button from two objects: the outer one carries the background and the click, and a
// child stretched over it carries the caption. `op` must be a name that the target registers in
// its Describe.
Button& MakeButton(Scene& s, GameObject& parent, const char* name, const char* caption, Vec2 pos,
                   Behaviour& target, const char* op) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place({0.5, 0.5}, pos, {320, 90});
  o.AddComponent<Image>().color = Color::Rgb(52, 120, 220);
  Button& b = o.AddComponent<Button>();
  b.onClick.Bind(target, op);
  GameObject& t = s.CreateObject("Caption", &o);
  t.AddComponent<UiRect>().Stretch();
  t.AddComponent<Text>().text = caption;
  return b;
}

}  // namespace

void BuildUiDemo(Scene& s) {
  GameObject& logic = s.CreateObject("Logic");
  // Made before the screens because the buttons bind to it as they are built.
  auto& screens = logic.AddComponent<UiDemoScreens>();
  logic.AddComponent<UiDemoReadout>();

  GameObject& canvasObj = s.CreateObject("Canvas");
  canvasObj.AddComponent<Canvas>();
  canvasObj.AddComponent<UiRect>();
  GameObject& home = Panel(s, canvasObj, "Home", Color::Rgb(30, 34, 44));
  Label(s, home, "Title", "Lawless UI check", {0, 180}, 48);
  MakeButton(s, home, "OpenSettings", "Settings", {0, 0}, screens, "OpenSettings");

  GameObject& settings = Panel(s, canvasObj, "Settings", Color::Rgb(44, 30, 34));
  Label(s, settings, "Title", "Settings", {0, 180}, 48);
  GameObject& sliderObj = s.CreateObject("Volume", &settings);
  sliderObj.AddComponent<UiRect>().Place({0.5, 0.5}, {0, 60}, {500, 30});
  Slider& slider = sliderObj.AddComponent<Slider>();
  // The range and whole-number rule are set before the starting value, which sits in the middle of
  // 0 to 10.
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  slider.value = 5;
  MakeButton(s, settings, "Louder", "Louder", {0, -60}, screens, "Louder");
  MakeButton(s, settings, "Back", "Back", {0, -180}, screens, "Back");
  // Hidden only once all its children are in place. This start matches what Back() leaves behind:
  // home shown, settings hidden and the status reading "Home".
  settings.SetActive(false);

  // A child of the canvas and not of either screen, so it stays visible when they are switched.
  Text& status = Label(s, canvasObj, "Status", "Home", {0, -320}, 28);

  // The on-screen controls the readout reads: a stick and a fire button.
  GameObject& stick = s.CreateObject("Stick", &canvasObj);
  stick.AddComponent<UiRect>().Place({0, 0}, {200, 200}, {240, 240});
  auto& joy = stick.AddComponent<OnScreenJoystick>();
  // The names are the link to UiDemoReadout, which asks for "StickX" and "Fire" by the same
  // spelling; a change on one side alone would make the readout show a control at rest.
  joy.horizontalAxis = "StickX";
  joy.verticalAxis = "StickY";
  GameObject& fire = s.CreateObject("FireButton", &canvasObj);
  // Anchored to the bottom right corner, so the negative x brings the button inwards from the
  // edge.
  fire.AddComponent<UiRect>().Place({1, 0}, {-160, 160}, {180, 180});
  auto& fb = fire.AddComponent<OnScreenButton>();
  fb.buttonName = "Fire";
  fb.label = "Fire";

  // Filled in last, when both screens, the status line and the slider exist.
  screens.home = &home;
  screens.settings = &settings;
  screens.status = &status;
  screens.volume = &slider;
}

}  // namespace lw::content
