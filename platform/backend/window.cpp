#include "platform/backend/window.h"

#include "platform/backend/gl.h"
#include "platform/backend/key_names.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace lw::backend {

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  WindowOptions options;
  bool vsync = false;
  bool videoInit = false;
  bool fullscreen = false;
  std::unordered_map<SDL_JoystickID, SDL_GameController*> pads;
  // SDL's finger ids are 64-bit and arbitrary; Input gets small ones, reused once lifted.
  std::unordered_map<SDL_FingerID, int> fingers;
  Vec2 lockedMouse{0, 0};
  bool locked = false;
  bool cursorShown = true;

  int FingerId(SDL_FingerID f, bool create) {
    auto it = fingers.find(f);
    if (it != fingers.end()) return it->second;
    if (!create) return -1;
    int id = 0;
    while (std::any_of(fingers.begin(), fingers.end(), [&](const auto& kv) { return kv.second == id; })) ++id;
    fingers.emplace(f, id);
    return id;
  }

  // Window points (origin top left) to drawable pixels (origin bottom left).
  Vec2 ToScreen(double x, double y) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    const double sx = ww > 0 ? double(dw) / ww : 1, sy = wh > 0 ? double(dh) / wh : 1;
    return {x * sx, dh - y * sy};
  }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() {
  Close();
}

bool Window::Open(const WindowOptions& options, std::string& error) {
  Close();
  Impl& I = *impl_;
  I.options = options;
  if (!DisplayAvailable()) {
    error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // Touches arrive as touches; the mouse stays the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL cannot start its video: ") + SDL_GetError();
    return false;
  }
  I.videoInit = true;
  // Game pads are welcome but not needed.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
  I.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              std::max(64, options.width), std::max(64, options.height), flags);
  if (!I.window) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    Close();
    return false;
  }
  I.context = SDL_GL_CreateContext(I.window);
  if (!I.context) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(I.window, I.context);
  // Vsync where the driver has it (adaptive first); the run loop paces itself otherwise.
  I.vsync = false;
  if (options.vsync) I.vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  SDL_StartTextInput();
  return true;
}

void Window::Close() {
  Impl& I = *impl_;
  for (auto& [id, pad] : I.pads) SDL_GameControllerClose(pad);
  I.pads.clear();
  if (I.context) SDL_GL_DeleteContext(I.context);
  I.context = nullptr;
  if (I.window) SDL_DestroyWindow(I.window);
  I.window = nullptr;
  if (I.videoInit) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    I.videoInit = false;
  }
}

bool Window::isOpen() const {
  return impl_->window != nullptr;
}
bool Window::vsync() const {
  return impl_->vsync;
}
void* Window::sdlWindow() const {
  return impl_->window;
}
void* Window::glContext() const {
  return impl_->context;
}

Vec2 Window::drawableSize() const {
  int w = 0, h = 0;
  if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return {std::max(1, w), std::max(1, h)};
}

Vec2 Window::pixelsPerPoint() const {
  int ww = 0, wh = 0;
  if (impl_->window) SDL_GetWindowSize(impl_->window, &ww, &wh);
  const Vec2 d = drawableSize();
  return {ww > 0 ? d.x / ww : 1.0, wh > 0 ? d.y / wh : 1.0};
}

void Window::ToggleFullscreen() {
  Impl& I = *impl_;
  if (!I.window) return;
  I.fullscreen = !I.fullscreen;
  SDL_SetWindowFullscreen(I.window, I.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::Swap() {
  if (impl_->window) SDL_GL_SwapWindow(impl_->window);
}

void Window::ApplyCursor(const Input& input) {
  Impl& I = *impl_;
  if (!I.window) return;
  const bool lock = input.cursorLocked();
  if (lock != I.locked) {
    I.locked = lock;
    SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
    I.lockedMouse = input.mousePosition();
  }
  const bool show = input.cursorVisible() && !lock;
  if (show != I.cursorShown) {
    I.cursorShown = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }
}

Window::Events Window::Poll(Engine& engine, Input& input, const std::function<bool(const SDL_Event&)>& raw) {
  Impl& I = *impl_;
  Events out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (raw && raw(e)) continue;
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.quit = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          input.SetScreenSize(drawableSize());
        if (I.options.pauseOnFocusLoss) {
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !engine.appPaused()) engine.SetAppPaused(true);
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && engine.appPaused())
            engine.SetAppPaused(false);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        if (e.key.repeat) break;
        if (down && e.key.keysym.scancode == SDL_SCANCODE_F11) ToggleFullscreen();
        if (down && e.key.keysym.scancode == SDL_SCANCODE_F1) out.toggleOverlay = true;
        const std::string_view name = KeyNameForScancode(e.key.keysym.scancode);
        if (!name.empty()) input.FeedKey(name, down);
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        if (I.locked) {
          // Relative mode: the pointer stays put; its motion still moves the look axes.
          const Vec2 pp = pixelsPerPoint();
          I.lockedMouse += Vec2{e.motion.xrel * pp.x, -e.motion.yrel * pp.y};
          input.FeedMousePosition(I.lockedMouse);
        } else {
          input.FeedMousePosition(I.ToScreen(e.motion.x, e.motion.y));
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
        if (!I.locked) input.FeedMousePosition(I.ToScreen(e.button.x, e.button.y));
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
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
          SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
          if (!I.pads.count(id)) {
            I.pads[id] = pad;
            engine.log().Info("window: game pad connected: {}",
                              SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
          } else {
            SDL_GameControllerClose(pad);
          }
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = I.pads.find(e.cdevice.which);
        if (it != I.pads.end()) {
          SDL_GameControllerClose(it->second);
          I.pads.erase(it);
          for (int a = 0; a < 6; ++a) input.FeedGamepadAxis(a, 0);
          engine.log().Info("window: game pad disconnected");
        }
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        const int axis = GamepadAxisIndex(e.caxis.axis);
        if (axis >= 0) input.FeedGamepadAxis(axis, GamepadAxisValue(e.caxis.axis, e.caxis.value));
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const std::string_view name = GamepadButtonName(e.cbutton.button);
        if (!name.empty()) input.FeedKey(name, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const Vec2 size = drawableSize();
        const Vec2 p{std::clamp<double>(e.tfinger.x, 0, 1) * size.x,
                     (1.0 - std::clamp<double>(e.tfinger.y, 0, 1)) * size.y};
        const int id = I.FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                 : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                          : TouchPhase::Moved;
        input.FeedTouch(id, p, phase);
        if (e.type == SDL_FINGERUP) I.fingers.erase(e.tfinger.fingerId);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

bool Window::ReadPixels(std::vector<uint8_t>& rgb, int& width, int& height) const {
  if (!impl_->window) return false;
  const Vec2 d = drawableSize();
  width = static_cast<int>(d.x);
  height = static_cast<int>(d.y);
  std::vector<uint8_t> flipped(static_cast<size_t>(width) * height * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  if (glGetError() != GL_NO_ERROR) return false;
  rgb.resize(flipped.size());
  const size_t row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(flipped.data() + static_cast<size_t>(height - 1 - y) * row, row,
                rgb.data() + static_cast<size_t>(y) * row);
  return true;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) return false;
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace lw::backend
