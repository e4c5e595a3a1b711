/*
 * Draws the engine's cameras with OpenGL: into their textures, or onto the screen, if need be
 * through a smaller picture stretched at the end. Each Render gathers the scene's objects,
 * particles and lights into flat lists, brings the sun's shadow map up to date, then runs one pass
 * a camera that culls, sorts into instanced batches, uploads and draws. The item list, the upload
 * array and the instance buffer are shared by the shadow pass and the camera passes, so a pass
 * must finish drawing before the next rebuilds them. GL objects live from Init to Shutdown, and
 * both need a current GL context.
 */
#include "platform/backend/renderer.h"

#include "platform/backend/gl.h"
#include "platform/backend/gl_frame.h"
#include "platform/backend/textures.h"
#include "platform/input/input.h"
#include "platform/render/debug_draw.h"
#include "platform/render/particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

namespace lw::backend {

namespace {

// The lit shader spells the same 8 in its array sizes and its loop, so all of them must change
// together. Eight bits of light mask also fit exactly in the float that carries them to the
// shader.
constexpr int kMaxLights = 8;
// Opaque objects of a screen camera go in draws of at most this many, each handed to the
// driver at once: a software rasteriser then shades the nearest ones while the farther ones
// are still being set up, instead of waiting for the whole pass.
constexpr size_t kInstancesPerFlush = 200;

// ---------------------------------------------------------------- shaders

constexpr const char* kLitVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iUv;      // offset xy, scale zw
layout(location = 8) in vec4 iParams;  // x emissive, y texture layer (-1: none), z world size of a repeat, w walls only
layout(location = 9) in vec4 iScale;   // xyz the object's scale, w the lights that reach it (bits)
uniform mat4 uClipFromWorld;
uniform mat4 uShadowFromWorld;  // to the shadow map: xy its texture position, z the depth to compare
uniform float uNormalBias;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vColor;  // one colour an instance: nothing to interpolate
out vec2 vUv;
out vec3 vShadow;
flat out float vEmissive;
flat out float vTex;
flat out int vLights;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  vec3 s = iScale.xyz;
  // Normals under rotation and scale (no shear): M^-T n is R (n / s^2).
  vec3 n = normalize(mat3(m) * (aNormal / max(s * s, vec3(1e-10))));
  // Texture coordinates: the local position in world units, on the plane the face looks along.
  vec3 p = aPos * s;
  vec3 an = abs(aNormal);
  bool level = an.y >= an.x && an.y >= an.z;
  vec2 uv = level ? p.xz : ((an.x >= an.z) ? p.zy : p.xy);
  vUv = uv / iParams.z * iUv.zw + iUv.xy;
  vTex = (level && iParams.w > 0.5) ? -1.0 : iParams.y;
  vLights = int(iScale.w);
  vWorld = w.xyz;
  vNormal = n;
  vColor = iColor;
  vEmissive = iParams.x;
#ifdef SHADOWS
  vShadow = (uShadowFromWorld * vec4(w.xyz + n * uNormalBias, 1.0)).xyz;  // the sun's camera is orthographic
#else
  vShadow = vec3(0.0);
#endif
  gl_Position = uClipFromWorld * w;
}
)";

// Hemisphere ambient plus the sun plus the masked local lights, then fog. A local light fades with
// the square of what is left of its range: range 10 at distance 5 gives k 0.5 and strength 0.25. A
// spot's edge softens over the first quarter between its cone's cosine and 1; point lights carry
// -2 there and skip that step. The 0.15 term lets a light touch faces turned away from it. Fog
// follows f * (2 - f), so halfway between start and end it already covers 0.75.
constexpr const char* kLitFragment = R"(in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vColor;
in vec2 vUv;
in vec3 vShadow;
flat in float vEmissive;
flat in float vTex;
flat in int vLights;
uniform sampler2DArray uTex;
uniform sampler2DShadow uShadow;
uniform vec3 uSunDir;    // towards the sun
uniform vec3 uSunColor;  // colour times intensity; black without a sun
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFog;  // start, end
uniform vec4 uLightPos[8];    // xyz, range
uniform vec4 uLightColor[8];  // rgb times intensity
uniform vec4 uLightDir[8];    // spot: xyz along the beam, w cos of the half angle; w < -1: point light
out vec4 oColor;
// One filtered lookup and nothing else: this runs for most pixels of the screen. Beside the map
// its border (the far depth) leaves points lit.
float Shadow() {
#ifdef SHADOWS
  return texture(uShadow, vShadow);
#else
  return 1.0;
#endif
}
void main() {
  vec4 base = vColor;
  if (vTex >= 0.0) base.rgb *= texture(uTex, vec3(vUv, vTex)).rgb;
  vec3 c = base.rgb;
  if (vEmissive < 0.5) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, uSunDir), 0.0);
    vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    if (ndl > 0.0) light += uSunColor * ndl * Shadow();
#ifdef POINT_LIGHTS
    // Only the lights that reach this object. Objects no light reaches, most of them, are drawn
    // with the variant without this loop: a software rasteriser pays for code it skips.
    int mask = vLights;
    for (int i = 0; i < 8 && mask != 0; ++i, mask >>= 1) {
      if ((mask & 1) == 0) continue;
      vec3 d = uLightPos[i].xyz - vWorld;
      float dist = length(d);
      vec3 l = d / max(dist, 1e-4);
      float k = clamp(1.0 - dist / uLightPos[i].w, 0.0, 1.0);
      float att = k * k;
      if (uLightDir[i].w > -1.5) {
        float cd = dot(-l, uLightDir[i].xyz);
        att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.25), cd);
      }
      light += uLightColor[i].rgb * (max(dot(n, l), 0.0) * 0.85 + 0.15) * att;
    }
#endif
    c = base.rgb * light;
  }
  float dist = length(vWorld - uCamPos);
  float f = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  c = mix(c, uFogColor, f * (2.0 - f));
  oColor = vec4(c, base.a);
}
)";

// The attribute locations match the lit shader's, so the shadow pass can use the same vertex
// arrays and BindInstances; normals and the remaining instance data are simply not read.
constexpr const char* kDepthVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uClipFromWorld;
void main() { gl_Position = uClipFromWorld * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

// Writes no colour: the shadow framebuffer has only a depth attachment, which the rasteriser
// fills.
constexpr const char* kDepthFragment = R"(void main() {}
)";

// The far plane's point under each pixel is linear in the screen position, so it is worked
// out at the corners and interpolated (the triangle's w is 1: no perspective to correct).
constexpr const char* kSkyVertex = R"(uniform mat4 uWorldFromClip;
out vec4 vFar;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vFar = uWorldFromClip * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// y is the sine of the view ray's elevation. The powers keep the haze in a band near the horizon:
// at y 0.25 the colour is already about 47 percent of the way to the zenith, and at y -0.25 about
// 62 percent of the way to the ground tone.
constexpr const char* kSkyFragment = R"(in vec4 vFar;
uniform vec3 uCamPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
out vec4 oColor;
void main() {
  vec3 v = vFar.xyz / vFar.w - uCamPos;
  float y = v.y * inversesqrt(dot(v, v));
  // One power for either half: a software rasteriser works out both sides of a branch.
  bool up = y >= 0.0;
  oColor = vec4(mix(uHorizon, up ? uZenith : uGround, pow(abs(y), up ? 0.55 : 0.35)), 1.0);
}
)";

// Particles: camera-facing quads, four corners made from the vertex index, one instance each.
// Unlit (smoke, sparks and dust carry their own colour), softened to a disc, and fogged like
// everything else.
// The debug-draw sink's lines and triangles: unlit, coloured per vertex, over the picture.
constexpr const char* kDebugVertex = R"(layout(location = 0) in vec3 iPos;
layout(location = 1) in vec4 iColor;
uniform mat4 uClipFromWorld;
out vec4 vColor;
void main() {
  gl_Position = uClipFromWorld * vec4(iPos, 1.0);
  vColor = iColor;
}
)";
constexpr const char* kDebugFragment = R"(in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

// The low two bits of the vertex index choose the corner: 0 to 3 give (-1,-1), (1,-1), (-1,1),
// (1,1), the order a triangle strip needs. Corners lie at plus and minus 1, so half the size is
// applied to make the quad exactly one size wide.
constexpr const char* kParticleVertex = R"(layout(location = 0) in vec4 iPosSize;  // world xyz, size
layout(location = 1) in vec4 iColor;
uniform mat4 uClipFromWorld;
uniform vec3 uRight;  // the camera's axes in the world
uniform vec3 uUp;
out vec2 vCorner;
out vec3 vWorld;
flat out vec4 vColor;
void main() {
  vCorner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  vWorld = iPosSize.xyz + (uRight * vCorner.x + uUp * vCorner.y) * (0.5 * iPosSize.w);
  vColor = iColor;
  gl_Position = uClipFromWorld * vec4(vWorld, 1.0);
}
)";

// Fragments beyond the unit circle are dropped, and alpha falls off from a squared radius of 0.35,
// about 0.59 of the radius, to nothing at the rim. The fog curve is the lit shader's, so particles
// fade together with the objects around them.
constexpr const char* kParticleFragment = R"(in vec2 vCorner;
in vec3 vWorld;
flat in vec4 vColor;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFog;  // start, end
out vec4 oColor;
void main() {
  float r2 = dot(vCorner, vCorner);
  if (r2 > 1.0) discard;
  float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, r2));
  float dist = length(vWorld - uCamPos);
  float f = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  oColor = vec4(mix(vColor.rgb, uFogColor, f * (2.0 - f)), a);
}
)";

