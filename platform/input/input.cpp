#include "platform/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace lw {

namespace {

// ---- key codes ----
// One flat code space: letters, digits, function keys, named keys, then the mouse buttons
// and the game-pad buttons, so "Mouse 0" and "Joystick Button 3" are keys like any other.

constexpr std::array<std::string_view, 34> kNamedKeys = {
    "space",    "return",      "escape",       "tab",       "backspace", "delete",  "insert",
    "home",     "end",         "pageup",       "pagedown",  "up",        "down",    "left",
    "right",    "leftshift",   "rightshift",   "leftctrl",  "rightctrl", "leftalt", "rightalt",
    "capslock", "comma",       "period",       "slash",     "semicolon", "quote",   "minus",
    "equals",   "leftbracket", "rightbracket", "backslash", "backquote", "back"};
// The same keys as a player reads them ("back" is a phone's Back key).
constexpr std::array<std::string_view, 34> kNamedKeysShown = {
    "Space",     "Return",        "Escape",      "Tab",        "Backspace",   "Delete",    "Insert",
    "Home",      "End",           "Page Up",     "Page Down",  "Up",          "Down",      "Left",
    "Right",     "Left Shift",    "Right Shift", "Left Ctrl",  "Right Ctrl",  "Left Alt",  "Right Alt",
    "Caps Lock", "Comma",         "Period",      "Slash",      "Semicolon",   "Quote",     "Minus",
    "Equals",    "Left Bracket",  "Right Bracket", "Backslash", "Backquote",  "Back"};

constexpr int kLetterBase = 0;
constexpr int kDigitBase = kLetterBase + 26;
constexpr int kFunctionBase = kDigitBase + 10;
constexpr int kFunctionKeys = 12;
constexpr int kNamedBase = kFunctionBase + kFunctionKeys;
constexpr int kMouseBase = kNamedBase + static_cast<int>(kNamedKeys.size());
constexpr int kMouseButtons = 3;
constexpr int kPadBase = kMouseBase + kMouseButtons;
constexpr int kPadButtons = 20;
constexpr int kKeyCount = kPadBase + kPadButtons;
// "Shift", "Ctrl" and "Alt" are held while either side is.
constexpr int kEitherShift = kKeyCount;
constexpr int kEitherCtrl = kKeyCount + 1;
constexpr int kEitherAlt = kKeyCount + 2;
constexpr int kNoKey = -1;

constexpr int NamedKey(std::string_view name) {
  for (size_t i = 0; i < kNamedKeys.size(); ++i)
    if (kNamedKeys[i] == name) return kNamedBase + static_cast<int>(i);
  return kNoKey;
}

constexpr int kLeftShift = NamedKey("leftshift");
constexpr int kLeftCtrl = NamedKey("leftctrl");
constexpr int kLeftAlt = NamedKey("leftalt");
static_assert(NamedKey("rightshift") == kLeftShift + 1 && NamedKey("rightctrl") == kLeftCtrl + 1 &&
              NamedKey("rightalt") == kLeftAlt + 1);

constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxWarningKind = 32;  // longer than any kind FirstWarning is given
constexpr size_t kMaxWarnedNames = 512;
constexpr size_t kMaxSpareNodes = 16;
constexpr size_t kMaxTouches = 32;

// Lower case with spaces, '_' and '-' dropped: "Page_Up", "page up" and "PageUp" are one key.
// Written into `out` (at least name.size() bytes): key names are read every frame, so looking
// one up makes no string.
std::string_view Normalize(std::string_view name, char* out) {
  size_t n = 0;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return {out, n};
}

struct KeyNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class KeyTable {
 public:
  KeyTable() {
    for (int i = 0; i < 26; ++i) Add(std::string(1, static_cast<char>('a' + i)), kLetterBase + i);
    for (int i = 0; i < 10; ++i) {
      Add(std::to_string(i), kDigitBase + i);
      Add("alpha" + std::to_string(i), kDigitBase + i);
    }
    for (int i = 0; i < kFunctionKeys; ++i) Add("f" + std::to_string(i + 1), kFunctionBase + i);
    for (size_t i = 0; i < kNamedKeys.size(); ++i)
      Add(std::string(kNamedKeys[i]), kNamedBase + static_cast<int>(i));
    for (int i = 0; i < kMouseButtons; ++i) Add("mouse" + std::to_string(i), kMouseBase + i);
    for (int i = 0; i < kPadButtons; ++i) Add("joystickbutton" + std::to_string(i), kPadBase + i);
    const std::pair<const char*, std::string_view> aliases[] = {
        {"enter", "return"},      {"esc", "escape"},
        {"spacebar", "space"},    {"uparrow", "up"},
        {"downarrow", "down"},    {"leftarrow", "left"},
        {"rightarrow", "right"},  {"lshift", "leftshift"},
        {"rshift", "rightshift"}, {"leftcontrol", "leftctrl"},
        {"lctrl", "leftctrl"},    {"rightcontrol", "rightctrl"},
        {"rctrl", "rightctrl"},   {"lalt", "leftalt"},
        {"ralt", "rightalt"},     {"del", "delete"},
        {"ins", "insert"},        {"pgup", "pageup"},
        {"pgdn", "pagedown"},     {"pgdown", "pagedown"},
        {",", "comma"},           {".", "period"},
        {"/", "slash"},           {";", "semicolon"},
        {"'", "quote"},           {"=", "equals"},
        {"[", "leftbracket"},     {"]", "rightbracket"},
        {"\\", "backslash"},      {"`", "backquote"}};
    for (const auto& [alias, key] : aliases) Add(alias, NamedKey(key));
    Add("shift", kEitherShift);
    Add("ctrl", kEitherCtrl);
    Add("control", kEitherCtrl);
    Add("alt", kEitherAlt);
  }
  int Find(std::string_view name) const {
    if (name.size() > kMaxNameLength) return kNoKey;
    char buffer[kMaxNameLength];
    auto it = byName_.find(Normalize(name, buffer));
    return it == byName_.end() ? kNoKey : it->second;
  }

