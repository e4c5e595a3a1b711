/*
 * Simulates particle emitters on the CPU and tells game code what their particles hit. Each
 * update, ParticleSystems::Animate makes three passes over the registered systems: it simulates
 * them, delivers their collision events to listeners, then removes the objects of those that have
 * finished. Simulate works on a checked copy of the public fields, ages and moves the particles
 * already alive, and then adds the births at their own moments within the frame. Listeners may
 * create, disable or destroy objects, so the passes walk by index and hold weak references that
 * are tested again after each call out.
 */
#include "platform/render/particles.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lw {

namespace {

// Without a Physics subsystem gravity is the usual 9.81 down.
const Vec3 kDefaultGravity{0, -9.81, 0};
// A particle that hit a surface is put this far off it, so the next segment starts outside.
constexpr double kSkin = 1e-3;
// A looping system whose frame spans more cycles than this skips the rest of them: a tiny
// duration must not turn one update into an endless loop.
constexpr int kMaxCyclesPerUpdate = 1000;
// Keeps a playback cycle from having zero length, which would let the loop in Simulate go round
// without using up any of the frame. At 0.01 s, the limit of 1000 cycles covers 10 s of one
// update.
constexpr double kMinDuration = 0.01;
constexpr double kMinLifetime = 1e-3;
constexpr double kMaxSpeed = 1e5;
constexpr double kMaxGravityModifier = 1e3;

// Warning bits, one warning each per system: bits 0 to 20 are the numeric fields (ForEachNumber).
constexpr uint32_t kWarnMaxParticles = 1u << 22;
constexpr uint32_t kWarnBurst = 1u << 23;
constexpr uint32_t kWarnNonFinite = 1u << 24;
constexpr uint32_t kWarnNoSubsystem = 1u << 25;
constexpr uint32_t kWarnPlayInactive = 1u << 26;
constexpr uint32_t kWarnNoPhysics = 1u << 27;
constexpr uint32_t kWarnEmit = 1u << 28;
constexpr uint32_t kWarnIndex = 1u << 29;

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The simulation space of one update: the emitter's frame in local space, the world otherwise.
struct SimFrame {
  // In world space all four conversions return their input. Position and rotation are filled in
  // all the same, because Spawn needs the rotation to turn the shape's coordinates into world
  // ones.
  bool local = false;
  Vec3 position{0, 0, 0};
  Quat rotation = kQuatIdentity;
  Quat inverse = kQuatIdentity;
  Vec3 PointToWorld(const Vec3& p) const { return local ? position + rotation * p : p; }
  Vec3 PointToSim(const Vec3& w) const { return local ? inverse * (w - position) : w; }
  Vec3 DirToWorld(const Vec3& d) const { return local ? rotation * d : d; }
  Vec3 DirToSim(const Vec3& d) const { return local ? inverse * d : d; }
};

}  // namespace

// The fields as one update uses them.
struct ParticleSystem::Tuned {
  double duration = 5;
  double rate = 0;
  double lifeMin = 1, lifeMax = 1;
  double speedMin = 0, speedMax = 0;
  double sizeMin = 1, sizeMax = 1;
  double gravityModifier = 0;
  double radius = 0;
  double coneAngleRad = 0;
  Vec3 box{0, 0, 0};
  double bounce = 0;
  double dampen = 0;
  double lifetimeLoss = 0;
  int maxParticles = 0;
  Color color = kWhite;
  bool collide = false;
  LayerMask mask = kAllLayers;
  // Set per update.
  SimFrame frame;
  Vec3 gravity{0, 0, 0};  // in simulation space
  // Set together with collide; Collide dereferences it without a test.
  Physics* physics = nullptr;
};

// ---------------------------------------------------------------- ParticleSystem