// The smaller 3D picture stretched over the screen: one triangle covering it, one bilinear
// lookup a pixel, no blending or depth (cheaper than a framebuffer blit on a software
// rasteriser). Opaque, whatever alpha the scene left.
constexpr const char* kStretchVertex = R"(out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// uPicture is left at GL's default of 0, which is the texture unit Render binds the scene's
// picture to.
constexpr const char* kStretchFragment = R"(in vec2 vUv;
uniform sampler2D uPicture;
out vec4 oColor;
void main() { oColor = vec4(texture(uPicture, vUv).rgb, 1.0); }
)";

// ---------------------------------------------------------------- GL helpers

// Sources start after the version line; `defines` picks a variant.
GLuint Compile(GLenum kind, const char* src, const char* defines, Log& log) {
  // Returns 0 on failure, a name GL does not give to a shader, so callers can test the result
  // directly.
  GLuint s = glCreateShader(kind);
  // The three strings are read as one source. #version has to come before everything else, so the
  // variant's defines can only be put in after it.
  const char* parts[] = {"#version 330 core\n", defines, src};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char msg[2048] = {};
    glGetShaderInfoLog(s, sizeof msg, nullptr, msg);
    log.Error("renderer: a shader does not compile: {}", msg);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, Log& log, const char* defines = "") {
  // Both stages are compiled before either is checked, so one run logs the errors of both.
  GLuint v = Compile(GL_VERTEX_SHADER, vs, defines, log);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, defines, log);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader marked for deletion while attached stays alive until its program is deleted, so from
  // here only the program needs tracking.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char msg[2048] = {};
    glGetProgramInfoLog(p, sizeof msg, nullptr, msg);
    log.Error("renderer: a shader program does not link: {}", msg);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Refills a buffer drawn from once a frame: the old storage is orphaned so the driver need not
// wait for draws still reading it; it grows to twice its size when too small.
void StreamInto(GLuint vbo, size_t& capacity, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // Growing at least twofold keeps reallocations rare: with a capacity of 1000 bytes, a request
  // for 1200 makes it 2000 and one for 5000 makes it 5000.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // The full capacity is specified anew on every call, which is what detaches the old storage. The
  // buffer stays bound on return.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Copies column by column, the order GL expects with transpose off, and narrows from double to
// float.
void ToFloats(const Mat4& m, float out[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = static_cast<float>(m[c][r]);
}

struct Rgb {
  float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
Rgb Clamp01(Rgb a) {
  return {std::clamp(a.r, 0.f, 1.f), std::clamp(a.g, 0.f, 1.f), std::clamp(a.b, 0.f, 1.f)};
}

// The sky of a camera, from its background colour: that colour overhead, a paler haze at the
// horizon (also the fog's colour), a darker tone below.
struct Sky {
  // The two ambient colours light surfaces by the way they face: the lit shader blends from
  // ambientGround for a normal pointing down to ambientSky for one pointing up.
  Rgb zenith, horizon, ground, ambientSky, ambientGround;
};
Sky SkyFor(const Color& bg) {
  const Rgb z{bg.r, bg.g, bg.b};
  // Perceived brightness, with green weighing most.
  const float lum = 0.3f * z.r + 0.59f * z.g + 0.11f * z.b;
  Sky s;
  s.zenith = z;
  // Brighter backgrounds get more haze, from 8 percent of white for black to 40 percent for white.
  // A grey of 0.5 mixes in 0.24, which gives a horizon of 0.62 and a ground tone of 0.372.
  s.horizon = Clamp01(Mix(z, Rgb{1, 1, 1}, 0.08f + 0.32f * lum));
  s.ground = Scale(s.horizon, 0.6f);
  s.ambientSky = Mix(Scale(Mix(z, Rgb{1, 1, 1}, 0.45f), 0.42f), Rgb{0.36f, 0.36f, 0.38f}, 0.5f);
  s.ambientGround = Rgb{0.20f, 0.19f, 0.18f};
  return s;
}

// The six planes of a clip matrix (world -> clip), for box culling.
struct Frustum {
  // Each plane holds a, b, c, d so that a*x + b*y + c*z + d is at least 0 on the inner side. They
  // come from the clip test -w <= x <= w (likewise y and z): the w row plus or minus another row.
  // They are not normalised, which does no harm because both sides of the test in Visible scale
  // alike.
  std::array<Vec4, 6> planes;
  explicit Frustum(const Mat4& clip) {
    const Mat4 t = glm::transpose(clip);  // rows of clip as columns
    planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  }
  bool Visible(const Bounds& b) const {
    for (const Vec4& p : planes) {
      // The box's reach along the plane's normal. It is culled only when it lies wholly behind one
      // plane: with plane (1, 0, 0, 10) and a centre at x = -12 the signed value is -2, so an
      // extent of 1 is out and an extent of 3 stays. A box outside near a corner of the frustum
      // may still pass, which costs a draw but loses nothing.
      const double r =
          b.extents.x * std::abs(p.x) + b.extents.y * std::abs(p.y) + b.extents.z * std::abs(p.z);
      if (p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w < -r) return false;
    }
    return true;
  }
};

// What one drawn object puts in the instance buffer.
struct InstanceData {
  // The field order and sizes are the vertex layout that BindInstances describes and the lit
  // shader reads at locations 2 to 9; change them together.
  float model[16];
  float color[4];
  float uv[4];
  float params[4];  // emissive, texture layer, repeat size, walls only
  float scale[4];   // the object's scale; the lights that reach it (bits)
};
// 32 floats, 128 bytes, with no padding: the buffer's stride is taken from this type.
static_assert(sizeof(InstanceData) == 32 * sizeof(float));

// Holds GL names without owning them: copying it copies the names, and only FreeMesh releases
// them. Call that for one copy only.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  // A weak reference, so the cache does not keep a mesh alive; MeshFor checks it for expiry.
  std::weak_ptr<const Mesh> owner;  // custom meshes: gone with their last renderer
};

// A colour texture and a depth buffer behind one framebuffer, made and resized by MakeTarget. A
// target may exist with complete false: that remembers a failure so that it is not tried again
// each frame at the same size.
struct RenderTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  bool complete = false;    // GL can draw into it
  uint64_t drawnFrame = 0;  // 0: never
};

// One batch: the objects sharing a mesh and a winding (the textures are layers of one array).
struct BatchKey {
  const GpuMesh* mesh;
  bool mirrored;
  bool transparent;
  bool pointLit;  // some point or spot light reaches it (set for each camera pass)
  // transparent is compared first and false sorts before true, so opaque batches come ahead of
  // transparent ones. CameraPass relies on that to slip the sky in between.
  bool operator<(const BatchKey& o) const {
    return std::tie(transparent, mesh, mirrored, pointLit) <
           std::tie(o.transparent, o.mesh, o.mirrored, o.pointLit);
  }
  bool operator==(const BatchKey& o) const = default;
};

// One drawable object as gathered for the frame. order, key.pointLit and the light mask in
// data.scale[3] belong to the pass in progress and are rewritten by the next one.
struct Item {
  BatchKey key;
  // Squared distance in a camera pass, distance along the sun's rays in the shadow pass. It is
  // only compared within one pass, so the units need not agree.
  double order;  // distance from the camera of the pass being drawn
  uint32_t layerBit;
  bool castShadows;
  Bounds bounds;
  InstanceData data;
};

// One particle as the particle pass draws it, in world space.
struct ParticleData {
  float posSize[4];
  float color[4];
};
static_assert(sizeof(ParticleData) == 8 * sizeof(float));

struct ParticleItem {
  ParticleData data;
  uint32_t layerBit;
};

// A point or spot light ready for the shader, with its intensity already multiplied into the
// colour. The sun is handled apart and does not appear here.
struct LightItem {
  Vec3 position;
  Vec3 direction;
  double range;
  double cosHalf;  // spot; -2 for point lights
  Rgb color;
};

}  // namespace

// Everything that outlives a Render call: GL objects, caches and the scratch vectors, which keep
// their capacity from frame to frame.
struct Renderer::Impl {
  Log* log = nullptr;
  RenderSettings settings;
  RenderStats stats;
  bool ready = false;

