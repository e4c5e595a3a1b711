// The mesh cache: built once per input in memory, kept on disk by key, a damaged or foreign file
// rebuilt and replaced.

#include "nav_testing.h"
#include "platform/navigation/navigation_internal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

namespace lw::test {
namespace {

namespace fs = std::filesystem;

size_t Align(size_t n) { return (n + 3) & ~size_t{3}; }

void Room(Scene& s) {
  Floor(s, 20);
  Block(s, "Pillar", {3, 1, 3}, {2, 2, 2});
}

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("lawless-nav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string str() const { return path_.string(); }
  // The one mesh file in it ("" when none).
  std::string MeshFile() const {
    if (!fs::exists(path_)) return "";
    for (const auto& e : fs::directory_iterator(path_))
      if (e.path().extension() == ".bin") return e.path().string();
    return "";
  }

 private:
  fs::path path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One load of the room with the given cache and folder: where its mesh came from.
std::string Load(std::shared_ptr<NavMeshCache> cache, const std::string& folder, int* polygons = nullptr,
                 bool* warned = nullptr, const std::function<void(Scene&)>& builder = Room) {
  NavWorld w(cache);
  w.nav.SetCacheFolder(folder);
  w.Build(builder);
  if (polygons) *polygons = w.nav.stats().polygons;
  if (warned) *warned = w.HasLog("is rebuilt", LogLevel::Warn);
  return w.nav.stats().meshSource;
}

TEST(NavMeshCacheTest, TheSameInputIsBuiltOncePerProcess) {
  auto cache = std::make_shared<NavMeshCache>();
  EXPECT_EQ(Load(cache, ""), "built");
  EXPECT_EQ(Load(cache, ""), "memory");
  EXPECT_EQ(cache->size(), 1u);
  // Other settings or other geometry are another key.
  EXPECT_EQ(Load(cache, "", nullptr, nullptr, [](Scene& s) {
              NavMeshBuildSettings wide;
              wide.agentRadius = 0.8;
              Floor(s, 20, wide);
            }),
            "built");
  EXPECT_EQ(Load(cache, "", nullptr, nullptr, [](Scene& s) { Floor(s, 22); }), "built");
  EXPECT_EQ(cache->size(), 3u);
}

TEST(NavMeshCacheTest, ANewProcessLoadsTheMeshFromDisk) {
  TempFolder folder;
  int built = 0, loaded = 0;
  EXPECT_EQ(Load(std::make_shared<NavMeshCache>(), folder.str(), &built), "built");
  ASSERT_NE(folder.MeshFile(), "");
  EXPECT_EQ(Load(std::make_shared<NavMeshCache>(), folder.str(), &loaded), "disk");
  EXPECT_EQ(loaded, built);
}

TEST(NavMeshCacheTest, ADamagedOrForeignFileIsRebuiltAndReplaced) {
  struct Case {
    const char* name;
    std::string (*damage)(const std::string& good, const std::string& other);
  };
  const Case cases[] = {
      {"empty", [](const std::string&, const std::string&) { return std::string(); }},
      {"cut short", [](const std::string& g, const std::string&) { return g.substr(0, g.size() / 2); }},
      {"a byte flipped in the tile", [](const std::string& g, const std::string&) {
         std::string d = g;
         d[d.size() - 7] = static_cast<char>(d[d.size() - 7] ^ 0x40);
         return d;
       }},
      {"another mesh's file", [](const std::string&, const std::string& o) { return o; }},
      {"not a mesh file", [](const std::string&, const std::string&) { return std::string(4096, 'x'); }},
      {"longer than its header says", [](const std::string& g, const std::string&) { return g + "tail"; }},
  };
  // Another mesh's file, for the foreign case.
  TempFolder otherFolder;
  Load(std::make_shared<NavMeshCache>(), otherFolder.str(), nullptr, nullptr, [](Scene& s) { Floor(s, 12); });
  const std::string other = ReadAll(otherFolder.MeshFile());
  ASSERT_FALSE(other.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    int built = 0, rebuilt = 0;
    Load(std::make_shared<NavMeshCache>(), folder.str(), &built);
    const std::string file = folder.MeshFile();
    const std::string good = ReadAll(file);
    WriteAll(file, c.damage(good, other));
    bool warned = false;
    EXPECT_EQ(Load(std::make_shared<NavMeshCache>(), folder.str(), &rebuilt, &warned), "built");
    EXPECT_TRUE(warned);
    EXPECT_EQ(rebuilt, built);
    EXPECT_EQ(ReadAll(file), good);
    EXPECT_EQ(Load(std::make_shared<NavMeshCache>(), folder.str()), "disk");
  }
}

TEST(NavMeshCacheTest, ATileWhoseCountsDoNotHoldTogetherIsRefused) {
  auto cache = std::make_shared<NavMeshCache>();
  NavWorld w(cache);
  w.Build(Room);
  const std::string tile = w.mesh().built().tileData;
  ASSERT_NE(nav_detail::MeshFromTileData(tile, w.mesh().settings(), 1), nullptr);
  // A poly count larger than the data holds, with the checksum made to match: never handed to Detour.
  std::string bad = tile;
  dtMeshHeader h;
  std::memcpy(&h, bad.data(), sizeof h);
  h.polyCount += 1000;
  std::memcpy(bad.data(), &h, sizeof h);
  EXPECT_EQ(nav_detail::MeshFromTileData(bad, w.mesh().settings(), 1), nullptr);
  EXPECT_EQ(nav_detail::MeshFromTileData(tile.substr(0, 40), w.mesh().settings(), 1), nullptr);
}

// Tiles that hold together by their counts but not by their contents, each with a checksum that
// matches: an infinite or far-off vertex (paths of NaN), an area past 15 (no flag bit for it), a
// polygon with no detail triangle or none on its rim, a tile off the origin or with no scale for
// its bounding tree (Detour's nearest-point query reads through a null pointer on these). Each is refused and rebuilt rather than handed to Detour.
TEST(NavMeshCacheTest, ATileWhoseContentsDoNotHoldTogetherIsRefused) {
  auto cache = std::make_shared<NavMeshCache>();
  NavWorld w(cache);
  w.Build(Room);
  const std::string tile = w.mesh().built().tileData;
  dtMeshHeader h;
  std::memcpy(&h, tile.data(), sizeof h);
  const size_t verts = Align(sizeof h), polys = verts + Align(12 * static_cast<size_t>(h.vertCount));
  const size_t details = polys + Align(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)) +
                         Align(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount));
  const size_t tris = details + Align(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)) +
                      Align(12 * static_cast<size_t>(h.detailVertCount));
  auto put = [](std::string t, size_t at, const auto& value) {
    std::memcpy(t.data() + at, &value, sizeof value);
    return t;
  };
  dtPoly poly;
  std::memcpy(&poly, tile.data() + polys, sizeof poly);
  dtPoly farArea = poly;
  farArea.setArea(40);
  dtPolyDetail detail;
  std::memcpy(&detail, tile.data() + details, sizeof detail);
  dtPolyDetail noTriangle = detail;
  noTriangle.triCount = 0;
  std::string rimless = tile;
  for (unsigned t = 0; t < detail.triCount; ++t) rimless[tris + (detail.triBase + t) * 4 + 3] = 0;
  const struct {
    const char* name;
    std::string tile;
  } cases[] = {
      {"an infinite vertex", put(tile, verts + 4, std::numeric_limits<float>::infinity())},
      {"a NaN vertex", put(tile, verts, std::numeric_limits<float>::quiet_NaN())},
      {"a vertex far outside the bounds", put(tile, verts, 1e30f)},
      {"bounds far out", put(tile, offsetof(dtMeshHeader, bmin), -1e30f)},
      {"a tile away from the origin", put(tile, offsetof(dtMeshHeader, x), -(1 << 30))},
      {"a zero bounding-tree scale", put(tile, offsetof(dtMeshHeader, bvQuantFactor), 0.0f)},
      {"an area past 15", put(tile, polys, farArea)},
      {"a polygon without detail triangles", put(tile, details, noTriangle)},
      {"a polygon without a rim edge", rimless},
      {"an edge flag that is not one", put(tile, tris + 3, static_cast<unsigned char>(0x02))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.tile.size(), tile.size());
    EXPECT_EQ(nav_detail::MeshFromTileData(c.tile, w.mesh().settings(), 1), nullptr);
  }
}

}  // namespace
}  // namespace lw::test
