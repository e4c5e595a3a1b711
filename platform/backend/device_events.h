#pragma once
// SDL's input events as Input hears them: keys by scancode name, the mouse in drawable pixels
// with the origin bottom left, the wheel, game controllers (opened as they are plugged in) and
// touches from SDL's normalised coordinates. Needs no window or display: the window's size is
// passed in, so tests can drive it with SDL's virtual joysticks and pushed events.
//
// With the game's input from the devices switched off (a run whose input is fixed in advance: an
// input script or a screenshot), events only tell the window what it must do (close, F1, F11,
// size, focus) and nothing reaches Input: the X server's pointer sitting over the window, a key
// held on the machine or a pad plugged in cannot add to what the script plays.

#include "platform/core/math.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <unordered_map>

union SDL_Event;

namespace lw::backend {

class DeviceEvents {
 public:
  DeviceEvents() = default;
  ~DeviceEvents();
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // The window's size in points (SDL's mouse coordinates) and in drawable pixels (Input's).
  struct Surface {
    Vec2 points{1280, 720};
    Vec2 pixels{1280, 720};
  };
  // What an event asks of the window and the run loop rather than of Input.
  struct Outcome {
    bool quit = false;              // the window was closed
    bool toggleOverlay = false;     // F1
    bool toggleNavMesh = false;     // F2: the navigation mesh's debug view
    bool toggleFullscreen = false;  // F11
    bool resized = false;           // the drawable size may have changed
    bool focusLost = false;
    bool focusGained = false;
  };

  // Feeds one event's device part to Input (unless the game's input from the devices is off).
  // Unknown keys, buttons and devices are ignored.
  Outcome Handle(const SDL_Event& e, Engine& engine, Input& input, const Surface& surface);

  // Whether the devices feed the game (on by default). Switch it before the first event: pads
  // are opened as their plug-in events are fed, so off means none is ever opened.
  void SetGameInput(bool on) { gameInput_ = on; }
  bool gameInput() const { return gameInput_; }

  // Relative mouse mode: motion moves a virtual pointer from `from` instead of the real one.
  void SetMouseLocked(bool locked, const Vec2& from);
  bool mouseLocked() const { return locked_; }

  int padCount() const { return static_cast<int>(pads_.size()); }
  // Closes the open game controllers (before SDL's controller subsystem goes).
  void CloseDevices();

 private:
  // What an event asks of the window; and the event into Input's feeds.
  static Outcome WindowPart(const SDL_Event& e);
  void Feed(const SDL_Event& e, Engine& engine, Input& input, const Surface& surface);
  int FingerId(int64_t sdlFinger, bool create);

  // By joystick instance id; the values are SDL_GameController*.
  std::unordered_map<int32_t, void*> pads_;
  // SDL's finger ids are 64-bit and arbitrary; Input gets small ones, reused once lifted.
  std::unordered_map<int64_t, int> fingers_;
  Vec2 lockedMouse_{0, 0};
  bool locked_ = false;
  bool gameInput_ = true;
};

}  // namespace lw::backend
