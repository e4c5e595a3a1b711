#pragma once
// Cameras, renderers and lights: what the window draws, and the view tests the games make
// (visible-layer masks, field of view, "is it on screen"). All of it works headless.

#include "platform/core/bounds.h"
#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lw {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};  // unit length
  Vec3 GetPoint(double distance) const { return origin + direction * distance; }
};

// A texture a camera renders into (map cameras); UI images show it by its id.
struct RenderTexture {
  std::string id;
  int width = 256;
  int height = 256;
};

// Out-of-range settings never give NaN or a crash; they are clamped where they are used, with
// one warning per camera and setting:
//   fieldOfView   not finite: 60; else into [0.01, 179] degrees
//   near, far     not finite: 0.3 and 1000; near at least 1e-4; far at least near + 1e-3
//   orthographicSize  not finite: 5; else its magnitude, at least 1e-6
//   viewport      a non-finite value: the whole target; else clipped to the target, and at
//                 least one pixel wide and high
//   target        a texture under 1 x 1 pixels counts as 1 pixel in that direction; the screen
//                 is Input's, or 1280 x 720 without an Input subsystem
class Camera final : public Behaviour {
  LW_BEHAVIOUR(Camera)
 public:
  double fieldOfView = 60;  // vertical, degrees
  double nearClipPlane = 0.3;
  double farClipPlane = 1000;
  uint32_t cullingMask = 0xFFFFFFFFu;  // the layers it shows
  double depth = 0;                    // cameras draw in depth order, lowest first
  Rect viewport{0, 0, 1, 1};           // normalised: (0, 0, 1, 1) is the whole target
  bool orthographic = false;
  double orthographicSize = 5;  // half the view height when orthographic
  Color backgroundColor = Color::Rgb(120, 160, 210);
  std::shared_ptr<RenderTexture> targetTexture;  // null: the screen

  double aspect() const;          // of its viewport on its target
  Vec2 targetSize() const;        // pixels of its target (the screen or its texture)
  Rect pixelRect() const;         // its viewport in pixels of its target (clamped, see above)
  Mat4 viewMatrix() const;        // world -> camera; the camera looks down its +z
  Mat4 projectionMatrix() const;  // camera -> clip, depth in [-1, 1]

  // Rays start on the near plane and go away from the camera through the point (parallel to
  // its forward when orthographic). Screen pixels are those of its target, origin bottom left.
  // A non-finite point logs a warning and gives the ray through the viewport's centre.
  Ray ScreenPointToRay(const Vec2& screenPixel) const;
  Ray ViewportPointToRay(const Vec2& viewportPoint) const;  // (0, 0) bottom left, (1, 1) top right
  // x, y in pixels (or viewport units); z the distance in front of the camera along its forward
  // (negative behind). Points behind a perspective camera come out mirrored, as the projection
  // gives them; a point in the camera's own plane comes out far off screen but finite. A
  // non-finite point logs a warning and gives (0, 0, -infinity): behind, never on screen.
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  // z: distance in front along the forward. A non-finite point logs a warning and gives the
  // camera's position.
  Vec3 ViewportToWorldPoint(const Vec3& viewportPoint) const;
  Vec3 ScreenToWorldPoint(const Vec3& screenPoint) const;
  // Whether any part of the box is inside the view volume.
  bool InViewVolume(const Bounds& worldBounds) const;

  // The enabled camera on the active object tagged "MainCamera"; null when there is none.
  static Camera* Main(Engine& engine);
  static void Describe(ClassBuilder<Camera>& c);

 private:
  struct Setup;         // the settings as used: clamped, with the pose and the pixel rectangle
  Setup setup() const;  // warns once per bad setting
  Vec2 ViewportToScreen(const Vec2& v) const;
  Vec2 ScreenToViewport(const Vec2& p) const;
  mutable uint32_t warned_ = 0;  // the bad settings already reported
};

enum class PrimitiveMesh { Box, Sphere, Capsule, Cylinder, Plane, Custom };

// A triangle mesh (shared by the renderers that draw it). Triangles are wound so that
// Cross(b - a, c - a) points out of the surface: clockwise seen from outside in our
// left-handed frame.
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;      // per vertex; may be empty (flat shading)
  std::vector<uint32_t> indices;  // three per triangle
  Bounds LocalBounds() const;     // of the finite vertices; empty: a zero box at the origin
};

// The unit primitives as meshes for the window (built once, shared): box 1 x 1 x 1, sphere of
// diameter 1, capsule of radius 0.5 and height 2 along y, cylinder 1 x 2 x 1, plane 10 x 10 in
// x and z facing +y; all centred on the origin, with outward normals. Custom gives an empty mesh.
const Mesh& PrimitiveMeshData(PrimitiveMesh kind);
// The box a renderer's bounds start from (the plane gets a tiny thickness so that boxes and
// view tests treat it as a solid).
Bounds PrimitiveLocalBounds(PrimitiveMesh kind);

struct Material {
  Color color = kWhite;
  std::string texture;       // a procedural texture id; empty: plain colour
  Vec2 textureOffset{0, 0};  // scrolls the texture (a crane belt moves its texture)
  Vec2 textureScale{1, 1};
  bool emissive = false;  // drawn unlit (lamps, screens)
};

class MeshRenderer final : public Behaviour {
  LW_BEHAVIOUR(MeshRenderer)
 public:
  PrimitiveMesh mesh = PrimitiveMesh::Box;
  std::shared_ptr<const Mesh> customMesh;  // with PrimitiveMesh::Custom
  Material material;
  bool castShadows = true;

  // The primitive's unit shape (box 1 x 1 x 1, sphere diameter 1, capsule 1 x 2 x 1,
  // cylinder 1 x 2 x 1, plane 10 x 10; custom: the mesh's own box) under the object's transform.
  Bounds localBounds() const;
  Bounds bounds() const;
  // Visible to any enabled camera: active and enabled, on a layer the camera shows, and its
  // bounds inside the camera's view volume. Custom without a mesh is never visible.
  bool isVisible() const;
  static void Describe(ClassBuilder<MeshRenderer>& c);
};

enum class LightType { Directional, Point, Spot };

// Plain data for the window: a directional light shines along its object's forward, a point
// light from its position, a spot light from its position along its forward.
class Light final : public Behaviour {
  LW_BEHAVIOUR(Light)
 public:
  LightType type = LightType::Point;
  Color color = kWhite;
  double intensity = 1;
  double range = 10;      // point and spot
  double spotAngle = 30;  // spot, full cone angle in degrees
  bool shadows = false;   // directional: casts the sun's shadow
  static void Describe(ClassBuilder<Light>& c);
};

}  // namespace lw
