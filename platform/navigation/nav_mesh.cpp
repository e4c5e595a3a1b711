/*
 * Turns a scene's static colliders into a single-tile Detour navigation mesh and answers
 * nearest-point and path queries on it. CollectStaticGeometry gathers triangles and solid boxes,
 * NavMeshKey hashes them together with the settings, and BuildMesh runs them through Recast into
 * tile bytes that Wrap loads into Detour. The same bytes travel through a cache file by way of
 * EncodeCacheFile, DecodeCacheFile and MeshFromTileData, and TileIsSound checks them before Detour
 * reads them. The build divides by cell sizes and shifts by area numbers, so settings must go
 * through Resolved first. NavMesh shares the finished mesh but owns its query object, which its
 * const methods use as scratch space.
 */
#include "platform/navigation/navigation_internal.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lw {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Bounds both the polygon corridor and the corner list in CalculatePath, which live on the stack.
// A longer corridor is cut off here and the path comes back as partial.
constexpr int kMaxPathPolys = 1024;
// Size of the node pool a Detour search may use. A search that runs out ends with the best route
// found so far, which CalculatePath reports as partial.
constexpr int kQueryNodes = 4096;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A polygon carries one flag bit for its area, in 16 bits. The mask is cut to the same width: -1
// becomes 0xFFFF and matches all sixteen areas, 5 matches areas 0 and 2.
unsigned short FlagsOf(int areaMask) { return static_cast<unsigned short>(areaMask & 0xFFFF); }

// How far from a point its nearest polygon may be for a path to start or end there.
void PlacementExtents(const NavMeshBuildSettings& s, float out[3]) {
  // These are half sizes of the search box. A radius of 0.4 gives 1.6 sideways, and a height of
  // 1.8 gives the minimum of 2 up and down.
  out[0] = out[2] = static_cast<float>(std::max(4 * s.agentRadius, 1.0));
  out[1] = static_cast<float>(std::max(s.agentHeight, 2.0));
}

double Positive(double v, double fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

}  // namespace

// Triangles don't share vertices: each call adds three, so the second triangle gets indices 3, 4
// and 5. The order of a, b and c is kept, and it matters, because BuildMesh tells a floor from a
// ceiling by the winding. The area is narrowed to a byte.
void NavMeshInput::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int area) {
  const int base = static_cast<int>(vertices.size() / 3);
  for (const Vec3* v : {&a, &b, &c}) {
    vertices.push_back(static_cast<float>(v->x));
    vertices.push_back(static_cast<float>(v->y));
    vertices.push_back(static_cast<float>(v->z));
  }
  indices.insert(indices.end(), {base, base + 1, base + 2});
  areas.push_back(static_cast<unsigned char>(area));
}

// Sums the straight legs between neighbouring corners; a path with no corner or a single one has
// length 0.
double NavMeshPath::Length() const {
  double d = 0;
  for (size_t i = 1; i < corners.size(); ++i) d += math::Distance(corners[i - 1], corners[i]);
  return d;
}

namespace nav_detail {

// Works on a copy and forces the values into the ranges the build relies on. Bad agent values,
// areas and bounds are reported, while cell sizes and the agent count are adjusted silently. The
// radius is settled before the cell size, which may be derived from it.
NavMeshBuildSettings Resolved(const NavMeshBuildSettings& in, Log& log) {
  NavMeshBuildSettings s = in;
  auto fix = [&log](double& v, double fallback, const char* name) {
    if (std::isfinite(v) && v > 0) return;
    log.Warn("navigation mesh: {} {} is not a positive number; {} is used", name, v, fallback);
    v = fallback;
  };
  fix(s.agentRadius, 0.4, "agent radius");
  fix(s.agentHeight, 1.8, "agent height");
  if (!std::isfinite(s.agentClimb) || s.agentClimb < 0) {
    log.Warn("navigation mesh: agent climb {} is not usable; 0.4 is used", s.agentClimb);
    s.agentClimb = 0.4;
  }
  if (!std::isfinite(s.agentSlope) || s.agentSlope < 0 || s.agentSlope > 89) {
    log.Warn("navigation mesh: agent slope {} is outside 0..89 degrees; it is clamped", s.agentSlope);
    // A slope of 120 becomes 89, but NaN or infinity becomes 45. Staying below 90 keeps the cosine
    // used as the walkable limit above zero, so a vertical face can't pass as floor.
    s.agentSlope = std::isfinite(s.agentSlope) ? std::clamp(s.agentSlope, 0.0, 89.0) : 45.0;
  }
  // Zero, negative or non-finite cell sizes mean "derive it": a radius of 0.4 gives cells of 0.2,
  // and from those a cell height of 0.1. The clamp applies to the caller's own values too, so 0.01
  // becomes 0.05, and the cell height is derived from the clamped cell size.
  s.cellSize = Positive(s.cellSize, 0) > 0 ? s.cellSize : s.agentRadius / 2;
  s.cellSize = std::clamp(s.cellSize, 0.05, 2.0);
  s.cellHeight = Positive(s.cellHeight, 0) > 0 ? s.cellHeight : s.cellSize / 2;
  s.cellHeight = std::clamp(s.cellHeight, 0.02, 2.0);
  // Negative areas pass untouched, since they already mean that the layer is left out. Areas past
  // the end join them, because an area later becomes a bit position in a polygon's 16 flag bits.
  for (int& a : s.layerAreas)
    if (a >= kNavAreaCount) {
      log.Warn("navigation mesh: area {} is beyond the last area {}; the layer is left out", a,
               kNavAreaCount - 1);
      a = -1;
    }
  if (s.bounds && (!Finite(s.bounds->center) || !Finite(s.bounds->extents))) {
    log.Warn("navigation mesh: the build bounds are not finite; they are ignored");
    s.bounds.reset();
  }
  s.maxAgents = std::clamp(s.maxAgents, 1, 4096);
  return s;
}

namespace {

// Two triangles per face of a box given by its eight corners (bit 0: +x, bit 1: +y, bit 2: +z),
// each wound so that its normal points away from the box's middle.
void AddHull(NavMeshInput& out, const Vec3 (&c)[8], int area) {
  // Corners run around each face in a ring, so the triangles 0-1-2 and 0-2-3 of a ring cover it
  // without overlap.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  Vec3 mid(0, 0, 0);
  for (const Vec3& p : c) mid += p;
  mid /= 8.0;
  for (const auto& f : kFaces) {
    const Vec3 fc = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) / 4.0;
    // In an unmirrored box these rings wind inwards: the first one gives +y cross (+y+z) = +x on
    // the -x side, so it is flipped. A mirroring transform reverses that, which is why the
    // direction is measured against the box's middle instead of being fixed in the table.
    const bool flip = math::Dot(math::Cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]), fc - mid) < 0;
    if (!flip) {
      out.AddTriangle(c[f[0]], c[f[1]], c[f[2]], area);
      out.AddTriangle(c[f[0]], c[f[2]], c[f[3]], area);
    } else {
      out.AddTriangle(c[f[0]], c[f[2]], c[f[1]], area);
      out.AddTriangle(c[f[0]], c[f[3]], c[f[2]], area);
    }
  }
}

