#pragma once
// Particle emitters: smoke, sparks, dust, blood, muzzle flashes, shells, boost flames and the
// "particle bullets" whose hits the games read back.
//
// Add the subsystem once per engine:
//   engine.AddSubsystem(std::make_unique<lw::ParticleSystems>(engine));
// Its Animate hook simulates every registered system, in creation order, by the scaled frame
// time: after OnFrame, scheduled calls and routines (so an emitter moved or retuned there emits
// from its new pose and at its new rate in the same frame) and before OnAfterFrame. At time
// scale 0 nothing moves, emits or dies. Systems on hidden objects, disabled ones and those of
// objects marked for destruction are not simulated.
//
// One update of one system, by the frame time dt:
//   1. every alive particle ages by dt; one that reaches its lifetime is removed; the others get
//      gravity (gravityModifier x the physics gravity, or x 9.81 down without a Physics
//      subsystem), move, and with collision on test the segment they moved along (see below)
//   2. while emitting, the playback time runs over [t, t + dt): bursts whose time falls in it
//      and the particles that emissionRate owes (a running fraction, so 30 per second give 30
//      per second at any frame rate) are born at their own moment inside the frame, from the
//      emitter's position interpolated over the frame (world space), and move for the rest of the
//      frame. A looping system wraps at duration and fires its bursts again; one that does not
//      loop stops emitting at duration. Nothing is born past maxParticles (it is dropped)
//   3. after every system has run: collision events are delivered (below), then a system with
//      removeObjectWhenFinished that has just stopped playing (no longer emitting, no particle
//      alive) destroys its object (the engine's usual end-of-frame destruction)
//
// Collision (collision.enabled): each moving particle casts the segment from its previous to its
// new position through Physics::Linecast with collision.collidesWith, ignoring triggers. On a hit
// it stays just off the surface at the intersection point for the rest of that update, its
// velocity reflected (bounce: the share of the normal speed sent back out; dampen: the share of
// all speed lost) and collision.lifetimeLoss x its lifetime taken off (1 kills it). Every hit is
// a ParticleCollisionEvent of this update: collisionEvents() and GetCollisionEvents(other) read
// them until the system's next update. With collision.sendCollisionMessages the subsystem hands
// them, grouped per hit collider's object, to the ParticleCollisionListener behaviours of
//   - the system's object (other = the hit object), then
//   - the hit collider's object and, if different, its rigid body's object (other = the
//     system's object),
// active and enabled ones only, each call guarded; objects marked for destruction hear nothing.
// Events are delivered even for a system that finished in the same update (the last bullet's
// hit still counts).
//
// Randomness comes from one Random per system, seeded from the engine's seeded Random when the
// system is created: the same scene and seed give the same particles, byte for byte, and the
// game's own random sequence moves by one draw per system only.
//
// Bad field values never give NaN or a crash: a non-finite number is put back to its last good
// value with one warning per system and field; ranges are clamped where they are used (duration
// at least 0.01 s, lifetimes at least 1 ms, rates, sizes and radii at least 0, cone angle 0..90,
// bounce 0..2, dampen and lifetime loss 0..1, |speed| at most 1e5, |gravity modifier| at most
// 1e3, maxParticles 0..kMaxParticlesLimit). A particle whose state still turns non-finite is
// dropped.

#include "platform/core/color.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/physics/physics.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lw {

class ParticleSystem;
class ParticleSystems;

// Where new particles start and which way they fly, in the emitter's frame (its position and
// rotation; scale is not applied).
enum class ParticleShape {
  Point,   // from the emitter's position, in a random direction
  Sphere,  // from inside a ball of shapeRadius, outwards from its centre
  Cone,    // from a disc of shapeRadius across the forward axis, along forward, spread up to coneAngle
  Box,     // from inside a box of boxSize centred on the emitter, along forward
};

// World: particles keep their world position and are left behind when the emitter moves.
// Local: they live in the emitter's frame (position and rotation) and move with it.
enum class ParticleSpace { Local, World };

// A value drawn uniformly from [min, max] for each new particle.
struct ParticleRange {
  double min = 0;
  double max = 0;
};

// `count` particles at once when the playback time passes `time` (every cycle when looping).
// A burst at or past the duration never fires.
struct ParticleBurst {
  double time = 0;
  int count = 10;
};

