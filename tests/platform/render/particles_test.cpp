// Particle emitters: emission by rate and bursts at any frame rate, lifetimes, stopping and
// finishing, removing a finished effect's object, collisions with colliders (intersection
// points, masks, triggers, delivery to both sides), shapes, simulation space, gravity, start
// colour, bad field values and determinism.

#include "platform/render/particles.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

// True only when x, y and z are each finite: std::isfinite rejects NaN as well as both infinities,
// so one bad component is enough to fail the vector.
bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A headless world with the particle subsystem and, when asked, physics.
struct ParticleWorld {
  // Must stay declared before `systems`: members are initialised in declaration order, and
  // `systems` is bound to a subsystem that is added to this world's engine.
  TestWorld w;
  ParticleSystems& systems;
  // Stays null unless the constructor is asked for physics, so a test that reads it has to pass
  // true first.
  Physics* physics = nullptr;

  // The time step comes before the seed here, while TestWorld takes the seed first; keep the two
  // orders apart when passing arguments on.
  explicit ParticleWorld(bool withPhysics = false, double dt = 1.0 / 60.0, uint64_t seed = 1)
      : w(seed, dt), systems(w.engine().AddSubsystem(std::make_unique<ParticleSystems>(w.engine()))) {
    if (withPhysics) physics = &w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
  }

  // One emitter named "Emitter" at `at`, set up before the scene's enable calls; `more` adds the
  // rest of the scene.
  ParticleSystem& Build(const std::function<void(ParticleSystem&)>& setup, const Vec3& at = {0, 0, 0},
                        const std::function<void(Scene&)>& more = nullptr) {
    // Filled in by the callback below and dereferenced on return, so this relies on w.Build
    // running its callback before it returns.
    ParticleSystem* ps = nullptr;
    w.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("Emitter");
      o.transform().SetPosition(at);
      ps = &o.AddComponent<ParticleSystem>();
      // The emitter is created and set up before `more` runs, so `more` can find it as the scene's
      // first root and hang children under it.
      setup(*ps);
      if (more) more(s);
    });
    return *ps;
  }
  // Seconds of game time that the frames run so far have covered (the first frame has none).
  double elapsed() const { return w.framesRun() > 0 ? static_cast<double>(w.framesRun() - 1) * w.dt() : 0.0; }
};

// Long-lived, still particles: only the counts change.
void Still(ParticleSystem& p) {
  // A lifetime of 100 s outlasts these tests by far, so a count can only rise through emission and
  // any drop is a real loss.
  p.startLifetime = {100, 100};
  p.startSpeed = {0, 0};
  // Well above what the tests emit, so the cap plays no part until a test lowers it.
  p.maxParticles = 100000;
  p.shape = ParticleShape::Point;
}

// Records every particle collision call it gets; may remove the emitter's object when hit.
class HitListener : public Behaviour, public ParticleCollisionListener {
  LW_BEHAVIOUR(HitListener)
 public:
  // One delivery, held as copies: the names and events can still be read after the emitter or the
  // whole scene has been destroyed, and after the caller's span has gone.
  struct Call {
    std::string system;  // the system's object
    std::string other;
    std::vector<ParticleCollisionEvent> events;
    int ownLookup = 0;  // what the system's GetCollisionEvents gives for this object, during the call
  };
  std::vector<Call> calls;
  bool removeEmitter = false;
  bool replaceScene = false;  // tears everything down in the middle of the delivery

  void OnParticleCollision(ParticleSystem& system, GameObject& other,
                           std::span<const ParticleCollisionEvent> events) override {
    // A buffer that the lookup requires; only the count it returns is kept.
    std::vector<ParticleCollisionEvent> mine;
    // Recorded before either flag acts, since both can destroy the system that the names and the
    // lookup are read from. On the wall `other` is the emitter's object, on the emitter it is the
    // wall, and the lookup asks about whichever object holds this listener.
    calls.push_back({system.gameObject().name(),
                     other.name(),
                     {events.begin(), events.end()},
                     system.GetCollisionEvents(gameObject(), mine)});
    if (removeEmitter) engine().Destroy(&system.gameObject());
    // Stays the last statement: the scene being replaced holds this listener too, so no member may
    // be touched afterwards.
    if (replaceScene) engine().ReplaceActiveScene("Empty", 1, [](Scene&) {});
  }
  // Adds up events rather than calls, because one call can carry several hits of the same frame.
  size_t eventCount() const {
    size_t n = 0;
    for (const Call& c : calls) n += c.events.size();
    return n;
  }
};

// ---------------------------------------------------------------- emission

TEST(ParticleEmission, RateGivesItsCountOverTimeAtAnyFrameRate) {
  struct Case {
    double rate, dt, seconds;
  };
  // The pairs are chosen so that a frame's share is seldom whole: 30 a second at 1/20 s is 1.5
  // particles a frame, and 7.5 a second at 1/144 s is about 0.05. The count comes out right only
  // if the fraction is carried from frame to frame.
  const Case cases[] = {
      {30, 1.0 / 60, 2}, {30, 1.0 / 20, 2}, {7.5, 1.0 / 144, 3}, {500, 1.0 / 30, 1}, {0, 1.0 / 60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " dt " << c.dt);
    ParticleWorld pw(false, c.dt);
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      Still(p);
      p.emissionRate = c.rate;
    });
    pw.w.run(c.seconds);
    // Expects the rate times the time really covered, not c.seconds, because the first frame
    // covers none. The margin of one allows for the particle whose fraction is not yet full.
    EXPECT_NEAR(ps.particleCount(), c.rate * pw.elapsed(), 1.0);
  }
}

