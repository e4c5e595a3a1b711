#pragma once
// Private to platform/navigation/ (and its tests): Detour's objects behind the public headers,
// the mesh build and the cache file format.

#include "platform/navigation/nav_mesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <string>
#include <string_view>

namespace lw {
class Scene;
}

namespace lw::nav_detail {

struct NavMeshDeleter {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// A built mesh: immutable once made, shared by every scene that has the same input.
struct BuiltMesh {
  std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
  NavMeshBuildSettings settings;
  uint64_t key = 0;
  std::string tileData;  // the single tile as Detour wrote it (what the cache file holds)
  Bounds bounds;
  int polygons = 0;
  // dtNavMesh's queries only read it, but its accessors are not all const.
  dtNavMesh* detour() const { return mesh.get(); }
};

struct Query {
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
  dtQueryFilter filter;
};

// The settings with the voxel sizes worked out and every value made usable (finite, positive,
// in range); what is built and what the key hashes.
NavMeshBuildSettings Resolved(const NavMeshBuildSettings& s, Log& log);

// The static geometry of a scene as the mesh takes it in (see nav_mesh.h).
NavMeshInput CollectStaticGeometry(const Scene& scene, const NavMeshBuildSettings& s);

// FNV-1a over the triangles, their areas and every build setting.
uint64_t NavMeshKey(const NavMeshInput& input, const NavMeshBuildSettings& s);

// Recast then Detour; null with a log line when nothing walkable came out.
std::shared_ptr<const BuiltMesh> BuildMesh(const NavMeshInput& input, const NavMeshBuildSettings& s,
                                           uint64_t key, Log& log);

// A mesh from one tile's data (as BuiltMesh::tileData holds it); null when Detour refuses it.
std::shared_ptr<const BuiltMesh> MeshFromTileData(std::string_view data, const NavMeshBuildSettings& s,
                                                  uint64_t key);

// The cache file: a header (magic, format version, key, data size, checksum of the data) and the
// tile data. Decode gives the tile data only when everything matches.
std::string EncodeCacheFile(const BuiltMesh& mesh);
bool DecodeCacheFile(std::string_view file, uint64_t key, std::string_view& tileData, std::string& why);

// Converts our positions to Detour's floats and back.
inline void ToDt(const Vec3& v, float out[3]) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}
inline Vec3 FromDt(const float* v) { return Vec3(v[0], v[1], v[2]); }

}  // namespace lw::nav_detail
