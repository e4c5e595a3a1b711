// The two street gunmen on a small scene: the player (a kinematic body tagged "Player" under
// "Players"), a mission manager whose level has a few objectives, and gunmen copied in with the
// pieces each test wants. Gunman A stands at the origin facing +z; gunman B likewise, with its
// muzzle ahead of it at chest height and its walk probe looking to its left (-x).

#include "game_b/world/street_enemies.h"

#include "game_b/flow/game_manager.h"
#include "game_b/world/projectiles.h"
#include "platform/packages/map.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace lw::test {
namespace {

using game_b::PELMO_EnemyAI;
using game_b::PELMO_EnemyBulletMover;
using game_b::PELMO_EnemyFireGrounded1;
using game_b::PELMO_GameManager;
using game_b::PELMO_MissileMover;

constexpr double kFrame = 1.0 / 60.0;
const Vec3 kFar{0, 0, 60};
const Vec3 kNear{0, 0, 10};

// Which optional pieces a test gunman has.
struct Pieces {
  bool animator = true;
  bool audio = true;
  bool bar = true;
  bool flash = true;    // A
  bool capsule = true;
  bool marker = true;   // A
  bool ragdoll = true;  // B
  bool blast = true;    // B
};

AnimatorControllerPtr ControllerA() {
  static const AnimatorControllerPtr c = [] {
    auto a = std::make_shared<AnimatorController>("TestGunmanA");
    a->AddBool("Shooting");
    for (const char* t : {"Reload", "Hit", "Death"}) a->AddTrigger(t);
    AnimatorLayer& base = a->AddLayer("Base Layer");
    base.AddState("Idle", 1, true, PoseId::Idle);
    base.AddState("Death", 1, false, PoseId::Death);
    base.AddAnyStateTransition("Death").If("Death").NoSelf();
    return a;
  }();
  return c;
}

AnimatorControllerPtr ControllerB() {
  static const AnimatorControllerPtr c = [] {
    auto b = std::make_shared<AnimatorController>("TestGunmanB");
    for (const char* p : {"Shoot", "Reload", "Hide", "Walk", "Look"}) b->AddBool(p);
    b->AddTrigger("Dead");
    AnimatorLayer& base = b->AddLayer("Base Layer");
    base.AddState("Idle", 1, true, PoseId::Idle);
    base.AddState("Dead", 1, false, PoseId::Death);
    base.AddAnyStateTransition("Dead").If("Dead").NoSelf();
    return b;
  }();
  return c;
}

GameObject& Box(Scene& s, const char* name, const Vec3& at, const Vec3& size, GameObject* parent = nullptr) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetPosition(at);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

void BuildArena(Scene& s) {
  GameObject& players = s.CreateObject("Players");
  GameObject& player = Box(s, "Player", kFar, {1, 2, 1}, &players);
  player.GetComponent<BoxCollider>()->center = {0, 1, 0};
  player.SetTag("Player");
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
}

// A health bar on a small canvas of its own, as the gunman's child.
lw::Slider& Bar(Scene& s, GameObject& gunman) {
  GameObject& canvas = s.CreateObject("BarCanvas", &gunman);
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<UiRect>();
  GameObject& bar = s.CreateObject("Bar", &canvas);
  bar.AddComponent<UiRect>();
  lw::Slider& slider = bar.AddComponent<lw::Slider>();
  slider.maxValue = 100;
  return slider;
}

void Body(GameObject& o, const Pieces& p, double height) {
  Rigidbody& rb = o.AddComponent<Rigidbody>();
  rb.isKinematic = false;  // the death of gunman A makes it kinematic
  rb.useGravity = false;
  rb.constraints = kFreezeAll;
  if (p.capsule) {
    CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
    c.radius = 0.35;
    c.height = height;
    c.center = {0, 1, 0};
  }
  if (p.animator) o.AddComponent<Animator>().controller = o.name() == "GunmanA" ? ControllerA() : ControllerB();
  if (p.audio) o.AddComponent<AudioSource>().playOnEnable = false;
}

struct GunWorld : AppWorld {
  GunWorld() : AppWorld(Scenes()) {
    engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    loader->StartWith("Arena");
    world.step(1);
    m().playerHealth = 100000;  // the gunmen never kill the player here
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Arena", BuildArena);
    return list;
  }

  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  Transform& player() { return Find("Players/Player")->transform(); }
  double now() { return engine().time().gameTime(); }
  void StepUntil(double t) {
    while (now() < t - 1e-9) world.step(1);
  }
  // Steps until `done` holds (at most `limit` seconds); the game time it held at, or NaN.
  double StepUntilTrue(const std::function<bool()>& done, double limit) {
    const double end = now() + limit;
    while (now() < end) {
      world.step(1);
      if (done()) return now();
    }
    return std::nan("");
  }
  size_t ShotsBetween(double from, double to) const {
    size_t n = 0;
    for (double t : shotTimes) n += t >= from && t <= to;
    return n;
  }
  int Warnings(std::string_view part) const {
    int n = 0;
    for (const LogLine& l : world.logs) n += l.level == LogLevel::Warn && l.text.find(part) != std::string::npos;
    return n;
  }

