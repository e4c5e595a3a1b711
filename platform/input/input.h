#pragma once
// Input: named axes and buttons over the keyboard, mouse, game pads and touches, with
// per-frame edges computed once at the start of every frame (every reader in a frame sees the
// same "went down"). Devices feed raw state through the Feed* calls: the window from SDL,
// headless runs from input scripts. The games read by name.
//
// Axis model. A key axis moves towards +1 or -1 at `sensitivity` units per second while its
// positive or negative key is held and back towards 0 at `gravity` units per second when
// released; with `snap`, pressing the opposite key first jumps to 0. Its raw value is -1, 0 or 1.
// A game-pad axis reads its stick, with values inside `dead` reading 0. A mouse axis is the
// pointer delta of the frame times `sensitivity`. Several definitions may share a name: the
// value with the largest magnitude wins.
//
// The player's own settings sit on top of the definitions: a sensitivity and a vertical
// inversion per look device (mouse, stick) for the definitions marked as look axes, and key
// routes for remapping (a key the games read by name, such as an action's default key, reads the
// player's chosen key and pad button instead). Names stay as the games read them.
//
// Conventions of the feeds: screen positions have their origin bottom left (y up), and game-pad
// sticks read up as positive y, so "up" means the same on every device.

#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lw {

enum class AxisSource { Keys, GamepadAxis, MouseX, MouseY, MouseWheel };
// Which way of looking a definition carries, so the player's look settings reach it.
enum class LookAxis { None, X, Y };
enum class LookDevice { Mouse, Stick };

// The player's factor on a look device and whether its vertical look is turned over.
struct LookSettings {
  double sensitivity = 1;
  bool invertY = false;
  bool operator==(const LookSettings&) const = default;
};

struct AxisDefinition {
  std::string name;
  AxisSource source = AxisSource::Keys;
  // Keys: key names as Input understands them ("A", "Left", "Space", "Shift", "Joystick Button 0", ...).
  std::string positive, negative, altPositive, altNegative;
  double sensitivity = 3;  // keys: units per second; mouse: scale of the pointer delta
  double gravity = 3;      // keys: units per second back towards 0
  double dead = 0.001;     // game-pad axes: |value| below this reads 0
  bool snap = false;
  bool invert = false;
  int gamepadAxis =
      0;  // GamepadAxis: 0 left x, 1 left y, 2 right x, 3 right y, 4 left trigger, 5 right trigger
  LookAxis look = LookAxis::None;  // mouse and stick definitions of the look axes
};

// A named button: held while any of its keys is held.
struct ButtonDefinition {
  std::string name;
  std::vector<std::string> keys;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int id = 0;
  Vec2 position{0, 0};  // screen pixels, origin bottom left
  Vec2 delta{0, 0};     // since the last frame
  TouchPhase phase = TouchPhase::Began;
};

class Input final : public Subsystem {
 public:
  explicit Input(Engine& engine);

  // ---- settings ----
  void DefineAxis(AxisDefinition def);
  void DefineButton(ButtonDefinition def);
  // The bindings every name the games read needs (keyboard, mouse and game pad). Names that
  // already have a definition keep it, so a scene's own bindings win and a second call adds nothing.
  void LoadDefaultBindings();
  bool HasAxis(std::string_view name) const;
  bool HasButton(std::string_view name) const;

  // ---- the player's settings ----
  // Sensitivity is clamped to [0.05, 10]; a non-finite one keeps the last (with a warning).
  void SetLookSettings(LookDevice device, LookSettings settings);
  LookSettings lookSettings(LookDevice device) const;
  // Reading `gameKey` (by key name, or through a button or axis bound to it) reads `key` or
  // `pad` instead; either may be empty (nothing there). False, with a warning and no change,
  // when a name is not a key. Routing a key to itself with no pad restores it.
  bool RouteKey(std::string_view gameKey, std::string_view key, std::string_view pad);
  void ClearKeyRoutes();
  // The first keyboard key or mouse button (pad: game-pad button) that went down this frame, by
  // its shown name ("J", "Left Shift", "Mouse 1", "Joystick Button 3"); empty when none did.
  std::string FirstKeyDown(bool pad) const;
  // The shown name of a key name ("page up" gives "Page Up"); empty for names that are no key.
  static std::string KeyDisplayName(std::string_view key);
  // Whether a key name is a game-pad button.
  static bool IsPadButton(std::string_view key);

  // ---- reading (game code) ----
  double GetAxis(std::string_view name) const;  // unknown names: 0 and one warning per name
  double GetAxisRaw(std::string_view name) const;
  bool GetButton(std::string_view name) const;  // unknown names: false and one warning per name
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool GetKey(std::string_view key) const;  // key names as above; unknown names read false
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;
  bool IsKeyName(std::string_view key) const;  // a name GetKey and FeedKey understand
  bool anyKey() const;
  bool anyKeyDown() const;
  Vec2 mousePosition() const;             // screen pixels, origin bottom left
  Vec2 mouseDelta() const;                // this frame
  double mouseWheel() const;              // this frame
  bool GetMouseButton(int button) const;  // 0 left, 1 right, 2 middle
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  int touchCount() const;
  const Touch* GetTouch(int index) const;  // null when out of range
  const std::vector<Touch>& touches() const;

