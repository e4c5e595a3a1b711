#include "platform/physics/wheel_collider.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <glm/mat3x3.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace lw {

namespace {

constexpr double kMaxSlopeCos = 0.17364817766693033;  // cos(80 degrees)
constexpr int kSolverIterations = 8;
constexpr double kMinRadius = 1e-3;
constexpr double kMinMass = 1e-3;

// The vector helpers of the solver's inner loop, here so that they inline: the same arithmetic
// as math::Dot, math::Cross and math::Clamp (so the same results), without a call each.
inline double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double Clamp(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
inline double SqrMagnitude(const Vec3& v) {
  return Dot(v, v);
}

// The grip a tyre can give at a slip magnitude. A braked wheel holds: full extremum grip up to the
// extremum slip (so a parked car stays put on a slope); otherwise the curve itself.
double Grip(const WheelFrictionCurve& c, double slip, bool holds) {
  return (holds && slip <= c.extremumSlip ? c.extremumValue : c.Evaluate(slip)) * c.stiffness;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

double WheelFrictionCurve::Evaluate(double slip) const {
  const double s = std::abs(slip);
  if (!(s > 0)) return 0;
  if (s <= extremumSlip) return extremumValue * s / extremumSlip;
  if (s >= asymptoteSlip || asymptoteSlip <= extremumSlip) return asymptoteValue;
  const double t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
  return extremumValue + (asymptoteValue - extremumValue) * t;
}

namespace wheel_detail {

// Objects kept per wheel from its own up to its body's: deeper wheels look their body up every
// step.
constexpr size_t kMaxLinks = 6;

// One wheel in its group: the body it belongs to (and how it was found), its field values copied
// in for the step and the solver's state for the step.
struct WheelRow {
  WheelCollider* wheel = nullptr;
  // The nearest enabled rigid body at or above the wheel (null: none), found again only when one
  // of the links below changed, the body went (or got disabled) or a body joined or left the
  // simulation.
  Rigidbody* body = nullptr;
  Ref<Rigidbody> bodyRef;
  bool located = false;
  bool deep = false;  // more than kMaxLinks links: looked up every step
  uint32_t links = 0;
  // chain[k] is the parent of chain[k - 1] (of the wheel's object for k = 0); chain[links - 1] is
  // the body's object or, without a body, the root (links 0: the body is on the wheel's object).
  std::array<const GameObject*, kMaxLinks> chain{};

  // ---- the step ----
  WheelCollider::Params p{};
  double omega = 0;
  bool grounded = false;
  double compression = 0;
  Quat q{1, 0, 0, 0};  // the wheel object's rotation
  // Sine and cosine of half the steer angle, for the angle (its bits) they were taken of.
  bool steerKnown = false;
  uint64_t steerBits = 0;
  double steerSin = 0, steerCos = 1;
  Vec3 up{0, 1, 0}, attach{0, 0, 0};
  // What the ray found: point, normal, distance along the ray, collider and its body.
  Vec3 point{0, 0, 0}, normal{0, 1, 0};
  double distance = 0;
  Collider* collider = nullptr;
  Rigidbody* groundRb = nullptr;
  Vec3 appPoint{0, 0, 0}, fwd{0, 0, 1}, side{1, 0, 0};
  Vec3 rP{0, 0, 0}, rQ{0, 0, 0};  // contact and application point from the centre of mass
  double force = 0, load = 0, suspensionImpulse = 0;
  double inertia = 1, limitF = 0, limitS = 0, brakeLimit = 0;
  double accF = 0, accS = 0, accB = 0;
  // Effective masses of the forward row (against the body alone and with the wheel's spin) and of
  // the sideways row: the same for every solver pass of a step.
  double kBodyF = 0, kFreeF = 0, kS = 0;
  Rigidbody* groundBody = nullptr;  // dynamic ground: it gets the opposite impulse
  Vec3 groundVel{0, 0, 0};
  // groundVel is (+0, +0, +0): taking it off changes nothing (x - +0 is x, for -0 too), so the
  // tyre rows skip it.
  bool stillGround = true;
};

// The wheels of one body: rows[begin, end).
struct BodyRun {
  Rigidbody* body = nullptr;
  size_t begin = 0, end = 0;
};

// One body's share of the step between its rays and its impulses: its state at the start of the
// step and the copy of its velocity the tyre rows work on.
struct BodySolve {
  Rigidbody* rb = nullptr;
  size_t begin = 0, end = 0;
  bool dynamic = false;
  double invM = 0;
  glm::dmat3 invI{0.0};
  Vec3 com{0, 0, 0}, v{0, 0, 0}, av{0, 0, 0};
  Vec3 linImpulse{0, 0, 0}, angImpulse{0, 0, 0};
};

// Bodies solved side by side. The passes of one body are a chain of dependent arithmetic; the
// rows of a few independent bodies, taken in turn, overlap in the processor.
constexpr size_t kBatch = 4;

// All wheels of one physics subsystem, stepped by one simulation hook so that the wheels of a
// body are solved together against the body's state at the start of the step. The rows are
// sorted by body (kept in the order the wheels were added within a body) whenever a wheel comes,
// goes or changes body.
//
// Bodies are stepped in that order, each as if alone: its rays, its state, its solve, then its
// impulses. A body whose wheels all stand on static ground touches nothing but itself, and no
// other body's step reads it, so up to kBatch such bodies in a row are solved together (each
// body's own arithmetic in its own order) and then handed their impulses in order. A body with a
// wheel on a rigid body (which it reads and pushes) waits for those before it and is solved
// alone.
class WheelGroup {
 public:
  explicit WheelGroup(Physics& p) : physics(p) {
    hits.reserve(32);
    hookId = physics.AddSimulationHook([this](double dt) { Step(dt); });
  }
  ~WheelGroup() {
    physics.RemoveSimulationHook(hookId);
    for (WheelRow& r : rows) r.wheel->group_ = nullptr;  // the subsystem goes first
  }
  WheelGroup(const WheelGroup&) = delete;
  WheelGroup& operator=(const WheelGroup&) = delete;

  void Add(WheelCollider& w) {
    WheelRow& r = rows.emplace_back();
    r.wheel = &w;
    dirty = true;
  }
  void Remove(const WheelCollider& w) {
    std::erase_if(rows, [&w](const WheelRow& r) { return r.wheel == &w; });
    dirty = true;
  }
  bool empty() const { return rows.empty(); }

  Physics& physics;

 private:
  void Step(double dt);
  void Locate();
  bool StillLocated(const WheelRow& r) const;
  Rigidbody* FindBody(WheelRow& r);
  void Regroup();
  bool CastRays(Rigidbody& rb, size_t begin, size_t end, double dt);
  void CastRay(WheelRow& r, const Rigidbody& rb, double dt);
  void Prepare(BodySolve& s, Rigidbody& rb, size_t begin, size_t end, double dt);
  void Suspension(WheelRow& r, const BodySolve& s, double share, double dt);
  void Solve(size_t count, double dt);
  void Finish(BodySolve& s, double dt);

  int hookId = 0;
  std::vector<WheelRow> rows;
  std::vector<BodyRun> runs;
  std::vector<RaycastHit> hits;
  std::array<BodySolve, kBatch> batch{};
  uint64_t bodySetVersion = 0;
  bool dirty = true;
};

void WheelGroupDeleter::operator()(WheelGroup* group) const {
  delete group;
}

bool WheelGroup::StillLocated(const WheelRow& r) const {
  if (!r.located || r.deep) return false;
  const GameObject* o = &r.wheel->gameObject();
  for (uint32_t k = 0; k < r.links; ++k) {
    if (o->parent() != r.chain[k]) return false;  // re-parented somewhere below the body
    o = r.chain[k];
  }
  if (!r.body) return o->parent() == nullptr;  // the root is still the root
  return r.bodyRef.get() == r.body && r.body->enabled();
}

// The nearest enabled rigid body at or above the wheel's object, with the links on the way.
Rigidbody* WheelGroup::FindBody(WheelRow& r) {
  r.links = 0;
  r.deep = false;
  for (const GameObject* g = &r.wheel->gameObject(); g; g = g->parent()) {
    if (g != &r.wheel->gameObject()) {
      if (r.links == kMaxLinks)
        r.deep = true;
      else
        r.chain[r.links++] = g;
    }
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    if (rb && rb->enabled()) return rb;
  }
  return nullptr;
}

void WheelGroup::Locate() {
  const uint64_t version = physics.bodySetVersion();
  const bool bodiesChanged = version != bodySetVersion;
  bodySetVersion = version;
  for (WheelRow& r : rows) {
    if (!bodiesChanged && StillLocated(r)) continue;
    const bool first = !r.located;
    Rigidbody* rb = FindBody(r);
    r.located = true;
    if (rb == r.body && !first) continue;
    if (!rb)
      r.wheel->log().Warn("wheel collider '{}' has no rigid body above it; it does nothing",
                          r.wheel->gameObject().Path());
    r.body = rb;
    r.bodyRef = rb;
    dirty = true;
  }
}

void WheelGroup::Regroup() {
  // Insertion sort by body keeps the add order within a body and needs no memory.
  for (size_t i = 1; i < rows.size(); ++i) {
    if (!std::less<Rigidbody*>()(rows[i].body, rows[i - 1].body)) continue;
    WheelRow r = std::move(rows[i]);
    size_t j = i;
    for (; j > 0 && std::less<Rigidbody*>()(r.body, rows[j - 1].body); --j) rows[j] = std::move(rows[j - 1]);
    rows[j] = std::move(r);
  }
  runs.clear();
  for (size_t i = 0; i < rows.size();) {
    size_t j = i + 1;
    while (j < rows.size() && rows[j].body == rows[i].body) ++j;
    runs.push_back({rows[i].body, i, j});
    i = j;
  }
  dirty = false;
}

void WheelGroup::Step(double dt) {
  if (!(dt > 0)) return;
  Locate();
  if (dirty) Regroup();
  size_t batched = 0;
  for (const BodyRun& run : runs) {
    if (!run.body) {
      for (size_t k = run.begin; k < run.end; ++k) {
        rows[k].wheel->grounded_ = false;
        rows[k].wheel->sprungMass_ = 0;
      }
      continue;
    }
    const bool onBodies = CastRays(*run.body, run.begin, run.end, dt);
    if (onBodies && batched > 0) {  // what it reads and pushes must have had its impulses
      Solve(batched, dt);
      batched = 0;
    }
    Prepare(batch[batched++], *run.body, run.begin, run.end, dt);
    if (onBodies || batched == kBatch) {
      Solve(batched, dt);
      batched = 0;
    }
  }
  if (batched > 0) Solve(batched, dt);
}

// The wheels' fields and their rays, which read no body's motion. True when a wheel stands on a
// rigid body.
bool WheelGroup::CastRays(Rigidbody& rb, size_t begin, size_t end, double dt) {
  const double share = std::max(rb.mass, 0.0) / static_cast<double>(end - begin);
  bool onBodies = false;
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    WheelCollider& w = *r.wheel;
    w.sprungMass_ = share;
    w.PickUpFields();
    r.p = w.p_;
    r.omega = w.omega_;
    CastRay(r, rb, dt);
    onBodies |= r.groundRb != nullptr;
  }
  return onBodies;
}

void WheelGroup::CastRay(WheelRow& r, const Rigidbody& rb, double dt) {
  const auto& p = r.p;
  const Transform& t = r.wheel->transform();
  r.q = t.rotation();
  r.up = r.q * kVecUp;
  r.attach = t.TransformPoint(p.center);
  r.inertia = 0.5 * p.mass * p.radius * p.radius;
  r.accF = r.accS = r.accB = 0;
  r.groundBody = nullptr;
  r.groundVel = kVecZero;
  r.stillGround = true;
  r.load = r.suspensionImpulse = r.limitF = r.limitS = 0;
  // Drive first: the motor's impulse is part of what the tyre then has to pass on.
  r.omega += p.motorTorque / r.inertia * dt;
  r.brakeLimit = (p.brakeTorque + p.damping * std::abs(r.omega)) * dt;

  const double length = p.suspensionDistance + p.radius;
  const int n = physics.RaycastAllPast(rb, r.attach, -r.up, hits, length, kDefaultRaycastLayers, TriggerQuery::Ignore);
  const RaycastHit* ground = nullptr;
  for (int k = 0; k < n; ++k) {
    const RaycastHit& h = hits[static_cast<size_t>(k)];
    if (h.rigidbody == &rb || !h.collider) continue;
    if (Dot(h.normal, r.up) < kMaxSlopeCos) continue;
    ground = &h;
    break;
  }
  r.grounded = ground != nullptr;
  r.groundRb = nullptr;
  if (!ground) {
    r.compression = 0;
    return;
  }
  r.point = ground->point;
  r.normal = ground->normal;
  r.distance = ground->distance;
  r.collider = ground->collider;
  r.groundRb = ground->rigidbody;
}

namespace {

// math::AngleAxis(steerAngle, up), the same arithmetic, with the sine and cosine of the half
// angle taken again only when the steer angle changed.
Quat SteerRotation(WheelRow& r) {
  const Vec3 n = math::Normalized(r.up);
  if (n == kVecZero) return kQuatIdentity;
  const uint64_t bits = std::bit_cast<uint64_t>(r.p.steerAngle);
  if (!r.steerKnown || bits != r.steerBits) {
    const double half = r.p.steerAngle * kDeg2Rad * 0.5;
    r.steerSin = std::sin(half);
    r.steerCos = std::cos(half);
    r.steerBits = bits;
    r.steerKnown = true;
  }
  const double sn = r.steerSin;
  return Quat(r.steerCos, n.x * sn, n.y * sn, n.z * sn);
}

}  // namespace

// Spring and damper against the body's motion, and the contact frame on the ground plane.
void WheelGroup::Suspension(WheelRow& r, const BodySolve& s, double share, double dt) {
  const auto& p = r.p;
  const Vec3 nrm = r.normal;
  const double length = p.suspensionDistance + p.radius;
  const double c = length - r.distance;
  r.compression = Clamp(c, 0, p.suspensionDistance);
  if (r.groundRb && !r.groundRb->isKinematic) r.groundBody = r.groundRb;
  if (r.groundRb) {
    r.groundVel = r.groundRb->GetPointVelocity(r.point);
    r.stillGround = std::bit_cast<uint64_t>(r.groundVel.x) == 0 && std::bit_cast<uint64_t>(r.groundVel.y) == 0 &&
                    std::bit_cast<uint64_t>(r.groundVel.z) == 0;
  }

  // Suspension: spring on compression, damper on compression speed, never pulling. The damper
  // never does more than stop the compression within the step (stable for any damper).
  const Vec3 vAttach = s.v + Cross(s.av, r.attach - s.com) - r.groundVel;
  const double cdot = -Dot(vAttach, r.up);
  const double ms = std::max(share, kMinMass);
  double damperF = p.spring.damper * cdot;
  const double damperCap = ms * std::abs(cdot) / dt;
  damperF = Clamp(damperF, -damperCap, damperCap);
  const double fz =
      std::max(0.0, p.spring.spring * (c - p.spring.targetPosition * p.suspensionDistance) + damperF);
  const double cosN = std::max(0.0, Dot(r.up, nrm));
  r.load = fz * cosN;
  r.suspensionImpulse = fz * dt;

  // Contact frame on the ground plane.
  const Vec3 steered = SteerRotation(r) * (r.q * kVecForward);
  Vec3 fwd = math::Normalized(steered - nrm * Dot(steered, nrm));
  if (SqrMagnitude(fwd) < 0.5) fwd = math::Normalized(Cross(r.q * kVecRight, nrm));
  r.fwd = fwd;
  r.side = Cross(nrm, fwd);
  r.force = fz;
  r.appPoint = r.point + r.up * p.appDistance;
}

// The body's state at the start of the step, its wheels' suspension, inverse inertia, grip
// limits and effective masses: everything before the tyre rows.
void WheelGroup::Prepare(BodySolve& s, Rigidbody& rb, size_t begin, size_t end, double dt) {
  const double share = std::max(rb.mass, 0.0) / static_cast<double>(end - begin);
  s.rb = &rb;
  s.begin = begin;
  s.end = end;
  s.dynamic = !rb.isKinematic;
  s.com = rb.worldCenterOfMass();
  s.v = rb.velocity();
  s.av = rb.angularVelocity();
  bool anyGrounded = false;
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    if (r.grounded) Suspension(r, s, share, dt);
    anyGrounded |= r.grounded;
  }

  // The body's inverse mass and world inverse inertia (Bullet's own, constraints included).
  s.invM = 0;
  s.invI = glm::dmat3(0.0);
  if (s.dynamic && anyGrounded) {
    s.invM = 1 / std::max(rb.mass, 1e-7);
    s.invI = physics.MeasureInverseInertia(rb, std::max(rb.mass, 1.0));
  }

  // Work on a copy of the body's velocity: suspension first, then gravity's share of this step
  // (so that friction holds against it), then the tyre rows, solved together.
  s.linImpulse = s.angImpulse = kVecZero;
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    if (!r.grounded) continue;
    r.rP = r.point - s.com;
    r.rQ = r.appPoint - s.com;
    const Vec3 j = r.up * r.suspensionImpulse;
    s.linImpulse += j;
    s.angImpulse += Cross(r.rQ, j);
  }
  s.v += s.invM * s.linImpulse;
  s.av += s.invI * s.angImpulse;
  if (rb.useGravity && s.dynamic) s.v += physics.gravity() * dt;

  // Grip limits from the slip the step starts with; the rows' effective masses.
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    if (!r.grounded) continue;
    const Vec3 vc = s.v + Cross(s.av, r.rP) - r.groundVel;
    const double slipF = r.omega * r.p.radius - Dot(vc, r.fwd);
    const double slipS = Dot(vc, r.side);
    r.limitF = Grip(r.p.forward, std::abs(slipF), r.p.brakeTorque > 0) * r.load * dt;
    r.limitS = Grip(r.p.sideways, std::abs(slipS), r.p.brakeTorque > 0) * r.load * dt;
    const double rr = r.p.radius;
    r.kBodyF = s.invM + Dot(Cross(r.rP, r.fwd), s.invI * Cross(r.rQ, r.fwd));
    r.kFreeF = r.kBodyF + rr * rr / r.inertia;
    r.kS = s.invM + Dot(Cross(r.rP, r.side), s.invI * Cross(r.rQ, r.side));
  }
}

