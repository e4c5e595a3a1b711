// The wandering pedestrians and the civilians on a small scene: a floor with a navigation mesh,
// a mission manager (the cash), one pedestrian from the game's templates and civilians on a
// three-waypoint path.

#include "game_b/world/pedestrians.h"

#include "content/game_b/pedestrians.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/melee_combat.h"
#include "game_b/world/tag_detector.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/projectiles.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::test {
namespace {

using game_b::CiviliansAI;
using game_b::PELMO_AICharacterControl;

// The box is centred on its object, so a slab of height 1 placed at y = -0.5 has its top at y = 0,
// the height at which the people are placed.
GameObject& Box(Scene& s, const char* name, const Vec3& at, const Vec3& size) {
  GameObject& o = s.CreateObject(name);
  o.transform().SetPosition(at);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// Floor: a 60 x 60 slab, or with `pads` two 4 x 4 pads 50 apart (a box mostly without mesh), or
// none at all (an empty mesh).
enum class Floor { Slab, Pads, None };

// The scene behind the tests below. Its civilians are looked up by path, and a pedestrian is added
// by the test that needs one, so each test controls when it appears and what is taken off it
// first.
struct PeopleWorld : AppWorld {
  explicit PeopleWorld(Floor floor = Floor::Slab, bool withManager = true)
      : AppWorld(Scenes(floor, withManager)) {
    loader->StartWith("Scene");
    world.step(1);
  }
  static SceneList Scenes(Floor floor, bool withManager) {
    SceneList list;
    list.Add("Scene", [floor, withManager](Scene& s) {
      if (floor == Floor::Slab) Box(s, "Floor", {0, -0.5, 0}, {60, 1, 60});
      // The pads cover 32 of the 54 x 54 = 2916 square units of the box around them, about one
      // percent, which is what makes a draw without a result likely.
      if (floor == Floor::Pads) {
        Box(s, "PadA", {-25, -0.5, -25}, {4, 1, 4});
        Box(s, "PadB", {25, -0.5, 25}, {4, 1, 4});
      }
      // The request goes out even when no floor was built. That is the case in which NavMeshOf
      // later gives null.
      Navigation::RequestMesh(s, {});
      if (withManager) s.CreateObject("GameManager").AddComponent<game_b::PELMO_GameManager>();
      GameObject& people = s.CreateObject("People");
      // Two legs of 6 units with a right angle between them, 12 units in all. The walking test
      // depends on this length.
      GameObject& path = content::BuildCivilianPath(s, people, "Path", {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}});
      content::BuildCivilian(s, people, path.transform(), 0, false, 0);
      content::BuildCivilian(s, people, path.transform(), 0, true, 1);
    });
    return list;
  }
  // The paths must match the names the builder gives. The result of Find is dereferenced
  // unchecked, so a renamed civilian crashes the test instead of failing an expectation.
  CiviliansAI& civilian(bool female = false) {
    return *Find(female ? "People/Civilian_female_1" : "People/Civilian_male_0")->GetComponent<CiviliansAI>();
  }
  // Behaviour and agent are two separate switches, and a civilian needs both to walk. Tests that
  // call its handlers directly can leave it asleep.
  void Wake(CiviliansAI& c) {
    c.SetEnabled(true);
    c.agent->SetEnabled(true);
  }
  // Read from the stored settings, not from the manager. It is 0 in a fresh world, so after one
  // death the value is the pay-out itself.
  int cash() { return settings->GetInt(keys::kCashReward); }
  // This takes the first template, and the tests then look for "Pedestrian_male_0/Ragdoll".
  // Putting another template first would break those lookups.
  GameObject& Pedestrian(const Vec3& at) {
    return *engine().Instantiate(content::PedestrianTemplates().front(), at, Quat());
  }
  // A body tagged "Vehicle" (or not) moving at `speed`, as the contact notice hands it over.
  Rigidbody& Mover(const char* tag, double speed) {
    // The mover gets no collider, so it cannot cause a contact of its own. With gravity off, its
    // speed stays exactly the one given, which matters for the cases at the limit.
    GameObject& o = world.scene().CreateObject("Mover");
    if (tag) o.SetTag(tag);
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.SetVelocity({speed, 0, 0});
    return rb;
  }
};

// Fills in just the two fields these tests rely on. Handing the contact over by hand keeps the
// solver from changing the speed before the handler reads it.
Collision Touch(Rigidbody& other) {
  Collision c;
  c.rigidbody = &other;
  c.gameObject = &other.gameObject();
  return c;
}

TEST(Pedestrian, AVehicleKnocksItDownOnlyAboveTenUnitsASecondAndTheRagdollIsClearedTenSecondsLater) {
  struct Case {
    const char* tag;
    double speed;
    bool down;
  };
  // The limit is strict: 10 leaves the pedestrian standing and 11 knocks it down. The untagged
  // body at 30 shows that speed without the tag is not enough.
  for (const Case& c : {Case{"Vehicle", 9, false}, Case{"Vehicle", 10, false}, Case{"Vehicle", 11, true},
                        Case{nullptr, 30, false}}) {
    SCOPED_TRACE(c.speed);
    PeopleWorld w;
    GameObject& p = w.Pedestrian({0, 0, 0});
    w.world.step(1);
    // The reference turns false once the object is destroyed, so it can be asked after the
    // removal, when the plain reference p may no longer be used.
    const Ref<GameObject> ref(p);
    p.GetComponent<PELMO_AICharacterControl>()->OnCollisionEnter(Touch(w.Mover(c.tag, c.speed)));
    // One frame passes before the components are looked up, so the checks do not depend on whether
    // a removal takes effect at once or at the end of the frame.
    w.world.step(1);
    EXPECT_EQ(p.GetComponent<PELMO_AICharacterControl>() == nullptr, c.down);
    EXPECT_EQ(p.GetComponent<NavMeshAgent>() == nullptr, c.down);
    if (c.down) {
      EXPECT_TRUE(p.GetComponent<Rigidbody>()->isKinematic);
    }
    EXPECT_EQ(p.GetComponent<CapsuleCollider>()->isTrigger, c.down);
    EXPECT_EQ(p.GetComponent<Animator>()->enabled(), !c.down);
    EXPECT_EQ(p.GetComponent<game_b::PELMO_ThirdPersonCharacter>()->enabled(), !c.down);
    GameObject* rag = w.Find("Pedestrian_male_0/Ragdoll");
    ASSERT_NE(rag, nullptr);
    // The two bodies swap roles. The walking one turns kinematic with a trigger capsule, while the
    // ragdoll leaves its kinematic state and gets its collider, so the two do not push each other
    // apart.
    EXPECT_EQ(rag->GetComponent<Rigidbody>()->isKinematic, !c.down);
    EXPECT_EQ(rag->GetComponent<BoxCollider>()->enabled(), c.down);
    EXPECT_EQ(p.GetComponent<AudioSource>()->clip != nullptr, c.down);
    // With the frame above this is just under 10 s after the hit, so the body must still be there.
    // The next 0.3 s carry it past 10.
    w.world.run(9.8);
    EXPECT_TRUE(ref);
    w.world.run(0.3);
    EXPECT_EQ(!ref, c.down);
  }
}

TEST(Pedestrian, AKnockDownWithAPartMissingSkipsThatPartAndStillClearsTheBody) {
  enum Missing { Clips, Source, Root, Body };
  for (Missing m : {Clips, Source, Root, Body}) {
    SCOPED_TRACE(m);
    PeopleWorld w;
    GameObject& p = w.Pedestrian({0, 0, 0});
    auto* ai = p.GetComponent<PELMO_AICharacterControl>();
    if (m == Clips) ai->deathSoundClips.clear();
    // Parts are destroyed before the step below, so they are gone by the time the contact arrives.
    if (m == Source) w.engine().Destroy(p.GetComponent<AudioSource>());
    if (m == Root) ai->playerRoot = nullptr;
    if (m == Body) w.engine().Destroy(p.GetComponent<Rigidbody>());
    w.world.step(1);
    const Ref<GameObject> ref(p);
    ai->OnCollisionEnter(Touch(w.Mover("Vehicle", 20)));
    w.world.step(1);
    EXPECT_EQ(p.GetComponent<PELMO_AICharacterControl>(), nullptr);
    if (m == Clips) {
      EXPECT_EQ(p.GetComponent<AudioSource>()->clip, nullptr);
    }
    // Without its root the ragdoll cannot be reached and is not released, so that case checks just
    // the removal of the behaviour and of the body.
    if (m != Root) {
      EXPECT_FALSE(w.Find("Pedestrian_male_0/Ragdoll")->GetComponent<Rigidbody>()->isKinematic);
    }
    w.world.run(10.1);
    EXPECT_FALSE(ref);
  }
}

TEST(Pedestrian, RandomPointsAreOnTheWalkableMeshOrTheEmptyResultAndAnEmptyMeshGivesNone) {
  struct Case {
    Floor floor;
    bool someHit, someMiss;
  };
  // Two small pads in a wide box: most draws land far from either and find nothing.
  for (const Case& c : {Case{Floor::Slab, true, false}, Case{Floor::Pads, true, true}, Case{Floor::None, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.floor));
    PeopleWorld w(c.floor);
    GameObject& p = w.Pedestrian({0, 0, 0});
    w.world.step(1);
    auto* ai = p.GetComponent<PELMO_AICharacterControl>();
    NavMesh* mesh = NavMeshOf(w.engine());  // none at all over no floor
    ASSERT_EQ(mesh == nullptr, c.floor == Floor::None);
    int hits = 0, misses = 0;
    // Many draws, because on the pads both outcomes have to turn up at least once.
    for (int i = 0; i < 400; ++i) {
      const Vec3 point = ai->GetRandomTargetPoint();
      // A draw that found no mesh is marked by a coordinate that is not finite. Callers must test
      // for it before using the point as a destination.
      if (!std::isfinite(point.x)) {
        ++misses;
        continue;
      }
      ++hits;
      NavMeshHit on;
      // Testing the mesh first turns a point returned without any mesh into a failed assertion
      // instead of a null dereference.
      ASSERT_TRUE(mesh && mesh->SamplePosition(point, on, 0.05, PELMO_AICharacterControl::kWalkableMask));
    }
    EXPECT_EQ(hits > 0, c.someHit);
    EXPECT_EQ(misses > 0, c.someMiss);
    // The empty mesh is measured again at each draw, never taken as a box of zero size.
    if (c.floor == Floor::None) {
      EXPECT_LT(ai->boundsSize, 0);
    }
    w.world.run(2);  // the pedestrian keeps drawing, frame after frame, and nothing breaks
    EXPECT_TRUE(std::isfinite(p.transform().position().x));
  }
}

TEST(Pedestrian, WandersFromPointToPointOnTheMesh) {
  PeopleWorld w;
  GameObject& p = w.Pedestrian({0, 0, 0});
  w.world.step(1);
  NavMeshAgent& agent = *p.GetComponent<NavMeshAgent>();
  const Vec3 start = p.transform().position();
  double travelled = 0;
  Vec3 last = start;
  for (int i = 0; i < 20; ++i) {
    w.world.run(1);
    // Adds up straight lines between positions one second apart, so a turn within a second counts
    // short. The limit of 10 over 20 s asks for an average of just 0.5 units a second.
    travelled += math::Distance(last, p.transform().position());
    last = p.transform().position();
    EXPECT_TRUE(agent.isOnNavMesh());
  }
  EXPECT_GT(travelled, 10);  // about a walk's pace over 20 s, with stops at each point
  EXPECT_LT(std::abs(p.transform().position().y), 0.3);
}

TEST(Civilian, DamageMakesItRunUntilItsHealthIsGoneThenItDiesOncePaysAndIsRemoved) {
  struct Case {
    const char* name;
    double amount;
    int hits;
    bool dead;
  };
  // A player bullet deals 5; a missile and a car above speed 10 deal 100.
  for (const Case& c : {Case{"one bullet", 5, 1, false}, Case{"nineteen bullets", 5, 19, false},
                        Case{"twenty bullets", 5, 20, true}, Case{"a missile", 100, 1, true},
                        Case{"a missile then a bullet", 100, 2, true}}) {
    SCOPED_TRACE(c.name);
    PeopleWorld w;
    CiviliansAI& civ = w.civilian();
    w.Wake(civ);
    w.world.step(2);
    const Ref<GameObject> ref(civ.gameObject());
    for (int i = 0; i < c.hits; ++i) civ.GetDamage(static_cast<float>(c.amount));
    EXPECT_EQ(civ.isDead, c.dead);
    const int paid = w.cash();
    if (c.dead) {
      EXPECT_GE(paid, 50);
      // The upper limit also catches a double payment, since two pay-outs of at least 50 would
      // come to 100 or more.
      EXPECT_LE(paid, 99);
      EXPECT_EQ(civ.target, nullptr);
      EXPECT_FALSE(civ.agent->enabled());
    } else {
      EXPECT_EQ(paid, 0);
      EXPECT_TRUE(civ.agent->isStopped);  // for 0.8 s, then off at the run's speed
      w.world.run(1);
      EXPECT_FALSE(civ.agent->isStopped);
      EXPECT_EQ(civ.agent->speed, CiviliansAI::kRunSpeed);
      // This is 6.5 s after the hit, by which time the run is over and the agent has its slower
      // speed.
      w.world.run(5.5);
      EXPECT_EQ(civ.agent->speed, CiviliansAI::kAfterRunSpeed);
    }
    w.world.run(2.6);
    EXPECT_EQ(!ref, c.dead);
    EXPECT_EQ(w.cash(), paid);  // paid once
  }
}

TEST(Civilian, DiesSilentlyWhenFemaleAndThePayOutIsAlwaysFiftyToNinetyNine) {
  int lowest = 1000, highest = 0;
  for (int round = 0; round < 30; ++round) {
    for (bool female : {false, true}) {
      PeopleWorld w;
      // Fixed seeds make the draws the same on each run. The male and the female of a round share
      // a seed, so the two may well draw the same sum.
      w.engine().random().Seed(static_cast<uint64_t>(round) + 1);
      CiviliansAI& civ = w.civilian(female);
      w.world.step(1);
      AudioSource& voice = *civ.deathAudio;
      // Counted from here, so that sounds played earlier do not matter.
      const int before = voice.oneShotCount();
      civ.GetDamage(100);
      civ.Death();  // a second death does nothing
      EXPECT_EQ(voice.oneShotCount() - before, female ? 0 : 1);
      lowest = std::min(lowest, w.cash());
      highest = std::max(highest, w.cash());
    }
  }
  EXPECT_GE(lowest, 50);
  EXPECT_LE(highest, 99);
  // Each end covers 10 of the 50 possible sums. With even draws, 30 seeds would miss a given end
  // about once in 800 times (0.8 to the power 30).
  EXPECT_LT(lowest, 60);  // the whole range is drawn from
  EXPECT_GT(highest, 89);
}

TEST(Civilian, AVehicleOnLayerElevenKillsItOnlyAboveSpeedTen) {
  struct Case {
    const char* name;
    int layer;
    bool car, bike;
    double speed;
    bool dead;
  };
  for (const Case& c : {Case{"car at 10", 11, true, false, 10, false}, Case{"car at 10.5", 11, true, false, 10.5, true},
                        Case{"bike at 11", 11, false, true, 11, true}, Case{"car on layer 0", 0, true, false, 50, false},
                        Case{"no vehicle", 11, false, false, 50, false}}) {
    SCOPED_TRACE(c.name);
    PeopleWorld w;
    CiviliansAI& civ = w.civilian();
    w.world.step(1);
    GameObject& v = w.world.scene().CreateObject("Vehicle");
    v.SetLayer(c.layer);
    if (c.car) {
      auto& car = v.AddComponent<game_b::PELMO_VehicleControl>();
      // Switched off so that its own update does not overwrite the speed written next.
      car.SetEnabled(false);
      car.speed = c.speed;
    }
    if (c.bike) {
      auto& bike = v.AddComponent<game_b::PELMO_BikeControl>();
      bike.SetEnabled(false);
      bike.speed = c.speed;
    }
    Collision hit;
    // No rigidbody is given and the object has none, so the speed that decides must come from the
    // vehicle's own behaviour.
    hit.gameObject = &v;
    civ.OnCollisionEnter(hit);
    EXPECT_EQ(civ.isDead, c.dead);
  }
}

TEST(Civilian, WalksItsWaypointsInOrderAndStaysAtTheLastWithTheCounterWrapped) {
  PeopleWorld w;
  CiviliansAI& civ = w.civilian();
  w.Wake(civ);
  // At 2 units a second the 12 units of the path take about 6 s, well within the frames run below.
  civ.agent->speed = 2;
  ASSERT_EQ(civ.points.size(), 3u);
  std::vector<int> targets;
  for (int i = 0; i < 60 * 20; ++i) {
    w.world.step(1);
    // Notes a target when it changes, not on each frame, so the list holds the order of visits.
    for (int k = 0; k < 3; ++k)
      if (civ.target.get() == civ.points[static_cast<size_t>(k)].get() && (targets.empty() || targets.back() != k))
        targets.push_back(k);
  }
  EXPECT_EQ(targets, (std::vector<int>{0, 1, 2}));
  // The counter has wrapped to 0, but the target has not followed it. Otherwise a fourth entry, 0,
  // would have joined the list above.
  EXPECT_EQ(civ.counter, 0);
  EXPECT_LT(math::Distance(civ.transform().position(), civ.points[2]->position()), 1.5);
}

TEST(Civilian, TheCounterStaysInRangeAndABadStartOrADeathLeavesNoTarget) {
  PeopleWorld w;
  CiviliansAI& civ = w.civilian();
  w.world.step(1);
  auto enter = [&](const char* name) {
    GameObject* o = w.Find(std::string("People/Path/") + name);
    // Inside a lambda a failed ASSERT leaves just the lambda, and the test itself goes on.
    ASSERT_NE(o, nullptr);
    civ.OnTriggerEnter(*o->GetComponent<BoxCollider>());
  };
  // A trigger of another path (a name not on this one) advances the counter past the count.
  GameObject& stray = w.world.scene().CreateObject("Elsewhere");
  stray.SetTag("waypoint");
  BoxCollider& strayBox = stray.AddComponent<BoxCollider>();
  strayBox.isTrigger = true;
  // A stray trigger adds 1 without wrapping, so four of them take the counter from 0 to 4, beyond
  // the last index, 2.
  for (int i = 0; i < 4; ++i) civ.OnTriggerEnter(strayBox);
  EXPECT_EQ(civ.counter, 4);
  enter("Path_Waypoint1");  // 5: used as 5 mod 3
  EXPECT_EQ(civ.counter, 2);
  EXPECT_EQ(civ.target.get(), civ.points[2].get());
  civ.GetDamage(100);
  // A waypoint reached after death must not give the body a new target.
  enter("Path_Waypoint2");
  EXPECT_EQ(civ.target, nullptr);

  // The values just outside the valid range of 0 to 2, one on each side.
  for (int start : {-1, 3}) {
    SCOPED_TRACE(start);
    PeopleWorld bad;
    CiviliansAI& b = bad.civilian();
    b.startingPoint = start;
    // The scene has already created this civilian with a valid start, so creation is run again by
    // hand. It must also clear the target set the first time.
    b.OnCreate();
    EXPECT_EQ(b.target, nullptr);
    EXPECT_TRUE(bad.world.HasLog("is not one of its 3 waypoints", LogLevel::Warn));
    bad.Wake(b);
    bad.world.run(0.5);  // no target: it stands, and nothing breaks
  }
}

TEST(Civilian, AMissileOnItsLayerKillsIt) {
  PeopleWorld w;
  CiviliansAI& civ = w.civilian();
  w.world.step(1);
  Prefab missile{"Missile", [](Scene& s) -> GameObject& {
                   GameObject& o = s.CreateObject("Missile");
                   o.AddComponent<SphereCollider>().radius = 0.1;
                   Rigidbody& rb = o.AddComponent<Rigidbody>();
                   rb.useGravity = false;
                   // At 40 units a second the missile covers 0.8 units in 0.02 s, four times its
                   // own diameter of 0.2, so checking end positions alone could step over a body.
                   rb.collisionDetection = CollisionDetection::Continuous;
                   o.AddComponent<game_b::PELMO_MissileMover>().Lifetime = 3;
                   return o;
                 }};
  const Vec3 at = civ.transform().position() + Vec3{0, 1, -8};
  GameObject* m = w.engine().Instantiate(missile, at, Quat());
  m->transform().LookAt(civ.transform().position() + Vec3{0, 1, 0});
  m->GetComponent<game_b::PELMO_MissileMover>()->Speed = 40;
  // The missile starts 8 units away and needs about 0.2 s, so half a second is ample and well
  // inside its lifetime of 3 s.
  w.world.run(0.5);
  EXPECT_TRUE(civ.isDead);
}


TEST(Civilian, ThePlayersDetectorWakesItInItsZoneAndAStrikingLimbHurtsIt) {
  PeopleWorld w;
  CiviliansAI& civ = w.civilian();
  Scene& s = w.world.scene();
  // The player: a body without gravity carrying the contact detector, 60 units off.
  GameObject& player = s.CreateObject("Player");
  player.transform().SetPosition({0, 0, -60});
  Rigidbody& body = player.AddComponent<Rigidbody>();
  body.useGravity = false;
  // Frozen, so that contacts cannot shift the player and the distance is the one each step sets.
  body.constraints = kFreezeAll;
  player.AddComponent<CapsuleCollider>().center = {0, 1, 0};
  player.AddComponent<game_b::PELMO_TagDetector>();
  w.world.step(2);
  EXPECT_FALSE(civ.enabled());
  EXPECT_FALSE(civ.agent->enabled());
  struct Step {
    double z;
    bool awake;
  };
  // The second step moves within the zone and must change nothing. The third leaves it and the
  // fourth comes back, so waking has to work more than once.
  for (const Step& st : {Step{-30, true}, Step{-20, true}, Step{-60, false}, Step{-10, true}}) {
    SCOPED_TRACE(st.z);
    player.transform().SetPosition({0, 0, st.z});
    w.world.step(3);
    EXPECT_EQ(civ.enabled(), st.awake);
    EXPECT_EQ(civ.agent->enabled(), st.awake);
  }
  // A fist's trigger with the melee behaviour, swung into the civilian's body.
  GameObject& fist = s.CreateObject("Fist");
  // Starts clear of the body, so that the later move counts as a fresh entry into it.
  fist.transform().SetPosition({3, 1, 0});
  Rigidbody& fistBody = fist.AddComponent<Rigidbody>();
  fistBody.useGravity = false;
  fistBody.constraints = kFreezeAll;
  SphereCollider& ball = fist.AddComponent<SphereCollider>();
  ball.radius = 0.15;
  ball.isTrigger = true;
  fist.AddComponent<AudioSource>().playOnEnable = false;
  auto& melee = fist.AddComponent<game_b::PELMO_MeleeCombat>();
  melee.meleeAttackDamageAmt = 30;
  w.world.step(2);
  // Read at this moment, because the civilian is awake by now and may have walked on.
  fist.transform().SetPosition(civ.transform().position() + Vec3{0, 1, 0});
  w.world.step(2);
  // 100 less one blow of 30. A second notice for the same swing would leave 40.
  EXPECT_DOUBLE_EQ(civ.health, 70);  // once, through the body on layer 19
  EXPECT_FALSE(civ.isDead);
}

}  // namespace
}  // namespace lw::test