TEST(ParticleEmission, RateChangedAtRunTimeAndTheCap) {
  ParticleWorld pw;
  ParticleSystem& ps = pw.Build([](ParticleSystem& p) {
    Still(p);
    p.emissionRate = 20;
  });
  // 61 frames, because the first covers no time: the other 60 at 1/60 s make the second, and 20
  // particles.
  pw.w.step(61);  // one second
  EXPECT_NEAR(ps.particleCount(), 20, 1);
  ps.emissionRate = 0;  // the games drive it with speed
  pw.w.step(60);
  EXPECT_NEAR(ps.particleCount(), 20, 1);
  // Measured from here, so the next check sees only the increase: 100 a second for 30 frames of
  // 1/60 s is 50.
  const int before = ps.particleCount();
  ps.emissionRate = 100;
  pw.w.step(30);
  EXPECT_NEAR(ps.particleCount() - before, 50, 1);
  const int atCap = ps.particleCount();
  // About 70 are alive by now, so a cap of 60 is already exceeded. The count has to match exactly,
  // as emission is blocked and the particles live for 100 s.
  ps.maxParticles = 60;  // below what is alive: nothing new, nothing taken away
  pw.w.step(30);
  EXPECT_EQ(ps.particleCount(), atCap);
  ps.maxParticles = 80;
  // There is room for about 10 more and a second at this rate would bring 100, so the cap is what
  // stops the count at exactly 80.
  pw.w.step(60);
  EXPECT_EQ(ps.particleCount(), 80);
}

TEST(ParticleEmission, BurstsFireAtTheirTimeInEveryCycle) {
  struct Case {
    bool loop;
    std::vector<std::pair<double, int>> countAt;  // (seconds, particles alive)
  };
  // The looping counts build up as 5 at 0 s, 10 more at 0.5 s, 5 again at 1 s, 10 at 1.5 s and 5
  // at 2 s. Each check lies a quarter second from the nearest burst, so the exact frame in which a
  // burst fires does not matter.
  const Case cases[] = {
      {true, {{0.25, 5}, {0.75, 15}, {1.25, 20}, {1.75, 30}, {2.25, 35}}},
      {false, {{0.25, 5}, {0.75, 15}, {1.25, 15}, {2.25, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop ? "looping" : "once");
    ParticleWorld pw;
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      Still(p);
      p.emissionRate = 0;
      p.duration = 1;
      p.loop = c.loop;
      p.bursts = {{0, 5}, {0.5, 10}, {1.5, 99}};  // past the duration: never
    });
    pw.w.step(1);
    // The times have to be in ascending order, because the world is only ever stepped forward to
    // reach them.
    for (const auto& [at, count] : c.countAt) {
      while (pw.elapsed() < at) pw.w.step(1);
      EXPECT_EQ(ps.particleCount(), count) << "at " << at << " s";
    }
  }
}

// ---------------------------------------------------------------- lifetime and playback

TEST(ParticleLifetime, ParticlesDieWhenTheirLifetimeIsUp) {
  ParticleWorld pw;
  ParticleSystem& ps = pw.Build([](ParticleSystem& p) {
    // No emission of its own: the 50 particles from Emit are the whole population, so the count
    // can only fall.
    p.playOnEnable = false;
    p.startLifetime = {0.2, 0.6};
    p.startSpeed = {1, 3};
  });
  pw.w.step(1);
  ps.Emit(50);
  EXPECT_EQ(ps.particleCount(), 50);
  // Playing and emitting are separate states: live particles keep a system playing even though it
  // gives out no new ones.
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_FALSE(ps.isEmitting());
  int last = 50;
  double longest = 0;
  // 40 frames are about 0.67 s, just past the longest lifetime of 0.6 s, so nothing may be left
  // after the loop.
  for (int f = 0; f < 40; ++f) {
    pw.w.step(1);
    for (const Particle& p : ps.particles()) {
      // Strictly less: a particle whose age has reached its lifetime must already be gone when the
      // frame ends.
      EXPECT_LT(p.age, p.lifetime);
      EXPECT_GE(p.lifetime, 0.2);
      EXPECT_LE(p.lifetime, 0.6);
      longest = std::max(longest, p.age);
    }
    EXPECT_LE(ps.particleCount(), last);
    last = ps.particleCount();
    // f counts from 0, so this is the 15th frame after the Emit, at 0.25 s. That is past the
    // shortest lifetime of 0.2 s and far from the longest.
    if (f == 14) {
      EXPECT_GT(last, 0) << "some live longer than a quarter second";
      EXPECT_LT(last, 50) << "some are gone after a quarter second";
    }
  }
  EXPECT_EQ(ps.particleCount(), 0);
  // Shows that lifetimes do reach the upper part of the range; the checks in the loop would also
  // pass if each particle got 0.2 s.
  EXPECT_GT(longest, 0.5);
  EXPECT_FALSE(ps.isPlaying());
}

TEST(ParticleLifetime, SteadyStateIsRateTimesLifetime) {
  ParticleWorld pw;
  ParticleSystem& ps = pw.Build([](ParticleSystem& p) {
    p.emissionRate = 60;
    p.startLifetime = {0.5, 0.5};
  });
  // Four lifetimes long. The count climbs for the first 0.5 s and then births and deaths balance
  // at 60 * 0.5 = 30.
  pw.w.run(2);
  EXPECT_NEAR(ps.particleCount(), 30, 1);
  for (const Particle& p : ps.particles()) EXPECT_LT(p.age, 0.5);
}