// Whether a vector lies along one of the world's axes (within float noise).
bool AlongAnAxis(const Vec3& v) {
  // The tolerance scales with the longest component, so tiny and huge boxes are judged alike. A
  // zero vector gives false, so a box without thickness counts as not aligned and gets hull
  // triangles in AddLocalBox.
  const double m = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  int small = 0;
  for (int i = 0; i < 3; ++i) small += std::abs(v[i]) <= 1e-9 * m;
  return m > 0 && small == 2;
}

// Returns false when the box was left out (not finite, or outside the build bounds).
bool AddLocalBox(NavMeshInput& out, const Transform& t, const Vec3& centre, const Vec3& size, int area,
                 const NavMeshBuildSettings& s) {
  Vec3 c[8];
  const Vec3 h = size * 0.5;
  for (int i = 0; i < 8; ++i)
    c[i] = t.TransformPoint(centre + Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
  Bounds box = Bounds::FromMinMax(c[0], c[0]);
  for (const Vec3& p : c) {
    // Both early exits come before anything is appended, so a box that is left out leaves the
    // output unchanged.
    if (!Finite(p)) return false;
    box.Encapsulate(p);
  }
  if (s.bounds && !box.Intersects(*s.bounds)) return false;
  NavMeshInput::Solid solid;
  solid.centre = t.TransformPoint(centre);
  solid.aligned = true;
  for (int i = 0; i < 3; ++i) {
    Vec3 offset(0, 0, 0);
    offset[i] = h[i];
    // Half-axes are taken as differences of transformed points, so rotation, scale and any shear
    // from parents are included. A box of size 2 under a scale of 3 gets half-axes of length 3,
    // and centre plus or minus an axis is the middle of a face.
    solid.axes[i] = t.TransformPoint(centre + offset) - solid.centre;
    solid.aligned = solid.aligned && AlongAnAxis(solid.axes[i]);
  }
  solid.area = area;
  out.solids.push_back(solid);
  // For a tilted box RasteriseSolids fills just the columns whose middle lies inside, so the hull
  // triangles add the cells that its sides merely graze. An aligned box needs none, as it fills
  // each cell it overlaps.
  if (!solid.aligned) AddHull(out, c, area);
  return true;
}

// Tests the triangle's bounding box, not the triangle itself, so a slanted one that passes close
// by a corner of the bounds may be kept. Without bounds everything is kept.
bool Overlaps(const NavMeshBuildSettings& s, const Vec3& a, const Vec3& b, const Vec3& c) {
  if (!s.bounds) return true;
  Bounds t = Bounds::FromMinMax(a, a);
  t.Encapsulate(b);
  t.Encapsulate(c);
  return t.Intersects(*s.bounds);
}

// The mesh is built before the scene's creation calls, when no behaviour counts as active yet:
// a body is there when its own flag says so.
bool HasBodyAbove(const GameObject& o) {
  // Starts at the object itself and climbs to the root. A collider under an enabled body can move
  // with it, so it must not be baked into a fixed mesh.
  for (const GameObject* p = &o; p; p = p->parent())
    for (const auto& comp : p->components())
      if (auto* rb = dynamic_cast<const Rigidbody*>(comp.get()); rb && rb->enabled()) return true;
  return false;
}

}  // namespace

// Filters by object first (active, layer, area), then by collider (enabled, no trigger, no body
// above). Geometry is appended in the order the scene visits its objects, and that order goes into
// NavMeshKey, so the same colliders visited differently give another key.
NavMeshInput CollectStaticGeometry(const Scene& scene, const NavMeshBuildSettings& s) {
  NavMeshInput out;
  scene.ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy() || o.isDying()) return;
    const int layer = o.layer();
    // The range test has to come first: a shift by a negative number or by 32 is undefined, and
    // the layer also indexes layerAreas below.
    if (layer < 0 || layer >= 32 || !(s.walkableLayers & (1u << layer))) return;
    const int area = s.layerAreas[static_cast<size_t>(layer)];
    if (area < 0) return;
    for (const auto& comp : o.components()) {
      auto* col = dynamic_cast<Collider*>(comp.get());
      if (!col || !col->enabled() || col->isTrigger || HasBodyAbove(o)) continue;
      const Transform& t = o.transform();
      switch (col->kind()) {
        case ColliderKind::Box:
          AddLocalBox(out, t, col->center, static_cast<BoxCollider*>(col)->size, area, s);
          break;
        case ColliderKind::Sphere: {
          // A sphere goes in as the cube around it: a radius of 0.5 gives a cube of side 1 with a
          // flat top. The absolute value accepts negative radii.
          const double d = 2 * std::abs(static_cast<SphereCollider*>(col)->radius);
          AddLocalBox(out, t, col->center, Vec3(d, d, d), area, s);
          break;
        }
        case ColliderKind::Capsule: {
          const auto* cap = static_cast<CapsuleCollider*>(col);
          // A capsule goes in as its surrounding box, never shorter than it is wide: radius 0.5
          // and height 2 give 1 x 2 x 1 along y, while height 0.6 gives a cube of side 1. A
          // direction outside 0..2 is read as y.
          const double d = 2 * std::abs(cap->radius), len = std::max(std::abs(cap->height), d);
          Vec3 size(d, d, d);
          const int axis = cap->direction >= 0 && cap->direction <= 2 ? cap->direction : 1;
          size[axis] = len;
          AddLocalBox(out, t, col->center, size, area, s);
          break;
        }
        case ColliderKind::Mesh: {
          const auto& mesh = static_cast<MeshCollider*>(col)->mesh;
          if (!mesh) break;
          const Vec3 scale = t.lossyScale();
          // An odd number of negative scale axes turns the winding over, which would make floors
          // look like ceilings to the slope test. Swapping two corners puts it right. Scale (-1,
          // 1, 1) needs the swap; (-1, 1, -1) amounts to a half turn and doesn't.
          const bool mirrored = scale.x * scale.y * scale.z < 0;
          const int nv = static_cast<int>(mesh->vertices.size());
          // One or two indices left over at the end are ignored, and a triangle with an index out
          // of range is skipped by itself without giving up the mesh.
          for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            const int a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
            if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
            const Vec3 pa = t.TransformPoint(mesh->vertices[static_cast<size_t>(a)]);
            const Vec3 pb = t.TransformPoint(mesh->vertices[static_cast<size_t>(b)]);
            const Vec3 pc = t.TransformPoint(mesh->vertices[static_cast<size_t>(c)]);
            if (!Finite(pa) || !Finite(pb) || !Finite(pc) || !Overlaps(s, pa, pb, pc)) continue;
            if (mirrored)
              out.AddTriangle(pa, pc, pb, area);
            else
              out.AddTriangle(pa, pb, pc, area);
          }
          break;
        }
      }
    }
  });
  return out;
}