 private:
  void Add(std::string name, int code) { byName_.emplace(std::move(name), code); }
  std::unordered_map<std::string, int, KeyNameHash, std::equal_to<>> byName_;
};

int FindKey(std::string_view name) {
  static const KeyTable table;
  return table.Find(name);
}

std::string ShownName(int code) {
  if (code >= kLetterBase && code < kLetterBase + 26) return std::string(1, static_cast<char>('A' + code - kLetterBase));
  if (code >= kDigitBase && code < kDigitBase + 10) return std::to_string(code - kDigitBase);
  if (code >= kFunctionBase && code < kFunctionBase + kFunctionKeys) return "F" + std::to_string(code - kFunctionBase + 1);
  if (code >= kNamedBase && code < kMouseBase) return std::string(kNamedKeysShown[static_cast<size_t>(code - kNamedBase)]);
  if (code >= kMouseBase && code < kPadBase) return "Mouse " + std::to_string(code - kMouseBase);
  if (code >= kPadBase && code < kKeyCount) return "Joystick Button " + std::to_string(code - kPadBase);
  if (code == kEitherShift) return "Shift";
  if (code == kEitherCtrl) return "Ctrl";
  if (code == kEitherAlt) return "Alt";
  return {};
}

// Names go into log lines: keep them short and printable whatever a script or scene passed.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, kMaxNameLength)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x20 && u < 0x7f ? c : '?');
  }
  if (s.size() > kMaxNameLength) out += "...";
  return out;
}

bool Finite(const Vec2& v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

double MoveTowards(double value, double goal, double step) {
  if (std::abs(goal - value) <= step) return goal;
  return value + (goal > value ? step : -step);
}

}  // namespace

Input::Input(Engine& engine) : engine_(engine), keys_(kKeyCount), routes_(kKeyCount) {
  for (int c = 0; c < kKeyCount; ++c) routes_[static_cast<size_t>(c)] = {c, kNoKey};
  spareAxisNodes_.reserve(kMaxSpareNodes);
  spareButtonNodes_.reserve(kMaxSpareNodes);
}

template <class Node>
void Input::Recycle(std::vector<Node>& spare, Node node) {
  if (node && spare.size() < kMaxSpareNodes) spare.push_back(std::move(node));
}

template <class Map>
typename Map::iterator Input::Insert(Map& map, std::vector<typename Map::node_type>& spare, std::string_view name,
                                     typename Map::mapped_type value) {
  if (spare.empty()) return map.emplace(std::string(name), std::move(value)).first;
  auto node = std::move(spare.back());
  spare.pop_back();
  node.key().assign(name);  // the old name's buffer is reused
  node.mapped() = std::move(value);
  return map.insert(std::move(node)).position;
}

