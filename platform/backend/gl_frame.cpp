#include "platform/backend/gl_frame.h"

#include <cmath>

namespace lw::backend {

Mat4 MirrorZ() {
  Mat4 m(1.0);
  m[2][2] = -1.0;
  return m;
}

Mat4 GlEyeFromWorld(const Mat4& view) {
  return MirrorZ() * view;
}

Mat4 GlClipFromEye(const Mat4& projection) {
  return projection * MirrorZ();
}

Mat4 GlClipFromWorld(const Mat4& view, const Mat4& projection) {
  return GlClipFromEye(projection) * GlEyeFromWorld(view);
}

Vec3 ClipToNdc(const Vec4& clip) {
  if (clip.w == 0) return {0, 0, 0};
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

LightCamera SunCamera(const Vec3& direction, const Vec3& center, double radius, double depthRadius) {
  Vec3 f = math::Normalized(direction);
  if (math::SqrMagnitude(f) < 0.5) f = {0, -1, 0};
  // Any up that is not along the light; straight down uses +z.
  Vec3 up = std::abs(f.y) > 0.99 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  // Left-handed: right = up x forward, so that x right, y up, z forward keeps our sense.
  const Vec3 r = math::Normalized(math::Cross(up, f));
  const Vec3 u = math::Cross(f, r);
  const Vec3 eye = center - f * depthRadius;
  LightCamera cam;
  Mat4& v = cam.view;  // rows are the light's axes: camera = R^T (world - eye)
  v = Mat4(1.0);
  v[0][0] = r.x, v[1][0] = r.y, v[2][0] = r.z;
  v[0][1] = u.x, v[1][1] = u.y, v[2][1] = u.z;
  v[0][2] = f.x, v[1][2] = f.y, v[2][2] = f.z;
  v[3][0] = -math::Dot(r, eye);
  v[3][1] = -math::Dot(u, eye);
  v[3][2] = -math::Dot(f, eye);
  const double rad = radius > 1e-6 ? radius : 1e-6;
  const double far = depthRadius > 1e-6 ? 2 * depthRadius : 2e-6;
  Mat4& p = cam.projection;  // camera +z 0..far to depth -1..1, as a camera's orthographic one
  p = Mat4(0.0);
  p[0][0] = 1.0 / rad;
  p[1][1] = 1.0 / rad;
  p[2][2] = 2.0 / far;
  p[3][2] = -1.0;
  p[3][3] = 1.0;
  return cam;
}

}  // namespace lw::backend