  GLuint depthProgram = 0, skyProgram = 0, stretchProgram = 0, particleProgram = 0;
  GLuint particleVao = 0, particleVbo = 0;
  size_t particleCapacity = 0;
  GLuint debugProgram = 0, debugVao = 0, debugVbo = 0;
  size_t debugCapacity = 0;
  GLint debugClip = -1;
  const DebugDraw* debug = nullptr;  // this frame's, when it holds anything
  void DrawDebug(const Mat4& clip);
  GLint particleClip = -1, particleRight = -1, particleUp = -1, particleCamPos = -1, particleFogColor = -1,
        particleFog = -1;
  GLuint emptyVao = 0;
  GLuint instanceVbo = 0;
  size_t instanceCapacity = 0;
  // Indexed by the numeric value of PrimitiveMesh; Init builds them in that order.
  std::array<GpuMesh, 5> primitives;
  // Keyed by the mesh's address. Batch keys point into the map's values, which works because an
  // unordered_map does not move its elements when it grows.
  std::unordered_map<const Mesh*, GpuMesh> custom;
  struct TextureLayer {
    float layer, worldSize, wallsOnly;
  };
  GLuint textureArray = 0;
  std::unordered_map<std::string, TextureLayer> textures;
  std::unordered_map<std::string, RenderTarget> targets;
  // The screen cameras' picture when they draw below the screen's resolution.
  RenderTarget scene;
  bool sceneBroken = false;  // its framebuffer could not be made: draw at full size
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  // The shadow map as last drawn. It is kept while nothing that shapes it moved, and while only
  // the sun or the camera drifted it is redrawn every few frames (settings.shadowDriftFrames):
  // a few frames' lag of a slow sweep is about a texel, and moving casters always redraw it at
  // once.
  struct ShadowState {
    bool valid = false;
    uint64_t frame = 0;    // when it was drawn
    uint64_t casters = 0;  // what the casters looked like then
    Vec3 along{0, 0, 0};
    Vec3 center{0, 0, 0};
    double radius = 0;
    Mat4 lightClip{1.0};
    int drawn = 0;
  } shadow;
  // Counts Render calls and is raised before use, so the first frame is 1 and 0 stays free to mean
  // "never drawn" in RenderTarget.
  uint64_t frame = 0;

  // The lit program with the sun's shadow and without it (render textures, no shadow map), each
  // with and without the point lights, with their uniform locations; LitFor picks one.
  struct Lit {
    GLuint program = 0;
    GLint clip, shadowFromWorld, normalBias, tex, shadow, sunDir, sunColor, ambientSky, ambientGround, camPos,
        fogColor, fog, lightPos, lightColor, lightDir;
  };
  std::array<Lit, 4> lit;
  const Lit& LitFor(bool shadows, bool pointLights) const {
    // Bit 0 is the shadow, bit 1 the local lights, matching the order of the variants in Init:
    // shadows with local lights is 1 + 2 = 3.
    return lit[(shadows ? 1u : 0u) + (pointLights ? 2u : 0u)];
  }
  GLint depthClip = -1;
  GLint skyWorldFromClip = -1, skyCamPos = -1, skyZenith = -1, skyHorizon = -1, skyGround = -1;

  std::vector<Item> items;
  std::vector<LightItem> lights;
  std::vector<ParticleItem> particles;
  // One camera's visible particles: squared distance, index into `particles`.
  std::vector<std::pair<double, uint32_t>> particleOrder;
  std::vector<ParticleData> particleUpload;
  std::vector<InstanceData> upload;
  // Ranges into upload, and therefore also into the instance buffer once Upload has run.
  std::vector<std::pair<BatchKey, std::pair<size_t, size_t>>> batches;  // key, (first, count)

  bool Init();
  void Shutdown();
  void MakeMesh(GpuMesh& g, const Mesh& m);
  void FreeMesh(GpuMesh& g);
  const GpuMesh* MeshFor(const MeshRenderer& r);
  void BindInstances(size_t first);
  void Upload(const std::vector<InstanceData>& data);
  RenderTarget* TargetFor(const RenderTexture& t);
  // (Re)makes a colour texture and depth buffer of that size; false when GL cannot draw into it.
  bool MakeTarget(RenderTarget& rt, int w, int h);
  void Collect(Engine& engine);
  void CollectParticles(Engine& engine);
  // Blended over the camera's picture, farthest first; no depth writes.
  void DrawParticles(const Camera& cam, const Mat4& clip, const Vec3& camPos, const Sky& sky, double fogEnd);
  // `scaleX` and `scaleY` take the camera's pixel rectangle (screen pixels) into the target's.
  void CameraPass(const Camera& cam, double scaleX, double scaleY, bool haveSun, const Vec3& sunDir,
                  const Rgb& sunColor, bool shadowOn, const Mat4& lightClip);
  // Sorts the items into batches (front to back within each; transparent ones last, back to
  // front) and fills the upload array.
  void MakeBatches(std::vector<Item*>& visible);
  void DrawSky(const Camera& cam, const Sky& sky, const Mat4& clip, const Vec3& camPos);
  // Draws the casters inside the light's frustum into the shadow map (left bound).
  void DrawShadowMap(const Mat4& lightClip, const Vec3& lightEye, const Vec3& along);
};

// Builds programs first, then vertex arrays, primitives, the texture array and the shadow map. It
// returns false only when a program fails; Renderer::Init then frees whatever exists. A shadow
// framebuffer that cannot be completed is not fatal and merely leaves the sun without shadows.
bool Renderer::Impl::Init() {
  // The order has to follow LitFor's index: bit 0 SHADOWS, bit 1 POINT_LIGHTS.
  const char* variants[] = {"", "#define SHADOWS 1\n", "#define POINT_LIGHTS 1\n",
                            "#define SHADOWS 1\n#define POINT_LIGHTS 1\n"};
  bool linked = true;
  for (size_t k = 0; k < lit.size(); ++k) {
    lit[k].program = Link(kLitVertex, kLitFragment, *log, variants[k]);
    linked = linked && lit[k].program;
  }
  depthProgram = Link(kDepthVertex, kDepthFragment, *log);
  skyProgram = Link(kSkyVertex, kSkyFragment, *log);
  stretchProgram = Link(kStretchVertex, kStretchFragment, *log);
  particleProgram = Link(kParticleVertex, kParticleFragment, *log);
  debugProgram = Link(kDebugVertex, kDebugFragment, *log);
  if (!linked || !depthProgram || !skyProgram || !stretchProgram || !particleProgram || !debugProgram) return false;
  debugClip = glGetUniformLocation(debugProgram, "uClipFromWorld");
  glGenVertexArrays(1, &debugVao);
  glGenBuffers(1, &debugVbo);
  glBindVertexArray(debugVao);
  glBindBuffer(GL_ARRAY_BUFFER, debugVbo);
  glEnableVertexAttribArray(0);
  // A debug vertex is read as three floats of position followed by four of colour, so
  // DebugDraw::Vertex must begin with that layout.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DebugDraw::Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(DebugDraw::Vertex),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  for (Lit& l : lit) {
    auto L = [&](const char* name) { return glGetUniformLocation(l.program, name); };
    // Filled by position, so the list must keep the order in which Lit declares its members. A
    // uniform that a variant does not use gives -1, and glUniform calls ignore that location.
    l = {l.program,        L("uClipFromWorld"), L("uShadowFromWorld"), L("uNormalBias"),
         L("uTex"),        L("uShadow"),        L("uSunDir"),          L("uSunColor"),
         L("uAmbientSky"), L("uAmbientGround"), L("uCamPos"),          L("uFogColor"),
         L("uFog"),        L("uLightPos"),      L("uLightColor"),      L("uLightDir")};
  }
  depthClip = glGetUniformLocation(depthProgram, "uClipFromWorld");
  skyWorldFromClip = glGetUniformLocation(skyProgram, "uWorldFromClip");
  skyCamPos = glGetUniformLocation(skyProgram, "uCamPos");
  skyZenith = glGetUniformLocation(skyProgram, "uZenith");
  skyHorizon = glGetUniformLocation(skyProgram, "uHorizon");
  skyGround = glGetUniformLocation(skyProgram, "uGround");
  particleClip = glGetUniformLocation(particleProgram, "uClipFromWorld");
  particleRight = glGetUniformLocation(particleProgram, "uRight");
  particleUp = glGetUniformLocation(particleProgram, "uUp");
  particleCamPos = glGetUniformLocation(particleProgram, "uCamPos");
  particleFogColor = glGetUniformLocation(particleProgram, "uFogColor");
  particleFog = glGetUniformLocation(particleProgram, "uFog");

  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleVbo);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  for (GLuint a = 0; a < 2; ++a) {
    glEnableVertexAttribArray(a);
    // A divisor of 1 moves the attribute on once per particle instead of once per corner; the
    // corners need no data of their own.
    glVertexAttribDivisor(a, 1);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleData),
                          reinterpret_cast<void*>(a * 4 * sizeof(float)));
  }
  glBindVertexArray(0);

  // The core profile refuses to draw without a bound vertex array, even when the shader works from
  // gl_VertexID alone, as the sky and the stretch do.
  glGenVertexArrays(1, &emptyVao);
  // Made before the meshes because MakeMesh binds it.
  glGenBuffers(1, &instanceVbo);
  for (int k = 0; k < 5; ++k)
    MakeMesh(primitives[static_cast<size_t>(k)], PrimitiveMeshData(static_cast<PrimitiveMesh>(k)));

  std::vector<TextureImage> images;
  for (std::string_view id : TextureIds()) {
    TextureImage img = MakeTexture(id);
    if (img.size != 256) continue;  // the array's layers share one size
    // The layer number is the count of images kept so far, taken before this one is added. A
    // skipped image therefore leaves no gap between the layers.
    textures.emplace(std::string(id),
                     TextureLayer{float(images.size()), float(img.worldSize), img.wallsOnly ? 1.f : 0.f});
    images.push_back(std::move(img));
  }
  glGenTextures(1, &textureArray);
  glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray);
  // At least one layer is allocated, so the array has valid storage even when no texture
  // qualifies.
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 256, 256,
               std::max<GLsizei>(1, static_cast<GLsizei>(images.size())), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  for (size_t i = 0; i < images.size(); ++i)
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i), 256, 256, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, images[i].rgba.data());
  // Mipmaps are derived from level 0 of every layer, so they can only be made once all the images
  // are in.
  glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Repeat wrapping is needed because the lit shader's coordinates grow with world size and run
  // far beyond 0..1.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

  shadow = {};
  // A size of 0 skips the map altogether, and Render tests shadowSize before it uses shadows.
  shadowSize = std::clamp(settings.shadowMapSize, 0, 8192);
  if (shadowSize > 0) {
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    // 16 bits resolve 400 / 65536 world units along the sun, far finer than the compare bias,
    // and halve what clearing, drawing and sampling the map move through memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Beside the map the border's far depth leaves everything lit.
    const float far[4] = {1, 1, 1, 1};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, far);
    // Comparison mode is what a sampler2DShadow needs: a lookup compares the given depth with the
    // stored one and returns lit where it is less or equal. With linear filtering the results of
    // neighbouring texels are blended, which softens the edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // There is no colour attachment, so drawing and reading colour are switched off for this
    // framebuffer.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      log->Warn("renderer: the shadow map framebuffer is not complete; the sun casts no shadow");
      // From here on the renderer behaves as if shadows had been turned off.
      shadowSize = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return true;
}

