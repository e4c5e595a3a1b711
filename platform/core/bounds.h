#pragma once
// Axis-aligned boxes in world space: renderer and collider bounds, view-volume tests.

#include "platform/core/math.h"

namespace lw {

// An axis-aligned box in world space. Contains and Intersects include the faces. Points or
// boxes with a non-finite coordinate are ignored by Encapsulate (there is no log at this
// level: the callers that can meet bad data check it).
struct Bounds {
  Vec3 center{0, 0, 0};
  Vec3 extents{0, 0, 0};  // half sizes
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0; }
  static Bounds FromMinMax(const Vec3& min, const Vec3& max);
  void SetMinMax(const Vec3& min, const Vec3& max) { *this = FromMinMax(min, max); }
  void Encapsulate(const Vec3& p);
  void Encapsulate(const Bounds& b);
  bool Contains(const Vec3& p) const;
  bool Intersects(const Bounds& o) const;
  // The eight corners through the matrix, wrapped in an axis-aligned box.
  Bounds Transformed(const Mat4& m) const;
};

}  // namespace lw
