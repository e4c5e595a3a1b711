/*
 * Reduces each debug shape to coloured vertices in flat lists, with text kept as labels beside
 * them. Box and Sphere build on Line, so their edges land in the line list. Draw runs the feeders
 * whose mask overlaps the enabled kinds, and these add through the same methods, which drop
 * whatever belongs to a kind that is off.
 */
#include "platform/render/debug_draw.h"

#include <cmath>

namespace lw {

const char* DebugDraw::KindName(int index) {
  // The order follows the bits of Kind: index 2 names 1u << 2, the colliders.
  static const char* const kNames[kKindCount] = {"navigation mesh", "agents' paths", "colliders",
                                                 "contacts",        "wheels",        "other"};
  return index >= 0 && index < kKindCount ? kNames[index] : "";
}

void DebugDraw::AddFeeder(uint32_t kinds, Feeder feeder) {
  // An empty std::function would throw when Draw called it.
  if (feeder) feeders_.emplace_back(kinds, std::move(feeder));
}

void DebugDraw::Push(std::vector<Vertex>& to, const Vec3& p, const Color& c) {
  to.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), c.r, c.g, c.b, c.a});
}

void DebugDraw::Line(const Vec3& a, const Vec3& b, const Color& color, uint32_t kind) {
  if (!IsOn(kind)) return;
  Push(lines_, a, color);
  Push(lines_, b, color);
}

void DebugDraw::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Color& color, uint32_t kind) {
  if (!IsOn(kind)) return;
  Push(triangles_, a, color);
  Push(triangles_, b, color);
  Push(triangles_, c, color);
}

void DebugDraw::Box(const Vec3& centre, const Vec3& size, const Quat& rotation, const Color& color, uint32_t kind) {
  if (!IsOn(kind)) return;
  Vec3 c[8];
  const Vec3 h = size * 0.5;
  for (int i = 0; i < 8; ++i)
    c[i] = centre + math::Rotate(rotation, Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
  // Bits 0, 1 and 2 of a corner's index pick the sign of x, y and z, so the ends of an edge differ
  // in one bit: 1 and 5 differ by 4 and run along z.
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges) Line(c[e[0]], c[e[1]], color, kind);
}

void DebugDraw::Sphere(const Vec3& centre, double radius, const Color& color, uint32_t kind) {
  // A NaN or infinite radius would put non-finite vertices into the list.
  if (!IsOn(kind) || !std::isfinite(radius)) return;
  constexpr int kSegments = 16;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < kSegments; ++i) {
      const double a0 = 2 * M_PI * i / kSegments, a1 = 2 * M_PI * (i + 1) / kSegments;
      auto at = [&](double a) {
        const double u = std::cos(a) * radius, v = std::sin(a) * radius;
        return centre + (axis == 0 ? Vec3(0, u, v) : axis == 1 ? Vec3(u, 0, v) : Vec3(u, v, 0));
      };
      Line(at(a0), at(a1), color, kind);
    }
}

void DebugDraw::Text(const Vec3& position, std::string text, const Color& color, uint32_t kind) {
  if (!IsOn(kind)) return;
  labels_.push_back({position, std::move(text), color});
}

void DebugDraw::Clear() {
  lines_.clear();
  triangles_.clear();
  labels_.clear();
}

void DebugDraw::Draw() {
  if (enabled_ == 0) return;
  for (auto& [kinds, feed] : feeders_)
    if (enabled_ & kinds) feed(*this);
}

}  // namespace lw