  bool cursorLocked() const;
  void SetCursorLocked(bool locked);
  bool cursorVisible() const;
  void SetCursorVisible(bool visible);

  // Holds a named axis at a value until released (input scripts: "axis Vertical 1").
  void HoldAxis(std::string_view name, double value);
  void ReleaseAxis(std::string_view name);
  // Holds a named button down (held true) or lets it go (input scripts: "press Jump"). It reads
  // held and gives its edges like a key; a name without a definition can be held too.
  void HoldButton(std::string_view name, bool held);

  // ---- feeding (devices, scripts) ----
  // "Shift", "Ctrl" and "Alt" feed the left key; "Mouse 0".."Mouse 2" feed the mouse buttons.
  void FeedKey(std::string_view key, bool down);
  void FeedMouseButton(int button, bool down);
  void FeedMousePosition(const Vec2& position);  // the delta is worked out per frame
  void FeedMouseWheel(double amount);
  void FeedGamepadAxis(int axis, double value);  // -1..1 (triggers 0..1)
  // Began, Moved or Stationary: the touch is down at position; Ended or Canceled: it was lifted.
  // The phases the games read are worked out per frame.
  void FeedTouch(int id, const Vec2& position, TouchPhase phase);

  // The screen, for pointer coordinates and canvas scaling (headless: 1280 x 720).
  Vec2 screenSize() const;
  void SetScreenSize(const Vec2& size);

  void BeginFrame() override;
  void AppPause(bool paused) override;  // releases everything held

 private:
  static constexpr int kGamepadAxisCount = 6;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

  struct AxisState {
    AxisDefinition def;
    std::array<int, 4> keys{};  // positive, negative, alt positive, alt negative (resolved)
    double value = 0;           // key axes: the integrated value
    double target = 0;          // key axes: -1, 0 or 1 this frame
  };
  struct ButtonState {
    std::vector<int> keys;
  };
  // A button or key pressed by a script or device: what is held now, whether it went down
  // since the last frame, and its state in this frame and the previous one.
  struct Latch {
    bool live = false;
    bool pressedSince = false;
    bool frame = false;
    bool prev = false;
  };
  struct DeviceTouch {
    int id = 0;
    Vec2 position{0, 0};
    bool lifted = false;
    bool canceled = false;
    bool reported = false;  // has been in a frame's touch list
  };

  bool KeyHeldIn(int code, bool previousFrame) const;
  bool PhysicalHeld(int code, bool previousFrame) const;
  bool KeyEdge(std::string_view key, bool down) const;
  void SetKeyLive(int code, bool down);
  double ReadAxis(std::string_view name, bool raw) const;
  double DefinitionValue(const AxisState& a, bool raw) const;
  // False for unknown names (after the one warning); otherwise the button now and in the previous frame.
  bool ReadButton(std::string_view name, bool& now, bool& prev) const;
  bool ButtonKeysHeld(const ButtonState& b, bool previousFrame) const;
  bool CheckMouseButton(int button) const;
  // True the first time a (kind, name) pair is reported; the record is capped so junk names cannot grow it.
  bool FirstWarning(std::string_view kind, std::string_view name) const;
  void UpdateTouches();

  // Entries of the held maps that were let go keep their nodes here (a few of them), so holding
  // the same names again, as scripts and devices do all the time, allocates nothing.
  template <class Node>
  static void Recycle(std::vector<Node>& spare, Node node);
  template <class Map>
  static typename Map::iterator Insert(Map& map, std::vector<typename Map::node_type>& spare, std::string_view name,
                                       typename Map::mapped_type value);

  Engine& engine_;
  std::vector<AxisState> axes_;
  NameMap<std::vector<size_t>> axisIndex_;
  NameMap<ButtonState> buttons_;
  NameMap<double> heldAxes_;
  NameMap<Latch> heldButtons_;
  std::vector<NameMap<double>::node_type> spareAxisNodes_;
  std::vector<NameMap<Latch>::node_type> spareButtonNodes_;
  std::vector<Latch> keys_;  // by key code: keyboard, mouse buttons, game-pad buttons
  // By key code: the physical key and pad button a game key reads (itself and none when not routed).
  std::vector<std::array<int, 2>> routes_;
  std::array<LookSettings, 2> look_{};

  Vec2 mouseLive_{0, 0};
  Vec2 mouseFrame_{0, 0};
  Vec2 mouseDelta_{0, 0};
  bool mouseFed_ = false;     // a position has been fed
  bool mouseFramed_ = false;  // a frame has taken a position
  double wheelPending_ = 0;
  double wheelFrame_ = 0;
  std::array<double, kGamepadAxisCount> padLive_{};
  std::array<double, kGamepadAxisCount> padFrame_{};
  std::vector<DeviceTouch> deviceTouches_;
  std::vector<Touch> touches_;
  std::vector<Touch> touchScratch_;
  std::vector<DeviceTouch> deviceScratch_;

  bool cursorLocked_ = false;
  bool cursorVisible_ = true;
  Vec2 screenSize_{1280, 720};
  mutable std::unordered_set<std::string, NameHash, std::equal_to<>> warned_;
};

inline Input* InputOf(Engine& engine) {
  return engine.GetSubsystem<Input>();
}

}  // namespace lw
