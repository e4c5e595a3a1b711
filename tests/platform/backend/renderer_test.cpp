// The renderer on a real OpenGL context (SDL's offscreen video driver with Mesa, no display
// needed): what it draws into the bound framebuffer, and when it redraws the shadow map and
// the texture cameras. Skipped where no OpenGL 3.3 core context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include "platform/backend/renderer.h"

#include "platform/input/input.h"
#include "platform/render/particles.h"
#include "support/test_world.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw::backend {
namespace {

constexpr int kWidth = 160, kHeight = 90;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps allocations past its unloading, where no suppression can name it;
    // the renderer's own memory is the headless tests' and the benchmarks' to watch.
    __lsan_disable();
    lsanOff = true;
#endif
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    videoInit = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow("renderer test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) GTEST_SKIP() << "no offscreen window: " << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    if (!context) GTEST_SKIP() << "no OpenGL 3.3 core context: " << SDL_GetError();
    SDL_GL_MakeCurrent(window, context);

    // Our own framebuffer stands for the screen, so the read-back does not depend on how the
    // driver backs the window.
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rbo);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo[1]);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // The cameras measure their pixels against Input's screen.
    world.engine().AddSubsystem(std::make_unique<Input>(world.engine()));
    world.engine().GetSubsystem<Input>()->SetScreenSize({kWidth, kHeight});
    RenderSettings settings;
    settings.shadowMapSize = 512;
    settings.shadowDriftFrames = 3;
    settings.textureCameraFrames = 2;
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->Init(world.engine().log(), settings));
  }
  void TearDown() override {
    if (renderer) renderer->Shutdown();
    renderer.reset();
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (rbo[0]) glDeleteRenderbuffers(2, rbo);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
#if defined(__SANITIZE_ADDRESS__)
    if (lsanOff) __lsan_enable();
#endif
  }

  // A camera at the origin looking down +z over a grey floor, a sun with shadows, one box.
  void BuildStage() {
    world.Build([&](Scene& s) {
      GameObject& cam = s.CreateObject("Camera");
      cam.transform().SetPosition({0, 3, -10});
      cam.transform().SetEulerAngles({10, 0, 0});
      camera = &cam.AddComponent<Camera>();
      camera->backgroundColor = Color::Rgb(120, 160, 220);

      GameObject& sun = s.CreateObject("Sun");
      sun.transform().SetEulerAngles({50, -30, 0});
      Light& l = sun.AddComponent<Light>();
      l.type = LightType::Directional;
      l.shadows = true;

      GameObject& floor = s.CreateObject("Floor");
      floor.transform().SetLocalScale({4, 1, 4});
      floor.AddComponent<MeshRenderer>().mesh = PrimitiveMesh::Plane;

      GameObject& box = s.CreateObject("Box");
      box.transform().SetPosition({0, 1, 0});
      box.AddComponent<MeshRenderer>().mesh = PrimitiveMesh::Box;
      caster = &box.transform();
    });
  }

  const RenderStats& Draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    renderer->Render(world.engine(), kWidth, kHeight);
    return renderer->stats();
  }
  // RGB of the pixel at (x, y), y from the bottom.
  std::array<int, 3> Pixel(int x, int y) {
    unsigned char px[4] = {};
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
  }

  test::TestWorld world;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool videoInit = false;
  bool lsanOff = false;
  GLuint fbo = 0, rbo[2] = {0, 0};
  std::unique_ptr<Renderer> renderer;
  Camera* camera = nullptr;
  Transform* caster = nullptr;
};

TEST_F(RendererTest, TheShadowMapIsKeptWhileNothingMovesAndRedrawnWhenACasterOrTheViewMoves) {
  BuildStage();
  EXPECT_TRUE(Draw().shadowMapDrawn) << "the first frame has no map yet";
  EXPECT_GT(renderer->stats().shadowCasters, 0);
  EXPECT_FALSE(Draw().shadowMapDrawn) << "nothing moved";
  EXPECT_FALSE(Draw().shadowMapDrawn);

  caster->SetPosition({0.5, 1, 0});
  EXPECT_TRUE(Draw().shadowMapDrawn) << "a moving caster redraws at once";
  EXPECT_FALSE(Draw().shadowMapDrawn);

  // A slow drift of the camera waits for the drift frames (3), counted from the last redraw.
  std::vector<bool> drawn;
  for (int f = 0; f < 6; ++f) {
    camera->transform().SetPosition({0.05 * (f + 1), 3, -10});
    drawn.push_back(Draw().shadowMapDrawn);
  }
  EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, false, true, false}));

  // A cut far away redraws at once: the old map does not cover the new view.
  camera->transform().SetPosition({200, 3, -10});
  EXPECT_TRUE(Draw().shadowMapDrawn);
}

