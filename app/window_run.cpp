// The windowed run: the same session as headless, on a real clock, with the window's devices
// feeding input, the renderer drawing each frame and the sound device playing the mixer.
// Screenshot runs use the fixed frame time instead, so the picture at S seconds is the same
// every time.
//
// A run whose input is fixed in advance (an input script, or a screenshot) takes no game input
// from the devices and does not pause when the window loses focus: the X server's pointer over
// the window would otherwise count as a mouse position, and the script's first mouse drag would
// turn the view in the window but not headless.

#include "app/runner.h"
#include "app/session.h"
#include "platform/audio/audio.h"
#include "platform/backend/frame_timing.h"
#include "platform/backend/presenter.h"
#include "platform/backend/quality.h"
#include "platform/backend/sound_device.h"
#include "platform/backend/window.h"
#include "platform/ui/ui.h"
#include "platform/services/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>

namespace lw::app {

int RunWindowed(const RunnerOptions& o) {
  const bool screenshot = !o.screenshot.empty();
  const bool scripted = !o.input.empty() || !o.inputText.empty();
  backend::WindowOptions wo;
  wo.width = o.width;
  wo.height = o.height;
  wo.vsync = !screenshot;
  wo.pauseOnFocusLoss = !screenshot && !scripted;
  wo.deviceInput = !screenshot && !scripted;
  backend::Window window;
  std::string error;
  if (!window.Open(wo, error)) {
    std::cerr << "lawless: no window: " << error << "\n";
    return kNoDisplay;
  }

  backend::FrameClock frameClock;
  backend::Presenter* presenter = nullptr;
  backend::SoundDevice sound;
  AppSession session;
  AppSession::Hooks hooks;
  hooks.launchUrls = true;
  hooks.first = [&](Engine& e) { e.AddSubsystem(std::make_unique<backend::FrameMarkFirst>(frameClock)); };
  hooks.last = [&](Engine& e, Services& s) {
    e.AddSubsystem(std::make_unique<backend::FrameMarkLast>(frameClock));
    presenter = &e.AddSubsystem(std::make_unique<backend::Presenter>(e, window, frameClock));
    // The drawing quality for this machine: a software rasteriser on few cores draws fewer pixels.
    const std::string device = window.rendererName();
    const bool software = backend::IsSoftwareRenderer(device);
    const int cores = backend::UsableCores();
    // The stored quality, or the command line's for this run.
    const DisplayOptions* display = DisplayOf(e);
    const std::string quality = display ? display->wishes().quality : o.quality;
    const auto choice = backend::ParseQualityChoice(quality);
    if (!choice) e.log().Warn("quality: unknown level '{}'; picking one for this machine", quality);
    const backend::QualityTier tier =
        backend::ChooseQuality(choice.value_or(backend::QualityChoice::Auto), cores, software);
    const backend::RenderSettings rs = backend::SettingsFor(tier, o.shadowMapSize);
    e.log().Info("window: quality {}{} ({} usable cores, {} renderer): 3D at {:.0f}%, shadow map {}",
                 backend::QualityName(tier), choice == backend::QualityChoice::Auto ? " (auto)" : "", cores,
                 software ? "software" : "hardware", rs.renderScale * 100, rs.shadowMapSize);
    presenter->Init(rs);
    presenter->ApplyDisplay(o.shadowMapSize);
    presenter->overlay().SetVisible(o.overlay);
    if (DebugDraw* debug = s.debugDraw) debug->SetOn(o.debugDraw, true);
    const Vec2 headlessScreen = s.input->screenSize();
    const Vec2 screen = window.drawableSize();
    s.input->SetScreenSize(screen);
    if (scripted && (screen.x != headlessScreen.x || screen.y != headlessScreen.y))
      e.log().Warn(
          "window: the input script's pointer positions are pixels of the headless {:.0f} x {:.0f} screen; "
          "this window's is {:.0f} x {:.0f}, so they land elsewhere",
          headlessScreen.x, headlessScreen.y, screen.x, screen.y);
    if (AudioMixer* mixer = AudioOf(e); mixer && !screenshot) sound.Open(*mixer, e.log());
  };
  if (int status = session.Open(o, hooks); status >= 0) return status;
  Engine& engine = session.engine();
  Input& input = *session.services().input;

  // Limits: --frames, else --seconds (a screenshot run defaults to 2 s), else until closed.
  const double dt = o.dt;
  std::optional<int64_t> frameLimit = o.frames;
  if (!frameLimit && screenshot)
    frameLimit = static_cast<int64_t>(std::llround(o.seconds.value_or(2.0) / dt));
  // A real-time run ends after --seconds; a screenshot run counts frames instead.
  const double timeLimit = (!screenshot && o.seconds) ? *o.seconds : kInfinity;

  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t t0 = SDL_GetPerformanceCounter();
  auto now = [&] {
    return static_cast<double>(SDL_GetPerformanceCounter() - t0) / static_cast<double>(freq);
  };

  std::string reason = "closed";
  uint64_t f = 0;
  double t = 0;
  double lastFrameStart = -1;
  backend::FrameTimes total;  // summed, for the closing line
  int status = 0;
  for (;; ++f) {
    t = screenshot ? static_cast<double>(f) * dt : now();
    if (frameLimit && static_cast<int64_t>(f) >= *frameLimit) {
      reason = "frames";
      break;
    }
    if (t >= timeLimit) {
      reason = "frames";
      break;
    }
    const auto events = window.Poll(
        engine, input, [&](const SDL_Event& e) { return presenter && presenter->HandleEvent(e); });
    if (events.quit) break;
    if (events.toggleOverlay && presenter) presenter->overlay().Toggle();
    // Games draw their developer status lines only while the overlay is up.
    if (UiSystem* ui = UiOf(engine); ui && presenter) ui->developerView = presenter->overlay().visible();
    if (events.toggleNavMesh)
      if (DebugDraw* debug = session.services().debugDraw) debug->Toggle(DebugDraw::kNavMesh);
    window.ApplyCursor(input);
    const int frameCap = presenter ? presenter->ApplyDisplay(o.shadowMapSize) : 0;

    if (presenter) presenter->ResetFrame();
    frameClock.StartFrame();
    const double runStart = backend::FrameClock::Now();
    if (!session.Frame(f, t)) {
      reason = "quit";
      break;
    }
    const double runTime = backend::FrameClock::Now() - runStart;
    const backend::FrameTimes times = frameClock.EndFrame(runTime);
    total.frame += times.frame, total.logic += times.logic, total.physics += times.physics;
    total.animation += times.animation, total.drawing += times.drawing;
    if (presenter) presenter->overlay().Record(times);

    if (presenter && presenter->drewThisFrame()) {
      if (screenshot && frameLimit && static_cast<int64_t>(f) + 1 == *frameLimit) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!window.ReadPixels(rgb, w, h) || !backend::WritePng(o.screenshot, rgb, w, h)) {
          engine.log().Error("--screenshot: cannot write {}", o.screenshot);
          status = 1;
        } else {
          engine.log().Info("window: wrote {} ({} x {}) at {:.3f} s", o.screenshot, w, h, t);
        }
      }
      window.Swap();
    } else {
      // Paused (no frame ran): nothing new to show; do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Pacing: the games' frame-rate wish, or the display's rate when the driver has no vsync.
    if (!screenshot) {
      int fps = engine.targetFrameRate();
      if (frameCap > 0 && (fps <= 0 || frameCap < fps)) fps = frameCap;
      if (fps <= 0 && !window.vsync()) fps = 60;
      if (fps > 0) {
        const double due = (lastFrameStart < 0 ? t : lastFrameStart) + 1.0 / fps;
        const double wait = due - now();
        if (wait > 0 && wait < 1) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      }
      lastFrameStart = t;
    }
  }
  const double wall = now();
  const double n = f > 0 ? static_cast<double>(f) : 1.0;
  engine.log().Info(
      "window: {} frames in {:.2f} s ({:.1f} fps); a frame: {:.2f} ms in the engine (logic {:.2f}, physics "
      "{:.2f}, "
      "animation {:.2f}, drawing {:.2f})",
      f, wall, wall > 0 ? f / wall : 0.0, total.frame / n * 1000, total.logic / n * 1000,
      total.physics / n * 1000, total.animation / n * 1000, total.drawing / n * 1000);
  sound.Close();
  const int end = session.Finish(f, t, reason);
  return status != 0 ? status : end;
}

}  // namespace lw::app
