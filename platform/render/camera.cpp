/*
 * Turns a camera's public settings and its object's pose into view and projection matrices, rays,
 * point conversions and a box visibility test, and supplies the box arithmetic that test relies
 * on. The view queries go through setup(), which reads the current fields afresh, clamps them and
 * returns a consistent snapshot, so callers may change settings between calls. The const queries
 * still share one piece of mutable state, warned_, which limits logging to once per kind of
 * problem. Renderer visibility joins the two halves: a local box is moved into world space, then
 * tested against the enabled cameras that show its layer.
 */
#include "platform/render/camera.h"

#include "platform/input/input.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lw {

namespace {

constexpr double kDefaultFov = 60;
constexpr double kMinFov = 0.01;
// Kept below 180 because the tangent of half the angle grows without bound as the half angle nears
// 90 degrees.
constexpr double kMaxFov = 179;
constexpr double kDefaultNear = 0.3;
constexpr double kDefaultFar = 1000;
constexpr double kMinNear = 1e-4;
// Keeps far - near above zero; both projection forms divide by it.
constexpr double kMinDepthRange = 1e-3;
constexpr double kDefaultOrthoSize = 5;
constexpr double kMinOrthoSize = 1e-6;
// Points this close to the camera's own plane are divided by this depth instead: far off
// screen, but finite.
constexpr double kMinDivisorDepth = 1e-9;
constexpr double kPlaneHalfThickness = 1e-3;
const Vec2 kDefaultScreen{1280, 720};

// One bit per kind of problem, so the flags combine in the single integer warned_.
enum WarnBit : uint32_t {
  kWarnFov = 1u << 0,
  kWarnClip = 1u << 1,
  kWarnOrtho = 1u << 2,
  kWarnViewport = 1u << 3,
  kWarnTexture = 1u << 4,
};

bool Finite(double v) {
  return std::isfinite(v);
}
bool Finite(const Vec2& v) {
  return Finite(v.x) && Finite(v.y);
}
bool Finite(const Vec3& v) {
  return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

// Bits 0, 1 and 2 of the index choose the sign on x, y and z: index 5 (binary 101) is the corner
// at +x, -y, +z.
std::array<Vec3, 8> Corners(const Bounds& b) {
  std::array<Vec3, 8> out;
  for (int i = 0; i < 8; ++i) {
    Vec3 sign{(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0};
    out[i] = b.center + b.extents * sign;
  }
  return out;
}

}  // namespace

// ---- Bounds (platform/core/bounds.h) ----

Bounds Bounds::FromMinMax(const Vec3& lo, const Vec3& hi) {
  Bounds b;
  b.center = (lo + hi) * 0.5;
  b.extents = (hi - lo) * 0.5;
  return b;
}

// A non-finite point is dropped, since one NaN or infinity would spoil the whole box for later
// calls.
void Bounds::Encapsulate(const Vec3& p) {
  if (!Finite(p)) return;
  SetMinMax(glm::min(min(), p), glm::max(max(), p));
}

// Two opposite corners are enough, because the box is axis aligned and they carry its extremes on
// all three axes.
void Bounds::Encapsulate(const Bounds& b) {
  if (!Finite(b.center) || !Finite(b.extents)) return;
  Encapsulate(b.min());
  Encapsulate(b.max());
}

// Points exactly on a face count as inside.
bool Bounds::Contains(const Vec3& p) const {
  const Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// The boxes must overlap on all three axes at once; boxes that merely touch count as intersecting.
bool Bounds::Intersects(const Bounds& o) const {
  const Vec3 lo = min(), hi = max(), olo = o.min(), ohi = o.max();
  return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

// All eight corners are needed because a rotation can make any of them the new extreme. The result
// encloses the turned box and can be larger than it: a unit cube turned 45 degrees about y gets x
// and z extents of about 0.707 instead of 0.5.
Bounds Bounds::Transformed(const Mat4& m) const {
  const auto corners = Corners(*this);
  Vec3 lo{kInfinity, kInfinity, kInfinity};
  Vec3 hi = -lo;
  for (const Vec3& c : corners) {
    const Vec3 p = Vec3(m * Vec4(c, 1.0));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return FromMinMax(lo, hi);
}

Bounds Mesh::LocalBounds() const {
  bool any = false;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (const Vec3& v : vertices) {
    if (!Finite(v)) continue;
    // The first finite vertex seeds the box, so the origin is not drawn in: vertices at x = 2 and
    // x = 4 span 2 to 4, not 0 to 4.
    lo = any ? glm::min(lo, v) : v;
    hi = any ? glm::max(hi, v) : v;
    any = true;
  }
  return Bounds::FromMinMax(lo, hi);
}

// ---- Camera ----

struct Camera::Setup {
  Vec3 position;
  Quat rotation;
  Rect pixels;  // the viewport in target pixels
  double aspect = 1;
  // Half the view height at depth 1; multiplying by a depth gives the half height there. At 60
  // degrees it is about 0.577, so about 5.77 at depth 10.
  double tanHalfFov = 0;
  double nearPlane = kDefaultNear;
  double farPlane = kDefaultFar;
  double orthoSize = kDefaultOrthoSize;
  bool ortho = false;

  // Half the view's width and height at camera-space depth z (any z when orthographic).
  double halfHeightAt(double z) const { return ortho ? orthoSize : tanHalfFov * z; }
  double halfWidthAt(double z) const { return halfHeightAt(z) * aspect; }
  // Uses position and rotation only, so the scale of the camera's object does not change the view.
  // ToCamera undoes it by subtracting the position first and then rotating back.
  Vec3 ToWorld(const Vec3& local) const { return position + math::Rotate(rotation, local); }
  Vec3 ToCamera(const Vec3& world) const { return math::Rotate(math::Inverse(rotation), world - position); }
};

Vec2 Camera::targetSize() const {
  if (targetTexture) {
    const RenderTexture& t = *targetTexture;
    if (t.width < 1 || t.height < 1) {
      if (!(warned_ & kWarnTexture)) {
        warned_ |= kWarnTexture;
        log().Warn("camera {}: render texture '{}' is {} x {} pixels; using at least 1 x 1",
                   gameObject().Path(), t.id, t.width, t.height);
      }
    }
    // Each axis is raised separately, so 0 x 256 becomes 1 x 256. Viewport clipping relies on a
    // target of at least one pixel each way.
    return {std::max(t.width, 1), std::max(t.height, 1)};
  }
  const Input* input = engine().GetSubsystem<Input>();
  Vec2 s = input ? input->screenSize() : kDefaultScreen;
  // Input refuses bad sizes already; this keeps the maths safe should that ever change.
  if (!Finite(s) || s.x < 1 || s.y < 1) s = kDefaultScreen;
  return s;
}

Rect Camera::pixelRect() const {
  return setup().pixels;
}

// Though const, this can log and set bits in warned_. Call warnOnce only after the bad setting has
// been detected, as the call itself uses up that setting's single warning.
Camera::Setup Camera::setup() const {
  auto warnOnce = [this](WarnBit bit) {
    const bool first = !(warned_ & bit);
    warned_ |= bit;
    return first;
  };
  Setup s;
  s.position = transform().position();
  s.rotation = transform().rotation();
  s.ortho = orthographic;

  // Viewport: clipped to the target, at least one pixel each way.
  const Vec2 target = targetSize();
  Rect v = viewport;
  if (!Finite(v.x) || !Finite(v.y) || !Finite(v.w) || !Finite(v.h)) {
    if (warnOnce(kWarnViewport))
      log().Warn("camera {}: viewport ({}, {}, {}, {}) is not finite; using the whole target",
                 gameObject().Path(), v.x, v.y, v.w, v.h);
    v = Rect{0, 0, 1, 1};
  }
  auto clipAxis = [](double start, double size, double targetPixels, double& outStart, double& outSize) {
    // Ordering the two ends lets a negative size span backwards from its start. With 1280 target
    // pixels, start 0.25 and size 0.5 give pixel 320 and width 640.
    const double lo = math::Clamp01(std::min(start, start + size));
    const double hi = math::Clamp01(std::max(start, start + size));
    double px0 = lo * targetPixels, px1 = hi * targetPixels;
    if (px1 - px0 < 1) {
      // A sliver at the far edge is moved back so that its one pixel stays on the target: start 1
      // on 1280 pixels gives pixel 1279, width 1.
      px0 = std::min(px0, targetPixels - 1);
      px1 = px0 + 1;
    }
    outStart = px0;
    outSize = px1 - px0;
    return hi - lo > 0;
  };
  bool wide = clipAxis(v.x, v.w, target.x, s.pixels.x, s.pixels.w);
  bool high = clipAxis(v.y, v.h, target.y, s.pixels.y, s.pixels.h);
  if ((!wide || !high || v.w < 0 || v.h < 0) && warnOnce(kWarnViewport))
    log().Warn("camera {}: viewport ({}, {}, {}, {}) covers no part of its target; using at least one pixel",
               gameObject().Path(), v.x, v.y, v.w, v.h);
  // The division relies on clipAxis having made the height at least one pixel.
  s.aspect = s.pixels.w / s.pixels.h;

  double fov = fieldOfView;
  if (!Finite(fov) || fov < kMinFov || fov > kMaxFov) {
    if (warnOnce(kWarnFov))
      log().Warn("camera {}: field of view {} is outside [{}, {}] degrees; clamped", gameObject().Path(), fov,
                 kMinFov, kMaxFov);
    fov = Finite(fov) ? math::Clamp(fov, kMinFov, kMaxFov) : kDefaultFov;
  }
  s.tanHalfFov = std::tan(fov * 0.5 * kDeg2Rad);

  double nearPlane = nearClipPlane, farPlane = farClipPlane;
  if (!Finite(nearPlane) || !Finite(farPlane) || nearPlane < kMinNear ||
      farPlane < nearPlane + kMinDepthRange) {
    if (warnOnce(kWarnClip))
      log().Warn("camera {}: clip planes {} .. {} are not a finite range beyond {}; clamped",
                 gameObject().Path(), nearPlane, farPlane, kMinNear);
    nearPlane = Finite(nearPlane) ? std::max(nearPlane, kMinNear) : kDefaultNear;
    farPlane = Finite(farPlane) ? farPlane : kDefaultFar;
    // Must follow the near clamp, since the smallest far value depends on the final near: near 10
    // with far 5 ends as 10 and 10.001.
    farPlane = std::max(farPlane, nearPlane + kMinDepthRange);
  }
  s.nearPlane = nearPlane;
  s.farPlane = farPlane;

  double size = orthographicSize;
  if (!Finite(size) || size < kMinOrthoSize) {
    // Only worth a word when the camera uses it.
    if (orthographic && warnOnce(kWarnOrtho))
      log().Warn("camera {}: orthographic size {} is not a positive size; clamped", gameObject().Path(),
                 size);
    size = Finite(size) ? std::max(std::abs(size), kMinOrthoSize) : kDefaultOrthoSize;
  }
  s.orthoSize = size;
  return s;
}

double Camera::aspect() const {
  return setup().aspect;
}

Mat4 Camera::viewMatrix() const {
  const Setup s = setup();
  const Quat inv = math::Inverse(s.rotation);
  Mat4 m = glm::mat4_cast(inv);
  // The inverse of "rotate, then move" has the negated position turned by the inverse rotation as
  // its translation; using -position alone would be wrong for a rotated camera.
  m[3] = Vec4(math::Rotate(inv, -s.position), 1.0);
  return m;
}

Mat4 Camera::projectionMatrix() const {
  const Setup s = setup();
  const double n = s.nearPlane, f = s.farPlane;
  Mat4 p(0.0);  // glm: p[column][row]
  if (s.ortho) {
    p[0][0] = 1.0 / (s.orthoSize * s.aspect);
    p[1][1] = 1.0 / s.orthoSize;
    // Maps depth linearly: z = near gives -1 and z = far gives +1, with w staying 1.
    p[2][2] = 2.0 / (f - n);
    p[3][2] = -(f + n) / (f - n);
    p[3][3] = 1.0;
  } else {
    // Camera-space z is the clip w: +z forward, near -> -1, far -> +1.
    p[0][0] = 1.0 / (s.tanHalfFov * s.aspect);
    p[1][1] = 1.0 / s.tanHalfFov;
    // Together with p[3][2] this gives clip z = -near at the near plane and +far at the far plane;
    // dividing by w = z then yields -1 and +1.
    p[2][2] = (f + n) / (f - n);
    p[2][3] = 1.0;
    p[3][2] = -2.0 * f * n / (f - n);
  }
  return p;
}

// Points outside 0..1 are not clamped and land outside the pixel rectangle, which lets off-screen
// points convert too.
Vec2 Camera::ViewportToScreen(const Vec2& v) const {
  const Rect r = pixelRect();
  return {r.x + v.x * r.w, r.y + v.y * r.h};
}

Vec2 Camera::ScreenToViewport(const Vec2& p) const {
  const Rect r = pixelRect();  // never zero sized
  return {(p.x - r.x) / r.w, (p.y - r.y) / r.h};
}

Ray Camera::ViewportPointToRay(const Vec2& viewportPoint) const {
  Vec2 v = viewportPoint;
  if (!Finite(v)) {
    log().Warn("camera {}: ray through a non-finite point ({}, {}); using the centre", gameObject().Path(),
               v.x, v.y);
    v = {0.5, 0.5};
  }
  const Setup s = setup();
  const Vec2 ndc = v * 2.0 - 1.0;
  Ray ray;
  if (s.ortho) {
    // Every orthographic ray shares one direction, so the viewport point shifts the origin
    // instead.
    ray.origin = s.ToWorld({ndc.x * s.halfWidthAt(1), ndc.y * s.halfHeightAt(1), s.nearPlane});
    ray.direction = math::Rotate(s.rotation, kVecForward);
  } else {
    // With z = 1, scaling by the near distance puts the origin exactly on the near plane.
    // Normalising must wait until after that, or off-centre rays would start short of it.
    const Vec3 dir{ndc.x * s.halfWidthAt(1), ndc.y * s.halfHeightAt(1), 1.0};
    ray.origin = s.ToWorld(dir * s.nearPlane);
    ray.direction = math::Normalized(math::Rotate(s.rotation, dir));
  }
  return ray;
}

Ray Camera::ScreenPointToRay(const Vec2& screenPixel) const {
  // Skips the conversion so that the warning shows the pixel values the caller passed.
  if (!Finite(screenPixel)) return ViewportPointToRay(screenPixel);  // warns there
  return ViewportPointToRay(ScreenToViewport(screenPixel));
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  if (!Finite(world)) {
    log().Warn("camera {}: cannot place the non-finite point ({}, {}, {})", gameObject().Path(), world.x,
               world.y, world.z);
    return {0, 0, -kInfinity};
  }
  const Setup s = setup();
  const Vec3 c = s.ToCamera(world);
  double z = c.z;
  // Keeps the sign, negative zero included, so the point stays on its side of the camera. Only the
  // divisor changes; the returned depth is still c.z.
  if (!s.ortho && std::abs(z) < kMinDivisorDepth) z = std::signbit(z) ? -kMinDivisorDepth : kMinDivisorDepth;
  const double hw = s.halfWidthAt(z), hh = s.halfHeightAt(z);
  // With a 90 degree field of view and aspect 1, a camera-space point (2, 0, 4) has half width 4
  // and lands at x = 0.5 + 0.5 * 2 / 4 = 0.75.
  return {0.5 + 0.5 * c.x / hw, 0.5 + 0.5 * c.y / hh, c.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const Vec3 v = WorldToViewportPoint(world);
  if (!Finite(v)) return v;
  const Vec2 p = ViewportToScreen({v.x, v.y});
  return {p.x, p.y, v.z};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewportPoint) const {
  const Setup s = setup();
  if (!Finite(viewportPoint)) {
    log().Warn("camera {}: cannot place the non-finite viewport point ({}, {}, {})", gameObject().Path(),
               viewportPoint.x, viewportPoint.y, viewportPoint.z);
    return s.position;
  }
  const double z = viewportPoint.z;
  const double nx = viewportPoint.x * 2 - 1, ny = viewportPoint.y * 2 - 1;
  // A negative z makes the half sizes of a perspective camera negative, which undoes the mirroring
  // of WorldToViewportPoint. At z = 0 they vanish, so every x and y gives the camera's position.
  return s.ToWorld({nx * s.halfWidthAt(z), ny * s.halfHeightAt(z), z});
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screenPoint) const {
  if (!Finite(screenPoint)) return ViewportToWorldPoint(screenPoint);  // warns there
  const Vec2 v = ScreenToViewport({screenPoint.x, screenPoint.y});
  return ViewportToWorldPoint({v.x, v.y, screenPoint.z});
}

bool Camera::InViewVolume(const Bounds& worldBounds) const {
  if (!Finite(worldBounds.center) || !Finite(worldBounds.extents)) return false;
  const Setup s = setup();
  // Out-codes: one bit per plane a corner lies outside of. The box is out only when every
  // corner is outside the same plane; boxes near the frustum's edges may pass (conservative).
  uint32_t allOut = 0x3F;
  for (const Vec3& corner : Corners(worldBounds)) {
    const Vec3 c = s.ToCamera(corner);
    // Behind a perspective camera these turn negative and a corner can set both the left and right
    // bits. The test still holds, as each comparison remains the same flat side plane extended
    // past the camera.
    const double hw = s.halfWidthAt(c.z), hh = s.halfHeightAt(c.z);
    uint32_t out = 0;
    if (c.z < s.nearPlane) out |= 1u << 0;
    if (c.z > s.farPlane) out |= 1u << 1;
    if (c.x > hw) out |= 1u << 2;
    if (c.x < -hw) out |= 1u << 3;
    if (c.y > hh) out |= 1u << 4;
    if (c.y < -hh) out |= 1u << 5;
    allOut &= out;
    // ANDing can only clear bits, so at zero no single plane can exclude the box and the remaining
    // corners need no check.
    if (!allOut) return true;
  }
  return false;
}

Camera* Camera::Main(Engine& engine) {
  auto enabledCamera = [](GameObject* o) -> Camera* {
    if (!o) return nullptr;
    for (Camera* c : o->GetComponents<Camera>())
      if (c->isActiveAndEnabled() && !c->isDying()) return c;
    return nullptr;
  };
  GameObject* first = engine.FindWithTag("MainCamera");
  if (!first) return nullptr;
  // The first tagged object is tried alone, and the full search runs only when it has no usable
  // camera.
  if (Camera* c = enabledCamera(first)) return c;
  for (GameObject* o : engine.FindAllWithTag("MainCamera")) {
    if (o == first) continue;
    if (Camera* c = enabledCamera(o)) return c;
  }
  return nullptr;
}

void Camera::Describe(ClassBuilder<Camera>& c) {
  c.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("depth", &Camera::depth)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize);
}

// ---- MeshRenderer ----

Bounds PrimitiveLocalBounds(PrimitiveMesh kind) {
  Bounds b;
  switch (kind) {
    case PrimitiveMesh::Box:
    case PrimitiveMesh::Sphere:
      b.extents = {0.5, 0.5, 0.5};
      break;
    case PrimitiveMesh::Capsule:
    case PrimitiveMesh::Cylinder:
      // Extents are half sizes, so a y of 1 means a height of 2.
      b.extents = {0.5, 1, 0.5};
      break;
    case PrimitiveMesh::Plane:
      b.extents = {5, kPlaneHalfThickness, 5};
      break;
    case PrimitiveMesh::Custom:
      break;
  }
  return b;
}

Bounds MeshRenderer::localBounds() const {
  // Custom is handled here because PrimitiveLocalBounds has no shape for it. The vertices are
  // walked again on each call, so edits to the mesh show at once, at a cost that grows with its
  // size.
  if (mesh == PrimitiveMesh::Custom) return customMesh ? customMesh->LocalBounds() : Bounds{};
  return PrimitiveLocalBounds(mesh);
}

Bounds MeshRenderer::bounds() const {
  return localBounds().Transformed(transform().localToWorld());
}

bool MeshRenderer::isVisible() const {
  if (!isActiveAndEnabled() || isDying()) return false;
  // Without this check the placeholder box from localBounds() could pass a camera's view test
  // although there is nothing to draw.
  if (mesh == PrimitiveMesh::Custom && !customMesh) return false;
  // The mask keeps the shift within 0..31, as shifting a 32-bit value by 32 or more is undefined.
  const uint32_t layerBit = 1u << (static_cast<uint32_t>(gameObject().layer()) & 31u);
  const Bounds world = bounds();
  for (Camera* cam : engine().FindObjectsOfType<Camera>()) {
    if (!cam->isActiveAndEnabled() || !(cam->cullingMask & layerBit)) continue;
    // One accepting camera is enough, including one that renders into a texture. Only the box is
    // tested, so an object hidden behind another still counts as visible.
    if (cam->InViewVolume(world)) return true;
  }
  return false;
}

void MeshRenderer::Describe(ClassBuilder<MeshRenderer>& c) {
  c.Field("mesh", &MeshRenderer::mesh).Field("castShadows", &MeshRenderer::castShadows);
}

// ---- Light ----

void Light::Describe(ClassBuilder<Light>& c) {
  c.Field("type", &Light::type)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("shadows", &Light::shadows);
}

}  // namespace lw