namespace {

// Calls fn(index, name, value) for every numeric field of the system, in a fixed order (the
// order of ParticleSystem::good_ and of the warning bits).
template <class System, class Fn>
void ForEachNumber(System& s, Fn&& fn) {
  // Each index is both a slot in good_ and a warning bit, so a new field needs its own index, a
  // good_ large enough for it, and a bit below 22, where the other warnings start.
  fn(0, "duration", s.duration);
  fn(1, "emissionRate", s.emissionRate);
  fn(2, "startLifetime.min", s.startLifetime.min);
  fn(3, "startLifetime.max", s.startLifetime.max);
  fn(4, "startSpeed.min", s.startSpeed.min);
  fn(5, "startSpeed.max", s.startSpeed.max);
  fn(6, "startSize.min", s.startSize.min);
  fn(7, "startSize.max", s.startSize.max);
  fn(8, "gravityModifier", s.gravityModifier);
  fn(9, "shapeRadius", s.shapeRadius);
  fn(10, "coneAngle", s.coneAngle);
  fn(11, "boxSize.x", s.boxSize.x);
  fn(12, "boxSize.y", s.boxSize.y);
  fn(13, "boxSize.z", s.boxSize.z);
  fn(14, "collision.bounce", s.collision.bounce);
  fn(15, "collision.dampen", s.collision.dampen);
  fn(16, "collision.lifetimeLoss", s.collision.lifetimeLoss);
  fn(17, "startColor.r", s.startColor.r);
  fn(18, "startColor.g", s.startColor.g);
  fn(19, "startColor.b", s.startColor.b);
  fn(20, "startColor.a", s.startColor.a);
}

}  // namespace

ParticleSystem::ParticleSystem() {
  // Fills good_ with the initial values, so Sanitize has something to fall back on even if the
  // first value it sees is NaN.
  ForEachNumber(*this, [this](int i, const char*, auto& v) { good_[i] = static_cast<double>(v); });
}

void ParticleSystem::Describe(ClassBuilder<ParticleSystem>& c) {
  c.Field("playOnEnable", &ParticleSystem::playOnEnable)
      .Field("loop", &ParticleSystem::loop)
      .Field("duration", &ParticleSystem::duration)
      .Field("emissionRate", &ParticleSystem::emissionRate);
  c.Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("coneAngle", &ParticleSystem::coneAngle)
      .Field("boxSize", &ParticleSystem::boxSize);
  c.Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("removeObjectWhenFinished", &ParticleSystem::removeObjectWhenFinished);
  c.Op("Play", &ParticleSystem::PlayOp)
      .Op("Stop", &ParticleSystem::StopOp)
      .Op("Clear", &ParticleSystem::ClearOp);
  c.Op("Emit", &ParticleSystem::Emit);
}

void ParticleSystem::WarnNow(const std::string& text) const {
  log().Warn("ParticleSystem on '{}': {}", gameObject().Path(), text);
}

void ParticleSystem::OnCreate() {
  // Its own sequence, so the number of particles never shifts the game's random draws.
  rng_.Seed(random().NextU64());
  // Already set when the constructor of ParticleSystems found this component and added it.
  if (system_) return;
  if (ParticleSystems* s = ParticleSystems::Of(engine())) {
    s->Add(*this);
  } else {
    Warn(kWarnNoSubsystem, "the engine has no ParticleSystems subsystem, so it never simulates");
  }
}

void ParticleSystem::OnEnable() {
  // Starts this system alone; child systems go by their own playOnEnable.
  if (playOnEnable) Play(false);
}

void ParticleSystem::OnDisable() {
  // A hidden effect shows nothing and, shown again, starts afresh.
  // The last update's events stay readable (a delivery may be going on right now).
  emitting_ = false;
  particles_.clear();
  // If a listener disables this system during the delivery pass, before its turn, Animate then
  // finds nothing to deliver for it.
  eventsFresh_ = false;
  // Otherwise a system that is enabled again without playing would look to Animate as if it had
  // just finished, and removeObjectWhenFinished would destroy its object.
  wasPlaying_ = false;
}

void ParticleSystem::OnDestroy() {
  if (system_) system_->Remove(*this);
}

template <class Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn&& fn) {
  fn(*this);
  if (!withChildren) return;
  for (ParticleSystem* child : gameObject().GetComponentsInChildren<ParticleSystem>()) {
    // The search can return this system too, which has already had its call. Disabled children are
    // passed over, so Play does not start them.
    if (child == this || !child->isActiveAndEnabled()) continue;
    fn(*child);
  }
}

