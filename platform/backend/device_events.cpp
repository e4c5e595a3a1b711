/*
 * Turns SDL events into the game's input. Handle is the entry point: WindowPart picks out what the
 * caller must act on, such as quitting or resizing, and Feed, when game input is on, passes keys,
 * mouse, pads and fingers to Input. Positions reach Input in drawable pixels with the origin at
 * the bottom left. Open pads and held fingers are remembered between events by SDL's ids, and
 * CloseDevices forgets both.
 */
#include "platform/backend/device_events.h"

#include "platform/backend/key_names.h"

#include <SDL.h>

#include <algorithm>

namespace lw::backend {

namespace {
SDL_GameController* Pad(void* p) {
  return static_cast<SDL_GameController*>(p);
}
}  // namespace

DeviceEvents::~DeviceEvents() {
  CloseDevices();
}

// The handles belong to SDL, so this must run before SDL shuts down. Emptying the map lets the
// destructor run it again without closing a pad twice.
void DeviceEvents::CloseDevices() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(Pad(pad));
  pads_.clear();
  fingers_.clear();
}

// The starting point is in drawable pixels from the bottom left, since relative motion is added to
// it and the sum is fed on as it is.
void DeviceEvents::SetMouseLocked(bool locked, const Vec2& from) {
  locked_ = locked;
  lockedMouse_ = from;
}

// Gives a finger the lowest number not in use: with 0, 1 and 2 held, lifting 1 gives 1 to the next
// finger. Without create, an unknown finger gets -1.
int DeviceEvents::FingerId(int64_t sdlFinger, bool create) {
  auto it = fingers_.find(sdlFinger);
  if (it != fingers_.end()) return it->second;
  if (!create) return -1;
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& kv) { return kv.second == id; })) ++id;
  fingers_.emplace(sdlFinger, id);
  return id;
}

DeviceEvents::Outcome DeviceEvents::WindowPart(const SDL_Event& e) {
  Outcome out;
  switch (e.type) {
    case SDL_QUIT:
      out.quit = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.quit = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        out.resized = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.focusLost = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.focusGained = true;
      break;
    case SDL_KEYDOWN:
      // A held key repeats its down event, which would flip the toggles back and forth.
      if (e.key.repeat) break;
      if (e.key.keysym.scancode == SDL_SCANCODE_F11) out.toggleFullscreen = true;
      if (e.key.keysym.scancode == SDL_SCANCODE_F1) out.toggleOverlay = true;
      if (e.key.keysym.scancode == SDL_SCANCODE_F2) out.toggleNavMesh = true;
      break;
    default:
      break;
  }
  return out;
}

DeviceEvents::Outcome DeviceEvents::Handle(const SDL_Event& e, Engine& engine, Input& input,
                                           const Surface& surface) {
  const Outcome out = WindowPart(e);
  if (gameInput_) Feed(e, engine, input, surface);
  return out;
}

void DeviceEvents::Feed(const SDL_Event& e, Engine& engine, Input& input, const Surface& surface) {
  // Points and pixels differ on high-density screens: with 800 x 600 points over 1600 x 1200
  // pixels, the point (100, 50) becomes (200, 1100). A surface with no size gets a scale of 1
  // instead of a division by zero.
  const double sx = surface.points.x > 0 ? surface.pixels.x / surface.points.x : 1.0;
  const double sy = surface.points.y > 0 ? surface.pixels.y / surface.points.y : 1.0;
  // Window points (origin top left) to drawable pixels (origin bottom left).
  const auto toScreen = [&](double x, double y) { return Vec2{x * sx, surface.pixels.y - y * sy}; };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      if (e.key.repeat) break;
      const std::string_view name = KeyNameForScancode(e.key.keysym.scancode);
      if (!name.empty()) input.FeedKey(name, down);
      break;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches; the finger cases below handle those, so
      // passing them on here would count a touch twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      if (locked_) {
        // Relative mode: the pointer stays put; its motion still moves the look axes.
        lockedMouse_ += Vec2{e.motion.xrel * sx, -e.motion.yrel * sy};
        input.FeedMousePosition(lockedMouse_);
      } else {
        input.FeedMousePosition(toScreen(e.motion.x, e.motion.y));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
      if (b < 0) break;
      if (!locked_) input.FeedMousePosition(toScreen(e.button.x, e.button.y));
      input.FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      double y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      input.FeedMouseWheel(y);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Here the event carries a device index, but removal, axis and button events carry an
      // instance id, so pads_ is keyed by the id asked from the opened pad.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (!pads_.count(id)) {
          pads_[id] = pad;
          const char* name = SDL_GameControllerName(pad);
          engine.log().Info("window: game pad connected: {}", name ? name : "?");
        } else {
          // Opening twice only counted a reference up; give it back.
          SDL_GameControllerClose(pad);
        }
      } else {
        engine.log().Warn("window: a game pad was plugged in but cannot be opened: {}", SDL_GetError());
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it != pads_.end()) {
        SDL_GameControllerClose(Pad(it->second));
        pads_.erase(it);
        // A removed pad sends no further motion, so a stick held at that moment would keep its
        // last value.
        for (int a = 0; a < 6; ++a) input.FeedGamepadAxis(a, 0);
        engine.log().Info("window: game pad disconnected");
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      if (!pads_.count(e.caxis.which)) break;
      const int axis = GamepadAxisIndex(e.caxis.axis);
      if (axis >= 0) input.FeedGamepadAxis(axis, GamepadAxisValue(e.caxis.axis, e.caxis.value));
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (!pads_.count(e.cbutton.which)) break;
      const std::string_view name = GamepadButtonName(e.cbutton.button);
      if (!name.empty()) input.FeedKey(name, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger places run from 0 to 1 from the top left: (0.25, 0.25) on 1600 x 1200 pixels
      // becomes (400, 900).
      const Vec2 p{std::clamp<double>(e.tfinger.x, 0, 1) * surface.pixels.x,
                   (1.0 - std::clamp<double>(e.tfinger.y, 0, 1)) * surface.pixels.y};
      // Only a finger going down gets a new id; motion or lifting of an unknown one yields -1 and
      // is dropped.
      const int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
      input.FeedTouch(id, p, phase);
      if (e.type == SDL_FINGERUP) fingers_.erase(e.tfinger.fingerId);
      break;
    }
    default:
      break;
  }
}

}  // namespace lw::backend
