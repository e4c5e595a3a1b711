#pragma once
// The navigation mesh: the walkable surface of a scene, built with Recast from the scene's
// static colliders, searched with Detour. Detour's types stay out of this header.
//
// What goes in: every enabled collider of an active object with no rigid body above it (boxes,
// capsules and spheres as boxes, meshes as their triangles), not a trigger, on a layer of
// `walkableLayers`, and inside `bounds` when those are set. Dynamic and kinematic bodies,
// triggers and hidden objects stay out: the mesh is built once, when the scene finishes
// building, and never changes afterwards (obstacles do not carve it; agents steer round them).
//
// Areas: each layer maps to an area index 0..15 (`layerAreas`, default 0, "walkable"); a polygon
// of area k answers to the area mask bit 1 << k, so the walkable area is mask 1. A negative entry
// leaves the layer out.
//
// Queries take world positions in double precision (Detour works in floats). Non-finite input
// finds nothing and logs once per mesh and reason.

#include "platform/core/bounds.h"
#include "platform/core/log.h"
#include "platform/core/math.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lw {

constexpr int kNavAreaCount = 16;
constexpr int kNavWalkableArea = 0;
constexpr int kNavAllAreas = -1;  // every area bit set

// How one scene's mesh is built. The agent's size is what the mesh is eroded and filtered by:
// a wall keeps the surface agentRadius away, a ceiling lower than agentHeight blocks, steps up to
// agentClimb and slopes up to agentSlope degrees are walked.
struct NavMeshBuildSettings {
  double agentRadius = 0.4;
  double agentHeight = 1.8;
  double agentClimb = 0.4;
  double agentSlope = 45;
  // Voxel sizes; 0 picks them from the agent (cell = radius / 2, height = cell / 2).
  double cellSize = 0;
  double cellHeight = 0;
  uint32_t walkableLayers = ~(1u << 2);  // every layer but 2 ("ignore ray casts", the sea)
  std::array<int, 32> layerAreas{};      // area index per layer (see the header comment)
  std::optional<Bounds> bounds;          // only geometry inside this box counts
  int maxAgents = 512;                   // agents and obstacles of the scene's crowd
};

// What goes into a build, world coordinates: triangles with an area index each, and the solid
// boxes the box, capsule and sphere colliders make. Recast rasterises surfaces only, so the boxes
// are also filled in column by column: the inside of a building is solid, not a room as high as
// the building with a floor an agent could stand on.
struct NavMeshInput {
  struct Solid {
    Vec3 centre{0, 0, 0};
    Vec3 axes[3];  // from the centre to the middle of three faces
    int area = 0;
    // Its faces lie along the world's axes: it is filled in as a block of cells and has no
    // triangles of its own (most of a city is built so; turned boxes also get their triangles).
    bool aligned = false;
  };
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<int> indices;     // three per triangle
  std::vector<unsigned char> areas;  // one per triangle
  std::vector<Solid> solids;
  void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int area);
  size_t triangleCount() const { return areas.size(); }
};

struct NavMeshHit {
  Vec3 position{0, 0, 0};  // the point on the mesh; infinite when nothing was found
  double distance = 0;     // from the point asked about
  int mask = 0;            // the area bit of the polygon found
  bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
  std::vector<Vec3> corners;  // start, turns, end
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
  double Length() const;
};

struct NavMeshTriangulation {
  std::vector<Vec3> vertices;
  std::vector<int> indices;  // three per triangle
  std::vector<int> areas;    // one per triangle
};

namespace nav_detail {
struct BuiltMesh;  // Detour's mesh and what was built with it (navigation_internal.h)
struct Query;
}  // namespace nav_detail

// One scene's mesh with its own query object. The built mesh itself is immutable and may be
// shared between scenes and engines through the cache.
class NavMesh {
 public:
  NavMesh(std::shared_ptr<const nav_detail::BuiltMesh> mesh, Log& log);
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // The nearest point of the mesh within maxDistance (straight-line distance) of sourcePosition,
  // on a polygon whose area bit is in areaMask. False, with hit.position infinite, when none.
  bool SamplePosition(const Vec3& sourcePosition, NavMeshHit& hit, double maxDistance, int areaMask) const;
  // A path from the mesh point nearest `from` to the one nearest `to` (within a few agent sizes
  // of each). Unreachable targets give the path to the nearest reachable point, PathPartial;
  // points off the mesh give PathInvalid and false.
  bool CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path) const;
  // Every polygon of the mesh as triangles.
  NavMeshTriangulation CalculateTriangulation() const;

  const NavMeshBuildSettings& settings() const;
  Bounds bounds() const;  // of the mesh's polygons
  int polygonCount() const;
  uint64_t key() const;  // the cache key: a hash of the input triangles and the settings

  const nav_detail::BuiltMesh& built() const { return *mesh_; }
  const std::shared_ptr<const nav_detail::BuiltMesh>& shared() const { return mesh_; }

 private:
  std::shared_ptr<const nav_detail::BuiltMesh> mesh_;
  std::unique_ptr<nav_detail::Query> query_;
  Log& log_;
  mutable WarnOnce warned_;
};

}  // namespace lw
