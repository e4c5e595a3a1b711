#include "platform/physics/wheel_collider.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace lw {

namespace {

constexpr double kMaxSlopeCos = 0.17364817766693033;  // cos(80 degrees)
constexpr int kSolverIterations = 8;
constexpr double kMinRadius = 1e-3;
constexpr double kMinMass = 1e-3;

// The grip a tyre can give at a slip magnitude. A braked wheel holds: full extremum grip up to the
// extremum slip (so a parked car stays put on a slope); otherwise the curve itself.
double Grip(const WheelFrictionCurve& c, double slip, bool holds) {
  return (holds && slip <= c.extremumSlip ? c.extremumValue : c.Evaluate(slip)) * c.stiffness;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The nearest enabled rigid body at or above an object.
Rigidbody* BodyOf(const GameObject& o) {
  for (const GameObject* g = &o; g; g = g->parent()) {
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    if (rb && rb->enabled()) return rb;
  }
  return nullptr;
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

// All wheels of one physics subsystem, stepped by one simulation hook so that the wheels of a
// body are solved together against the body's state at the start of the step.
class WheelGroup {
 public:
  explicit WheelGroup(Physics& p) : physics(p) {
    hits.reserve(32);
    hookId = physics.AddSimulationHook([this](double dt) { Step(dt); });
  }
  ~WheelGroup() { physics.RemoveSimulationHook(hookId); }
  WheelGroup(const WheelGroup&) = delete;
  WheelGroup& operator=(const WheelGroup&) = delete;

  Physics& physics;
  int hookId = 0;
  std::vector<WheelCollider*> wheels;
  std::vector<RaycastHit> hits;
  bool dirty = true;

  void Step(double dt);

 private:
  void Regroup();
  void StepBody(Rigidbody& rb, size_t begin, size_t end, double dt);
  void Probe(WheelCollider& w, Rigidbody& rb, const Vec3& v, const Vec3& av, const Vec3& com, double dt);
};

namespace {
std::vector<std::unique_ptr<WheelGroup>>& Groups() {
  static std::vector<std::unique_ptr<WheelGroup>> groups;
  return groups;
}
}  // namespace

void WheelGroup::Regroup() {
  // Insertion sort by body keeps the add order within a body and needs no memory.
  for (size_t i = 1; i < wheels.size(); ++i) {
    WheelCollider* w = wheels[i];
    size_t j = i;
    for (; j > 0 && std::less<Rigidbody*>()(w->body_, wheels[j - 1]->body_); --j) wheels[j] = wheels[j - 1];
    wheels[j] = w;
  }
  dirty = false;
}

void WheelGroup::Step(double dt) {
  if (!(dt > 0)) return;
  for (WheelCollider* w : wheels) {
    Rigidbody* rb = BodyOf(w->gameObject());
    if (rb != w->body_ || !w->bodyKnown_) {
      w->bodyKnown_ = true;
      if (!rb)
        w->log().Warn("wheel collider '{}' has no rigid body above it; it does nothing",
                      w->gameObject().Path());
      w->body_ = rb;
      dirty = true;
    }
  }
  if (dirty) Regroup();
  size_t i = 0;
  while (i < wheels.size()) {
    size_t j = i + 1;
    while (j < wheels.size() && wheels[j]->body_ == wheels[i]->body_) ++j;
    if (Rigidbody* rb = wheels[i]->body_) {
      StepBody(*rb, i, j, dt);
    } else {
      for (size_t k = i; k < j; ++k) {
        wheels[k]->grounded_ = false;
        wheels[k]->sprungMass_ = 0;
      }
    }
    i = j;
  }
}

void WheelGroup::Probe(WheelCollider& w, Rigidbody& rb, const Vec3& v, const Vec3& av, const Vec3& com,
                       double dt) {
  const auto& p = w.p_;
  const Transform& t = w.transform();
  const Quat q = t.rotation();
  w.up_ = math::Rotate(q, kVecUp);
  w.attach_ = t.TransformPoint(p.center);
  w.inertia_ = 0.5 * p.mass * p.radius * p.radius;
  w.accF_ = w.accS_ = w.accB_ = 0;
  w.groundBody_ = nullptr;
  w.groundVel_ = kVecZero;
  w.load_ = w.suspensionImpulse_ = w.limitF_ = w.limitS_ = 0;
  // Drive first: the motor's impulse is part of what the tyre then has to pass on.
  w.omega_ += p.motorTorque / w.inertia_ * dt;
  w.brakeLimit_ = (p.brakeTorque + p.damping * std::abs(w.omega_)) * dt;

  const double length = p.suspensionDistance + p.radius;
  const int n =
      physics.RaycastAll(w.attach_, -w.up_, hits, length, kDefaultRaycastLayers, TriggerQuery::Ignore);
  const RaycastHit* ground = nullptr;
  for (int k = 0; k < n; ++k) {
    const RaycastHit& h = hits[static_cast<size_t>(k)];
    if (h.rigidbody == &rb || !h.collider) continue;
    if (math::Dot(h.normal, w.up_) < kMaxSlopeCos) continue;
    ground = &h;
    break;
  }
  w.grounded_ = ground != nullptr;
  if (!ground) {
    w.compression_ = 0;
    return;
  }
  const Vec3 nrm = ground->normal;
  const double c = length - ground->distance;
  w.compression_ = math::Clamp(c, 0, p.suspensionDistance);
  if (ground->rigidbody && !ground->rigidbody->isKinematic) w.groundBody_ = ground->rigidbody;
  if (ground->rigidbody) w.groundVel_ = ground->rigidbody->GetPointVelocity(ground->point);

  // Suspension: spring on compression, damper on compression speed, never pulling. The damper
  // never does more than stop the compression within the step (stable for any damper).
  const Vec3 vAttach = v + math::Cross(av, w.attach_ - com) - w.groundVel_;
  const double cdot = -math::Dot(vAttach, w.up_);
  const double ms = std::max(w.sprungMass_, kMinMass);
  double damperF = p.spring.damper * cdot;
  const double damperCap = ms * std::abs(cdot) / dt;
  damperF = math::Clamp(damperF, -damperCap, damperCap);
  const double fz =
      std::max(0.0, p.spring.spring * (c - p.spring.targetPosition * p.suspensionDistance) + damperF);
  const double cosN = std::max(0.0, math::Dot(w.up_, nrm));
  w.load_ = fz * cosN;
  w.suspensionImpulse_ = fz * dt;

  // Contact frame on the ground plane.
  const Vec3 steered = math::Rotate(math::AngleAxis(p.steerAngle, w.up_), math::Rotate(q, kVecForward));
  Vec3 fwd = math::Normalized(steered - nrm * math::Dot(steered, nrm));
  if (math::SqrMagnitude(fwd) < 0.5) fwd = math::Normalized(math::Cross(math::Rotate(q, kVecRight), nrm));
  WheelHit& hit = w.hit_;
  hit.point = ground->point;
  hit.normal = nrm;
  hit.forwardDir = fwd;
  hit.sidewaysDir = math::Cross(nrm, fwd);
  hit.collider = ground->collider;
  hit.force = fz;
  w.appPoint_ = ground->point + w.up_ * p.appDistance;
}

void WheelGroup::StepBody(Rigidbody& rb, size_t begin, size_t end, double dt) {
  const size_t count = end - begin;
  const double share = std::max(rb.mass, 0.0) / static_cast<double>(count);
  const bool dynamic = !rb.isKinematic;
  const Vec3 com = rb.worldCenterOfMass();
  Vec3 v = rb.velocity();
  Vec3 av = rb.angularVelocity();
  for (size_t k = begin; k < end; ++k) {
    WheelCollider& w = *wheels[k];
    w.sprungMass_ = share;
    w.PickUpFields();
    Probe(w, rb, v, av, com, dt);
  }

  // The body's inverse mass and world inverse inertia (Bullet's own, constraints included),
  // measured by the angular response to three torque impulses that are taken back at once.
  double invM = 0;
  glm::dmat3 invI(0.0);
  bool anyGrounded = false;
  for (size_t k = begin; k < end; ++k) anyGrounded |= wheels[k]->grounded_;
  if (dynamic && anyGrounded) {
    invM = 1 / std::max(rb.mass, 1e-7);
    const double probe = std::max(rb.mass, 1.0);
    Vec3 prev = av;
    for (int a = 0; a < 3; ++a) {
      Vec3 axis(0, 0, 0);
      axis[a] = probe;
      rb.AddTorque(axis, ForceMode::Impulse);
      const Vec3 now = rb.angularVelocity();
      invI[a] = (now - prev) / probe;
      prev = now;
    }
    rb.SetAngularVelocity(av);
  }

  // Work on a copy of the body's velocity: suspension first, then gravity's share of this step
  // (so that friction holds against it), then the tyre rows, solved together.
  Vec3 linImpulse(0, 0, 0), angImpulse(0, 0, 0);
  for (size_t k = begin; k < end; ++k) {
    WheelCollider& w = *wheels[k];
    if (!w.grounded_) continue;
    const Vec3 j = w.up_ * w.suspensionImpulse_;
    linImpulse += j;
    angImpulse += math::Cross(w.appPoint_ - com, j);
  }
  v += invM * linImpulse;
  av += invI * angImpulse;
  if (rb.useGravity && dynamic) v += physics.gravity() * dt;

  // Grip limits from the slip the step starts with.
  for (size_t k = begin; k < end; ++k) {
    WheelCollider& w = *wheels[k];
    if (!w.grounded_) continue;
    const Vec3 vc = v + math::Cross(av, w.hit_.point - com) - w.groundVel_;
    const double slipF = w.omega_ * w.p_.radius - math::Dot(vc, w.hit_.forwardDir);
    const double slipS = math::Dot(vc, w.hit_.sidewaysDir);
    w.limitF_ = Grip(w.p_.forward, std::abs(slipF), w.p_.brakeTorque > 0) * w.load_ * dt;
    w.limitS_ = Grip(w.p_.sideways, std::abs(slipS), w.p_.brakeTorque > 0) * w.load_ * dt;
  }

  for (int it = 0; it < kSolverIterations; ++it) {
    for (size_t k = begin; k < end; ++k) {
      WheelCollider& w = *wheels[k];
      const double I = w.inertia_;
      // The brake only ever stops the wheel; while it holds the wheel still it also takes the
      // tyre's torque, so a braked wheel acts as locked to the body.
      bool held = false;
      if (w.brakeLimit_ > 0) {
        const double acc = math::Clamp(w.accB_ - w.omega_ * I, -w.brakeLimit_, w.brakeLimit_);
        w.omega_ += (acc - w.accB_) / I;
        w.accB_ = acc;
        held = std::abs(acc) < w.brakeLimit_;
        if (held) w.omega_ = 0;
      }
      if (!w.grounded_) continue;
      const double r = w.p_.radius;
      const Vec3 rP = w.hit_.point - com, rQ = w.appPoint_ - com;
      {
        const Vec3& f = w.hit_.forwardDir;
        const Vec3 vc = v + math::Cross(av, rP) - w.groundVel_;
        const double slip = w.omega_ * r - math::Dot(vc, f);
        const double kBody = invM + math::Dot(math::Cross(rP, f), invI * math::Cross(rQ, f));
        const double kf = held ? kBody : kBody + r * r / I;
        if (kf > 0) {
          const double acc = math::Clamp(w.accF_ + slip / kf, -w.limitF_, w.limitF_);
          const double d = acc - w.accF_;
          w.accF_ = acc;
          v += invM * d * f;
          av += invI * math::Cross(rQ, d * f);
          double spin = -d * r;  // the tyre's angular impulse on the wheel
          if (held) {            // the brake takes what it can of it
            const double b = math::Clamp(w.accB_ - spin, -w.brakeLimit_, w.brakeLimit_);
            spin += b - w.accB_;
            w.accB_ = b;
          }
          w.omega_ += spin / I;
        }
      }
      {
        const Vec3& s = w.hit_.sidewaysDir;
        const Vec3 vc = v + math::Cross(av, rP) - w.groundVel_;
        const double slip = math::Dot(vc, s);
        const double ks = invM + math::Dot(math::Cross(rP, s), invI * math::Cross(rQ, s));
        if (ks > 0) {
          const double acc = math::Clamp(w.accS_ - slip / ks, -w.limitS_, w.limitS_);
          const double d = acc - w.accS_;
          w.accS_ = acc;
          v += invM * d * s;
          av += invI * math::Cross(rQ, d * s);
        }
      }
    }
  }

  // Hand the impulses to the body (one linear and one angular impulse) and to dynamic ground.
  for (size_t k = begin; k < end; ++k) {
    WheelCollider& w = *wheels[k];
    if (w.grounded_) {
      const Vec3 j = w.hit_.forwardDir * w.accF_ + w.hit_.sidewaysDir * w.accS_;
      linImpulse += j;
      angImpulse += math::Cross(w.appPoint_ - com, j);
      if (w.groundBody_ && w.groundBody_ != &rb)
        w.groundBody_->AddForceAtPosition(-(j + w.up_ * w.suspensionImpulse_), w.hit_.point,
                                          ForceMode::Impulse);
      // What the tyre still slides at after this step's forces.
      const Vec3 vc = v + math::Cross(av, w.hit_.point - com) - w.groundVel_;
      w.hit_.forwardSlip = w.omega_ * w.p_.radius - math::Dot(vc, w.hit_.forwardDir);
      w.hit_.sidewaysSlip = math::Dot(vc, w.hit_.sidewaysDir);
      if (!dynamic) w.omega_ = math::Dot(vc, w.hit_.forwardDir) / w.p_.radius;  // rolls with the ground
    }
    if (!std::isfinite(w.omega_)) w.omega_ = 0;
    w.rpm_ = w.omega_ * 60 / (2 * kPi);
    w.spinDeg_ = math::WrapAngle360(w.spinDeg_ + w.omega_ * dt * 180 / kPi);
  }
  if (dynamic && Finite(linImpulse) && Finite(angImpulse)) {
    if (math::SqrMagnitude(linImpulse) > 0) rb.AddForce(linImpulse, ForceMode::Impulse);
    if (math::SqrMagnitude(angImpulse) > 0) rb.AddTorque(angImpulse, ForceMode::Impulse);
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
  auto& groups = wheel_detail::Groups();
  wheel_detail::WheelGroup* g = nullptr;
  for (auto& e : groups)
    if (&e->physics == physics) g = e.get();
  if (!g) {
    groups.push_back(std::make_unique<wheel_detail::WheelGroup>(*physics));
    g = groups.back().get();
  }
  g->wheels.push_back(this);
  g->dirty = true;
  group_ = g;
  body_ = nullptr;
  bodyKnown_ = false;
  grounded_ = false;
}

void WheelCollider::OnDisable() {
  if (!group_) return;
  wheel_detail::WheelGroup* g = group_;
  group_ = nullptr;
  std::erase(g->wheels, this);
  g->dirty = true;
  grounded_ = false;
  if (g->wheels.empty()) {
    auto& groups = wheel_detail::Groups();
    std::erase_if(groups, [g](const std::unique_ptr<wheel_detail::WheelGroup>& e) { return e.get() == g; });
  }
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