TEST(ParticlePlayback, StoppingAndFinishingLeaveTheParticlesToDie) {
  struct Case {
    const char* name;
    bool loop;
    std::function<void(ParticleSystem&)> at1s;  // done after one second
    // A negative time skips the middle check, for the case where clearing leaves no particles to
    // wait for.
    double stillPlayingAt;                      // seconds: not emitting, particles alive
    double doneAt;                              // seconds: nothing alive, not playing
  };
  // With a lifetime of 0.4 s, the last particles born at about 1 s are gone by 1.4 s. So 1.2 s
  // falls while some are still alive and 1.45 s just after the last. After a clear, 1.02 s is
  // reached in two frames.
  const Case cases[] = {
      {"looping, stopped", true, [](ParticleSystem& p) { p.Stop(); }, 1.2, 1.45},
      {"once, runs out", false, nullptr, 1.2, 1.45},  // duration 1: the last born at 1 s live to 1.4
      {"stopped and cleared", true,
       [](ParticleSystem& p) {
         p.Stop();
         p.Clear();
       },
       -1, 1.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleWorld pw;
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      p.loop = c.loop;
      p.duration = 1;
      p.emissionRate = 50;
      p.startLifetime = {0.4, 0.4};
    });
    while (pw.elapsed() < 1.0 - 1e-9) pw.w.step(1);
    EXPECT_TRUE(ps.isPlaying());
    // Empty for the system that runs out by itself, and calling an empty std::function would
    // throw.
    if (c.at1s) c.at1s(ps);
    if (c.stillPlayingAt > 0) {
      while (pw.elapsed() < c.stillPlayingAt) pw.w.step(1);
      EXPECT_FALSE(ps.isEmitting());
      EXPECT_TRUE(ps.isPlaying());
      EXPECT_GT(ps.particleCount(), 0);
      // The count may fall between these two frames as particles expire, but a rise would mean
      // that emission went on.
      const int alive = ps.particleCount();
      pw.w.step(1);
      EXPECT_LE(ps.particleCount(), alive) << "no new particles after stopping";
    }
    while (pw.elapsed() < c.doneAt) pw.w.step(1);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_TRUE(ps.isStopped());
    ps.Play();  // plays again from the start
    // Three frames at 50 a second are worth 2.5 particles, enough to see that emission has
    // resumed, also for the system whose single run had ended.
    pw.w.step(3);
    EXPECT_TRUE(ps.isEmitting());
    EXPECT_GT(ps.particleCount(), 0);
  }
}

TEST(ParticlePlayback, RemoveObjectWhenFinishedDestroysTheObject) {
  struct Case {
    const char* name;
    bool loop, flag, stopAtHalf;
    bool removed;
    // Defaults to true, so only the first case, which is never played, has to spell it out.
    bool play = true;
  };
  // The single run emits for 0.3 s and its last particles live 0.2 s more, so it is finished at
  // about 0.5 s, inside the 0.75 s the test runs. The first case shows that the flag alone does
  // not remove a system that has not played yet.
  const Case cases[] = {
      {"never played", false, true, false, false, false},
      {"once, finishes", false, true, false, true},
      {"looping, stopped", true, true, true, true},
      {"looping, never finishes", true, true, false, false},
      {"without the flag", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleWorld pw;
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      p.loop = c.loop;
      p.duration = 0.3;
      p.emissionRate = 40;
      p.startLifetime = {0.2, 0.2};
      p.removeObjectWhenFinished = c.flag;
      p.playOnEnable = c.play;
    });
    // These handles read as null once their target is destroyed. `ps` is a plain reference, so
    // after the second run only the handles may be used.
    Ref<GameObject> handle(ps.gameObject());
    Ref<ParticleSystem> system(ps);
    pw.w.run(0.25);
    // Happens after the first 0.25 s run, while the system is still emitting. Its last particles
    // are then gone at about 0.45 s, well before the second run ends.
    if (c.stopAtHalf) ps.Stop();
    EXPECT_TRUE(handle) << "alive particles keep it";
    pw.w.run(0.5);
    EXPECT_EQ(handle == nullptr, c.removed);
    EXPECT_EQ(system == nullptr, c.removed);
  }
}

TEST(ParticlePlayback, PlayAndStopReachTheChildSystemsAndHidingClears) {
  ParticleWorld pw;
  ParticleSystem* child = nullptr;
  ParticleSystem& ps = pw.Build(
      [](ParticleSystem& p) {
        p.playOnEnable = false;
        p.emissionRate = 30;
      },
      {0, 0, 0},
      [&](Scene& s) {
        // The first root is the emitter, because Build creates it before calling this; "Sparks"
        // becomes its child.
        GameObject& c = s.CreateObject("Sparks", s.roots().front().get());
        child = &c.AddComponent<ParticleSystem>();
        // Off for the child too, so when it emits later this can only come from the parent's Play.
        child->playOnEnable = false;
        child->emissionRate = 30;
      });
  pw.w.step(10);
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_FALSE(child->isPlaying());
  ps.Play();
  pw.w.step(10);
  EXPECT_TRUE(child->isEmitting());
  EXPECT_GT(child->particleCount(), 0);
  ps.Stop(false);  // only itself
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_TRUE(child->isEmitting());
  // The parent has already stopped by itself, yet the call must still pass on to the child.
  ps.Stop();
  EXPECT_FALSE(child->isEmitting());
  // Only the parent is deactivated, but the child lies below it in the hierarchy and has to lose
  // its particles as well.
  ps.gameObject().SetActive(false);  // a hidden effect shows nothing
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_EQ(child->particleCount(), 0);
  pw.w.step(5);
  // Asks the subsystem for its total, so particles that came back in either system during the five
  // frames would show.
  EXPECT_EQ(pw.systems.particleCount(), 0);
}

TEST(ParticleEmission, AMovingEmitterLeavesAnEvenTrail) {
  // Still particles from an emitter moving at 60 units a second: each is born where the emitter
  // was at its own moment inside the frame, and has aged since.
  ParticleWorld pw;
  ParticleSystem& ps = pw.Build([](ParticleSystem& p) {
    Still(p);
    p.emissionRate = 600;  // ten a frame
    // In world space a particle stays where it was born; in local space the trail would travel
    // along with the emitter.
    p.simulationSpace = ParticleSpace::World;
  });
  for (int f = 0; f < 20; ++f) {
    // One unit a frame of 1/60 s gives the 60 units a second. The position is set before the step,
    // so that frame already sees the move.
    ps.transform().SetPosition({static_cast<double>(f), 0, 0});
    pw.w.step(1);
  }
  ASSERT_NEAR(ps.particleCount(), 600 * 19 / 60.0, 1);  // 19 frames of motion after the first
  std::vector<double> xs;
  for (const Particle& p : ps.particles()) {
    // The emitter ends at x = 19 and the particles do not move, so one of age a was born at 19 -
    // 60a. With an age of 0.05 s that is x = 16. Placing births at the frame's end position would
    // break this sum.
    EXPECT_NEAR(p.position.x + 60 * p.age, 19, 1e-9);
    xs.push_back(p.position.x);
  }
  // Sorted so that the spacing check does not depend on the order in which particles are stored.
  // Neighbours are 60 / 600 = 0.1 units apart.
  std::sort(xs.begin(), xs.end());
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 0.1, 1e-6);
}

