// Our left-handed frame against OpenGL's: what a camera shows must not come out mirrored, and
// the meshes' outside faces must be GL front faces under the renderer's winding rule.

#include "platform/backend/gl_frame.h"
#include "platform/render/camera.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace lw::backend {
namespace {

// Signed area of a screen triangle (x right, y up): positive is counter-clockwise.
double SignedArea(const Vec3& a, const Vec3& b, const Vec3& c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

struct ViewCase {
  const char* what;
  Vec3 cameraEuler;
  Vec3 point;
  int right;  // sign of NDC x expected
  int up;     // sign of NDC y expected
};

class GlFrameTest : public ::testing::Test {
 protected:
  Camera& MakeCamera(const Vec3& position, const Vec3& euler) {
    Camera* cam = nullptr;
    world.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("Cam");
      o.transform().SetPosition(position);
      o.transform().SetEulerAngles(euler);
      cam = &o.AddComponent<Camera>();
    });
    return *cam;
  }
  Vec3 Ndc(const Camera& cam, const Vec3& world) const {
    return ClipToNdc(GlClipFromWorld(cam.viewMatrix(), cam.projectionMatrix()) * Vec4(world, 1.0));
  }
  test::TestWorld world;
};

TEST_F(GlFrameTest, ObjectsRightOfAndAboveTheCameraShowRightAndUp) {
  const ViewCase cases[] = {
      {"+x of a camera looking down +z", {0, 0, 0}, {2, 0, 10}, +1, 0},
      {"-x of a camera looking down +z", {0, 0, 0}, {-2, 0, 10}, -1, 0},
      {"+y of a camera looking down +z", {0, 0, 0}, {0, 2, 10}, 0, +1},
      // Yaw 90 turns forward to +x; its right is then -z.
      {"-z of a camera turned to +x", {0, 90, 0}, {10, 0, -2}, +1, 0},
      {"+z of a camera turned to +x", {0, 90, 0}, {10, 0, 2}, -1, 0},
      // Pitch 90 looks straight down; its up is then +z.
      {"+z of a camera looking down", {90, 0, 0}, {0, -10, 2}, 0, +1},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    Camera& cam = MakeCamera({0, 0, 0}, c.cameraEuler);
    const Vec3 ndc = Ndc(cam, c.point);
    // 2 units off the axis, 10 ahead: about 0.2 (x, 16:9) and 0.35 (y) in NDC at 60 degrees.
    if (c.right != 0) {
      EXPECT_GT(ndc.x * c.right, 0.1) << ndc.x;
    } else {
      EXPECT_NEAR(ndc.x, 0, 1e-9);
    }
    if (c.up != 0) {
      EXPECT_GT(ndc.y * c.up, 0.1) << ndc.y;
    } else {
      EXPECT_NEAR(ndc.y, 0, 1e-9);
    }
    EXPECT_GT(ndc.z, -1);
    EXPECT_LT(ndc.z, 1);
  }
}

TEST_F(GlFrameTest, GlEyeSpaceLooksDownMinusZAndKeepsDistances) {
  Camera& cam = MakeCamera({1, 2, 3}, {10, 30, 0});
  const Vec3 ahead = cam.transform().position() + cam.transform().forward() * 7.0;
  const Vec4 eye = GlEyeFromWorld(cam.viewMatrix()) * Vec4(ahead, 1.0);
  EXPECT_NEAR(eye.x, 0, 1e-9);
  EXPECT_NEAR(eye.y, 0, 1e-9);
  EXPECT_NEAR(eye.z, -7, 1e-9);
  // Near and far planes land on GL's -1 and +1.
  const Vec3 nearPoint = cam.transform().position() + cam.transform().forward() * cam.nearClipPlane;
  const Vec3 farPoint = cam.transform().position() + cam.transform().forward() * cam.farClipPlane;
  EXPECT_NEAR(Ndc(cam, nearPoint).z, -1, 1e-6);
  EXPECT_NEAR(Ndc(cam, farPoint).z, 1, 1e-6);
}

TEST_F(GlFrameTest, OutsideFacesOfEveryPrimitiveAreClockwiseOnScreen) {
  // The renderer draws with glFrontFace(GL_CW): faces towards the camera must be clockwise.
  Camera& cam = MakeCamera({0.3, 0.8, -4}, {8, 4, 0});
  const Vec3 eyePos = cam.transform().position();
  for (PrimitiveMesh kind :
       {PrimitiveMesh::Box, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule, PrimitiveMesh::Cylinder}) {
    const Mesh& m = PrimitiveMeshData(kind);
    ASSERT_FALSE(m.indices.empty());
    int facing = 0, away = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const Vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]],
                 c = m.vertices[m.indices[t + 2]];
      const Vec3 n = math::Cross(b - a, c - a);
      const double towards = math::Dot(n, eyePos - (a + b + c) / 3.0);
      if (std::abs(towards) < 1e-6) continue;  // edge-on
      const double area = SignedArea(Ndc(cam, a), Ndc(cam, b), Ndc(cam, c));
      if (towards > 0) {
        ++facing;
        EXPECT_LT(area, 0) << "a face towards the camera came out counter-clockwise";
      } else {
        ++away;
        EXPECT_GT(area, 0) << "a face away from the camera came out clockwise";
      }
    }
    EXPECT_GT(facing, 0);
    EXPECT_GT(away, 0);
  }
}

TEST(SunCameraTest, CoversItsBoxAndDepthGrowsAlongTheLight) {
  const Vec3 dir = math::Normalized(Vec3{0.3, -0.8, 0.5});
  const Vec3 centre{10, 0, -4};
  const LightCamera lc = SunCamera(dir, centre, 20, 100);
  const Mat4 clip = GlClipFromWorld(lc.view, lc.projection);
  const Vec3 mid = ClipToNdc(clip * Vec4(centre, 1.0));
  EXPECT_NEAR(mid.x, 0, 1e-9);
  EXPECT_NEAR(mid.y, 0, 1e-9);
  EXPECT_NEAR(mid.z, 0, 1e-9);  // the centre is halfway through the depth range
  const Vec3 nearer = ClipToNdc(clip * Vec4(centre - dir * 50.0, 1.0));
  const Vec3 farther = ClipToNdc(clip * Vec4(centre + dir * 50.0, 1.0));
  EXPECT_LT(nearer.z, mid.z);
  EXPECT_GT(farther.z, mid.z);
  // Any point within the radius across the light stays on the map.
  const Vec3 across = math::Normalized(math::Cross(dir, Vec3{0, 1, 0})) * 19.0;
  const Vec3 side = ClipToNdc(clip * Vec4(centre + across, 1.0));
  EXPECT_LT(std::abs(side.x), 1);
  EXPECT_LT(std::abs(side.y), 1);
  // Straight down works too (no degenerate up vector).
  const LightCamera down = SunCamera({0, -1, 0}, centre, 20, 100);
  const Vec3 d = ClipToNdc(GlClipFromWorld(down.view, down.projection) * Vec4(centre + Vec3{5, 0, 5}, 1.0));
  EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
  EXPECT_NEAR(std::abs(d.x), 0.25, 1e-9);
}

}  // namespace
}  // namespace lw::backend