struct ParticleCollisionSettings {
  bool enabled = false;
  LayerMask collidesWith = kAllLayers;
  double bounce = 0.5;      // share of the speed into the surface sent back out (0..2)
  double dampen = 0;        // share of the whole speed lost on each hit (0..1)
  double lifetimeLoss = 0;  // share of the particle's lifetime lost on each hit (1: dies)
  bool sendCollisionMessages = false;
};

// One live particle, in the system's simulation space (see simulationToWorld()).
struct Particle {
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};  // per second
  double age = 0;          // seconds since birth
  double lifetime = 1;     // it dies when its age reaches this
  double size = 1;
  Color color = kWhite;
};

// A particle meeting a collider. World space throughout.
struct ParticleCollisionEvent {
  Vec3 intersection{0, 0, 0};  // where the particle met the surface
  Vec3 normal{0, 0, 0};        // of the surface, facing the particle
  Vec3 velocity{0, 0, 0};      // the particle's velocity as it arrived
  Ref<Collider> collider;      // read null once the collider is gone
  Ref<GameObject> gameObject;  // the collider's object
  Ref<GameObject> bodyObject;  // the collider's rigid body's object, or the collider's object
};

// Implemented by behaviours that want particle hits (see the header comment for who hears
// what). `events` are the update's hits on one collider object; valid during the call only.
class ParticleCollisionListener {
 public:
  virtual ~ParticleCollisionListener() = default;
  virtual void OnParticleCollision(ParticleSystem& system, GameObject& other,
                                   std::span<const ParticleCollisionEvent> events) = 0;
};

class ParticleSystem final : public Behaviour {
  LW_BEHAVIOUR(ParticleSystem)
 public:
  static constexpr int kMaxParticlesLimit = 100000;
  ParticleSystem();

  bool playOnEnable = true;  // starts emitting whenever the system becomes enabled and active
  bool loop = true;
  double duration = 5;       // seconds of one cycle
  double emissionRate = 10;  // particles per second while emitting
  std::vector<ParticleBurst> bursts;
  ParticleRange startLifetime{5, 5};  // seconds
  ParticleRange startSpeed{5, 5};     // along the shape's direction
  ParticleRange startSize{1, 1};
  Color startColor = kWhite;
  double gravityModifier = 0;
  ParticleShape shape = ParticleShape::Cone;
  double shapeRadius = 1;  // sphere and cone
  double coneAngle = 25;   // degrees from the forward axis at the rim of the cone's disc
  Vec3 boxSize{1, 1, 1};
  ParticleSpace simulationSpace = ParticleSpace::Local;
  int maxParticles = 1000;
  // When the system stops playing (it stopped emitting, by its duration or by Stop, and its
  // last particle died), its object is destroyed.
  bool removeObjectWhenFinished = false;
  ParticleCollisionSettings collision;

  // Starts emitting from playback time 0 (bursts fire again); a system already emitting goes on
  // as it is. Ignored, with one warning, while disabled or hidden. withChildren: also the active,
  // enabled systems below this object.
  void Play(bool withChildren = true);
  // Stops emitting; alive particles live out their lifetime.
  void Stop(bool withChildren = true);
  // Removes every alive particle at once (emission goes on if it was on).
  void Clear(bool withChildren = true);
  // Makes `count` particles now, emitting or not (up to maxParticles); they move from the next
  // update. A negative count is logged and ignored.
  void Emit(int count);