// ---------------------------------------------------------------- collisions

// An emitter at the origin shooting along +z at a wall whose near face is at z = 4.9.
struct WallScene {
  ParticleWorld pw{true};
  ParticleSystem* ps = nullptr;
  GameObject* wall = nullptr;
  BoxCollider* wallCollider = nullptr;
  HitListener* wallEars = nullptr;
  HitListener* emitterEars = nullptr;

  explicit WallScene(const std::function<void(ParticleSystem&, GameObject& wall)>& tweak = nullptr) {
    ps = &pw.Build(
        [](ParticleSystem& p) {
          p.shape = ParticleShape::Cone;
          // Keeps the hits well inside the wall: 4.9 * tan(15 degrees) is about 1.3, and with the
          // radius of 0.2 they land within about 1.5 units of the centre.
          p.coneAngle = 15;
          p.shapeRadius = 0.2;
          p.startSpeed = {15, 25};
          // Long enough to reach the wall: the slowest particle at the cone's edge moves forward
          // at 15 * cos(15 degrees), about 14.5 units a second, and needs roughly 0.34 s.
          p.startLifetime = {2, 2};
          p.emissionRate = 200;
          p.collision.enabled = true;
          p.collision.lifetimeLoss = 1;  // bullets: gone on the first hit
          p.collision.sendCollisionMessages = true;
        },
        {0, 0, 0},
        [&](Scene& s) {
          wall = &s.CreateObject("Wall");
          wall->transform().SetPosition({0, 0, 5});
          // A layer of its own, so the mask cases can let in or leave out exactly this wall.
          wall->SetLayer(9);
          wallCollider = &wall->AddComponent<BoxCollider>();
          // 0.2 thick and centred on z = 5, so the near face is at 5 - 0.1 = 4.9.
          wallCollider->size = {40, 40, 0.2};
          wallEars = &wall->AddComponent<HitListener>();
        });
    emitterEars = &ps->gameObject().AddComponent<HitListener>();
    // Runs last, after the scene is built but before any frame, so it can override each setting
    // above and sees the finished wall.
    if (tweak) tweak(*ps, *wall);
  }
  // Gives minus infinity when no particle is alive, so a check that nothing is past the wall also
  // holds on an empty system. World positions keep the answer independent of the simulation space.
  double FurthestZ() const {
    double z = -kInfinity;
    for (int i = 0; i < ps->particleCount(); ++i) z = std::max(z, ps->ParticleWorldPosition(i).z);
    return z;
  }
};

TEST(ParticleCollision, HitsOnAWallAreItsFacePointsAndReachBothSides) {
  WallScene ws;
  std::vector<ParticleCollisionEvent> out, none;
  size_t framesWithHits = 0;
  for (int f = 0; f < 80; ++f) {
    ws.pw.w.step(1);
    EXPECT_LT(ws.FurthestZ(), 4.9) << "nothing passes the wall";
    for (const Particle& p : ws.ps->particles())
      EXPECT_GT(p.velocity.z, 0) << "a hit takes its whole lifetime";
    // The wall is the only collider in the scene, so the lookup for it has to return as many
    // events as the system holds in total.
    const int n = ws.ps->GetCollisionEvents(*ws.wall, out);
    EXPECT_EQ(n, static_cast<int>(ws.ps->collisionEvents().size()));
    EXPECT_EQ(ws.ps->GetCollisionEvents(ws.ps->gameObject(), none), 0);
    if (n > 0) ++framesWithHits;
  }
  // The first hits come after about 0.2 s. From 0.34 s on, with 200 particles a second or more
  // than three a frame, nearly each of the 80 frames should have one.
  EXPECT_GT(framesWithHits, 50u);
  ASSERT_FALSE(ws.wallEars->calls.empty());
  EXPECT_EQ(ws.wallEars->eventCount(), ws.emitterEars->eventCount());
  EXPECT_GT(ws.wallEars->eventCount(), 100u);
  for (const auto& call : ws.wallEars->calls) {
    EXPECT_EQ(call.system, "Emitter");
    // Told from the wall's side, the other party is the emitter's object, so both names are the
    // same here.
    EXPECT_EQ(call.other, "Emitter");
    for (const ParticleCollisionEvent& e : call.events) {
      EXPECT_NEAR(e.intersection.z, 4.9, 1e-6);
      EXPECT_LT(std::abs(e.intersection.x), 5.0);
      // The normal points out of the face that was hit, back towards the emitter.
      EXPECT_NEAR(e.normal.z, -1, 1e-9);
      // The event carries the velocity on arrival, whose forward part is at least about 14.5; a
      // velocity taken after the hit would not point forward.
      EXPECT_GT(e.velocity.z, 10);
      EXPECT_EQ(e.collider.get(), ws.wallCollider);
      EXPECT_EQ(e.gameObject.get(), ws.wall);
      // The wall has no Rigidbody, so the body object is the collider's own object.
      EXPECT_EQ(e.bodyObject.get(), ws.wall);
    }
  }
  for (const auto& call : ws.emitterEars->calls) EXPECT_EQ(call.other, "Wall");
}

