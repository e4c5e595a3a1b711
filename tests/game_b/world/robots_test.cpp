// The robot soldiers on a small arena: a 60 x 60 floor tagged "Ground" with its navigation mesh,
// a mission manager whose live objective has three parts, the level's patrol points under the
// manager's enemyWayPoints, and a player standing far off (a kinematic box tagged "Player").
// A robot is dropped in with the pieces a test wants; it stands on the floor by default.

#include "game_b/world/robots.h"

#include "game_b/flow/game_manager.h"
#include "game_b/player/player_controller.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/projectiles.h"
#include "game_b/world/tag_detector.h"
#include "platform/audio/audio.h"
#include "shell/death_voices.h"
#include "support/app_fixture.h"
#include "support/physics_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lw::test {
namespace {

using game_b::ElectrocutionTrap;
using game_b::PELMO_EnemyFireGroundedRobot;
using game_b::PELMO_EnemyRobotMover;
using game_b::PELMO_EnemyRobotShooter;
using game_b::PELMO_GameManager;

// The parts a test may leave out when Add builds a robot. The defaults give a whole robot standing
// on the floor; with parachute set, it starts in the air with its agent and animator off and a
// body that physics moves.
struct Pieces {
  bool parachute = false;  // dropping from kDropHeight
  bool sphere = true;
  bool voices = true;
  bool agent = true;
  bool walker = true;
  double health = 100;
};

constexpr double kDropHeight = 8;

// The static pointer builds the controller once, and each robot in each world then shares it, so a
// test must change parameters through the robot's own Animator and not here. The "Dead" state
// carries the event that the dying tests wait for, and NoSelf keeps the transition from restarting
// that state while it plays.
AnimatorControllerPtr RobotController() {
  static const AnimatorControllerPtr c = [] {
    auto a = std::make_shared<AnimatorController>("TestRobot");
    for (const char* b : {"StartWalk", "Shoot", "Reload", "Electricuted"}) a->AddBool(b);
    a->AddFloat("Move");
    a->AddFloat("Idle");
    a->AddTrigger("Dead");
    AnimatorLayer& base = a->AddLayer("Base Layer");
    base.AddState("Idle", 1, true, PoseId::Idle);
    base.AddState("Dead", 1, false, PoseId::Death).Event(0.95, "Disable");
    base.AddAnyStateTransition("Dead").If("Dead").NoSelf();
    return a;
  }();
  return c;
}

// BuildArena takes nothing but the scene, so the points reach it through this global. Scenes()
// fills it just before the arena is loaded, and a second world would overwrite it for arenas built
// later.
std::vector<Vec3> gPatrol;  // the arena's patrol points, set per world before it is built

void BuildArena(Scene& s) {
  // One unit thick and centred at -0.5, so the walking surface lies at y = 0, the height the
  // robots and patrol points are placed at.
  GameObject& floor = Place(s, "Floor", {0, -0.5, 0});
  AddBox(floor, {60, 1, 60});
  floor.SetTag("Ground");
  Navigation::RequestMesh(s, {});
  GameObject& players = s.CreateObject("Players");
  GameObject& player = Place(s, "Player", {0, 0, 25}, &players);
  // The box is raised by half its height, which leaves the player's transform at its feet. Tests
  // can then move the player with floor coordinates.
  AddBox(player, {1, 2, 1}).center = {0, 1, 0};
  AddBody(player, true);
  player.SetTag("Player");

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  GameObject& levels = s.CreateObject("Levels");
  GameObject& level = s.CreateObject("Level0", &levels);
  auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
  // The parts are what subObjCounter is checked against: a death counts one part, so with three of
  // them a single dead robot does not use up the objective.
  for (int i = 0; i < 3; ++i) {
    GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &level);
    for (int k = 0; k < 3; ++k) s.CreateObject(fmt::format("Part{}", k), &o);
    o.SetActive(false);
    stats.mainObjectives.emplace_back(&o);
  }
  m.mainLevels = &levels.transform();
  m.mainPlayers = &players.transform();
  GameObject& points = s.CreateObject("EnemyWayPoints");
  for (size_t i = 0; i < gPatrol.size(); ++i) Place(s, fmt::format("P{}", i), gPatrol[i], &points);
  m.enemyWayPoints = &points.transform();