// Hashes the geometry and the settings BuildMesh works from, byte by byte. DecodeCacheFile accepts
// a file by this key, so a new setting that shapes the mesh must be added here or an outdated mesh
// would be loaded. The agent limit is absent because it doesn't affect the build.
uint64_t NavMeshKey(const NavMeshInput& input, const NavMeshBuildSettings& s) {
  uint64_t h = 1469598103934665603ull;
  auto bytes = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  };
  auto num = [&bytes](double v) { bytes(&v, sizeof v); };
  bytes(input.vertices.data(), input.vertices.size() * sizeof(float));
  bytes(input.indices.data(), input.indices.size() * sizeof(int));
  bytes(input.areas.data(), input.areas.size());
  // Solids are hashed member by member, since hashing the whole struct could take in padding bytes
  // of arbitrary content. The aligned flag is left out because it follows from the axes.
  for (const NavMeshInput::Solid& b : input.solids) {
    for (int i = 0; i < 3; ++i) num(b.centre[i]);
    for (const Vec3& a : b.axes)
      for (int i = 0; i < 3; ++i) num(a[i]);
    bytes(&b.area, sizeof b.area);
  }
  for (double v : {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight}) num(v);
  bytes(&s.walkableLayers, sizeof s.walkableLayers);
  bytes(s.layerAreas.data(), sizeof(int) * s.layerAreas.size());
  if (s.bounds) {
    for (int i = 0; i < 3; ++i) num(s.bounds->center[i]);
    for (int i = 0; i < 3; ++i) num(s.bounds->extents[i]);
  }
  return h;
}

namespace {

// Takes over data, which must come from Detour's allocator because the mesh will release it there.
// The settings and key are only stored alongside the mesh.
std::shared_ptr<BuiltMesh> Wrap(unsigned char* data, int size, const NavMeshBuildSettings& s, uint64_t key) {
  auto built = std::make_shared<BuiltMesh>();
  // The copy must be made before init: Detour keeps the buffer as its live tile and writes polygon
  // links into it. EncodeCacheFile needs the bytes as they were before that.
  built->tileData.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  built->mesh.reset(dtAllocNavMesh());
  if (!built->mesh || dtStatusFailed(built->mesh->init(data, size, DT_TILE_FREE_DATA))) {
    if (!built->mesh) dtFree(data);  // init takes the data over only when the mesh exists
    return nullptr;
  }
  const dtNavMesh& m = *built->mesh;
  const dtMeshTile* tile = m.getTile(0);
  if (!tile || !tile->header) return nullptr;
  built->bounds = Bounds::FromMinMax(FromDt(tile->header->bmin), FromDt(tile->header->bmax));
  built->polygons = tile->header->polyCount;
  built->settings = s;
  built->key = key;
  return built;
}

}  // namespace