TEST(ParticleCollision, HitsOnSeveralObjectsComePerObject) {
  // Two panels side by side, left (x < 0) and right (x > 0), both hit in the same frames.
  ParticleWorld pw(true);
  GameObject* panels[2] = {};
  HitListener* ears[2] = {};
  ParticleSystem& ps = pw.Build(
      [](ParticleSystem& p) {
        p.coneAngle = 40;
        p.shapeRadius = 0.5;
        p.startSpeed = {20, 20};
        p.emissionRate = 300;
        p.collision.enabled = true;
        p.collision.lifetimeLoss = 1;
        p.collision.sendCollisionMessages = true;
      },
      {0, 0, 0},
      [&](Scene& s) {
        for (int i = 0; i < 2; ++i) {
          panels[i] = &s.CreateObject(i == 0 ? "Left" : "Right");
          // Each panel is 20 wide and centred at -10 or 10, so they cover x from -20 to 0 and from
          // 0 to 20 and meet at the emitter's axis.
          panels[i]->transform().SetPosition({i == 0 ? -10.0 : 10.0, 0, 3});
          panels[i]->AddComponent<BoxCollider>().size = {20, 40, 0.2};
          ears[i] = &panels[i]->AddComponent<HitListener>();
        }
      });
  HitListener& own = ps.gameObject().AddComponent<HitListener>();
  pw.w.run(0.5);
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(ears[i]->eventCount(), 20u);
    for (const auto& call : ears[i]->calls) {
      // Asked during the call, the lookup gives just the hits on the asking panel, not those on
      // its neighbour.
      EXPECT_EQ(call.ownLookup, static_cast<int>(call.events.size()));
      for (const ParticleCollisionEvent& e : call.events) {
        EXPECT_EQ(e.gameObject.get(), panels[i]);
        EXPECT_EQ(e.intersection.x < 0, i == 0);
      }
    }
  }
  size_t both = 0;
  for (size_t k = 0; k + 1 < own.calls.size(); ++k) {
    const auto& call = own.calls[k];
    for (const ParticleCollisionEvent& e : call.events) EXPECT_EQ(e.gameObject->name(), call.other);
  }
  for (const auto& call : own.calls) both += call.events.size();
  // Each hit is reported once to the panel and once to the emitter, so the emitter's total is the
  // sum of both sides.
  EXPECT_EQ(both, ears[0]->eventCount() + ears[1]->eventCount());
}

