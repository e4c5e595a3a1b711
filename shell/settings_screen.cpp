/*
 * Edits a working copy of the stored settings and puts each change into effect as it is made. Open
 * fills edited_ and bindings_ from the store; Step, Toggle and the binding methods change them and
 * end in Commit, which stores, applies and redraws. Remapping spans frames: RemapKey or RemapPad
 * sets capture_ to an action's index, and OnFrame waits for the press; -1 means no capture.
 * Storing and applying see just the text in edited_.keyBindings, so it must be saved from
 * bindings_ before each Commit that follows a binding change.
 */
#include "shell/settings_screen.h"

#include "platform/input/input.h"
#include "platform/store/settings_service.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace lw::shell {

namespace {

constexpr int kPageCount = 4;
// Ascending, with 0 (no cap) first, so a step down from 30 removes the cap. Other entries must
// stay within kMinFrameCap and kMaxFrameCap, or LoadPlayerSettings would refuse the stored choice
// at the next load.
constexpr int kFrameCaps[] = {0, 30, 60, 120, 144, 240};
// These must be the words LoadPlayerSettings accepts for the quality. Step counts on there being
// four of them.
constexpr const char* kQualities[] = {"auto", "low", "medium", "high"};

// Steps land on round values, so repeated presses do not drift.
double StepValue(double v, double step, int dir, double min, double max) {
  // Rounding puts the result on a multiple of the step even from a value between two: with step
  // 0.1, 0.73 goes up to round(8.3) * 0.1 = 0.8 and down to round(6.3) * 0.1 = 0.6. The clamp
  // comes last, so 1.0 stepped up gives 1.1 and is held at 1.
  return std::clamp(std::round(v / step + dir) * step, min, max);
}

std::string Percent(double v) {
  return fmt::format("{:.0f} %", v * 100);
}

// Keys that go back are never bound: a player who cannot go back is stuck.
bool IsCancelKey(const std::string& shown) {
  return shown == "Escape" || shown == "Back" || shown == "Joystick Button 7";
}

}  // namespace

void SettingsScreen::Describe(ClassBuilder<SettingsScreen>& c) {
  c.Field("root", &SettingsScreen::root).Field("page", &SettingsScreen::page_);
  c.Op("Open", &SettingsScreen::Open)
      .Op("Close", &SettingsScreen::Close)
      .Op("ShowPage", &SettingsScreen::ShowPage)
      .Op("Step", &SettingsScreen::Step)
      .Op("Toggle", &SettingsScreen::Toggle)
      .Op("RemapKey", &SettingsScreen::RemapKey)
      .Op("RemapPad", &SettingsScreen::RemapPad)
      .Op("ClearBinding", &SettingsScreen::ClearBinding)
      .Op("ResetBindings", &SettingsScreen::ResetBindings);
}

// There is no flag of its own: a missing root, or a root under an inactive parent, counts as
// closed.
bool SettingsScreen::isOpen() const {
  const GameObject* r = root.get();
  return r && r->activeInHierarchy();
}

void SettingsScreen::Open() {
  // Edits start from what is stored, so a value the command line set for this run is not
  // written back unless the player changes it.
  Settings* store = SettingsOf(engine());
  edited_ = store ? LoadPlayerSettings(*store, log()) : PlayerSettings{};
  bindings_ = GameBindings(edited_.keyBindings, log());
  capture_ = -1;
  if (GameObject* r = root.get()) r->SetActive(true);
  // Reopens the page shown last. The settings and bindings must be loaded by now, because ShowPage
  // redraws from them.
  ShowPage(page_);
  SetStatus("");
}

void SettingsScreen::Close() {
  capture_ = -1;
  if (GameObject* r = root.get()) r->SetActive(false);
  // Leaving the screen makes the changes permanent now, not at the next pause.
  if (Settings* store = SettingsOf(engine())) store->Flush();
}

bool SettingsScreen::Back() {
  if (!isOpen()) return false;
  // A capture takes the step back for itself, so the first press ends it and the screen stays
  // open. Refresh then replaces the "press..." caption with the old binding.
  if (capture_ >= 0) {
    capture_ = -1;
    SetStatus("Remapping cancelled");
    Refresh();
    return true;
  }
  Close();
  return true;
}

void SettingsScreen::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) {
    log().Warn("settings screen: no page {} (0..{}); staying on {}", page, kPageCount - 1, page_);
    return;
  }
  page_ = page;
  // A capture belongs to a slot on the page being left, so it must not take a key pressed on
  // another page.
  capture_ = -1;
  for (size_t i = 0; i < pages.size(); ++i)
    if (GameObject* p = pages[i].get()) p->SetActive(static_cast<int>(i) == page_);
  Refresh();
}