// Copies a mesh into GL buffers and records the layout in a vertex array. With one normal a vertex
// the vertices stay shared; otherwise each triangle gets three of its own, carrying the face's
// normal. Non-finite positions become the origin, and a triangle whose index is out of range is
// left out, so a damaged mesh cannot make GL read past the buffer.
void Renderer::Impl::MakeMesh(GpuMesh& g, const Mesh& m) {
  // Interleaved position and normal; a mesh without normals is shaded flat (split vertices).
  std::vector<float> verts;
  std::vector<uint32_t> idx;
  const size_t n = m.vertices.size();
  auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (m.normals.size() == n) {
    verts.reserve(n * 6);
    for (size_t i = 0; i < n; ++i) {
      const Vec3 p = finite(m.vertices[i]) ? m.vertices[i] : Vec3{0, 0, 0};
      const Vec3 q = finite(m.normals[i]) ? m.normals[i] : Vec3{0, 1, 0};
      verts.insert(verts.end(), {float(p.x), float(p.y), float(p.z), float(q.x), float(q.y), float(q.z)});
    }
    // The bound t + 2 drops one or two indices left over at the end.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      if (m.indices[t] >= n || m.indices[t + 1] >= n || m.indices[t + 2] >= n)
        continue;  // bad triangles are dropped
      idx.insert(idx.end(), {m.indices[t], m.indices[t + 1], m.indices[t + 2]});
    }
  } else {
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
      if (a >= n || b >= n || c >= n) continue;
      // For the clockwise winding used here the cross product points outward: a = (0,0,0), b =
      // (0,0,1), c = (1,0,0) runs clockwise seen from above and gives (0,1,0).
      const Vec3 nn =
          math::Normalized(math::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]));
      for (uint32_t v : {a, b, c}) {
        const Vec3 p = finite(m.vertices[v]) ? m.vertices[v] : Vec3{0, 0, 0};
        verts.insert(verts.end(),
                     {float(p.x), float(p.y), float(p.z), float(nn.x), float(nn.y), float(nn.z)});
        // Each corner was just added as a new vertex, so its index is simply the number of indices
        // so far.
        idx.push_back(static_cast<uint32_t>(idx.size()));
      }
    }
  }
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  // The instance attributes read the shared instance buffer; BindInstances points them.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // Locations 2 to 9 advance once per instance. Only their state is switched on here, since the
  // place to read from changes with each draw.
  for (GLuint a = 2; a <= 9; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // The vertex array also remembers the bound index buffer, so it is released before anything else
  // can bind another one.
  glBindVertexArray(0);
  g.indexCount = static_cast<GLsizei>(idx.size());
}

// Clearing the struct makes a second call harmless, and a mesh that was never made passes through
// as well.
void Renderer::Impl::FreeMesh(GpuMesh& g) {
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.vbo) glDeleteBuffers(1, &g.vbo);
  if (g.ibo) glDeleteBuffers(1, &g.ibo);
  g = {};
}

// Finds the GPU copy for a renderer, uploading a custom mesh the first time it is seen. Null means
// there is nothing to draw: an unknown primitive value, no custom mesh or one without indices. The
// upload happens once per mesh object, so vertices edited afterwards in the same object do not
// reach the GPU.
const GpuMesh* Renderer::Impl::MeshFor(const MeshRenderer& r) {
  if (r.mesh != PrimitiveMesh::Custom) {
    const auto k = static_cast<size_t>(r.mesh);
    return k < primitives.size() ? &primitives[k] : nullptr;
  }
  if (!r.customMesh || r.customMesh->indices.empty()) return nullptr;
  auto it = custom.find(r.customMesh.get());
  if (it != custom.end() && it->second.owner.expired()) {  // a new mesh at a freed one's address
    FreeMesh(it->second);
    custom.erase(it);
    it = custom.end();
  }
  if (it == custom.end()) {
    GpuMesh g;
    MakeMesh(g, *r.customMesh);
    // Stored before the entry goes into the map; without it the next lookup would take the entry
    // for an expired one and build it again.
    g.owner = r.customMesh;
    it = custom.emplace(r.customMesh.get(), g).first;
  }
  return &it->second;
}

void Renderer::Impl::Upload(const std::vector<InstanceData>& data) {
  StreamInto(instanceVbo, instanceCapacity, data.data(), data.size() * sizeof(InstanceData));
}

// Points the instance attributes of the bound vertex array at element `first`. OpenGL 3.3 has no
// draw call with a base instance, so the offset goes into the pointers instead: with 128 bytes an
// instance, first = 200 starts at byte 25600. Bind the mesh's vertex array before calling, since
// that is where the pointers are stored.
void Renderer::Impl::BindInstances(size_t first) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t base = first * sizeof(InstanceData);
  const GLsizei stride = sizeof(InstanceData);
  // A mat4 takes four attribute slots, one a column, at locations 2 to 5.
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + c * 4 * sizeof(float)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(InstanceData, uv)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(InstanceData, params)));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(InstanceData, scale)));
}

// The target for a render texture, looked up by its id and made on first use or when the size
// changes. Sizes are held to 1..4096. Null tells Render to skip the camera.
RenderTarget* Renderer::Impl::TargetFor(const RenderTexture& t) {
  const int w = std::clamp(t.width, 1, 4096), h = std::clamp(t.height, 1, 4096);
  RenderTarget& rt = targets[t.id];
  // One warning for a texture that cannot be drawn into, not one a frame.
  if (rt.fbo && rt.width == w && rt.height == h) return rt.complete ? &rt : nullptr;
  if (!MakeTarget(rt, w, h)) {
    log->Warn("renderer: render texture '{}' ({} x {}) cannot be drawn into", t.id, w, h);
    return nullptr;
  }
  return &rt;
}

bool Renderer::Impl::MakeTarget(RenderTarget& rt, int w, int h) {
  // The storage made below has no defined content, so the target counts as never drawn and Render
  // lets its next camera through without waiting its turn.
  rt.drawnFrame = 0;
  if (!rt.fbo) {
    glGenFramebuffers(1, &rt.fbo);
    glGenTextures(1, &rt.color);
    glGenRenderbuffers(1, &rt.depth);
  }
  rt.width = w;
  rt.height = h;
  glBindTexture(GL_TEXTURE_2D, rt.color);
  // New storage goes under the existing texture name, so a name handed out by TextureFor stays the
  // same across a resize.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamped so that stretching the picture does not blend in the opposite edge at its border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, rt.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, rt.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rt.depth);
  rt.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Framebuffer 0 is left bound, whatever was bound before, so the caller has to bind its own
  // target afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return rt.complete;
}

