// The settings screen's widgets: four pages under tabs, each a column of rows.

#include "content/shell/settings_screen.h"

#include "content/common/ui_kit.h"
#include "shell/player_settings.h"

#include <string>

namespace lw::content {

namespace {

using namespace palette;

// The keys page fits 19 rows of 23 above the bottom banner's 90 pixels; a longer list packs
// its rows closer.
constexpr double kRowHeight = 23;
// 19 rows of 23 make 437; the list starts 30 below the page's top, so it ends at 467 inside the
// page's height of 478.
constexpr double kKeysListHeight = 19 * kRowHeight;

// A cursor that lays rows down one page: y is the offset from the page's top edge, and each
// finished row lowers it. It holds references only, so it must not outlive the screen and page it
// was given.
struct Rows {
  Scene& s;
  shell::SettingsScreen& screen;
  GameObject& page;
  double y = -20;

  void Title(const std::string& text) {
    MakeLabel(s, page, ("Head" + text).c_str(), text, {0.5, 1}, {0, y}, {900, 40}, 26, kGold);
    y -= 48;
  }
  // Leaves y where it is, so that the caller can put its buttons on the same line and then move
  // down. The value text starts empty and is registered in the screen's values under `name`, the
  // same key the row's buttons send.
  Text& Label(const std::string& name, const std::string& text) {
    MakeLabel(s, page, (name + "Label").c_str(), text, {0.5, 1}, {-300, y}, {420, 48}, 26, kText, TextAnchor::MiddleLeft);
    Text& value = MakeLabel(s, page, (name + "Value").c_str(), "", {0.5, 1}, {110, y}, {180, 48}, 26, kGold);
    screen.values.emplace_back(name, &value);
    return value;
  }
  // A number or a list stepped with - and +.
  void Stepper(const std::string& name, const std::string& text) {
    Label(name, text);
    // The sign is appended to the name as the argument: "MasterGain" sends "MasterGain-" here and
    // "MasterGain+" from the other button. The value sits at 110, midway between the buttons at
    // -20 and 240.
    MakeButton(s, page, (name + "Down").c_str(), "-", {0.5, 1}, {-20, y}, {56, 48}, screen, "Step", name + "-",
               kButtonSecondary);
    MakeButton(s, page, (name + "Up").c_str(), "+", {0.5, 1}, {240, y}, {56, 48}, screen, "Step", name + "+",
               kButtonSecondary);
    y -= 56;
  }
  void Switch(const std::string& name, const std::string& text) {
    Label(name, text);
    MakeButton(s, page, name.c_str(), "CHANGE", {0.5, 1}, {360, y}, {150, 48}, screen, "Toggle", name, kButton);
    y -= 56;
  }
};

}  // namespace

// The component sits on the canvas and only the root panel below it is hidden, so closing the
// screen does not deactivate the object that carries its handlers.
shell::SettingsScreen& BuildSettingsScreen(Scene& s) {
  GameObject& canvas = MakeMenuCanvas(s, "SettingsCanvas", 90, Canvas::Scaling::Fit);
  auto& screen = canvas.AddComponent<shell::SettingsScreen>();
  GameObject& root = MakeFill(s, canvas, "Settings", Color::Rgb(14, 16, 24, 248));
  screen.root = &root;
  MakeLabel(s, root, "Title", "SETTINGS", {0.5, 1}, {0, -14}, {600, 56}, 40, kAccent);
  MakeButton(s, root, "CloseSettings", "BACK", {1, 1}, {-24, -16}, {160, 56}, screen, "Close", {}, kButtonSecondary);
  const char* tabs[] = {"SOUND", "CONTROLS", "KEYS", "DISPLAY"};
  // Centres fall at -345, -115, 115 and 345, symmetric about the middle, with 20 between tabs 210
  // wide. ShowPage receives just the index, so the tabs, kPageNames and the page blocks below must
  // keep one order.
  for (int i = 0; i < 4; ++i)
    MakeButton(s, root, (std::string("Page") + shell::SettingsScreen::kPageNames[i]).c_str(), tabs[i], {0.5, 1},
               {-345.0 + i * 230, -72}, {210, 48}, screen, "ShowPage", i, kButton);
  // Under the tabs: the bottom of the screen is the banner's.
  screen.status = &MakeLabel(s, root, "Status", "", {0.5, 1}, {0, -122}, {1200, 26}, 20, kGold);

  // Each call appends to the screen's pages, so the order of the calls fixes each page's index.
  auto page = [&](const char* name) -> GameObject& {
    GameObject& p = MakeBox(s, root, name, {0.5, 1}, {0, -150}, {1240, 478}, Color::Rgb(34, 38, 52, 200));
    screen.pages.emplace_back(&p);
    return p;
  };
  {
    Rows r{s, screen, page("SoundPage")};
    r.Title("Sound: your levels, on top of the games' own");
    r.Stepper("MasterGain", "Master");
    r.Stepper("MusicGain", "Music");
    r.Stepper("EffectsGain", "Effects");
  }
  {
    // The fullest column: the title takes y from -20 to -68, and seven rows of 56 bring it to
    // -460. An eighth row, 48 high, would end at -508, past the page's 478.
    Rows r{s, screen, page("ControlsPage")};
    r.Title("Controls and looking around");
    r.Switch("ControlMode", "Control mode");
    r.Stepper("MouseSensitivity", "Mouse look speed");
    r.Switch("MouseInvertY", "Mouse: invert up and down");
    r.Stepper("StickSensitivity", "Stick look speed");
    r.Switch("StickInvertY", "Stick: invert up and down");
    r.Stepper("TouchSensitivity", "Touch look speed");
    r.Switch("TouchInvertY", "Touch: invert up and down");
  }
  {
    GameObject& keysPage = page("KeysPage");
    const std::vector<BindingAction> actions = shell::GameActions();
    MakeLabel(s, keysPage, "HeadAction", "Action", {0, 1}, {40, -4}, {300, 24}, 20, kTextDim, TextAnchor::MiddleLeft);
    MakeLabel(s, keysPage, "HeadKey", "Key (click, then press)", {0, 1}, {520, -4}, {260, 24}, 20, kTextDim);
    MakeLabel(s, keysPage, "HeadPad", "Pad button", {0, 1}, {820, -4}, {260, 24}, 20, kTextDim);
    // Up to 19 actions keep the full 23; 23 actions would get 437 / 23 = 19 each. The inner max
    // keeps an empty list from dividing by zero.
    const double rowHeight =
        std::min(kRowHeight, kKeysListHeight / static_cast<double>(std::max<size_t>(actions.size(), 1)));
    const int captionSize = rowHeight < kRowHeight ? 15 : 16;
    for (size_t i = 0; i < actions.size(); ++i) {
      const double y = -30 - static_cast<double>(i) * rowHeight;
      const std::string n = std::to_string(i);
      // Starts fully transparent (alpha 0); the screen reaches its image through rowMarks. The
      // action's name is a child of it, at 20 + 20 = 40, in line with the heading.
      GameObject& mark = MakeBox(s, keysPage, ("Row" + n).c_str(), {0, 1}, {20, y}, {1200, rowHeight - 2},
                                 Color::Rgb(34, 38, 52, 0));
      screen.rowMarks.emplace_back(mark.GetComponent<Image>());
      MakeLabel(s, mark, "Action", actions[i].name, {0, 0.5}, {20, 0}, {480, rowHeight}, 18, kText,
                TextAnchor::MiddleLeft);
      Button& key = MakeButton(s, keysPage, ("Key" + n).c_str(), "", {0, 1}, {520, y}, {260, rowHeight - 3}, screen,
                               "RemapKey", static_cast<int>(i), kButtonSecondary);
      Text* keyCaption = key.gameObject().GetComponentInChildren<Text>(true);
      if (keyCaption) keyCaption->fontSize = captionSize;
      // Appended even when null, so that entry i of keyTexts still belongs to action i; padTexts
      // follows the same rule.
      screen.keyTexts.emplace_back(keyCaption);
      Button& pad = MakeButton(s, keysPage, ("Pad" + n).c_str(), "", {0, 1}, {820, y}, {260, rowHeight - 3}, screen,
                               "RemapPad", static_cast<int>(i), kButtonSecondary);
      Text* padCaption = pad.gameObject().GetComponentInChildren<Text>(true);
      if (padCaption) padCaption->fontSize = captionSize;
      screen.padTexts.emplace_back(padCaption);
      Button& clear = MakeButton(s, keysPage, ("Clear" + n).c_str(), "X", {0, 1}, {1100, y}, {50, rowHeight - 3},
                                 screen, "ClearBinding", static_cast<int>(i), kButtonSecondary);
      if (Text* t = clear.gameObject().GetComponentInChildren<Text>(true)) t->fontSize = captionSize;
    }
    // Fits above the first row: it spans 2 to 28 below the page's top, and the rows begin at 30.
    Button& reset = MakeButton(s, keysPage, "ResetBindings", "RESET ALL", {0, 1}, {1100, -2}, {130, 26}, screen,
                               "ResetBindings", {}, kAccent);
    if (Text* t = reset.gameObject().GetComponentInChildren<Text>(true)) t->fontSize = 16;
  }
  {
    Rows r{s, screen, page("DisplayPage")};
    r.Title("Display (the window)");
    r.Stepper("Quality", "Quality");
    r.Switch("FullScreen", "Full screen");
    r.Stepper("FrameCap", "Frame-rate cap");
    r.Stepper("UiScale", "UI scale");
  }
  root.SetActive(false);
  return screen;
}

// The router gets an object of its own with no parent, so hiding a panel or canvas does not switch
// it off. The steps are moved in with their order unchanged.
shell::CancelRouter& AddCancelRouter(Scene& s, shell::SettingsScreen* settings,
                                     std::vector<shell::CancelRouter::Step> steps) {
  GameObject& o = s.CreateObject("CancelRouter");
  auto& router = o.AddComponent<shell::CancelRouter>();
  router.settings = settings;
  router.steps = std::move(steps);
  return router;
}

}  // namespace lw::content
