// Game A's opponents and projectiles on small fixtures: a manager whose active player stands where
// a case puts it, gunmen, a helicopter's shooter, enemy cars, a waypoint driver and the projectile
// behaviours, with templates that only leave a named object behind.

#include "game_a/flow/game_manager.h"
#include "game_a/world/enemies.h"
#include "game_a/world/projectiles.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "shell/death_voices.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using namespace game_a;

// Runs gunmen, enemy cars, a helicopter shooter, a waypoint driver and projectiles in small worlds
// and checks health, timing and clean-up. Arena builds a player and a manager first and then lets
// the test add its own objects, while the gunman helper supplies a ready opponent. Marker
// templates leave a plain named root object, so counting names tells how many bullets, blasts or
// rockets were spawned. Tests change state through direct calls or positions, then step the world
// so that delayed removals and per-frame decisions take effect.
Prefab Marker(const char* name) {
  return {name, [name](Scene& s) -> GameObject& { return s.CreateObject(name); }};
}

// Objects already marked for destruction are skipped, so the count covers what is still live, even
// if a dying object has not left the root list yet.
int CountNamed(Scene& s, std::string_view name) {
  int n = 0;
  for (const auto& o : s.roots()) n += o->name() == name && !o->isDying();
  return n;
}

// The player exists before the manager that refers to it, and the test's own objects come last, so
// they are added to a scene that already has both. No step has run when the constructor returns.
struct Arena : AppWorld {
  explicit Arena(const std::function<void(Scene&)>& more) : AppWorld(SceneList{}) {
    world.Build([&](Scene& s) {
      GameObject& player = s.CreateObject("Player");
      player.SetTag("Player");
      GameObject& mo = s.CreateObject("GameManager");
      mo.AddComponent<KAVO_GameManager1>().playerChar = &player;
      more(s);
    });
  }
  KAVO_GameManager1& m() { return *KAVO_GameManager1::instance; }
  GameObject& player() { return *Find("Player"); }
};

std::shared_ptr<AnimatorController> GunmanController() {
  auto c = std::make_shared<AnimatorController>();
  c->AddBool("Shoot");
  c->AddTrigger("Dead");
  c->AddLayer("Base").AddState("Idle", 1, true);
  return c;
}

// The defaults are shared by several tests: 50 health, a range of 400 that is compared with a
// squared distance (20 x 20), and a rate of 0.5 that yields one bullet per second. With a parent,
// the gunman can be found by a path such as Group/Gunman.
KAVO_EnemyFireGrounded& Gunman(Scene& s, GameObject* parent = nullptr, bool animated = false) {
  GameObject& g = s.CreateObject("Gunman", parent);
  g.SetTag("Enemy");
  g.AddComponent<CapsuleCollider>();
  if (animated) g.AddComponent<Animator>().controller = GunmanController();
  auto& e = g.AddComponent<KAVO_EnemyFireGrounded>();
  e.bullet = Marker("Bullet");
  e.maxRange = 400;
  e.fireRate = 0.5;
  e.enemyHealth = 50;
  return e;
}

TEST(KavoGunman, EngagesInsideTheSquaredRangeOnly) {
  // The squares are 396.01 and 400. Only the first is below maxRange, so the boundary itself
  // counts as outside.
  for (double d : {19.9, 20.0}) {
    SCOPED_TRACE(d);
    Arena a([](Scene& s) { Gunman(s); });
    a.player().transform().SetPosition({0, 0, d});
    a.world.run(1.5);
    auto* g = a.Find("Gunman")->GetComponent<KAVO_EnemyFireGrounded>();
    const bool engaged = d < 20;
    EXPECT_EQ(g->isInRange, engaged);
    EXPECT_EQ(CountNamed(a.world.scene(), "Bullet") > 0, engaged);
    EXPECT_EQ(g->startFire, engaged);
  }
}