// Rebuilds the list of drawable objects and empties the light list, which Render fills afterwards.
// Items copy everything the passes need, so the scene is not walked again for each camera or for
// the shadow map.
void Renderer::Impl::Collect(Engine& engine) {
  items.clear();
  lights.clear();
  for (MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    const GpuMesh* mesh = MeshFor(*r);
    if (!mesh || mesh->indexCount == 0) continue;
    const Mat4& m = r->transform().localToWorld();
    Item it;
    TextureLayer tex{-1, 1, 0};
    if (!r->material.texture.empty()) {
      auto t = textures.find(r->material.texture);
      if (t != textures.end()) tex = t->second;  // unknown ids draw plain
    }
    const Color& c = r->material.color;
    // A negative determinant means the transform mirrors the mesh and so reverses its winding; the
    // passes switch glFrontFace for such batches.
    const bool mirrored = glm::determinant(glm::dmat3(m)) < 0;
    // The alpha threshold sits slightly below 1 so that rounding in a colour does not push an
    // opaque object into the blended batches.
    it.key = {mesh, mirrored, c.a < 0.999f, false};
    it.order = 0;
    // Clamped because a shift by 32 or more, or by a negative amount, is undefined.
    it.layerBit = 1u << std::clamp(r->gameObject().layer(), 0, 31);
    // Glowing objects cast no shadow, nor do those at half opacity or less, as the depth map can
    // only hold a full shadow.
    it.castShadows = r->castShadows && !r->material.emissive && c.a > 0.5f;
    it.bounds = r->bounds();
    ToFloats(m, it.data.model);
    const Vec2 off = r->material.textureOffset, sc = r->material.textureScale;
    // Replaces a non-finite texture offset or scale with its neutral value, 0 or 1.
    auto f = [](double v, double fallback) {
      return std::isfinite(v) ? static_cast<float>(v) : float(fallback);
    };
    it.data.color[0] = c.r, it.data.color[1] = c.g, it.data.color[2] = c.b, it.data.color[3] = c.a;
    it.data.uv[0] = f(off.x, 0), it.data.uv[1] = f(off.y, 0), it.data.uv[2] = f(sc.x, 1),
    it.data.uv[3] = f(sc.y, 1);
    it.data.params[0] = r->material.emissive ? 1.f : 0.f;
    it.data.params[1] = tex.layer;
    it.data.params[2] = tex.worldSize;
    it.data.params[3] = tex.wallsOnly;
    // The length of each matrix column is the scale along that axis. The sign is lost, so a column
    // (0, 0, -2) gives 2; mirroring is already recorded in the key.
    for (int k = 0; k < 3; ++k) it.data.scale[k] = static_cast<float>(glm::length(Vec3(m[k])));
    it.data.scale[3] = 0;
    items.push_back(it);
  }
}

// Rebuilds the particle list in world space, leaving out what cannot show: particles with a
// non-finite position, with a size that is zero, negative or non-finite, or already faded to
// nothing.
void Renderer::Impl::CollectParticles(Engine& engine) {
  particles.clear();
  for (ParticleSystem* ps : engine.FindObjectsOfType<ParticleSystem>()) {
    if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
    const Mat4 toWorld = ps->simulationToWorld();
    const bool world = ps->simulationSpace == ParticleSpace::World;
    const uint32_t layerBit = 1u << std::clamp(ps->gameObject().layer(), 0, 31);
    for (const Particle& p : ps->particles()) {
      // Particles simulated in local space are moved by the system's matrix; those in world space
      // are already in place.
      const Vec3 w = world ? p.position : Vec3(toWorld * Vec4(p.position, 1.0));
      if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z) || !std::isfinite(p.size) ||
          p.size <= 0)
        continue;
      // Fading out over the last fifth of its life instead of vanishing at once.
      const double left = p.lifetime > 0 ? (p.lifetime - p.age) / (0.2 * p.lifetime) : 1.0;
      // With a lifetime of 5, the last fifth is 1 long: at age 4.5 the factor is 0.5, and at age 4
      // or less it is clamped to 1. Without a positive lifetime there is no fade.
      const float fade = static_cast<float>(std::clamp(std::isfinite(left) ? left : 1.0, 0.0, 1.0));
      ParticleItem it;
      it.layerBit = layerBit;
      it.data.posSize[0] = float(w.x), it.data.posSize[1] = float(w.y), it.data.posSize[2] = float(w.z);
      it.data.posSize[3] = float(p.size);
      it.data.color[0] = p.color.r, it.data.color[1] = p.color.g, it.data.color[2] = p.color.b;
      it.data.color[3] = std::clamp(p.color.a, 0.f, 1.f) * fade;
      if (it.data.color[3] <= 0.f) continue;
      particles.push_back(it);
    }
  }
}

void Renderer::Impl::DrawParticles(const Camera& cam, const Mat4& clip, const Vec3& camPos, const Sky& sky,
                                   double fogEnd) {
  if (particles.empty()) return;
  // Alpha blending depends on order, so each camera sorts its own visible particles.
  const Frustum frustum(clip);
  particleOrder.clear();
  for (size_t i = 0; i < particles.size(); ++i) {
    const ParticleItem& p = particles[i];
    if (!(p.layerBit & cam.cullingMask)) continue;
    const Vec3 at{p.data.posSize[0], p.data.posSize[1], p.data.posSize[2]};
    // Half the size is enough for culling although the quad's corners reach farther, because the
    // fragment shader cuts the quad down to a disc of that radius.
    const double half = 0.5 * p.data.posSize[3];
    if (!frustum.Visible(Bounds{at, Vec3(half)})) continue;
    particleOrder.push_back({math::SqrMagnitude(at - camPos), static_cast<uint32_t>(i)});
  }
  if (particleOrder.empty()) return;
  // Squared distances sort the same way as distances, which saves the root.
  std::sort(particleOrder.begin(), particleOrder.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  particleUpload.clear();
  for (const auto& [d, i] : particleOrder) particleUpload.push_back(particles[i].data);

  StreamInto(particleVbo, particleCapacity, particleUpload.data(),
             particleUpload.size() * sizeof(ParticleData));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Particles are still tested against the scene's depth, but writing their own would let one soft
  // disc cut holes in another.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(particleProgram);
  float m[16];
  ToFloats(clip, m);
  glUniformMatrix4fv(particleClip, 1, GL_FALSE, m);
  // Taking the camera's own right and up for the quad's edges turns each particle to face the
  // view.
  const Vec3 right = cam.transform().right(), up = cam.transform().up();
  glUniform3f(particleRight, float(right.x), float(right.y), float(right.z));
  glUniform3f(particleUp, float(up.x), float(up.y), float(up.z));
  glUniform3f(particleCamPos, float(camPos.x), float(camPos.y), float(camPos.z));
  glUniform3f(particleFogColor, sky.horizon.r, sky.horizon.g, sky.horizon.b);
  glUniform2f(particleFog, float(fogEnd * settings.fogStart), float(fogEnd));
  glBindVertexArray(particleVao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particleUpload.size()));
  ++stats.drawCalls;
  stats.particles += static_cast<int>(particleUpload.size());
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Needs a non-null debug, which CameraPass checks before it calls. Triangles go before lines so
// that outlines stay on top of fills. It leaves depth writes off; CameraPass turns them back on.
void Renderer::Impl::DrawDebug(const Mat4& clip) {
  const auto& tris = debug->triangles();
  const auto& lines = debug->lines();
  glUseProgram(debugProgram);
  float m[16];
  ToFloats(clip, m);
  glUniformMatrix4fv(debugClip, 1, GL_FALSE, m);
  glBindVertexArray(debugVao);
  glEnable(GL_DEPTH_TEST);
  // Less-or-equal lets debug shapes lying exactly on an already drawn depth pass the test.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!tris.empty()) {
    StreamInto(debugVbo, debugCapacity, tris.data(), tris.size() * sizeof(DebugDraw::Vertex));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(tris.size()));
    ++stats.drawCalls;
  }
  if (!lines.empty()) {
    // The buffer is used a second time within one frame: StreamInto gives it fresh storage, so the
    // triangles just issued keep their data.
    StreamInto(debugVbo, debugCapacity, lines.data(), lines.size() * sizeof(DebugDraw::Vertex));
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size()));
    ++stats.drawCalls;
  }
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
}

void Renderer::Impl::MakeBatches(std::vector<Item*>& visible) {
  // Near ones first so the depth test throws hidden fragments away before they are shaded.
  std::sort(visible.begin(), visible.end(), [](const Item* a, const Item* b) {
    // The key decides first, so equal keys end up side by side and the loop below can join them.
    // Distance only orders objects inside one key.
    if (!(a->key == b->key)) return a->key < b->key;
    return a->key.transparent ? a->order > b->order : a->order < b->order;
  });
  upload.clear();
  batches.clear();
  for (const Item* it : visible) {
    // A batch opens whenever the key changes, with the current upload size as its first instance:
    // sorted keys A, A, B give A with (0, 2) and B with (2, 1).
    if (batches.empty() || !(batches.back().first == it->key))
      batches.push_back({it->key, {upload.size(), 0}});
    upload.push_back(it->data);
    ++batches.back().second.second;
  }
}

