// The settings screen's widgets: four pages under tabs, each a column of rows.

#include "content/shell/settings_screen.h"

#include "content/common/ui_kit.h"
#include "shell/player_settings.h"

#include <string>

namespace lw::content {

namespace {

using namespace palette;

constexpr double kRowHeight = 26;

struct Rows {
  Scene& s;
  shell::SettingsScreen& screen;
  GameObject& page;
  double y = -20;

  void Title(const std::string& text) {
    MakeLabel(s, page, ("Head" + text).c_str(), text, {0.5, 1}, {0, y}, {900, 40}, 26, kGold);
    y -= 52;
  }
  Text& Label(const std::string& name, const std::string& text) {
    MakeLabel(s, page, (name + "Label").c_str(), text, {0.5, 1}, {-300, y}, {420, 48}, 26, kText, TextAnchor::MiddleLeft);
    Text& value = MakeLabel(s, page, (name + "Value").c_str(), "", {0.5, 1}, {110, y}, {180, 48}, 26, kGold);
    screen.values.emplace_back(name, &value);
    return value;
  }
  // A number or a list stepped with - and +.
  void Stepper(const std::string& name, const std::string& text) {
    Label(name, text);
    MakeButton(s, page, (name + "Down").c_str(), "-", {0.5, 1}, {-20, y}, {56, 48}, screen, "Step", name + "-",
               kButtonSecondary);
    MakeButton(s, page, (name + "Up").c_str(), "+", {0.5, 1}, {240, y}, {56, 48}, screen, "Step", name + "+",
               kButtonSecondary);
    y -= 60;
  }
  void Switch(const std::string& name, const std::string& text) {
    Label(name, text);
    MakeButton(s, page, name.c_str(), "CHANGE", {0.5, 1}, {360, y}, {150, 48}, screen, "Toggle", name, kButton);
    y -= 60;
  }
};

}  // namespace

shell::SettingsScreen& BuildSettingsScreen(Scene& s) {
  GameObject& canvas = MakeCanvas(s, "SettingsCanvas", 90);
  auto& screen = canvas.AddComponent<shell::SettingsScreen>();
  GameObject& root = MakeFill(s, canvas, "Settings", Color::Rgb(14, 16, 24, 248));
  screen.root = &root;
  MakeLabel(s, root, "Title", "SETTINGS", {0.5, 1}, {0, -14}, {600, 56}, 40, kAccent);
  MakeButton(s, root, "CloseSettings", "BACK", {1, 1}, {-24, -16}, {160, 56}, screen, "Close", {}, kButtonSecondary);
  const char* tabs[] = {"SOUND", "CONTROLS", "KEYS", "DISPLAY"};
  for (int i = 0; i < 4; ++i)
    MakeButton(s, root, (std::string("Page") + shell::SettingsScreen::kPageNames[i]).c_str(), tabs[i], {0.5, 1},
               {-345.0 + i * 230, -80}, {210, 50}, screen, "ShowPage", i, kButton);
  screen.status = &MakeLabel(s, root, "Status", "", {0.5, 0}, {0, 12}, {1200, 34}, 22, kGold);

  auto page = [&](const char* name) -> GameObject& {
    GameObject& p = MakeBox(s, root, name, {0.5, 1}, {0, -140}, {1240, 540}, Color::Rgb(34, 38, 52, 200));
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
    MakeLabel(s, keysPage, "HeadAction", "Action", {0, 1}, {40, -8}, {300, 24}, 20, kTextDim, TextAnchor::MiddleLeft);
    MakeLabel(s, keysPage, "HeadKey", "Key (click, then press)", {0, 1}, {520, -8}, {260, 24}, 20, kTextDim);
    MakeLabel(s, keysPage, "HeadPad", "Pad button", {0, 1}, {820, -8}, {260, 24}, 20, kTextDim);
    for (size_t i = 0; i < actions.size(); ++i) {
      const double y = -34 - static_cast<double>(i) * kRowHeight;
      const std::string n = std::to_string(i);
      GameObject& mark = MakeBox(s, keysPage, ("Row" + n).c_str(), {0, 1}, {20, y}, {1200, kRowHeight - 2},
                                 Color::Rgb(34, 38, 52, 0));
      screen.rowMarks.emplace_back(mark.GetComponent<Image>());
      MakeLabel(s, mark, "Action", actions[i].name, {0, 0.5}, {20, 0}, {480, kRowHeight}, 18, kText,
                TextAnchor::MiddleLeft);
      Button& key = MakeButton(s, keysPage, ("Key" + n).c_str(), "", {0, 1}, {520, y}, {260, kRowHeight - 4}, screen,
                               "RemapKey", static_cast<int>(i), kButtonSecondary);
      screen.keyTexts.emplace_back(key.gameObject().GetComponentInChildren<Text>(true));
      Button& pad = MakeButton(s, keysPage, ("Pad" + n).c_str(), "", {0, 1}, {820, y}, {260, kRowHeight - 4}, screen,
                               "RemapPad", static_cast<int>(i), kButtonSecondary);
      screen.padTexts.emplace_back(pad.gameObject().GetComponentInChildren<Text>(true));
      MakeButton(s, keysPage, ("Clear" + n).c_str(), "X", {0, 1}, {1100, y}, {50, kRowHeight - 4}, screen,
                 "ClearBinding", static_cast<int>(i), kButtonSecondary);
    }
    MakeButton(s, keysPage, "ResetBindings", "RESET TO DEFAULTS", {0.5, 0}, {0, 4}, {320, 26}, screen,
               "ResetBindings", {}, kAccent);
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

shell::CancelRouter& AddCancelRouter(Scene& s, shell::SettingsScreen* settings,
                                     std::vector<shell::CancelRouter::Step> steps) {
  GameObject& o = s.CreateObject("CancelRouter");
  auto& router = o.AddComponent<shell::CancelRouter>();
  router.settings = settings;
  router.steps = std::move(steps);
  return router;
}

}  // namespace lw::content
