#pragma once
// Virtual buttons: named on-screen buttons (fire, jump, enter vehicle, ...). On-screen
// controls press and release them; in the simple control mode a keyboard mapping holds them
// too; input scripts press them by name. Edges (went down, went up) are worked out once at
// the start of every frame, like the engine's own input.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lw {

// The app-wide control scheme: keyboard, mouse and game pad, or on-screen controls.
enum class ControlScheme { Simple, Touch };

class VirtualButtons final : public Subsystem {
 public:
  explicit VirtualButtons(Engine& engine) : engine_(engine) {}

  // Known names. Reading a name nobody registered gives false and one warning.
  void Register(std::string_view name);
  // In the simple control mode, holding `key` (an Input key name) holds the button.
  void MapKey(std::string_view name, std::string_view key);

  void Press(std::string_view name);    // held from now until released
  void Release(std::string_view name);
  void ForceUp(std::string_view name);  // released now, and the press of this frame forgotten
  void ForceAllUp();

  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool IsRegistered(std::string_view name) const;

  ControlScheme scheme() const { return scheme_; }
  void SetScheme(ControlScheme s) { scheme_ = s; }

  void BeginFrame() override;
  void AppPause(bool paused) override;

 private:
  struct State {
    int holders = 0;       // presses not yet released (several controls may share a name)
    bool pressedSinceFrame = false;
    bool held = false;     // this frame
    bool wasHeld = false;  // last frame
    bool down = false, up = false;
  };
  const State* Find(std::string_view name) const;
  State& Get(std::string_view name);

  Engine& engine_;
  std::unordered_map<std::string, State> buttons_;
  std::vector<std::pair<std::string, std::string>> keyMap_;
  // Keyed by the unknown button name itself: that is all this object warns about.
  mutable WarnOnce warnings_;
  ControlScheme scheme_ = ControlScheme::Simple;
};

inline VirtualButtons* VirtualButtonsOf(Engine& engine) { return engine.GetSubsystem<VirtualButtons>(); }

// An on-screen button that holds a virtual button while a pointer holds it.
class OnScreenButton final : public PointerTarget {
  LW_BEHAVIOUR(OnScreenButton)
 public:
  std::string buttonName;
  std::string label;  // drawn on the button

  void OnCreate() override;
  void OnDisable() override;
  void PointerDown(int pointer, const Vec2& position) override;
  void PointerUp(int pointer, const Vec2& position, bool inside) override;
  static void Describe(ClassBuilder<OnScreenButton>& c) {
    c.Field("buttonName", &OnScreenButton::buttonName).Field("label", &OnScreenButton::label);
  }

 private:
  bool holding_ = false;
};

}  // namespace lw
