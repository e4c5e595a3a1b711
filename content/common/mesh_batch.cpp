/*
 * Collects boxes, prisms, roofs and flat pieces into one indexed mesh. The public Add methods work
 * out corners and outward directions, Vertex stores them, and Triangle fixes the winding and drops
 * faces without area, so callers need not care about corner direction. A renderer is handed the
 * batch's own mesh, not a copy, whereas ToTriangleMesh makes a separate one.
 */
#include "content/common/mesh_batch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lw::content {

MeshBatch::MeshBatch() : mesh_(std::make_shared<Mesh>()) {}

// Positions and normals grow together, so one index serves both arrays. Equal points are not
// merged, which lets neighbouring faces keep different normals at a shared corner.
uint32_t MeshBatch::Vertex(const Vec3& p, const Vec3& n) {
  mesh_->vertices.push_back(p);
  mesh_->normals.push_back(math::Normalized(n));
  return static_cast<uint32_t>(mesh_->vertices.size() - 1);
}

// The indices must come from Vertex. Swapping two corners reverses the winding when the cross
// product points away from outward. A dropped triangle leaves its vertices in the mesh, unused.
void MeshBatch::Triangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward) {
  const auto& v = mesh_->vertices;
  const Vec3 n = math::Cross(v[b] - v[a], v[c] - v[a]);
  if (math::SqrMagnitude(n) < 1e-18) return;  // no area (a cone's tip)
  if (math::Dot(n, outward) < 0) std::swap(b, c);
  mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
}

// The corners must run in order round the quad, since it is split along the diagonal from p[0] to
// p[2].
void MeshBatch::Quad(const Vec3 (&p)[4], const Vec3& normal) {
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = Vertex(p[i], normal);
  Triangle(k[0], k[1], k[2], normal);
  Triangle(k[0], k[2], k[3], normal);
}

void MeshBatch::AddBox(const Vec3& centre, const Vec3& size, const Quat& rotation) {
  const Vec3 h = size * 0.5;
  // Each face: its normal axis and the two axes across it.
  const Vec3 axes[3] = {kVecRight, kVecUp, kVecForward};
  // For a = 0 the normal is along x, and u and w are y and z. The six faces give 24 vertices and
  // 12 triangles. Corners are rotated before the centre is added, so the box turns about its own
  // centre.
  for (int a = 0; a < 3; ++a) {
    const Vec3 u = axes[(a + 1) % 3], w = axes[(a + 2) % 3];
    const double hu = h[(a + 1) % 3], hw = h[(a + 2) % 3];
    for (double side : {-1.0, 1.0}) {
      const Vec3 n = axes[a] * side;
      const Vec3 c = n * h[a];
      const Vec3 local[4] = {c - u * hu - w * hw, c + u * hu - w * hw, c + u * hu + w * hw,
                             c - u * hu + w * hw};
      Vec3 p[4];
      for (int i = 0; i < 4; ++i) p[i] = centre + math::Rotate(rotation, local[i]);
      Quad(p, math::Rotate(rotation, n));
    }
  }
}