  GameObject& voices = s.CreateObject("DeathVoices");
  voices.AddComponent<AudioSource>().playOnEnable = false;
  voices.AddComponent<RandomDeathVOManager>().listOFVOs = {
      MakeClip("argh", std::vector<float>(441000, 0.1f))};
}

struct RobotWorld : AppWorld {
  // Without an argument there are two patrol points, ten units to either side of the origin. An
  // empty list has to be passed as an explicit vector.
  explicit RobotWorld(std::vector<Vec3> patrol = {{10, 0, 0}, {-10, 0, 0}})
      : AppWorld(Scenes(std::move(patrol))) {
    // The mixer goes in before the scene is loaded, so it is already there when the arena's audio
    // sources are created.
    engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    loader->StartWith("Arena");
    world.step(1);
    m().playerHealth = 1e9;
    // Level 0's first objective is live (the manager starts at objective 1 of the list).
    m().activeObjective = Find("Levels/Level0/Objective1");
  }
  // Static because it runs while the base class is still being constructed, when no member of
  // RobotWorld exists yet.
  static SceneList Scenes(std::vector<Vec3> patrol) {
    gPatrol = std::move(patrol);
    SceneList list;
    list.Add("Arena", BuildArena);
    return list;
  }

  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  Transform& player() { return Find("Players/Player")->transform(); }
  double now() { return engine().time().gameTime(); }
  // Steps whole frames until the game clock has moved on by the given seconds. The small slack
  // stops a rounding error from adding one more frame. The loop ends only if game time advances,
  // so do not call it with the clock stopped.
  void Run(double seconds) {
    const double end = now() + seconds;
    while (now() < end - 1e-9) world.step(1);
  }
  size_t Warnings(std::string_view part) const {
    size_t n = 0;
    for (const LogLine& l : world.logs)
      n += l.level == LogLevel::Warn && l.text.find(part) != std::string::npos;
    return n;
  }

  // The count goes up in the build function, so shots is the number of bullets built. The bullet
  // is a bare object without a mover or collider: it hits nothing and leaves the player's health
  // alone. The lambda keeps a pointer to this world, which must outlive the prefab.
  Prefab Bullet() {
    return Prefab{"RobotBullet", [this](Scene& s) -> GameObject& {
                    ++shots;
                    return s.CreateObject("RobotBullet");
                  }};
  }