TEST(ParticleCollision, MaskTriggersAndTheSwitchDecideWhatIsHit) {
  struct Case {
    const char* name;
    std::function<void(ParticleSystem&, GameObject&)> tweak;
    bool hits;
  };
  // The wall sits on layer 9, so the mask with just that bit must hit and the one with just that
  // bit removed must miss.
  const Case cases[] = {
      {"every layer", nullptr, true},
      {"the wall's layer in the mask",
       [](ParticleSystem& p, GameObject&) { p.collision.collidesWith = LayerBit(9); }, true},
      {"the wall's layer left out",
       [](ParticleSystem& p, GameObject&) { p.collision.collidesWith = kAllLayers & ~LayerBit(9); }, false},
      {"a trigger wall",
       [](ParticleSystem&, GameObject& w) { w.GetComponent<BoxCollider>()->isTrigger = true; }, false},
      {"collision off", [](ParticleSystem& p, GameObject&) { p.collision.enabled = false; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallScene ws(c.tweak);
    double furthest = -kInfinity;
    // 40 frames cover 0.65 s. Without a hit even the slowest forward speed of about 14.5 carries
    // the earliest particles past z = 9, clear of the limit of 6 checked below.
    for (int f = 0; f < 40; ++f) {
      ws.pw.w.step(1);
      furthest = std::max(furthest, ws.FurthestZ());
    }
    EXPECT_EQ(ws.wallEars->eventCount() > 0, c.hits);
    EXPECT_EQ(ws.emitterEars->eventCount() > 0, c.hits);
    if (c.hits) {
      EXPECT_LT(furthest, 4.9);
    } else {
      EXPECT_GT(furthest, 6.0) << "the particles fly through";
    }
  }
}

TEST(ParticleCollision, BounceSendsParticlesBackWithoutMessages) {
  WallScene ws([](ParticleSystem& p, GameObject&) {
    // The wall scene removes a particle on its first hit; with no loss it survives, so there is
    // something left that can bounce.
    p.collision.lifetimeLoss = 0;
    p.collision.bounce = 1;
    p.collision.sendCollisionMessages = false;  // events are still kept for reading
  });
  bool sawEvents = false;
  for (int f = 0; f < 40; ++f) {
    ws.pw.w.step(1);
    // Gathered over the frames, since the first ones have no hits while the particles are still on
    // their way.
    sawEvents |= !ws.ps->collisionEvents().empty();
  }
  EXPECT_TRUE(sawEvents);
  EXPECT_EQ(ws.wallEars->eventCount(), 0u);
  int coming = 0;
  for (int i = 0; i < ws.ps->particleCount(); ++i) {
    const Particle& p = ws.ps->particles()[static_cast<size_t>(i)];
    // With a bounce of 1 the forward speed of at least about 14.5 is turned round in full, so -10
    // separates returning particles from those still going out.
    if (p.velocity.z < -10) ++coming;
    EXPECT_LT(ws.ps->ParticleWorldPosition(i).z, 4.9);
  }
  EXPECT_GT(coming, 20);
}

TEST(ParticleCollision, HitSideCanRemoveTheEmitterAndBodiesHearTheirChildColliders) {
  ParticleWorld pw(true);
  HitListener* bodyEars = nullptr;
  GameObject* root = nullptr;
  GameObject* part = nullptr;
  ParticleSystem& ps = pw.Build(
      [](ParticleSystem& p) {
        p.shape = ParticleShape::Cone;
        // With no angle and no radius the particles fly along one line, so the hit point is known
        // exactly.
        p.coneAngle = 0;
        p.shapeRadius = 0;
        p.startSpeed = {20, 20};
        p.emissionRate = 60;
        p.collision.enabled = true;
        p.collision.sendCollisionMessages = true;
      },
      {0, 0, 0},
      [&](Scene& s) {
        root = &s.CreateObject("Bullet");
        root->transform().SetPosition({0, 0, 3});
        auto& rb = root->AddComponent<Rigidbody>();
        // Kinematic, so neither gravity nor a hit moves the body away from z = 3.
        rb.isKinematic = true;
        bodyEars = &root->AddComponent<HitListener>();
        bodyEars->removeEmitter = true;
        // The collider is on the child and the listener on the root with the Rigidbody, so a call
        // arrives only if hits are passed up to the body.
        part = &s.CreateObject("Shell", root);
        part->transform().SetLocalPosition({0, 0, 0});
        part->AddComponent<BoxCollider>().size = {1, 1, 1};
      });
  // The emitter's object is destroyed during the loop and `ps` with it, so from here on only this
  // handle is asked.
  Ref<GameObject> emitter(ps.gameObject());
  for (int f = 0; f < 30 && emitter; ++f) pw.w.step(1);
  EXPECT_FALSE(emitter) << "the hit object removed the emitter's object";
  // Further particles were on their way, but with their emitter gone they must not lead to a
  // second call.
  ASSERT_EQ(bodyEars->calls.size(), 1u) << "the emitter's last frame";
  const HitListener::Call& call = bodyEars->calls.front();
  EXPECT_EQ(call.other, "Emitter");
  ASSERT_FALSE(call.events.empty());
  EXPECT_EQ(call.ownLookup, static_cast<int>(call.events.size()))
      << "a body's lookup includes its child colliders";
  const ParticleCollisionEvent& e = call.events.front();
  // The event names both: the object with the collider that was hit and the object with the body
  // it belongs to.
  EXPECT_EQ(e.gameObject.get(), part);
  EXPECT_EQ(e.bodyObject.get(), root);
  // A cube of size 1 centred on z = 3 has its near face at 2.5.
  EXPECT_NEAR(e.intersection.z, 2.5, 1e-6);
}

TEST(ParticleCollision, AListenerTearingTheSceneDownEndsTheDelivery) {
  WallScene ws;
  // The emitter's own listener replaces the scene, so the system that is delivering, the wall and
  // the wall's listener all go in mid-delivery.
  ws.emitterEars->replaceScene = true;
  Ref<GameObject> wall(*ws.wall);
  for (int f = 0; f < 40 && wall; ++f) ws.pw.w.step(1);
  EXPECT_FALSE(wall);
  // The destroyed emitter must also have left the subsystem's list, or the next frames would step
  // a system that no longer exists.
  EXPECT_EQ(ws.pw.systems.systemCount(), 0);
  ws.pw.w.step(3);  // and the frames go on
  EXPECT_EQ(ws.pw.w.CountLogs(LogLevel::Error), 0u);
}

// ---------------------------------------------------------------- simulation

TEST(ParticleSimulation, GravityPullsParticlesDown) {
  struct Case {
    const char* name;
    bool physics;
    Vec3 gravity;
    double modifier;
    double accel;  // expected y acceleration
  };
  // The expected acceleration is gravity's y times the modifier: -20 * 0.5 = -10, and -9.81 * -2 =
  // 19.62 upwards.
  const Case cases[] = {
      {"no physics: 9.81 down", false, {}, 1, -9.81},
      {"the physics gravity", true, {0, -20, 0}, 0.5, -10},
      {"no modifier", true, {0, -20, 0}, 0, 0},
      {"lifted", false, {}, -2, 19.62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleWorld pw(c.physics);
    if (c.physics) pw.physics->SetGravity(c.gravity);
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      Still(p);
      p.playOnEnable = false;
      p.gravityModifier = c.modifier;
      p.simulationSpace = ParticleSpace::World;
    });
    pw.w.step(1);
    ps.Emit(10);
    // Emitted after the first step, so all 30 frames count towards the age: 30 / 60 = 0.5 s.
    pw.w.step(30);
    ASSERT_EQ(ps.particleCount(), 10);
    for (const Particle& p : ps.particles()) {
      EXPECT_NEAR(p.age, 0.5, 1e-9);
      // Constant acceleration added step by step gives the exact velocity, so the margin here is
      // only for rounding.
      EXPECT_NEAR(p.velocity.y, c.accel * p.age, 1e-9);
      // Integrated in 30 steps: within a few per cent of a t^2 / 2.
      const double fall = 0.5 * c.accel * p.age * p.age;
      // Stepping the position in n frames misses the exact curve by one part in n, here 1/30 or
      // about 3.3 per cent, which fits the 5 allowed. The tiny constant keeps the margin above
      // zero when there is no gravity.
      EXPECT_NEAR(p.position.y, fall, 0.05 * std::abs(fall) + 1e-12);
    }
  }
}

TEST(ParticleSimulation, StartColourAppliesToParticlesBornAfterIt) {
  ParticleWorld pw;
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f};
  ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
    Still(p);
    p.emissionRate = 60;
    p.startColor = red;
  });
  pw.w.step(31);
  // Also marks the border for the loop below: none die in this test, and the particles are
  // expected in order of birth, so indexes under this count were born red.
  const int reds = ps.particleCount();
  ASSERT_GT(reds, 0);
  ps.startColor = blue;  // a car's wheel dust takes the colour of the surface
  pw.w.step(30);
  ASSERT_GT(ps.particleCount(), reds);
  for (int i = 0; i < ps.particleCount(); ++i) {
    const Color& col = ps.particles()[static_cast<size_t>(i)].color;
    EXPECT_EQ(col, i < reds ? red : blue) << "particle " << i;
  }
}