void MeshBatch::AddCylinder(const Vec3& base, double radiusBottom, double radiusTop, double height, int sides,
                            const Quat& rotation, bool caps) {
  // Out-of-range counts are pulled in: 2 becomes 3 and 100 becomes 64.
  sides = std::clamp(sides, 3, 64);
  const Vec3 axis = math::Rotate(rotation, kVecUp);
  const Vec3 top = base + axis * height;
  // The side's normals lean with the slope of a cone.
  const double lean = height > 0 ? (radiusBottom - radiusTop) / height : 0;
  // Unit direction to corner j, starting at local +z. At j = sides it comes back to the start,
  // which closes the ring.
  auto around = [&](int j) {
    const double t = 2 * kPi * j / sides;
    return math::Rotate(rotation, Vec3{std::sin(t), 0, std::cos(t)});
  };
  for (int j = 0; j < sides; ++j) {
    const Vec3 d0 = around(j), d1 = around(j + 1);
    // With radii 1 and 0 and height 2, lean is 0.5. The side runs along -d + 2 axis, and its dot
    // product with d + 0.5 axis is -1 + 1 = 0, so the normal is square to the slope.
    const Vec3 n0 = d0 + axis * lean, n1 = d1 + axis * lean;
    const uint32_t a = Vertex(base + d0 * radiusBottom, n0), b = Vertex(base + d1 * radiusBottom, n1);
    const uint32_t c = Vertex(top + d1 * radiusTop, n1), d = Vertex(top + d0 * radiusTop, n0);
    const Vec3 out = around(j) + around(j + 1);
    Triangle(a, b, c, out);
    // With a zero top radius c and d coincide, so this triangle is dropped and each side is a
    // single triangle.
    Triangle(a, c, d, out);
  }
  if (!caps) return;
  for (const auto& [centre, radius, n] :
       {std::tuple{base, radiusBottom, -axis}, std::tuple{top, radiusTop, axis}}) {
    if (radius <= 0) continue;
    // Caps get their own vertices with the axis as normal, so the rim stays a hard edge.
    const uint32_t mid = Vertex(centre, n);
    for (int j = 0; j < sides; ++j) {
      const uint32_t a = Vertex(centre + around(j) * radius, n),
                     b = Vertex(centre + around(j + 1) * radius, n);
      Triangle(mid, a, b, n);
    }
  }
}

void MeshBatch::AddGable(const Vec3& baseCentre, double width, double depth, double rise, double yaw) {
  const Quat r = math::Euler(0, yaw, 0);
  const double hw = width / 2, hd = depth / 2;
  auto at = [&](double x, double y, double z) { return baseCentre + math::Rotate(r, Vec3{x, y, z}); };
  // The two slopes.
  for (double side : {-1.0, 1.0}) {
    // For width 4 and rise 1 the right slope runs along (-2, 1) and its normal along (1, 2), whose
    // dot product is 0.
    const Vec3 n = math::Rotate(r, math::Normalized(Vec3{side * rise, hw, 0}));
    const Vec3 p[4] = {at(side * hw, 0, -hd), at(side * hw, 0, hd), at(0, rise, hd), at(0, rise, -hd)};
    Quad(p, n);
  }
  // The gable ends.
  for (double end : {-1.0, 1.0}) {
    const Vec3 n = math::Rotate(r, Vec3{0, 0, end});
    const uint32_t a = Vertex(at(-hw, 0, end * hd), n), b = Vertex(at(hw, 0, end * hd), n),
                   c = Vertex(at(0, rise, end * hd), n);
    Triangle(a, b, c, n);
  }
}

void MeshBatch::AddFlat(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 p[4] = {a, b, c, d};
  Quad(p, kVecUp);
}

// Vertex order is kept, so the indices stay valid. Shapes added to the batch later do not reach
// this copy.
std::shared_ptr<TriangleMesh> MeshBatch::ToTriangleMesh() const {
  auto out = std::make_shared<TriangleMesh>();
  out->vertices = mesh_->vertices;
  out->indices.reserve(mesh_->indices.size());
  for (uint32_t i : mesh_->indices) out->indices.push_back(static_cast<int>(i));
  return out;
}

MeshRenderer* AddBatchRenderer(Scene& s, const char* name, const MeshBatch& batch, Color color,
                               GameObject& parent, const char* texture, bool castShadows) {
  // Tested before the object is created, so an empty batch leaves no stray object in the scene.
  if (batch.empty()) return nullptr;
  auto& r = s.CreateObject(name, &parent).AddComponent<MeshRenderer>();
  r.mesh = PrimitiveMesh::Custom;
  r.customMesh = batch.mesh();
  r.material.color = color;
  r.material.texture = texture;
  r.castShadows = castShadows;
  return &r;
}

}  // namespace lw::content
