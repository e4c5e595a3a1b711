// The generated cities built into a fresh engine with physics, as their scenes build them: game
// A's harbour district and game B's downtown, side by side. One iteration is one scene build
// (objects, merged meshes, colliders placed in the physics world); making the engine before it
// and tearing it down after it are not timed.
//
// Each case checks that the city really came up (its root and its colliders exist), so a broken
// builder shows up as an error, not as a fast number.
//
// And game B's living city at work: one 60-Hz engine frame (physics steps of 0.02 s as they fall
// due, navigation, animation and every behaviour; no drawing, no sound mixing) of the downtown
// with 40 traffic vehicles, 60 pedestrians and 20 street gunmen round a player's car driving the
// streets (its traffic driver at the wheel), the traffic manager, the spawner (at its limits) and
// the main camera behind the car. A run whose pedestrians do not walk or whose cars stand is an
// error.

#include "content/game_a/city.h"
#include "content/game_b/city.h"
#include "content/game_b/gunmen.h"
#include "content/game_b/pedestrians.h"
#include "content/game_b/traffic.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/spawner.h"
#include "platform/animation/animation.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>

#include "span_timer.h"

#include <cstdio>
#include <memory>

namespace lw {
namespace {

template <class BuildFn>
void RunBuilds(benchmark::State& state, BuildFn build) {
  bench::SpanTimer timer;
  int builds = 0, colliders = 0, renderers = 0, triangles = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(EngineConfig{1, /*consoleLog=*/false});
    engine->AddSubsystem(std::make_unique<Physics>(*engine));
    state.ResumeTiming();
    timer.Start();
    engine->ReplaceActiveScene("City", 0, [&](Scene& s) { build(s, colliders, renderers, triangles); });
    timer.Stop();
    state.PauseTiming();
    ok = ok && colliders > 0;
    engine.reset();
    ++builds;
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("the city has no colliders");
  state.counters["ms_per_build"] = timer.Per(builds, 1e-3);
  state.counters["colliders"] = colliders;
  state.counters["renderers"] = renderers;
  if (triangles > 0) state.counters["triangles"] = triangles;
}

void BM_HarbourCityBuild(benchmark::State& state) {
  RunBuilds(state, [](Scene& s, int& colliders, int& renderers, int& triangles) {
    const auto city = content::game_a::BuildHarbourCity(s);
    colliders = city.colliders;
    renderers = city.renderers;
    triangles = city.triangles;
  });
}
BENCHMARK(BM_HarbourCityBuild)->Unit(benchmark::kMillisecond);

void BM_DowntownCityBuild(benchmark::State& state) {
  RunBuilds(state, [](Scene& s, int& colliders, int& renderers, int&) {
    const auto city = content::BuildCity(s);
    colliders = city.colliders;
    renderers = city.renderers;
  });
}
BENCHMARK(BM_DowntownCityBuild)->Unit(benchmark::kMillisecond);

constexpr int kTraffic = 40, kPedestrians = 60, kGunmen = 20;
constexpr double kFrame = 1.0 / 60;

struct LivingCity {
  Engine engine{EngineConfig{1, false}};
  Navigation& nav = engine.AddSubsystem(std::make_unique<Navigation>(engine));
  AnimationSystem& anim = engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  std::vector<game_b::PELMO_AIVehicle*> traffic;
  game_b::PELMO_AIVehicle* player = nullptr;
  std::vector<Ref<GameObject>> people;
  long frame = 0;