TEST(ParticleSimulation, ShapesPlaceAndAimTheirParticles) {
  struct Case {
    ParticleShape shape;
    // Gets each particle's place relative to the emitter, its velocity as the direction, and the
    // emitter's forward axis.
    std::function<void(const Vec3& offset, const Vec3& dir, const Vec3& fwd)> check;
  };
  // Away from the origin, so a shape that ignored the emitter's position would fail.
  const Vec3 centre(3, 1, -2);
  const Case cases[] = {
      {ParticleShape::Point,
       [](const Vec3& o, const Vec3& d, const Vec3&) {
         EXPECT_NEAR(math::Magnitude(o), 0, 1e-12);
         EXPECT_NEAR(math::Magnitude(d), 1, 1e-9);
       }},
      {ParticleShape::Sphere,
       [](const Vec3& o, const Vec3& d, const Vec3&) {
         EXPECT_LE(math::Magnitude(o), 2 + 1e-9);
         EXPECT_NEAR(math::Angle(o, d), 0, 1e-4);
       }},
      {ParticleShape::Cone,
       [](const Vec3& o, const Vec3& d, const Vec3& f) {
         EXPECT_NEAR(math::Dot(o, f), 0, 1e-9);  // on the disc across the forward axis
         EXPECT_LE(math::Magnitude(o), 2 + 1e-9);
         // The cone angle is measured from the axis to the edge, so a setting of 30 allows 30
         // degrees to either side.
         EXPECT_LE(math::Angle(d, f), 30 + 1e-6);
       }},
      {ParticleShape::Box,
       [](const Vec3& o, const Vec3& d, const Vec3& f) {
         // The emitter is turned 90 degrees about y: its x is the world's -z, its z the world's x.
         EXPECT_LE(std::abs(o.z), 0.5 + 1e-9);
         // The box size of 1, 2, 3 gives half sizes of 0.5, 1 and 1.5; after the turn, the first
         // applies to the world's z and the last to its x.
         EXPECT_LE(std::abs(o.y), 1.0 + 1e-9);
         EXPECT_LE(std::abs(o.x), 1.5 + 1e-9);
         EXPECT_NEAR(math::Angle(d, f), 0, 1e-6);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    ParticleWorld pw;
    ParticleSystem& ps = pw.Build(
        [&](ParticleSystem& p) {
          p.playOnEnable = false;
          p.shape = c.shape;
          p.shapeRadius = 2;
          p.coneAngle = 30;
          p.boxSize = {1, 2, 3};
          // At speed 1 the velocity is itself the unit direction, which the checks rely on.
          p.startSpeed = {1, 1};
          p.simulationSpace = ParticleSpace::World;
        },
        centre);
    ps.transform().SetRotation(math::Euler(0, 90, 0));
    const Vec3 fwd = ps.transform().forward();
    ASSERT_NEAR(fwd.x, 1, 1e-12);
    // No frame is stepped after this, so the positions are still the places of birth.
    ps.Emit(300);
    ASSERT_EQ(ps.particleCount(), 300);
    double spread = 0;
    for (const Particle& p : ps.particles()) {
      c.check(p.position - centre, p.velocity, fwd);
      spread = std::max(spread, math::Angle(p.velocity, fwd));
    }
    // The checks above set upper limits only, and a shape that aimed each particle straight ahead
    // could pass the cone's. This asks for a wide enough fan: nearly backwards for the point and
    // the sphere, close to the 30 degree edge for the cone, nothing for the box.
    const double minSpread = c.shape == ParticleShape::Point || c.shape == ParticleShape::Sphere ? 150
                             : c.shape == ParticleShape::Cone                                    ? 25
                                                                                                 : 0;
    EXPECT_GE(spread, minSpread);
  }
}

TEST(ParticleSimulation, LocalSpaceMovesWithTheEmitterWorldSpaceStaysBehind) {
  for (ParticleSpace space : {ParticleSpace::Local, ParticleSpace::World}) {
    SCOPED_TRACE(space == ParticleSpace::Local ? "local" : "world");
    ParticleWorld pw;
    ParticleSystem& ps = pw.Build([&](ParticleSystem& p) {
      Still(p);
      p.playOnEnable = false;
      p.simulationSpace = space;
    });
    pw.w.step(1);
    ps.Emit(5);
    // Moved only after the particles were born at the origin, so the space alone decides whether
    // they end up at x = 10 or stay at 0.
    ps.transform().SetPosition({10, 0, 0});
    pw.w.step(2);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(ps.ParticleWorldPosition(i).x, space == ParticleSpace::Local ? 10 : 0, 1e-12);
    const Bounds b = ps.bounds();
    EXPECT_NEAR(b.center.x, space == ParticleSpace::Local ? 10 : 0, 1e-12);
    // The five particles lie on one point, so the width of the bounds comes from the particle size
    // alone.
    EXPECT_NEAR(b.size().x, 1, 1e-12);  // start size 1
  }
}

TEST(ParticleSimulation, TheSameSeedGivesTheSameParticles) {
  // Builds a fresh world for each run, so nothing but the seed can differ between runs.
  auto run = [](uint64_t seed) {
    ParticleWorld pw(false, 1.0 / 60, seed);
    ParticleSystem& ps = pw.Build([](ParticleSystem& p) {
      p.emissionRate = 40;
      p.startSpeed = {1, 5};
      p.startLifetime = {0.5, 2};
      p.startSize = {0.1, 0.3};
      p.gravityModifier = 0.3;
      p.bursts = {{0.2, 7}};
    });
    pw.w.run(1.5);
    // Copied out, because the system and its particles go away with the world on return.
    return std::vector<Particle>(ps.particles().begin(), ps.particles().end());
  };
  const auto a = run(7), b = run(7), c = run(8);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i) {
    // Compared for exact equality on purpose: the same seed has to repeat the same arithmetic, not
    // merely come close.
    EXPECT_EQ(a[i].position, b[i].position);
    EXPECT_EQ(a[i].velocity, b[i].velocity);
    EXPECT_EQ(a[i].lifetime, b[i].lifetime);
    EXPECT_EQ(a[i].size, b[i].size);
  }
  ASSERT_FALSE(c.empty());
  EXPECT_NE(a[0].position, c[0].position);
}

TEST(ParticleSimulation, BadFieldsNeverGiveNaN) {
  const double nan = std::nan(""), inf = kInfinity;
  struct Case {
    const char* name;
    // Applied to a running system, not during setup.
    std::function<void(ParticleSystem&)> spoil;
    const char* warning;  // part of the expected log line; null: none
  };
  // A null warning marks values that are taken without a log line, such as a finite but huge speed
  // or a negative lifetime. The others name the text that the warning must contain.
  const Case cases[] = {
      {"NaN rate", [&](ParticleSystem& p) { p.emissionRate = nan; }, "emissionRate"},
      {"infinite speed",
       [&](ParticleSystem& p) {
         p.startSpeed = {inf, inf};
       },
       "startSpeed"},
      {"huge speed",
       [](ParticleSystem& p) {
         // Finite itself, but its square is beyond the range of a double, so any length worked out
         // from it without care becomes infinite.
         p.startSpeed = {1e300, 1e300};
       },
       nullptr},
      {"NaN gravity", [&](ParticleSystem& p) { p.gravityModifier = nan; }, "gravityModifier"},
      {"huge gravity", [](ParticleSystem& p) { p.gravityModifier = 1e300; }, nullptr},
      {"negative lifetime",
       [](ParticleSystem& p) {
         p.startLifetime = {-1, -3};
       },
       nullptr},
      {"NaN duration", [&](ParticleSystem& p) { p.duration = nan; }, "duration"},
      {"zero duration", [](ParticleSystem& p) { p.duration = 0; }, nullptr},
      {"NaN colour", [&](ParticleSystem& p) { p.startColor.g = static_cast<float>(nan); }, "startColor.g"},
      {"negative cap", [](ParticleSystem& p) { p.maxParticles = -5; }, "maxParticles"},
      {"huge cap", [](ParticleSystem& p) { p.maxParticles = 2000000000; }, "maxParticles"},
      {"NaN burst",
       [&](ParticleSystem& p) {
         // Two faults in one list: a time that is not a number and a count below zero.
         p.bursts = {{nan, 5}, {0.1, -4}};
       },
       "burst"},
      {"infinite cone", [&](ParticleSystem& p) { p.coneAngle = inf; }, "coneAngle"},
      {"NaN bounce", [&](ParticleSystem& p) { p.collision.bounce = nan; }, "collision.bounce"},
      {"huge bounce", [](ParticleSystem& p) { p.collision.bounce = 1e9; }, nullptr},
      {"NaN box",
       [&](ParticleSystem& p) {
         // The wall scene emits from a cone, so the shape is switched as well for the box size to
         // matter.
         p.shape = ParticleShape::Box;
         p.boxSize = {nan, 1, 1};
       },
       "boxSize.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallScene ws([&](ParticleSystem& p, GameObject&) {
      p.gravityModifier = 1;
      // Particles survive their hits, so bad values also run through the bounce.
      p.collision.lifetimeLoss = 0;
      p.startLifetime = {0.5, 1};
    });
    // Lets good particles be born first; they then live on under the spoiled fields together with
    // the new ones.
    ws.pw.w.step(5);
    c.spoil(*ws.ps);
    ws.ps->Emit(20);
    ws.pw.w.run(1);
    for (const Particle& p : ws.ps->particles()) {
      EXPECT_TRUE(Finite(p.position));
      EXPECT_TRUE(Finite(p.velocity));
      EXPECT_TRUE(std::isfinite(p.size));
      EXPECT_TRUE(std::isfinite(p.color.g));
    }
    for (const ParticleCollisionEvent& e : ws.ps->collisionEvents()) EXPECT_TRUE(Finite(e.intersection));
    // Checked outside the loops, so it has to hold even when a bad field has left no particles at
    // all.
    EXPECT_TRUE(Finite(ws.ps->bounds().center));
    if (c.warning) {
      EXPECT_TRUE(ws.pw.w.HasLog(c.warning, LogLevel::Warn));
    }
    EXPECT_EQ(ws.pw.w.CountLogs(LogLevel::Error), 0u);
  }
}