namespace {

// Fills each solid box in: in every cell column whose middle it covers, one span from where the
// column enters the box to where it leaves it, walkable when the face it leaves by is.
void RasteriseSolids(rcContext* ctx, const NavMeshInput& in, const NavMeshBuildSettings& s, const rcConfig& cfg,
                     rcHeightfield& hf) {
  // Smallest upward part of a unit normal that still counts as walkable: 0.707 for a slope of 45
  // degrees.
  const double minUp = std::cos(s.agentSlope * M_PI / 180);
  for (const NavMeshInput::Solid& b : in.solids) {
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    double len2[3];
    for (int i = 0; i < 3; ++i) len2[i] = math::SqrMagnitude(b.axes[i]);
    // A box with a zero axis has no inside to fill, and its length is divided by further down. The
    // hull triangles that AddLocalBox gave it still stand for it.
    if (len2[0] <= 0 || len2[1] <= 0 || len2[2] <= 0) continue;
    for (int k = 0; k < 8; ++k) {
      const Vec3 p = b.centre + b.axes[0] * ((k & 1) ? 1.0 : -1.0) + b.axes[1] * ((k & 2) ? 1.0 : -1.0) +
                     b.axes[2] * ((k & 4) ? 1.0 : -1.0);
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    }
    if (b.aligned) {
      // Every cell the block overlaps, from its bottom to its top, as Recast rasterises a triangle;
      // the top is walkable when it faces up (an axis-aligned top is flat).
      const int ax0 = std::max(0, static_cast<int>(std::floor((lo[0] - cfg.bmin[0]) / cfg.cs)));
      // Ceil minus one leaves out a cell the box only touches. With cells of 0.5, a box from 0 to
      // 1 covers cells 0 and 1, and one reaching 1.2 covers cell 2 as well.
      const int ax1 = std::min(cfg.width - 1, static_cast<int>(std::ceil((hi[0] - cfg.bmin[0]) / cfg.cs)) - 1);
      const int az0 = std::max(0, static_cast<int>(std::floor((lo[2] - cfg.bmin[2]) / cfg.cs)));
      const int az1 = std::min(cfg.height - 1, static_cast<int>(std::ceil((hi[2] - cfg.bmin[2]) / cfg.cs)) - 1);
      const double bottom = (lo[1] - cfg.bmin[1]) / cfg.ch, top = (hi[1] - cfg.bmin[1]) / cfg.ch;
      // Blocks wholly below the grid or above the tallest span are dropped here; the clamps below
      // would otherwise squeeze them into its lowest or highest layer.
      if (top < 0 || bottom > RC_SPAN_MAX_HEIGHT) continue;
      const int smin = std::clamp(static_cast<int>(std::floor(bottom)), 0, RC_SPAN_MAX_HEIGHT - 1);
      // A span is at least one layer thick. A block from -0.5 to exactly 0 above the grid's floor
      // gets smin 0 and a rounded top of 0, which the clamp raises to 1.
      const int smax = std::clamp(static_cast<int>(std::ceil(top)), smin + 1, RC_SPAN_MAX_HEIGHT);
      const unsigned char area = static_cast<unsigned char>(b.area + 1);
      for (int z = az0; z <= az1; ++z)
        for (int x = ax0; x <= ax1; ++x)
          rcAddSpan(ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax), area,
                    cfg.walkableClimb);
      continue;
    }
    // Floor at both ends gives a generous range of cells; the test per column below decides which
    // of them the tilted box really covers.
    const int x0 = std::max(0, static_cast<int>(std::floor((lo[0] - cfg.bmin[0]) / cfg.cs)));
    const int x1 = std::min(cfg.width - 1, static_cast<int>(std::floor((hi[0] - cfg.bmin[0]) / cfg.cs)));
    const int z0 = std::max(0, static_cast<int>(std::floor((lo[2] - cfg.bmin[2]) / cfg.cs)));
    const int z1 = std::min(cfg.height - 1, static_cast<int>(std::floor((hi[2] - cfg.bmin[2]) / cfg.cs)));
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const double px = cfg.bmin[0] + (x + 0.5) * cfg.cs, pz = cfg.bmin[2] + (z + 0.5) * cfg.cs;
        // Clips the vertical line through the cell's middle against the box's three pairs of
        // faces. t0 and t1 are world heights, and each axis can only narrow them. An axis (0, 2,
        // 0) around y = 5 gives k = -10 and a squared length of 4, so the line is inside from 3 to
        // 7. topAxis remembers which axis set the upper end.
        double t0 = -1e30, t1 = 1e30;
        int topAxis = -1;
        bool topPositive = true, inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
          const Vec3& a = b.axes[i];
          // The column's point at height t has box coordinate (k + t a.y) / |a|^2 on this axis.
          const double k = (px - b.centre.x) * a.x - b.centre.y * a.y + (pz - b.centre.z) * a.z;
          // This axis is level, so its two faces are vertical and the height has no influence: the
          // column is between them or it isn't. Dividing by a.y here would blow up.
          if (std::abs(a.y) < 1e-9 * std::sqrt(len2[i])) {
            inside = std::abs(k) <= len2[i];
            continue;
          }
          double e0 = (-len2[i] - k) / a.y, e1 = (len2[i] - k) / a.y;
          const bool positiveTop = e1 > e0;  // leaving through the +a face
          if (!positiveTop) std::swap(e0, e1);
          t0 = std::max(t0, e0);
          if (e1 < t1) {
            t1 = e1;
            topAxis = i;
            topPositive = positiveTop;
          }
        }
        // The line may cross each pair of faces and still miss the box, in which case the entry
        // height isn't below the exit height.
        if (!inside || topAxis < 0 || t1 <= t0) continue;
        const double bottom = (t0 - cfg.bmin[1]) / cfg.ch, top = (t1 - cfg.bmin[1]) / cfg.ch;
        if (top < 0 || bottom > RC_SPAN_MAX_HEIGHT) continue;
        const int smin = std::clamp(static_cast<int>(std::floor(bottom)), 0, RC_SPAN_MAX_HEIGHT - 1);
        const int smax = std::clamp(static_cast<int>(std::ceil(top)), smin + 1, RC_SPAN_MAX_HEIGHT);
        const Vec3 n = b.axes[topAxis] * (topPositive ? 1.0 : -1.0) / std::sqrt(len2[topAxis]);
        // The face the column leaves by is the one an agent would stand on. When it is too steep
        // the span still goes in as unwalkable, so that it blocks. A 30 degree tilt gives 0.866,
        // which passes a 45 degree limit of 0.707.
        const unsigned char area = n.y > minUp ? static_cast<unsigned char>(b.area + 1) : RC_NULL_AREA;
        rcAddSpan(ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax), area,
                  cfg.walkableClimb);
      }
  }
}

}  // namespace