TEST(KavoGunman, FiresOneBulletPerTwiceItsRate) {
  Arena a([](Scene& s) { Gunman(s); });
  a.player().transform().SetPosition({3, 0, 4});
  a.world.run(0.1);
  // Shots from the opening moments are taken as a baseline, so only those fired in the next 4 s
  // are counted. Twice the 0.5 rate is 1 s per shot, hence 4.
  const int before = CountNamed(a.world.scene(), "Bullet");
  a.world.run(4);
  EXPECT_EQ(CountNamed(a.world.scene(), "Bullet") - before, 4);
  // It turns about the vertical to face the player.
  EXPECT_NEAR(a.Find("Gunman")->transform().eulerAngles().y, std::atan2(3.0, 4.0) * kRad2Deg, 1e-6);
}

TEST(KavoGunman, RunsOneAnimationCycleAndDeathRangeAndGameOverEndIt) {
  enum class End { Death, Range, GameOver };
  for (End end : {End::Death, End::Range, End::GameOver}) {
    SCOPED_TRACE(static_cast<int>(end));
    Arena a([](Scene& s) { Gunman(s, nullptr, true); });
    a.player().transform().SetPosition({0, 0, 5});
    auto* g = a.Find("Gunman")->GetComponent<KAVO_EnemyFireGrounded>();
    size_t most = 0;
    // At 60 steps per second this is 30 s, long enough for a cycle that kept scheduling extra
    // calls to show up as a growing pending count.
    for (int f = 0; f < 60 * 30; ++f) {
      a.world.step();
      most = std::max(most, a.engine().scheduler().pendingCallCount());
    }
    // More than one pending call would mean that overlapping animation cycles had been started.
    EXPECT_LE(most, 1u);
    EXPECT_TRUE(g->cycling());
    if (end == End::Death) g->ReduceEnemyHealth(1000);
    // 50 squared is 2500, far outside the range of 400.
    if (end == End::Range) a.player().transform().SetPosition({0, 0, 50});
    if (end == End::GameOver) a.m().gameOver = true;
    // One step has to be enough for any of the three endings to stop both the cycle and the
    // firing.
    a.world.step();
    EXPECT_FALSE(g->cycling());
    EXPECT_FALSE(g->startFire);
  }
}

TEST(KavoGunman, DiesOnceLeavesItsGroupAndIsRemovedWithAVoice) {
  Arena a([](Scene& s) {
    GameObject& group = s.CreateObject("Group");
    Gunman(s, &group).destroyEnemyAfterDeathIn = 3;
    GameObject& voices = s.CreateObject("Voices");
    voices.AddComponent<AudioSource>().playOnEnable = false;
    voices.AddComponent<RandomDeathVOManager>().listOFVOs = {MakeClip("argh", std::vector<float>(40000, 0.1f))};
  });
  // At 100 units the player is out of range, so no shooting gets mixed into the death sequence.
  a.player().transform().SetPosition({0, 0, 100});
  a.world.step();
  GameObject* gunman = a.Find("Group/Gunman");
  auto* g = gunman->GetComponent<KAVO_EnemyFireGrounded>();
  // Health goes 50, 20, -10: the second hit kills. The third reaches a gunman that is already dead
  // and must not start a second death, which the single voice at the end confirms.
  g->ReduceEnemyHealth(30);
  EXPECT_FALSE(g->dead);
  g->ReduceEnemyHealth(30);
  g->ReduceEnemyHealth(30);
  EXPECT_TRUE(g->dead);
  // Leaving the group happens at once, while the object itself lives on as a root for its removal
  // delay.
  EXPECT_EQ(a.Find("Group")->childCount(), 0);
  EXPECT_FALSE(gunman->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_TRUE(a.m().IsScheduled("checkAfterWait"));
  a.world.run(2.9);
  // Still present at 2.9 s and gone at 3.1 s, which brackets the 3 s delay set above. The lookup
  // uses the bare name because the gunman no longer has a parent.
  ASSERT_NE(a.Find("Gunman"), nullptr);
  a.world.run(0.2);
  EXPECT_EQ(a.Find("Gunman"), nullptr);
  EXPECT_EQ(a.Find("Voices")->GetComponent<AudioSource>()->oneShotCount(), 1);
}

TEST(KavoDeathVoices, PlaysFromItsListAndNothingFromAnEmptyOne) {
  // The count must be clips x 3: three plays from a list of one, and none from an empty list,
  // where picking an entry would have nothing to choose from.
  for (int clips : {0, 1}) {
    AppWorld app{SceneList{}};
    app.world.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("Voices");
      o.AddComponent<AudioSource>().playOnEnable = false;
      auto& v = o.AddComponent<RandomDeathVOManager>();
      for (int i = 0; i < clips; ++i) v.listOFVOs.push_back(MakeClip("line", std::vector<float>(40000, 0.1f)));
    });
    app.world.step();
    // The instance is available only after the world has stepped, so the step above has to come
    // first.
    ASSERT_NE(RandomDeathVOManager::instance.get(), nullptr);
    for (int i = 0; i < 3; ++i) RandomDeathVOManager::instance->PlayRandomDeathVOs();
    EXPECT_EQ(app.Find("Voices")->GetComponent<AudioSource>()->oneShotCount(), clips * 3);
  }
}