namespace {

// The velocity of the body's contact point against the ground's: v + av x rP - groundVel.
inline Vec3 ContactVelocity(const Vec3& v, const Vec3& av, const WheelRow& w) {
  const Vec3 body = v + Cross(av, w.rP);
  return w.stillGround ? body : body - w.groundVel;
}

// The tyre rows of N bodies, taken together: every pass, wheel by wheel, each part of a wheel's
// rows (brake, forward, sideways) is done for every body before the next part, so the bodies'
// independent chains of arithmetic overlap. Each body sees exactly its own sequence of
// operations. A body with fewer wheels sits out the missing ones.
template <size_t N>
void SolveLanes(BodySolve* const* bodies, std::vector<WheelRow>& rows) {
  Vec3 v[N], av[N];
  double invM[N];
  glm::dmat3 invI[N];
  size_t most = 0;
  for (size_t l = 0; l < N; ++l) {
    v[l] = bodies[l]->v;
    av[l] = bodies[l]->av;
    invM[l] = bodies[l]->invM;
    invI[l] = bodies[l]->invI;
    most = std::max(most, bodies[l]->end - bodies[l]->begin);
  }
  for (int it = 0; it < kSolverIterations; ++it) {
    for (size_t k = 0; k < most; ++k) {
      WheelRow* r[N];
      bool held[N], on[N];
      for (size_t l = 0; l < N; ++l) {
        r[l] = bodies[l]->begin + k < bodies[l]->end ? &rows[bodies[l]->begin + k] : nullptr;
        held[l] = on[l] = false;
      }
      // The brake only ever stops the wheel; while it holds the wheel still it also takes the
      // tyre's torque, so a braked wheel acts as locked to the body.
      for (size_t l = 0; l < N; ++l) {
        if (!r[l]) continue;
        WheelRow& w = *r[l];
        if (w.brakeLimit > 0) {
          const double acc = Clamp(w.accB - w.omega * w.inertia, -w.brakeLimit, w.brakeLimit);
          w.omega += (acc - w.accB) / w.inertia;
          w.accB = acc;
          held[l] = std::abs(acc) < w.brakeLimit;
          if (held[l]) w.omega = 0;
        }
        on[l] = w.grounded;
      }
      // Forward: the tyre against the wheel's spin and the body.
      double slip[N], mass[N];  // the slip and the row's effective mass
      for (size_t l = 0; l < N; ++l) {
        if (!on[l]) continue;
        const WheelRow& w = *r[l];
        const Vec3 vc = ContactVelocity(v[l], av[l], w);
        slip[l] = w.omega * w.p.radius - Dot(vc, w.fwd);
        mass[l] = held[l] ? w.kBodyF : w.kFreeF;
      }
      for (size_t l = 0; l < N; ++l) {
        if (!on[l] || !(mass[l] > 0)) continue;
        WheelRow& w = *r[l];
        const Vec3& f = w.fwd;
        const double acc = Clamp(w.accF + slip[l] / mass[l], -w.limitF, w.limitF);
        const double d = acc - w.accF;
        w.accF = acc;
        v[l] += invM[l] * d * f;
        av[l] += invI[l] * Cross(w.rQ, d * f);
        double spin = -d * w.p.radius;  // the tyre's angular impulse on the wheel
        if (held[l]) {                   // the brake takes what it can of it
          const double b = Clamp(w.accB - spin, -w.brakeLimit, w.brakeLimit);
          spin += b - w.accB;
          w.accB = b;
        }
        w.omega += spin / w.inertia;
      }
      // Sideways.
      for (size_t l = 0; l < N; ++l) {
        if (!on[l]) continue;
        const WheelRow& w = *r[l];
        const Vec3 vc = ContactVelocity(v[l], av[l], w);
        slip[l] = Dot(vc, w.side);
        mass[l] = w.kS;
      }
      for (size_t l = 0; l < N; ++l) {
        if (!on[l] || !(mass[l] > 0)) continue;
        WheelRow& w = *r[l];
        const Vec3& sd = w.side;
        const double acc = Clamp(w.accS - slip[l] / mass[l], -w.limitS, w.limitS);
        const double d = acc - w.accS;
        w.accS = acc;
        v[l] += invM[l] * d * sd;
        av[l] += invI[l] * Cross(w.rQ, d * sd);
      }
    }
  }
  for (size_t l = 0; l < N; ++l) {
    bodies[l]->v = v[l];
    bodies[l]->av = av[l];
  }
}

}  // namespace

