/*
 * Opens an SDL window with an OpenGL context, turns SDL events into engine input, and hands
 * finished frames back as pixels or PNG files. Open has to succeed before the rest does anything
 * useful; without a window the methods fall back to neutral results or do nothing. Poll passes
 * each event to the shared DeviceEvents and acts on the outcome it returns, while ApplyCursor
 * carries the game's cursor state the other way, to SDL. Open's later failure paths and the
 * destructor all clean up through Close.
 */
#include "platform/backend/window.h"

#include "platform/backend/device_events.h"
#include "platform/backend/gl.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lw::backend {

// A variable that is set but empty counts as no display.
bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Holds the SDL handles out of the header. cursorShown remembers the last state sent to SDL, so
// ApplyCursor calls it only on a change.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  WindowOptions options;
  bool vsync = false;
  bool videoInit = false;
  bool fullscreen = false;
  bool cursorShown = true;
  DeviceEvents devices;
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() {
  Close();
}

bool Window::Open(const WindowOptions& options, std::string& error) {
  // Opening again replaces the earlier window, so its resources go first.
  Close();
  Impl& I = *impl_;
  I.options = options;
  I.devices.SetGameInput(options.deviceInput);
  if (!DisplayAvailable()) {
    error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  // Hints are set before SDL starts its video and makes the window, so that both see them.
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // Touches arrive as touches; the mouse stays the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL cannot start its video: ") + SDL_GetError();
    return false;
  }
  // From here on Close has subsystems to shut down, even if no window follows.
  I.videoInit = true;
  // Game pads are welcome but not needed.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  // SDL reads these attributes when it creates the window and context; set later, they would not
  // affect this window.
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
  // SetSwapInterval returns 0 on success, so plain vsync (1) is tried only when adaptive (-1) is
  // refused.
  if (options.vsync) I.vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  SDL_StartTextInput();
  return true;
}

// Tears down in reverse order: devices, context, window, then SDL's subsystems. Cleared handles
// and the videoInit flag make a second call, or one after a half-finished Open, harmless.
void Window::Close() {
  Impl& I = *impl_;
  I.devices.CloseDevices();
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

std::string Window::rendererName() const {
  if (!impl_->context) return {};
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

// Never below 1 in either direction, so callers can divide by it; 1 x 1 without a window.
Vec2 Window::drawableSize() const {
  int w = 0, h = 0;
  if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return {std::max(1, w), std::max(1, h)};
}

// A 1280-point window with 2560 drawable pixels across gives 2; without a window both ratios are
// 1.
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

void Window::SetFullscreen(bool on) {
  if (impl_->fullscreen != on) ToggleFullscreen();
}

bool Window::fullscreen() const {
  return impl_->fullscreen;
}

void Window::Swap() {
  if (impl_->window) SDL_GL_SwapWindow(impl_->window);
}

void Window::ApplyCursor(const Input& input) {
  Impl& I = *impl_;
  if (!I.window) return;
  const bool lock = input.cursorLocked();
  // The lock state lives in DeviceEvents; comparing with it switches the mouse mode only on a
  // change.
  if (lock != I.devices.mouseLocked()) {
    SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
    I.devices.SetMouseLocked(lock, input.mousePosition());
  }
  // A locked cursor stays hidden even if the game asks for a visible one.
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
    // Measured afresh for each event, because an earlier one in the same batch may have resized
    // the window or toggled fullscreen.
    DeviceEvents::Surface surface;
    if (I.window) {
      int ww = 1, wh = 1;
      SDL_GetWindowSize(I.window, &ww, &wh);
      surface.points = {std::max(1, ww), std::max(1, wh)};
      surface.pixels = drawableSize();
    }
    const DeviceEvents::Outcome o = I.devices.Handle(e, engine, input, surface);
    // Requests add up over the batch, so a later event cannot erase an earlier quit.
    out.quit = out.quit || o.quit;
    out.toggleOverlay = out.toggleOverlay || o.toggleOverlay;
    out.toggleNavMesh = out.toggleNavMesh || o.toggleNavMesh;
    if (o.toggleFullscreen) ToggleFullscreen();
    if (o.resized) input.SetScreenSize(surface.pixels);
    if (I.options.pauseOnFocusLoss) {
      if (o.focusLost && !engine.appPaused()) engine.SetAppPaused(true);
      if (o.focusGained && engine.appPaused()) engine.SetAppPaused(false);
    }
  }
  return out;
}

// Call it before Swap, which leaves the back buffer's contents undefined. On a GL error rgb is
// untouched, though width and height are already set.
bool Window::ReadPixels(std::vector<uint8_t>& rgb, int& width, int& height) const {
  if (!impl_->window) return false;
  const Vec2 d = drawableSize();
  width = static_cast<int>(d.x);
  height = static_cast<int>(d.y);
  std::vector<uint8_t> flipped(static_cast<size_t>(width) * height * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // GL pads rows to 4 bytes by default: a 5-pixel row of 15 bytes would take 16 and overrun the
  // tightly sized buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  if (glGetError() != GL_NO_ERROR) return false;
  rgb.resize(flipped.size());
  const size_t row = static_cast<size_t>(width) * 3;
  // GL delivers the bottom row first, so rows are copied in reverse: with height 3, output row 0
  // comes from row 2.
  for (int y = 0; y < height; ++y)
    std::copy_n(flipped.data() + static_cast<size_t>(height - 1 - y) * row, row,
                rgb.data() + static_cast<size_t>(y) * row);
  return true;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  // Refuses a buffer too short for the size, which the encoder would read past; extra bytes are
  // ignored.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) return false;
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace lw::backend