  // Every bullet copy is a bare object; its creation time is the shot's time.
  Prefab Bullet() {
    return Prefab{"Bullet", [this](Scene& s) -> GameObject& {
                    GameObject& o = s.CreateObject("Bullet");
                    shotTimes.push_back(s.engine().time().gameTime());
                    bullets.emplace_back(&o);
                    return o;
                  }};
  }

  PELMO_EnemyAI& AddA(const Pieces& p = {}, const Vec3& at = {0, 0, 0}) {
    Prefab prefab{"GunmanA", [this, p](Scene& s) -> GameObject& {
                    GameObject& o = s.CreateObject("GunmanA");
                    Body(o, p, 2.2);
                    if (p.marker) o.AddComponent<MapMarker>();
                    GameObject& muzzle = s.CreateObject("Muzzle", &o);
                    muzzle.transform().SetLocalPosition({0.2, 1.4, 0.8});
                    auto& a = o.AddComponent<PELMO_EnemyAI>();
                    if (p.bar) a.healthSlider = &Bar(s, o);
                    if (p.flash) {
                      GameObject& flash = s.CreateObject("Flash", &muzzle);
                      flash.SetActive(false);
                      a.muzzel = &flash;
                    }
                    a.player = &player();
                    a.gunSound = MakeClip("shot", std::vector<float>(441, 0.1f));
                    a.bulletSpawnPoint = &muzzle.transform();
                    a.bullet = Bullet();
                    a.maxRange = 400;
                    return o;
                  }};
    return *engine().Instantiate(prefab, at, Quat())->GetComponent<PELMO_EnemyAI>();
  }

  // Gunman B's interludes take different times, so a test can tell them apart.
  PELMO_EnemyFireGrounded1& AddB(const Pieces& p = {}, const std::function<void(PELMO_EnemyFireGrounded1&)>& tune = {}) {
    Prefab prefab{"GunmanB", [this, p, tune](Scene& s) -> GameObject& {
                    GameObject& o = s.CreateObject("GunmanB");
                    s.CreateObject("Model", &o);  // child 0: what its death hides
                    Body(o, p, 1.9);
                    GameObject& muzzle = s.CreateObject("Muzzle", &o);
                    muzzle.transform().SetLocalPosition({0, 1.4, 0.8});
                    GameObject& probe = s.CreateObject("Probe", &o);
                    probe.transform().SetLocalPosition({0, 1.2, 0});
                    probe.transform().SetLocalEulerAngles({0, -90, 0});  // looking along -x
                    auto& b = o.AddComponent<PELMO_EnemyFireGrounded1>();
                    b.bullet = Bullet();
                    b.bulletSpawnLocation = &muzzle.transform();
                    b.fireRate = 0.1;
                    b.fireRateSound = 0.1;
                    b.gunSound = MakeClip("burst", std::vector<float>(441, 0.1f));
                    b.maxRange = 400;
                    b.damageValue = 2;
                    b.target = &player();
                    b.enemyHealth = 100;
                    if (p.bar) b.Slider = &Bar(s, o);
                    if (p.blast)
                      b.blast = Prefab{"Blast", [](Scene& sc) -> GameObject& { return sc.CreateObject("Blast"); }};
                    if (p.ragdoll)
                      b.ragdollDummy = Prefab{"Ragdoll", [](Scene& sc) -> GameObject& { return sc.CreateObject("Ragdoll"); }};
                    b.animLength = 3;
                    b.reloadingTime = 1;
                    b.hideTime = 1.5;
                    b.walkTime = 0.5;
                    b.detectionPt = &probe.transform();
                    if (tune) tune(b);
                    return o;
                  }};
    return *engine().Instantiate(prefab, {0, 0, 0}, Quat())->GetComponent<PELMO_EnemyFireGrounded1>();
  }