// The tyre rows of the first `count` bodies of the batch, then their impulses in order.
void WheelGroup::Solve(size_t count, double dt) {
  BodySolve* bodies[kBatch];
  for (size_t m = 0; m < count; ++m) bodies[m] = &batch[m];
  size_t m = 0;
  for (; m + kBatch <= count; m += kBatch) SolveLanes<kBatch>(bodies + m, rows);
  for (; m + 2 <= count; m += 2) SolveLanes<2>(bodies + m, rows);
  for (; m < count; ++m) SolveLanes<1>(bodies + m, rows);
  for (size_t b = 0; b < count; ++b) Finish(batch[b], dt);
}

// Hand the impulses to the body (one linear and one angular impulse) and to dynamic ground, and
// the results to the wheels.
void WheelGroup::Finish(BodySolve& s, double dt) {
  Rigidbody& rb = *s.rb;
  for (size_t k = s.begin; k < s.end; ++k) {
    WheelRow& r = rows[k];
    WheelCollider& w = *r.wheel;
    w.grounded_ = r.grounded;
    w.compression_ = r.compression;
    if (r.grounded) {
      const Vec3 j = r.fwd * r.accF + r.side * r.accS;
      s.linImpulse += j;
      s.angImpulse += Cross(r.rQ, j);
      if (r.groundBody && r.groundBody != &rb)
        r.groundBody->AddForceAtPosition(-(j + r.up * r.suspensionImpulse), r.point, ForceMode::Impulse);
      // What the tyre still slides at after this step's forces.
      const Vec3 vc = s.v + Cross(s.av, r.rP) - r.groundVel;
      WheelHit& hit = w.hit_;
      hit.point = r.point;
      hit.normal = r.normal;
      hit.forwardDir = r.fwd;
      hit.sidewaysDir = r.side;
      hit.force = r.force;
      hit.collider = r.collider;
      hit.forwardSlip = r.omega * r.p.radius - Dot(vc, r.fwd);
      hit.sidewaysSlip = Dot(vc, r.side);
      if (!s.dynamic) r.omega = Dot(vc, r.fwd) / r.p.radius;  // rolls with the ground
    }
    if (!std::isfinite(r.omega)) r.omega = 0;
    w.omega_ = r.omega;
    w.rpm_ = r.omega * 60 / (2 * kPi);
    w.spinDeg_ = math::WrapAngle360(w.spinDeg_ + r.omega * dt * 180 / kPi);
  }
  if (s.dynamic && Finite(s.linImpulse) && Finite(s.angImpulse)) {
    if (SqrMagnitude(s.linImpulse) > 0) rb.AddForce(s.linImpulse, ForceMode::Impulse);
    if (SqrMagnitude(s.angImpulse) > 0) rb.AddTorque(s.angImpulse, ForceMode::Impulse);
  }
}

}  // namespace wheel_detail