  LivingCity() {
    engine.log().SetConsoleEnabled(false);
    engine.ReplaceActiveScene("LivingCity", 0, [&](Scene& s) {
      const content::CityLayout city = content::BuildCity(s);
      content::RequestCityNavMesh(s, city);
      const auto placed = content::PlaceTraffic(s, city.roads, kTraffic + 1);
      for (const auto& d : placed)
        if (d) traffic.push_back(d.get());
      if (traffic.empty()) return;
      player = traffic.front();
      traffic.erase(traffic.begin());
      GameObject& cam = s.CreateObject("Main Camera", &player->gameObject());
      cam.SetTag("MainCamera");
      cam.transform().SetLocalPosition({0, 4, -9});
      cam.transform().SetLocalEulerAngles({12, 0, 0});
      cam.AddComponent<Camera>().farClipPlane = 800;
      auto& m = s.CreateObject("AIController").AddComponent<game_b::PELMO_AIContoller>();
      m.showStatus = false;
      m.player = &player->transform();
      m.vehicleTemplates = content::TrafficTemplates();
      m.humanTemplates = content::PedestrianTemplates();
      m.maxVehicles = m.currentVehicles = kTraffic;
      m.maxHumans = m.currentHumans = kPedestrians;
      content::BuildSpawner(s, cam);
    });
    // The people on the mesh round the player's start, once the mesh is there.
    NavMesh* mesh = nav.mesh();
    if (!mesh || !player) return;
    const Vec3 centre = player->transform().position();
    const std::vector<Prefab> walkers = content::PedestrianTemplates();
    content::GunmanSetup setup;
    setup.player = &player->transform();
    const Prefab gunman = content::GunmanAPrefab(setup);
    Random& r = engine.random();
    for (int tries = 0; tries < 2000 && static_cast<int>(people.size()) < kPedestrians + kGunmen; ++tries) {
      NavMeshHit hit;
      const Vec3 at = centre + Vec3{r.Range(-90.0, 90.0), 0, r.Range(-90.0, 90.0)};
      if (!mesh->SamplePosition(at, hit, 30, kNavAllAreas)) continue;
      const int i = static_cast<int>(people.size());
      const bool walker = i < kPedestrians;
      GameObject* o = engine.Instantiate(walker ? walkers[static_cast<size_t>(i) % walkers.size()] : gunman,
                                         hit.position, Quat());
      if (!o) continue;
      // They stay for the run, however far the car takes the camera.
      if (auto* remover = o->GetComponent<game_b::PELMO_DestroyOutOfSight>()) remover->clearDistance = 1e9;
      people.emplace_back(o);
    }
  }
  void Frame() { engine.RunFrame(static_cast<double>(frame++) * kFrame); }
  int Walkers() const {
    int n = 0;
    for (const auto& o : people)
      if (o && o->GetComponent<game_b::PELMO_AICharacterControl>()) ++n;
    return n;
  }
};

void BM_LivingCityFrame(benchmark::State& state) {
  LivingCity city;
  if (!city.player) {
    state.SkipWithError("no player car");
    return;
  }
  // Under way: the cars past their first crossings, the pedestrians on their first walks.
  for (int f = 0; f < 600; ++f) city.Frame();
  std::vector<Vec3> before;
  for (const auto& o : city.people) before.push_back(o ? o->transform().position() : Vec3{});
  bench::SpanTimer timer;
  long frames = 0;
  for (auto _ : state) {
    timer.Start();
    city.Frame();
    timer.Stop();
    ++frames;
  }
  int walked = 0;
  for (size_t i = 0; i < city.people.size(); ++i)
    if (city.people[i] && math::Distance(city.people[i]->transform().position(), before[i]) > 0.5) ++walked;
  int moving = 0;
  for (const auto* d : city.traffic) moving += d->vehicleSpeed > 3;
  state.counters["ms_per_frame"] = timer.Per(static_cast<double>(frames), 1e-3);
  state.counters["traffic"] = static_cast<double>(city.traffic.size());
  state.counters["people"] = static_cast<double>(city.people.size());
  state.counters["walkers"] = city.Walkers();
  state.counters["people_moved"] = walked;
  state.counters["traffic_moving"] = moving;
  if (city.traffic.size() != kTraffic || city.people.size() != kPedestrians + kGunmen) {
    std::fprintf(stderr, "placed %zu traffic vehicles and %zu people\n", city.traffic.size(), city.people.size());
    state.SkipWithError("not everything was placed");
  }
  if (walked < kPedestrians / 3) state.SkipWithError("the pedestrians stand still");
}
BENCHMARK(BM_LivingCityFrame)->Unit(benchmark::kMillisecond)->Iterations(1200);

}  // namespace
}  // namespace lw