// Runs Recast's stages in order, each on the result of the one before, then packs the polygons
// into a Detour tile. A null return has been logged. The key isn't checked here, just passed on to
// the result.
std::shared_ptr<const BuiltMesh> BuildMesh(const NavMeshInput& in, const NavMeshBuildSettings& s, uint64_t key,
                                           Log& log) {
  const int nt = static_cast<int>(in.triangleCount());
  const int nv = static_cast<int>(in.vertices.size() / 3);
  if (nt == 0 && in.solids.empty()) {
    log.Warn("navigation mesh: the scene has no static colliders on walkable layers; no mesh");
    return nullptr;
  }
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = static_cast<float>(s.cellSize);
  cfg.ch = static_cast<float>(s.cellHeight);
  cfg.walkableSlopeAngle = static_cast<float>(s.agentSlope);
  // Rounding goes against the agent: height and radius up, climb down, so the mesh doesn't promise
  // room that isn't there. With a cell height of 0.125, height 1.8 becomes 15 layers and climb 0.4
  // becomes 3; with cells of 0.25, radius 0.4 becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12 / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Region sizes are in cells, so their real size follows the cell size. At 0.2, isolated patches
  // below 64 cells (2.56 square units) are dropped, and regions below 400 cells (16 square units)
  // are merged into neighbours where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = static_cast<float>(s.cellSize * 6);
  cfg.detailSampleMaxError = static_cast<float>(s.cellHeight);
  {
    // The grid spans the triangles and the solids together; aligned boxes have no triangles, so
    // leaving out either list could cut geometry off.
    Bounds all;
    bool any = false;
    auto take = [&](const Vec3& p) {
      if (!any) all = Bounds::FromMinMax(p, p);
      all.Encapsulate(p);
      any = true;
    };
    for (int v = 0; v < nv; ++v) take(FromDt(&in.vertices[static_cast<size_t>(v) * 3]));
    for (const NavMeshInput::Solid& b : in.solids)
      for (int k = 0; k < 8; ++k)
        take(b.centre + b.axes[0] * ((k & 1) ? 1.0 : -1.0) + b.axes[1] * ((k & 2) ? 1.0 : -1.0) +
             b.axes[2] * ((k & 4) ? 1.0 : -1.0));
    for (int i = 0; i < 3; ++i) {
      cfg.bmin[i] = static_cast<float>(all.min()[i]);
      cfg.bmax[i] = static_cast<float>(all.max()[i]);
    }
  }
  // Build bounds can only shrink the grid. Triangles reaching past them were kept whole when
  // collected and are clipped by the grid.
  if (s.bounds) {
    const Vec3 lo = s.bounds->min(), hi = s.bounds->max();
    for (int i = 0; i < 3; ++i) {
      cfg.bmin[i] = std::max(cfg.bmin[i], static_cast<float>(lo[i]));
      cfg.bmax[i] = std::min(cfg.bmax[i], static_cast<float>(hi[i]));
    }
  }
  // Room above the highest surface for an agent to stand on it.
  cfg.bmax[1] += static_cast<float>(s.agentHeight);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Bounds that miss the geometry give a size of zero or less and end here. The product is taken
  // in double because it could overflow an int; the limit equals 8000 x 8000 cells, or 1600 x 1600
  // units with cells of 0.2.
  if (cfg.width <= 0 || cfg.height <= 0 || static_cast<double>(cfg.width) * cfg.height > 64e6) {
    log.Error("navigation mesh: a grid of {} x {} cells is out of range; no mesh", cfg.width, cfg.height);
    return nullptr;
  }

  // Walkable triangles keep their area (+1: Recast's 0 is "not walkable"); the rest are solid.
  std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
  const double minUp = std::cos(s.agentSlope * M_PI / 180);
  for (int t = 0; t < nt; ++t) {
    const int* idx = &in.indices[static_cast<size_t>(t) * 3];
    const Vec3 a = FromDt(&in.vertices[static_cast<size_t>(idx[0]) * 3]);
    const Vec3 b = FromDt(&in.vertices[static_cast<size_t>(idx[1]) * 3]);
    const Vec3 c = FromDt(&in.vertices[static_cast<size_t>(idx[2]) * 3]);
    const Vec3 n = math::Cross(b - a, c - a);
    const double len = math::Magnitude(n);
    // The sign of n.y depends on the winding, so undersides come out negative and stay solid.
    // Triangles without an area have no normal and also keep the unwalkable mark.
    if (len > 0 && n.y / len > minUp) areas[static_cast<size_t>(t)] = static_cast<unsigned char>(in.areas[static_cast<size_t>(t)] + 1);
  }

  // Recast objects each have their own release function; the overloads let one deleter serve them
  // all, and the many early returns below free whatever was allocated.
  struct Freer {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
  };
  std::unique_ptr<rcHeightfield, Freer> solid(rcAllocHeightfield());
  std::unique_ptr<rcCompactHeightfield, Freer> chf(rcAllocCompactHeightfield());
  std::unique_ptr<rcContourSet, Freer> cset(rcAllocContourSet());
  std::unique_ptr<rcPolyMesh, Freer> pmesh(rcAllocPolyMesh());
  std::unique_ptr<rcPolyMeshDetail, Freer> dmesh(rcAllocPolyMeshDetail());
  auto fail = [&log](const char* step) {
    log.Error("navigation mesh: Recast failed at {}; no mesh", step);
    return nullptr;
  };
  if (!solid || !chf || !cset || !pmesh || !dmesh) return fail("allocation");
  if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("the height field");
  if (nt > 0 && !rcRasterizeTriangles(&ctx, in.vertices.data(), nv, in.indices.data(), areas.data(), nt, *solid,
                                      cfg.walkableClimb))
    return fail("rasterising");
  // Filling the boxes closes their insides. From the hull alone, the floor inside a large block
  // could pass as a room tall enough to walk in. This has to be done before the filters, which
  // judge the gaps between spans.
  RasteriseSolids(&ctx, in, s, cfg, *solid);
  // This filter can turn spans walkable, so it runs before the next two, which take the mark away
  // at ledges and under low ceilings.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return fail("the compact height field");
  // The compact field holds what the later stages need, so the large span field is released early
  // to lower peak memory.
  solid.reset();
  // Shrinks the walkable area by the agent's radius. Paths may then follow the very edge of the
  // mesh while the agent's body stays clear of the wall.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erosion");
  // Monotone partitioning: a fraction of the watershed's time (which needs a distance field too),
  // and a city's streets and pavements are rectangles that it cuts well.
  if (!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");
  if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return fail("contours");
  if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
  if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("the detail mesh");
  if (pmesh->npolys == 0) {
    log.Warn("navigation mesh: nothing walkable in the scene's static colliders; no mesh");
    return nullptr;
  }
  if (pmesh->nverts >= 0xFFFF) {
    log.Error("navigation mesh: {} vertices do not fit one tile; no mesh", pmesh->nverts);
    return nullptr;
  }
  std::vector<unsigned short> flags(static_cast<size_t>(pmesh->npolys));
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Goes back from Recast's numbering to areas starting at 0 and gives the polygon the matching
    // flag bit. Area 3 arrives as 4, is stored as 3 and gets flag 8, which is the bit FlagsOf
    // leaves in a query's filter.
    const int area = pmesh->areas[i] == RC_NULL_AREA ? 0 : pmesh->areas[i] - 1;
    pmesh->areas[i] = static_cast<unsigned char>(area);
    flags[static_cast<size_t>(i)] = static_cast<unsigned short>(1u << area);
  }

  // The parameters only point into pmesh, dmesh and flags, so these must stay alive until
  // dtCreateNavMeshData has copied them into its own block. Wrap then takes that block over.
  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = flags.data();
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  p.walkableHeight = static_cast<float>(s.agentHeight);
  p.walkableRadius = static_cast<float>(s.agentRadius);
  p.walkableClimb = static_cast<float>(s.agentClimb);
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) {
    log.Error("navigation mesh: Detour refused the polygons; no mesh");
    return nullptr;
  }
  auto built = Wrap(data, size, s, key);
  if (!built) log.Error("navigation mesh: Detour could not take its own tile; no mesh");
  return built;
}