void ParticleSystem::Play(bool withChildren) {
  if (!isActiveAndEnabled()) {
    Warn(kWarnPlayInactive, "cannot play while it is disabled or its object is inactive");
    return;
  }
  ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
    // Playing a system that is already emitting changes nothing: it neither restarts the cycle nor
    // loses the emission carried over. Particles left from an earlier run stay alive in either
    // case.
    if (s.emitting_) return;
    s.emitting_ = true;
    s.playTime_ = 0;
    s.emitCarry_ = 0;
    // Forgets where the emitter was before. Otherwise the first births would be strewn along the
    // way from the last recorded position to the present one.
    s.havePrevOrigin_ = false;
  });
}

void ParticleSystem::Stop(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& s) { s.emitting_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& s) { s.particles_.clear(); });
}

void ParticleSystem::Reserve(int count) {
  const size_t n = static_cast<size_t>(std::max(0, count));
  if (particles_.capacity() < n) particles_.reserve(n);
  // The capacity of events_ stands for all three event vectors, and no memory is reserved for them
  // while collision is off. Reserving does not shrink anything, so lowering maxParticles keeps the
  // memory.
  if (collision.enabled && events_.capacity() < n) {
    events_.reserve(n);
    eventScratch_.reserve(n);
    eventGroup_.reserve(n);
  }
}

void ParticleSystem::Emit(int count) {
  if (count < 0) {
    Warn(kWarnEmit, "Emit({}) ignored: the count is negative", count);
    return;
  }
  if (count == 0) return;
  // Works whether or not the system is playing. The new particles start at the emitter's present
  // place and first move in the next Simulate, which is why gravity and physics can stay unset
  // here. Births end at the cap without a warning: with 95 of 100 alive, Emit(10) adds five.
  Tuned t = Sanitize();
  Reserve(t.maxParticles);
  t.frame.local = simulationSpace == ParticleSpace::Local;
  const Transform& tr = transform();
  t.frame.position = tr.position();
  t.frame.rotation = tr.rotation();
  t.frame.inverse = math::Inverse(t.frame.rotation);
  for (int i = 0; i < count && particleCount() < t.maxParticles; ++i) Spawn(t, t.frame.position);
}

Mat4 ParticleSystem::simulationToWorld() const {
  if (simulationSpace == ParticleSpace::World) return Mat4(1.0);
  const Transform& tr = transform();
  // Position and rotation without scale, to match what SimFrame applies during the simulation.
  return glm::translate(Mat4(1.0), tr.position()) * glm::mat4_cast(tr.rotation());
}

Vec3 ParticleSystem::ParticleWorldPosition(int index) const {
  const Transform& tr = transform();
  if (index < 0 || index >= particleCount()) {
    Warn(kWarnIndex, "no particle {} (it has {}); giving the emitter's position", index, particleCount());
    return tr.position();
  }
  const Vec3& p = particles_[static_cast<size_t>(index)].position;
  return simulationSpace == ParticleSpace::World ? p : tr.position() + tr.rotation() * p;
}

Bounds ParticleSystem::bounds() const {
  const Transform& tr = transform();
  // Without particles the loop below would leave lo and hi at the infinities, so the result is a
  // box of no size at the emitter.
  if (particles_.empty()) return Bounds{tr.position(), {0, 0, 0}};
  const bool local = simulationSpace == ParticleSpace::Local;
  const Vec3 origin = tr.position();
  const Quat rot = tr.rotation();
  Vec3 lo(kInfinity), hi(-kInfinity);
  for (const Particle& p : particles_) {
    const Vec3 w = local ? origin + rot * p.position : p.position;
    const Vec3 half(p.size * 0.5);
    lo = glm::min(lo, w - half);
    hi = glm::max(hi, w + half);
  }
  return Bounds::FromMinMax(lo, hi);
}

int ParticleSystem::GetCollisionEvents(const GameObject& other,
                                       std::vector<ParticleCollisionEvent>& out) const {
  out.clear();
  for (const ParticleCollisionEvent& e : events_)
    if (e.gameObject.get() == &other || e.bodyObject.get() == &other) out.push_back(e);
  return static_cast<int>(out.size());
}

