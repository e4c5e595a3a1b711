// Rigid bodies: the World's body section (field sync with its warnings, kinematic switch, mass
// and inertia, continuous detection, centre of mass, the body's shape, teleports, the roll lock
// and the angular limit) and the `Rigidbody` component (velocities, forces, moves, sleep). The
// records are described in physics_internal.h.

#include "platform/physics/physics.h"

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw {
namespace physics_detail {

// Bullet places a body by its centre of mass; this gives the object's own pose by taking the
// turned centre offset away. With no rotation, a body at (0, 3, 0) with centre (0, 1, 0) puts the
// object at (0, 2, 0). The result is cached against the raw transform and the centre, so whoever
// moves the body need not tell the cache.
const Pose& BodyRec::ObjectPose() const {
  const btTransform& t = body->getWorldTransform();
  btScalar from[12];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) from[3 * r + c] = t.getBasis()[r][c];
  for (int c = 0; c < 3; ++c) from[9 + c] = t.getOrigin()[c];
  // A bitwise comparison: an unmoved body returns exactly the same pose each time, and a mere
  // difference in the sign of a zero only costs a new conversion.
  if (poseKnown_ && com == poseCom_ && std::memcmp(from, poseFrom_, sizeof(from)) == 0) return pose_;
  const Quat q = FromBt(t.getRotation());
  pose_ = {FromBt(t.getOrigin()) - Turn(q, com), q};
  std::memcpy(poseFrom_, from, sizeof(from));
  poseCom_ = com;
  poseKnown_ = true;
  return pose_;
}

namespace {

// Field warnings given once per bad value (cleared when the value is good again).
enum : uint32_t {
  kWarnMass = 1u << 0,
  kWarnDrag = 1u << 1,
  kWarnAngularDrag = 1u << 2,
  kWarnMaxAngular = 1u << 3,
  kWarnCom = 1u << 4,
};

template <class... A>
void WarnOnce(Log& log, uint32_t& flags, uint32_t bit, fmt::format_string<A...> f, A&&... a) {
  if (flags & bit) return;
  flags |= bit;
  log.Warn(f, std::forward<A>(a)...);
}

}  // namespace

// ---------------------------------------------------------------- bodies

Vec3 World::LinearFactor(const BodyRec& b) const {
  // A mask to multiply by: with Y frozen it is (1, 0, 1), and a velocity of (2, 3, 4) becomes (2,
  // 0, 4).
  return Vec3(b.constraints & kFreezePositionX ? 0 : 1, b.constraints & kFreezePositionY ? 0 : 1,
              b.constraints & kFreezePositionZ ? 0 : 1);
}
Vec3 World::AngularFactor(const BodyRec& b) const {
  return Vec3(b.constraints & kFreezeRotationX ? 0 : 1, b.constraints & kFreezeRotationY ? 0 : 1,
              b.constraints & kFreezeRotationZ ? 0 : 1);
}

void World::ApplyVelocityChange(BodyRec& b, const Vec3& dv) {
  btRigidBody& body = *b.body;
  // Bullet applies its linear factor to forces and impulses but not to a velocity set directly, so
  // frozen axes are masked here.
  body.setLinearVelocity(body.getLinearVelocity() + ToBt(dv * LinearFactor(b)));
}
void World::ApplyAngularVelocityChange(BodyRec& b, const Vec3& dw) {
  btRigidBody& body = *b.body;
  body.setAngularVelocity(body.getAngularVelocity() + ToBt(dw * AngularFactor(b)));
}

void World::SyncBodyFields(BodyRec& b) {
  // Compares the component's public fields with the values last applied and passes on what
  // changed. The kinematic switch comes first because the gravity and constraint steps below
  // depend on it. A bad value leaves the last good one in force, except a mass of 0 or less, which
  // is clamped.
  Rigidbody& rb = *b.rb;
  auto where = [&rb] { return rb.gameObject().Path(); };
  if (rb.isKinematic != b.kinematic) {
    // Meshes collide as their box under dynamic bodies only: the collider pass looks at them again.
    for (ColliderRec* r : b.attached) QueueCollider(*r);
    if (b.body->isInWorld()) ApplyKinematic(b);
  }
  b.kinematic = rb.isKinematic;

  double m = rb.mass;
  if (!std::isfinite(m)) {
    // The bit is tested here as well as inside WarnOnce because arguments are evaluated before the
    // call: otherwise the object's path would be built on every sync while the value stays bad.
    if (!(b.warnedFields & kWarnMass))
      WarnOnce(log, b.warnedFields, kWarnMass, "rigid body '{}' has a non-finite mass; kept {}", where(),
               b.mass);
  } else {
    if (m <= 0) {
      if (!(b.warnedFields & kWarnMass))
        WarnOnce(log, b.warnedFields, kWarnMass, "rigid body '{}' has mass {}; clamped to 1e-7", where(), m);
      m = 1e-7;
    } else {
      b.warnedFields &= ~kWarnMass;
    }
    if (m != b.mass) {
      b.mass = m;
      if (b.body->isInWorld()) UpdateMass(b);
    }
  }
  // Takes a finite value of 0 or more, else keeps the one in force: a drag of -1 after 0.5 leaves
  // 0.5. The warning bit is cleared by the next good value, so a later bad one is reported again.
  auto nonNegative = [&](double v, double& applied, uint32_t bit, const char* name) {
    if (!std::isfinite(v) || v < 0) {
      if (!(b.warnedFields & bit))
        WarnOnce(log, b.warnedFields, bit, "rigid body '{}' has {} {}; kept {}", where(), name, v, applied);
    } else {
      b.warnedFields &= ~bit;
      applied = v;
    }
  };
  nonNegative(rb.drag, b.drag, kWarnDrag, "drag");
  nonNegative(rb.angularDrag, b.angularDrag, kWarnAngularDrag, "angular drag");
  nonNegative(rb.maxAngularVelocity, b.maxAngular, kWarnMaxAngular, "max angular velocity");

  if (rb.useGravity != b.gravity) {
    b.gravity = rb.useGravity;
    b.body->setGravity(b.gravity && !b.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
    // A sleeping body is not integrated, so without this one at rest would not start to fall when
    // its gravity is switched on.
    if (b.Dynamic()) b.body->activate(true);
  }
  if (rb.constraints != b.constraints) {
    b.constraints = rb.constraints;
    b.body->setLinearFactor(ToBt(LinearFactor(b)));
    b.body->setAngularFactor(ToBt(AngularFactor(b)));
    // The factors only filter what is applied later, so speed already present on a newly frozen
    // axis is removed here: freezing X turns (3, -1, 0) into (0, -1, 0).
    if (b.Dynamic()) {
      b.body->setLinearVelocity(b.body->getLinearVelocity() * ToBt(LinearFactor(b)));
      b.body->setAngularVelocity(b.body->getAngularVelocity() * ToBt(AngularFactor(b)));
    }
  }
  if (rb.collisionDetection != b.ccd) {
    b.ccd = rb.collisionDetection;
    UpdateCcd(b);
  }
  // A centre set by script wins over the one worked out from the colliders. Setting and resetting
  // it only store the choice; this is where Bullet's body follows.
  Vec3 com = rb.comSet_ ? rb.com_ : b.autoCom;
  if (!Finite(com)) {
    if (!(b.warnedFields & kWarnCom))
      WarnOnce(log, b.warnedFields, kWarnCom,
               "rigid body '{}' has a non-finite centre of mass; kept the last", where());
  } else {
    b.warnedFields &= ~kWarnCom;
    if (com != b.com && b.body->isInWorld()) ApplyCom(b, com, false);
  }
}

void World::ApplyKinematic(BodyRec& b) {
  // Set before UpdateMass, which chooses mass, flags and gravity by it.
  b.kinematic = b.rb->isKinematic;
  btRigidBody& body = *b.body;
  const bool inWorld = body.isInWorld();
  // The body leaves the world while its mass and flags change and is added again afterwards, so
  // the world sorts it by its new kind and builds its pairs afresh.
  if (inWorld) dyn_->removeRigidBody(&body);
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  // Bullet derives a kinematic body's velocity from its interpolation transform and its current
  // one. Making them equal keeps the switch from looking like a movement.
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  UpdateMass(b);
  // A kinematic body must not fall asleep. The forcing call is needed on the way back, since the
  // plain setter does not leave DISABLE_DEACTIVATION.
  body.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  body.setDeactivationTime(0);
  b.kinematicTargetSet = false;
  if (inWorld) dyn_->addRigidBody(&body, 1, -1);
  // Meshes change places: standalone under a kinematic body, a box in the compound otherwise.
  for (ColliderRec* r : std::vector<ColliderRec*>(b.attached))
    if (r->collider->kind() == ColliderKind::Mesh) MarkHome(*r);
  b.shapeDirty = true;
  structureDirty_ = true;
}

void World::UpdateMass(BodyRec& b) {
  btRigidBody& body = *b.body;
  // Mass, inertia, flags, gravity and factors are set together because they depend on the
  // kinematic state or the number of child shapes. Call it again when either changes.
  const int n = b.compound->getNumChildShapes();
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
  } else {
    const auto m = static_cast<btScalar>(b.mass);
    btVector3 inertia(0, 0, 0);
    if (n == 0) {
      // With no shape to measure, the inertia is made up from the mass, so torques still turn the
      // body at a finite rate: mass 10 gives 1 about each axis.
      inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
    } else if (n == 1 && std::abs(b.compound->getChildTransform(0).getRotation().w()) > 1 - 1e-6f) {
      b.compound->getChildShape(0)->calculateLocalInertia(m, inertia);
    } else {
      // The inertia of the children's bounding box about the centre of mass.
      b.compound->calculateLocalInertia(m, inertia);
    }
    // Written as "not greater than 0" so that NaN is caught too. Bullet takes an inertia of 0 as
    // infinite, and the body would never turn about that axis.
    for (int i = 0; i < 3; ++i)
      if (!(inertia[i] > 0) || !std::isfinite(inertia[i])) inertia[i] = 1e-6f * std::max(m, 1e-6f);
    body.setMassProps(m, inertia);
  }
  // Read after setMassProps, which marks a body of mass 0 as static. The three flags are cleared
  // and rebuilt, so a kinematic body ends up kinematic only, and a body without shapes gives no
  // contact response.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (n == 0) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  body.updateInertiaTensor();
  // Bullet keeps gravity as a force, mass times acceleration, so the mass has to be in place
  // first.
  body.setGravity(b.gravity && !b.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
  body.setLinearFactor(ToBt(LinearFactor(b)));
  body.setAngularFactor(ToBt(AngularFactor(b)));
}

void World::UpdateCcd(BodyRec& b) {
  // Bullet's own sweeps stay off for every body: continuous detection is ours (continuous.cpp).
  btRigidBody& body = *b.body;
  body.setCcdMotionThreshold(0);
  body.setCcdSweptSphereRadius(0);
  // Zero stands for no sweep, and stays for bodies in other detection modes or without a shape.
  b.ccdThreshold = b.ccdRadius = 0;
  if (b.ccd != CollisionDetection::Continuous || b.compound->getNumChildShapes() == 0) return;
  btVector3 mn, mx;
  b.compound->getAabb(btTransform::getIdentity(), mn, mx);
  btVector3 half = (mx - mn) * 0.5f;
  // Half the shortest side of the box around the shapes, with a floor so that a flat shape keeps a
  // usable radius. A box of 2 by 1 by 0.4 gives 0.2, hence a threshold of 0.1 and a radius of
  // 0.18.
  btScalar inner = std::max(std::min({half.x(), half.y(), half.z()}), btScalar(1e-3));
  // Swept when it moves more than half its smallest size in a step, by a sphere a little smaller
  // than that size: where the sphere first touches, the shape itself reaches into what it met, so
  // the next detection finds the contact.
  b.ccdThreshold = inner * 0.5f;
  b.ccdRadius = inner * 0.9f;
}

void World::ApplyCom(BodyRec& b, const Vec3& com, bool force) {
  // RebuildBody forces the work even for an unchanged centre, because new children still have to
  // be placed relative to it.
  if (!force && com == b.com) return;
  btRigidBody& body = *b.body;
  // Taken before b.com changes, as ObjectPose uses the old centre. From here on the object's pose
  // stays fixed while the body's origin and the child shapes shift around it.
  Pose obj = b.ObjectPose();
  if (b.Dynamic()) {
    // The velocity of the new centre, so the motion goes on unchanged.
    Vec3 w = FromBt(body.getAngularVelocity());
    // A point at offset d from the old centre moves with v + w x d. Spinning at (0, 2, 0), a shift
    // of (1, 0, 0) adds (0, 0, -2) to the velocity.
    Vec3 delta = math::Rotate(obj.q, com - b.com);
    body.setLinearVelocity(body.getLinearVelocity() + ToBt(math::Cross(w, delta)));
  }
  b.com = com;
  btCompoundShape& cs = *b.compound;
  for (int i = 0; i < cs.getNumChildShapes(); ++i) {
    const auto* r = static_cast<const ColliderRec*>(cs.getChildShape(i)->getUserPointer());
    // The last argument puts off recomputing the compound's bounds, which is done once after the
    // loop.
    if (r) cs.updateChildTransform(i, ToBt(Pose{r->local.p - com, r->local.q}), false);
  }
  cs.recalculateLocalAabb();
  btTransform tr = ToBt(Pose{obj.Apply(com), obj.q});
  // For a kinematic body setCenterOfMassTransform would keep the old transform for interpolation,
  // and Bullet would read the shift of the centre as speed. Both transforms are therefore written
  // directly.
  if (b.kinematic) {
    body.setWorldTransform(tr);
    body.setInterpolationWorldTransform(tr);
  } else {
    body.setCenterOfMassTransform(tr);
  }
  b.lastWritten = body.getWorldTransform();
  UpdateBodyShape(b);
  if (body.isInWorld()) dyn_->updateSingleAabb(&body);
}

void World::UpdateBodyShape(BodyRec& b) {
  btCompoundShape& cs = *b.compound;
  bool single = false;
  if (cs.getNumChildShapes() == 1) {
    const btTransform& t = cs.getChildTransform(0);
    // A lone child that sits unturned on the centre of mass can stand in for the compound. A
    // single collider at (0, 1, 0) with an automatic centre of (0, 1, 0) lands on the origin and
    // qualifies; a centre set elsewhere brings the compound back.
    single = t.getOrigin().length2() < 1e-12f && std::abs(t.getRotation().w()) >= 1.0f - 1e-7f;
  }
  btCollisionShape* want = single ? cs.getChildShape(0) : &cs;
  b.singleShape = single;
  btRigidBody& body = *b.body;
  if (body.getCollisionShape() == want) return;
  body.setCollisionShape(want);
  if (body.isInWorld()) {
    dyn_->updateSingleAabb(&body);
    RefreshProxy(&body);
  }
}

void World::RebuildBody(BodyRec& b) {
  // Run after the set of child shapes has changed. The order matters: the centre is worked out
  // first, ApplyCom places the children about it, and only then are inertia and sweep radius
  // measured from them.
  b.shapeDirty = false;
  btCompoundShape& cs = *b.compound;
  cs.recalculateLocalAabb();
  // The volume-weighted centre of the solid colliders.
  Vec3 sum(0, 0, 0);
  double total = 0;
  for (int i = 0; i < cs.getNumChildShapes(); ++i) {
    const auto* r = static_cast<const ColliderRec*>(cs.getChildShape(i)->getUserPointer());
    if (!r) continue;
    const Geometry& g = r->geom;
    // Boxes use their half extents; the rest use a sphere plus a cylinder, which with a half
    // height of 0 is just the sphere.
    double v = 0;
    if (g.kind == ColliderKind::Box)
      v = 8 * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
    else
      v = 4.0 / 3.0 * kPi * g.radius * g.radius * g.radius + kPi * g.radius * g.radius * 2 * g.halfHeight;
    // The floor keeps flat colliders in the average and the total above 0.
    v = std::max(v, 1e-12);
    sum += r->local.p * v;
    total += v;
  }
  // Volumes of 1 at x = 0 and 3 at x = 4 give a centre at x = 3. Without colliders it is the
  // object's origin.
  b.autoCom = total > 0 ? sum / total : Vec3(0, 0, 0);
  Vec3 com = b.rb->comSet_ && Finite(b.rb->com_) ? b.rb->com_ : b.autoCom;
  ApplyCom(b, com, true);
  UpdateMass(b);
  UpdateCcd(b);
  btRigidBody& body = *b.body;
  if (body.isInWorld()) {
    dyn_->updateSingleAabb(&body);
    RefreshProxy(&body);  // its layers or its emptiness may have changed what it pairs with
    if (b.Dynamic()) body.activate(true);
    btVector3 mn, mx;
    body.getAabb(mn, mx);
    WakeAround(mn, mx);
  }
}

void World::SetBodyPose(BodyRec& b, const Pose& objectPose, bool keepInterpolation) {
  btRigidBody& body = *b.body;
  btTransform tr = ToBt(Pose{objectPose.Apply(b.com), objectPose.q});
  if (b.kinematic) {
    body.setWorldTransform(tr);
    // Keeping the old interpolation transform lets Bullet turn the move into a velocity;
    // overwriting it makes the move a jump without speed.
    if (!keepInterpolation) body.setInterpolationWorldTransform(tr);
  } else {
    body.setCenterOfMassTransform(tr);
    body.activate(true);
  }
  // Bullet's step puts every active body in the broadphase again: until then only queries (and
  // bodies put to sleep meanwhile) need the new place, so it is given on demand. Walking bodies are
  // teleported every step (their turn), and each placement can move them in the broadphase tree.
  if (body.isInWorld() && !b.aabbStale) {
    b.aabbStale = true;
    staleAabbs_.push_back(&b);
  }
}

void World::PlaceStaleAabbs(bool inactiveOnly) {
  if (staleAabbs_.empty()) return;
  for (BodyRec* b : staleAabbs_) {
    if (b->dead || !b->aabbStale) continue;
    btRigidBody& body = *b->body;
    if (inactiveOnly && body.isActive()) continue;
    b->aabbStale = false;
    if (body.isInWorld()) dyn_->updateSingleAabb(&body);
  }
  // After a pass over inactive bodies the active ones are still waiting, so the list is kept.
  // Bodies already placed have their flag cleared and are skipped by the full pass, even if listed
  // twice.
  if (!inactiveOnly) staleAabbs_.clear();
}

void World::HoldRoll(BodyRec& b) {
  btRigidBody& body = *b.body;
  btTransform tr = body.getWorldTransform();
  Quat q = FromBt(tr.getRotation());
  Vec3 f = math::Rotate(q, kVecForward);
  Vec3 w = FromBt(body.getAngularVelocity());
  // Removes the part of the spin about the forward axis: with forward (0, 0, 1), a spin of (1, 2,
  // 3) becomes (1, 2, 0). This happens even when the pose needs no correction or forward is
  // vertical.
  w -= f * math::Dot(w, f);
  body.setAngularVelocity(ToBt(w));
  // The cross product of up and forward is the right axis a body without roll would have. Its
  // length shrinks to 0 as forward nears the vertical, and dividing by it would then be
  // meaningless.
  Vec3 level = math::Cross(kVecUp, f);
  double len = math::Magnitude(level);
  if (len < 1e-3) return;  // forward is vertical: no roll to speak of
  level /= len;
  Vec3 r = math::Rotate(q, kVecRight);
  if (math::Dot(r, level) < 0) level = -level;  // upside down: held upside down
  if (math::SqrMagnitude(r - level) < 1e-16) return;
  // Both vectors are perpendicular to forward and, after the flip, at most 90 degrees apart, so
  // the shortest turn between them is about forward. Heading and pitch are kept.
  Quat fixed = math::Normalized(math::FromToRotation(r, level) * q);
  tr.setRotation(ToBt(fixed));
  body.setCenterOfMassTransform(tr);
}

void World::ClampAngular(BodyRec& b) {
  btRigidBody& body = *b.body;
  btVector3 w = body.getAngularVelocity();
  double len = w.length();
  // Scaling keeps the axis of the spin: at a limit of 7, a spin of 14 is halved.
  if (len > b.maxAngular && len > 0) body.setAngularVelocity(w * static_cast<btScalar>(b.maxAngular / len));
}

}  // namespace physics_detail

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

// ================================================================ Rigidbody

Rigidbody::~Rigidbody() {
  if (physics_ && rec_) physics_->world_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (Physics* p = Physics::Of(engine())) p->world_->AddBody(*this);
}
void Rigidbody::OnDisable() {
  if (physics_ && rec_) physics_->world_->RemoveBody(*this);
}

void Rigidbody::Describe(ClassBuilder<Rigidbody>& c) {
  c.Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag);
  c.Field("useGravity", &Rigidbody::useGravity).Field("isKinematic", &Rigidbody::isKinematic);
  c.Field("constraints", &Rigidbody::constraints).Field("lockLocalRoll", &Rigidbody::lockLocalRoll);
  c.Field("collisionDetection", &Rigidbody::collisionDetection);
  c.Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
}