// ---- settings ----

void Input::DefineAxis(AxisDefinition def) {
  if (def.name.empty()) {
    engine_.log().Warn("input: an axis definition without a name was ignored");
    return;
  }
  const std::string shown = Printable(def.name);
  const int source = static_cast<int>(def.source);
  if (source < 0 || source > static_cast<int>(AxisSource::MouseWheel)) {
    engine_.log().Warn("input: axis \"{}\" has an unknown source ({}); the definition was ignored", shown,
                       source);
    return;
  }
  auto checkRate = [&](double& v, double fallback, const char* what) {
    if (std::isfinite(v) && v >= 0) return;
    engine_.log().Warn("input: axis \"{}\": {} {} is not a finite value >= 0; using {}", shown, what, v,
                       fallback);
    v = fallback;
  };
  checkRate(def.sensitivity, 3, "sensitivity");
  checkRate(def.gravity, 3, "gravity");
  checkRate(def.dead, 0.001, "dead zone");

  AxisState state;
  state.keys.fill(kNoKey);
  if (def.source == AxisSource::Keys) {
    const std::string* names[4] = {&def.positive, &def.negative, &def.altPositive, &def.altNegative};
    for (size_t i = 0; i < 4; ++i) {
      if (names[i]->empty()) continue;
      state.keys[i] = FindKey(*names[i]);
      if (state.keys[i] == kNoKey)
        engine_.log().Warn("input: axis \"{}\": unknown key \"{}\"; it never counts as held", shown,
                           Printable(*names[i]));
    }
  } else if (def.source == AxisSource::GamepadAxis &&
             (def.gamepadAxis < 0 || def.gamepadAxis >= kGamepadAxisCount)) {
    engine_.log().Warn("input: axis \"{}\": game-pad axis {} is out of range 0..{}; it reads 0", shown,
                       def.gamepadAxis, kGamepadAxisCount - 1);
  }
  state.def = std::move(def);
  auto [it, inserted] = axisIndex_.try_emplace(state.def.name);
  (void)inserted;
  it->second.push_back(axes_.size());
  axes_.push_back(std::move(state));
}

void Input::DefineButton(ButtonDefinition def) {
  if (def.name.empty()) {
    engine_.log().Warn("input: a button definition without a name was ignored");
    return;
  }
  // Several definitions of one name add up: the button is held while any of their keys is.
  ButtonState& b = buttons_[def.name];
  for (const auto& key : def.keys) {
    const int code = FindKey(key);
    if (code == kNoKey) {
      engine_.log().Warn("input: button \"{}\": unknown key \"{}\"; it never counts as held",
                         Printable(def.name), Printable(key));
      continue;
    }
    b.keys.push_back(code);
  }
}

void Input::LoadDefaultBindings() {
  auto keys = [](std::string name, std::string pos, std::string neg, std::string altPos, std::string altNeg) {
    AxisDefinition d;
    d.name = std::move(name);
    d.source = AxisSource::Keys;
    d.positive = std::move(pos);
    d.negative = std::move(neg);
    d.altPositive = std::move(altPos);
    d.altNegative = std::move(altNeg);
    d.sensitivity = 3;
    d.gravity = 3;
    d.snap = true;
    return d;
  };
  // Sticks rest a little off centre on most pads: a generous dead zone keeps them from creeping.
  auto pad = [](std::string name, int axis, bool invert = false) {
    AxisDefinition d;
    d.name = std::move(name);
    d.source = AxisSource::GamepadAxis;
    d.gamepadAxis = axis;
    d.dead = 0.19;
    d.invert = invert;
    return d;
  };
  auto mouse = [](std::string name, AxisSource source) {
    AxisDefinition d;
    d.name = std::move(name);
    d.source = source;
    d.sensitivity = 0.1;  // pixels to look units
    return d;
  };
  auto look = [](AxisDefinition d, LookAxis axis) {
    d.look = axis;
    return d;
  };

  std::vector<AxisDefinition> axes;
  // Walking, and the throttle of the cars and motorbikes.
  axes.push_back(keys("Horizontal", "D", "A", "Right", "Left"));
  axes.push_back(pad("Horizontal", 0));
  axes.push_back(keys("Vertical", "W", "S", "Up", "Down"));
  axes.push_back(pad("Vertical", 1));
  axes.push_back(pad("Vertical", 5));        // right trigger: throttle
  axes.push_back(pad("Vertical", 4, true));  // left trigger: reverse
  // Steering of the cars and motorbikes.
  axes.push_back(keys("btn_Scissor", "D", "A", "Right", "Left"));
  axes.push_back(pad("btn_Scissor", 0));
  // Looking around: the mouse, or the right stick.
  axes.push_back(look(mouse("Mouse X", AxisSource::MouseX), LookAxis::X));
  axes.push_back(look(pad("Mouse X", 2), LookAxis::X));
  axes.push_back(look(mouse("Mouse Y", AxisSource::MouseY), LookAxis::Y));
  axes.push_back(look(pad("Mouse Y", 3), LookAxis::Y));

  std::vector<ButtonDefinition> buttons;
  buttons.push_back({"Jump", {"Space", "Joystick Button 0"}});
  // Pausing and going back: Escape, the pad's Start, a phone's Back key. The games read the name.
  buttons.push_back({"Cancel", {"Escape", "Joystick Button 7", "Back"}});

  // Decide per name before adding anything, so the several default definitions of one name all go in.
  std::vector<bool> addAxis(axes.size());
  for (size_t i = 0; i < axes.size(); ++i) addAxis[i] = !HasAxis(axes[i].name);
  for (size_t i = 0; i < axes.size(); ++i)
    if (addAxis[i]) DefineAxis(std::move(axes[i]));
  for (auto& b : buttons)
    if (!HasButton(b.name)) DefineButton(std::move(b));
}