ParticleSystem::Tuned ParticleSystem::Sanitize() {
  // A non-finite value is overwritten in the public field itself with the last finite one. The
  // range limits below go into the copy alone, so the public fields keep what they were set to.
  ForEachNumber(*this, [this](int i, const char* name, auto& v) {
    using V = std::decay_t<decltype(v)>;
    if (std::isfinite(v)) {
      good_[i] = static_cast<double>(v);
      if (warned_ & (1u << i)) warned_ &= ~(1u << i);  // a later bad value warns again
      return;
    }
    Warn(1u << i, "{} {} ignored; keeping {}", name, static_cast<double>(v), good_[i]);
    v = static_cast<V>(good_[i]);
  });
  Tuned t;
  t.duration = std::clamp(duration, kMinDuration, 1e9);
  t.rate = std::max(0.0, emissionRate);
  // Minimum and maximum may be given in either order: a startLifetime of 3 to 1 is used as 1 to 3.
  // The same holds for speed and size.
  t.lifeMin = std::max(kMinLifetime, std::min(startLifetime.min, startLifetime.max));
  t.lifeMax = std::max(kMinLifetime, std::max(startLifetime.min, startLifetime.max));
  t.speedMin = std::clamp(std::min(startSpeed.min, startSpeed.max), -kMaxSpeed, kMaxSpeed);
  t.speedMax = std::clamp(std::max(startSpeed.min, startSpeed.max), -kMaxSpeed, kMaxSpeed);
  t.sizeMin = std::max(0.0, std::min(startSize.min, startSize.max));
  t.sizeMax = std::max(0.0, std::max(startSize.min, startSize.max));
  t.gravityModifier = std::clamp(gravityModifier, -kMaxGravityModifier, kMaxGravityModifier);
  t.radius = std::max(0.0, shapeRadius);
  t.coneAngleRad = std::clamp(coneAngle, 0.0, 90.0) * kDeg2Rad;
  t.box = glm::abs(boxSize);
  t.bounce = std::clamp(collision.bounce, 0.0, 2.0);
  t.dampen = std::clamp(collision.dampen, 0.0, 1.0);
  t.lifetimeLoss = std::clamp(collision.lifetimeLoss, 0.0, 1.0);
  t.maxParticles = maxParticles;
  // Spawn and the birth loops rely on this cap being between 0 and kMaxParticlesLimit. The clamped
  // value is used, while the field keeps its own.
  if (maxParticles < 0 || maxParticles > kMaxParticlesLimit) {
    t.maxParticles = std::clamp(maxParticles, 0, kMaxParticlesLimit);
    Warn(kWarnMaxParticles, "maxParticles {} is outside 0..{}; using {}", maxParticles, kMaxParticlesLimit,
         t.maxParticles);
  }
  t.color = startColor;
  t.mask = collision.collidesWith;
  return t;
}

void ParticleSystem::Spawn(const Tuned& t, const Vec3& originWorld) {
  Vec3 lp(0, 0, 0);
  // Box leaves this direction as it is, so its particles set off along the emitter's z axis. The
  // cone opens around the same axis.
  Vec3 ld(0, 0, 1);
  switch (shape) {
    case ParticleShape::Point:
      ld = rng_.OnUnitSphere();
      break;
    case ParticleShape::Sphere: {
      const Vec3 u = rng_.InsideUnitSphere();
      const double len = math::Magnitude(u);
      lp = u * t.radius;
      // A point at the centre has no outward direction to normalise, so another random one is
      // drawn.
      ld = len > 1e-9 ? u / len : rng_.OnUnitSphere();
      break;
    }
    case ParticleShape::Cone: {
      // The spread grows from the axis to coneAngle at the rim, whatever the disc's radius.
      const Vec2 c = rng_.InsideUnitCircle();
      const double r = std::sqrt(c.x * c.x + c.y * c.y);
      lp = Vec3(c.x * t.radius, c.y * t.radius, 0);
      // r runs from 0 on the axis to 1 at the rim: with a coneAngle of 30 degrees, a point at r =
      // 0.5 leaves 15 degrees off the axis.
      const double a = t.coneAngleRad * r;
      const Vec2 out = r > 1e-12 ? c / r : Vec2(0, 0);
      ld = Vec3(out.x * std::sin(a), out.y * std::sin(a), std::cos(a));
      break;
    }
    case ParticleShape::Box:
      lp = Vec3((rng_.Value() - 0.5) * t.box.x, (rng_.Value() - 0.5) * t.box.y,
                (rng_.Value() - 0.5) * t.box.z);
      break;
  }
  Particle p;
  p.lifetime = rng_.Range(t.lifeMin, t.lifeMax);
  const double speed = rng_.Range(t.speedMin, t.speedMax);
  p.size = rng_.Range(t.sizeMin, t.sizeMax);
  p.color = t.color;
  if (t.frame.local) {
    // The emitter's frame is the simulation space: the shape's own coordinates.
    p.position = lp;
    p.velocity = ld * speed;
  } else {
    // originWorld matters in this branch alone. In local space the particles move along with the
    // emitter, so there is no path to spread the births over.
    p.position = originWorld + t.frame.rotation * lp;
    p.velocity = t.frame.rotation * (ld * speed);
  }
  // The cap is not tested here; Emit and the birth lambda in Simulate check it before they call.
  particles_.push_back(p);
}