Vec3 Rigidbody::velocity() const {
  // Before the body has a record, the value last set is kept in the component and returned from
  // there.
  return rec_ ? FromBt(rec_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!physics_detail::Finite(v)) {
    log().Warn("rigid body '{}': velocity ({}, {}, {}) is not finite; ignored", gameObject().Path(), v.x, v.y,
               v.z);
    return;
  }
  if (!rec_) {
    velocity_ = v;
    return;
  }
  World& w = *rec_->world;
  // Fields changed by a script just before this call, such as isKinematic or constraints, must
  // count already. The record is tested again afterwards in case the sync has dropped it.
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  rec_->body->setLinearVelocity(ToBt(v * w.LinearFactor(*rec_)));
  // Setting a velocity of zero does not wake a sleeping body.
  if (math::SqrMagnitude(v) > 0) rec_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return rec_ ? FromBt(rec_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vec3& av) {
  if (!physics_detail::Finite(av)) {
    log().Warn("rigid body '{}': angular velocity is not finite; ignored", gameObject().Path());
    return;
  }
  if (!rec_) {
    angularVelocity_ = av;
    return;
  }
  World& w = *rec_->world;
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  rec_->body->setAngularVelocity(ToBt(av * w.AngularFactor(*rec_)));
  if (math::SqrMagnitude(av) > 0) rec_->body->activate(true);
}

Vec3 Rigidbody::position() const {
  // With a record this is the simulated pose, which may differ from the transform's.
  return rec_ ? rec_->ObjectPose().p : transform().position();
}
Quat Rigidbody::rotation() const {
  return rec_ ? rec_->ObjectPose().q : transform().rotation();
}

Vec3 Rigidbody::centerOfMass() const {
  if (comSet_) return com_;
  return rec_ ? rec_->autoCom : Vec3(0, 0, 0);
}
void Rigidbody::SetCenterOfMass(const Vec3& local) {
  if (!physics_detail::Finite(local)) {
    log().Warn("rigid body '{}': centre of mass is not finite; ignored", gameObject().Path());
    return;
  }
  // The getters report the new centre at once; the simulated body takes it over at its next field
  // sync.
  comSet_ = true;
  com_ = local;
}
void Rigidbody::ResetCenterOfMass() {
  comSet_ = false;
}
Vec3 Rigidbody::worldCenterOfMass() const {
  return position() + math::Rotate(rotation(), centerOfMass());
}

namespace {
bool BadForce(const Rigidbody& rb, const Vec3& f, const char* what) {
  // Returns true when the caller must drop the call. One NaN handed to Bullet would spread into
  // the velocity and then the pose.
  if (physics_detail::Finite(f)) return false;
  rb.log().Warn("rigid body '{}': {} is not finite; ignored", rb.gameObject().Path(), what);
  return true;
}
}  // namespace

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (BadForce(*this, force, "force") || !rec_) return;
  World& w = *rec_->world;
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  btRigidBody& body = *rec_->body;
  // Bullet divides forces and impulses by the mass, so the mode that should ignore mass multiplies
  // by it first. For mass 2 and a value of 10, Force accelerates by 5 per second squared and
  // Acceleration by 10, while Impulse adds 5 to the velocity at once and VelocityChange adds 10.
  switch (mode) {
    case ForceMode::Force:
      body.applyCentralForce(ToBt(force));
      break;
    case ForceMode::Acceleration:
      body.applyCentralForce(ToBt(force * rec_->mass));
      break;
    case ForceMode::Impulse:
      body.applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      w.ApplyVelocityChange(*rec_, force);
      break;
  }
  if (math::SqrMagnitude(force) > 0) body.activate(true);
}