namespace {

// Rounds up to a multiple of four, as Detour does for each section of a tile: 5 becomes 8, and 8
// stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Checks a tile's counts against its size and every index it holds, so that nothing Detour
// reads from it can point outside it. (A cache file passes its checksum first; this keeps a
// well-formed file of some other build from being trusted.)
bool TileIsSound(std::string_view data) {
  if (data.size() < sizeof(dtMeshHeader)) return false;
  // Copied out because the bytes may sit at any address, for instance right behind a file header,
  // and reading them in place could be misaligned.
  dtMeshHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
  const int counts[] = {h.vertCount, h.polyCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                        h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
  // Negative counts would turn into huge sizes when cast, and the upper limit keeps the section
  // sizes below from overflowing their sum.
  for (int c : counts)
    if (c < 0 || c > (1 << 24)) return false;
  // One detail mesh per polygon is required because the checks below, like CalculateTriangulation,
  // use the same index for both.
  if (h.polyCount < 1 || h.vertCount < 3 || h.detailMeshCount != h.polyCount || h.offMeshConCount != 0)
    return false;
  // The sections are listed in the order they lie in the tile, so the offsets below are sums of
  // the sizes before them. The total must match exactly, which keeps those reads inside the data.
  const size_t headerSize = Align4(sizeof(dtMeshHeader));
  const size_t vertsSize = Align4(sizeof(float) * 3 * static_cast<size_t>(h.vertCount));
  const size_t polysSize = Align4(sizeof(dtPoly) * static_cast<size_t>(h.polyCount));
  const size_t linksSize = Align4(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount));
  const size_t detailMeshesSize = Align4(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount));
  const size_t detailVertsSize = Align4(sizeof(float) * 3 * static_cast<size_t>(h.detailVertCount));
  const size_t detailTrisSize = Align4(sizeof(unsigned char) * 4 * static_cast<size_t>(h.detailTriCount));
  const size_t bvtreeSize = Align4(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount));
  const size_t total = headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize +
                       detailTrisSize + bvtreeSize;
  if (total != data.size()) return false;
  const char* base = data.data();
  // Positions must be numbers: one infinite or NaN coordinate makes every path through its
  // polygon (and every agent on it) NaN.
  // The mesh is one tile at the grid's origin; Detour places and links a tile by these.
  if (h.x != 0 || h.y != 0 || h.layer != 0 || !(h.bvQuantFactor > 0) || !(h.walkableRadius >= 0) ||
      !(h.walkableHeight >= 0) || !(h.walkableClimb >= 0))
    return false;
  const float headerFloats[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bmin[0], h.bmin[1],
                                h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2], h.bvQuantFactor};
  for (float f : headerFloats)
    if (!std::isfinite(f)) return false;
  // Coordinates far out overflow Detour's own sums just the same: the bounds must be of a size a
  // scene can have, and every vertex within them.
  constexpr float kFarthest = 1e7f, kSlack = 1;
  for (int a = 0; a < 3; ++a)
    if (!(h.bmin[a] <= h.bmax[a]) || std::abs(h.bmin[a]) > kFarthest || std::abs(h.bmax[a]) > kFarthest) return false;
  // Besides being finite, a coordinate must lie within the header's bounds, give or take kSlack.
  // Floats come in x, y, z order, so k % 3 picks the axis.
  auto finiteFloats = [base, &h](size_t offset, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      float f;
      std::memcpy(&f, base + offset + k * sizeof f, sizeof f);
      const size_t a = k % 3;
      if (!std::isfinite(f) || f < h.bmin[a] - kSlack || f > h.bmax[a] + kSlack) return false;
    }
    return true;
  };
  if (!finiteFloats(headerSize, 3 * static_cast<size_t>(h.vertCount)) ||
      !finiteFloats(headerSize + vertsSize + polysSize + linksSize + detailMeshesSize,
                    3 * static_cast<size_t>(h.detailVertCount)))
    return false;
  std::vector<dtPoly> polys(static_cast<size_t>(h.polyCount));
  std::memcpy(polys.data(), base + headerSize + vertsSize, sizeof(dtPoly) * polys.size());
  for (const dtPoly& p : polys) {
    // Areas are 0..15, one bit each of a polygon's flags and of an area mask; Detour keeps 64.
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND ||
        p.getArea() >= 16)
      return false;
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h.vertCount) return false;
      // A neighbour is stored as its index plus one, with 0 for no neighbour, so a value equal to
      // polyCount is valid: with 10 polygons, 10 names polygon 9. Values with the link bit
      // describe a tile border instead of a polygon.
      const unsigned short n = p.neis[j];
      if (!(n & DT_EXT_LINK) && n > h.polyCount) return false;
    }
  }
  std::vector<dtPolyDetail> details(static_cast<size_t>(h.detailMeshCount));
  std::memcpy(details.data(), base + headerSize + vertsSize + polysSize + linksSize,
              sizeof(dtPolyDetail) * details.size());
  const unsigned char* tris = reinterpret_cast<const unsigned char*>(
      base + headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize);
  for (size_t i = 0; i < details.size(); ++i) {
    const dtPolyDetail& d = details[i];
    // Every polygon has a triangle of its detail mesh: Detour's nearest-point query reads the
    // first one unasked.
    if (d.triCount < 1) return false;
    // Widened before adding, because a 32-bit base near its maximum plus the count would wrap to a
    // small number and pass.
    if (static_cast<size_t>(d.vertBase) + d.vertCount > static_cast<size_t>(h.detailVertCount)) return false;
    if (static_cast<size_t>(d.triBase) + d.triCount > static_cast<size_t>(h.detailTriCount)) return false;
    // Triangle corners number the polygon's own vertices first and its extra detail vertices after
    // them. Four vertices and two extras allow 0 to 5.
    const int limit = polys[i].vertCount + d.vertCount;
    bool boundary = false;
    for (unsigned t = 0; t < d.triCount; ++t) {
      for (int k = 0; k < 3; ++k)
        if (tris[(d.triBase + t) * 4 + static_cast<unsigned>(k)] >= limit) return false;
      // Two bits of edge flags an edge, of which only "on the polygon's boundary" is used. The
      // nearest point on the polygon's rim walks its boundary edges: a polygon has some.
      const unsigned char flags = tris[(d.triBase + t) * 4 + 3];
      // The mask 0xea leaves bits 0, 2 and 4, one for each edge of the triangle.
      if (flags & 0xea) return false;
      boundary = boundary || flags != 0;
    }
    if (!boundary) return false;
  }
  std::vector<dtBVNode> nodes(static_cast<size_t>(h.bvNodeCount));
  std::memcpy(nodes.data(), base + total - bvtreeSize, sizeof(dtBVNode) * nodes.size());
  // A leaf names a polygon; an inner node skips ahead by its escape index, never past the end.
  for (size_t k = 0; k < nodes.size(); ++k) {
    const int i = nodes[k].i;
    if (i >= 0 && i >= h.polyCount) return false;
    // Node 3 with index -4 skips to 7, so at least 7 nodes must exist; landing exactly on the end
    // finishes the walk. The 64-bit step lets the most negative int be negated without overflow.
    if (i < 0 && k + static_cast<size_t>(-static_cast<int64_t>(i)) > nodes.size()) return false;
  }
  return true;
}