bool ParticleSystem::Advance(Particle& p, double h, const Tuned& t) {
  // A particle whose remaining life fits into the step ends here, without moving or colliding
  // during that last stretch. Returning false tells the caller to drop it.
  if (h >= p.lifetime - p.age) {
    p.age = p.lifetime;
    return false;
  }
  p.age += h;
  // The velocity changes first and the move uses the new one. From rest, with gravity -9.81 and h
  // = 0.1, the velocity becomes -0.981 and the particle falls 0.0981 within this same step.
  p.velocity += t.gravity * h;
  Vec3 next = p.position + p.velocity * h;
  // Collide rewrites next, the velocity and the age. A hit that uses up the particle's life drops
  // it, but its event stays recorded.
  if (t.collide && Collide(p, next, t) && p.age >= p.lifetime) return false;
  p.position = next;
  // Drops a broken particle at once, so that its NaN cannot spread into bounds() or the next ray
  // cast.
  if (!Finite(p.position) || !Finite(p.velocity)) {
    Warn(kWarnNonFinite, "a particle's state turned non-finite; it was dropped");
    return false;
  }
  return true;
}

// Apart from Advance so that the common path (no collision) stays small.
bool ParticleSystem::Collide(Particle& p, Vec3& next, const Tuned& t) {
  // Physics queries are made in world space, so the segment is converted on the way out, and the
  // normal and the end point are converted back before they touch the particle.
  const Vec3 from = t.frame.PointToWorld(p.position);
  const Vec3 to = t.frame.PointToWorld(next);
  const std::optional<RaycastHit> hit = t.physics->Linecast(from, to, t.mask, TriggerQuery::Ignore);
  if (!hit) return false;
  ParticleCollisionEvent& e = events_.emplace_back();
  e.intersection = hit->point;
  e.normal = hit->normal;
  // Taken before the bounce below, so listeners get the velocity of the impact.
  e.velocity = t.frame.DirToWorld(p.velocity);
  e.collider = hit->collider;
  e.gameObject = hit->gameObject;
  // Without a body this repeats gameObject, which lets Deliver recognise the two as one receiver.
  e.bodyObject = hit->bodyObject ? hit->bodyObject : hit->gameObject;
  const Vec3 n = t.frame.DirToSim(hit->normal);
  const double into = math::Dot(p.velocity, n);
  // Reflects the part of the velocity that goes into the surface. Falling at 4 onto a floor with
  // bounce 0.5 gives into = -4, and subtracting 1.5 * -4 leaves 2 upwards; a dampen of 0.25 then
  // makes it 1.5. A particle already moving away keeps its direction.
  if (into < 0) p.velocity -= n * ((1 + t.bounce) * into);
  p.velocity *= 1 - t.dampen;
  // The step ends at the surface: the rest of the move is given up, so a particle has at most one
  // hit per step.
  next = t.frame.PointToSim(hit->point + hit->normal * kSkin);
  // The loss is a share of the whole lifetime, not of what is left: at 0.25 the fourth hit ends
  // the particle at the latest, and at 1 the first one does.
  p.age += t.lifetimeLoss * p.lifetime;
  return true;
}