// ---------------------------------------------------------------- WheelCollider

WheelCollider::WheelCollider() {
  p_ = Params{radius,
              mass,
              suspensionDistance,
              suspensionSpring,
              center,
              forwardFriction,
              sidewaysFriction,
              motorTorque,
              brakeTorque,
              steerAngle,
              wheelDampingRate,
              forceAppPointDistance};
}

WheelCollider::~WheelCollider() {
  OnDisable();
}

void WheelCollider::PickUpFields() {
  bool bad = false;
  auto take = [&bad](double in, double& out, double lo) { bad |= !math::TakeFinite(in, out, lo); };
  constexpr double kAny = -1e300;
  take(radius, p_.radius, kMinRadius);
  take(mass, p_.mass, kMinMass);
  take(suspensionDistance, p_.suspensionDistance, 0);
  take(suspensionSpring.spring, p_.spring.spring, 0);
  take(suspensionSpring.damper, p_.spring.damper, 0);
  take(suspensionSpring.targetPosition, p_.spring.targetPosition, 0);
  p_.spring.targetPosition = std::min(p_.spring.targetPosition, 1.0);
  if (std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z))
    p_.center = center;
  else
    bad = true;
  auto curve = [&](const WheelFrictionCurve& in, WheelFrictionCurve& out) {
    take(in.extremumSlip, out.extremumSlip, 0);
    take(in.extremumValue, out.extremumValue, 0);
    take(in.asymptoteSlip, out.asymptoteSlip, 0);
    take(in.asymptoteValue, out.asymptoteValue, 0);
    take(in.stiffness, out.stiffness, 0);
  };
  curve(forwardFriction, p_.forward);
  curve(sidewaysFriction, p_.sideways);
  take(motorTorque, p_.motorTorque, kAny);
  take(brakeTorque, p_.brakeTorque, 0);
  take(steerAngle, p_.steerAngle, kAny);
  take(wheelDampingRate, p_.damping, 0);
  take(forceAppPointDistance, p_.appDistance, kAny);
  if (bad && !warned_) {
    log().Warn("wheel collider '{}': a value is not finite; the last good value is used",
               gameObject().Path());
  }
  warned_ = bad;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!grounded_) return false;
  hit = hit_;
  return true;
}

