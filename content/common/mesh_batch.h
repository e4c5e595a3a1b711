#pragma once
// Many static greybox shapes of one material merged into one mesh, so one renderer draws them
// all: a yard of containers of one colour, every fence post of a district, every lamp head.
// Shapes are given in world units round the batch's object (its transform is left at identity,
// so textures, which map by object-space position in world units, run on across the shapes).
// Faces are wound as the renderer wants them: Cross(b - a, c - a) points out of the shape.

#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/scene.h"

#include <memory>

namespace lw::content {

class MeshBatch {
 public:
  MeshBatch();

  // A box of full size `size` round `centre`, turned by `rotation` (or `yaw` degrees about +y).
  void AddBox(const Vec3& centre, const Vec3& size, const Quat& rotation);
  void AddBox(const Vec3& centre, const Vec3& size, double yaw = 0) {
    AddBox(centre, size, math::Euler(0, yaw, 0));
  }
  // A prism of `sides` sides (3..64) round the axis from `base` along the rotation's +y, `height`
  // long, its radius going from `radiusBottom` to `radiusTop` (0 makes a cone); a low-poly
  // cylinder. `caps` closes both ends.
  void AddCylinder(const Vec3& base, double radiusBottom, double radiusTop, double height, int sides,
                   const Quat& rotation = kQuatIdentity, bool caps = true);
  // A gable roof: a triangular prism on a `width` x `depth` footprint centred on `baseCentre`, its
  // ridge `rise` above the footprint and running along the footprint's depth (local z), turned
  // by `yaw` degrees about +y. No bottom face.
  void AddGable(const Vec3& baseCentre, double width, double depth, double rise, double yaw);
  // A flat quadrilateral facing up, corners in order round it (either way).
  void AddFlat(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

  bool empty() const { return mesh_->indices.empty(); }
  size_t triangles() const { return mesh_->indices.size() / 3; }
  std::shared_ptr<const Mesh> mesh() const { return mesh_; }
  // The same triangles for a static MeshCollider.
  std::shared_ptr<TriangleMesh> ToTriangleMesh() const;

 private:
  uint32_t Vertex(const Vec3& p, const Vec3& n);
  // One triangle, turned so that its front faces along `outward`.
  void Triangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward);
  void Quad(const Vec3 (&p)[4], const Vec3& normal);

  std::shared_ptr<Mesh> mesh_;
};

// A new object under `parent` drawing the batch in one colour (nothing when the batch is empty:
// returns null). The renderer is a custom mesh; `texture` is a procedural texture id or "".
MeshRenderer* AddBatchRenderer(Scene& s, const char* name, const MeshBatch& batch, Color color,
                               GameObject& parent, const char* texture = "", bool castShadows = true);

}  // namespace lw::content