void ParticleSystem::Simulate(double dt, Physics* physics) {
  events_.clear();
  groups_.clear();
  eventsFresh_ = false;
  Tuned t = Sanitize();
  Reserve(t.maxParticles);
  const Transform& tr = transform();
  const Vec3 origin = tr.position();
  t.frame.local = simulationSpace == ParticleSpace::Local;
  t.frame.position = origin;
  t.frame.rotation = tr.rotation();
  t.frame.inverse = math::Inverse(t.frame.rotation);
  // Written this way round so that NaN also returns here. The origin is still recorded, so an
  // emitter moved while time stands still does not smear its next births along that move.
  if (!(dt > 0)) {
    prevOrigin_ = origin;
    havePrevOrigin_ = true;
    return;
  }
  const Vec3 gravityWorld = (physics ? physics->gravity() : kDefaultGravity) * t.gravityModifier;
  t.gravity = t.frame.DirToSim(gravityWorld);
  if (collision.enabled) {
    if (physics) {
      t.collide = true;
      t.physics = physics;
    } else {
      Warn(kWarnNoPhysics, "collision is on but the engine has no Physics subsystem; particles pass through");
    }
  }

  // 1. The particles alive since the last update, in birth order.
  size_t keep = 0;
  // Moves the survivors down over the dead ones in a single pass, which keeps them in birth order.
  for (size_t i = 0; i < particles_.size(); ++i) {
    if (!Advance(particles_[i], dt, t)) continue;
    if (keep != i) particles_[keep] = particles_[i];
    ++keep;
  }
  particles_.resize(keep);

  // 2. Births over [playTime_, playTime_ + dt), each at its own moment of the frame.
  if (emitting_) {
    const Vec3 from = havePrevOrigin_ ? prevOrigin_ : origin;
    // Returns false when the system is full, which ends a burst early. With dt = 0.1, a birth at
    // 0.025 starts a quarter of the way along the emitter's path and is then advanced by the
    // remaining 0.075. One that dies within that time is taken off the end again.
    auto birth = [&](double at) {  // seconds after the frame's start
      if (particleCount() >= t.maxParticles) return false;
      Spawn(t, math::LerpUnclamped(from, origin, at / dt));
      if (!Advance(particles_.back(), std::max(0.0, dt - at), t)) particles_.pop_back();
      return true;
    };
    double remaining = dt;
    double offset = 0;  // where in the frame the current stretch of playback starts
    int cycles = 0;
    while (remaining > 0 && emitting_) {
      const double start = playTime_;
      // Cuts the frame at the end of a cycle. With a duration of 1, playTime_ at 0.9 and dt = 0.3,
      // a looping system plays 0.1 to finish the cycle and then 0.2 of the next. If duration was
      // shortened below playTime_, the stretch is zero and the cycle ends at once.
      const double seg = std::clamp(t.duration - start, 0.0, remaining);
      const double end = start + seg;
      for (const ParticleBurst& b : bursts) {
        if (!std::isfinite(b.time) || b.count < 0) {
          Warn(kWarnBurst, "a burst at {} s of {} particles is ignored", b.time, b.count);
          continue;
        }
        // The window includes its start and excludes its end, so a burst on the border of two
        // frames fires once. A burst at time 0 fires at the start of each cycle; one at or past
        // the duration does not fire.
        if (b.time < start || b.time >= end) continue;
        for (int k = 0; k < b.count; ++k)
          if (!birth(offset + b.time - start)) break;
      }
      if (t.rate > 0 && seg > 0) {
        // Fractions of a particle carry over between frames. At a rate of 10 with 0.4 carried and
        // a stretch of 0.25 s, 2.9 are owed: two are born, at 0.06 and 0.16 s, and 0.9 is carried
        // on.
        const double owed = emitCarry_ + t.rate * seg;
        const double whole = std::floor(owed);
        const int free = std::max(0, t.maxParticles - particleCount());
        // Compared as a double before the cast, because a very high rate can owe more than an int
        // holds.
        const int n = whole > free ? free : static_cast<int>(whole);
        // The j-th particle is born when the running count reaches j.
        for (int j = 1; j <= n; ++j) birth(offset + (j - emitCarry_) / t.rate);
        emitCarry_ = owed - whole;  // what did not fit is dropped, not owed
      }
      playTime_ = end;
      remaining -= seg;
      offset += seg;
      if (playTime_ >= t.duration) {
        if (!loop) {
          // Ends the births and nothing else; particles still alive go on being advanced by later
          // updates.
          emitting_ = false;
          playTime_ = t.duration;
        } else if (++cycles >= kMaxCyclesPerUpdate) {
          playTime_ = 0;
          break;
        } else {
          playTime_ = 0;
        }
      }
    }
  }
  prevOrigin_ = origin;
  havePrevOrigin_ = true;

  if (!events_.empty()) {
    // Grouping happens even when messages are off, so the order of the stored events does not
    // depend on that setting.
    GroupEvents();
    eventsFresh_ = collision.sendCollisionMessages;
  }
}