bool Input::HasAxis(std::string_view name) const {
  return axisIndex_.find(name) != axisIndex_.end();
}
bool Input::HasButton(std::string_view name) const {
  return buttons_.find(name) != buttons_.end();
}

// ---- the player's settings ----

void Input::SetLookSettings(LookDevice device, LookSettings settings) {
  const size_t i = device == LookDevice::Stick ? 1 : 0;
  if (!std::isfinite(settings.sensitivity)) {
    engine_.log().Warn("input: look sensitivity {} is not finite; kept {}", settings.sensitivity,
                       look_[i].sensitivity);
    settings.sensitivity = look_[i].sensitivity;
  }
  settings.sensitivity = std::clamp(settings.sensitivity, 0.05, 10.0);
  look_[i] = settings;
}

LookSettings Input::lookSettings(LookDevice device) const {
  return look_[device == LookDevice::Stick ? 1 : 0];
}

bool Input::RouteKey(std::string_view gameKey, std::string_view key, std::string_view pad) {
  const int game = FindKey(gameKey);
  const int k = key.empty() ? kNoKey : FindKey(key);
  const int p = pad.empty() ? kNoKey : FindKey(pad);
  // The either-side names are no single key to route from.
  if (game == kNoKey || game >= kKeyCount || (!key.empty() && k == kNoKey) || (!pad.empty() && p == kNoKey)) {
    engine_.log().Warn("input: cannot route key \"{}\" to \"{}\" / \"{}\": not a key name; the binding is unchanged",
                       Printable(gameKey), Printable(key), Printable(pad));
    return false;
  }
  routes_[static_cast<size_t>(game)] = {k, p};
  return true;
}

void Input::ClearKeyRoutes() {
  for (int c = 0; c < kKeyCount; ++c) routes_[static_cast<size_t>(c)] = {c, kNoKey};
}

std::string Input::FirstKeyDown(bool pad) const {
  const int from = pad ? kPadBase : 0, to = pad ? kKeyCount : kPadBase;
  for (int c = from; c < to; ++c) {
    const Latch& k = keys_[static_cast<size_t>(c)];
    if (k.frame && !k.prev) return ShownName(c);
  }
  return {};
}

std::string Input::KeyDisplayName(std::string_view key) {
  return ShownName(FindKey(key));
}

bool Input::IsPadButton(std::string_view key) {
  const int c = FindKey(key);
  return c >= kPadBase && c < kKeyCount;
}

// ---- reading ----