  // Emitting, or with particles still alive.
  bool isPlaying() const { return emitting_ || !particles_.empty(); }
  bool isEmitting() const { return emitting_; }
  bool isStopped() const { return !isPlaying(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  double playbackTime() const { return playTime_; }  // seconds into the current cycle

  // The alive particles, in simulation space; valid until the next update, Emit or Clear.
  std::span<const Particle> particles() const { return particles_; }
  // Simulation space to world: identity in world space, the emitter's position and rotation in
  // local space.
  Mat4 simulationToWorld() const;
  // The world position of particle `index`; a bad index logs a warning and gives the emitter's.
  Vec3 ParticleWorldPosition(int index) const;
  // World box of the alive particles (each with half its size around it); none alive: a zero
  // box at the emitter.
  Bounds bounds() const;

  // The collisions of the last update (also without sendCollisionMessages, while collision is on).
  const std::vector<ParticleCollisionEvent>& collisionEvents() const { return events_; }
  // Those of the last update with colliders of `other`: its own colliders, and those of the rigid
  // body it carries. `out` is cleared first; returns the count.
  int GetCollisionEvents(const GameObject& other, std::vector<ParticleCollisionEvent>& out) const;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Describe(ClassBuilder<ParticleSystem>& c);

 private:
  friend class ParticleSystems;
  // The fields as one update uses them: finite and in range.
  struct Tuned;
  // The events of one hit object: events_[begin, begin + count).
  struct Group {
    const GameObject* object = nullptr;
    uint32_t begin = 0;
    uint32_t count = 0;
    uint32_t fill = 0;  // used while grouping
  };

  void PlayOp() { Play(); }
  void StopOp() { Stop(); }
  void ClearOp() { Clear(); }
  template <class Fn>
  void ForSelfAndChildren(bool withChildren, Fn&& fn);

  // ---- used by ParticleSystems ----
  void Simulate(double dt, Physics* physics);
  void Reserve(int count);
  Tuned Sanitize();
  // A new particle from the shape, with the emitter at `originWorld` (world space only: in local
  // space the emitter is the origin).
  void Spawn(const Tuned& t, const Vec3& originWorld);
  // Moves a particle on by h seconds; false when it died.
  bool Advance(Particle& p, double h, const Tuned& t);
  // Casts the particle's move to `next`; on a hit records the event, bounces the particle and
  // moves `next` to the surface. True on a hit.
  bool Collide(Particle& p, Vec3& next, const Tuned& t);
  void GroupEvents();
  // One warning per system and problem; the text is only made for the first.
  template <class... A>
  void Warn(uint32_t bit, fmt::format_string<A...> f, A&&... a) const {
    if (warned_ & bit) return;
    warned_ |= bit;
    WarnNow(fmt::format(f, std::forward<A>(a)...));
  }
  void WarnNow(const std::string& text) const;

  std::vector<Particle> particles_;
  std::vector<ParticleCollisionEvent> events_;
  std::vector<ParticleCollisionEvent> eventScratch_;
  std::vector<uint32_t> eventGroup_;
  std::vector<Group> groups_;
  Random rng_;
  ParticleSystems* system_ = nullptr;
  double playTime_ = 0;
  double emitCarry_ = 0;  // the fraction of a particle the rate owes
  bool emitting_ = false;
  bool wasPlaying_ = false;   // at the end of the last update
  bool eventsFresh_ = false;  // events_ came from this frame's update and wait for delivery
  bool havePrevOrigin_ = false;
  Vec3 prevOrigin_{0, 0, 0};  // the emitter's world position at the last update
  // Last good values of the numeric fields.
  double good_[21] = {};
  mutable uint32_t warned_ = 0;  // the problems already reported
};

// Simulates the particle systems of one engine and delivers their collision events.
class ParticleSystems final : public Subsystem {
 public:
  explicit ParticleSystems(Engine& engine);
  ~ParticleSystems() override;
  ParticleSystems(const ParticleSystems&) = delete;
  ParticleSystems& operator=(const ParticleSystems&) = delete;

  static ParticleSystems* Of(Engine& engine) { return engine.GetSubsystem<ParticleSystems>(); }

  // One update of every registered system by dt (the frame hook passes the scaled frame time).
  // Tools and benchmarks may call it directly.
  void Animate(double dt) override;

  int systemCount() const;                            // registered and alive
  int particleCount() const;                          // alive particles of all of them
  int eventsDelivered() const { return delivered_; }  // listener calls of the last update

  // ---- used by ParticleSystem ----
  void Add(ParticleSystem& s);
  void Remove(ParticleSystem& s);

 private:
  void Deliver(ParticleSystem& s);
  void DeliverTo(GameObject& receiver, ParticleSystem& s, GameObject& other,
                 std::span<const ParticleCollisionEvent> events);

  Engine& engine_;
  std::vector<Ref<ParticleSystem>> systems_;
  int delivered_ = 0;
};

}  // namespace lw
