/*
 * Puts a frame on the window in layers: the 3D picture first, then the game's UI and the debug
 * labels in ImGui's background list, then the developer overlay, with the time spent reported to
 * the frame clock. Init has to succeed in making ImGui's context before events or UI drawing do
 * anything, and imgui_ records that; rendererOk_ separately records whether 3D drawing is
 * possible. Display wishes are polled by revision number, so calling ApplyDisplay every frame
 * costs little.
 */
#include "platform/backend/presenter.h"

#include "platform/backend/quality.h"

#include "platform/backend/gl.h"
#include "platform/render/camera.h"
#include "platform/render/debug_draw.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

namespace lw::backend {

Presenter::Presenter(Engine& engine, Window& window, FrameClock& clock)
    : engine_(engine), window_(window), clock_(clock) {}

// The renderer's GL objects go first and ImGui's parts in the reverse order of Init, the context
// last because both backends keep their state in it. The window's GL context must still be
// current.
Presenter::~Presenter() {
  renderer_.Shutdown();
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
}

bool Presenter::Init(const RenderSettings& settings) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini next to the player's files
  // The games set the cursor; the overlay must not.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().WindowRounding = 4;
  // Fonts are loaded once the context exists and before the first frame, when the OpenGL backend
  // uploads the glyph atlas.
  painter_.LoadFonts(engine_.log());
  ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window_.sdlWindow()), window_.glContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  imgui_ = true;
  rendererOk_ = renderer_.Init(engine_.log(), settings);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString may return null, which the log shows as "?".
  engine_.log().Info("window: OpenGL {} on {}", version ? version : "?", device ? device : "?");
  return rendererOk_;
}

int Presenter::ApplyDisplay(std::optional<int> shadowMapSize) {
  const DisplayOptions* display = DisplayOf(engine_);
  if (!display || display->revision() == displayRevision_) return frameCap_;
  // On the first call the renderer keeps the settings Init was given; only later revisions replace
  // them.
  const bool first = displayRevision_ < 0;
  displayRevision_ = display->revision();
  const DisplayWishes& w = display->wishes();
  window_.SetFullscreen(w.fullScreen);
  frameCap_ = w.frameCap;
  const bool software = IsSoftwareRenderer(window_.rendererName());
  // A quality text that does not parse is treated as auto.
  const QualityTier tier =
      ChooseQuality(ParseQualityChoice(w.quality).value_or(QualityChoice::Auto), UsableCores(), software);
  RenderSettings wanted = SettingsFor(tier, shadowMapSize);
  if (!first && rendererOk_) {
    RenderSettings& now = renderer_.settings();
    // The shadow texture was allocated at Init, so its size is carried over before the settings
    // are overwritten through the reference.
    wanted.shadowMapSize = now.shadowMapSize;
    now = wanted;
  }
  engine_.log().Info("window: display settings: quality {}{}, {}, frame cap {}", QualityName(tier),
                     w.quality == "auto" ? " (auto)" : "", w.fullScreen ? "full screen" : "windowed",
                     w.frameCap > 0 ? std::to_string(w.frameCap) : std::string("none"));
  return frameCap_;
}

// Returns true when the overlay has taken the event. ImGui sees it in either case while the
// overlay is visible, F1 included.
bool Presenter::HandleEvent(const SDL_Event& e) {
  if (!imgui_ || !overlay_.visible()) return false;
  ImGui_ImplSDL2_ProcessEvent(&e);
  const ImGuiIO& io = ImGui::GetIO();
  const bool mouse = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
                     e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL;
  const bool keys = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  // F1 always reaches the window so the overlay can be closed.
  if (keys && e.type != SDL_TEXTINPUT && e.key.keysym.scancode == SDL_SCANCODE_F1) return false;
  return (mouse && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

// The debug-draw sink's texts, where the main camera sees their points (in front of it only).
void Presenter::DrawDebugLabels(ImDrawList& list, const Vec2& pixels, const Vec2& pixelsPerPoint) {
  const DebugDraw* debug = DebugDraw::Of(engine_);
  Camera* cam = Camera::Main(engine_);
  if (!debug || !cam || debug->labels().empty() || !(pixelsPerPoint.x > 0) || !(pixelsPerPoint.y > 0)) return;
  for (const DebugDraw::Label& l : debug->labels()) {
    const Vec3 p = cam->WorldToScreenPoint(l.position);
    // Written as a negation so that a NaN depth is skipped too.
    if (!(p.z > 0)) continue;
    // Screen points count pixels from the bottom, ImGui counts points from the top: at a height of
    // 1440 with 2 pixels a point, y 1400 lands at (1440 - 1400) / 2 = 20.
    const ImVec2 at(static_cast<float>(p.x / pixelsPerPoint.x), static_cast<float>((pixels.y - p.y) / pixelsPerPoint.y));
    list.AddText(at, ImGui::ColorConvertFloat4ToU32(ImVec4(l.color.r, l.color.g, l.color.b, l.color.a)), l.text.c_str());
  }
}

void Presenter::Draw() {
  const double start = FrameClock::Now();
  const Vec2 size = window_.drawableSize();
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  // Renderer::Render takes whichever framebuffer is bound as the screen, so the window's own is
  // bound first.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (rendererOk_) {
    renderer_.Render(engine_, w, h);
  } else {
    glViewport(0, 0, w, h);
    glClearColor(0.08f, 0.08f, 0.09f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (imgui_) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ScreenMapping mapping{size, window_.pixelsPerPoint()};
    painter_.Paint(engine_, *ImGui::GetBackgroundDrawList(), mapping,
                   [this](std::string_view id) { return renderer_.TextureFor(id); });
    DrawDebugLabels(*ImGui::GetBackgroundDrawList(), size, window_.pixelsPerPoint());
    overlay_.Draw(engine_, renderer_.stats());
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  drew_ = true;
  clock_.AddDrawing(FrameClock::Now() - start);
}

}  // namespace lw::backend