bool Input::FirstWarning(std::string_view kind, std::string_view name) const {
  // An unknown name read every frame asks every frame: the record is searched without a string.
  char buffer[kMaxWarningKind + 1 + kMaxNameLength];
  kind = kind.substr(0, kMaxWarningKind);
  name = name.substr(0, kMaxNameLength);
  std::copy(kind.begin(), kind.end(), buffer);
  buffer[kind.size()] = ':';
  std::copy(name.begin(), name.end(), buffer + kind.size() + 1);
  const std::string_view id(buffer, kind.size() + 1 + name.size());
  if (warned_.find(id) != warned_.end()) return false;
  if (warned_.size() >= kMaxWarnedNames) {
    if (warned_.insert("#full").second)
      engine_.log().Warn("input: too many unknown names; no more of them are reported");
    return false;
  }
  warned_.emplace(id);
  return true;
}

double Input::DefinitionValue(const AxisState& a, bool raw) const {
  double v = 0;
  switch (a.def.source) {
    case AxisSource::Keys:
      v = raw ? a.target : a.value;
      break;
    case AxisSource::GamepadAxis:
      if (a.def.gamepadAxis >= 0 && a.def.gamepadAxis < kGamepadAxisCount) {
        v = padFrame_[static_cast<size_t>(a.def.gamepadAxis)];
        if (std::abs(v) < a.def.dead) v = 0;
      }
      break;
    case AxisSource::MouseX:
      v = raw ? mouseDelta_.x : mouseDelta_.x * a.def.sensitivity;
      break;
    case AxisSource::MouseY:
      v = raw ? mouseDelta_.y : mouseDelta_.y * a.def.sensitivity;
      break;
    case AxisSource::MouseWheel:
      v = raw ? wheelFrame_ : wheelFrame_ * a.def.sensitivity;
      break;
  }
  if (v == 0) return 0;  // no negative zero from invert
  if (a.def.invert) v = -v;
  if (a.def.look != LookAxis::None) {
    const bool pad = a.def.source == AxisSource::GamepadAxis;
    if (pad || a.def.source == AxisSource::MouseX || a.def.source == AxisSource::MouseY) {
      const LookSettings& s = look_[pad ? 1 : 0];
      if (!raw) v *= s.sensitivity;
      if (a.def.look == LookAxis::Y && s.invertY) v = -v;
    }
  }
  return v;
}

double Input::ReadAxis(std::string_view name, bool raw) const {
  if (auto held = heldAxes_.find(name); held != heldAxes_.end()) return held->second;
  auto it = axisIndex_.find(name);
  if (it == axisIndex_.end()) {
    if (FirstWarning("axis", name))
      engine_.log().Warn("input: unknown axis \"{}\"; it reads 0", Printable(name));
    return 0;
  }
  double best = 0;
  for (size_t i : it->second) {
    const double v = DefinitionValue(axes_[i], raw);
    if (std::abs(v) > std::abs(best)) best = v;  // strictly larger: ties go to the first defined
  }
  return best;
}

double Input::GetAxis(std::string_view name) const {
  return ReadAxis(name, false);
}
double Input::GetAxisRaw(std::string_view name) const {
  return ReadAxis(name, true);
}

// Whether a key code is held, by `held` of a single key: the either-side codes ask both sides.
template <class Held>
static bool HeldEitherSide(int code, Held held) {
  switch (code) {
    case kEitherShift:
      return held(kLeftShift) || held(kLeftShift + 1);
    case kEitherCtrl:
      return held(kLeftCtrl) || held(kLeftCtrl + 1);
    case kEitherAlt:
      return held(kLeftAlt) || held(kLeftAlt + 1);
    default:
      return code >= 0 && code < kKeyCount && held(code);
  }
}

bool Input::PhysicalHeld(int code, bool previousFrame) const {
  return HeldEitherSide(code, [&](int c) {
    const Latch& k = keys_[static_cast<size_t>(c)];
    return previousFrame ? k.prev : k.frame;
  });
}

bool Input::KeyHeldIn(int code, bool previousFrame) const {
  // A game key reads the physical key and pad button it is routed to.
  return HeldEitherSide(code, [&](int c) {
    const auto& r = routes_[static_cast<size_t>(c)];
    return PhysicalHeld(r[0], previousFrame) || PhysicalHeld(r[1], previousFrame);
  });
}

bool Input::ButtonKeysHeld(const ButtonState& b, bool previousFrame) const {
  for (int code : b.keys)
    if (KeyHeldIn(code, previousFrame)) return true;
  return false;
}