TEST(ParticleSystemUse, MistakesAreLoggedAndHarmless) {
  ParticleWorld pw;
  ParticleSystem& ps = pw.Build([](ParticleSystem& p) { p.emissionRate = 0; });
  ps.Emit(-3);
  EXPECT_TRUE(pw.w.HasLog("Emit(-3)", LogLevel::Warn));
  EXPECT_EQ(ps.particleCount(), 0);
  // An index without a particle falls back to the emitter's own position.
  EXPECT_EQ(ps.ParticleWorldPosition(4), ps.transform().position());
  EXPECT_TRUE(pw.w.HasLog("no particle 4", LogLevel::Warn));
  ps.SetEnabled(false);
  ps.Play();
  EXPECT_TRUE(pw.w.HasLog("cannot play", LogLevel::Warn));
  EXPECT_FALSE(ps.isPlaying());
  // The system is still disabled here: Play is refused, but Emit by name still adds its particles.
  EXPECT_TRUE(ps.CallOp("Emit", 3));  // by name, as scene bindings do
  EXPECT_EQ(ps.particleCount(), 3);

  // Without the subsystem: a warning, and nothing ever moves.
  TestWorld bare;
  ParticleSystem* lone = nullptr;
  // Default settings, so only the absence of the subsystem keeps the count at zero.
  bare.Build([&](Scene& s) { lone = &s.CreateObject("Lone").AddComponent<ParticleSystem>(); });
  bare.run(1);
  EXPECT_TRUE(bare.HasLog("no ParticleSystems subsystem", LogLevel::Warn));
  EXPECT_EQ(lone->particleCount(), 0);

  // Collision asked for without physics: a warning, and the particles fly on.
  ParticleWorld noPhysics;
  ParticleSystem& blind = noPhysics.Build([](ParticleSystem& p) { p.collision.enabled = true; });
  noPhysics.w.run(0.5);
  EXPECT_TRUE(noPhysics.w.HasLog("no Physics subsystem", LogLevel::Warn));
  EXPECT_GT(blind.particleCount(), 0);
}

}  // namespace
}  // namespace lw::test