  // Builds a robot from the chosen pieces, instantiates it at the given place and returns its
  // shooter, from which Anim and Health reach the other components. No frame is stepped here, so a
  // test can still change fields before the robot's first update.
  PELMO_EnemyRobotShooter& Add(const Pieces& p = {}, const Vec3& at = {0, 0, 0}) {
    Prefab prefab{"Robot", [this, p](Scene& s) -> GameObject& {
                    GameObject& o = s.CreateObject("Robot");
                    o.SetTag("Flesh");
                    o.SetLayer(game_b::PELMO_TagDetector::kRunOverLayer);
                    CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
                    c.radius = 0.4;
                    c.height = 1.9;
                    c.center = {0, 0.95, 0};
                    Rigidbody& b = o.AddComponent<Rigidbody>();
                    b.constraints = kFreezeRotation;
                    // A standing robot is kinematic and is moved by its agent. Only a parachuting
                    // one is left to gravity, which it needs to come down and touch the floor.
                    b.isKinematic = !p.parachute;
                    if (p.sphere) {
                      SphereCollider& sphere = o.AddComponent<SphereCollider>();
                      sphere.isTrigger = true;
                      // The arena's player stands 25 away, well outside this radius, so a new
                      // robot has no target until a test sets one or moves the player.
                      sphere.radius = 6;
                    }
                    if (p.agent) {
                      auto& a = o.AddComponent<NavMeshAgent>();
                      // The attack distances in the fighting tests and the slack allowed around a
                      // patrol point depend on this value. Changing it means working those numbers
                      // out again.
                      a.stoppingDistance = 2;
                      a.radius = 0.4;
                      a.speed = 4;
                      a.SetEnabled(!p.parachute);
                    }
                    Animator& anim = o.AddComponent<Animator>();
                    anim.controller = RobotController();
                    anim.SetEnabled(!p.parachute);
                    o.AddComponent<AudioSource>().playOnEnable = false;
                    GameObject& muzzle = Place(s, "Muzzle", {0, 1.4, 0.6}, &o);
                    auto& h = o.AddComponent<PELMO_EnemyFireGroundedRobot>();
                    h.enemyHealth = p.health;
                    if (p.parachute) h.parachute = &s.CreateObject("Parachute", &o);
                    o.AddComponent<PELMO_EnemyRobotMover>().maxIdleAnim = 3;
                    auto& r = o.AddComponent<PELMO_EnemyRobotShooter>();
                    r.bulletParticle = Bullet();
                    r.bulletSpawnPoint = &muzzle.transform();
                    r.gunSound = MakeClip("zap", std::vector<float>(441, 0.1f));
                    // The limiter lets a shot through only every second interval, so this gives
                    // one shot in 0.4 s.
                    r.bulletRate = 0.2;
                    r.isWalker = p.walker;
                    return o;
                  }};
    // For a parachuting robot the given place is the spot below it: {0, 0, 0} becomes a start at
    // {0, 8, 0}.
    const Vec3 start = p.parachute ? at + Vec3{0, kDropHeight, 0} : at;
    auto& r = *engine().Instantiate(prefab, start, Quat())->GetComponent<PELMO_EnemyRobotShooter>();
    // A robot put on the floor has landed: no collision tells a kinematic body it stands.
    if (!p.parachute) r.isOnGround = true;
    // The voices belong to the arena and not to the robot, so leaving them out means removing the
    // shared object from the scene.
    if (!p.voices) engine().Destroy(Find("DeathVoices"));
    return r;
  }

  int shots = 0;
};

