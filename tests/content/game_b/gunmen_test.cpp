// The two greybox gunmen as their builders make them, on a small street: the player (a kinematic
// body tagged "Player" under "Players"), a mission manager, a HUD canvas for their health bars,
// gunman A to the player's front left and gunman B to the front right.

#include "content/game_b/gunmen.h"

#include "content/common/ui_kit.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/street_enemies.h"
#include "platform/audio/audio.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace lw::test {
namespace {

using game_b::PELMO_EnemyAI;
using game_b::PELMO_EnemyFireGrounded1;
using game_b::PELMO_GameManager;

const Vec3 kPlayerAt{0, 0, 12};

void BuildStreet(Scene& s) {
  GameObject& ground = s.CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5, 0});
  ground.AddComponent<BoxCollider>().size = {100, 1, 100};

  GameObject& players = s.CreateObject("Players");
  GameObject& player = s.CreateObject("Player", &players);
  player.SetTag("Player");
  player.transform().SetPosition(kPlayerAt);
  BoxCollider& box = player.AddComponent<BoxCollider>();
  box.size = {1, 2, 1};
  box.center = {0, 1, 0};
  player.AddComponent<Rigidbody>().isKinematic = true;

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  GameObject& levels = s.CreateObject("Levels");
  GameObject& level = s.CreateObject("Level0", &levels);
  auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
  for (int i = 0; i < 3; ++i) {
    GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &level);
    o.SetActive(false);
    stats.mainObjectives.emplace_back(&o);
  }
  m.mainLevels = &levels.transform();
  m.mainPlayers = &players.transform();

  GameObject& hud = content::MakeCanvas(s, "HUD");
  const content::GunmanSetup a{&player.transform(), &hud, 0};
  const content::GunmanSetup b{&player.transform(), &hud, 1};
  GameObject& gunmanA = content::GunmanAPrefab(a).build(s);
  gunmanA.transform().SetPosition({-4, 0, 0});
  GameObject& gunmanB = content::GunmanBPrefab(b).build(s);
  gunmanB.transform().SetPosition({4, 0, 0});
  gunmanB.transform().LookAt(kPlayerAt);
}

struct Street : AppWorld {
  Street() : AppWorld(Scenes()) {
    engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    loader->StartWith("Street");
    world.step(1);
    m().playerHealth = 1000;  // the gunmen never kill the player here
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Street", BuildStreet);
    return list;
  }
  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  PELMO_EnemyAI& a() { return *Find("GunmanA")->GetComponent<PELMO_EnemyAI>(); }
  PELMO_EnemyFireGrounded1& b() { return *Find("GunmanB")->GetComponent<PELMO_EnemyFireGrounded1>(); }
  double Lost(double since) { return since - m().playerHealth; }
};

TEST(Gunmen, BothBuildWhole) {
  Street w;
  struct Case {
    const char* gunman;
    std::vector<const char*> parameters;
  };
  for (const Case& c : {Case{"GunmanA", {"Shooting", "Reload", "Hit", "Death"}},
                        Case{"GunmanB", {"Shoot", "Reload", "Hide", "Walk", "Look", "Dead"}}}) {
    SCOPED_TRACE(c.gunman);
    Animator* anim = w.Find(c.gunman)->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    for (const char* p : c.parameters) EXPECT_TRUE(anim->HasParameter(p)) << p;
    lw::Slider* bar = w.Find(fmt::format("HUD/{}Health/Bar", c.gunman))->GetComponent<lw::Slider>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value, 100);
  }
  EXPECT_EQ(w.a().healthSlider.get(), w.Find("HUD/GunmanAHealth/Bar")->GetComponent<lw::Slider>());
  EXPECT_EQ(w.b().Slider.get(), w.Find("HUD/GunmanBHealth/Bar")->GetComponent<lw::Slider>());
  w.world.run(10);
  EXPECT_EQ(w.world.CountLogs(LogLevel::Error), 0u);
  EXPECT_FALSE(w.world.HasLog("PELMO_Enemy", LogLevel::Warn));  // every piece is there
}

TEST(Gunmen, GunmanBsRaysAndGunmanAsBulletsHurtThePlayerThroughTheManager) {
  Street w;
  // Before A's first burst (5 s after the player came in range) only B's rays land.
  const double full = w.m().playerHealth;
  w.world.run(4.5);
  EXPECT_FALSE(w.a().spawnedBullet);
  const double byB = w.Lost(full);
  EXPECT_GT(byB, 0);
  EXPECT_EQ(std::fmod(byB, content::gunman_tuning::kBDamage), 0);
  ASSERT_TRUE(w.b().hit.any);
  EXPECT_EQ(w.b().hit.bodyObject.get(), w.Find("Players/Player"));

  // Then B stands down and A's burst does the rest: 10 a bullet that arrives.
  w.b().SetEnabled(false);
  const double before = w.m().playerHealth;
  w.world.run(4.5);
  const double byA = w.Lost(before);
  EXPECT_GE(byA, 30);
  EXPECT_LE(byA, 50);  // at most the burst's five
  EXPECT_EQ(std::fmod(byA, 10), 0);
}

TEST(Gunmen, DeathsTakeTheBarsAwayAndGunmanBLeavesItsBodyAndBlastForTheirTimes) {
  Street w;
  w.world.run(1);
  w.a().ReduceEnemyHealth(100);
  w.b().ReduceEnemy(100);
  w.world.step(1);
  EXPECT_FALSE(w.a().healthSlider->gameObject().activeSelf());
  const Ref<GameObject> ragdoll(w.Find("GunmanRagdoll")), blast(w.Find("GunmanBlast"));
  ASSERT_TRUE(ragdoll);
  ASSERT_TRUE(blast);
  w.world.run(1.1);
  EXPECT_FALSE(blast);
  // Lying on the street where the gunman stood: neither sunk into it nor thrown.
  EXPECT_NEAR(ragdoll->transform().position().y, 0, 0.05);
  EXPECT_NEAR(ragdoll->transform().position().x, 4, 0.3);
  w.world.run(5);
  EXPECT_FALSE(ragdoll);
  EXPECT_FALSE(w.Find("GunmanB")->activeSelf());
  EXPECT_FALSE(w.Find("HUD/GunmanBHealth")->activeSelf());  // hidden with its gunman
  EXPECT_EQ(w.world.CountLogs(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lw::test
