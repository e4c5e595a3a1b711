// Game B's street fight at scale: 50 gunmen (half of each kind) in a ring around the player, all
// in range and firing, with 200 more enemy bullets kept in flight over open ground. One iteration
// is one frame of 0.02 s (one physics step and the frame's work: the gunmen's steps and frames,
// their shots, rays and bullet copies, the bullets' flight, contacts and removals, animation).
//
// Counters: live projectiles and gunmen after the run, the frame's allocations (bullet copies
// are objects, so shots allocate; the rays themselves do not), and the ray casts per frame.
//
// The run checks that the fight really happened: the player took damage and bullets are live.

#include "app/services.h"
#include "content/game_b/gunmen.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/projectiles.h"
#include "game_b/world/street_enemies.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_loading.h"
#include "tests/support/counting_allocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace lw {
namespace {

constexpr double kDt = 0.02;
constexpr int kGunmen = 50, kFlying = 200;
constexpr double kRing = 15;  // inside the gunmen's 20-unit range

void BuildFight(Scene& s) {
  GameObject& ground = s.CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5, 0});
  ground.AddComponent<BoxCollider>().size = {400, 1, 400};

  GameObject& players = s.CreateObject("Players");
  GameObject& player = s.CreateObject("Player", &players);
  player.SetTag("Player");
  player.transform().SetPosition({0, 1, 0});
  player.AddComponent<BoxCollider>().size = {1, 2, 1};
  player.AddComponent<Rigidbody>().isKinematic = true;

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<game_b::PELMO_GameManager>();
  GameObject& levels = s.CreateObject("Levels");
  GameObject& level = s.CreateObject("Level0", &levels);
  auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
  for (int i = 0; i < 2; ++i) {
    GameObject& o = s.CreateObject(i == 0 ? "Start" : "Fight", &level);
    o.SetActive(false);
    stats.mainObjectives.emplace_back(&o);
  }
  m.mainLevels = &levels.transform();
  m.mainPlayers = &players.transform();
  m.playerHealth = 1e12;  // the fight must go on for the whole run

  content::GunmanSetup setup;
  setup.player = &player.transform();
  const Prefab a = content::GunmanAPrefab(setup), b = content::GunmanBPrefab(setup);
  for (int i = 0; i < kGunmen; ++i) {
    const double angle = 2 * M_PI * i / kGunmen;
    GameObject* g = s.engine().Instantiate(i % 2 ? b : a, Vec3(kRing * std::cos(angle), 0, kRing * std::sin(angle)),
                                           Quat());
    if (g) g->transform().LookAt(Vec3(0, 0, 0));
  }
}

struct Fight {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(EngineConfig{1, /*consoleLog=*/false});
  SceneLoader* loader = nullptr;
  uint64_t frame = 0;
  Prefab bullet = content::EnemyBulletPrefab();

  Fight() {
    Engine& e = *engine;
    app::InstallInputAndUi(e, ControlScheme::Simple);
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    SceneList list;
    list.Add("Fight", BuildFight);
    loader = &e.AddSubsystem(std::make_unique<SceneLoader>(e, std::move(list)));
    loader->StartWith("Fight");
    Frame();
  }
  ~Fight() { engine->Shutdown(); }
  void Frame() { engine->RunFrame(static_cast<double>(frame++) * kDt); }
  // Keeps kFlying bullets in the air over open ground, away from everything (long-lived).
  void Launch(int k) {
    const Vec3 at(-150 + (k % 20) * 15.0, 30 + (k / 20) * 3.0, -150);
    if (GameObject* o = engine->Instantiate(bullet, at, Quat())) {
      auto* mover = o->GetComponent<game_b::PELMO_EnemyBulletMover>();
      if (mover) mover->Lifetime = 1000;
      if (auto* rb = o->GetComponent<Rigidbody>()) rb->useGravity = false;
    }
  }
  int Live() const {
    int n = 0;
    for (const auto& o : engine->activeScene().roots())
      n += o->GetComponent<game_b::PELMO_EnemyBulletMover>() || o->GetComponent<game_b::PELMO_MoverBullet>();
    return n;
  }
};

void BM_StreetFight(benchmark::State& state) {
  Fight f;
  for (int k = 0; k < kFlying; ++k) f.Launch(k);
  for (int i = 0; i < 300; ++i) f.Frame();  // 6 s: every gunman has entered its firing cycle
  const test::AllocationCount counting;
  const long before = counting.count();
  for (auto _ : state) f.Frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(counting.count() - before) / frames : 0;
  state.counters["live_projectiles"] = f.Live();
  const auto& m = game_b::PELMO_GameManager::instance;
  if (!m || m->playerHealth >= 1e12 || f.Live() < kFlying) state.SkipWithError("the fight did not happen");
}
BENCHMARK(BM_StreetFight)->Unit(benchmark::kMicrosecond)->Iterations(1500);

}  // namespace
}  // namespace lw