bool Input::ReadButton(std::string_view name, bool& now, bool& prev) const {
  now = prev = false;
  auto held = heldButtons_.find(name);
  auto def = buttons_.find(name);
  if (held == heldButtons_.end() && def == buttons_.end()) {
    if (FirstWarning("button", name))
      engine_.log().Warn("input: unknown button \"{}\"; it reads not held", Printable(name));
    return false;
  }
  if (held != heldButtons_.end()) {
    now = held->second.frame;
    prev = held->second.prev;
  }
  if (def != buttons_.end()) {
    now = now || ButtonKeysHeld(def->second, false);
    prev = prev || ButtonKeysHeld(def->second, true);
  }
  return true;
}

bool Input::GetButton(std::string_view name) const {
  bool now, prev;
  return ReadButton(name, now, prev) && now;
}
bool Input::GetButtonDown(std::string_view name) const {
  bool now, prev;
  return ReadButton(name, now, prev) && now && !prev;
}
bool Input::GetButtonUp(std::string_view name) const {
  bool now, prev;
  return ReadButton(name, now, prev) && !now && prev;
}

bool Input::KeyEdge(std::string_view key, bool down) const {
  const int code = FindKey(key);
  if (code == kNoKey) {
    if (FirstWarning("key", key))
      engine_.log().Warn("input: unknown key \"{}\"; it reads not held", Printable(key));
    return false;
  }
  const bool now = KeyHeldIn(code, false), prev = KeyHeldIn(code, true);
  return down ? now && !prev : !now && prev;
}

bool Input::GetKey(std::string_view key) const {
  const int code = FindKey(key);
  if (code == kNoKey) {
    if (FirstWarning("key", key))
      engine_.log().Warn("input: unknown key \"{}\"; it reads not held", Printable(key));
    return false;
  }
  return KeyHeldIn(code, false);
}
bool Input::GetKeyDown(std::string_view key) const {
  return KeyEdge(key, true);
}
bool Input::IsKeyName(std::string_view key) const {
  return FindKey(key) != kNoKey;
}
bool Input::GetKeyUp(std::string_view key) const {
  return KeyEdge(key, false);
}

bool Input::anyKey() const {
  for (const Latch& k : keys_)
    if (k.frame) return true;
  for (const auto& [name, b] : heldButtons_)
    if (b.frame) return true;
  return false;
}

bool Input::anyKeyDown() const {
  for (const Latch& k : keys_)
    if (k.frame && !k.prev) return true;
  for (const auto& [name, b] : heldButtons_)
    if (b.frame && !b.prev) return true;
  return false;
}

Vec2 Input::mousePosition() const {
  return mouseFrame_;
}
Vec2 Input::mouseDelta() const {
  return mouseDelta_;
}
double Input::mouseWheel() const {
  return wheelFrame_;
}

bool Input::CheckMouseButton(int button) const {
  if (button >= 0 && button < kMouseButtons) return true;
  if (FirstWarning("mouse button", std::to_string(button)))
    engine_.log().Warn("input: mouse button {} does not exist (0 left, 1 right, 2 middle); it reads not held",
                       button);
  return false;
}

bool Input::GetMouseButton(int button) const {
  return CheckMouseButton(button) && KeyHeldIn(kMouseBase + button, false);
}
bool Input::GetMouseButtonDown(int button) const {
  return CheckMouseButton(button) && KeyHeldIn(kMouseBase + button, false) &&
         !KeyHeldIn(kMouseBase + button, true);
}
bool Input::GetMouseButtonUp(int button) const {
  return CheckMouseButton(button) && !KeyHeldIn(kMouseBase + button, false) &&
         KeyHeldIn(kMouseBase + button, true);
}

int Input::touchCount() const {
  return static_cast<int>(touches_.size());
}
const Touch* Input::GetTouch(int index) const {
  if (index < 0 || index >= touchCount()) return nullptr;
  return &touches_[static_cast<size_t>(index)];
}
const std::vector<Touch>& Input::touches() const {
  return touches_;
}

bool Input::cursorLocked() const {
  return cursorLocked_;
}
void Input::SetCursorLocked(bool locked) {
  cursorLocked_ = locked;
}
bool Input::cursorVisible() const {
  return cursorVisible_;
}
void Input::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
}

// ---- holding by name ----

void Input::HoldAxis(std::string_view name, double value) {
  if (!std::isfinite(value)) {
    engine_.log().Warn("input: HoldAxis(\"{}\", {}): the value is not finite; ignored", Printable(name),
                       value);
    return;
  }
  auto it = heldAxes_.find(name);
  if (it == heldAxes_.end())
    Insert(heldAxes_, spareAxisNodes_, name, value);
  else
    it->second = value;
}