TEST(KavoEnemyCar, ExplodesOnTheHitThatEmptiesItAndIgnoresLaterHits) {
  Arena a([](Scene& s) {
    GameObject& group = s.CreateObject("Group");
    GameObject& car = s.CreateObject("EnemyCar0", &group);
    car.SetTag("car");
    car.AddComponent<BoxCollider>();
    GameObject& body = s.CreateObject("Body", &car);
    body.AddComponent<LegacyAnimation>().AddClip("Wreck", 1);
    auto& d = car.AddComponent<KAVO_CarDamage>();
    d.blast = Marker("Blast");
  });
  a.world.step();
  auto* car = a.Find("Group/EnemyCar0")->GetComponent<KAVO_CarDamage>();
  // The car's default health survives one hit of 25 and is used up by the second, so the blast
  // must come on exactly that hit.
  car->ReduceCarHealth(25);
  EXPECT_FALSE(car->dead);
  EXPECT_EQ(CountNamed(a.world.scene(), "Blast"), 0);
  car->ReduceCarHealth(25);
  EXPECT_TRUE(car->dead);
  // The wreck drops out of its group straight away, so from here it is found by its own name. Its
  // body animation plays and its collider is off until it is removed.
  EXPECT_EQ(a.Find("Group")->childCount(), 0);
  EXPECT_TRUE(a.Find("EnemyCar0/Body")->GetComponent<LegacyAnimation>()->isPlaying());
  EXPECT_FALSE(a.Find("EnemyCar0")->GetComponent<BoxCollider>()->enabled());
  car->ReduceCarHealth(25);
  car->ReduceCarHealth(25);
  // Two more hits after the death must not spawn further blasts.
  EXPECT_EQ(CountNamed(a.world.scene(), "Blast"), 1);
  a.world.run(3.1);
  EXPECT_EQ(a.Find("EnemyCar0"), nullptr);
}