constexpr char kMagic[8] = {'L', 'W', 'N', 'A', 'V', 'M', 'S', 'H'};
// Has to change along with FileHeader or the meaning of the bytes after it, or DecodeCacheFile
// would read older files as if they were current.
constexpr uint32_t kFormat = 1;
// Written and read as raw memory, so the order and width of these members are the file format, in
// the byte order of the machine that wrote it.
struct FileHeader {
  char magic[8];
  uint32_t format;
  uint32_t detourVersion;
  uint64_t key;
  uint64_t size;
  uint64_t checksum;
};

// Covers the tile bytes alone. The header isn't part of it; DecodeCacheFile compares its fields
// one by one.
uint64_t Checksum(std::string_view data) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// Rebuilds a mesh from stored tile bytes, or returns null without logging when they don't pass.
// The settings should be those the tile was built with: they aren't compared with it, yet
// CalculatePath takes its search distances from them.
std::shared_ptr<const BuiltMesh> MeshFromTileData(std::string_view data, const NavMeshBuildSettings& s,
                                                  uint64_t key) {
  if (!TileIsSound(data)) return nullptr;
  // Detour keeps and later frees its buffer, so it gets its own copy and the caller's view remains
  // untouched.
  auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
  if (!copy) return nullptr;
  std::memcpy(copy, data.data(), data.size());
  return Wrap(copy, static_cast<int>(data.size()), s, key);
}

// The result is the header followed directly by the tile bytes that Wrap set aside before Detour
// changed its own copy.
std::string EncodeCacheFile(const BuiltMesh& mesh) {
  FileHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.format = kFormat;
  h.detourVersion = DT_NAVMESH_VERSION;
  h.key = mesh.key;
  h.size = mesh.tileData.size();
  h.checksum = Checksum(mesh.tileData);
  std::string out(sizeof h, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  out += mesh.tileData;
  return out;
}

// Runs the cheap header comparisons first, then the checksum, then the full walk through the tile.
// On success tileData is a view into file, so the file's bytes must outlive it. On failure why
// holds the reason, and tileData may already be set, so it counts only when the result is true.
bool DecodeCacheFile(std::string_view file, uint64_t key, std::string_view& tileData, std::string& why) {
  FileHeader h{};
  if (file.size() < sizeof h) {
    why = "it is too short";
    return false;
  }
  std::memcpy(&h, file.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
    why = "it is not a navigation mesh file";
    return false;
  }
  if (h.format != kFormat || h.detourVersion != DT_NAVMESH_VERSION) {
    why = "it was written in another format";
    return false;
  }
  if (h.key != key) {
    why = "it holds another scene's mesh";
    return false;
  }
  // The subtraction can't wrap, as files shorter than the header were turned away at the top.
  if (h.size != file.size() - sizeof h) {
    why = "its length does not match its header";
    return false;
  }
  tileData = file.substr(sizeof h);
  if (Checksum(tileData) != h.checksum) {
    why = "its checksum does not match";
    return false;
  }
  if (!TileIsSound(tileData)) {
    why = "its tile does not hold together";
    return false;
  }
  return true;
}

}  // namespace nav_detail

// ---------------------------------------------------------------- NavMesh

NavMesh::NavMesh(std::shared_ptr<const nav_detail::BuiltMesh> mesh, Log& log)
    : mesh_(std::move(mesh)), query_(std::make_unique<nav_detail::Query>()), log_(log) {
  // The query keeps its search nodes between calls and the const methods write to them, so one
  // NavMesh must not be queried from two threads at once.
  query_->query.reset(dtAllocNavMeshQuery());
  if (!query_->query || dtStatusFailed(query_->query->init(mesh_->detour(), kQueryNodes)))
    log_.Error("navigation mesh: Detour's query could not be set up");
}

NavMesh::~NavMesh() = default;

const NavMeshBuildSettings& NavMesh::settings() const { return mesh_->settings; }
Bounds NavMesh::bounds() const { return mesh_->bounds; }
int NavMesh::polygonCount() const { return mesh_->polygons; }
uint64_t NavMesh::key() const { return mesh_->key; }