void Rigidbody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  if (BadForce(*this, localForce, "force")) return;
  AddForce(math::Rotate(rotation(), localForce), mode);
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (BadForce(*this, torque, "torque") || !rec_) return;
  World& w = *rec_->world;
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  btRigidBody& body = *rec_->body;
  switch (mode) {
    case ForceMode::Force:
      body.applyTorque(ToBt(torque));
      break;
    case ForceMode::Acceleration:
      // Gathered in the record rather than handed to Bullet, whose torque would be divided by the
      // inertia. Several calls add up.
      rec_->angularAccel += torque;
      break;
    case ForceMode::Impulse:
      body.applyTorqueImpulse(ToBt(torque));
      break;
    case ForceMode::VelocityChange:
      w.ApplyAngularVelocityChange(*rec_, torque);
      break;
  }
  if (math::SqrMagnitude(torque) > 0) body.activate(true);
}

void Rigidbody::AddRelativeTorque(const Vec3& localTorque, ForceMode mode) {
  if (BadForce(*this, localTorque, "torque")) return;
  AddTorque(math::Rotate(rotation(), localTorque), mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  if (BadForce(*this, force, "force") || BadForce(*this, worldPoint, "force position") || !rec_) return;
  World& w = *rec_->world;
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  btRigidBody& body = *rec_->body;
  // The lever arm, from the centre of mass in world axes, not from the object's origin. A force
  // whose line misses the centre also spins the body.
  btVector3 rel = ToBt(worldPoint - FromBt(body.getCenterOfMassPosition()));
  switch (mode) {
    case ForceMode::Force:
      body.applyForce(ToBt(force), rel);
      break;
    case ForceMode::Acceleration:
      body.applyForce(ToBt(force * rec_->mass), rel);
      break;
    case ForceMode::Impulse:
      body.applyImpulse(ToBt(force), rel);
      break;
    case ForceMode::VelocityChange:
      // Multiplying by the mass makes the centre's velocity change by exactly the given amount,
      // while the offset still adds spin.
      body.applyImpulse(ToBt(force * rec_->mass), rel);
      break;
  }
  if (math::SqrMagnitude(force) > 0) body.activate(true);
}

void Rigidbody::AddExplosionForce(double force, const Vec3& centre, double radius, double upwardsModifier,
                                  ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !physics_detail::Finite(centre)) {
    log().Warn("rigid body '{}': explosion with a non-finite value; ignored", gameObject().Path());
    return;
  }
  if (!rec_) return;
  World& w = *rec_->world;
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  bool found = false;
  // Distance is measured to the nearest point of the body, so a large body is hit when its edge is
  // in range though its centre is not.
  Vec3 at = w.NearestPointOnBody(*rec_, centre, found);
  if (!found) at = FromBt(rec_->body->getCenterOfMassPosition());
  const double d = math::Distance(centre, at);
  double scale = 1;
  // The strength falls off in a straight line: radius 10 and distance 4 leave 0.6 of the force. A
  // radius of 0 or less means full strength at any distance.
  if (radius > 0) {
    if (d > radius) return;
    scale = 1 - d / radius;
  }
  Vec3 dir = kVecUp;  // a centre inside the body pushes straight up
  if (d > 1e-9) {
    // Lowering the apparent origin tilts the push upwards without changing the strength, which
    // still uses the real distance. A point at (3, 0, 0) from the centre with a modifier of 4 is
    // pushed along (0.6, 0.8, 0).
    Vec3 from = centre - kVecUp * upwardsModifier;
    Vec3 away = at - from;
    double len = math::Magnitude(away);
    if (len > 1e-12) dir = away / len;
  }
  AddForceAtPosition(dir * (force * scale), at, mode);
}

