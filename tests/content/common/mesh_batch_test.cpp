// Merged greybox meshes: every shape's faces point outwards (the window culls back faces), the
// shapes keep their volume wherever they are turned, and a batch becomes a collider mesh.

#include "content/common/mesh_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace lw::test {
namespace {

using content::MeshBatch;

// Signed volume by the divergence theorem: positive only when every triangle faces outwards.
// Open shapes (a gable has no bottom) count right when the opening lies in a plane through the
// origin.
double SignedVolume(const Mesh& m) {
  double v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
    v += math::Dot(m.vertices[m.indices[i]],
                   math::Cross(m.vertices[m.indices[i + 1]], m.vertices[m.indices[i + 2]])) /
         6;
  return v;
}

// Every triangle faces the way its vertices' normals say.
bool NormalsAgree(const Mesh& m) {
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
    const Vec3 n = math::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (math::Dot(n, m.normals[a] + m.normals[b] + m.normals[c]) <= 0) return false;
  }
  return true;
}

double PolygonArea(int sides, double r) {
  return sides / 2.0 * r * r * std::sin(2 * kPi / sides);
}

TEST(MeshBatch, ShapesFaceOutwardsAndKeepTheirVolumeWhereverTheyAreTurned) {
  const Quat tilted = math::Euler(25, 40, -10);
  struct Case {
    std::string name;
    std::function<void(MeshBatch&)> add;
    double volume;
    size_t triangles;
  };
  const Case cases[] = {
      {"box",
       [](MeshBatch& b) {
         b.AddBox({0, 0, 0}, {2, 3, 4});
       },
       24, 12},
      {"turned box",
       [&](MeshBatch& b) {
         b.AddBox({0, 0, 0}, {2, 3, 4}, tilted);
       },
       24, 12},
      {"yawed box off the origin",
       [](MeshBatch& b) {
         b.AddBox({5, 1, -7}, {2, 3, 4}, 30.0);
       },
       24, 12},
      {"octagonal cylinder",
       [](MeshBatch& b) {
         b.AddCylinder({0, 0, 0}, 1.5, 1.5, 2, 8);
       },
       PolygonArea(8, 1.5) * 2, 8 * 2 + 2 * 8},
      {"lying cylinder",
       [&](MeshBatch& b) {
         b.AddCylinder({1, 2, 3}, 0.5, 0.5, 4, 12, tilted);
       },
       PolygonArea(12, 0.5) * 4, 12 * 2 + 2 * 12},
      {"cone",
       [](MeshBatch& b) {
         b.AddCylinder({0, 0, 0}, 2, 0, 3, 16);
       },
       PolygonArea(16, 2) * 3 / 3, 16 + 16},
      {"gable",
       [](MeshBatch& b) {
         b.AddGable({0, 0, 0}, 10, 30, 3, 90);
       },
       10 * 3 / 2.0 * 30, 2 * 2 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBatch batch;
    c.add(batch);
    EXPECT_EQ(batch.triangles(), c.triangles);
    EXPECT_NEAR(SignedVolume(*batch.mesh()), c.volume, 1e-9 * c.volume);
    EXPECT_TRUE(NormalsAgree(*batch.mesh()));
  }
}

TEST(MeshBatch, FlatQuadsFaceUpWhicheverWayTheirCornersGoAndBecomeColliderTriangles) {
  MeshBatch batch;
  batch.AddFlat({0, 0, 0}, {4, 0, 0}, {4, 0, 2}, {0, 0, 2});
  batch.AddFlat({10, 0, 0}, {10, 0, 2}, {14, 0, 2}, {14, 0, 0});
  ASSERT_EQ(batch.triangles(), 4u);
  const Mesh& m = *batch.mesh();
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const Vec3 n = math::Cross(m.vertices[m.indices[i + 1]] - m.vertices[m.indices[i]],
                               m.vertices[m.indices[i + 2]] - m.vertices[m.indices[i]]);
    EXPECT_GT(n.y, 0) << "triangle " << i / 3;
  }
  const auto tri = batch.ToTriangleMesh();
  EXPECT_EQ(tri->vertices, m.vertices);
  ASSERT_EQ(tri->indices.size(), m.indices.size());
  for (size_t i = 0; i < m.indices.size(); ++i) EXPECT_EQ(tri->indices[i], static_cast<int>(m.indices[i]));
}

}  // namespace
}  // namespace lw::test