// Resets hit before any test, so after a miss it reads as infinitely far instead of keeping an
// earlier result. Detour finds the nearest polygon inside a box, and the true distance is checked
// afterwards.
bool NavMesh::SamplePosition(const Vec3& p, NavMeshHit& hit, double maxDistance, int areaMask) const {
  hit = NavMeshHit{};
  hit.position = Vec3(kInf, kInf, kInf);
  hit.distance = kInf;
  if (!Finite(p) || !std::isfinite(maxDistance)) {
    warned_.Warn(log_, "sample", "NavMesh::SamplePosition: the point or the distance is not finite; nothing found");
    return false;
  }
  if (maxDistance <= 0 || !query_->query) return false;
  dtQueryFilter filter;
  filter.setIncludeFlags(FlagsOf(areaMask));
  float centre[3], ext[3], nearest[3];
  nav_detail::ToDt(p, centre);
  ext[0] = ext[1] = ext[2] = static_cast<float>(std::min(maxDistance, 1e4));
  dtPolyRef ref = 0;
  if (dtStatusFailed(query_->query->findNearestPoly(centre, ext, &filter, &ref, nearest)) || !ref) return false;
  const Vec3 at = nav_detail::FromDt(nearest);
  const double d = math::Distance(at, p);
  // The search box reaches further at its corners than maxDistance. With a distance of 1, a point
  // offset by (0.9, 0, 0.9) lies in the box but is 1.27 away, so it is refused.
  if (d > maxDistance) return false;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  mesh_->detour()->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
  hit.position = at;
  hit.distance = d;
  // The mask has a single bit, in the same form as the areaMask argument: area 3 gives 8.
  hit.mask = 1 << poly->getArea();
  hit.hit = true;
  return true;
}

// Places both ends on the mesh, finds a corridor of polygons between them and pulls it tight into
// corners. True also covers a path that stops short of the goal, so callers that need to arrive
// must look at the status. After false the corners are empty and the status is PathInvalid.
bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path) const {
  path.corners.clear();
  path.status = NavMeshPathStatus::PathInvalid;
  if (!Finite(from) || !Finite(to)) {
    warned_.Warn(log_, "path", "NavMesh::CalculatePath: a point is not finite; no path");
    return false;
  }
  if (!query_->query) return false;
  dtNavMeshQuery& q = *query_->query;
  dtQueryFilter filter;
  filter.setIncludeFlags(FlagsOf(areaMask));
  float ext[3], a[3], b[3], sa[3], sb[3];
  PlacementExtents(mesh_->settings, ext);
  nav_detail::ToDt(from, a);
  nav_detail::ToDt(to, b);
  dtPolyRef ra = 0, rb = 0;
  q.findNearestPoly(a, ext, &filter, &ra, sa);
  q.findNearestPoly(b, ext, &filter, &rb, sb);
  // The references start at 0 and stay 0 when no polygon lies within reach, so this one test
  // covers both a failed lookup and an end too far from the mesh.
  if (!ra || !rb) return false;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  const dtStatus st = q.findPath(ra, rb, sa, sb, &filter, polys, &npolys, kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return false;
  float end[3];
  dtVcopy(end, sb);
  // Two signs are needed: Detour flags a search that couldn't reach the goal, but a corridor cut
  // off at kMaxPathPolys shows only by ending on another polygon.
  const bool partial = polys[npolys - 1] != rb || dtStatusDetail(st, DT_PARTIAL_RESULT);
  // The goal lies outside a corridor that stops early, so the path ends at the point of its last
  // polygon closest to the goal.
  if (polys[npolys - 1] != rb) q.closestPointOnPoly(polys[npolys - 1], sb, end, nullptr);
  float straight[kMaxPathPolys * 3];
  int n = 0;
  // The corners include both ends. The first is the start as placed on the mesh, which may differ
  // from the point the caller passed.
  if (dtStatusFailed(q.findStraightPath(sa, end, polys, npolys, straight, nullptr, nullptr, &n, kMaxPathPolys)))
    return false;
  path.corners.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) path.corners.push_back(nav_detail::FromDt(&straight[i * 3]));
  path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return true;
}

// Returns the detail triangles, which follow the ground's height more closely than the flat
// polygons do, with one area per triangle. Unused tile slots are skipped.
NavMeshTriangulation NavMesh::CalculateTriangulation() const {
  NavMeshTriangulation out;
  const dtNavMesh& m = *mesh_->detour();
  for (int ti = 0; ti < m.getMaxTiles(); ++ti) {
    const dtMeshTile* tile = m.getTile(ti);
    if (!tile || !tile->header) continue;
    // Indices of a tile start after the vertices of the tiles before it. Within the tile, polygon
    // vertices come first and detail vertices follow, and the index sum below depends on that
    // order.
    const int base = static_cast<int>(out.vertices.size());
    const int nv = tile->header->vertCount;
    for (int v = 0; v < nv; ++v) out.vertices.push_back(nav_detail::FromDt(&tile->verts[v * 3]));
    for (int v = 0; v < tile->header->detailVertCount; ++v)
      out.vertices.push_back(nav_detail::FromDt(&tile->detailVerts[v * 3]));
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& p = tile->polys[i];
      if (p.getType() != DT_POLYTYPE_GROUND) continue;
      const dtPolyDetail& d = tile->detailMeshes[i];
      for (int t = 0; t < d.triCount; ++t) {
        const unsigned char* tri = &tile->detailTris[(d.triBase + static_cast<unsigned>(t)) * 4];
        for (int k = 0; k < 3; ++k) {
          // A corner below the polygon's vertex count is one of its own vertices; the rest lie in
          // the detail block. With base 0, 100 tile vertices, a four-sided polygon and vertBase
          // 20, corner 5 becomes 100 + 20 + 5 - 4 = 121.
          const int local = tri[k];
          out.indices.push_back(local < p.vertCount ? base + p.verts[local]
                                                    : base + nv + static_cast<int>(d.vertBase) + local - p.vertCount);
        }
        out.areas.push_back(p.getArea());
      }
    }
  }
  return out;
}

}  // namespace lw