void SettingsScreen::Step(std::string what) {
  // back() on an empty string is undefined, and the substr below needs at least one character.
  if (what.empty()) return;
  const int dir = what.back() == '+' ? 1 : (what.back() == '-' ? -1 : 0);
  const std::string name = what.substr(0, what.size() - 1);
  if (dir == 0) {
    log().Warn("settings screen: step \"{}\" ends in neither + nor -; ignored", ClipText(what, 80));
    return;
  }
  using P = PlayerSettings;
  PlayerSettings& s = edited_;
  unsigned part = 0;
  if (name == "MasterGain") s.masterGain = StepValue(s.masterGain, 0.1, dir, 0, 1), part = kAudioPart;
  else if (name == "MusicGain") s.musicGain = StepValue(s.musicGain, 0.1, dir, 0, 1), part = kAudioPart;
  else if (name == "EffectsGain") s.effectsGain = StepValue(s.effectsGain, 0.1, dir, 0, 1), part = kAudioPart;
  else if (name == "MouseSensitivity")
    s.mouse.sensitivity = StepValue(s.mouse.sensitivity, 0.1, dir, P::kMinSensitivity, P::kMaxSensitivity), part = kLookPart;
  else if (name == "StickSensitivity")
    s.stick.sensitivity = StepValue(s.stick.sensitivity, 0.1, dir, P::kMinSensitivity, P::kMaxSensitivity), part = kLookPart;
  else if (name == "TouchSensitivity")
    s.touch.sensitivity = StepValue(s.touch.sensitivity, 0.1, dir, P::kMinSensitivity, P::kMaxSensitivity), part = kLookPart;
  else if (name == "UiScale") s.uiScale = StepValue(s.uiScale, 0.05, dir, P::kMinUiScale, P::kMaxUiScale), part = kUiScalePart;
  else if (name == "Quality") {
    int i = 0;
    for (int q = 0; q < 4; ++q)
      if (s.quality == kQualities[q]) i = q;
    s.quality = kQualities[std::clamp(i + dir, 0, 3)];
    part = kDisplayPart;
  } else if (name == "FrameCap") {
    // A stored cap may be any number from 30 to 240. One that is not listed, such as 75, counts as
    // index 0, so plus gives 30 and minus gives no cap.
    int i = 0;
    const int n = static_cast<int>(std::size(kFrameCaps));
    for (int c = 0; c < n; ++c)
      if (s.frameCap == kFrameCaps[c]) i = c;
    s.frameCap = kFrameCaps[std::clamp(i + dir, 0, n - 1)];
    part = kDisplayPart;
  } else {
    log().Warn("settings screen: no setting \"{}\" to step", ClipText(name, 80));
    return;
  }
  // Reached at a limit too, where the value did not move; StorePlayerSettings then finds no
  // difference and writes nothing.
  Commit(part);
}

void SettingsScreen::Toggle(std::string what) {
  PlayerSettings& s = edited_;
  unsigned part = 0;
  if (what == "MouseInvertY") s.mouse.invertY = !s.mouse.invertY, part = kLookPart;
  else if (what == "StickInvertY") s.stick.invertY = !s.stick.invertY, part = kLookPart;
  else if (what == "TouchInvertY") s.touch.invertY = !s.touch.invertY, part = kLookPart;
  else if (what == "FullScreen") s.fullScreen = !s.fullScreen, part = kDisplayPart;
  else if (what == "ControlMode") s.controlMode = s.controlMode == "touch" ? "simple" : "touch", part = kControlModePart;
  else {
    log().Warn("settings screen: no setting \"{}\" to turn over", ClipText(what, 80));
    return;
  }
  Commit(part);
}

void SettingsScreen::RemapKey(int action) {
  if (action < 0 || static_cast<size_t>(action) >= bindings_.size()) {
    log().Warn("settings screen: no action {} to remap", action);
    return;
  }
  // A second request while one is waiting simply replaces it, since there is one capture_ for keys
  // and pad together.
  capture_ = action;
  capturePad_ = false;
  SetStatus(fmt::format("{}: press a key or mouse button (Escape cancels)", bindings_.actions()[static_cast<size_t>(action)].name));
  Refresh();
}

void SettingsScreen::RemapPad(int action) {
  if (action < 0 || static_cast<size_t>(action) >= bindings_.size()) {
    log().Warn("settings screen: no action {} to remap", action);
    return;
  }
  capture_ = action;
  capturePad_ = true;
  SetStatus(fmt::format("{}: press a pad button (Start cancels)", bindings_.actions()[static_cast<size_t>(action)].name));
  Refresh();
}

void SettingsScreen::ClearBinding(int action) {
  if (action < 0 || static_cast<size_t>(action) >= bindings_.size()) {
    log().Warn("settings screen: no action {} to clear", action);
    return;
  }
  // Clears both slots, the key (false) and the pad button (true); an empty name means unbound and
  // is shown as "-".
  bindings_.Set(static_cast<size_t>(action), false, "");
  bindings_.Set(static_cast<size_t>(action), true, "");
  edited_.keyBindings = bindings_.Save();
  Commit(kBindingsPart);
}

void SettingsScreen::ResetBindings() {
  bindings_.Reset();
  capture_ = -1;
  edited_.keyBindings = bindings_.Save();
  // Set before Commit, whose Refresh may append a conflict to this line; the other order would
  // wipe the conflict out.
  SetStatus("Every key back to its default");
  Commit(kBindingsPart);
}