// Draws one camera into the bound framebuffer. It picks the visible objects, assigns them the
// nearest lights, batches and uploads them, then draws opaque objects, sky, transparent objects,
// particles and debug shapes in that order. Viewport and scissor are both limited to the camera's
// rectangle. On return, depth writes are on, blending and scissor are off and no vertex array is
// bound, which the next pass and the clears rely on.
void Renderer::Impl::CameraPass(const Camera& cam, double scaleX, double scaleY, bool haveSun,
                                const Vec3& sunDir, const Rgb& sunColor, bool shadowOn,
                                const Mat4& lightClip) {
  const Rect px = cam.pixelRect();
  // A rectangle at x 960 with width 960 becomes 720 and 720 at a scale of 0.75. The size is kept
  // at 1 or more so that a sliver of a viewport stays valid.
  const int x = static_cast<int>(std::floor(px.x * scaleX)), y = static_cast<int>(std::floor(px.y * scaleY));
  const int w = std::max(1, static_cast<int>(std::lround(px.w * scaleX))),
            h = std::max(1, static_cast<int>(std::lround(px.h * scaleY)));
  glViewport(x, y, w, h);
  // glClear ignores the viewport, so without the scissor a small inset camera would wipe the depth
  // of the whole target.
  glScissor(x, y, w, h);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  // Only depth is cleared: the sky later fills each pixel of the rectangle that no opaque object
  // covers.
  glClear(GL_DEPTH_BUFFER_BIT);

  const Mat4 view = cam.viewMatrix(), proj = cam.projectionMatrix();
  const Mat4 clip = GlClipFromWorld(view, proj);
  const Vec3 camPos = cam.transform().position();
  const Sky sky = SkyFor(cam.backgroundColor);

  // What this camera shows.
  const Frustum frustum(clip);
  std::vector<Item*> visible;
  visible.reserve(items.size());
  for (Item& it : items) {
    // The camera's culling mask is tested first, being cheaper than the six planes.
    if (!(it.layerBit & cam.cullingMask) || !frustum.Visible(it.bounds)) continue;
    it.order = math::SqrMagnitude(it.bounds.center - camPos);
    visible.push_back(&it);
  }

  // The lights nearest the camera.
  std::vector<const LightItem*> near;
  for (const LightItem& l : lights) near.push_back(&l);
  // Lights are ranked by the distance to the edge of their sphere, not to their centre: one 20
  // away with range 15 scores 5 and beats one 10 away with range 2, which scores 8.
  std::sort(near.begin(), near.end(), [&](const LightItem* a, const LightItem* b) {
    return math::Distance(a->position, camPos) - a->range < math::Distance(b->position, camPos) - b->range;
  });
  if (near.size() > static_cast<size_t>(kMaxLights)) near.resize(kMaxLights);
  // Zeroed, so unused slots hold black; no mask bit selects them either.
  std::array<float, 4 * kMaxLights> lpos{}, lcol{}, ldir{};
  for (size_t i = 0; i < near.size(); ++i) {
    const LightItem& l = *near[i];
    lpos[i * 4 + 0] = float(l.position.x), lpos[i * 4 + 1] = float(l.position.y),
                 lpos[i * 4 + 2] = float(l.position.z);
    // The shader divides by the range, so it must not be zero.
    lpos[i * 4 + 3] = float(std::max(l.range, 1e-3));
    lcol[i * 4 + 0] = l.color.r, lcol[i * 4 + 1] = l.color.g, lcol[i * 4 + 2] = l.color.b;
    ldir[i * 4 + 0] = float(l.direction.x), ldir[i * 4 + 1] = float(l.direction.y),
                 ldir[i * 4 + 2] = float(l.direction.z);
    ldir[i * 4 + 3] = float(l.cosHalf);
  }
  // The figure reported is the largest count any one camera used, not a sum.
  stats.pointLights = std::max(stats.pointLights, static_cast<int>(near.size()));
  // Which of them reach each object: a sphere against its box.
  for (Item* it : visible) {
    uint32_t mask = 0;
    for (size_t i = 0; i < near.size(); ++i) {
      // The gap between the light and the nearest point of the box, axis by axis, and zero where
      // the light is inside it. A light 5 from the centre along x with an extent of 2 has a gap of
      // 3, so a range of 4 reaches the object.
      const Vec3 d =
          glm::max(glm::abs(near[i]->position - it->bounds.center) - it->bounds.extents, Vec3(0.0));
      if (math::SqrMagnitude(d) < near[i]->range * near[i]->range) mask |= 1u << i;
    }
    // Lights 0 and 2 give a mask of 5. The vertex shader turns the float back into an integer and
    // the fragment loop tests its bits.
    it->data.scale[3] = static_cast<float>(mask);
    // Transparent ones keep one program so that they stay in far-to-near order.
    it->key.pointLit = mask != 0 || it->key.transparent;
  }
  // Batching comes after the lights because pointLit is part of the key and the mask is copied
  // along with the instance data.
  MakeBatches(visible);
  Upload(upload);

  // Cameras drawing into textures (maps) go without the shadow lookups.
  if (cam.targetTexture) shadowOn = false;
  float clipM[16], shadowM[16];
  ToFloats(clip, clipM);
  // Clip space of the sun's camera to the map's texture space and depth, less the compare bias.
  Mat4 toTexture(0.5);
  // Takes -1..1 to 0..1 on each axis and moves the depth slightly towards the sun, so a surface
  // does not shadow itself: a clip depth of 0.2 becomes 0.6 - 0.0015 = 0.5985.
  toTexture[3] = Vec4(0.5, 0.5, 0.5 - 0.0015, 1.0);
  ToFloats(toTexture * lightClip, shadowM);
  const Rgb sc = haveSun ? sunColor : Rgb{0, 0, 0};
  // Without a sun the ambient carries the whole picture.
  const Rgb as = haveSun ? sky.ambientSky : Scale(sky.ambientSky, 2.1f),
            ag = haveSun ? sky.ambientGround : Scale(sky.ambientGround, 2.f);
  const double far = std::isfinite(cam.farClipPlane) ? cam.farClipPlane : 1000.0;
  // Fog measures distance from the camera's position, which means little in an orthographic view,
  // so there it is pushed out of reach. Elsewhere it ends at the far plane at the latest, which
  // hides objects being cut off there.
  const double fogEnd = cam.orthographic ? 1e9 : std::min(settings.fogEnd, far);
  // Uniform values belong to a program, so both variants this pass may switch between are filled
  // in before the first draw.
  for (bool pointLights : {false, true}) {
    const Lit& u = LitFor(shadowOn, pointLights);
    glUseProgram(u.program);
    glUniformMatrix4fv(u.clip, 1, GL_FALSE, clipM);
    glUniformMatrix4fv(u.shadowFromWorld, 1, GL_FALSE, shadowM);
    // Lookup points are moved along the normal by 2.5 shadow texels: a distance of 80 on a map of
    // 1024 gives 80 * 2.5 / 1024, about 0.195 units. The texel is smaller when the far plane
    // shortens the shadow's reach.
    glUniform1f(u.normalBias,
                shadowOn ? float(settings.shadowDistance * 2.5 / std::max(shadowSize, 1)) : 0.f);
    glUniform1i(u.tex, 0);
    // The two samplers differ in type, and GL does not allow different sampler types to share a
    // texture unit in one draw.
    glUniform1i(u.shadow, 1);
    glUniform3f(u.sunDir, float(sunDir.x), float(sunDir.y), float(sunDir.z));
    glUniform3f(u.sunColor, sc.r, sc.g, sc.b);
    glUniform3f(u.ambientSky, as.r, as.g, as.b);
    glUniform3f(u.ambientGround, ag.r, ag.g, ag.b);
    glUniform3f(u.camPos, float(camPos.x), float(camPos.y), float(camPos.z));
    glUniform3f(u.fogColor, sky.horizon.r, sky.horizon.g, sky.horizon.b);
    glUniform2f(u.fog, float(fogEnd * settings.fogStart), float(fogEnd));
    glUniform4fv(u.lightPos, kMaxLights, lpos.data());
    glUniform4fv(u.lightColor, kMaxLights, lcol.data());
    glUniform4fv(u.lightDir, kMaxLights, ldir.data());
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowOn ? shadowTex : 0);
  // Unit 0 is made active again because the remaining code binds textures without choosing a unit.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  bool blending = false;
  bool skyDrawn = false;
  GLuint program = 0;
  for (const auto& [key, range] : batches) {
    // The first transparent batch triggers the sky: glass has to blend over it, while opaque
    // objects drawn before it spare the sky the pixels they cover.
    if (key.transparent && !skyDrawn) {
      DrawSky(cam, sky, clip, camPos);
      skyDrawn = true;
      // DrawSky changed the program, so the remembered one is dropped to force a new glUseProgram;
      // depth testing and culling are set again for the same reason.
      program = 0;
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_CULL_FACE);
    }
    if (const GLuint p = LitFor(shadowOn, key.pointLit).program; p != program) {
      glUseProgram(p);
      program = p;
    }
    if (key.transparent && !blending) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Transparent surfaces do not write depth, so they do not hide other blended surfaces or
      // particles drawn after them.
      glDepthMask(GL_FALSE);
      blending = true;
    }
    // Our meshes are clockwise seen from outside; a mirroring transform turns them round.
    glFrontFace(key.mirrored ? GL_CCW : GL_CW);
    glBindVertexArray(key.mesh->vao);
    // Only opaque batches of screen cameras are split: 450 objects go out as 200, 200 and 50. A
    // batch holds at least one instance, so the step is not zero and the loop moves on.
    const size_t step = (cam.targetTexture || key.transparent) ? range.second : kInstancesPerFlush;
    for (size_t done = 0; done < range.second; done += step) {
      const size_t n = std::min(step, range.second - done);
      // The attribute pointers are moved for every part, since each draw call counts its instances
      // from 0.
      BindInstances(range.first + done);
      glDrawElementsInstanced(GL_TRIANGLES, key.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(n));
      if (step < range.second) glFlush();
      ++stats.drawCalls;
    }
    stats.instances += static_cast<int>(range.second);
  }
  // Without a transparent batch the loop has not drawn the sky, so it is drawn here, still ahead
  // of the particles that blend over it.
  if (!skyDrawn) DrawSky(cam, sky, clip, camPos);
  DrawParticles(cam, clip, camPos, sky, fogEnd);
  // Debug shapes are kept out of render textures, so maps and monitors do not show them.
  if (debug && !cam.targetTexture) DrawDebug(clip);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

