#pragma once
// The 3D renderer: every enabled camera in depth order, through its culling mask and
// viewport, into the screen or its render texture. Primitive and custom meshes are drawn
// instanced (one draw per mesh, texture and winding), lit by one directional sun with a
// shadow map, hemisphere ambient, up to 8 point or spot lights nearest the camera, with
// distance fog into a sky gradient made from the camera's background colour. Particles are
// drawn last in each camera, as blended camera-facing discs, farthest first.
//
// Needs a current OpenGL 3.3 core context for everything but the constructor.

#include "platform/render/camera.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lw::backend {

struct RenderSettings {
  int shadowMapSize = 2048;    // texels a side; 0 turns the sun's shadow off
  double shadowDistance = 80;  // how far from the camera shadows reach
  double fogStart = 0.35;      // fraction of the fog's end where fog starts
  double fogEnd = 350;         // world units, or the camera's far plane when nearer
  // The screen cameras' pixels over the screen's, each way (0.25 .. 1). Below 1 they draw into
  // a smaller picture that is stretched over the screen; the UI is drawn after, at full size.
  double renderScale = 1;
  // While only the sun or the camera drifts, the shadow map is redrawn at most every this many
  // frames (a moving caster, a cut or a jump of the sun redraws it at once).
  int shadowDriftFrames = 2;
  // Cameras drawing into textures (maps, monitors) draw every this many frames.
  int textureCameraFrames = 2;
};

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;
  int instances = 0;  // drawn in the camera passes, summed over cameras
  int shadowCasters = 0;
  int pointLights = 0;
  int particles = 0;  // drawn in the camera passes, summed over cameras
  bool shadowMapDrawn = false;  // the shadow map was redrawn this frame (not kept from an earlier one)
  int textureCamerasDrawn = 0;  // cameras that drew into their texture this frame
  int sceneWidth = 0;  // the screen cameras' picture, pixels (smaller than the screen below scale 1)
  int sceneHeight = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the shaders and makes the meshes and textures. False (with an error line) when
  // the context cannot run them.
  bool Init(Log& log, const RenderSettings& settings);
  void Shutdown();

  // Draws the engine's cameras. The screen's framebuffer is the one bound when called;
  // width and height are its pixels. Without an enabled screen camera the screen is cleared
  // to a dark grey.
  void Render(Engine& engine, int screenWidth, int screenHeight);

  // The GL texture a camera renders into for this render texture id; 0 when none yet.
  uint32_t TextureFor(std::string_view id) const;
  const RenderStats& stats() const;
  RenderSettings& settings();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lw::backend