void WheelCollider::GetWorldPose(Vec3& pos, Quat& rot) const {
  const Transform& t = transform();
  const Quat q = t.rotation();
  const Vec3 up = math::Rotate(q, kVecUp);
  const Vec3 attach = t.TransformPoint(p_.center);
  const double travel = grounded_ ? p_.suspensionDistance - compression_ : p_.suspensionDistance;
  pos = attach - up * travel;
  rot = q * math::AngleAxis(p_.steerAngle, kVecUp) * math::AngleAxis(spinDeg_, kVecRight);
}

void WheelCollider::OnEnable() {
  Physics* physics = Physics::Of(engine());
  if (!physics) {
    log().Warn("wheel collider '{}': no physics subsystem; it does nothing", gameObject().Path());
    return;
  }
  if (!physics->wheels_) physics->wheels_.reset(new wheel_detail::WheelGroup(*physics));
  group_ = physics->wheels_.get();
  group_->Add(*this);
  grounded_ = false;
}

void WheelCollider::OnDisable() {
  if (!group_) return;
  wheel_detail::WheelGroup* g = group_;
  group_ = nullptr;
  g->Remove(*this);
  grounded_ = false;
  if (g->empty()) g->physics.wheels_.reset();  // its hook goes with it
}

void WheelCollider::Describe(ClassBuilder<WheelCollider>& c) {
  c.Field("radius", &WheelCollider::radius)
      .Field("mass", &WheelCollider::mass)
      .Field("suspensionDistance", &WheelCollider::suspensionDistance);
  c.Field("center", &WheelCollider::center)
      .Field("motorTorque", &WheelCollider::motorTorque)
      .Field("brakeTorque", &WheelCollider::brakeTorque)
      .Field("steerAngle", &WheelCollider::steerAngle);
  c.Field("wheelDampingRate", &WheelCollider::wheelDampingRate)
      .Field("forceAppPointDistance", &WheelCollider::forceAppPointDistance);
}

}  // namespace lw