void Input::ReleaseAxis(std::string_view name) {
  if (auto it = heldAxes_.find(name); it != heldAxes_.end()) Recycle(spareAxisNodes_, heldAxes_.extract(it));
}

void Input::HoldButton(std::string_view name, bool held) {
  auto it = heldButtons_.find(name);
  if (it == heldButtons_.end()) {
    if (!held) return;
    it = Insert(heldButtons_, spareButtonNodes_, name, Latch{});
  }
  if (held && !it->second.live) it->second.pressedSince = true;
  it->second.live = held;
}

// ---- feeding ----

void Input::SetKeyLive(int code, bool down) {
  if (code == kEitherShift) code = kLeftShift;
  if (code == kEitherCtrl) code = kLeftCtrl;
  if (code == kEitherAlt) code = kLeftAlt;
  if (code < 0 || code >= kKeyCount) return;
  Latch& k = keys_[static_cast<size_t>(code)];
  // Remember a press even if the release comes before the next frame: the frame still sees it.
  if (down && !k.live) k.pressedSince = true;
  k.live = down;
}

void Input::FeedKey(std::string_view key, bool down) {
  const int code = FindKey(key);
  if (code == kNoKey) {
    if (FirstWarning("fed key", key))
      engine_.log().Warn("input: cannot feed unknown key \"{}\"", Printable(key));
    return;
  }
  SetKeyLive(code, down);
}

void Input::FeedMouseButton(int button, bool down) {
  if (button < 0 || button >= kMouseButtons) {
    if (FirstWarning("fed mouse button", std::to_string(button)))
      engine_.log().Warn("input: cannot feed mouse button {} (0 left, 1 right, 2 middle)", button);
    return;
  }
  SetKeyLive(kMouseBase + button, down);
}

void Input::FeedMousePosition(const Vec2& position) {
  if (!Finite(position)) {
    if (FirstWarning("feed", "mouse position"))
      engine_.log().Warn("input: a non-finite mouse position was ignored");
    return;
  }
  mouseLive_ = position;
  mouseFed_ = true;
}

void Input::FeedMouseWheel(double amount) {
  if (!std::isfinite(amount)) {
    if (FirstWarning("feed", "mouse wheel"))
      engine_.log().Warn("input: a non-finite mouse wheel amount was ignored");
    return;
  }
  wheelPending_ += amount;
}

void Input::FeedGamepadAxis(int axis, double value) {
  if (axis < 0 || axis >= kGamepadAxisCount) {
    if (FirstWarning("fed game-pad axis", std::to_string(axis)))
      engine_.log().Warn("input: cannot feed game-pad axis {} (0..{})", axis, kGamepadAxisCount - 1);
    return;
  }
  if (!std::isfinite(value)) {
    if (FirstWarning("feed", "game-pad axis value"))
      engine_.log().Warn("input: a non-finite game-pad axis value was ignored");
    return;
  }
  padLive_[static_cast<size_t>(axis)] = std::clamp(value, -1.0, 1.0);
}

void Input::FeedTouch(int id, const Vec2& position, TouchPhase phase) {
  if (!Finite(position)) {
    if (FirstWarning("feed", "touch position"))
      engine_.log().Warn("input: a non-finite touch position was ignored");
    return;
  }
  DeviceTouch* down = nullptr;
  for (auto& d : deviceTouches_)
    if (d.id == id && !d.lifted) down = &d;
  const bool lift = phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
  if (lift) {
    if (!down) {
      if (FirstWarning("touch end", std::to_string(id)))
        engine_.log().Warn("input: touch {} ended but was not down; ignored", id);
      return;
    }
    down->position = position;
    down->lifted = true;
    down->canceled = phase == TouchPhase::Canceled;
    return;
  }
  if (down) {
    down->position = position;
    return;
  }
  if (deviceTouches_.size() >= kMaxTouches) {
    if (FirstWarning("feed", "too many touches"))
      engine_.log().Warn("input: more than {} touches at once; the extra ones are ignored", kMaxTouches);
    return;
  }
  DeviceTouch t;
  t.id = id;
  t.position = position;
  deviceTouches_.push_back(t);
}