// Redraws the whole shadow map from the items gathered this frame. It rebuilds batches and the
// instance buffer, so it has to run before the camera passes, and the caller must bind its own
// framebuffer again afterwards.
void Renderer::Impl::DrawShadowMap(const Mat4& lightClip, const Vec3& lightEye, const Vec3& along) {
  std::vector<Item*> casters;
  const Frustum lf(lightClip);
  for (Item& it : items)
    if (it.castShadows && lf.Visible(it.bounds)) {
      // Depth along the sun's rays, so that casters nearest the sun are drawn first within a
      // batch.
      it.order = math::Dot(it.bounds.center - lightEye, along);
      it.key.pointLit = false;  // one depth program for all
      casters.push_back(&it);
    }
  // Kept in the shadow state so that frames reusing the map can still report how many casters are
  // in it.
  shadow.drawn = static_cast<int>(casters.size());
  MakeBatches(casters);
  Upload(upload);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  // Back faces only (seen from the sun): half the fragments, no acne on lit faces, and the
  // ground's one-sided plane, which faces the sun, costs nothing.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Stored depths are pushed away from the sun, by an amount that grows with the surface's slope,
  // which keeps faces seen edge-on from shadowing themselves.
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(depthProgram);
  float m[16];
  ToFloats(lightClip, m);
  glUniformMatrix4fv(depthClip, 1, GL_FALSE, m);
  for (const auto& [key, range] : batches) {
    glFrontFace(key.mirrored ? GL_CCW : GL_CW);
    glBindVertexArray(key.mesh->vao);
    BindInstances(range.first);
    glDrawElementsInstanced(GL_TRIANGLES, key.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(range.second));
    ++stats.drawCalls;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Back to culling back faces, as the rest of the renderer expects.
  glCullFace(GL_BACK);
}

void Renderer::Impl::DrawSky(const Camera& cam, const Sky& sky, const Mat4& clip, const Vec3& camPos) {
  // Drawn after the opaque objects, at the far plane: only the pixels nothing covers are shaded.
  glEnable(GL_DEPTH_TEST);
  // The sky's depth equals the cleared value of 1 exactly, so the usual strict comparison would
  // reject every pixel of it.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(skyProgram);
  float m[16];
  // An orthographic camera sees one direction: its background colour, flat.
  const Mat4 fromClip = glm::inverse(clip);
  // The inverse takes clip coordinates back to the world, which gives the shader a far point, and
  // so a view direction, for each pixel.
  ToFloats(fromClip, m);
  glUniformMatrix4fv(skyWorldFromClip, 1, GL_FALSE, m);
  glUniform3f(skyCamPos, float(camPos.x), float(camPos.y), float(camPos.z));
  // With zenith, horizon and ground all equal, the shader's blend yields one colour whatever the
  // direction.
  const Sky flat{sky.zenith, sky.zenith, sky.zenith, sky.ambientSky, sky.ambientGround};
  const Sky& use = cam.orthographic ? flat : sky;
  glUniform3f(skyZenith, use.zenith.r, use.zenith.g, use.zenith.b);
  glUniform3f(skyHorizon, use.horizon.r, use.horizon.g, use.horizon.b);
  glUniform3f(skyGround, use.ground.r, use.ground.g, use.ground.b);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The depth test and depth writes go back to what the object passes use; culling stays off and
  // is switched on again by CameraPass where needed.
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

// Releases the GL objects, with the same GL context current as at Init. The ready flag makes a
// repeated call, or one before any Init, do nothing.
void Renderer::Impl::Shutdown() {
  if (!ready) return;
  for (GpuMesh& g : primitives) FreeMesh(g);
  // The GPU copies are freed whether or not the game still holds the meshes; only the cache is
  // emptied.
  for (auto& [p, g] : custom) FreeMesh(g);
  custom.clear();
  if (textureArray) glDeleteTextures(1, &textureArray);
  textureArray = 0;
  textures.clear();
  for (auto& [id, rt] : targets) {
    glDeleteFramebuffers(1, &rt.fbo);
    glDeleteTextures(1, &rt.color);
    glDeleteRenderbuffers(1, &rt.depth);
  }
  targets.clear();
  if (scene.fbo) {
    glDeleteFramebuffers(1, &scene.fbo);
    glDeleteTextures(1, &scene.color);
    glDeleteRenderbuffers(1, &scene.depth);
  }
  scene = {};
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowTex) glDeleteTextures(1, &shadowTex);
  if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
  if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
  if (particleVbo) glDeleteBuffers(1, &particleVbo);
  if (particleVao) glDeleteVertexArrays(1, &particleVao);
  particleVbo = particleVao = 0;
  particleCapacity = 0;
  if (debugVbo) glDeleteBuffers(1, &debugVbo);
  if (debugVao) glDeleteVertexArrays(1, &debugVao);
  debugVbo = debugVao = 0;
  debugCapacity = 0;
  for (const Lit& l : lit)
    if (l.program) glDeleteProgram(l.program);
  for (GLuint p : {depthProgram, skyProgram, stretchProgram, particleProgram, debugProgram})
    if (p) glDeleteProgram(p);
  ready = false;
}

// ---------------------------------------------------------------- Renderer

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs. It makes no GL calls, so
// Shutdown has to be called first while the context still exists.
Renderer::~Renderer() = default;

// Keeps a pointer to the log, which must therefore outlive the renderer. After a failure the
// renderer is left not ready, and Render then only clears the screen.
bool Renderer::Init(Log& log, const RenderSettings& settings) {
  impl_->log = &log;
  impl_->settings = settings;
  impl_->ready = impl_->Init();
  if (!impl_->ready) {
    impl_->ready = true;  // frees what was made
    impl_->Shutdown();
  }
  // False after a failure, because Shutdown has just reset the flag.
  return impl_->ready;
}

void Renderer::Shutdown() {
  impl_->Shutdown();
}

// 0 until a camera has asked for the target for the first time; from then on the name stays fixed.
uint32_t Renderer::TextureFor(std::string_view id) const {
  auto it = impl_->targets.find(std::string(id));
  return it == impl_->targets.end() ? 0 : it->second.color;
}

const RenderStats& Renderer::stats() const {
  return impl_->stats;
}
// A live reference: changes count from the next Render, except shadowMapSize, which is read only
// when the map is made in Init.
RenderSettings& Renderer::settings() {
  return impl_->settings;
}

// Draws one frame: scene lists, sun and shadow map, the cameras in order of depth, and last the
// stretch when the 3D picture is smaller than the screen. The framebuffer bound on entry is taken
// as the screen and is bound again at the end with the full viewport, ready for the UI.
void Renderer::Render(Engine& engine, int screenWidth, int screenHeight) {
  Impl& I = *impl_;
  I.stats = {};
  // Raised on every call, since both the shadow map's and the render textures' intervals are
  // counted in these frames.
  ++I.frame;
  const DebugDraw* debug = DebugDraw::Of(engine);
  I.debug = debug && !(debug->lines().empty() && debug->triangles().empty()) ? debug : nullptr;
  GLint screenFbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);
  if (!I.ready) {
    glClearColor(0.08f, 0.08f, 0.09f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  std::vector<Camera*> cams;
  for (Camera* c : engine.FindObjectsOfType<Camera>())
    if (c->isActiveAndEnabled()) cams.push_back(c);
  // Lower depths draw first and higher ones over them; the stable sort keeps cameras of equal
  // depth in the order they were found.
  std::stable_sort(cams.begin(), cams.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  I.stats.cameras = static_cast<int>(cams.size());

  // Where the screen cameras draw: the screen itself, or a smaller picture stretched over it.
  const double wish =
      std::isfinite(I.settings.renderScale) ? std::clamp(I.settings.renderScale, 0.25, 1.0) : 1.0;
  // A 1280 x 720 screen at a scale of 0.75 gives 960 x 540. Scales outside 0.25..1 are clamped,
  // and a non-finite one counts as 1.
  const int sceneW = std::max(1, static_cast<int>(std::lround(screenWidth * wish))),
            sceneH = std::max(1, static_cast<int>(std::lround(screenHeight * wish)));
  const bool screenCameras =
      std::any_of(cams.begin(), cams.end(), [](const Camera* c) { return !c->targetTexture; });
  bool scaled = screenCameras && !I.sceneBroken && (sceneW < screenWidth || sceneH < screenHeight);
  // The smaller picture is remade only when its size changes, as after a window resize or a new
  // quality tier.
  if (scaled && (I.scene.width != sceneW || I.scene.height != sceneH) &&
      !I.MakeTarget(I.scene, sceneW, sceneH)) {
    I.log->Warn("renderer: cannot draw the 3D pass at {} x {}; it is drawn at the screen's size", sceneW,
                sceneH);
    // Remembered for good, so a failing size is neither tried nor logged every frame.
    I.sceneBroken = true;
    scaled = false;
  }
  const GLuint sceneFbo = scaled ? I.scene.fbo : static_cast<GLuint>(screenFbo);
  I.stats.sceneWidth = scaled ? sceneW : screenWidth;
  I.stats.sceneHeight = scaled ? sceneH : screenHeight;

  // The screen's picture is cleared just before the first screen camera draws, in the same
  // batch of work as that camera: a clear of its own would be one more pass over every pixel
  // for a software rasteriser, once the shadow map or a texture camera came in between. (The
  // stretched picture covers the whole screen, and the UI after it needs no depth.)
  bool cleared = false;
  // glClear obeys both the scissor and the depth mask, so they are reset first; otherwise a part
  // of the target or its depth could survive.
  const auto clearScene = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glViewport(0, 0, I.stats.sceneWidth, I.stats.sceneHeight);
    glClearColor(0.08f, 0.08f, 0.09f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cleared = true;
  };
  if (cams.empty()) {
    clearScene();
    return;
  }

  // Collect has to come before the loop over the lights, because it empties the list that loop
  // fills.
  I.Collect(engine);
  I.CollectParticles(engine);
  for (Light* l : engine.FindObjectsOfType<Light>()) {
    if (!l->isActiveAndEnabled() || l->type == LightType::Directional) continue;
    const double k = std::isfinite(l->intensity) ? std::max(0.0, l->intensity) : 1.0;
    LightItem li;
    li.position = l->transform().position();
    li.direction = l->transform().forward();
    li.range = std::isfinite(l->range) ? std::max(l->range, 1e-3) : 10.0;
    // The cosine of half the cone's angle: 60 degrees gives cos 30, about 0.866. The clamp keeps
    // the half angle below 90 degrees, and -2, which no cosine can reach, marks a point light.
    li.cosHalf =
        l->type == LightType::Spot ? std::cos(std::clamp(l->spotAngle, 1.0, 179.0) * 0.5 * kDeg2Rad) : -2.0;
    li.color = {float(l->color.r * k), float(l->color.g * k), float(l->color.b * k)};
    I.lights.push_back(li);
  }

  // The sun: the first enabled directional light that casts shadows, else the first one.
  Light* sun = nullptr;
  for (Light* l : engine.FindObjectsOfType<Light>()) {
    if (!l->isActiveAndEnabled() || l->type != LightType::Directional) continue;
    if (l->shadows) {
      sun = l;
      break;
    }
    // Remembers the first directional light as a fallback while the search goes on for one that
    // casts shadows.
    if (!sun) sun = l;
  }
  Vec3 toSun{0, 1, 0};
  Rgb sunColor{0, 0, 0};
  Mat4 lightClip(1.0);
  bool shadowOn = false;
  if (sun) {
    const Vec3 along = math::Normalized(sun->transform().forward());
    toSun = -along;
    const double k = std::isfinite(sun->intensity) ? std::max(0.0, sun->intensity) : 1.0;
    sunColor = {float(sun->color.r * k * 0.8), float(sun->color.g * k * 0.8), float(sun->color.b * k * 0.8)};
    // The shadow map covers the ground in front of the screen's last (topmost) perspective camera.
    const Camera* focus = nullptr;
    for (const Camera* c : cams)
      if (!c->targetTexture && !c->orthographic) focus = c;
    // With no perspective camera on the screen the topmost camera of any kind serves; the list is
    // not empty at this point.
    if (!focus) focus = cams.back();
    if (sun->shadows && I.shadowSize > 0 && focus) {
      const double reach = std::min(I.settings.shadowDistance,
                                    std::isfinite(focus->farClipPlane) ? focus->farClipPlane : 1000.0);
      const double radius = reach * 0.5;
      // The covered area is shifted ahead of the camera: with a reach of 100 the radius is 50 and
      // the centre lies 40 ahead, so along the view it spans from 10 behind to 90 in front.
      Vec3 center = focus->transform().position() + focus->transform().forward() * radius * 0.8;
      // Whole texels along the light's axes, so the shadows do not crawl as the camera moves.
      LightCamera lc = SunCamera(along, Vec3{0, 0, 0}, radius, 200);
      const double texel = 2 * radius / I.shadowSize;
      // The centre is measured in a light camera fixed at the world's origin, so the grid it snaps
      // to stays put while the view moves. With a texel of 0.1, an x of 12.34 becomes 12.3.
      Vec4 lp = lc.view * Vec4(center, 1.0);
      lp.x = std::floor(lp.x / texel) * texel;
      lp.y = std::floor(lp.y / texel) * texel;
      center = Vec3(glm::inverse(lc.view) * lp);
      // Rebuilt around the snapped centre; the first camera served only as the measuring frame.
      lc = SunCamera(along, center, radius, 200);
      lightClip = GlClipFromWorld(lc.view, lc.projection);

      // What the casters look like now: their meshes, windings and transforms.
      uint64_t casters = 1469598103934665603ull;
      // Folds each value into a running hash, so the result depends on the order too. Colours are
      // left out, since they do not change the shadow's shape.
      const auto mix = [&casters](uint64_t v) { casters = (casters ^ v) * 1099511628211ull; };
      for (const Item& it : I.items) {
        if (!it.castShadows) continue;
        // Doubling the address leaves the lowest bit free for the winding.
        mix(reinterpret_cast<uintptr_t>(it.key.mesh) * 2 + (it.key.mirrored ? 1 : 0));
        for (float f : it.data.model) {
          uint32_t bits = 0;
          // The float's exact bits are hashed, so even the smallest movement of a caster counts as
          // a change.
          std::memcpy(&bits, &f, sizeof bits);
          mix(bits);
        }
      }
      Impl::ShadowState& st = I.shadow;
      // The radius is part of the test because a new one changes the size of a texel and the area
      // covered.
      const bool same = st.valid && st.casters == casters && st.radius == radius;
      // Exact comparison works here because the centre was snapped: a camera movement that stays
      // within one texel on both axes and does not shift it along the light gives the same centre.
      const bool still = same && st.along == along && st.center == center;
      // A cut or a jump of the sun redraws at once: the old map may not cover the new view.
      const bool small =
          math::Distance(center, st.center) < radius * 0.05 && math::Dot(along, st.along) > 0.9998;
      // With shadowDriftFrames at 4, a map drawn in frame 10 serves frames 11 to 13 and is redrawn
      // in 14. A value of 1 redraws on every drift. The limits in `small` are 5 percent of the
      // radius and a turn of the sun of a little over 1 degree.
      const bool drift =
          same && !still && small &&
          I.frame - st.frame < static_cast<uint64_t>(std::clamp(I.settings.shadowDriftFrames, 1, 60));
      if (still || drift) {
        // A reused map must be read with the matrix it was drawn with, not the one just worked
        // out, or the shadows would slide off their casters.
        lightClip = st.lightClip;
        I.stats.shadowCasters = st.drawn;
      } else {
        I.DrawShadowMap(lightClip, center - along * 200.0, along);
        I.stats.shadowMapDrawn = true;
        I.stats.shadowCasters = st.drawn;
        st.valid = true;
        st.frame = I.frame;
        st.casters = casters;
        st.along = along;
        st.center = center;
        st.radius = radius;
        st.lightClip = lightClip;
        // DrawShadowMap left its own framebuffer bound.
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
      }
      shadowOn = true;
    }
  }

  const uint64_t textureEvery = static_cast<uint64_t>(std::clamp(I.settings.textureCameraFrames, 1, 60));
  // Cameras give their rectangles in screen pixels; these factors turn them into pixels of the
  // smaller picture and are 1 when it is not used.
  const double screenToSceneX = static_cast<double>(I.stats.sceneWidth) / screenWidth,
               screenToSceneY = static_cast<double>(I.stats.sceneHeight) / screenHeight;
  for (const Camera* cam : cams) {
    if (cam->targetTexture) {
      RenderTarget* rt = I.TargetFor(*cam->targetTexture);
      if (!rt) continue;
      // Cameras drawing into textures (maps, monitors) go every few frames; the texture keeps
      // the last picture in between. Several cameras sharing a texture all draw in its frame.
      const uint64_t since = I.frame - rt->drawnFrame;
      // since is 0 for a second camera sharing the texture in the same frame, and that one must
      // not be held back. With an interval of 4, a texture drawn in frame 10 is next drawn in
      // frame 14.
      if (rt->drawnFrame != 0 && since > 0 && since < textureEvery) continue;
      rt->drawnFrame = I.frame;
      ++I.stats.textureCamerasDrawn;
      glBindFramebuffer(GL_FRAMEBUFFER, rt->fbo);
      // The texture's own pixels: pixelRect() measures its viewport against the texture.
      I.CameraPass(*cam, 1, 1, sun != nullptr, toSun, sunColor, shadowOn, lightClip);
    } else {
      // Later screen cameras skip the clear, so they draw over the picture of those before them.
      if (!cleared) clearScene();
      glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
      I.CameraPass(*cam, screenToSceneX, screenToSceneY, sun != nullptr, toSun, sunColor, shadowOn,
                   lightClip);
    }
  }
  // Reached uncleared when there were only cameras drawing into textures; the screen still gets
  // its plain background.
  if (!cleared) clearScene();
  if (scaled) {
    // Bilinear stretch over the whole screen; the UI is drawn on it at full resolution.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
    glViewport(0, 0, screenWidth, screenHeight);
    // The covering triangle has to reach every pixel, so depth test, blending and culling are
    // switched off, whatever the last pass left.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(I.stretchProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, I.scene.color);
    glBindVertexArray(I.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFbo));
  glViewport(0, 0, screenWidth, screenHeight);
  // Program and texture are unbound so that the UI drawing that follows does not inherit them.
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace lw::backend
