// Fuzzes the navigation mesh cache file. The first byte picks what the rest is:
// - even: a whole cache file, read for the mesh it was built for (a damaged or foreign file);
// - odd: edits (offset high, offset low, value to xor in) to the tile of a good file, which is
//   then written with a header and checksum that match (a file some other build wrote).
//
// Invariants:
// - A file is taken only with its header's magic, format, key and size, and then its tile is
//   exactly the bytes after the header; the good file is taken, with its own tile.
// - A tile that is taken makes a mesh, and that mesh answers: its polygon count is positive,
//   sampled points and path corners are finite, and its triangulation's indices name vertices.

#include "fuzz_check.h"

#include "platform/core/log.h"
#include "platform/navigation/navigation_internal.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using lw::NavMesh;
using lw::Vec3;
namespace nd = lw::nav_detail;

struct Good {
  lw::Log log;
  lw::NavMeshBuildSettings settings;
  uint64_t key = 0;
  std::shared_ptr<const nd::BuiltMesh> mesh;
  std::string file;
};

// A floor of 12 m with a block in its middle, so that paths turn.
const Good& GoodMesh() {
  static Good* good = [] {
    auto* g = new Good;
    g->log.SetConsoleEnabled(false);
    g->settings = nd::Resolved(lw::NavMeshBuildSettings{}, g->log);
    lw::NavMeshInput input;
    const double h = 6;
    input.AddTriangle(Vec3(-h, 0, -h), Vec3(-h, 0, h), Vec3(h, 0, h), 0);
    input.AddTriangle(Vec3(-h, 0, -h), Vec3(h, 0, h), Vec3(h, 0, -h), 0);
    lw::NavMeshInput::Solid block;
    block.axes[0] = Vec3(1, 0, 0);
    block.axes[1] = Vec3(0, 1, 0);
    block.axes[2] = Vec3(0, 0, 2);
    block.centre = Vec3(0, 1, 0);
    block.aligned = true;
    input.solids.push_back(block);
    g->key = nd::NavMeshKey(input, g->settings);
    g->mesh = nd::BuildMesh(input, g->settings, g->key, g->log);
    LW_FUZZ_CHECK(g->mesh != nullptr);
    g->file = nd::EncodeCacheFile(*g->mesh);
    std::string_view tile;
    std::string why;
    LW_FUZZ_CHECK(nd::DecodeCacheFile(g->file, g->key, tile, why));
    LW_FUZZ_CHECK(tile == g->mesh->tileData);
    return g;
  }();
  return *good;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckUsable(std::string_view tile, const Good& good) {
  auto built = nd::MeshFromTileData(tile, good.settings, good.key);
  LW_FUZZ_CHECK(built != nullptr);
  lw::Log log;
  log.SetConsoleEnabled(false);
  NavMesh mesh(built, log);
  LW_FUZZ_CHECK(mesh.polygonCount() > 0);
  const Vec3 asks[] = {Vec3(-5, 0, -5), Vec3(5, 0, 5), Vec3(0, 0, 4), Vec3(1e30, 0, 0)};
  for (const Vec3& a : asks) {
    lw::NavMeshHit hit;
    if (mesh.SamplePosition(a, hit, 4, lw::kNavAllAreas)) {
      LW_FUZZ_CHECK(Finite(hit.position) && std::isfinite(hit.distance) && hit.distance >= 0);
    }
  }
  lw::NavMeshPath path;
  mesh.CalculatePath(asks[0], asks[1], lw::kNavAllAreas, path);
  for (const Vec3& c : path.corners) LW_FUZZ_CHECK(Finite(c));
  const lw::NavMeshTriangulation t = mesh.CalculateTriangulation();
  LW_FUZZ_CHECK(t.indices.size() == 3 * t.areas.size());
  for (int i : t.indices) LW_FUZZ_CHECK(i >= 0 && static_cast<size_t>(i) < t.vertices.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Good& good = GoodMesh();
  if (size == 0) return 0;
  std::string file;
  if (data[0] % 2 == 0) {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    std::string tile = good.mesh->tileData;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
      const std::size_t at = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % tile.size();
      tile[at] = static_cast<char>(tile[at] ^ data[i + 2]);
    }
    nd::BuiltMesh carrier;
    carrier.key = good.key;
    carrier.tileData = tile;
    file = nd::EncodeCacheFile(carrier);
  }

  std::string_view tile;
  std::string why;
  if (!nd::DecodeCacheFile(file, good.key, tile, why)) {
    LW_FUZZ_CHECK(!why.empty());
    return 0;
  }
  LW_FUZZ_CHECK(file.size() >= good.file.size() - good.mesh->tileData.size());
  LW_FUZZ_CHECK(tile == std::string_view(file).substr(file.size() - tile.size()));
  LW_FUZZ_CHECK(file.compare(0, 8, good.file, 0, 8) == 0);  // the magic
  CheckUsable(tile, good);
  return 0;
}
