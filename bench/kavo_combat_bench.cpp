// Game A's fight at scale: 40 gunmen in a ring round the player, all in range and firing, 4 enemy
// helicopters above them deciding and launching rockets, and 200 enemy bullets kept in flight
// over open ground. One iteration is one frame of 0.02 s (one physics step and the frame's work:
// the gunmen's frames and animation cycles, their bullet copies, the helicopters' aim steps and
// rays, the projectiles' flight, contacts and removals, animation).
//
// The run checks that the fight really happened: the player took damage and bullets are live.

#include "app/services.h"
#include "content/game_a/enemies.h"
#include "content/game_a/weapons.h"
#include "game_a/flow/game_manager.h"
#include "game_a/world/enemies.h"
#include "game_a/world/projectiles.h"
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
constexpr int kGunmen = 40, kHelis = 4, kFlying = 200;
constexpr double kRing = 15;  // inside the gunmen's range

void BuildFight(Scene& s) {
  GameObject& ground = s.CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5, 0});
  ground.AddComponent<BoxCollider>().size = {400, 1, 400};
  GameObject& player = s.CreateObject("Player");
  player.SetTag("Player");
  player.SetLayer(content::game_a::kPlayerBodyLayer);
  Rigidbody& body = player.AddComponent<Rigidbody>();
  body.isKinematic = true;
  CapsuleCollider& capsule = player.AddComponent<CapsuleCollider>();
  capsule.center = {0, 0.9, 0};
  capsule.height = 1.8;
  GameObject& zone = s.CreateObject("HitZone", &player);
  zone.SetTag("Player");
  zone.SetLayer(kIgnoreRaycastLayer);
  CapsuleCollider& z = zone.AddComponent<CapsuleCollider>();
  z.isTrigger = true;
  z.center = {0, 0.95, 0};
  z.height = 1.9;
  z.radius = 0.5;
  GameObject& mo = s.CreateObject("GameManager");
  mo.AddComponent<game_a::KAVO_GameManager1>().playerChar = &player;
  GameObject& group = s.CreateObject("Group");
  for (int i = 0; i < kGunmen; ++i) {
    const double a = 2 * kPi * i / kGunmen;
    content::game_a::BuildKavoGunman(s, group, "Gunman", {kRing * std::sin(a), 0, kRing * std::cos(a)}, 0);
  }
  for (int i = 0; i < kHelis; ++i) {
    const double a = 2 * kPi * i / kHelis + 0.3;
    content::game_a::BuildKavoEnemyHeli(s, group, "Heli", {30 * std::sin(a), 20, 30 * std::cos(a)});
  }
  content::game_a::SetUpKavoFightLayers(s.engine());
}

struct Fight {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(EngineConfig{1, /*consoleLog=*/false});
  uint64_t frame = 0;
  Prefab bullet;

  Fight() {
    Engine& e = *engine;
    app::InstallInputAndUi(e, ControlScheme::Simple);
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    SceneList list;
    list.Add("Fight", BuildFight);
    e.AddSubsystem(std::make_unique<SceneLoader>(e, std::move(list))).StartWith("Fight");
    Frame();
    if (auto* g = e.FindObjectOfType<game_a::KAVO_EnemyFireGrounded>()) bullet = g->bullet;
  }
  ~Fight() { engine->Shutdown(); }
  void Frame() { engine->RunFrame(static_cast<double>(frame++) * kDt); }
  void Launch(int k) {
    const Vec3 at(-150 + (k % 20) * 15.0, 30 + (k / 20) * 3.0, -150);
    if (GameObject* o = engine->Instantiate(bullet, at, Quat())) {
      if (auto* mover = o->GetComponent<game_a::KAVO_EnemyBulletMover>()) mover->Lifetime = 1000;
    }
  }
  int Live() const {
    int n = 0;
    for (const auto& o : engine->activeScene().roots())
      n += o->GetComponent<game_a::KAVO_EnemyBulletMover>() || o->GetComponent<game_a::KAVO_MissileMover>();
    return n;
  }
};

void BM_KavoFight(benchmark::State& state) {
  Fight f;
  auto& m = game_a::KAVO_GameManager1::instance;
  for (int k = 0; k < kFlying; ++k) f.Launch(k);
  f.Frame();
  if (m) m->playerHealth = 1e12;  // the player never dies here: the gunmen never stop
  for (int i = 0; i < 300; ++i) f.Frame();
  const test::AllocationCount counting;
  const long before = counting.count();
  for (auto _ : state) f.Frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(counting.count() - before) / frames : 0;
  state.counters["live_projectiles"] = f.Live();
  state.counters["player_damage"] = m ? 1e12 - m->playerHealth : -1;
  if (!m || m->playerHealth >= 1e12 || f.Live() < kFlying)
    state.SkipWithError(m ? (f.Live() < kFlying ? "too few projectiles live" : "the player took no damage") : "no manager");
}
BENCHMARK(BM_KavoFight)->Unit(benchmark::kMicrosecond)->Iterations(1500);

}  // namespace
}  // namespace lw