  int Roots(std::string_view name) {
    int n = 0;
    for (const auto& r : world.scene().roots()) n += r->name() == name && !r->isDying();
    return n;
  }

  std::vector<double> shotTimes;
  std::vector<Ref<GameObject>> bullets;
};

// A projectile of the game, flying from `from` at `to`.
template <class Mover>
Ref<GameObject> Fire(GunWorld& w, const Vec3& from, const Vec3& to) {
  Prefab p{"Shot", [](Scene& s) -> GameObject& {
             GameObject& o = s.CreateObject("Shot");
             o.AddComponent<SphereCollider>().radius = 0.1;
             Rigidbody& rb = o.AddComponent<Rigidbody>();
             rb.useGravity = false;
             rb.collisionDetection = CollisionDetection::Continuous;
             o.AddComponent<Mover>().Lifetime = 3;
             return o;
           }};
  GameObject* o = w.engine().Instantiate(p, from, Quat());
  o->transform().LookAt(to);
  return Ref<GameObject>(o);
}

Animator& AnimOf(Behaviour& b) { return *b.gameObject().GetComponent<Animator>(); }
double CapsuleHeight(Behaviour& b) { return b.gameObject().GetComponent<CapsuleCollider>()->height; }

// ---------------------------------------------------------------- both

TEST(StreetGunmen, RangeIsTheSquaredDistanceBelowMaxRange) {
  struct Case {
    bool gunmanA;
    double distance;
    bool inRange;
  };
  for (const Case& c : {Case{true, 19.9, true}, Case{true, 20, false}, Case{false, 19.9, true}, Case{false, 20, false}}) {
    SCOPED_TRACE(fmt::format("{} at {}", c.gunmanA ? "A" : "B", c.distance));
    GunWorld w;
    w.player().SetPosition({0, 0, c.distance});
    if (c.gunmanA) {
      PELMO_EnemyAI& a = w.AddA();
      w.world.step(2);
      EXPECT_EQ(a.isInRange, c.inRange);
      EXPECT_EQ(a.invokeOnce, !c.inRange);  // only an entry into range starts the cycle
      EXPECT_NEAR(a.playerPoint, c.distance, 1e-9);
    } else {
      PELMO_EnemyFireGrounded1& b = w.AddB();
      w.world.step(2);
      EXPECT_EQ(b.isInRange, c.inRange);
      EXPECT_EQ(b.startFire, c.inRange);
    }
  }
}

TEST(StreetGunmen, ATargetOnTheSpotKeepsTheRotation) {
  for (bool gunmanA : {true, false}) {
    SCOPED_TRACE(gunmanA ? "A's body" : "B's muzzle");
    GunWorld w;
    Transform* turned = nullptr;
    if (gunmanA) {
      turned = &w.AddA().transform();
      turned->SetEulerAngles({0, 30, 0});
      w.player().SetPosition(turned->position());
    } else {
      PELMO_EnemyFireGrounded1& b = w.AddB();
      turned = b.bulletSpawnLocation.get();
      turned->SetEulerAngles({0, 30, 0});
      w.player().SetPosition(turned->position());
    }
    w.world.run(0.5);
    EXPECT_LT(math::Angle(turned->rotation(), math::Euler(0, 30, 0)), 1e-4);  // the body's float pose
  }
}

TEST(StreetGunmen, NoProjectileOfTheGameHurtsThem) {
  GunWorld w;
  PELMO_EnemyAI& a = w.AddA();
  PELMO_EnemyFireGrounded1& b = w.AddB();
  b.transform().SetPosition({10, 0, 0});
  // An enemy bullet and a missile, each flying into a gunman's capsule.
  const Ref<GameObject> bullet = Fire<PELMO_EnemyBulletMover>(w, {0, 1, -8}, {0, 1, 0});
  const Ref<GameObject> missile = Fire<PELMO_MissileMover>(w, {10, 1, -8}, {10, 1, 0});
  w.world.run(1);
  EXPECT_FALSE(bullet);
  EXPECT_FALSE(missile);  // both met a gunman
  EXPECT_EQ(a.enemyHealth, 100);
  EXPECT_EQ(b.enemyHealth, 100);
}

// ---------------------------------------------------------------- gunman A

// What gunman A shows each frame: aiming, firing, and its capsule standing or ducked.
struct ACycle {
  struct Event {
    std::string what;
    double at;
  };
  std::vector<Event> events;
  bool shooting = false, firing = false;
  double height = PELMO_EnemyAI::kStandHeight;

