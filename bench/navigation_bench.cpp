// Navigation on game B's city (the gameplay scene's city and mesh settings):
//
//   BM_NavCityMeshBuild     the cold build: the static colliders gathered, hashed and built
//                           with Recast and Detour
//   BM_NavCityMeshFromDisk  a cache file's bytes checked and handed to Detour (what a new
//                           process does instead of building); the whole scene load with the
//                           mesh from the memory cache is scene_load_bench's BM_GamePlayLoad
//   BM_NavAgents/N          N agents walking between the city's pick-up spots, one crowd step a
//                           frame: our components (the Navigation subsystem's Animate) against
//                           Detour's raw crowd with the same agents on the same mesh, stepped in
//                           turn in one process; counters ours_us, raw_us and their ratio
//   BM_NavPathAcrossCity    a path query from one corner of the land to the opposite one
//
// Each case checks its result (a mesh with polygons, agents that moved, a complete path).

#include "content/game_b/city.h"
#include "platform/navigation/navigation.h"
#include "platform/navigation/navigation_internal.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCrowd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace lw {
namespace {

constexpr double kDt = 1.0 / 60.0;

// The city in a scene of its own, with its mesh (built once per process, then from the cache).
struct CityNav {
  Engine engine{EngineConfig{1, false}};
  Navigation* nav = nullptr;
  content::CityLayout city;
  CityNav() {
    engine.AddSubsystem(std::make_unique<Physics>(engine));
    nav = &engine.AddSubsystem(std::make_unique<Navigation>(engine));
    engine.ReplaceActiveScene("City", 0, [this](Scene& s) {
      city = content::BuildCity(s);
      content::RequestCityNavMesh(s, city);
    });
  }
  // Where agents start and go: the pick-up spots and spawns, snapped to the mesh.
  std::vector<Vec3> Spots() {
    std::vector<Vec3> out;
    std::vector<Vec3> all = city.pickupSpots;
    all.insert(all.end(), city.playerSpawns.begin(), city.playerSpawns.end());
    for (const Vec3& p : all) {
      NavMeshHit hit;
      if (nav->mesh() && nav->mesh()->SamplePosition(p, hit, 1, 1)) out.push_back(hit.position);
    }
    return out;
  }
};

void BM_NavCityMeshBuild(benchmark::State& state) {
  CityNav c;
  if (!c.nav->mesh()) {
    state.SkipWithError("no mesh");
    return;
  }
  const NavMeshBuildSettings s = c.nav->mesh()->settings();
  int polys = 0;
  size_t triangles = 0;
  for (auto _ : state) {
    const NavMeshInput input = nav_detail::CollectStaticGeometry(c.engine.activeScene(), s);
    const uint64_t key = nav_detail::NavMeshKey(input, s);
    auto mesh = nav_detail::BuildMesh(input, s, key, c.engine.log());
    if (!mesh) {
      state.SkipWithError("the build failed");
      break;
    }
    polys = mesh->polygons;
    triangles = input.triangleCount();
  }
  state.counters["polygons"] = polys;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_NavCityMeshBuild)->Unit(benchmark::kMillisecond);

void BM_NavCityMeshFromDisk(benchmark::State& state) {
  CityNav c;
  if (!c.nav->mesh()) {
    state.SkipWithError("no mesh");
    return;
  }
  const auto& built = c.nav->mesh()->built();
  const std::string file = nav_detail::EncodeCacheFile(built);
  for (auto _ : state) {
    std::string_view tile;
    std::string why;
    if (!nav_detail::DecodeCacheFile(file, built.key, tile, why)) {
      state.SkipWithError("the file did not decode");
      break;
    }
    auto mesh = nav_detail::MeshFromTileData(tile, built.settings, built.key);
    if (!mesh || mesh->polygons != built.polygons) {
      state.SkipWithError("the mesh did not load");
      break;
    }
    benchmark::DoNotOptimize(mesh);
  }
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_NavCityMeshFromDisk)->Unit(benchmark::kMicrosecond);

using Clock = std::chrono::steady_clock;

void BM_NavAgents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CityNav c;
  const std::vector<Vec3> spots = c.Spots();
  if (!c.nav->mesh() || spots.size() < 2) {
    state.SkipWithError("no mesh or no spots");
    return;
  }
  // Ours: NavMeshAgent components in the scene.
  std::vector<NavMeshAgent*> ours;
  Scene& scene = c.engine.activeScene();
  for (int i = 0; i < n; ++i) {
    GameObject& o = scene.CreateObject("Agent");
    o.transform().SetPosition(spots[static_cast<size_t>(i) % spots.size()]);
    ours.push_back(&o.AddComponent<NavMeshAgent>());
    ours.back()->radius = 0.35;
    ours.back()->updateRotation = true;
  }
  // Raw: Detour's crowd on the same mesh with the same agents, parameters and destinations.
  std::unique_ptr<dtCrowd, void (*)(dtCrowd*)> raw(dtAllocCrowd(), dtFreeCrowd);
  raw->init(c.nav->mesh()->settings().maxAgents, 2.0f, c.nav->mesh()->built().detour());
  for (int i = 0; i < n; ++i) {
    dtCrowdAgentParams p{};
    p.radius = 0.35f;
    p.height = 2;
    p.maxAcceleration = 8;
    p.maxSpeed = 3.5f;
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = 3;
    float pos[3];
    nav_detail::ToDt(spots[static_cast<size_t>(i) % spots.size()], pos);
    raw->addAgent(pos, &p);
  }
  auto target = [&](int i, int round) { return spots[static_cast<size_t>(i * 7 + 3 + round * 5) % spots.size()]; };
  auto send = [&](int round) {
    for (int i = 0; i < n; ++i) {
      const Vec3 t = target(i, round);
      ours[static_cast<size_t>(i)]->SetDestination(t);
      float p[3], nearest[3];
      nav_detail::ToDt(t, p);
      dtPolyRef ref = 0;
      raw->getNavMeshQuery()->findNearestPoly(p, raw->getQueryHalfExtents(), raw->getFilter(0), &ref, nearest);
      raw->requestMoveTarget(i, ref, nearest);
    }
  };
  send(0);
  // Warm up: paths found, agents under way.
  for (int f = 0; f < 60; ++f) {
    c.nav->Animate(kDt);
    raw->update(static_cast<float>(kDt), nullptr);
  }
  const Vec3 start = ours[0]->transform().position();
  double oursS = 0, rawS = 0, oursCrowdUs = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    if (steps % 600 == 599) send(static_cast<int>(steps / 600) + 1);  // new destinations every 10 s
    // Turn about which goes first, so that neither always meets the other's leftovers in the caches.
    auto timeOurs = [&] {
      const Clock::time_point t0 = Clock::now();
      c.nav->Animate(kDt);
      oursS += std::chrono::duration<double>(Clock::now() - t0).count();
      oursCrowdUs += c.nav->stats().crowdUs;
    };
    auto timeRaw = [&] {
      const Clock::time_point t0 = Clock::now();
      raw->update(static_cast<float>(kDt), nullptr);
      rawS += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    if (steps % 2 == 0) {
      timeOurs();
      timeRaw();
    } else {
      timeRaw();
      timeOurs();
    }
    ++steps;
  }
  if (math::Distance(start, ours[0]->transform().position()) < 1) state.SkipWithError("our agents did not move");
  const double k = steps > 0 ? 1e6 / static_cast<double>(steps) : 0;
  state.counters["ours_us"] = oursS * k;
  state.counters["raw_us"] = rawS * k;
  state.counters["ours_crowd_us"] = steps > 0 ? oursCrowdUs / static_cast<double>(steps) : 0;
  state.counters["ratio"] = rawS > 0 ? oursS / rawS : 0;
}
BENCHMARK(BM_NavAgents)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond)->Iterations(1200);

void BM_NavPathAcrossCity(benchmark::State& state) {
  CityNav c;
  std::vector<Vec3> spots = c.Spots();
  if (!c.nav->mesh() || spots.size() < 2) {
    state.SkipWithError("no mesh or no spots");
    return;
  }
  // The two spots farthest apart.
  Vec3 a = spots[0], b = spots[1];
  for (const Vec3& p : spots)
    for (const Vec3& q : spots)
      if (math::Distance(p, q) > math::Distance(a, b)) a = p, b = q;
  NavMeshPath path;
  for (auto _ : state) {
    if (!c.nav->mesh()->CalculatePath(a, b, 1, path) || path.status != NavMeshPathStatus::PathComplete) {
      state.SkipWithError("no complete path");
      break;
    }
  }
  state.counters["length"] = path.Length();
  state.counters["corners"] = static_cast<double>(path.corners.size());
}
BENCHMARK(BM_NavPathAcrossCity)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