GameObject& Find(RobotWorld& w, std::string_view path) {
  return *w.Find(path);
}
// Leaves height out, so that only the way along the floor counts: from {0, 5, 0} to {3, 0, 4} it
// is 5.
double FlatDistanceOf(const Vec3& a, const Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

Animator& Anim(PELMO_EnemyRobotShooter& r) {
  return *r.GetComponent<Animator>();
}
PELMO_EnemyFireGroundedRobot& Health(PELMO_EnemyRobotShooter& r) {
  return *r.GetComponent<PELMO_EnemyFireGroundedRobot>();
}

// Contact of `other` with the robot, as physics would report it to the other's side.
Collision Touching(GameObject& robot) {
  // Only the object and its collider are filled in. Everything else keeps its default, so this
  // suits handlers that look at who was touched and not at where or how hard.
  Collision c;
  c.gameObject = &robot;
  c.colliderObject = &robot;
  c.collider = robot.GetComponent<Collider>();
  return c;
}

// ---------------------------------------------------------------- dying

TEST(Robots, DiesOfTwentyBulletsOneMissileOrTwoRunsOverAndTakesNothingMore) {
  struct Case {
    const char* what;
    int hits;  // the hit that kills
  };
  // Each count uses up the default health of 100: twenty bullets of 5, one missile, or two runs
  // over at 50 each.
  const std::vector<Case> cases = {{"bullet", 20}, {"missile", 1}, {"car", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RobotWorld w;
    auto& r = w.Add();
    auto& h = Health(r);
    GameObject& o = r.gameObject();
    // Each source as the game delivers it.
    GameObject& car = Place(w.world.scene(), "Car", {30, 0, 30});
    auto& control = car.AddComponent<game_b::PELMO_VehicleControl>();
    control.SetEnabled(false);  // its speed is set by hand here
    // Just over the limit: the table in the next test shows that a car at 50 does no harm and one
    // above it takes 50.
    control.speed = 51;
    auto& detector = car.AddComponent<game_b::PELMO_TagDetector>();
    std::function<void()> hit;
    if (std::string_view(c.what) == "bullet") {
      hit = [&] { h.ReduceEnemyHealth(5); };  // a player bullet's bulletDamage
    } else if (std::string_view(c.what) == "missile") {
      hit = [&] {
        GameObject& missile = Place(w.world.scene(), "Missile", {5, 5, 5});
        // Each call makes a new missile, well away from the robot, and hands it the contact
        // directly. No flight or physics step is involved, so the hit lands at a known moment.
        missile.AddComponent<game_b::PELMO_MissileMover>().OnCollisionEnter(Touching(o));
      };
    } else {
      hit = [&] { detector.OnCollisionEnter(Touching(o)); };
    }
    // Starting at 1 leaves out the killing hit: 19 bullets, one run over, or no missile at all
    // come before the checks that the robot still lives.
    for (int i = 1; i < c.hits; ++i) hit();
    EXPECT_FALSE(h.dead);
    EXPECT_GT(h.enemyHealth, 0);
    const double died = w.now();
    hit();
    EXPECT_TRUE(h.dead);
    // Whatever health is left at death must stay as it is, both for another hit from the same
    // source and for a direct call with a huge amount.
    const double left = h.enemyHealth;
    hit();
    h.ReduceEnemyHealth(1000);
    EXPECT_EQ(h.enemyHealth, left);
    // Counted once, 1 s after the death; switched off 3 s after it.
    w.Run(0.95);
    EXPECT_EQ(w.m().subObjCounter, 0);
    // The two runs put the count between 0.95 s and about 1.05 s after the death, which catches
    // both an early count and a late one.
    w.Run(0.1);
    EXPECT_EQ(w.m().subObjCounter, 1);
    EXPECT_TRUE(o.activeSelf());
    // Waits for the rest of the three seconds, measured from the death: with 1.05 s gone this runs
    // 2 s more and ends at 3.05 s.
    w.Run(3 - (w.now() - died) + 0.05);
    EXPECT_FALSE(o.activeSelf());
    EXPECT_EQ(w.m().subObjCounter, 1);
  }
}

TEST(Robots, TheRunOverRowHurtsOnlyAFastVehicleOnTheRobotsLayer) {
  struct Case {
    const char* vehicle;  // "car", "bike" or "" (the detector on foot)
    double speed;
    int layer;
    double damage;
  };
  // Both limits are exclusive: 50 for the car and 30 for the bike do nothing, while half a unit
  // more does the full damage. The last three rows show that a detector without a vehicle, or a
  // robot on another layer, gives no damage at any of these speeds.
  const std::vector<Case> cases = {
      {"car", 50, 16, 0}, {"car", 50.5, 16, 50}, {"bike", 30, 16, 0}, {"bike", 30.5, 16, 40},
      {"", 100, 16, 0},   {"car", 80, 9, 0},     {"bike", 80, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} at {} on layer {}", c.vehicle, c.speed, c.layer));
    RobotWorld w;
    auto& r = w.Add();
    r.gameObject().SetLayer(c.layer);
    GameObject& v = Place(w.world.scene(), "Vehicle", {30, 0, 30});
    if (std::string_view(c.vehicle) == "car") {
      auto& car = v.AddComponent<game_b::PELMO_VehicleControl>();
      // Switched off so that the component's own update cannot replace the speed set on the next
      // line.
      car.SetEnabled(false);
      car.speed = c.speed;
    } else if (std::string_view(c.vehicle) == "bike") {
      auto& bike = v.AddComponent<game_b::PELMO_BikeControl>();
      bike.SetEnabled(false);
      bike.speed = c.speed;
    }
    v.AddComponent<game_b::PELMO_TagDetector>().OnCollisionEnter(Touching(r.gameObject()));
    EXPECT_EQ(Health(r).enemyHealth, 100 - c.damage);
  }
}

TEST(Robots, ADeadRobotNeverAttacksAgainAndItsDeathAnimationEndsInAVoice) {
  RobotWorld w;
  auto& r = w.Add();
  r.playerTarget = &w.player();
  r.isTarget = true;
  w.player().SetPosition({0, 0, 5});
  w.Run(2.1);  // the first patrol step attacks: within range, it fires
  ASSERT_TRUE(Anim(r).GetBool("Shoot"));
  EXPECT_GT(w.shots, 0);
  Anim(r).SetBool("Reload", true);  // a reload under way when it dies
  Health(r).ReduceEnemyHealth(100);
  EXPECT_FALSE(Anim(r).GetBool("Shoot"));
  EXPECT_FALSE(r.GetComponent<NavMeshAgent>()->enabled());
  EXPECT_FALSE(r.GetComponent<PELMO_EnemyRobotMover>()->enabled());
  const int shots = w.shots;
  // On a living robot either of these calls would start the attack again. They stand for a reload
  // timer or patrol step that comes due after the death.
  r.ResetReloading();
  r.AttackPlayer();
  // Long enough for about six shots at one per 0.4 s, and for the death animation to reach its
  // event, yet short of the 3 s after which the robot is switched off.
  w.Run(2.5);
  EXPECT_FALSE(Anim(r).GetBool("Shoot"));
  EXPECT_FALSE(r.shooting == true && Anim(r).GetBool("Shoot"));
  EXPECT_EQ(w.shots, shots);
  // The "Dead" state's end switched the detection trigger off and played a voice.
  EXPECT_FALSE(r.GetComponent<SphereCollider>()->enabled());
  EXPECT_EQ(Find(w, "DeathVoices").GetComponent<AudioSource>()->oneShotCount(), 1);
}

// ---------------------------------------------------------------- fighting

TEST(Robots, WithStoppingDistanceTwoChasesAt7_1KeepsAt6_6AndFiresAt6_4OrAtARoof) {
  struct Case {
    Vec3 target;
    bool chase, fire;
  };
  // The rows lie on both sides of two limits: firing stops somewhere between 6.4 and 6.6, and
  // chasing starts between 6.6 and 7.1. In the gap the robot does neither, which keeps it from
  // switching back and forth at a single distance. The roof row is far beyond both limits and
  // still draws fire.
  const std::vector<Case> cases = {
      {{0, 0, 7.1}, true, false},
      {{0, 0, 6.6}, false, false},
      {{0, 0, 6.4}, false, true},
      {{20, 60, 0}, false, true},  // a roof 60 high, far off: fired at from where it stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.target.x, c.target.y, c.target.z));
    RobotWorld w;
    auto& r = w.Add();
    w.player().SetPosition(c.target);
    r.playerTarget = &w.player();
    r.isTarget = true;
    w.world.step(1);
    r.AttackPlayer();
    Animator& a = Anim(r);
    NavMeshAgent& agent = *r.GetComponent<NavMeshAgent>();
    EXPECT_EQ(a.GetBool("StartWalk"), c.chase);
    EXPECT_EQ(a.GetFloat("Move"), c.chase ? 1 : 0);
    EXPECT_EQ(a.GetBool("Shoot"), c.fire);
    EXPECT_EQ(agent.isStopped, c.fire);
    // Add never sets the acceleration, so 8 is the agent's own default. Only a robot that fires
    // has it replaced.
    EXPECT_EQ(agent.acceleration, c.fire ? PELMO_EnemyRobotShooter::kFireAcceleration : 8);
    EXPECT_EQ(r.GetComponent<SphereCollider>()->enabled(), !c.fire);
    if (c.chase) {
      EXPECT_NEAR(agent.destination().z, 7.1, 0.3);
    }
  }
}

TEST(Robots, ShotsComeAtLeastTwoRatesApartAndAReloadPausesThemForThreeSeconds) {
  RobotWorld w;
  auto& r = w.Add();
  w.player().SetPosition({0, 0, 5});
  r.playerTarget = &w.player();
  r.isTarget = true;
  r.AttackPlayer();
  ASSERT_TRUE(Anim(r).GetBool("Shoot"));
  // Five intervals of 0.4 s fit in here. The tolerance accepts four to six shots, since the one
  // fired at once adds to the count and the last may fall just outside.
  w.Run(2.0);
  // One shot per 2 x 0.2 s (the limiter stamps now + rate), the first one at once.
  EXPECT_NEAR(w.shots, 2.0 / 0.4, 1.01);
  r.Reload();
  EXPECT_FALSE(r.shooting);
  EXPECT_TRUE(Anim(r).GetBool("Reload"));
  const int shots = w.shots;
  // This run and the next one enclose the three seconds: at 2.9 s the robot must still be silent,
  // at 3.1 s it must be firing again.
  w.Run(2.9);
  EXPECT_EQ(w.shots, shots);
  w.Run(0.2);  // ResetReloading attacks again
  EXPECT_TRUE(r.shooting);
  EXPECT_FALSE(Anim(r).GetBool("Reload"));
  EXPECT_TRUE(Anim(r).GetBool("Shoot"));
}

TEST(Robots, WhatEntersTheDetectionTriggerBecomesTheTargetForGood) {
  struct Case {
    const char* tag;
    bool controller;
    bool other;        // targetOther is set
    const char* want;  // the target's name, or none
  };
  // A hit point is used only when the comer has both the tag and a controller. If either is absent
  // the robot falls back to targetOther, and without that it takes no target at all.
  const std::vector<Case> cases = {
      {"Player", true, true, "HitPoint"},
      {"Player", false, true, "Other"},
      {"Untagged", true, true, "Other"},
      {"Untagged", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.tag, c.controller, c.other));
    RobotWorld w;
    auto& r = w.Add();
    Scene& s = w.world.scene();
    if (c.other) r.targetOther = &Place(s, "Other", {3, 0, 3}).transform();
    GameObject& comer = Place(s, "Comer", {0, 0, 3});
    comer.SetTag(c.tag);
    Collider& col = AddBox(comer, {1, 1, 1});
    if (c.controller) {
      auto& pc = comer.AddComponent<game_b::PELMO_PlayerController>();
      pc.targetHitPoint = &Place(s, "HitPoint", {0, 1.4, 3}, &comer).transform();
      // The controller is here only for its hit point, so it is switched off before it can run on
      // an object that lacks the rest of a player.
      pc.SetEnabled(false);
    }
    r.OnTriggerEnter(col);
    EXPECT_EQ(r.isTarget, c.want != nullptr);
    // A null name means no target. It is turned into an empty string first, because a null pointer
    // cannot be compared as text.
    EXPECT_EQ(r.playerTarget ? r.playerTarget->gameObject().name() : std::string(), c.want ? c.want : "");
  }
}

TEST(Robots, PausedRobotsStopFiringAndOnGameOverTheyDoNothing) {
  RobotWorld w;
  auto& r = w.Add();
  w.player().SetPosition({0, 0, 5});
  r.playerTarget = &w.player();
  r.isTarget = true;
  r.AttackPlayer();
  ASSERT_TRUE(Anim(r).GetBool("Shoot"));
  // Only the manager's flag is set. The clock runs on, as it must for Run to return.
  w.m().gamePaused = true;
  w.Run(2.1);  // the first patrol step
  EXPECT_FALSE(Anim(r).GetBool("Shoot"));
  const int shots = w.shots;
  w.Run(2);
  EXPECT_EQ(w.shots, shots);

  // The pause is lifted first, so that game over alone has to hold the robot back in the checks
  // below.
  w.m().gamePaused = false;
  w.m().gameOver = true;
  w.player().SetPosition({0, 0, 20});  // far: an attack would chase
  w.Run(2);
  EXPECT_FALSE(Anim(r).GetBool("StartWalk"));
  // Neither a chase nor a patrol may have given the agent somewhere to go.
  EXPECT_FALSE(r.GetComponent<NavMeshAgent>()->hasPath());
  EXPECT_EQ(w.shots, shots);
}

// ---------------------------------------------------------------- patrolling and landing

TEST(Robots, ASinglePatrolPointIsWalkedToAndStayedAt) {
  RobotWorld w({{12, 0, 8}});
  auto& r = w.Add();
  // The point is about 14.4 away, some 3.6 s at speed 4. Even with two seconds before the first
  // patrol step, 12 s leaves ample time to arrive.
  w.Run(12);
  EXPECT_EQ(r.random, 0);
  // The agent halts up to its stopping distance of 2 short of the point, and the other half unit
  // is slack.
  EXPECT_LT(FlatDistanceOf(r.transform().position(), {12, 0, 8}), 2.5);
  const Vec3 at = r.transform().position();
  w.Run(3);
  EXPECT_LT(FlatDistanceOf(r.transform().position(), at), 0.2);
}

TEST(Robots, TwoPatrolPointsWithinReachAreWalkedBetween) {
  RobotWorld w({{20, 0, 0}, {-20, 0, 0}});
  auto& r = w.Add();
  std::vector<int> picks;
  for (int i = 0; i < 40; ++i) {
    w.Run(0.5);
    // Notes the index only when it differs from the last one seen, so repeated samples of the same
    // point add nothing. The 20 s cover a first leg of 5 s and the 10 s crossing to the other
    // point.
    if (picks.empty() || picks.back() != r.random) picks.push_back(r.random);
  }
  EXPECT_GE(picks.size(), 2u);  // it reached one and turned for the other
  EXPECT_TRUE(Anim(r).GetBool("StartWalk"));
}

TEST(Robots, AParachutingRobotPatrolsOnlyOnceItTouchesTheGround) {
  RobotWorld w({{12, 0, 0}});
  Pieces p;
  p.parachute = true;
  auto& r = w.Add(p, {0, 0, 0});
  Rigidbody& body = *r.GetComponent<Rigidbody>();
  body.useGravity = false;  // held in the air
  // Much longer than the two seconds after which a standing robot takes its first patrol step, so
  // a robot that ignored the landing would show it here.
  w.Run(5);
  EXPECT_FALSE(r.isOnGround);
  EXPECT_FALSE(Anim(r).GetBool("StartWalk"));
  EXPECT_TRUE(Find(w, "Robot/Parachute").activeSelf());
  EXPECT_NEAR(r.transform().position().y, kDropHeight, 1e-9);
  body.useGravity = true;
  // A free fall from 8 takes about 1.3 s under ordinary gravity. The landing comes from a real
  // contact with the floor, not from a direct call to the handler.
  w.Run(3);
  EXPECT_TRUE(r.isOnGround);
  EXPECT_FALSE(Find(w, "Robot/Parachute").activeSelf());
  EXPECT_TRUE(Anim(r).enabled());
  EXPECT_TRUE(Anim(r).GetBool("StartWalk"));
  w.Run(3);
  EXPECT_GT(r.transform().position().x, 3);
}

TEST(Robots, AnElectrocutionTrapKnocksARobotOutOnce) {
  RobotWorld w;
  auto& r = w.Add({.health = 100}, {0, 0, 0});
  GameObject& trap = Place(w.world.scene(), "Trap", {0, 0.1, 0});
  AddBox(trap, {2, 0.2, 2}).isTrigger = true;
  auto& t = trap.AddComponent<ElectrocutionTrap>();
  Collider& robotCollider = *r.GetComponent<CapsuleCollider>();
  t.OnTriggerEnter(robotCollider);
  // The same collider enters twice with no frame between the calls, so the second must be refused
  // by state that the first has already set.
  t.OnTriggerEnter(robotCollider);
  EXPECT_EQ(t.struck, 1);
  EXPECT_TRUE(Anim(r).GetBool("Electricuted"));
  EXPECT_TRUE(Health(r).dead);
  EXPECT_FALSE(r.GetComponent<NavMeshAgent>()->enabled());
  // The body has to stop being kinematic for the throw to move it, since a kinematic body does not
  // answer to forces.
  EXPECT_FALSE(r.GetComponent<Rigidbody>()->isKinematic);
  const Vec3 v = r.GetComponent<Rigidbody>()->velocity();
  EXPECT_GT(v.y, 0);
  EXPECT_LT(v.z, 0);  // thrown back: it faces +z
  w.Run(1.05);
  EXPECT_EQ(w.m().subObjCounter, 1);
}

// ---------------------------------------------------------------- idle poses

TEST(Robots, TheIdleFloatGlidesAHundredthAFrameAndComingDownStopsUnderThePose) {
  struct Case {
    double from;
    int to;
    double after10, rest;
  };
  // Going down, one step already has the whole-number part of the pose.
  for (const Case& c : {Case{0, 2, 0.1, 2.0}, Case{2, 1, 1.99, 1.99}}) {
    SCOPED_TRACE(c.to);
    RobotWorld w;
    auto& r = w.Add();
    auto& mover = *r.GetComponent<PELMO_EnemyRobotMover>();
    mover.SetEnabled(false);  // the routine starts again from here
    Anim(r).SetFloat("Idle", c.from);
    mover.random = c.to;
    mover.SetEnabled(true);
    w.world.step(10);
    EXPECT_NEAR(Anim(r).GetFloat("Idle"), c.after10, 0.011);
    // The climb to 2 needs 200 frames. All 310 frames together are a little over 5 s, less than
    // the 8 s rest, so no new pose has been drawn when the last check runs.
    w.world.step(300);
    EXPECT_NEAR(Anim(r).GetFloat("Idle"), c.rest, 1e-6);
    EXPECT_EQ(mover.random, c.to);  // resting: the next draw is 8 s after arriving
  }
}

// ---------------------------------------------------------------- missing pieces

TEST(Robots, MissingPiecesAreSkippedWithAWarning) {
  {
    RobotWorld w(std::vector<Vec3>{});
    Pieces p;
    p.sphere = false;
    p.voices = false;
    auto& r = w.Add(p);
    w.Run(3);
    EXPECT_TRUE(r.wayPoint.wP.empty());
    EXPECT_FALSE(Anim(r).GetBool("StartWalk"));  // no points: it stands
    Health(r).ReduceEnemyHealth(100);
    w.Run(1.5);
    EXPECT_GE(w.Warnings("death voice"), 1u);
  }
  {
    RobotWorld w;
    // Cleared before the robot is added, so it never sees a list. The block above differs: there
    // the parent object exists but has no points under it.
    w.m().enemyWayPoints = nullptr;
    auto& r = w.Add({.parachute = true});
    w.Run(1);
    EXPECT_TRUE(r.wayPoint.wP.empty());
    EXPECT_EQ(w.Warnings("patrol points"), 1u);
    // After one second the robot is still falling, so the floor contact is handed to it directly
    // to make it land.
    r.OnCollisionEnter(Touching(Find(w, "Floor")));
    EXPECT_TRUE(r.isOnGround);
    r.AttackPlayer();  // no target: nothing
    EXPECT_FALSE(Anim(r).GetBool("Shoot"));
    EXPECT_FALSE(Anim(r).GetBool("StartWalk"));
  }
}

}  // namespace
}  // namespace lw::test