void Rigidbody::MovePosition(const Vec3& p) {
  if (BadForce(*this, p, "move position")) return;
  if (!rec_) {
    transform().SetPosition(p);
    return;
  }
  // Only the target is noted, and a later call replaces it; position() does not change here.
  // Without a record the transform jumps at once.
  rec_->movePos = true;
  rec_->movePosTarget = p;
}

void Rigidbody::MoveRotation(const Quat& q) {
  // A quaternion this close to zero has no direction left to normalise.
  if (!physics_detail::Finite(q) || glm::dot(q, q) < 1e-12) {
    log().Warn("rigid body '{}': move rotation is not a usable rotation; ignored", gameObject().Path());
    return;
  }
  if (!rec_) {
    transform().SetRotation(math::Normalized(q));
    return;
  }
  rec_->moveRot = true;
  rec_->moveRotTarget = math::Normalized(q);
}

void Rigidbody::Sleep() {
  // Kinematic bodies are held in DISABLE_DEACTIVATION by ApplyKinematic, and sleeping would undo
  // that.
  if (!rec_ || rec_->kinematic) return;
  btRigidBody& body = *rec_->body;
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.forceActivationState(ISLAND_SLEEPING);
}
void Rigidbody::WakeUp() {
  if (rec_ && !rec_->kinematic) rec_->body->activate(true);
}
bool Rigidbody::IsSleeping() const {
  return rec_ && !rec_->kinematic && rec_->body->getActivationState() == ISLAND_SLEEPING;
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
  // Without a record only the stored linear velocity is known to this call; the stored spin is
  // left out.
  if (!rec_) return velocity_;
  const btRigidBody& body = *rec_->body;
  Vec3 rel = worldPoint - FromBt(body.getCenterOfMassPosition());
  // For a spin of (0, 2, 0) and a point 3 along x from the centre of mass, the spin contributes
  // (0, 0, -6).
  return FromBt(body.getLinearVelocity()) + math::Cross(FromBt(body.getAngularVelocity()), rel);
}

}  // namespace lw
