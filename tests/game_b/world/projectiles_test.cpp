// The projectiles and the enemy car on a small scene: a wall, the player, a mission manager
// whose live objective has two parts, and an enemy car with a detachable door.

#include "game_b/world/projectiles.h"

#include "game_b/flow/game_manager.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "platform/packages/map.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lw::test {
namespace {

using game_b::PELMO_DestroyEnemyCars;
using game_b::PELMO_EnemyBulletMover;
using game_b::PELMO_GameManager;
using game_b::PELMO_MissileMover;
using game_b::PELMO_MoverBullet;

constexpr int kBulletLayer = 27;  // the car's child collider that takes the player's shots

GameObject& Box(Scene& s, const char* name, const Vec3& at, const Vec3& size, GameObject* parent = nullptr) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetPosition(at);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

void BuildScene(Scene& s) {
  Box(s, "Ground", {0, -0.5, 0}, {200, 1, 200});
  Box(s, "Wall", {0, 1, 20}, {10, 2, 1});

  GameObject& players = s.CreateObject("Players");
  GameObject& player = Box(s, "Player", {-20, 1, 0}, {1, 2, 1}, &players);
  player.SetTag("Player");
  player.AddComponent<Rigidbody>().isKinematic = true;

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  GameObject& levels = s.CreateObject("Levels");
  GameObject& level = s.CreateObject("Level0", &levels);
  auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
  for (int i = 0; i < 3; ++i) {
    GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &level);
    if (i == 1)
      for (int part = 0; part < 2; ++part) s.CreateObject(fmt::format("Part{}", part), &o);
    o.SetActive(false);
    stats.mainObjectives.emplace_back(&o);
  }
  m.mainLevels = &levels.transform();
  m.mainPlayers = &players.transform();

  // The car: its body on the missiles' layer, a child collider on the bullets' layer, a door.
  GameObject& car = s.CreateObject("EnemyCar");
  car.transform().SetPosition({20, 0.75, 0});
  car.SetLayer(PELMO_MissileMover::kEnemyCarLayer);
  car.AddComponent<BoxCollider>().size = {2, 1.5, 4};
  car.AddComponent<Rigidbody>().mass = 1200;
  car.AddComponent<MeshRenderer>().material.color = {0, 0, 1, 1};
  car.AddComponent<MapMarker>();
  // The cabin: a solid child collider of the same body, the one the player's rays hit.
  Box(s, "Cabin", {20, 1.75, 0}, {1.8, 0.5, 2}, &car).SetLayer(kBulletLayer);
  GameObject& door = Box(s, "Door", {21.1, 0.75, 0}, {0.1, 1, 1.5}, &car);
  door.GetComponent<BoxCollider>()->SetEnabled(false);
  door.AddComponent<Rigidbody>().isKinematic = true;
  auto& wreck = car.AddComponent<PELMO_DestroyEnemyCars>();
  wreck.damageMat.color = {0.1, 0.1, 0.1, 1};
  wreck.destroyChildren.emplace_back(&door);
  wreck.blast = Prefab{"Blast", [](Scene& sc) -> GameObject& { return sc.CreateObject("Blast"); }};
}

// A projectile template: a small body with the mover on it, flying along +z.
template <class Mover>
Prefab Projectile(const char* name) {
  return Prefab{name, [name](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject(name);
                  o.AddComponent<SphereCollider>().radius = 0.1;
                  Rigidbody& rb = o.AddComponent<Rigidbody>();
                  rb.mass = 1;
                  rb.useGravity = false;
                  rb.collisionDetection = CollisionDetection::Continuous;
                  o.AddComponent<Mover>().Lifetime = 3;
                  return o;
                }};
}

struct CombatWorld : AppWorld {
  CombatWorld() : AppWorld(Scenes()) {
    loader->StartWith("Scene");
    world.step(1);
    m().UpdateObjective();  // objective 1, the one with two parts, is live
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Scene", BuildScene);
    return list;
  }
  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  GameObject* Find(const char* path) { return world.scene().Find(path); }
  PELMO_DestroyEnemyCars& car() { return *Find("EnemyCar")->GetComponent<PELMO_DestroyEnemyCars>(); }
  // Fires a copy from `at` towards `to`, aimed after copying as a shooter does.
  template <class Mover>
  GameObject& Fire(const char* name, const Vec3& at, const Vec3& to, double speed = 40) {
    GameObject* o = world.engine().Instantiate(Projectile<Mover>(name), at, Quat());
    o->transform().LookAt(to);
    o->GetComponent<Mover>()->Speed = speed;
    return *o;
  }
};

TEST(Projectiles, TheLaunchUsesTheAimAndSpeedSetAfterCopyingAndTheLifetimeRemovesIt) {
  CombatWorld w;
  GameObject& bullet = w.Fire<PELMO_MoverBullet>("Tracer", {0, 5, 0}, {0, 5, -10}, 30);
  const Ref<GameObject> ref(bullet);
  w.world.run(0.1);
  ASSERT_TRUE(ref);
  const Vec3 v = bullet.GetComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(v.z, -30, 1e-6);  // impulse 30 on 1 kg, along the aim given after the copy
  EXPECT_NEAR(v.x, 0, 1e-6);
  w.world.run(2.85);
  EXPECT_TRUE(ref);   // flying into the open for its 3 s
  w.world.run(0.2);
  EXPECT_FALSE(ref);
}

