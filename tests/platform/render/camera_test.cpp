// Cameras, renderers and bounds: projection, screen and world conversions, view-volume tests,
// renderer visibility, the main camera, and the primitive meshes.

#include "platform/render/camera.h"
#include "platform/input/input.h"
#include "support/test_world.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

// Exercises a camera's conversions and matrices, axis-aligned boxes, renderer visibility and the
// built-in meshes against hand-worked numbers or against each other. Most tests walk a table of
// cases. Camera and renderer cases get a new world each, so logs and objects from one case cannot
// affect the next. CameraWorld supplies a scene with a single camera, and Apply puts one row of
// kSetups on it, so the same conversion checks run for perspective, orthographic, partial-viewport
// and texture targets. The scene has to be built before the camera pointer is used, and settings
// are written straight to the camera's fields before its results are read.
constexpr double kTol = 1e-9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance holds for each axis separately, not for the distance between the points. A NaN in
// the result fails the check, because its difference from the wanted value is not within any
// tolerance.
void ExpectVecNear(const Vec3& got, const Vec3& want, double tol = kTol, const std::string& what = "") {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// One camera object ("Cam", tagged MainCamera) in an otherwise empty scene.
struct CameraWorld {
  TestWorld w;
  Camera* cam = nullptr;
  // Without Input the camera has no screen size to ask for, which is the 1280 x 720 case in the
  // aspect test. Input is added before the scene is built, so the subsystem is there when the
  // camera is created.
  explicit CameraWorld(bool withInput = false) {
    if (withInput) w.engine().AddSubsystem(std::make_unique<Input>(w.engine()));
    w.Build([this](Scene& s) {
      GameObject& o = s.CreateObject("Cam");
      o.SetTag("MainCamera");
      cam = &o.AddComponent<Camera>();
    });
  }
  void Place(const Vec3& position, const Vec3& euler) {
    cam->transform().SetPositionAndRotation(position, math::Euler(euler));
  }
};

// The camera set-ups the conversion tests run over.
struct CameraSetup {
  const char* name;
  Vec3 position, euler;
  bool ortho;
  // Fractions of the target, as x, y, width and height: {0.5, 0, 0.5, 1} on 1280 x 720 covers the
  // pixels from x = 640 with a size of 640 x 720.
  Rect viewport;
  int textureW, textureH;  // 0: the screen
};
// The rows are chosen so that a mix-up of terms shows. The texture row covers pixels 128, 64 with
// size 256 x 128 of its 512 x 256 target, so neither the origin nor the target size can be dropped
// unnoticed. The orthographic row looks straight down.
const CameraSetup kSetups[] = {
    {"default", {0, 0, 0}, {0, 0, 0}, false, {0, 0, 1, 1}, 0, 0},
    {"moved and turned", {3, -2, 7}, {20, 135, 10}, false, {0, 0, 1, 1}, 0, 0},
    {"right half", {1, 2, 3}, {-30, 60, 0}, false, {0.5, 0, 0.5, 1}, 0, 0},
    {"render texture", {-4, 1, 0}, {10, -45, 0}, false, {0.25, 0.25, 0.5, 0.5}, 512, 256},
    {"orthographic", {0, 10, 0}, {90, 0, 0}, true, {0, 0, 1, 1}, 0, 0},
};

void Apply(CameraWorld& f, const CameraSetup& s) {
  f.Place(s.position, s.euler);
  f.cam->orthographic = s.ortho;
  f.cam->viewport = s.viewport;
  // The width alone decides whether a texture is made, so a row that wants one must give both
  // sizes.
  if (s.textureW > 0)
    f.cam->targetTexture = std::make_shared<RenderTexture>(RenderTexture{"map", s.textureW, s.textureH});
}

// ---- Bounds ----

TEST(Bounds, EncapsulateContainsAndIntersectIncludeTheFaces) {
  Bounds b = Bounds::FromMinMax({-1, -1, -1}, {1, 1, 1});
  struct Case {
    Vec3 p;
    bool inside;
  };
  // The box is closed, so a corner such as (1, 1, 1) counts as inside while 1.0001 does not. A NaN
  // coordinate must give false, not slip through a comparison.
  const Case points[] = {
      {{0, 0, 0}, true},       {{1, 1, 1}, true},   {{-1, 0.5, 1}, true},
      {{1.0001, 0, 0}, false}, {{0, -2, 0}, false}, {{kNaN, 0, 0}, false},
  };
  for (const auto& c : points) EXPECT_EQ(b.Contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

  struct BoxCase {
    Vec3 lo, hi;
    bool overlaps;
  };
  const BoxCase boxes[] = {
      {{0.5, 0.5, 0.5}, {3, 3, 3}, true},           // corner overlap
      {{1, -1, -1}, {2, 1, 1}, true},               // touching faces
      {{-0.1, -0.1, -0.1}, {0.1, 0.1, 0.1}, true},  // inside
      {{1.01, 0, 0}, {2, 1, 1}, false},             // apart in x only
      {{-5, -5, 2}, {5, 5, 3}, false},              // apart in z only
  };
  // Overlap is symmetric, so each pair is asked both ways round; a test that only looked for
  // corners of one box inside the other would fail on the small inner box in one direction.
  for (const auto& c : boxes) {
    const Bounds o = Bounds::FromMinMax(c.lo, c.hi);
    EXPECT_EQ(b.Intersects(o), c.overlaps) << c.lo.x << " " << c.hi.x;
    EXPECT_EQ(o.Intersects(b), c.overlaps);
  }

  b.Encapsulate(Vec3{3, 0, -2});
  // One NaN component discards the whole point: if only x were skipped, the 100s would show up in
  // the y and z of the maximum checked below.
  b.Encapsulate(Vec3{kNaN, 100, 100});  // ignored
  ExpectVecNear(b.min(), {-1, -1, -2});
  ExpectVecNear(b.max(), {3, 1, 1});
  b.Encapsulate(Bounds::FromMinMax({0, 0, 0}, {0, 5, 0}));
  ExpectVecNear(b.max(), {3, 5, 1});
  // Size is the full width, maximum minus minimum: 3 - (-1) = 4, 5 - (-1) = 6 and 1 - (-2) = 3.
  ExpectVecNear(b.size(), {4, 6, 3});
}

TEST(Bounds, TransformedWrapsTheEightCornersThroughTheMatrix) {
  // A box is given as centre and half sizes, so this one is 1 wide on each axis.
  const Bounds unit{{0, 0, 0}, {0.5, 0.5, 0.5}};
  const Bounds tall{{0, 1, 0}, {1, 2, 3}};
  const double d = std::sqrt(0.5);
  // Scaling the columns of the rotation matrix gives rotation times scale: a point is scaled along
  // its own axes first, then turned, then moved by the last column. Scaling rows instead would
  // stretch along the world axes.
  auto trs = [](const Vec3& p, const Vec3& euler, const Vec3& s) {
    Mat4 m = glm::mat4_cast(math::Euler(euler));
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vec4(p, 1);
    return m;
  };
  struct Case {
    const char* name;
    Bounds in;
    Mat4 m;
    Vec3 center, extents;
  };
  // The half sizes must come out positive even for a mirrored axis: scale -4 on 0.5 gives 2. At 45
  // degrees of yaw x becomes 0.5 * cos 45 + 0.5 * sin 45 = 0.7071, which is d. The quarter roll
  // sends (x, y) to (-y, x), so the centre (0, 1, 0) lands on (-1, 0, 0) and the half sizes (1, 2,
  // 3) become (2, 1, 3).
  const Case cases[] = {
      {"moved", unit, trs({1, 2, 3}, {0, 0, 0}, {1, 1, 1}), {1, 2, 3}, {0.5, 0.5, 0.5}},
      {"scaled", unit, trs({0, 0, 0}, {0, 0, 0}, {2, -4, 6}), {0, 0, 0}, {1, 2, 3}},
      {"45 degrees of yaw", unit, trs({0, 0, 0}, {0, 45, 0}, {1, 1, 1}), {0, 0, 0}, {d, 0.5, d}},
      {"quarter roll swaps x and y", tall, trs({0, 0, 0}, {0, 0, 90}, {1, 1, 1}), {-1, 0, 0}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    const Bounds out = c.in.Transformed(c.m);
    ExpectVecNear(out.center, c.center, 1e-12, c.name);
    ExpectVecNear(out.extents, c.extents, 1e-12, c.name);
  }
}

// ---- Camera ----

TEST(Camera, AxesAreLeftHandedAndTheCameraLooksDownItsOwnZ) {
  CameraWorld f;
  struct Case {
    Vec3 world;
    double vx, vy, z;  // expected viewport point
  };
  const double t = std::tan(30 * kDeg2Rad);  // half the default 60 degree view
  const double aspect = 1280.0 / 720.0;
  // At depth 5 the view reaches 5 * tan 30 = 2.887 up and, times the aspect of 1.778, 5.132
  // sideways. Viewport coordinates run from 0 to 1 with 0.5 in the middle. For the last point the
  // divide by a negative depth flips the side: x = 0.5 - 0.5 * 2 / 5.132 = 0.305, although the
  // point is to the right.
  const Case cases[] = {
      {{0, 0, 5}, 0.5, 0.5, 5},
      {{5 * t * aspect, 0, 5}, 1, 0.5, 5},                      // right edge
      {{0, -5 * t, 5}, 0.5, 0, 5},                              // bottom edge
      {{0, 0, -5}, 0.5, 0.5, -5},                               // behind
      {{2, 0, -5}, 0.5 - 0.5 * 2 / (5 * t * aspect), 0.5, -5},  // behind comes out mirrored
  };
  for (const auto& c : cases) ExpectVecNear(f.cam->WorldToViewportPoint(c.world), {c.vx, c.vy, c.z}, 1e-12);

  // A quarter yaw turns forward to world +x and right to world -z.
  f.Place({0, 0, 0}, {0, 90, 0});
  ExpectVecNear(f.cam->WorldToViewportPoint({5, 0, 0}), {0.5, 0.5, 5}, 1e-12);
  EXPECT_GT(f.cam->WorldToViewportPoint({5, 0, -1}).x, 0.5);
}

TEST(Camera, MatricesAgreeWithThePointConversions) {
  // Here z is the depth in front of the camera, so all four points lie between the default clip
  // planes at 0.3 and 1000. Some fall outside the sides of the view, where the matrices and the
  // conversions still have to agree.
  const Vec3 cameraSpacePoints[] = {{0, 0, 1}, {0.3, -0.2, 2}, {-3, 1, 40}, {0.1, 0.1, 999}};
  for (const CameraSetup& s : kSetups) {
    CameraWorld f;
    Apply(f, s);
    const Mat4 view = f.cam->viewMatrix(), proj = f.cam->projectionMatrix();
    const Transform& tr = f.cam->transform();
    for (const Vec3& local : cameraSpacePoints) {
      // The world point is made from rotation and position only, so the view matrix has to undo
      // exactly these two to give the local point back.
      const Vec3 world = tr.position() + math::Rotate(tr.rotation(), local);
      const Vec4 eye = view * Vec4(world, 1);
      ExpectVecNear(Vec3(eye), local, 1e-9, s.name);
      const Vec4 clip = proj * eye;
      // Dividing by w lets perspective and orthographic set-ups share the same check. The result
      // runs from -1 to 1, so (ndc + 1) / 2 brings it to the 0 to 1 of viewport points.
      const Vec3 ndc = Vec3(clip) / clip.w;
      const Vec3 v = f.cam->WorldToViewportPoint(world);
      EXPECT_NEAR((ndc.x + 1) / 2, v.x, 1e-9) << s.name;
      EXPECT_NEAR((ndc.y + 1) / 2, v.y, 1e-9) << s.name;
      EXPECT_NEAR(v.z, local.z, 1e-9) << s.name;
    }
    // Depth: the near plane maps to -1, the far plane to +1.
    for (auto [depth, want] : {std::pair{f.cam->nearClipPlane, -1.0}, std::pair{f.cam->farClipPlane, 1.0}}) {
      // The point is already in camera space, so only the projection is under test. A projection
      // with depths from 0 to 1 would fail at the near plane.
      const Vec4 clip = proj * Vec4(0, 0, depth, 1);
      EXPECT_NEAR(clip.z / clip.w, want, 1e-9) << s.name;
    }
  }
}

TEST(Camera, CentrePixelRayGoesAlongTheForwardFromTheNearPlane) {
  for (const CameraSetup& s : kSetups) {
    CameraWorld f;
    Apply(f, s);
    const Transform& tr = f.cam->transform();
    const Ray r = f.cam->ScreenPointToRay(f.cam->pixelRect().center());
    ExpectVecNear(r.direction, tr.forward(), 1e-12, s.name);
    // The ray starts on the near plane and not at the camera, so a distance along it is measured
    // from there. Code that wants the depth from the camera has to add the near distance, as the
    // round-trip test does.
    ExpectVecNear(r.origin, tr.position() + tr.forward() * f.cam->nearClipPlane, 1e-12, s.name);
    const Ray v = f.cam->ViewportPointToRay({0.5, 0.5});
    ExpectVecNear(v.direction, r.direction, 1e-12, s.name);
  }
}

TEST(Camera, ScreenAndWorldPointsRoundTrip) {
  const double distances[] = {0.5, 3, 250};
  for (const CameraSetup& s : kSetups) {
    CameraWorld f;
    Apply(f, s);
    const Rect px = f.cam->pixelRect();
    // The pixels are taken from the camera's own rectangle, so they stay meaningful for partial
    // viewports and textures. The last one lies 100 pixels to the left of it, which shows that the
    // conversions extrapolate and do not clamp to the viewport.
    const Vec2 pixels[] = {px.center(),
                           {px.x, px.y},
                           {px.x + px.w, px.y + px.h},
                           {px.x + 0.3 * px.w, px.y + 0.8 * px.h},
                           {px.x - 100, px.y + 10}};  // outside the viewport too
    const Vec3 fwd = f.cam->transform().forward(), pos = f.cam->transform().position();
    for (const Vec2& p : pixels) {
      const Ray ray = f.cam->ScreenPointToRay(p);
      // A unit direction is what makes GetPoint(d) lie d away from the origin; the depth sum below
      // relies on it.
      EXPECT_NEAR(math::Magnitude(ray.direction), 1, 1e-12);
      for (double d : distances) {
        const Vec3 world = ray.GetPoint(d);
        const Vec3 back = f.cam->WorldToScreenPoint(world);
        const std::string what =
            std::string(s.name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
        EXPECT_NEAR(back.x, p.x, 1e-7) << what;
        EXPECT_NEAR(back.y, p.y, 1e-7) << what;
        // z is the depth along the forward: the near plane plus the ray's forward share of d.
        EXPECT_NEAR(back.z, math::Dot(world - pos, fwd), 1e-9) << what;
        // On the centre ray the forward share is 1, so d = 250 gives a depth of 250.3 with the
        // near plane at 0.3. Towards the edges of a perspective view the share drops below 1 and
        // the depth grows more slowly than d.
        EXPECT_NEAR(back.z, f.cam->nearClipPlane + d * math::Dot(ray.direction, fwd), 1e-9) << what;
        ExpectVecNear(f.cam->ScreenToWorldPoint(back), world, 1e-7, what);
      }
    }
    // The centre ray keeps the distance exactly.
    EXPECT_NEAR(f.cam->WorldToScreenPoint(f.cam->ScreenPointToRay(px.center()).GetPoint(7)).z,
                f.cam->nearClipPlane + 7, 1e-9)
        << s.name;
    // Viewport points at a depth land back on themselves.
    for (const Vec3 v : {Vec3{0.5, 0.5, 10}, Vec3{0, 1, 2}, Vec3{0.9, 0.2, 400}})
      ExpectVecNear(f.cam->WorldToViewportPoint(f.cam->ViewportToWorldPoint(v)), v, 1e-9, s.name);
  }
}

TEST(Camera, HalfScreenCameraOwnsItsHalfOfThePixels) {
  CameraWorld f;
  f.cam->viewport = {0.5, 0, 0.5, 1};
  EXPECT_EQ(f.cam->pixelRect(), (Rect{640, 0, 640, 720}));
  EXPECT_NEAR(f.cam->aspect(), 640.0 / 720.0, 1e-15);
  // A point straight ahead lands in the middle of the camera's own half, at 640 + 320 = 960, not
  // in the middle of the screen.
  ExpectVecNear(f.cam->WorldToScreenPoint({0, 0, 10}), {960, 360, 10});
  ExpectVecNear(f.cam->ScreenPointToRay({960, 360}).direction, kVecForward, 1e-15);
  // The left half of the screen is left of this camera's view.
  EXPECT_NEAR(f.cam->WorldToViewportPoint(f.cam->ScreenPointToRay({320, 360}).GetPoint(10)).x, -0.5, 1e-9);
  // Pixel 320 is at viewport x = (320 - 640) / 640 = -0.5, and a box with half sizes of 0.01 does
  // not reach back into view. Pixel 1000 is at 360 / 640 = 0.5625, inside.
  EXPECT_FALSE(f.cam->InViewVolume({f.cam->ScreenPointToRay({320, 360}).GetPoint(10), {0.01, 0.01, 0.01}}));
  EXPECT_TRUE(f.cam->InViewVolume({f.cam->ScreenPointToRay({1000, 360}).GetPoint(10), {0.01, 0.01, 0.01}}));
}

TEST(Camera, AspectAndTargetSizeFollowTheTarget) {
  struct Case {
    const char* name;
    bool withInput;
    Vec2 screen;  // set on Input when given
    int textureW, textureH;
    Rect viewport;
    Vec2 wantTarget;
    // The aspect is that of the viewport's pixels, not of the target: half of 512 x 256 is 256 x
    // 256, so 1, and a quarter-height strip of 300 x 300 is 300 x 75, so 4. The target size stays
    // whole in both cases.
    double wantAspect;
  };
  const Case cases[] = {
      {"no Input: 1280 x 720", false, {0, 0}, 0, 0, {0, 0, 1, 1}, {1280, 720}, 1280.0 / 720},
      {"Input's screen", true, {800, 600}, 0, 0, {0, 0, 1, 1}, {800, 600}, 800.0 / 600},
      {"render texture", true, {800, 600}, 512, 256, {0, 0, 1, 1}, {512, 256}, 2},
      {"render texture, left half", false, {0, 0}, 512, 256, {0, 0, 0.5, 1}, {512, 256}, 1},
      {"square texture, a wide strip", false, {0, 0}, 300, 300, {0, 0.25, 1, 0.25}, {300, 300}, 4},
  };
  for (const auto& c : cases) {
    CameraWorld f(c.withInput);
    // The subsystem pointer is used unchecked, so a row may only give a screen size together with
    // withInput.
    if (c.screen.x > 0) f.w.engine().GetSubsystem<Input>()->SetScreenSize(c.screen);
    if (c.textureW > 0)
      f.cam->targetTexture = std::make_shared<RenderTexture>(RenderTexture{"t", c.textureW, c.textureH});
    f.cam->viewport = c.viewport;
    EXPECT_EQ(f.cam->targetSize(), c.wantTarget) << c.name;
    EXPECT_NEAR(f.cam->aspect(), c.wantAspect, 1e-12) << c.name;
    // In a perspective projection the y scale is 1 / tan(half view) and the x scale is that
    // divided by the aspect, so their ratio gives the aspect back without the field of view.
    EXPECT_NEAR(f.cam->projectionMatrix()[1][1] / f.cam->projectionMatrix()[0][0], c.wantAspect, 1e-12)
        << c.name;
  }
}

TEST(Camera, DegenerateSettingsAreClampedWithOneWarningAndNoNaN) {
  struct Case {
    const char* name;
    void (*apply)(Camera&);
    const char* warning;
  };
  const Case cases[] = {
      {"field of view 0", [](Camera& c) { c.fieldOfView = 0; }, "field of view"},
      {"field of view NaN", [](Camera& c) { c.fieldOfView = kNaN; }, "field of view"},
      {"field of view 500", [](Camera& c) { c.fieldOfView = 500; }, "field of view"},
      {"viewport width 0", [](Camera& c) { c.viewport.w = 0; }, "viewport"},
      {"viewport NaN", [](Camera& c) { c.viewport.h = kNaN; }, "viewport"},
      {"viewport off the target",
       [](Camera& c) {
         // This starts two whole target sizes away, at pixel 2560 of a 1280 wide screen, so
         // nothing of it overlaps the target.
         c.viewport = {2, 2, 1, 1};
       },
       "viewport"},
      {"texture of 0 pixels",
       [](Camera& c) {
         c.targetTexture = std::make_shared<RenderTexture>(RenderTexture{"t", 0, 0});
       },
       "render texture"},
      {"near 0", [](Camera& c) { c.nearClipPlane = 0; }, "clip planes"},
      {"near NaN", [](Camera& c) { c.nearClipPlane = kNaN; }, "clip planes"},
      {"far before near", [](Camera& c) { c.farClipPlane = 0.1; }, "clip planes"},
      {"orthographic size 0",
       [](Camera& c) {
         c.orthographic = true;
         c.orthographicSize = 0;
       },
       "orthographic size"},
      {"orthographic size NaN",
       [](Camera& c) {
         c.orthographic = true;
         c.orthographicSize = kNaN;
       },
       "orthographic size"},
  };
  for (const auto& c : cases) {
    CameraWorld f;
    c.apply(*f.cam);
    // The same reads are repeated to show that a bad setting is reported once and not on each
    // call. They go through every conversion, because any of them may be the first to meet the bad
    // value.
    for (int repeat = 0; repeat < 3; ++repeat) {
      const Rect r = f.cam->pixelRect();
      // At least one pixel each way keeps the aspect from dividing by zero or becoming zero.
      EXPECT_GE(r.w, 1) << c.name;
      EXPECT_GE(r.h, 1) << c.name;
      EXPECT_TRUE(std::isfinite(f.cam->aspect()) && f.cam->aspect() > 0) << c.name;
      EXPECT_TRUE(Finite(f.cam->viewMatrix()) && Finite(f.cam->projectionMatrix())) << c.name;
      const Ray ray = f.cam->ScreenPointToRay(r.center());
      EXPECT_TRUE(Finite(ray.origin) && Finite(ray.direction)) << c.name;
      EXPECT_TRUE(Finite(f.cam->WorldToScreenPoint({1, 2, 30}))) << c.name;
      EXPECT_TRUE(Finite(f.cam->ViewportToWorldPoint({0.2, 0.7, 5}))) << c.name;
      EXPECT_TRUE(f.cam->InViewVolume({{0, 0, 5}, {0.5, 0.5, 5}})) << c.name;  // straight ahead
    }
    EXPECT_TRUE(f.w.HasLog(c.warning, LogLevel::Warn)) << c.name;
    // This counts all warnings, not only the expected one, so one bad setting must not set off a
    // second message about something derived from it.
    EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 1u) << c.name;
  }
}

TEST(Camera, NonFinitePointsAreLoggedAndKeptOffScreen) {
  CameraWorld f;
  const Vec3 behind = f.cam->WorldToScreenPoint({kNaN, 0, 1});
  // A depth of minus infinity puts the point behind the camera, so a caller that tests z > 0 drops
  // it without checking for NaN.
  EXPECT_EQ(behind.z, -kInfinity);
  EXPECT_FALSE(std::isnan(behind.x) || std::isnan(behind.y));
  const Ray ray = f.cam->ScreenPointToRay({kNaN, 3});
  ExpectVecNear(ray.direction, kVecForward);
  ExpectVecNear(f.cam->ViewportToWorldPoint({0.5, kInfinity, 2}), f.cam->transform().position());
  // One warning for each of the three calls above: a world point, a pixel and a viewport point.
  // The count is taken before the calls below, so it says nothing about whether those log.
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 3u);
  // A point in the camera's own plane: far off screen, but a number.
  EXPECT_TRUE(Finite(f.cam->WorldToViewportPoint({1, 0, 0})));
  EXPECT_FALSE(f.cam->InViewVolume({{0, 0, kNaN}, {1, 1, 1}}));
}

TEST(Camera, MainIsTheFirstEnabledCameraOnAnActiveTaggedObject) {
  struct Obj {
    const char* name;
    bool tagged, active;
    int cameras;       // number of cameras on it
    // With -1 no index matches in the loop below, so every camera on the object ends up disabled.
    int enabledIndex;  // which one is enabled; -1: none
  };
  struct Case {
    const char* name;
    std::vector<Obj> objects;
    const char* want;  // object name; nullptr: none
    int wantIndex;
  };
  const Case cases[] = {
      {"none tagged", {{"A", false, true, 1, 0}}, nullptr, 0},
      {"the tagged one", {{"A", false, true, 1, 0}, {"B", true, true, 1, 0}}, "B", 0},
      {"first tagged wins", {{"A", true, true, 1, 0}, {"B", true, true, 1, 0}}, "A", 0},
      {"first tagged has no camera", {{"A", true, true, 0, -1}, {"B", true, true, 1, 0}}, "B", 0},
      {"first tagged camera disabled", {{"A", true, true, 1, -1}, {"B", true, true, 1, 0}}, "B", 0},
      {"inactive tagged object skipped", {{"A", true, false, 1, 0}, {"B", true, true, 1, 0}}, "B", 0},
      {"second camera on the object", {{"A", true, true, 2, 1}}, "A", 1},
      {"only disabled cameras", {{"A", true, true, 2, -1}}, nullptr, 0},
  };
  for (const auto& c : cases) {
    TestWorld w;
    std::vector<std::vector<Camera*>> cams(c.objects.size());
    w.Build([&](Scene& s) {
      for (size_t i = 0; i < c.objects.size(); ++i) {
        const Obj& o = c.objects[i];
        GameObject& g = s.CreateObject(o.name);
        if (o.tagged) g.SetTag("MainCamera");
        for (int k = 0; k < o.cameras; ++k) {
          Camera& cam = g.AddComponent<Camera>();
          cam.SetEnabled(k == o.enabledIndex);
          cams[i].push_back(&cam);
        }
      }
    });
    // Objects are switched off only after the build, once their cameras exist. They are looked up
    // by name, so names must be unique within a case.
    for (size_t i = 0; i < c.objects.size(); ++i)
      w.scene().Find(c.objects[i].name)->SetActive(c.objects[i].active);
    Camera* got = Camera::Main(w.engine());
    if (!c.want) {
      EXPECT_EQ(got, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(got->gameObject().name(), c.want) << c.name;
    for (size_t i = 0; i < c.objects.size(); ++i) {
      // Going through std::string compares the text; two plain character pointers would compare
      // addresses.
      if (c.objects[i].name == std::string(c.want)) {
        EXPECT_EQ(got, cams[i][c.wantIndex]) << c.name;
      }
    }
  }
}

// ---- Renderer ----

TEST(Renderer, VisibleOnlyToEnabledCamerasThatShowItsLayerAndSeeItsBox) {
  // The main camera sits at the origin looking down +z (60 degrees, near 0.3, far 1000).
  struct Case {
    const char* name;
    Vec3 position;
    Vec3 scale = {1, 1, 1};
    int layer = 0;
    // Bit n stands for layer n, so 1u << 9 shows layer 9 alone and its complement hides only that
    // layer.
    uint32_t mask = 0xFFFFFFFFu;
    bool cameraEnabled = true, rendererEnabled = true, objectActive = true;
    bool orthographic = false;
    enum {
      kNone,
      kInScene,
      kInAppScene,
      kDisabled
    } second = kNone;  // a camera at (100, 0, 0) looking down +z
    bool want;
  };
  // Designated initialisers must follow the order of the fields above, and omitted fields keep
  // their defaults. The half width of the view is 1.026 times the depth. The corner case spans x
  // from 10.2 and z to 10.5, where the view reaches 10.78, so it is seen although its centre is
  // outside. The far-plane cases start at 1000.5 and 999.7. An orthographic view does not widen
  // with depth: x = 10.5 is out at depth 50, where the perspective view would reach 51.
  const Case cases[] = {
      {.name = "in front", .position = {0, 0, 10}, .want = true},
      {.name = "behind", .position = {0, 0, -10}, .want = false},
      {.name = "off to the side", .position = {30, 0, 10}, .want = false},
      {.name = "corner reaches into the view", .position = {10.7, 0, 10}, .want = true},
      {.name = "beyond the far plane", .position = {0, 0, 1001}, .want = false},
      {.name = "straddling the far plane", .position = {0, 0, 1000.2}, .want = true},
      {.name = "straddling the near plane", .position = {0, 0, 0.3}, .scale = {0.2, 0.2, 0.2}, .want = true},
      {.name = "between the camera and the near plane",
       .position = {0, 0, 0.1},
       .scale = {0.1, 0.1, 0.1},
       .want = false},
      {.name = "scaled into the view", .position = {30, 0, 10}, .scale = {50, 1, 1}, .want = true},
      {.name = "layer not in the mask",
       .position = {0, 0, 10},
       .layer = 9,
       .mask = ~(1u << 9),
       .want = false},
      {.name = "layer in the mask", .position = {0, 0, 10}, .layer = 9, .mask = 1u << 9, .want = true},
      {.name = "disabled camera", .position = {0, 0, 10}, .cameraEnabled = false, .want = false},
      {.name = "disabled renderer", .position = {0, 0, 10}, .rendererEnabled = false, .want = false},
      {.name = "inactive object", .position = {0, 0, 10}, .objectActive = false, .want = false},
      {.name = "a second camera sees it", .position = {100, 0, 10}, .second = Case::kInScene, .want = true},
      {.name = "a camera in the app scene sees it",
       .position = {100, 0, 10},
       .second = Case::kInAppScene,
       .want = true},
      {.name = "the second camera is disabled",
       .position = {100, 0, 10},
       .second = Case::kDisabled,
       .want = false},
      {.name = "orthographic, inside", .position = {8, 4, 50}, .orthographic = true, .want = true},
      {.name = "orthographic, beside", .position = {10.5, 0, 50}, .orthographic = true, .want = false},
  };
  for (const auto& c : cases) {
    TestWorld w;
    Camera* main = nullptr;
    MeshRenderer* r = nullptr;
    w.Build([&](Scene& s) {
      GameObject& camObj = s.CreateObject("Cam");
      camObj.SetTag("MainCamera");
      main = &camObj.AddComponent<Camera>();
      main->cullingMask = c.mask;
      main->orthographic = c.orthographic;
      main->SetEnabled(c.cameraEnabled);
      GameObject& box = s.CreateObject("Box");
      box.transform().SetPosition(c.position);
      box.transform().SetLocalScale(c.scale);
      box.SetLayer(c.layer);
      r = &box.AddComponent<MeshRenderer>();
      r->SetEnabled(c.rendererEnabled);
      if (c.second != Case::kNone) {
        GameObject& other = s.CreateObject("Other");
        other.transform().SetPosition({100, 0, 0});
        other.AddComponent<Camera>().SetEnabled(c.second != Case::kDisabled);
      }
    });
    // The object is created in the ordinary scene and moved out of it here, so visibility must
    // also ask cameras that are not in the renderer's own scene.
    if (c.second == Case::kInAppScene) w.engine().MakePersistent(*w.scene().Find("Other"));
    w.scene().Find("Box")->SetActive(c.objectActive);
    EXPECT_EQ(r->isVisible(), c.want) << c.name;
    // Without the mask and the enabled flags, visibility is the view-volume test of some camera.
    if (c.mask == 0xFFFFFFFFu && c.cameraEnabled && c.rendererEnabled && c.objectActive &&
        c.second == Case::kNone) {
      // In the skipped cases the two answers can differ: a box on a masked layer at depth 10 lies
      // inside the volume, yet its renderer is not visible.
      EXPECT_EQ(main->InViewVolume(r->bounds()), c.want) << c.name;
    }
  }
}

TEST(Renderer, BoundsAreTheUnitPrimitiveUnderTheTransform) {
  struct Case {
    PrimitiveMesh mesh;
    Vec3 position, euler, scale;
    Vec3 center, extents;
  };
  // Scale applies before rotation. The cylinder's half sizes (0.5, 1, 0.5) become (1, 3, 0.5)
  // under its scale, and the pitch of 90 degrees then swaps y and z to give (1, 0.5, 3). The plane
  // is 10 x 10 at scale 1, and its box keeps a small thickness.
  const Case cases[] = {
      {PrimitiveMesh::Box, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {0.5, 0.5, 0.5}},
      {PrimitiveMesh::Sphere, {0, 0, 0}, {0, 0, 0}, {4, 4, 4}, {0, 0, 0}, {2, 2, 2}},
      {PrimitiveMesh::Capsule, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0.5, 1, 0.5}},
      {PrimitiveMesh::Capsule, {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {0, 0, 0}, {1, 0.5, 0.5}},  // lying down
      {PrimitiveMesh::Cylinder, {0, 0, 0}, {90, 0, 0}, {2, 3, 1}, {0, 0, 0}, {1, 0.5, 3}},
      {PrimitiveMesh::Plane, {0, -1, 0}, {0, 0, 0}, {2, 1, 3}, {0, -1, 0}, {10, 1e-3, 15}},
  };
  for (const auto& c : cases) {
    TestWorld w;
    MeshRenderer* r = nullptr;
    w.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("O");
      o.transform().SetPositionAndRotation(c.position, math::Euler(c.euler));
      o.transform().SetLocalScale(c.scale);
      r = &o.AddComponent<MeshRenderer>();
      r->mesh = c.mesh;
    });
    const std::string what = "mesh " + std::to_string(static_cast<int>(c.mesh));
    ExpectVecNear(r->bounds().center, c.center, 1e-12, what);
    ExpectVecNear(r->bounds().extents, c.extents, 1e-12, what);
  }

  // Through a scaled, moved parent; and a custom mesh's own box.
  TestWorld w;
  MeshRenderer* child = nullptr;
  MeshRenderer* custom = nullptr;
  MeshRenderer* missing = nullptr;
  w.Build([&](Scene& s) {
    GameObject& p = s.CreateObject("Parent");
    p.transform().SetPosition({10, 0, 0});
    p.transform().SetLocalScale({2, 2, 2});
    GameObject& c = s.CreateObject("Child", &p);
    c.transform().SetLocalPosition({0, 1, 0});
    child = &c.AddComponent<MeshRenderer>();
    GameObject& m = s.CreateObject("Custom");
    m.transform().SetPosition({0, 0, 5});
    custom = &m.AddComponent<MeshRenderer>();
    custom->mesh = PrimitiveMesh::Custom;
    auto mesh = std::make_shared<Mesh>();
    // The NaN vertex belongs to no triangle but is still in the list, and it must not spoil the
    // box. The rest span (-1, 0, 0) to (3, 2, 1), which the move by 5 in z takes to the values
    // checked below.
    mesh->vertices = {{-1, 0, 0}, {3, 0, 0}, {0, 2, 1}, {kNaN, 0, 0}};
    mesh->indices = {0, 1, 2};
    custom->customMesh = mesh;
    GameObject& n = s.CreateObject("NoMesh");
    n.transform().SetPosition({0, 0, 5});
    missing = &n.AddComponent<MeshRenderer>();
    missing->mesh = PrimitiveMesh::Custom;
    // This camera makes the visibility checks below meaningful: the renderer without a mesh sits
    // straight ahead of it, so only the absent mesh can hide it. It is left untagged, as
    // visibility does not need a main camera.
    s.CreateObject("Cam").AddComponent<Camera>();
  });
  ExpectVecNear(child->bounds().center, {10, 2, 0});
  ExpectVecNear(child->bounds().extents, {1, 1, 1});
  ExpectVecNear(custom->bounds().min(), {-1, 0, 5});
  ExpectVecNear(custom->bounds().max(), {3, 2, 6});
  EXPECT_TRUE(custom->isVisible());
  EXPECT_FALSE(missing->isVisible());
}

// Signed volume by the divergence theorem: positive only when every triangle faces outwards.
double SignedVolume(const Mesh& m) {
  double v = 0;
  // Writing the bound as i + 2 < size keeps an empty list from wrapping around, as size - 2 would
  // with an unsigned type, and leaves out an incomplete last triangle.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec3 &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
               &c = m.vertices[m.indices[i + 2]];
    // This is the signed volume of the tetrahedron between the triangle and the origin. Over a
    // closed surface the parts outside the shape cancel, so the sum does not depend on where the
    // origin is; for an open surface it would mean nothing.
    v += math::Dot(a, math::Cross(b, c)) / 6;
  }
  return v;
}

TEST(Renderer, PrimitiveMeshesFaceOutwardsAndFitTheirBounds) {
  struct Case {
    PrimitiveMesh kind;
    double volume;  // of the ideal shape; 0: an open surface
  };
  const double r2 = 0.25;
  // All round shapes have radius 0.5, so r2 is its square and 0.125 its cube. The capsule is a
  // cylinder of height 1 plus one whole sphere from its two caps: 0.785 + 0.524 = 1.309.
  const Case cases[] = {
      {PrimitiveMesh::Box, 1},
      {PrimitiveMesh::Sphere, 4.0 / 3 * kPi * 0.125},
      {PrimitiveMesh::Capsule, kPi * r2 * 1 + 4.0 / 3 * kPi * 0.125},
      {PrimitiveMesh::Cylinder, kPi * r2 * 2},
      {PrimitiveMesh::Plane, 0},
  };
  for (const auto& c : cases) {
    const Mesh& m = PrimitiveMeshData(c.kind);
    const std::string what = "mesh " + std::to_string(static_cast<int>(c.kind));
    EXPECT_EQ(&m, &PrimitiveMeshData(c.kind)) << what;  // built once
    ASSERT_FALSE(m.indices.empty()) << what;
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    ASSERT_EQ(m.normals.size(), m.vertices.size()) << what;
    // This is an assertion that ends the test, because the loops below index the vertices and
    // normals without checking.
    for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size()) << what;
    for (const Vec3& n : m.normals) EXPECT_NEAR(math::Magnitude(n), 1, 1e-12) << what;
    int inward = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const uint32_t a = m.indices[i], b = m.indices[i + 1], k = m.indices[i + 2];
      const Vec3 face = math::Cross(m.vertices[b] - m.vertices[a], m.vertices[k] - m.vertices[a]);
      // The three normals are summed because on curved meshes each corner may have its own. The <=
      // also counts a triangle of zero area, whose cross product is zero, as a failure.
      inward += math::Dot(face, m.normals[a] + m.normals[b] + m.normals[k]) <= 0;
    }
    EXPECT_EQ(inward, 0) << what;
    const Bounds want = PrimitiveLocalBounds(c.kind), got = m.LocalBounds();
    ExpectVecNear(got.center, want.center, 1e-12, what);
    EXPECT_NEAR(got.extents.x, want.extents.x, 1e-12) << what;
    EXPECT_NEAR(got.extents.y, want.extents.y, 1.1e-3) << what;  // the plane's box is a little thick
    EXPECT_NEAR(got.extents.z, want.extents.z, 1e-12) << what;
    if (c.volume > 0) {
      // Flat facets inscribed in a curved shape enclose slightly less than the ideal volume, so up
      // to 3 percent may be lost: the sphere needs more than 0.508 of its 0.524. An inside-out
      // mesh would come out negative and fail here. The upper limit allows only for rounding.
      EXPECT_GT(SignedVolume(m), 0.97 * c.volume) << what;
      EXPECT_LE(SignedVolume(m), c.volume + 1e-12) << what;
    } else {
      for (const Vec3& n : m.normals) ExpectVecNear(n, kVecUp, 1e-15, what);
    }
  }
  EXPECT_TRUE(PrimitiveMeshData(PrimitiveMesh::Custom).vertices.empty());
}

}  // namespace
}  // namespace lw::test