  void Watch(GunWorld& w, PELMO_EnemyAI& a, double seconds) {
    const double end = w.now() + seconds;
    while (w.now() < end - 1e-9) {
      w.world.step(1);
      const bool s = AnimOf(a).GetBool("Shooting"), f = a.startFiring;
      const double h = CapsuleHeight(a);
      if (s && !shooting && !f) events.push_back({"ready", w.now()});
      if (f && !firing) events.push_back({"burst", w.now()});
      if (h != height && h == PELMO_EnemyAI::kDuckHeight) events.push_back({"duck", w.now()});
      shooting = s, firing = f, height = h;
    }
  }
  void Expect(const std::vector<Event>& want, double origin) const {
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(events[i].what, want[i].what);
      // Steps run on frames: each lands within about a frame of its time.
      EXPECT_NEAR(events[i].at - origin, want[i].at, 0.04);
    }
  }
};

TEST(StreetGunmanA, ReadiesFourSecondsAfterComingInRangeThenFiresDucksAndStandsOnItsTimers) {
  GunWorld w;
  PELMO_EnemyAI& a = w.AddA();
  w.world.run(1);
  EXPECT_FALSE(a.isInRange);
  w.player().SetPosition(kNear);
  const double entered = w.StepUntilTrue([&] { return !a.invokeOnce; }, 0.1);
  ACycle cycle;
  cycle.Watch(w, a, 13.5);
  // Burst 3 s, duck 3 s, stand 1 s, burst again.
  cycle.Expect({{"ready", 4}, {"burst", 5}, {"duck", 8}, {"ready", 11}, {"burst", 12}}, entered);

  // The first burst: five shots, each more than twice the fire rate after the last.
  std::vector<double> burst;
  for (double t : w.shotTimes)
    if (t < entered + 8.5) burst.push_back(t);
  ASSERT_EQ(burst.size(), 5u);
  EXPECT_NEAR(burst.front() - entered, 5, 0.04);
  for (size_t i = 1; i < burst.size(); ++i) EXPECT_GT(burst[i] - burst[i - 1], 0.6 + 1e-9);
  // Each copy leaves along the muzzle, turned by at most the spread either side.
  std::set<long> yaws;
  for (const Ref<GameObject>& b : w.bullets) {
    double yaw = b->transform().eulerAngles().y;
    if (yaw > 180) yaw -= 360;
    EXPECT_LE(std::abs(yaw), a.bulletRandomnes + 1e-9);
    yaws.insert(std::lround(yaw * 1000));
  }
  EXPECT_GT(yaws.size(), 1u);

  // Mid-way through the second burst the player walks off: no shot goes while out of range, the
  // burst ends on its timer and the cycle waits for the player's return.
  w.player().SetPosition(kFar);
  const double left = w.now();
  cycle.events.clear();
  cycle.Watch(w, a, 8);
  EXPECT_EQ(w.ShotsBetween(left + 0.05, w.now()), 0u);
  cycle.Expect({{"duck", 1.5}}, left);
  EXPECT_TRUE(a.invokeOnce);
  w.player().SetPosition(kNear);
  const double back = w.StepUntilTrue([&] { return !a.invokeOnce; }, 0.1);
  cycle.events.clear();
  cycle.Watch(w, a, 5.5);
  cycle.Expect({{"ready", 4}, {"burst", 5}}, back);
}

