#include "platform/physics/wheel_collider.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <glm/mat3x3.hpp>

#include <algorithm>
#include <array>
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
  // links[k] is the parent of links[k - 1] (of the wheel's object for k = 0); the last one is the
  // body's object or, without a body, the root.
  std::array<const GameObject*, kMaxLinks> chain{};

  // ---- the step ----
  WheelCollider::Params p{};
  double omega = 0;
  bool grounded = false;
  double compression = 0;
  Vec3 up{0, 1, 0}, attach{0, 0, 0}, appPoint{0, 0, 0};
  Vec3 point{0, 0, 0}, normal{0, 1, 0}, fwd{0, 0, 1}, side{1, 0, 0};
  Vec3 rP{0, 0, 0}, rQ{0, 0, 0};  // contact and application point from the centre of mass
  Collider* collider = nullptr;
  double force = 0, load = 0, suspensionImpulse = 0;
  double inertia = 1, limitF = 0, limitS = 0, brakeLimit = 0;
  double accF = 0, accS = 0, accB = 0;
  // Effective masses of the forward row (against the body alone and with the wheel's spin) and of
  // the sideways row: the same for every solver pass of a step.
  double kBodyF = 0, kFreeF = 0, kS = 0;
  Rigidbody* groundBody = nullptr;
  Vec3 groundVel{0, 0, 0};
};

// The wheels of one body: rows[begin, end).
struct BodyRun {
  Rigidbody* body = nullptr;
  size_t begin = 0, end = 0;
};

// All wheels of one physics subsystem, stepped by one simulation hook so that the wheels of a
// body are solved together against the body's state at the start of the step. The rows are
// sorted by body (kept in the order the wheels were added within a body) whenever a wheel comes,
// goes or changes body.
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
  void StepBody(Rigidbody& rb, size_t begin, size_t end, double dt);
  void Probe(WheelRow& r, Rigidbody& rb, const Vec3& v, const Vec3& av, const Vec3& com, double share,
             double dt);

  int hookId = 0;
  std::vector<WheelRow> rows;
  std::vector<BodyRun> runs;
  std::vector<RaycastHit> hits;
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
  for (const BodyRun& run : runs) {
    if (run.body) {
      StepBody(*run.body, run.begin, run.end, dt);
    } else {
      for (size_t k = run.begin; k < run.end; ++k) {
        rows[k].wheel->grounded_ = false;
        rows[k].wheel->sprungMass_ = 0;
      }
    }
  }
}

void WheelGroup::Probe(WheelRow& r, Rigidbody& rb, const Vec3& v, const Vec3& av, const Vec3& com,
                       double share, double dt) {
  const auto& p = r.p;
  const Transform& t = r.wheel->transform();
  const Quat q = t.rotation();
  r.up = q * kVecUp;
  r.attach = t.TransformPoint(p.center);
  r.inertia = 0.5 * p.mass * p.radius * p.radius;
  r.accF = r.accS = r.accB = 0;
  r.groundBody = nullptr;
  r.groundVel = kVecZero;
  r.load = r.suspensionImpulse = r.limitF = r.limitS = 0;
  // Drive first: the motor's impulse is part of what the tyre then has to pass on.
  r.omega += p.motorTorque / r.inertia * dt;
  r.brakeLimit = (p.brakeTorque + p.damping * std::abs(r.omega)) * dt;

  const double length = p.suspensionDistance + p.radius;
  const int n =
      physics.RaycastAll(r.attach, -r.up, hits, length, kDefaultRaycastLayers, TriggerQuery::Ignore);
  const RaycastHit* ground = nullptr;
  for (int k = 0; k < n; ++k) {
    const RaycastHit& h = hits[static_cast<size_t>(k)];
    if (h.rigidbody == &rb || !h.collider) continue;
    if (Dot(h.normal, r.up) < kMaxSlopeCos) continue;
    ground = &h;
    break;
  }
  r.grounded = ground != nullptr;
  if (!ground) {
    r.compression = 0;
    return;
  }
  const Vec3 nrm = ground->normal;
  const double c = length - ground->distance;
  r.compression = Clamp(c, 0, p.suspensionDistance);
  if (ground->rigidbody && !ground->rigidbody->isKinematic) r.groundBody = ground->rigidbody;
  if (ground->rigidbody) r.groundVel = ground->rigidbody->GetPointVelocity(ground->point);

  // Suspension: spring on compression, damper on compression speed, never pulling. The damper
  // never does more than stop the compression within the step (stable for any damper).
  const Vec3 vAttach = v + Cross(av, r.attach - com) - r.groundVel;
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
  const Vec3 steered = math::AngleAxis(p.steerAngle, r.up) * (q * kVecForward);
  Vec3 fwd = math::Normalized(steered - nrm * Dot(steered, nrm));
  if (SqrMagnitude(fwd) < 0.5) fwd = math::Normalized(Cross(q * kVecRight, nrm));
  r.point = ground->point;
  r.normal = nrm;
  r.fwd = fwd;
  r.side = Cross(nrm, fwd);
  r.collider = ground->collider;
  r.force = fz;
  r.appPoint = ground->point + r.up * p.appDistance;
}