TEST_F(RendererTest, TextureCamerasDrawEveryFewFramesAndKeepTheirPictureBetween) {
  BuildStage();
  world.Build([&](Scene& s) {
    GameObject& cam = s.CreateObject("Camera");
    cam.transform().SetPosition({0, 3, -10});
    camera = &cam.AddComponent<Camera>();
    GameObject& mapObj = s.CreateObject("Map Camera");
    mapObj.transform().SetPosition({0, 50, 0});
    mapObj.transform().SetEulerAngles({90, 0, 0});
    Camera& map = mapObj.AddComponent<Camera>();
    map.orthographic = true;
    map.targetTexture = std::make_shared<RenderTexture>(RenderTexture{"test_map", 64, 64});
    s.CreateObject("Box").AddComponent<MeshRenderer>().mesh = PrimitiveMesh::Box;
  });
  std::vector<int> drawn;
  for (int f = 0; f < 5; ++f) drawn.push_back(Draw().textureCamerasDrawn);
  EXPECT_EQ(drawn, (std::vector<int>{1, 0, 1, 0, 1}));
  EXPECT_NE(renderer->TextureFor("test_map"), 0u);
  EXPECT_EQ(renderer->TextureFor("no_such_map"), 0u);
  EXPECT_EQ(renderer->stats().cameras, 2);
}

TEST_F(RendererTest, ParticlesAreDrawnWhereTheCameraSeesThemAndNowhereElse) {
  ParticleSystem* ps = nullptr;
  ParticleSystem* far = nullptr;
  world.Build([&](Scene& s) {
    GameObject& cam = s.CreateObject("Camera");
    camera = &cam.AddComponent<Camera>();
    camera->backgroundColor = Color::Rgb(40, 60, 200);
    const auto still = [&](const char* name, double z, double size, Color color) {
      GameObject& fx = s.CreateObject(name);
      fx.transform().SetPosition({0, 0, z});
      ParticleSystem& p = fx.AddComponent<ParticleSystem>();
      p.playOnEnable = false;
      p.shape = ParticleShape::Point;
      p.startSpeed = {0, 0};
      p.startSize = {size, size};
      p.startLifetime = {10, 10};
      p.startColor = color;
      return &p;
    };
    ps = still("Near", 6, 3, Color::Rgb(255, 30, 20));
    // Made after the near one, so only sorting by distance draws it first.
    far = still("Far", 12, 12, Color::Rgb(20, 255, 30));
  });
  const int cx = kWidth / 2, cy = kHeight / 2;
  const auto sky = (Draw(), Pixel(cx, cy));
  ps->Emit(40);
  far->Emit(1);
  EXPECT_EQ(Draw().particles, 41);
  // The near disc is about 39 pixels across, the far one about 78.
  const auto middle = Pixel(cx, cy);
  EXPECT_GT(middle[0], sky[0] + 100) << "the near red disc in front";
  EXPECT_LT(middle[1], 120) << "not hidden by the far green one";
  EXPECT_LT(middle[2], sky[2]);
  const auto farRing = Pixel(cx + 28, cy);
  EXPECT_GT(farRing[1], 150) << "the far disc around it";
  // Inside the near quad's corner but outside its disc: cut round, the far one shows there.
  const auto corner = Pixel(cx + 17, cy + 17);
  EXPECT_LT(corner[0], 120);
  far->Clear();

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case hidden[] = {
      {"a layer the camera does not see", [&] { ps->gameObject().SetLayer(5); }},
      {"the camera turned away", [&] { camera->transform().SetEulerAngles({0, 180, 0}); }},
  };
  for (const Case& c : hidden) {
    SCOPED_TRACE(c.what);
    camera->cullingMask = ~(1u << 5);
    c.change();
    EXPECT_EQ(Draw().particles, 0);
    ps->gameObject().SetLayer(0);
    camera->transform().SetEulerAngles({0, 0, 0});
    EXPECT_EQ(Draw().particles, 40);
  }
}

}  // namespace
}  // namespace lw::backend