TEST(Projectiles, AnEnemyBulletHurtsThePlayerOnceAndAWallNotAtAllAndEitherRemovesIt) {
  CombatWorld w;
  const Ref<GameObject> atWall(w.Fire<PELMO_EnemyBulletMover>("ToWall", {0, 1, 10}, {0, 1, 20}));
  w.world.run(0.5);
  EXPECT_FALSE(atWall);
  EXPECT_EQ(w.m().playerHealth, 100);

  const Ref<GameObject> atPlayer(w.Fire<PELMO_EnemyBulletMover>("ToPlayer", {-10, 1, 0}, {-20, 1, 0}));
  w.world.run(0.5);
  EXPECT_FALSE(atPlayer);
  EXPECT_EQ(w.m().playerHealth, 90);  // its `damage`, once, though it touched over several steps
}

TEST(Projectiles, AMissileWrecksTheEnemyCarThroughEitherColliderAndLeavesItsBlastForTwoSeconds) {
  struct Case {
    const char* name;
    Vec3 from;
  };
  // Into the body's own box from the side, and into the cabin (another layer) from above: either
  // way "the other object" is the car's root, on the missiles' layer.
  for (const Case& c : {Case{"side", {10, 0.75, 0}}, Case{"above", {20, 6, 0}}}) {
    SCOPED_TRACE(c.name);
    CombatWorld w;
    GameObject& missile = w.Fire<PELMO_MissileMover>("Missile", c.from, {20, 0.75, 0});
    missile.GetComponent<PELMO_MissileMover>()->collisionEffect =
        Prefab{"Explosion", [](Scene& s) -> GameObject& { return s.CreateObject("Explosion"); }};
    const Ref<GameObject> ref(missile);
    w.world.run(0.5);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(w.car().dead);
    EXPECT_EQ(w.car().health, 0);  // 100 exactly: a full car
    ASSERT_NE(w.Find("Explosion"), nullptr);
    EXPECT_NE(w.Find("Blast"), nullptr);
    w.world.run(2.0);  // the blast goes 2 s after the hit
    EXPECT_EQ(w.Find("Explosion"), nullptr);
    EXPECT_EQ(w.m().subObjCounter, 1);  // the wreck's part, counted a second after it
  }
}

TEST(Projectiles, AMissileFliesThroughATriggerAndBlowsUpOnTheWallDamagingNothing) {
  CombatWorld w;
  GameObject& zone = Box(w.world.scene(), "Zone", {0, 1, 15}, {4, 4, 2});
  zone.GetComponent<BoxCollider>()->isTrigger = true;
  GameObject& missile = w.Fire<PELMO_MissileMover>("Missile", {0, 1, 10}, {0, 1, 20});
  missile.GetComponent<PELMO_MissileMover>()->collisionEffect =
      Prefab{"Explosion", [](Scene& s) -> GameObject& { return s.CreateObject("Explosion"); }};
  const Ref<GameObject> ref(missile);
  w.world.run(0.5);
  EXPECT_FALSE(ref);
  GameObject* explosion = w.Find("Explosion");
  ASSERT_NE(explosion, nullptr);
  EXPECT_NEAR(explosion->transform().position().z, 19.5, 0.2);  // at the wall's face, past the zone
  EXPECT_EQ(w.car().health, 100);
}

TEST(EnemyCar, WreckedOnceWhenItsHealthRunsOutWithItsPartsThrownOffAndItsMarkerGone) {
  CombatWorld w;
  PELMO_DestroyEnemyCars& car = w.car();
  car.ReduceHealth(60);
  EXPECT_FALSE(car.dead);
  EXPECT_NE(w.Find("EnemyCar/Door"), nullptr);
  car.ReduceHealth(60);
  EXPECT_TRUE(car.dead);
  EXPECT_EQ(car.health, -20);
  MeshRenderer& look = *w.Find("EnemyCar")->GetComponent<MeshRenderer>();
  EXPECT_EQ(look.material.color.b, car.damageMat.color.b);
  EXPECT_EQ(car.temp.color.b, 1);  // the look it had
  GameObject* door = w.Find("Door");  // a root of its own now
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->GetComponent<BoxCollider>()->enabled());
  EXPECT_FALSE(door->GetComponent<Rigidbody>()->isKinematic);
  w.world.step(3);
  EXPECT_GT(door->GetComponent<Rigidbody>()->velocity().x, 1);  // blown off the car's side
  car.ReduceHealth(60);  // a third hit only lowers the health
  EXPECT_EQ(car.health, -80);
  w.world.run(1.2);
  EXPECT_EQ(w.m().subObjCounter, 1);
  EXPECT_EQ(w.Find("EnemyCar")->GetComponent<MapMarker>(), nullptr);
}

TEST(EnemyCar, WithoutBlastPartsOrBodyItStillBecomesAWreckWithOneWarningEach) {
  AppWorld w([] {
    SceneList list;
    list.Add("Bare", [](Scene& s) {
      GameObject& car = s.CreateObject("BareCar");
      auto& wreck = car.AddComponent<PELMO_DestroyEnemyCars>();
      wreck.destroyChildren.emplace_back(nullptr);  // a part that was never set
    });
    return list;
  }());
  w.loader->StartWith("Bare");
  w.world.step(1);
  auto& car = *w.world.scene().Find("BareCar")->GetComponent<PELMO_DestroyEnemyCars>();
  car.ReduceHealth(150);
  car.ReduceHealth(10);
  EXPECT_TRUE(car.dead);
  int warnings = 0;
  for (const LogLine& l : w.world.logs) warnings += l.level == LogLevel::Warn && l.text.find("BareCar") != std::string::npos;
  EXPECT_EQ(warnings, 3);  // no body, no renderer, no mission manager: each once
}

}  // namespace
}  // namespace lw::test
