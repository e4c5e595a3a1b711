#pragma once
// Our left-handed frame (x right, y up, z forward) against OpenGL's right-handed eye space
// (x right, y up, looking down -z). Pure math: no GL call.
//
// The eye space the shaders light and fog in is the camera's view mirrored in z, so that it
// is right-handed like GL's; the projection takes the mirror back out. Mirroring flips the
// sense of every triangle, which is why our meshes (clockwise seen from outside in our frame)
// are front faces with GL's default counter-clockwise rule only after the mirror: the
// renderer draws with glFrontFace(GL_CW) on clip coordinates from GlClipFromWorld, which
// never mirror the picture.

#include "platform/core/math.h"

namespace lw::backend {

// diag(1, 1, -1, 1): our camera space to GL's eye space and back (it is its own inverse).
Mat4 MirrorZ();
// World to GL eye space: the camera's view matrix mirrored in z (the camera looks down -z).
Mat4 GlEyeFromWorld(const Mat4& view);
// GL eye space to clip space: the camera's projection after the mirror.
Mat4 GlClipFromEye(const Mat4& projection);
// The two together: what the vertex shader multiplies world positions by.
Mat4 GlClipFromWorld(const Mat4& view, const Mat4& projection);

// Clip coordinates to normalised device coordinates (x right, y up, depth -1 near .. 1 far).
Vec3 ClipToNdc(const Vec4& clip);

// An orthographic light camera for the sun's shadow map: it looks along `direction` (unit,
// world space) at a box of half size `radius` round `center`; depth covers `depthRadius` on
// either side. Same conventions as a camera's view and projection (our frame); feed the
// result through GlClipFromWorld.
struct LightCamera {
  Mat4 view{1.0};
  Mat4 projection{1.0};
};
LightCamera SunCamera(const Vec3& direction, const Vec3& center, double radius, double depthRadius);

}  // namespace lw::backend
