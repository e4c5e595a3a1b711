#pragma once
// The debug-draw sink: lines, triangles, wire boxes and spheres and text in the world, kept for
// one frame. Subsystems and behaviours add to it during the frame; feeders (the navigation mesh,
// the physics colliders, the wheels) are asked in the Draw hook for the kinds that are switched
// on; the window draws the lot over the screen cameras' picture, and EndFrame empties it.
// Headless nothing is switched on and nothing is kept.
//
// Add it once per engine, before the window's drawing (which reads it in its own Draw hook).

#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lw {

class DebugDraw final : public Subsystem {
 public:
  // The kinds, one bit each, switched on and off by the developer overlay.
  enum Kind : uint32_t {
    kNavMesh = 1u << 0,
    kNavPaths = 1u << 1,
    kColliders = 1u << 2,
    kContacts = 1u << 3,
    kWheels = 1u << 4,
    kOther = 1u << 5,  // what games and tests add of their own
  };
  static constexpr int kKindCount = 6;
  static const char* KindName(int index);  // "navigation mesh", ...; "" out of range

  struct Vertex {
    float x, y, z;
    float r, g, b, a;
  };
  struct Label {
    Vec3 position;
    std::string text;
    Color color;
  };

  static DebugDraw* Of(Engine& engine) { return engine.GetSubsystem<DebugDraw>(); }

  uint32_t enabledKinds() const { return enabled_; }
  bool IsOn(uint32_t kind) const { return (enabled_ & kind) != 0; }
  void SetOn(uint32_t kind, bool on) { enabled_ = on ? (enabled_ | kind) : (enabled_ & ~kind); }
  void Toggle(uint32_t kind) { enabled_ ^= kind; }

  // A feeder is asked once a frame, in Draw, while one of its kinds is on.
  using Feeder = std::function<void(DebugDraw&)>;
  void AddFeeder(uint32_t kinds, Feeder feeder);

  // Each takes the kind it belongs to and is dropped when that kind is off.
  void Line(const Vec3& a, const Vec3& b, const Color& color, uint32_t kind = kOther);
  void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Color& color, uint32_t kind = kOther);
  void Box(const Vec3& centre, const Vec3& size, const Quat& rotation, const Color& color, uint32_t kind = kOther);
  void Sphere(const Vec3& centre, double radius, const Color& color, uint32_t kind = kOther);
  void Text(const Vec3& position, std::string text, const Color& color, uint32_t kind = kOther);

  // Two vertices a line, three a triangle; what the window draws this frame.
  const std::vector<Vertex>& lines() const { return lines_; }
  const std::vector<Vertex>& triangles() const { return triangles_; }
  const std::vector<Label>& labels() const { return labels_; }
  bool empty() const { return lines_.empty() && triangles_.empty() && labels_.empty(); }
  void Clear();

  // ---- Subsystem ----
  void Draw() override;
  void EndFrame() override { Clear(); }

 private:
  void Push(std::vector<Vertex>& to, const Vec3& p, const Color& c);
  uint32_t enabled_ = 0;
  std::vector<std::pair<uint32_t, Feeder>> feeders_;
  std::vector<Vertex> lines_;
  std::vector<Vertex> triangles_;
  std::vector<Label> labels_;
};

}  // namespace lw