void WheelGroup::StepBody(Rigidbody& rb, size_t begin, size_t end, double dt) {
  const size_t count = end - begin;
  const double share = std::max(rb.mass, 0.0) / static_cast<double>(count);
  const bool dynamic = !rb.isKinematic;
  const Vec3 com = rb.worldCenterOfMass();
  Vec3 v = rb.velocity();
  Vec3 av = rb.angularVelocity();
  bool anyGrounded = false;
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    WheelCollider& w = *r.wheel;
    w.sprungMass_ = share;
    w.PickUpFields();
    r.p = w.p_;
    r.omega = w.omega_;
    Probe(r, rb, v, av, com, share, dt);
    anyGrounded |= r.grounded;
  }

  // The body's inverse mass and world inverse inertia (Bullet's own, constraints included).
  double invM = 0;
  glm::dmat3 invI(0.0);
  if (dynamic && anyGrounded) {
    invM = 1 / std::max(rb.mass, 1e-7);
    invI = physics.MeasureInverseInertia(rb, std::max(rb.mass, 1.0));
  }

  // Work on a copy of the body's velocity: suspension first, then gravity's share of this step
  // (so that friction holds against it), then the tyre rows, solved together.
  Vec3 linImpulse(0, 0, 0), angImpulse(0, 0, 0);
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    if (!r.grounded) continue;
    r.rP = r.point - com;
    r.rQ = r.appPoint - com;
    const Vec3 j = r.up * r.suspensionImpulse;
    linImpulse += j;
    angImpulse += Cross(r.rQ, j);
  }
  v += invM * linImpulse;
  av += invI * angImpulse;
  if (rb.useGravity && dynamic) v += physics.gravity() * dt;

  // Grip limits from the slip the step starts with; the rows' effective masses.
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    if (!r.grounded) continue;
    const Vec3 vc = v + Cross(av, r.rP) - r.groundVel;
    const double slipF = r.omega * r.p.radius - Dot(vc, r.fwd);
    const double slipS = Dot(vc, r.side);
    r.limitF = Grip(r.p.forward, std::abs(slipF), r.p.brakeTorque > 0) * r.load * dt;
    r.limitS = Grip(r.p.sideways, std::abs(slipS), r.p.brakeTorque > 0) * r.load * dt;
    const double rr = r.p.radius;
    r.kBodyF = invM + Dot(Cross(r.rP, r.fwd), invI * Cross(r.rQ, r.fwd));
    r.kFreeF = r.kBodyF + rr * rr / r.inertia;
    r.kS = invM + Dot(Cross(r.rP, r.side), invI * Cross(r.rQ, r.side));
  }

  for (int it = 0; it < kSolverIterations; ++it) {
    for (size_t k = begin; k < end; ++k) {
      WheelRow& r = rows[k];
      const double I = r.inertia;
      // The brake only ever stops the wheel; while it holds the wheel still it also takes the
      // tyre's torque, so a braked wheel acts as locked to the body.
      bool held = false;
      if (r.brakeLimit > 0) {
        const double acc = Clamp(r.accB - r.omega * I, -r.brakeLimit, r.brakeLimit);
        r.omega += (acc - r.accB) / I;
        r.accB = acc;
        held = std::abs(acc) < r.brakeLimit;
        if (held) r.omega = 0;
      }
      if (!r.grounded) continue;
      const double rad = r.p.radius;
      {
        const Vec3& f = r.fwd;
        const Vec3 vc = v + Cross(av, r.rP) - r.groundVel;
        const double slip = r.omega * rad - Dot(vc, f);
        const double kf = held ? r.kBodyF : r.kFreeF;
        if (kf > 0) {
          const double acc = Clamp(r.accF + slip / kf, -r.limitF, r.limitF);
          const double d = acc - r.accF;
          r.accF = acc;
          v += invM * d * f;
          av += invI * Cross(r.rQ, d * f);
          double spin = -d * rad;  // the tyre's angular impulse on the wheel
          if (held) {              // the brake takes what it can of it
            const double b = Clamp(r.accB - spin, -r.brakeLimit, r.brakeLimit);
            spin += b - r.accB;
            r.accB = b;
          }
          r.omega += spin / I;
        }
      }
      {
        const Vec3& s = r.side;
        const Vec3 vc = v + Cross(av, r.rP) - r.groundVel;
        const double slip = Dot(vc, s);
        const double ks = r.kS;
        if (ks > 0) {
          const double acc = Clamp(r.accS - slip / ks, -r.limitS, r.limitS);
          const double d = acc - r.accS;
          r.accS = acc;
          v += invM * d * s;
          av += invI * Cross(r.rQ, d * s);
        }
      }
    }
  }

  // Hand the impulses to the body (one linear and one angular impulse) and to dynamic ground, and
  // the results to the wheels.
  for (size_t k = begin; k < end; ++k) {
    WheelRow& r = rows[k];
    WheelCollider& w = *r.wheel;
    w.grounded_ = r.grounded;
    w.compression_ = r.compression;
    if (r.grounded) {
      const Vec3 j = r.fwd * r.accF + r.side * r.accS;
      linImpulse += j;
      angImpulse += Cross(r.rQ, j);
      if (r.groundBody && r.groundBody != &rb)
        r.groundBody->AddForceAtPosition(-(j + r.up * r.suspensionImpulse), r.point, ForceMode::Impulse);
      // What the tyre still slides at after this step's forces.
      const Vec3 vc = v + Cross(av, r.rP) - r.groundVel;
      WheelHit& hit = w.hit_;
      hit.point = r.point;
      hit.normal = r.normal;
      hit.forwardDir = r.fwd;
      hit.sidewaysDir = r.side;
      hit.force = r.force;
      hit.collider = r.collider;
      hit.forwardSlip = r.omega * r.p.radius - Dot(vc, r.fwd);
      hit.sidewaysSlip = Dot(vc, r.side);
      if (!dynamic) r.omega = Dot(vc, r.fwd) / r.p.radius;  // rolls with the ground
    }
    if (!std::isfinite(r.omega)) r.omega = 0;
    w.omega_ = r.omega;
    w.rpm_ = r.omega * 60 / (2 * kPi);
    w.spinDeg_ = math::WrapAngle360(w.spinDeg_ + r.omega * dt * 180 / kPi);
  }
  if (dynamic && Finite(linImpulse) && Finite(angImpulse)) {
    if (SqrMagnitude(linImpulse) > 0) rb.AddForce(linImpulse, ForceMode::Impulse);
    if (SqrMagnitude(angImpulse) > 0) rb.AddTorque(angImpulse, ForceMode::Impulse);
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
  auto take = [&bad](double in, double& out, double lo) {
    if (!std::isfinite(in)) {
      bad = true;
      return;
    }
    out = std::max(in, lo);
  };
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