TEST(KavoEnemyHeli, LaunchesItsRocketAfterTheDistanceToTheAimPoint) {
  Arena a([](Scene& s) {
    GameObject& wall = s.CreateObject("Wall");
    // The wall is 1 thick and centred at 50.5, so its near face is at z = 50, in front of the
    // player at 60. The aim point and the player are therefore at different distances.
    wall.transform().SetPosition({0, 0, 50.5});
    wall.AddComponent<BoxCollider>().size = {40, 40, 1};
    GameObject& heli = s.CreateObject("EnemyHeli0");
    GameObject& shooter = s.CreateObject("Shooter", &heli);
    GameObject& launcher = s.CreateObject("Launcher", &shooter);
    auto& h = shooter.AddComponent<KAVO_EnemyHeliShooter>();
    h.rocket = Marker("Rocket");
    // A reload this long keeps a second rocket out of the measured stretch.
    h.RocketReloadTime = 100;
    h.WeaponsPivot = {&launcher.transform()};
  });
  a.player().transform().SetPosition({0, 0, 60});  // behind the wall, straight ahead
  auto* h = a.Find("EnemyHeli0/Shooter")->GetComponent<KAVO_EnemyHeliShooter>();
  // The first physics step gives it its target; the decision follows in that frame.
  for (int f = 0; f < 10 && h->pendingRockets() == 0; ++f) a.world.step();
  ASSERT_EQ(h->pendingRockets(), 1);
  const double decided = a.engine().time().gameTime();
  double launched = -1;
  // 120 steps are 2 s, and if no rocket appears by then, launched stays at -1 and the check below
  // fails.
  for (int f = 0; f < 120 && launched < 0; ++f) {
    a.world.step();
    if (CountNamed(a.world.scene(), "Rocket") > 0) launched = a.engine().time().gameTime();
  }
  // The launch can only be noticed at a step boundary, so the tolerance is one 1/60 s frame plus a
  // little for rounding.
  EXPECT_NEAR(launched - decided, 0.9, 1.0 / 60 + 1e-9);
  // A missile hit takes 100 whatever its damage: the default 50 goes in one; the group loses the
  // helicopter half a second later.
  h->ReduceEnemyHeliHealth(100);
  EXPECT_TRUE(h->dead);
  // Health stops at zero: 50 - 100 is not stored as -50.
  EXPECT_EQ(h->heliHealth, 0);
  a.world.run(0.6);
  EXPECT_EQ(a.Find("EnemyHeli0"), nullptr);
}

TEST(KavoWaypoints, DrivesTheLoopInOrder) {
  Arena a([](Scene& s) {
    GameObject& car = s.CreateObject("Car");
    auto& w = car.AddComponent<KAVO_AICarWaypoints>();
    for (int i = 0; i < 3; ++i) {
      GameObject& p = s.CreateObject(fmt::format("Wp{}", i));
      p.transform().SetPosition({i * 20.0, 0, 0});
      w.waypoints.emplace_back(&p.transform());
    }
  });
  auto* w = a.Find("Car")->GetComponent<KAVO_AICarWaypoints>();
  std::vector<int> seen;
  for (int k = 0; k < 5; ++k) {
    // The index is noted before the car is put on that waypoint, and the step that follows moves
    // it on. With three points the sequence wraps from 2 back to 0.
    seen.push_back(w->num);
    a.Find("Car")->transform().SetPosition(a.Find(fmt::format("Wp{}", w->num))->transform().position());
    a.world.step();
  }
  EXPECT_THAT(seen, ::testing::ElementsAre(0, 1, 2, 0, 1));
  // Only indices 0 to 2 exist here. The step must survive the bad value and leave a log entry.
  w->num = 7;  // a bad index only warns and starts over
  a.world.step();
  EXPECT_TRUE(a.world.HasLog("does not exist", LogLevel::Warn));
}