void SettingsScreen::OnFrame() {
  if (capture_ < 0 || !isOpen()) return;
  const Input* input = InputOf(engine());
  if (!input) return;
  const std::string key = input->FirstKeyDown(capturePad_);
  // A cancel key leaves the capture waiting here; ending it is the job of Back.
  if (key.empty() || IsCancelKey(key)) return;
  const size_t action = static_cast<size_t>(capture_);
  // Cleared before the binding is tried, so an accepted key and a refused one both end the
  // capture, and the Refresh that follows draws captions instead of "press...". A refused key
  // returns before anything is stored.
  capture_ = -1;
  std::string why;
  if (!bindings_.Set(action, capturePad_, key, &why)) {
    SetStatus(fmt::format("{} cannot be bound: {}", key, why));
    Refresh();
    return;
  }
  edited_.keyBindings = bindings_.Save();
  SetStatus(fmt::format("{}: {}", bindings_.actions()[action].name, key));
  Commit(kBindingsPart);
}

// Stores all of edited_ but applies just the given parts. Without a store the change still takes
// effect for this run. Nothing is flushed here; Close does that.
void SettingsScreen::Commit(unsigned parts) {
  if (Settings* store = SettingsOf(engine())) StorePlayerSettings(edited_, *store);
  ApplyPlayerSettings(engine(), edited_, parts);
  Refresh();
}

void SettingsScreen::SetStatus(const std::string& text) {
  if (Text* t = status.get()) t->text = text;
}

// Redraws the labels from edited_, bindings_ and the capture state without changing any of them,
// so it can follow every change of state.
void SettingsScreen::Refresh() {
  const PlayerSettings& s = edited_;
  auto onOff = [](bool b) { return std::string(b ? "ON" : "OFF"); };
  auto times = [](double v) { return fmt::format("{:.1f} x", v); };
  // The names must be spelled as in Step and Toggle; a label with an unknown name keeps its old
  // text.
  for (auto& [name, text] : values) {
    Text* t = text.get();
    if (!t) continue;
    if (name == "MasterGain") t->text = Percent(s.masterGain);
    else if (name == "MusicGain") t->text = Percent(s.musicGain);
    else if (name == "EffectsGain") t->text = Percent(s.effectsGain);
    else if (name == "ControlMode") t->text = s.controlMode == "touch" ? "TOUCH" : "SIMPLE";
    else if (name == "MouseSensitivity") t->text = times(s.mouse.sensitivity);
    else if (name == "StickSensitivity") t->text = times(s.stick.sensitivity);
    else if (name == "TouchSensitivity") t->text = times(s.touch.sensitivity);
    else if (name == "MouseInvertY") t->text = onOff(s.mouse.invertY);
    else if (name == "StickInvertY") t->text = onOff(s.stick.invertY);
    else if (name == "TouchInvertY") t->text = onOff(s.touch.invertY);
    else if (name == "Quality") t->text = s.quality;
    else if (name == "FullScreen") t->text = onOff(s.fullScreen);
    else if (name == "FrameCap") t->text = s.frameCap > 0 ? std::to_string(s.frameCap) : "NONE";
    else if (name == "UiScale") t->text = Percent(s.uiScale);
  }
  std::string conflicts;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& b = bindings_.binding(i);
    const bool keyWait = capture_ == static_cast<int>(i) && !capturePad_;
    const bool padWait = capture_ == static_cast<int>(i) && capturePad_;
    // The caption lists are filled from outside and may be shorter than the bindings, so each is
    // checked against its own size.
    if (i < keyTexts.size())
      if (Text* t = keyTexts[i].get()) t->text = keyWait ? "press..." : (b.key.empty() ? "-" : b.key);
    if (i < padTexts.size())
      if (Text* t = padTexts[i].get()) t->text = padWait ? "press..." : (b.pad.empty() ? "-" : b.pad);
    const std::vector<size_t> others = bindings_.ConflictsOf(i);
    if (i < rowMarks.size())
      if (Image* mark = rowMarks[i].get())
        mark->color = others.empty() ? Color::Rgb(34, 38, 52, 0) : Color::Rgb(200, 40, 40, 200);
    // Just the first conflict found is put into words, while the marks show each one. With Kick
    // moved to V, Punch comes first and the line names Punch and Kick. During a capture none is
    // reported, which leaves the prompt alone in the status line.
    if (!others.empty() && conflicts.empty() && capture_ < 0)
      conflicts = fmt::format("Conflict: \"{}\" and \"{}\" share a key", bindings_.actions()[i].name,
                              bindings_.actions()[others.front()].name);
  }
  // The conflict joins the status line once, after what the last action said.
  if (!conflicts.empty() && page_ == 2)
    if (Text* t = status.get(); t && t->text.find("Conflict") == std::string::npos && capture_ < 0)
      t->text = t->text.empty() ? conflicts : t->text + "  |  " + conflicts;
}

}  // namespace lw::shell
