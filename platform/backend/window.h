#pragma once
// The SDL2 window with its OpenGL 3.3 core context, and the devices behind it: keyboard,
// mouse, game controllers and touches are fed to Input as the engine names them.
//
// Screen coordinates for Input are drawable pixels with the origin at the bottom left; a
// high-DPI window has more drawable pixels than window points, and mouse positions are scaled
// to match.

#include "platform/core/math.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace lw::backend {

struct WindowOptions {
  std::string title = "Lawless";
  int width = 1280;
  int height = 720;
  bool vsync = true;
  // Focus changes pause and resume the app unless this is off (runs whose input is fixed in
  // advance: an input script or a screenshot).
  bool pauseOnFocusLoss = true;
  // The keyboard, mouse, game pads and touches feed the game unless this is off (the same runs:
  // the script is then their only input, as in a headless run). Closing the window, F1 and F11
  // work either way.
  bool deviceInput = true;
};

// Whether a display server is named in the environment (X11 or Wayland).
bool DisplayAvailable();

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and its context. False (with the reason in `error`) without a display or
  // without OpenGL 3.3 core; nothing is left open then.
  bool Open(const WindowOptions& options, std::string& error);
  void Close();
  bool isOpen() const;

  // What the run loop hears besides the input devices.
  struct Events {
    bool quit = false;           // the window was closed
    bool toggleOverlay = false;  // F1
    bool toggleNavMesh = false;  // F2
  };
  // Handles every pending event: devices to Input, focus to the app pause, F11 to fullscreen,
  // size changes to Input's screen size. `raw` sees each event first (the developer overlay);
  // when it returns true the event is the overlay's and not fed to the game.
  Events Poll(Engine& engine, Input& input, const std::function<bool(const SDL_Event&)>& raw);

  // Applies the games' cursor wishes (locked: relative mouse mode; visible).
  void ApplyCursor(const Input& input);
  void ToggleFullscreen();
  void SetFullscreen(bool on);
  bool fullscreen() const;
  void Swap();
  bool vsync() const;

  // The OpenGL renderer's name (GL_RENDERER), e.g. to tell a software rasteriser; empty when
  // no context is open.
  std::string rendererName() const;

  Vec2 drawableSize() const;    // pixels
  Vec2 pixelsPerPoint() const;  // drawable pixels over window points
  // The current back buffer's pixels, top row first, RGB.
  bool ReadPixels(std::vector<uint8_t>& rgb, int& width, int& height) const;

  void* sdlWindow() const;
  void* glContext() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes RGB pixels (top row first) as a PNG. False when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace lw::backend
