// The unit primitive meshes the window draws for MeshRenderer's built-in shapes.

#include "platform/render/camera.h"

#include <cmath>

namespace lw {

namespace {

constexpr int kSegments = 24;     // around the y axis (a multiple of 4: the boxes come out exact)
constexpr int kSphereRings = 16;  // pole to pole (even: a ring on the equator)

// Appends a triangle wound so that Cross(b - a, c - a) agrees with the vertices' normals;
// triangles without area (at the poles of a lathe) are left out.
void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
  const Vec3 n = math::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
  if (math::SqrMagnitude(n) < 1e-18) return;
  if (math::Dot(n, m.normals[a] + m.normals[b] + m.normals[c]) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t AddVertex(Mesh& m, const Vec3& p, const Vec3& n) {
  m.vertices.push_back(p);
  m.normals.push_back(math::Normalized(n));
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// One point of a profile turned about the y axis: distance from the axis, height, and the
// normal's outward and upward parts.
struct ProfilePoint {
  double radius, y, normalOut, normalUp;
};

// Turns the profile (top to bottom) about the y axis; neighbouring rows are joined by quads.
void AddLathe(Mesh& m, const std::vector<ProfilePoint>& profile) {
  const uint32_t base = static_cast<uint32_t>(m.vertices.size());
  const uint32_t perRow = kSegments + 1;  // the seam repeats so every row closes on itself
  for (const ProfilePoint& p : profile) {
    for (int j = 0; j <= kSegments; ++j) {
      const double a = 2 * kPi * j / kSegments;
      const double cx = std::cos(a), sz = std::sin(a);
      AddVertex(m, {p.radius * cx, p.y, p.radius * sz}, {p.normalOut * cx, p.normalUp, p.normalOut * sz});
    }
  }
  for (uint32_t row = 0; row + 1 < profile.size(); ++row) {
    for (uint32_t j = 0; j < static_cast<uint32_t>(kSegments); ++j) {
      const uint32_t a = base + row * perRow + j, b = a + 1, c = a + perRow + 1, d = a + perRow;
      AddTriangle(m, a, b, c);
      AddTriangle(m, a, c, d);
    }
  }
}

// A flat disk at height y facing up (+1) or down (-1).
void AddDisk(Mesh& m, double radius, double y, double facing) {
  const Vec3 n{0, facing, 0};
  const uint32_t centre = AddVertex(m, {0, y, 0}, n);
  for (int j = 0; j <= kSegments; ++j) {
    const double a = 2 * kPi * j / kSegments;
    AddVertex(m, {radius * std::cos(a), y, radius * std::sin(a)}, n);
  }
  for (uint32_t j = 0; j < static_cast<uint32_t>(kSegments); ++j)
    AddTriangle(m, centre, centre + 1 + j, centre + 2 + j);
}

// A half sphere of radius 0.5 about (0, centreY, 0): the upper one from the pole down to the
// equator, or the lower one from the equator down to the pole.
void AddHemisphereProfile(std::vector<ProfilePoint>& out, double centreY, bool upper) {
  const int rings = kSphereRings / 2;
  for (int i = 0; i <= rings; ++i) {
    const double polar = kPi * (upper ? i : i + rings) / kSphereRings;  // 0 at the top pole
    const double s = std::sin(polar), c = std::cos(polar);
    out.push_back({0.5 * s, centreY + 0.5 * c, s, c});
  }
}

Mesh BuildBox() {
  Mesh m;
  const Vec3 axes[3] = {kVecRight, kVecUp, kVecForward};
  for (int axis = 0; axis < 3; ++axis) {
    for (double side : {1.0, -1.0}) {
      const Vec3 n = axes[axis] * side;
      const Vec3 u = axes[(axis + 1) % 3] * 0.5, v = axes[(axis + 2) % 3] * 0.5;
      const Vec3 c = n * 0.5;
      const uint32_t a = AddVertex(m, c - u - v, n);
      AddVertex(m, c + u - v, n);
      AddVertex(m, c + u + v, n);
      AddVertex(m, c - u + v, n);
      AddTriangle(m, a, a + 1, a + 2);
      AddTriangle(m, a, a + 2, a + 3);
    }
  }
  return m;
}

Mesh BuildSphere() {
  Mesh m;
  std::vector<ProfilePoint> profile;
  for (int i = 0; i <= kSphereRings; ++i) {
    const double polar = kPi * i / kSphereRings;
    const double s = std::sin(polar), c = std::cos(polar);
    profile.push_back({0.5 * s, 0.5 * c, s, c});
  }
  AddLathe(m, profile);
  return m;
}

Mesh BuildCapsule() {
  Mesh m;
  std::vector<ProfilePoint> profile;
  AddHemisphereProfile(profile, 0.5, true);
  AddHemisphereProfile(profile, -0.5, false);  // its first row and the last one above: the side
  AddLathe(m, profile);
  return m;
}

Mesh BuildCylinder() {
  Mesh m;
  AddLathe(m, {{0.5, 1, 1, 0}, {0.5, -1, 1, 0}});
  AddDisk(m, 0.5, 1, 1);
  AddDisk(m, 0.5, -1, -1);
  return m;
}

Mesh BuildPlane() {
  constexpr int kCells = 10;
  Mesh m;
  for (int i = 0; i <= kCells; ++i)
    for (int j = 0; j <= kCells; ++j) AddVertex(m, {-5.0 + j, 0, -5.0 + i}, kVecUp);
  for (uint32_t i = 0; i < kCells; ++i) {
    for (uint32_t j = 0; j < kCells; ++j) {
      const uint32_t a = i * (kCells + 1) + j, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
      AddTriangle(m, a, b, c);
      AddTriangle(m, a, c, d);
    }
  }
  return m;
}

}  // namespace

const Mesh& PrimitiveMeshData(PrimitiveMesh kind) {
  // Function statics: built on first use, once, even with several threads asking.
  switch (kind) {
    case PrimitiveMesh::Box: {
      static const Mesh box = BuildBox();
      return box;
    }
    case PrimitiveMesh::Sphere: {
      static const Mesh sphere = BuildSphere();
      return sphere;
    }
    case PrimitiveMesh::Capsule: {
      static const Mesh capsule = BuildCapsule();
      return capsule;
    }
    case PrimitiveMesh::Cylinder: {
      static const Mesh cylinder = BuildCylinder();
      return cylinder;
    }
    case PrimitiveMesh::Plane: {
      static const Mesh plane = BuildPlane();
      return plane;
    }
    case PrimitiveMesh::Custom:
      break;
  }
  static const Mesh empty;
  return empty;
}

}  // namespace lw