// Orders the update's events so that those of one hit object are next to each other (objects
// in the order of their first hit, events of one object in the order they happened).
void ParticleSystem::GroupEvents() {
  groups_.clear();
  eventGroup_.clear();
  // A counting sort. Hits on A, B, A get the group numbers 0, 1, 0; the counts are 2 and 1, the
  // groups begin at 0 and 2, and the events end up as A, A, B.
  for (const ParticleCollisionEvent& e : events_) {
    const GameObject* o = e.gameObject.get();
    uint32_t g = 0;
    while (g < groups_.size() && groups_[g].object != o) ++g;
    if (g == groups_.size()) groups_.push_back({o, 0, 0});
    ++groups_[g].count;
    eventGroup_.push_back(g);
  }
  uint32_t begin = 0;
  for (Group& g : groups_) {
    g.begin = begin;
    begin += g.count;
  }
  if (groups_.size() == 1) return;
  eventScratch_.clear();
  eventScratch_.resize(events_.size());
  for (Group& g : groups_) g.fill = g.begin;
  for (size_t i = 0; i < events_.size(); ++i)
    eventScratch_[groups_[eventGroup_[i]].fill++] = std::move(events_[i]);
  // The swap leaves the old storage in eventScratch_, where clear() keeps its capacity for the
  // next update.
  events_.swap(eventScratch_);
  eventScratch_.clear();
}

// ---------------------------------------------------------------- ParticleSystems

ParticleSystems::ParticleSystems(Engine& engine) : engine_(engine) {
  // Whatever was created before the subsystem was installed.
  for (ParticleSystem* s : engine.FindObjectsOfType<ParticleSystem>(true)) Add(*s);
}

ParticleSystems::~ParticleSystems() {
  // Systems may outlive this subsystem, and their OnDestroy calls Remove through system_, so the
  // pointer has to be cleared here.
  for (auto& r : systems_)
    if (ParticleSystem* s = r.get(); s && s->system_ == this) s->system_ = nullptr;
}

void ParticleSystems::Add(ParticleSystem& s) {
  // A system can arrive both from the constructor's search and from its own OnCreate; a second
  // entry would simulate it twice per update.
  if (s.system_ == this) return;
  s.system_ = this;
  systems_.emplace_back(s);
}

void ParticleSystems::Remove(ParticleSystem& s) {
  for (auto& r : systems_)
    if (r.get() == &s) r = nullptr;  // compacted at the next update: this may run inside one
  if (s.system_ == this) s.system_ = nullptr;
}

int ParticleSystems::systemCount() const {
  return static_cast<int>(
      std::count_if(systems_.begin(), systems_.end(), [](const Ref<ParticleSystem>& r) { return bool(r); }));
}

int ParticleSystems::particleCount() const {
  int n = 0;
  for (const auto& r : systems_)
    if (const ParticleSystem* s = r.get()) n += s->particleCount();
  return n;
}