Vec2 Input::screenSize() const {
  return screenSize_;
}
void Input::SetScreenSize(const Vec2& size) {
  if (!Finite(size) || size.x <= 0 || size.y <= 0) {
    engine_.log().Warn("input: screen size {} x {} is not a positive size; kept {} x {}", size.x, size.y,
                       screenSize_.x, screenSize_.y);
    return;
  }
  screenSize_ = size;
}

// ---- the frame ----

void Input::UpdateTouches() {
  touchScratch_.clear();
  deviceScratch_.clear();
  for (DeviceTouch d : deviceTouches_) {
    // An id that is lifted and put down again before its end was reported waits a frame, so one
    // frame never lists the same id twice.
    const bool idTaken =
        std::any_of(touchScratch_.begin(), touchScratch_.end(), [&](const Touch& t) { return t.id == d.id; });
    if (idTaken) {
      deviceScratch_.push_back(d);
      continue;
    }
    Touch t;
    t.id = d.id;
    t.position = d.position;
    if (!d.reported) {
      // First seen: Began, even for a tap that was over before this frame (it ends next frame).
      t.phase = TouchPhase::Began;
      d.reported = true;
      deviceScratch_.push_back(d);
    } else {
      auto prev =
          std::find_if(touches_.begin(), touches_.end(), [&](const Touch& p) { return p.id == d.id; });
      if (prev != touches_.end()) t.delta = d.position - prev->position;
      if (d.lifted) {
        t.phase = d.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
      } else {
        t.phase = (t.delta.x != 0 || t.delta.y != 0) ? TouchPhase::Moved : TouchPhase::Stationary;
        deviceScratch_.push_back(d);
      }
    }
    touchScratch_.push_back(t);
  }
  std::swap(touches_, touchScratch_);
  std::swap(deviceTouches_, deviceScratch_);
}

void Input::BeginFrame() {
  for (Latch& k : keys_) {
    k.prev = k.frame;
    k.frame = k.live || k.pressedSince;
    k.pressedSince = false;
  }
  for (auto it = heldButtons_.begin(); it != heldButtons_.end();) {
    Latch& b = it->second;
    b.prev = b.frame;
    b.frame = b.live || b.pressedSince;
    b.pressedSince = false;
    const auto at = it++;
    if (!b.live && !b.frame && !b.prev) Recycle(spareButtonNodes_, heldButtons_.extract(at));
  }

  if (mouseFed_) {
    mouseDelta_ = mouseFramed_ ? mouseLive_ - mouseFrame_ : Vec2{0, 0};
    mouseFrame_ = mouseLive_;
    mouseFramed_ = true;
  }
  wheelFrame_ = wheelPending_;
  wheelPending_ = 0;
  padFrame_ = padLive_;
  UpdateTouches();

  // Key axes run on real time so menus at time scale 0 can still be steered.
  double dt = engine_.time().unscaledFrameTime();
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  for (AxisState& a : axes_) {
    if (a.def.source != AxisSource::Keys) continue;
    const bool pos = KeyHeldIn(a.keys[0], false) || KeyHeldIn(a.keys[2], false);
    const bool neg = KeyHeldIn(a.keys[1], false) || KeyHeldIn(a.keys[3], false);
    a.target = pos == neg ? 0.0 : (pos ? 1.0 : -1.0);
    if (a.target != 0) {
      if (a.def.snap && a.value * a.target < 0) a.value = 0;
      a.value = MoveTowards(a.value, a.target, a.def.sensitivity * dt);
    } else {
      a.value = MoveTowards(a.value, 0, a.def.gravity * dt);
    }
  }
}

void Input::AppPause(bool paused) {
  if (!paused) return;
  // Focus is gone, so no release events will come for what is held now: let go of all of it.
  // The frame already under way keeps its state; the up edges come in the next frame.
  for (Latch& k : keys_) {
    k.live = false;
    k.pressedSince = false;
  }
  for (auto& [name, b] : heldButtons_) {
    b.live = false;
    b.pressedSince = false;
  }
  while (!heldAxes_.empty()) Recycle(spareAxisNodes_, heldAxes_.extract(heldAxes_.begin()));
  padLive_.fill(0);
  wheelPending_ = 0;
  // Touches the games never saw vanish; the others end as canceled.
  std::erase_if(deviceTouches_, [](const DeviceTouch& d) { return !d.reported; });
  for (DeviceTouch& d : deviceTouches_) {
    if (d.lifted) continue;
    d.lifted = true;
    d.canceled = true;
  }
}

}  // namespace lw