TEST(StreetGunmanA, AHitThatLeavesItAliveBreaksOffTheBurstAtOnceAndTheDuckStillFollows) {
  GunWorld w;
  PELMO_EnemyAI& a = w.AddA();
  w.player().SetPosition(kNear);
  const double entered = w.StepUntilTrue([&] { return !a.invokeOnce; }, 0.1);
  w.StepUntil(entered + 6);
  ASSERT_TRUE(a.startFiring);
  const size_t shotsBefore = w.shotTimes.size();
  a.ReduceEnemyHealth(30);
  EXPECT_EQ(a.enemyHealth, 70);
  EXPECT_EQ(a.healthSlider->value, 70);
  EXPECT_FALSE(a.startFiring);
  EXPECT_FALSE(a.muzzel->activeSelf());
  EXPECT_FALSE(AnimOf(a).GetBool("Shooting"));
  ACycle cycle;
  cycle.Watch(w, a, 5.5);
  EXPECT_EQ(w.shotTimes.size(), shotsBefore);  // nothing more in this burst
  cycle.Expect({{"duck", 8}, {"ready", 11}}, entered);
}

TEST(StreetGunmanA, DiesOnceHidingItsBarRemovingItsMarkerReportingLiterallyAndCancellingItsSteps) {
  // The report calls UpdateObjective without raising updateOnce: the objective advances only when
  // something else raised it already.
  for (bool raisedBefore : {false, true}) {
    SCOPED_TRACE(raisedBefore ? "updateOnce raised before" : "updateOnce not raised");
    GunWorld w;
    PELMO_EnemyAI& a = w.AddA();
    w.player().SetPosition(kNear);
    w.world.step(1);
    w.StepUntil(w.now() + 6);
    ASSERT_TRUE(a.startFiring);
    ASSERT_TRUE(a.IsScheduled("EnemyShootStop"));
    const int objective = w.m().objCount;
    w.m().updateOnce = raisedBefore;
    a.ReduceEnemyHealth(100);
    EXPECT_TRUE(a.dead);
    EXPECT_TRUE(a.death);
    EXPECT_FALSE(a.startFiring);
    EXPECT_FALSE(a.muzzel->activeSelf());
    EXPECT_FALSE(a.healthSlider->gameObject().activeSelf());
    EXPECT_TRUE(a.GetComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(a.IsScheduled());
    EXPECT_EQ(w.m().objCount, objective + (raisedBefore ? 1 : 0));
    EXPECT_FALSE(w.m().updateOnce);
    w.world.step(2);
    EXPECT_EQ(a.GetComponent<MapMarker>(), nullptr);
    EXPECT_TRUE(AnimOf(a).GetCurrentStateInfo(0).IsName("Death"));

    // Nothing acts after death: a second fatal hit reports nothing, its steps called by name do
    // nothing, and it never fires again.
    w.m().updateOnce = true;
    a.ReduceEnemyHealth(50);
    EXPECT_EQ(w.m().objCount, objective + (raisedBefore ? 1 : 0));
    const size_t shots = w.shotTimes.size();
    for (const char* step : {"EnemyReady", "EnemyShootStart", "EnemyShootStop"}) a.gameObject().SendMessage(step);
    EXPECT_FALSE(a.startFiring);
    EXPECT_FALSE(a.IsScheduled());
    w.world.run(10);
    EXPECT_EQ(w.shotTimes.size(), shots);
    EXPECT_FALSE(AnimOf(a).GetBool("Shooting"));
  }
}

// ---------------------------------------------------------------- gunman B

TEST(StreetGunmanB, WithNoInterludeEnabledFiresWithoutPauseAndEveryRayThatReachesThePlayerHurts) {
  GunWorld w;
  w.player().SetPosition(kNear);
  PELMO_EnemyFireGrounded1& b = w.AddB();
  const double health = w.m().playerHealth;
  w.world.step(1);
  const double start = w.now();
  bool alwaysFiring = true;
  while (w.now() < start + 10) {
    w.world.step(1);
    alwaysFiring = alwaysFiring && b.startFire;
  }
  EXPECT_TRUE(alwaysFiring);
  EXPECT_FALSE(b.IsScheduled());
  ASSERT_GT(w.shotTimes.size(), 40u);
  for (size_t i = 1; i < w.shotTimes.size(); ++i) {
    const double gap = w.shotTimes[i] - w.shotTimes[i - 1];
    EXPECT_GT(gap, 2 * b.fireRate - 1e-9);
    EXPECT_LT(gap, 2 * b.fireRate + 2 * kFrame);
  }
  EXPECT_EQ(w.m().playerHealth, health - b.damageValue * static_cast<double>(w.shotTimes.size()));
  ASSERT_TRUE(b.hit.any);
  EXPECT_EQ(b.hit.bodyObject.get(), &w.player().gameObject());
}

TEST(StreetGunmanB, ARayThatMeetsAWallFirstHurtsNobodyThoughTheBulletCopyStillFlies) {
  GunWorld w;
  w.player().SetPosition(kNear);
  GameObject& wall = Box(w.world.scene(), "Wall", {0, 1.5, 5}, {4, 3, 0.5});
  PELMO_EnemyFireGrounded1& b = w.AddB();
  const double health = w.m().playerHealth;
  w.world.run(3);
  EXPECT_GT(w.shotTimes.size(), 5u);
  EXPECT_EQ(w.m().playerHealth, health);
  ASSERT_TRUE(b.hit.any);
  EXPECT_EQ(b.hit.gameObject.get(), &wall);
  EXPECT_NEAR(b.hit.point.z, 4.75, 1e-6);
}

// The interlude draw is uniform among the acceptable values of [0, animLength) (the
// enabled ones of 0, 1, 2 and everything from 3 up); none acceptable keeps randomAnim.
TEST(StreetGunmanB, DrawsItsInterludeOnlyAmongAcceptableValuesAndKeepsTheLastWhenThereIsNone) {
  struct Case {
    const char* name;
    bool reLoad, hide, walk;
    int animLength;
    std::set<int> acceptable;  // empty: randomAnim keeps its value
    bool warns;                // a draw was due but nothing was acceptable
  };
  const Case cases[] = {
      {"only reload of three", true, false, false, 3, {0}, false},
      {"only reload of five", true, false, false, 5, {0, 3, 4}, false},
      {"cover and walk of three", false, true, true, 3, {1, 2}, false},
      {"all three", true, true, true, 3, {0, 1, 2}, false},
      {"only walk of two", false, false, true, 2, {}, true},
      {"only reload of none", true, false, false, 0, {}, true},
      {"none enabled: no draw", false, false, false, 3, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GunWorld w;
    Box(w.world.scene(), "Ahead", {-5, 1.2, 0}, {1, 3, 3});  // what the walk probe sees
    PELMO_EnemyFireGrounded1& b = w.AddB({}, [&](PELMO_EnemyFireGrounded1& g) {
      g.reLoad = c.reLoad, g.hide = c.hide, g.walk = c.walk, g.animLength = c.animLength;
      g.randomAnim = 9;
    });
    w.world.step(1);  // the player is out of range: only the draws below start anything
    std::set<int> drawn;
    for (int i = 0; i < 300; ++i) {
      b.StartAnimation();
      drawn.insert(b.randomAnim);
      // The drawn value's interlude, and only that one, is pending.
      EXPECT_EQ(b.IsScheduled("Reloading"), b.randomAnim == 0);
      EXPECT_EQ(b.IsScheduled("Hide"), b.randomAnim == 1);
      EXPECT_EQ(b.IsScheduled("Walk"), b.randomAnim == 2);
    }
    EXPECT_EQ(drawn, c.acceptable.empty() ? std::set<int>{9} : c.acceptable);
    EXPECT_EQ(w.Warnings("none of them is enabled"), c.warns ? 1 : 0);
  }
}

TEST(StreetGunmanB, EachInterludePausesTheFiringForItsTimeThenFiringResumes) {
  struct Case {
    const char* name;
    bool reLoad, hide, walk;
    const char* ahead;  // what stands in the walk probe's way: "Seat", "Wall" or nothing
    const char* flag;   // the animation bool the interlude sets
    double pauseAfter;  // from the start of firing to the interlude
    double pauseFor;    // from the interlude back to firing
  };
  const Case cases[] = {
      {"reload", true, false, false, nullptr, "Reload", 1, 2},
      {"cover", false, true, false, nullptr, "Hide", 1.5, 2.5},
      {"walk", false, false, true, "Wall", "Walk", 0.5, 2},
      {"look at a seat", false, false, true, "Seat", "Look", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GunWorld w;
    w.player().SetPosition(kNear);
    if (c.ahead) Box(w.world.scene(), c.ahead, {-5, 1.2, 0}, {1, 3, 3}).SetTag(c.ahead);
    PELMO_EnemyFireGrounded1& b = w.AddB({}, [&](PELMO_EnemyFireGrounded1& g) {
      g.reLoad = c.reLoad, g.hide = c.hide, g.walk = c.walk;
    });
    Animator& anim = AnimOf(b);
    double firing = w.StepUntilTrue([&] { return b.startFire; }, 5);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      EXPECT_TRUE(anim.GetBool("Shoot"));
      EXPECT_FALSE(anim.GetBool(c.flag));
      const double paused = w.StepUntilTrue([&] { return !b.startFire; }, 5);
      EXPECT_NEAR(paused - firing, c.pauseAfter, 1.5 * kFrame);
      EXPECT_TRUE(anim.GetBool(c.flag));
      const double resumed = w.StepUntilTrue([&] { return b.startFire; }, 5);
      // The look ends by re-arming the start, which the next frame takes up.
      EXPECT_NEAR(resumed - paused, c.pauseFor, 2.5 * kFrame);
      EXPECT_EQ(w.ShotsBetween(paused + 1e-9, resumed - 1e-9), 0u);
      EXPECT_FALSE(anim.GetBool(c.flag));
      firing = resumed;
    }
  }
}

TEST(StreetGunmanB, AWalkWithNothingInTheProbesWayStartsNoInterlude) {
  GunWorld w;
  w.player().SetPosition(kNear);
  PELMO_EnemyFireGrounded1& b = w.AddB({}, [](PELMO_EnemyFireGrounded1& g) { g.walk = true; });
  w.world.step(2);
  EXPECT_EQ(b.randomAnim, 2);
  EXPECT_FALSE(b.hit_Detection.any);
  EXPECT_FALSE(b.IsScheduled());
  w.world.run(5);
  EXPECT_TRUE(b.startFire);
}

// A chain started again while one is pending replaces it, so one reload
// cycle (1 s to the reload, 2 s of reloading) keeps its rhythm however the player comes and goes.
TEST(StreetGunmanB, AChainStartedAgainReplacesThePendingOne) {
  struct Case {
    const char* name;
    double leaveAfter;  // seconds after the first start of firing
  };
  for (const Case& c : {Case{"before the reload", 0.5}, Case{"during the reload", 1.5}}) {
    SCOPED_TRACE(c.name);
    GunWorld w;
    w.player().SetPosition(kNear);
    PELMO_EnemyFireGrounded1& b = w.AddB({}, [](PELMO_EnemyFireGrounded1& g) { g.reLoad = true; });
    const double first = w.StepUntilTrue([&] { return b.startFire; }, 1);
    w.StepUntil(first + c.leaveAfter);
    w.player().SetPosition(kFar);
    w.world.step(3);
    w.player().SetPosition(kNear);
    const double back = w.StepUntilTrue([&] { return b.startFire; }, 1);
    std::vector<double> reloads;
    bool was = true;
    while (w.now() < back + 10.5) {
      w.world.step(1);
      if (was && !b.startFire) reloads.push_back(w.now());
      was = b.startFire;
    }
    ASSERT_EQ(reloads.size(), 4u);
    for (size_t i = 0; i < reloads.size(); ++i) EXPECT_NEAR(reloads[i] - back, 1 + 3.0 * i, 2.5 * kFrame);
  }
}

TEST(StreetGunmanB, StopsOnTheManagersGameOverAndStartsAgainWhenItClears) {
  GunWorld w;
  w.player().SetPosition(kNear);
  PELMO_EnemyFireGrounded1& b = w.AddB();
  w.world.run(1);
  ASSERT_TRUE(b.startFire);
  w.m().gameOver = true;
  w.world.step(1);
  EXPECT_FALSE(b.startFire);
  EXPECT_TRUE(b.triggerAnime);
  EXPECT_FALSE(AnimOf(b).GetBool("Shoot"));
  const size_t shots = w.shotTimes.size();
  w.world.run(2);
  EXPECT_EQ(w.shotTimes.size(), shots);
  w.m().gameOver = false;
  w.world.step(1);
  EXPECT_TRUE(b.startFire);
  w.world.run(1);
  EXPECT_GT(w.shotTimes.size(), shots);
}

TEST(StreetGunmanB, DiesOnceLeavingARagdollAndABlastThenSwitchesOffWhileItsSoundFades) {
  GunWorld w;
  w.player().SetPosition(kNear);
  PELMO_EnemyFireGrounded1& b = w.AddB({}, [](PELMO_EnemyFireGrounded1& g) { g.reLoad = true; });
  const Ref<GameObject> gunman(b.gameObject());
  w.world.run(0.5);
  ASSERT_TRUE(b.IsScheduled("Reloading"));
  b.ReduceEnemy(150);
  const double died = w.now();
  EXPECT_TRUE(b.dead);
  EXPECT_EQ(b.Slider->value, 0);
  EXPECT_FALSE(b.GetComponent<CapsuleCollider>()->enabled());
  EXPECT_FALSE(w.Find("GunmanB/Model")->activeSelf());
  EXPECT_FALSE(b.IsScheduled("Reloading"));
  EXPECT_TRUE(b.IsScheduled("DisableComplete"));
  const Ref<GameObject> ragdoll(w.Find("Ragdoll")), blast(w.Find("Blast"));
  ASSERT_TRUE(ragdoll);
  ASSERT_TRUE(blast);
  b.ReduceEnemy(10);
  EXPECT_EQ(w.Roots("Ragdoll"), 1);
  EXPECT_EQ(w.Roots("Blast"), 1);
  b.gameObject().SendMessage("StartAnimation");
  b.gameObject().SendMessage("Reloading");
  EXPECT_FALSE(b.IsScheduled("Reloading"));
  EXPECT_FALSE(b.IsScheduled("StartAnimation"));
  w.world.step(2);
  EXPECT_TRUE(AnimOf(b).GetCurrentStateInfo(0).IsName("Dead"));
  const size_t shots = w.shotTimes.size();

  struct Moment {
    double at;
    bool blast, ragdoll, gunmanShown;
  };
  for (const Moment& m : {Moment{0.9, true, true, true}, Moment{1.1, false, true, true},
                          Moment{4.9, false, true, true}, Moment{5.1, false, false, true},
                          Moment{5.9, false, false, true}, Moment{6.1, false, false, false}}) {
    SCOPED_TRACE(m.at);
    w.StepUntil(died + m.at);
    EXPECT_EQ(static_cast<bool>(blast), m.blast);
    EXPECT_EQ(static_cast<bool>(ragdoll), m.ragdoll);
    ASSERT_TRUE(gunman);
    EXPECT_EQ(gunman->activeSelf(), m.gunmanShown);
    if (m.gunmanShown) {
      EXPECT_NEAR(b.audioSource->volume, 1 - 0.1 * m.at, 0.1 * 2 * kFrame);
    }
  }
  EXPECT_EQ(w.shotTimes.size(), shots);
}

// ---------------------------------------------------------------- missing pieces

// Each missing optional piece is skipped with one warning per gunman, however
// often it is needed through a whole cycle and a death.
TEST(StreetGunmen, MissingOptionalPiecesAreSkippedWithOneWarningEach) {
  const Pieces none{false, false, false, false, false, false, false, false};
  struct Case {
    bool gunmanA;
    std::vector<const char*> warned;
  };
  const Case cases[] = {
      {true, {"no health bar", "no animation controller", "no audio source", "no muzzle flash", "no capsule",
              "no map marker"}},
      {false, {"no health bar", "no animation controller", "no audio source", "no capsule", "no ragdoll",
               "no blast"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gunmanA ? "A" : "B");
    GunWorld w;
    w.player().SetPosition(kNear);
    const char* who = c.gunmanA ? "PELMO_EnemyAI" : "PELMO_EnemyFireGrounded1";
    GameObject* gunman = nullptr;
    if (c.gunmanA) {
      PELMO_EnemyAI& a = w.AddA(none);
      gunman = &a.gameObject();
      w.world.run(16);  // two bursts and a duck
      a.ReduceEnemyHealth(60);
      a.ReduceEnemyHealth(60);
    } else {
      PELMO_EnemyFireGrounded1& b = w.AddB(none, [](PELMO_EnemyFireGrounded1& g) { g.hide = true; });
      gunman = &b.gameObject();
      w.world.run(8);
      b.ReduceEnemy(60);
      b.ReduceEnemy(60);
    }
    w.world.run(8);
    EXPECT_GT(w.shotTimes.size(), 3u);  // it fought all the same
    for (const char* piece : c.warned) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(w.Warnings(piece), 1);
    }
    EXPECT_EQ(w.Warnings(who), static_cast<int>(c.warned.size()));
    // Without an animation controller gunman B never switches itself off.
    EXPECT_TRUE(gunman->activeSelf());
  }
}

}  // namespace
}  // namespace lw::test