// What each projectile does to what it meets.
TEST(KavoProjectiles, MissilesDamageByKind) {
  enum class Kind { Tank, Bazooka };
  struct Case {
    Kind kind;
    const char* tag;
    double gunman, car, heli, player;  // health left
  };
  // Starting values are 50 for the gunman, 40 for the car, 50 for the helicopter and 100 for the
  // player. A tank missile takes 10 from a gunman, car or player and empties the helicopter. A
  // bazooka missile takes 100 from a gunman, whose health may go negative (50 - 100 = -50), and
  // nothing from a car.
  const Case cases[] = {{Kind::Tank, "Enemy", 40, 40, 50, 100},  {Kind::Bazooka, "Enemy", -50, 40, 50, 100},
                        {Kind::Tank, "car", 50, 30, 50, 100},    {Kind::Bazooka, "car", 50, 40, 50, 100},
                        {Kind::Tank, "heli", 50, 40, 0, 100},    {Kind::Tank, "Player", 50, 40, 50, 90}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    Arena a([](Scene& s) {
      // One target carries all three kinds of health, so the tag alone decides which is reduced,
      // and the untouched values show that nothing else was hit.
      GameObject& t = s.CreateObject("Target");
      Gunman(s, &t).enemyHealth = 50;
      t.AddComponent<KAVO_CarDamage>().health = 40;
      s.CreateObject("Shooter", &t).AddComponent<KAVO_EnemyHeliShooter>();
      GameObject& m = s.CreateObject("Missile");
      m.AddComponent<KAVO_MissileMover>();
      m.AddComponent<KAVO_BazookaMissileMover>();
    });
    a.world.step();
    a.m().playerHealth = 100;
    GameObject* target = a.Find("Target");
    auto* gunman = target->GetComponentInChildren<KAVO_EnemyFireGrounded>();  // a dead one leaves
    auto* heli = target->GetComponentInChildren<KAVO_EnemyHeliShooter>();
    GameObject* hitObj = std::string_view(k.tag) == "Player" ? &a.player() : target;
    // Only the shared target is retagged for each row, as the player already has its own tag from
    // Arena.
    if (hitObj == target) target->SetTag(k.tag);
    Collision c;
    c.colliderObject = hitObj;
    c.gameObject = hitObj;
    GameObject* missile = a.Find("Missile");
    if (k.kind == Kind::Tank) missile->GetComponent<KAVO_MissileMover>()->OnCollisionEnter(c);
    else missile->GetComponent<KAVO_BazookaMissileMover>()->OnCollisionEnter(c);
    // A repeated contact in the same frame would otherwise take the damage twice, for example
    // leaving the gunman at 30 instead of 40.
    if (k.kind == Kind::Tank) missile->GetComponent<KAVO_MissileMover>()->OnCollisionEnter(c);  // removed: no second hit
    EXPECT_EQ(gunman->enemyHealth, k.gunman);
    EXPECT_EQ(target->GetComponent<KAVO_CarDamage>()->health, k.car);
    EXPECT_EQ(heli->heliHealth, k.heli);
    EXPECT_EQ(a.m().playerHealth, k.player);
  }
}

// Enemy bullets fly into trigger volumes: any one removes them, only the player's hurts.
TEST(KavoProjectiles, EnemyBulletsStopInTriggerVolumes) {
  for (bool playerZone : {false, true}) {
    SCOPED_TRACE(playerZone);
    Arena a([&](Scene& s) {
      GameObject& zone = s.CreateObject(playerZone ? "PlayerZone" : "Zone");
      zone.transform().SetPosition({0, 0, 5});
      // A trigger reports the overlap without pushing back, so the bullet is stopped by its own
      // behaviour and not by the physics.
      zone.AddComponent<BoxCollider>().isTrigger = true;
      if (playerZone) zone.SetTag("Player");
      GameObject& b = s.CreateObject("Bullet");
      Rigidbody& body = b.AddComponent<Rigidbody>();
      body.useGravity = false;
      body.mass = 4;  // 80 / 4 = 20 units per second
      b.AddComponent<SphereCollider>().radius = 0.05;
      // The lifetime is far longer than the 0.5 s run, so a missing bullet was removed by the zone
      // and did not simply expire.
      b.AddComponent<KAVO_EnemyBulletMover>().Lifetime = 3;
    });
    a.world.step();
    a.m().playerHealth = 100;
    // At 20 units per second the bullet covers 10 units in this time, and the zone's centre is
    // only 5 away.
    a.world.run(0.5);
    EXPECT_EQ(a.Find("Bullet"), nullptr);
    EXPECT_EQ(a.m().playerHealth, playerZone ? 90 : 100);
  }
}

}  // namespace
}  // namespace lw::test