void ParticleSystems::Animate(double dt) {
  // Removes the entries that went null since the last update. It has to come before the passes
  // below, which rely on indices staying put.
  std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r; });
  delivered_ = 0;
  Physics* physics = Physics::Of(engine_);
  // By index and up to the count at the start: a listener may create systems (they run from
  // the next update) or destroy some (their entries read null).
  const size_t n = systems_.size();
  for (size_t i = 0; i < n && i < systems_.size(); ++i) {
    ParticleSystem* s = systems_[i].get();
    if (!s) continue;
    // Simulate is what normally clears the events, and it does not run for these, so old ones are
    // dropped here.
    if (s->isDying() || !s->isActiveAndEnabled()) {
      s->events_.clear();
      s->eventsFresh_ = false;
      continue;
    }
    engine_.Guard(*s, "Simulate", [&] { s->Simulate(dt, physics); });
  }
  // A pass of its own, so that every system which ran has finished its simulation before the first
  // listener is called.
  for (size_t i = 0; i < n && i < systems_.size(); ++i) {
    ParticleSystem* s = systems_[i].get();
    if (s && s->eventsFresh_) Deliver(*s);
  }
  for (size_t i = 0; i < n && i < systems_.size(); ++i) {
    ParticleSystem* s = systems_[i].get();
    if (!s || s->isDying() || !s->isActiveAndEnabled()) continue;
    const bool playing = s->isPlaying();
    // Needs the change from playing to not playing between two updates, so a system that has not
    // played yet keeps its object.
    if (s->wasPlaying_ && !playing && s->removeObjectWhenFinished) engine_.Destroy(&s->gameObject());
    s->wasPlaying_ = playing;
  }
}

void ParticleSystems::Deliver(ParticleSystem& s) {
  // Cleared before any listener runs, so one update's events are not delivered twice.
  s.eventsFresh_ = false;
  // After each DeliverTo the system or its object may be gone, so both are tested before s is
  // touched again.
  Ref<ParticleSystem> self(s);
  Ref<GameObject> own(s.gameObject());
  for (size_t g = 0; g < s.groups_.size(); ++g) {
    const ParticleSystem::Group group = s.groups_[g];
    if (group.begin + group.count > s.events_.size()) break;  // the events went away under us
    const ParticleCollisionEvent& first = s.events_[group.begin];
    // Held as references of their own, because a listener may destroy either object between the
    // calls below.
    Ref<GameObject> hit = first.gameObject;
    Ref<GameObject> body = first.bodyObject;
    if (!hit) continue;
    const std::span<const ParticleCollisionEvent> events(s.events_.data() + group.begin, group.count);
    // The system's side first: what it hit.
    DeliverTo(s.gameObject(), s, *hit, events);
    if (!self || !own) return;
    // Then the side that was hit: who hit it.
    if (hit && hit.get() != own.get()) DeliverTo(*hit, s, *own, events);
    if (!self || !own) return;
    // A collider on a child of a body informs both the child and the body's object. The
    // comparisons keep an object from being told twice when they are the same, and keep the
    // emitter from being told of itself.
    if (body && body.get() != hit.get() && body.get() != own.get()) DeliverTo(*body, s, *own, events);
    if (!self || !own) return;
  }
}

void ParticleSystems::DeliverTo(GameObject& receiver, ParticleSystem& s, GameObject& other,
                                std::span<const ParticleCollisionEvent> events) {
  // A listener may tear things down (even a whole scene): every pass re-checks what it uses.
  Ref<GameObject> keep(receiver);
  Ref<GameObject> otherRef(other);
  Ref<ParticleSystem> self(s);
  // By index: a listener may add components to its object.
  for (size_t k = 0; keep && otherRef && self && k < receiver.components().size(); ++k) {
    // Tested on every pass, so a listener that deactivates or destroys the receiver also ends
    // delivery to the components after it.
    if (receiver.isDying() || !receiver.activeInHierarchy()) return;
    auto* b = dynamic_cast<Behaviour*>(receiver.components()[k].get());
    if (!b || b->isDying() || !b->isActiveAndEnabled()) continue;
    auto* listener = dynamic_cast<ParticleCollisionListener*>(b);
    if (!listener) continue;
    // Counts calls to listeners rather than events; Animate sets it back to zero at the start of
    // each update.
    ++delivered_;
    engine_.Guard(*b, "OnParticleCollision", [&] { listener->OnParticleCollision(s, other, events); });
  }
}

}  // namespace lw
