// Rigid bodies, colliders, the step and contact notices on Bullet. Queries and shape geometry
// are in queries.cpp; the records are described in physics_internal.h.

#include "platform/physics/physics.h"

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw {
namespace physics_detail {

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// The numbers are compared by their bits, so an unchanged NaN equals itself and does not cause a
// new placement every step. The other side of this is that 0.0 and -0.0 count as different.
bool Inputs::operator==(const Inputs& o) const {
  return std::memcmp(v.data(), o.v.data(), sizeof(double) * v.size()) == 0 && mesh == o.mesh &&
         flags == o.flags;
}

// Bullet's origin is the centre of mass, so the object's position is that origin minus the turned
// com: with com (0, 1, 0), no rotation and a Bullet origin at (0, 5, 0) the object is at (0, 4,
// 0). The result is cached and reused while both the transform and com stay the same.
const Pose& BodyRec::ObjectPose() const {
  const btTransform& t = body->getWorldTransform();
  btScalar from[12];
  // The floats are copied one by one because Bullet's vectors carry a fourth, padding component,
  // which would make a byte comparison of whole transforms unreliable.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) from[3 * r + c] = t.getBasis()[r][c];
  for (int c = 0; c < 3; ++c) from[9 + c] = t.getOrigin()[c];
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
  // The bit stays set until the caller clears it, which SyncBodyFields does when the field is good
  // again.
  if (flags & bit) return;
  flags |= bit;
  log.Warn(f, std::forward<A>(a)...);
}

// The position tolerance is squared, so 1e-14 means 1e-7 units. The dot product of unit
// quaternions is the cosine of half the angle between them, and its sign is dropped since q and -q
// are the same rotation; the limit comes to about 3e-6 radians.
bool SamePose(const Pose& a, const Pose& b) {
  double dq = std::abs(glm::dot(a.q, b.q));
  return math::SqrMagnitude(a.p - b.p) < 1e-14 && dq > 1.0 - 1e-12;
}

// Per-child layer filter inside compound bodies: Bullet asks before it tests a child of a
// compound against another shape. Shapes that are not ours always collide.
bool ChildShapesCollide(const btCollisionShape* s0, const btCollisionShape* s1) {
  const auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
  const auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
  if (!a || !b || a->world != b->world) return true;
  return !a->world->LayersIgnored(a->layer, b->layer);
}

class OverlapFilter final : public btOverlapFilterCallback {
 public:
  explicit OverlapFilter(World& w) : w_(w) {}
  // With this callback set, Bullet asks it instead of comparing collision groups and masks, which
  // is why objects are added with the catch-all group 1 and mask -1. An object without an owner
  // record pairs with nothing.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectOwner* a = OwnerOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjectOwner* b = OwnerOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return a && b && w_.ObjectsMayTouch(*a, *b);
  }

 private:
  World& w_;
};

// Bullet's tree walk calls Process for each leaf whose box meets the query volume. The results are
// appended to the caller's vector, so the caller clears it first.
struct LeafCollector final : btDbvt::ICollide {
  std::vector<btCollisionObject*>* out = nullptr;
  void Process(const btDbvtNode* leaf) override {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
  }
};

const char* KindName(ColliderKind k) {
  switch (k) {
    case ColliderKind::Box:
      return "box";
    case ColliderKind::Sphere:
      return "sphere";
    case ColliderKind::Capsule:
      return "capsule";
    case ColliderKind::Mesh:
      return "mesh";
  }
  return "collider";
}

double MaxAbs(const Vec3& v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

// Friction of 0 or more and bounciness in 0..1; a non-finite value counts as the default.
PhysicMaterial Sanitized(const PhysicMaterial& m) {
  PhysicMaterial out;
  if (std::isfinite(m.friction)) out.friction = std::max(0.0, m.friction);
  if (std::isfinite(m.bounciness)) out.bounciness = math::Clamp01(m.bounciness);
  return out;
}

}  // namespace

// ================================================================ the world

World::World(Engine& e, Physics& p) : engine(e), physics(p), log(e.log()) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  // Characters are capsules on boxes: that pair gets its closed form.
  capsuleBox_ = MakeCapsuleBoxCreateFunc(
      config_->getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE));
  // Bullet looks the algorithm up by the ordered pair of shape types, so both orders are
  // registered. The dispatcher keeps the raw pointer, so capsuleBox_ has to live as long as
  // collisions are dispatched.
  dispatcher_->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, capsuleBox_.get());
  dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, capsuleBox_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dyn_ = std::make_unique<DynamicsWorld>(*this, dispatcher_.get(), broadphase_.get(), solver_.get(),
                                         config_.get());
  filter_ = std::make_unique<OverlapFilter>(*this);
  // Set before the first object is added, because pairs are filtered as they form. The pair cache
  // keeps the raw pointer and filter_ owns the object.
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  dyn_->setGravity(ToBt(gravity));
  // Static colliders are many and rarely move: their bounds are updated when they do.
  dyn_->setForceUpdateAllAabbs(false);
  // These are globals of the Bullet library, shared by every world in the process.
  // ChildShapesCollide therefore finds its world through the collider records instead of a stored
  // pointer.
  gCompoundChildShapePairCallback = &ChildShapesCollide;
  gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
}

World::~World() {
  // Components can outlive the world. With both pointers cleared, their destructors and OnDisable
  // skip a world that is gone, and their getters fall back to the stored values.
  for (auto& c : colliders_)
    if (c && !c->dead) {
      c->collider->rec_ = nullptr;
      c->collider->physics_ = nullptr;
    }
  for (auto& b : bodies_)
    if (b && !b->dead) {
      b->rb->rec_ = nullptr;
      b->rb->physics_ = nullptr;
    }
  // Everything leaves the Bullet world before any object or shape is freed.
  for (int i = dyn_->getNumCollisionObjects() - 1; i >= 0; --i)
    dyn_->removeCollisionObject(dyn_->getCollisionObjectArray()[i]);
  dyn_.reset();
  colliders_.clear();
  bodies_.clear();
  deadColliders_.clear();
  deadBodies_.clear();
}

void World::SetGravity(const Vec3& g) {
  if (!Finite(g)) {
    log.Warn("physics gravity ({}, {}, {}) is not finite; kept", g.x, g.y, g.z);
    return;
  }
  gravity = g;
  dyn_->setGravity(ToBt(g));
  for (auto& b : bodies_)
    if (b && !b->dead) {
      // Bodies are created with BT_DISABLE_WORLD_GRAVITY, so the call on the world above does not
      // reach them and gravity has to be given to each. Dynamic ones are also woken, or a sleeping
      // body would stay at rest under the old gravity.
      b->body->setGravity(b->gravity && !b->kinematic ? ToBt(g) : btVector3(0, 0, 0));
      if (b->Dynamic()) b->body->activate(true);
    }
}

void World::IgnoreLayers(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    log.Warn("IgnoreLayerCollision({}, {}): layers are 0..31; ignored", a, b);
    return;
  }
  // Both rows are written together, so looking at row a alone tells whether the matrix changed.
  // Ignoring layers 2 and 5 sets bit 5 in row 2 and bit 2 in row 5.
  uint32_t before = ignoreRows_[a];
  if (ignore) {
    ignoreRows_[a] |= 1u << b;
    ignoreRows_[b] |= 1u << a;
  } else {
    ignoreRows_[a] &= ~(1u << b);
    ignoreRows_[b] &= ~(1u << a);
  }
  if (ignoreRows_[a] != before) {
    // Pairs that exist already are left as they are until the next Flush, which refreshes the
    // proxies so that the filter is asked again.
    matrixDirty_ = true;
    structureDirty_ = true;
  }
}

// Decides for whole broadphase objects and is therefore coarse: a compound body passes if one of
// its colliders could touch the other side. ChildShapesCollide and AfterDetection then filter by
// single collider.
bool World::ObjectsMayTouch(const ObjectOwner& a, const ObjectOwner& b) const {
  if (a.body && a.body == b.body) return false;
  const bool ta = a.collider && a.collider->trigger;
  const bool tb = b.collider && b.collider->trigger;
  if (ta && tb) return false;
  // Two colliders without a body are both part of the static world, so even a trigger among them
  // has nothing to report.
  if (!a.body && !b.body) return false;
  if (!ta && !tb) {
    // A solid pair needs a dynamic body's own object on at least one side. A standalone collider
    // does not count as dynamic even when it belongs to a body, since it is moved from its
    // transform and not by the solver.
    const bool da = a.body && !a.collider && a.body->Dynamic();
    const bool db = b.body && !b.collider && b.body->Dynamic();
    if (!da && !db) return false;
  }
  auto layers = [](const ObjectOwner& o) {
    if (o.collider) return LayerBit(o.collider->layer);
    uint32_t m = 0;
    // Standalone colliders of the body are left out because they have broadphase objects, and so
    // layers, of their own.
    for (const ColliderRec* r : o.body->attached)
      if (r->place == Place::Compound) m |= LayerBit(r->layer);
    return m;
  };
  const uint32_t la = layers(a), lb = layers(b);
  // A body whose compound is empty has no layer bits and pairs with nothing. RebuildBody refreshes
  // its proxy once colliders have arrived.
  if (!la || !lb) return false;
  // Collects the layers that at least one layer of a does not ignore. If a has colliders on layers
  // 1 and 3 and only layer 1 ignores layer 4, bit 4 is still set, and the pair is kept for the
  // collider on layer 3.
  uint32_t reach = 0;
  for (int l = 0; l < kLayerCount; ++l)
    if (la >> l & 1u) reach |= ~ignoreRows_[l];
  return (reach & lb) != 0;
}

// ---------------------------------------------------------------- registration

void World::AddBody(Rigidbody& rb) {
  if (rb.rec_) return;
  // The record decides which body counts, not the order of components: whichever was added first
  // holds rec_, and the newcomer stays without one.
  for (const auto& comp : rb.gameObject().components())
    if (auto* other = dynamic_cast<Rigidbody*>(comp.get()); other && other != &rb && other->rec_) {
      log.Warn("'{}' has a second rigid body; only the first is simulated", rb.gameObject().Path());
      return;
    }
  auto rec = std::make_unique<BodyRec>();
  BodyRec& b = *rec;
  b.world = this;
  b.rb = &rb;
  b.id = ++nextId_;
  b.owner = {this, &b, nullptr};
  // The compound starts empty. Colliders join it in the next Flush, and until then UpdateMass
  // gives the body a stand-by inertia and no contact response.
  b.compound = std::make_unique<btCompoundShape>(true, 0);
  b.kinematic = rb.isKinematic;
  b.gravity = rb.useGravity;
  b.constraints = rb.constraints;
  b.ccd = rb.collisionDetection;
  if (rb.comSet_ && Finite(rb.com_)) b.com = rb.com_;

  Transform& t = rb.transform();
  Pose pose{t.position(), t.rotation()};
  if (!Finite(pose.p) || !Finite(pose.q)) {
    log.Warn("rigid body '{}' starts at a non-finite pose; placed at the origin", rb.gameObject().Path());
    pose = Pose{};
  }
  // Mass 1 and this inertia are just values to construct with; UpdateMass below replaces them.
  btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, b.compound.get(), btVector3(0.1f, 0.1f, 0.1f));
  ci.m_linearSleepingThreshold = 0.1f;
  ci.m_angularSleepingThreshold = 0.1f;
  b.body = std::make_unique<btRigidBody>(ci);
  btRigidBody& body = *b.body;
  body.setUserPointer(&b.owner);
  body.setFlags(BT_DISABLE_WORLD_GRAVITY);  // gravity is per body (useGravity); no gyroscopic terms
  // The object's pose is carried over to the centre of mass, which is the origin Bullet works
  // with. ObjectPose does the reverse.
  btTransform tr = ToBt(Pose{pose.Apply(b.com), pose.q});
  body.setWorldTransform(tr);
  body.setInterpolationWorldTransform(tr);
  b.lastWritten = b.lastGood = tr;
  // The body is not in the Bullet world yet, so a changed mass is merely noted here and applied by
  // UpdateMass, and the centre of mass waits for RebuildBody.
  SyncBodyFields(b);  // mass and the rest, with their warnings
  UpdateMass(b);
  body.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  // The stored velocities were set while there was no record, or saved by RemoveBody, so a dynamic
  // body that is disabled and enabled again goes on moving as before.
  if (b.Dynamic()) {
    body.setLinearVelocity(ToBt(rb.velocity_ * LinearFactor(b)));
    body.setAngularVelocity(ToBt(rb.angularVelocity_ * AngularFactor(b)));
  }
  dyn_->addRigidBody(&body, 1, -1);
  rb.rec_ = &b;
  rb.physics_ = &physics;
  // The pose has just been read, so this change of the transform is already accounted for.
  t.hasChanged = false;
  bodies_.push_back(std::move(rec));
  // Colliders at or below it may belong to it now.
  for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(true))
    if (c->rec_) MarkHome(*c->rec_);
  b.shapeDirty = true;
  structureDirty_ = true;
}

void World::RemoveBody(Rigidbody& rb) {
  BodyRec* b = rb.rec_;
  if (!b) return;
  if (b->Dynamic()) {
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->body->getAngularVelocity());
  }
  dyn_->removeRigidBody(b->body.get());
  // A copy, because Unplace erases the collider from the very list this loop would walk.
  std::vector<ColliderRec*> attached = b->attached;
  for (ColliderRec* c : attached) {
    Unplace(*c);
    MarkHome(*c);  // to the next body above, or static
  }
  b->attached.clear();
  // The record is retired, not freed: queued events and pointer lists may still refer to it.
  // FreeGraveyard releases it when no notices are being delivered.
  b->dead = true;
  // Once rec_ is cleared, FindOwner passes over this component, so the colliders marked above find
  // the next body up the hierarchy or become static.
  rb.rec_ = nullptr;
  rb.physics_ = nullptr;
  // Moving the pointer out leaves an empty slot instead of shifting the later ones, so loops that
  // walk bodies_ by index stay valid. Compact removes the slots afterwards.
  for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it)
    if (it->get() == b) {
      deadBodies_.push_back(std::move(*it));
      compactBodies_ = true;
      break;
    }
  structureDirty_ = true;
}

void World::AddCollider(Collider& c) {
  if (c.rec_) return;
  auto rec = std::make_unique<ColliderRec>();
  ColliderRec& r = *rec;
  r.world = this;
  r.collider = &c;
  // Ids are unique in the process (a collider may outlive one physics subsystem and join the next)
  // and only their order matters: the order colliders were first enabled.
  static uint64_t nextColliderId = 0;
  // The id stays with the component, so disabling and enabling a collider does not change its
  // place in the order of notices.
  if (c.physicsId_ == 0) c.physicsId_ = ++nextColliderId;
  r.id = c.physicsId_;
  r.owner = {this, nullptr, &r};
  r.layer = c.gameObject().layer();
  r.trigger = c.isTrigger;
  c.rec_ = &r;
  c.physics_ = &physics;
  colliders_.push_back(std::move(rec));
  // The collider is registered here but gets its shape and place in the next Flush, where a batch
  // is handled in id order and each affected body is rebuilt once.
  MarkHome(r);
}

void World::RemoveCollider(Collider& c, bool notify) {
  ColliderRec* rec = c.rec_;
  if (!rec) return;
  // Both objects are noted now because Unplace clears rec->body, and the exit notices still need
  // to name the body's object.
  GameObject* thisObject = &c.gameObject();
  GameObject* thisBodyObject = rec->body ? &rec->body->rb->gameObject() : nullptr;
  // Its pairs end now.
  std::vector<std::pair<ColliderRec*, bool>> ended;
  for (const Touch& t : prev_)
    if (t.a == rec || t.b == rec) ended.emplace_back(t.a == rec ? t.b : t.a, t.trigger);
  // Taken out of prev_, the pair cannot be reported as ended a second time by AfterStep. Taken out
  // of touches_, contacts gathered in this step cannot bring it back as a new one.
  std::erase_if(prev_, [rec](const Touch& t) { return t.a == rec || t.b == rec; });
  std::erase_if(touches_, [rec](const Touch& t) { return t.a == rec || t.b == rec; });
  Unplace(*rec);
  rec->dead = true;
  rec->pendingHome = false;
  c.rec_ = nullptr;
  c.physics_ = nullptr;
  for (auto it = colliders_.rbegin(); it != colliders_.rend(); ++it)
    if (it->get() == rec) {
      deadColliders_.push_back(std::move(*it));
      compactColliders_ = true;
      break;
    }
  // Delivery comes last, when the lists are consistent again, because a listener may itself
  // disable or destroy objects and so come back into this method.
  if (notify)
    for (auto& [other, trigger] : ended) DeliverExitNow(*rec, *other, trigger, thisObject, thisBodyObject);
}

// Walks from the collider's own object up to the root, and the nearest registered body wins. A
// disabled body, or a second one on the same object, has no record and is passed over.
BodyRec* World::FindOwner(const Collider& c) const {
  for (const GameObject* o = &c.gameObject(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get());
          rb && rb->rec_ && !rb->rec_->dead && rb->rec_->world == this)
        return rb->rec_;
  return nullptr;
}

// Queues the collider for a fresh placement by Flush. The flag keeps it from being queued twice,
// however many changes ask for it in the meantime.
void World::MarkHome(ColliderRec& rec) {
  if (rec.dead) return;
  if (!rec.pendingHome) {
    rec.pendingHome = true;
    pendingHome_.push_back(&rec);
  }
  structureDirty_ = true;
}

// Brings the Bullet world in line with the queued changes. Placing comes before rebuilding: Home
// adds colliders to the compounds and marks the bodies, and then RebuildBody works out centre,
// mass and shape once per body, even if ten of its colliders changed.
void World::Flush() {
  if (!structureDirty_) return;
  // Cleared before the work, so a change queued while the work is going on raises it again and is
  // not lost.
  structureDirty_ = false;
  if (matrixDirty_) {
    // Pairs that formed (or were refused) under the old matrix are looked at again.
    matrixDirty_ = false;
    for (int i = 0; i < dyn_->getNumCollisionObjects(); ++i) RefreshProxy(dyn_->getCollisionObjectArray()[i]);
  }
  // Pending placements in id order, so the result never depends on the order of requests.
  std::sort(pendingHome_.begin(), pendingHome_.end(),
            [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
  // The queue is swapped into a local vector, so a collider marked during placement goes into a
  // fresh queue and not into the vector being walked.
  std::vector<ColliderRec*> pending;
  pending.swap(pendingHome_);
  for (ColliderRec* rec : pending)
    if (!rec->dead && rec->pendingHome) {
      rec->pendingHome = false;
      Home(*rec);
    }
  pending.clear();
  if (pendingHome_.empty()) pendingHome_.swap(pending);  // keep the capacity
  for (auto& b : bodies_)
    if (b && !b->dead && b->shapeDirty) RebuildBody(*b);
  Compact();
}

// Used by the setters between steps, so that a mass, constraint or kinematic flag changed just
// before a force is added already counts for that force.
void World::SyncNow(BodyRec& b) {
  Flush();
  if (!b.dead) SyncBodyFields(b);
}

// Loops that deliver notices or unload a scene walk these vectors by index. Closing the gaps
// meanwhile would shift elements under them, so it waits, and the flags stay set for a later call.
void World::Compact() {
  if (busy_) return;
  if (compactBodies_) {
    std::erase_if(bodies_, [](const std::unique_ptr<BodyRec>& p) { return !p; });
    compactBodies_ = false;
  }
  if (compactColliders_) {
    std::erase_if(colliders_, [](const std::unique_ptr<ColliderRec>& p) { return !p; });
    compactColliders_ = false;
  }
}

void World::FreeGraveyard() {
  if (busy_) return;
  if (deadBodies_.empty() && deadColliders_.empty()) return;
  // Raw pointers to dead records are dropped from the remaining lists before the records are
  // freed. prev_ and touches_ need no such pass, as RemoveCollider has already cleaned them.
  std::erase_if(pendingHome_, [](const ColliderRec* r) { return r->dead; });
  std::erase_if(staleAabbs_, [](const BodyRec* b) { return b->dead; });
  events_.clear();
  deadBodies_.clear();
  deadColliders_.clear();
  Compact();
}

// ---------------------------------------------------------------- placement

Inputs World::ReadInputs(const Collider& c, const BodyRec* owner) const {
  // A snapshot of the values the shape is built from. Home stores it in rec.applied, and
  // PreSyncColliders compares a new one with it each step, so a plain write to a component field
  // is noticed without a setter.
  Inputs in;
  switch (c.kind()) {
    case ColliderKind::Box: {
      const Vec3& s = static_cast<const BoxCollider&>(c).size;
      in.v[0] = s.x;
      in.v[1] = s.y;
      in.v[2] = s.z;
      break;
    }
    case ColliderKind::Sphere:
      in.v[0] = static_cast<const SphereCollider&>(c).radius;
      break;
    case ColliderKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      in.v[0] = cap.radius;
      in.v[1] = cap.height;
      in.v[2] = cap.direction;
      break;
    }
    case ColliderKind::Mesh:
      in.mesh = static_cast<const MeshCollider&>(c).mesh.get();
      break;
  }
  in.v[3] = c.center.x;
  in.v[4] = c.center.y;
  in.v[5] = c.center.z;
  Vec3 s = c.transform().lossyScale();
  in.v[6] = s.x;
  in.v[7] = s.y;
  in.v[8] = s.z;
  const bool meshAsBox = c.kind() == ColliderKind::Mesh && owner && owner->Dynamic();
  // The trigger bit and the mesh-as-box bit are included because either one changes how or where
  // the collider is placed. The second makes a mesh be rebuilt when its body turns from kinematic
  // to dynamic.
  in.flags = static_cast<uint32_t>(c.kind()) | (c.isTrigger ? 16u : 0u) | (meshAsBox ? 32u : 0u);
  return in;
}

// The pose the component asks for, which may be ahead of what Bullet holds. The centre goes
// through the full transform with its scale, whereas geomOffset is merely rotated, because it was
// measured on vertices that are already scaled. BuildShape has to run first, since it sets that
// offset.
Pose World::FieldShapePose(const ColliderRec& rec) const {
  const Transform& t = rec.collider->transform();
  Quat q = t.rotation();
  return {t.TransformPoint(rec.collider->center) + math::Rotate(q, rec.geomOffset), q};
}

// Turns the component's fields into a Bullet shape and a matching Geometry record. It returns
// false, with rec.shape left empty, when a mesh has no usable triangle. Bad numbers do not fail:
// they warn and keep the last good geometry.
bool World::BuildShape(ColliderRec& rec, BodyRec* owner) {
  Collider& c = *rec.collider;
  const std::string path = c.gameObject().Path();
  Vec3 scale = c.transform().lossyScale();
  if (!Finite(scale)) {
    log.Warn("{} collider '{}' has a non-finite scale; taken as 1", KindName(c.kind()), path);
    scale = Vec3(1, 1, 1);
  }
  scale = glm::abs(scale);
  Geometry g = rec.geom;  // a bad field keeps the last good value
  g.kind = c.kind();
  g.mesh = nullptr;
  rec.geomOffset = Vec3(0, 0, 0);
  // The collider must be unplaced by now, since a compound or a collision object would otherwise
  // keep a pointer to the freed shape. The shape goes before the mesh because a triangle shape
  // points into the mesh's arrays.
  rec.shape.reset();
  rec.mesh.reset();
  std::unique_ptr<btCollisionShape> shape;
  switch (c.kind()) {
    case ColliderKind::Box: {
      Vec3 size = static_cast<BoxCollider&>(c).size;
      if (!Finite(size))
        log.Warn("box collider '{}' has a non-finite size; kept the last good one", path);
      else
        g.halfExtents = glm::max(glm::abs(size) * scale * 0.5, Vec3(kMinHalfSize));
      // A size of (2, 1, 0) at scale (1, 2, 1) gives half extents of 1, 1 and kMinHalfSize, so a
      // flat box still has some thickness. After a bad size the box is built from the extents kept
      // in g.
      shape = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
      break;
    }
    case ColliderKind::Sphere: {
      double r = static_cast<SphereCollider&>(c).radius;
      if (!std::isfinite(r))
        log.Warn("sphere collider '{}' has a non-finite radius; kept the last good one", path);
      else
        g.radius = std::max(std::abs(r) * MaxAbs(scale), kMinHalfSize);
      shape = std::make_unique<btSphereShape>(static_cast<btScalar>(g.radius));
      break;
    }
    case ColliderKind::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      int axis = cap.direction;
      if (axis < 0 || axis > 2) {
        log.Warn("capsule collider '{}' has direction {}; taken as 1 (y)", path, axis);
        axis = 1;
      }
      if (!std::isfinite(cap.radius) || !std::isfinite(cap.height)) {
        log.Warn("capsule collider '{}' has a non-finite radius or height; kept the last good ones", path);
      } else {
        // The radius takes the larger scale of the two axes across the capsule, the height that of
        // its own axis. Along y with scale (1, 2, 3), radius 0.5 and height 4, the radius becomes
        // 1.5 and halfHeight 4 * 2 * 0.5 - 1.5 = 2.5.
        double across = axis == 0   ? std::max(scale.y, scale.z)
                        : axis == 1 ? std::max(scale.x, scale.z)
                                    : std::max(scale.x, scale.y);
        double along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
        g.radius = std::max(std::abs(cap.radius) * across, kMinHalfSize);
        g.halfHeight = std::max(0.0, std::abs(cap.height) * along * 0.5 - g.radius);
        g.axis = axis;
      }
      // A capsule no longer than its two caps is a sphere, so it gets a sphere shape. The recorded
      // kind stays Capsule, with a half height of 0.
      if (g.halfHeight < 1e-9) {
        g.halfHeight = 0;
        shape = std::make_unique<btSphereShape>(static_cast<btScalar>(g.radius));
      } else {
        // Bullet's capsule height is the distance between the centres of the caps and leaves the
        // caps out, hence twice halfHeight and not the field's height.
        auto r = static_cast<btScalar>(g.radius), h = static_cast<btScalar>(2 * g.halfHeight);
        if (g.axis == 0)
          shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (g.axis == 2)
          shape = std::make_unique<btCapsuleShapeZ>(r, h);
        else
          shape = std::make_unique<btCapsuleShape>(r, h);
      }
      break;
    }
    case ColliderKind::Mesh: {
      const auto& src = static_cast<MeshCollider&>(c).mesh;
      if (!src) {
        log.Warn("mesh collider '{}' has no mesh; it collides with nothing", path);
        return false;
      }
      Vec3 signedScale = c.transform().lossyScale();
      if (!Finite(signedScale)) signedScale = Vec3(1, 1, 1);
      // A mirroring scale turns the triangles over; swapping two corners keeps their front side.
      const bool mirrored = signedScale.x * signedScale.y * signedScale.z < 0;
      auto data = std::make_unique<MeshData>();
      const int nv = static_cast<int>(src->vertices.size());
      // Maps a source vertex to its index in the copied list, with -1 for one not copied yet. A
      // vertex shared by several triangles is stored once, and one used by no valid triangle is
      // left out.
      std::vector<int> remap(static_cast<size_t>(nv), -1);
      int dropped = 0;
      // Integer division ignores an incomplete last triangle: 7 indices give 2 triangles.
      const size_t ntri = src->indices.size() / 3;
      if (src->indices.size() % 3 != 0)
        log.Warn("mesh collider '{}': {} indices is not a multiple of 3; the rest is dropped", path,
                 src->indices.size());
      for (size_t t = 0; t < ntri; ++t) {
        int idx[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
          idx[k] = src->indices[3 * t + static_cast<size_t>(k)];
          // The range tests come first, so a bad index is not used to read the vertex array.
          if (idx[k] < 0 || idx[k] >= nv || !Finite(src->vertices[static_cast<size_t>(idx[k])])) ok = false;
        }
        if (!ok) {
          ++dropped;
          continue;
        }
        if (mirrored) std::swap(idx[1], idx[2]);
        for (int k = 0; k < 3; ++k) {
          int& m = remap[static_cast<size_t>(idx[k])];
          if (m < 0) {
            m = static_cast<int>(data->vertices.size());
            data->vertices.push_back(src->vertices[static_cast<size_t>(idx[k])] * signedScale);
          }
          data->indices.push_back(m);
        }
        // Dropped triangles shift the numbering, so the source number is kept beside each one: if
        // the second of three triangles is bad, the list is 0, 2.
        data->sourceTriangle.push_back(static_cast<int>(t));
      }
      if (dropped)
        log.Warn("mesh collider '{}': {} triangles with a bad index or vertex dropped", path, dropped);
      if (data->indices.empty()) {
        log.Warn("mesh collider '{}' has no valid triangle; it collides with nothing", path);
        return false;
      }
      // front() is valid here because a mesh without triangles has already returned above.
      data->aabbMin = data->aabbMax = data->vertices.front();
      for (const Vec3& v : data->vertices) {
        data->aabbMin = glm::min(data->aabbMin, v);
        data->aabbMax = glm::max(data->aabbMax, v);
        // Bullet's triangle array reads single-precision vertices with a stride of three floats,
        // so a float copy is kept beside the double one.
        data->floatVertices.push_back(static_cast<float>(v.x));
        data->floatVertices.push_back(static_cast<float>(v.y));
        data->floatVertices.push_back(static_cast<float>(v.z));
      }
      if (owner && owner->Dynamic()) {
        log.Warn(
            "mesh collider '{}' is under a dynamic body; mesh colliders are static, so it collides as its "
            "bounding box",
            path);
        g.kind = ColliderKind::Box;
        g.halfExtents = glm::max((data->aabbMax - data->aabbMin) * 0.5, Vec3(kMinHalfSize));
        // The mesh's bounds need not be centred on the object's origin. FieldShapePose adds this
        // offset to put the box where the mesh is.
        rec.geomOffset = (data->aabbMax + data->aabbMin) * 0.5;
        shape = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
        break;
      }
      // Bullet keeps pointers into these vectors and copies nothing, so they must not grow after
      // this, and data has to live as long as the shape. Moving the unique_ptr into rec.mesh
      // leaves the addresses as they are.
      data->array = std::make_unique<btTriangleIndexVertexArray>(
          data->triangleCount(), data->indices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(data->vertices.size()), data->floatVertices.data(),
          static_cast<int>(3 * sizeof(float)));
      shape = std::make_unique<btBvhTriangleMeshShape>(data->array.get(), true);
      rec.mesh = std::move(data);
      g.mesh = rec.mesh.get();
      break;
    }
  }
  // This pointer is the way back from a Bullet shape to its collider. Resolve, ChildShapesCollide,
  // ApplyCom, RebuildBody and the sweep rely on it.
  shape->setUserPointer(&rec);
  rec.shape = std::move(shape);
  rec.geom = g;
  return true;
}

// Places a collider from scratch: finds its body, reads the fields, builds the shape, then makes
// it a child of the body's compound or gives it a collision object of its own. If no shape can be
// built it stays at Place::None and belongs to no body.
void World::Home(ColliderRec& rec) {
  Collider& c = *rec.collider;
  BodyRec* owner = FindOwner(c);
  if (rec.place != Place::None) Unplace(rec);
  rec.trigger = c.isTrigger;
  rec.layer = c.gameObject().layer();
  rec.material = Sanitized(c.material);
  rec.applied = ReadInputs(c, owner);
  if (!BuildShape(rec, owner)) return;
  Pose pose = FieldShapePose(rec);
  if (!Finite(pose.p) || !Finite(pose.q)) {
    log.Warn("collider '{}' has a non-finite pose; placed at the origin until it has a good one",
             c.gameObject().Path());
    pose = Pose{};
  }
  // Triggers stand alone because contact response is switched off per object, not per child. A
  // mesh stands alone under a kinematic body, where it keeps its triangles; under a dynamic one it
  // arrives here as a box and can join the compound.
  const bool compound = owner && !rec.trigger && !(c.kind() == ColliderKind::Mesh && owner->kinematic);
  if (compound) {
    // Both poses are taken from the scene's transforms, so the local pose is right even when the
    // body's transform was changed and Bullet has not been told yet.
    const Transform& bt = owner->rb->transform();
    Pose bodyPose{bt.position(), bt.rotation()};
    if (!Finite(bodyPose.p) || !Finite(bodyPose.q)) bodyPose = owner->ObjectPose();
    rec.local = bodyPose.Inverse() * pose;
    // rec.local is relative to the object, the compound's child to the centre of mass: a collider
    // at (0, 2, 0) in a body whose com is (0, 0.5, 0) becomes a child at (0, 1.5, 0). Keeping
    // rec.local lets ApplyCom place the child again when the centre moves.
    owner->compound->addChildShape(ToBt(Pose{rec.local.p - owner->com, rec.local.q}), rec.shape.get());
    rec.place = Place::Compound;
    owner->shapeDirty = true;
    structureDirty_ = true;
  } else {
    if (!rec.object) rec.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *rec.object;
    o.setCollisionShape(rec.shape.get());
    o.setUserPointer(&rec.owner);
    int flags = owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Without contact response the overlap still yields contact points for AfterDetection, but the
    // solver pushes nothing.
    if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    o.setWorldTransform(ToBt(pose));
    o.setInterpolationWorldTransform(ToBt(pose));
    rec.lastPose = pose;
    rec.owner.body = owner;  // before it enters the broadphase: the pair filter reads it
    dyn_->addCollisionObject(&o, 1, -1);
    // Bullet skips a pair when both sides are inactive. A collider that follows a body therefore
    // stays active and is still tested against sleeping objects, while a static one may rest.
    o.forceActivationState(owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    rec.place = Place::Standalone;
    btVector3 mn, mx;
    rec.shape->getAabb(o.getWorldTransform(), mn, mx);
    // A sleeping body would not notice a new neighbour, so those near it are woken.
    WakeAround(mn, mx);
  }
  rec.owner.body = owner;
  rec.body = owner;
  // A record is in attached exactly while rec.body points to that body: this line adds it and
  // Unplace takes it out.
  if (owner) owner->attached.push_back(&rec);
}

// Undoes Home and leaves the collider without place or body; on an unplaced one it has no effect.
// It must run while rec.shape still exists, since Bullet may be holding a pointer to that shape.
void World::Unplace(ColliderRec& rec) {
  if (rec.place == Place::Compound && rec.body) {
    rec.body->compound->removeChildShape(rec.shape.get());
    // The body may use this very shape directly: it must not keep it once the shape goes.
    if (rec.body->body->getCollisionShape() == rec.shape.get()) UpdateBodyShape(*rec.body);
    rec.body->shapeDirty = true;
    structureDirty_ = true;
  } else if (rec.place == Place::Standalone && rec.object) {
    // The bounds are taken before the removal and used after it: whatever rested on this collider
    // has to wake once its support is gone.
    btVector3 mn, mx;
    rec.shape->getAabb(rec.object->getWorldTransform(), mn, mx);
    dyn_->removeCollisionObject(rec.object.get());
    WakeAround(mn, mx);
  }
  if (rec.body) std::erase(rec.body->attached, &rec);
  rec.place = Place::None;
  rec.body = nullptr;
  rec.owner.body = nullptr;
}

// Activates the dynamic bodies whose broadphase box meets the given box, grown by 0.05 on each
// side so that a body resting with a tiny gap is found too. Delayed boxes are placed first, or a
// teleported body would be looked for where it used to be.
void World::WakeAround(const btVector3& mn, const btVector3& mx) {
  PlaceStaleAabbs(false);
  // Kept between calls for its capacity. The tree walk fills it first and the bodies are activated
  // after the walk has ended.
  static thread_local std::vector<btCollisionObject*> found;
  found.clear();
  LeafCollector collect;
  collect.out = &found;
  const btDbvtVolume vol =
      btDbvtVolume::FromMM(mn - btVector3(0.05f, 0.05f, 0.05f), mx + btVector3(0.05f, 0.05f, 0.05f));
  // Bullet's broadphase keeps its objects in two trees, one for those that moved lately and one
  // for the rest, and a body may be in either.
  for (btDbvt& set : broadphase_->m_sets)
    if (set.m_root) set.collideTVNoStackAlloc(set.m_root, vol, nodeStack_, collect);
  for (btCollisionObject* o : found)
    if (btRigidBody* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
}

// The object gets a new broadphase proxy, so its old pairs go and the filter is asked anew. Bullet
// does not ask again by itself when a layer changes.
void World::RefreshProxy(btCollisionObject* o) {
  if (o && o->getBroadphaseHandle()) dyn_->refreshBroadphaseProxy(o);
}

// ---------------------------------------------------------------- bodies

Vec3 World::LinearFactor(const BodyRec& b) const {
  // Holds 1 for a free axis and 0 for a frozen one, and is multiplied into velocities in world
  // axes: freezing y alone gives (1, 0, 1).
  return Vec3(b.constraints & kFreezePositionX ? 0 : 1, b.constraints & kFreezePositionY ? 0 : 1,
              b.constraints & kFreezePositionZ ? 0 : 1);
}
Vec3 World::AngularFactor(const BodyRec& b) const {
  return Vec3(b.constraints & kFreezeRotationX ? 0 : 1, b.constraints & kFreezeRotationY ? 0 : 1,
              b.constraints & kFreezeRotationZ ? 0 : 1);
}

void World::ApplyVelocityChange(BodyRec& b, const Vec3& dv) {
  btRigidBody& body = *b.body;
  body.setLinearVelocity(body.getLinearVelocity() + ToBt(dv * LinearFactor(b)));
}
void World::ApplyAngularVelocityChange(BodyRec& b, const Vec3& dw) {
  btRigidBody& body = *b.body;
  body.setAngularVelocity(body.getAngularVelocity() + ToBt(dw * AngularFactor(b)));
}

// Carries the component's fields over to Bullet where they differ from the values last applied. A
// bad value keeps the last good one and warns once; a good value clears the warning bit, so a
// later bad one is reported again.
void World::SyncBodyFields(BodyRec& b) {
  Rigidbody& rb = *b.rb;
  auto where = [&rb] { return rb.gameObject().Path(); };
  // Handled first, because the parts below choose their action by whether the body is dynamic.
  if (rb.isKinematic != b.kinematic && b.body->isInWorld()) ApplyKinematic(b);
  b.kinematic = rb.isKinematic;

  double m = rb.mass;
  if (!std::isfinite(m)) {
    // WarnOnce tests the same bit, but its arguments are evaluated before the call. Testing here
    // spares building the object's path at each step while the value stays bad.
    if (!(b.warnedFields & kWarnMass))
      WarnOnce(log, b.warnedFields, kWarnMass, "rigid body '{}' has a non-finite mass; kept {}", where(),
               b.mass);
  } else {
    if (m <= 0) {
      if (!(b.warnedFields & kWarnMass))
        WarnOnce(log, b.warnedFields, kWarnMass, "rigid body '{}' has mass {}; clamped to 1e-7", where(), m);
      // Bullet takes a mass of 0 to mean a body that cannot move, so a tiny positive mass is used
      // instead.
      m = 1e-7;
    } else {
      b.warnedFields &= ~kWarnMass;
    }
    if (m != b.mass) {
      b.mass = m;
      if (b.body->isInWorld()) UpdateMass(b);
    }
  }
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
    if (b.Dynamic()) b.body->activate(true);
  }
  if (rb.constraints != b.constraints) {
    b.constraints = rb.constraints;
    b.body->setLinearFactor(ToBt(LinearFactor(b)));
    b.body->setAngularFactor(ToBt(AngularFactor(b)));
    if (b.Dynamic()) {
      // The factors in Bullet limit later impulses but leave the present velocity alone, so
      // movement along a newly frozen axis has to be removed here.
      b.body->setLinearVelocity(b.body->getLinearVelocity() * ToBt(LinearFactor(b)));
      b.body->setAngularVelocity(b.body->getAngularVelocity() * ToBt(AngularFactor(b)));
    }
  }
  if (rb.collisionDetection != b.ccd) {
    b.ccd = rb.collisionDetection;
    UpdateCcd(b);
  }
  // SetCenterOfMass and ResetCenterOfMass merely change the component, and the new centre is
  // picked up here. Before the body is in the world nothing is applied, and RebuildBody does it
  // later.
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
  b.kinematic = b.rb->isKinematic;
  btRigidBody& body = *b.body;
  const bool inWorld = body.isInWorld();
  // Taking the body out drops its pairs, and adding it again asks the filter under the new state.
  // That matters because ObjectsMayTouch depends on whether a body is dynamic.
  if (inWorld) dyn_->removeRigidBody(&body);
  // The body starts its new mode at rest. The interpolation state is reset as well, because Bullet
  // derives a kinematic body's velocity from it.
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  UpdateMass(b);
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

// Sets everything that depends on mass, kinematic state or the number of children. It runs again
// when one of these changes, and the order inside matters because setMassProps touches the flags
// set further down.
void World::UpdateMass(BodyRec& b) {
  btRigidBody& body = *b.body;
  const int n = b.compound->getNumChildShapes();
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
  } else {
    const auto m = static_cast<btScalar>(b.mass);
    btVector3 inertia(0, 0, 0);
    if (n == 0) {
      // Without children there is no shape to take an inertia from. A value in proportion to the
      // mass keeps torques working.
      inertia.setValue(0.1f * m, 0.1f * m, 0.1f * m);
    } else if (n == 1 && std::abs(b.compound->getChildTransform(0).getRotation().w()) > 1 - 1e-6f) {
      // A lone child that is not turned against the body lends its own inertia, which fits better
      // than that of a bounding box: a sphere of mass 5 and radius 1 gets 0.4 * 5 * 1 = 2 about
      // each axis.
      b.compound->getChildShape(0)->calculateLocalInertia(m, inertia);
    } else {
      // The inertia of the children's bounding box about the centre of mass.
      b.compound->calculateLocalInertia(m, inertia);
    }
    // Bullet reads an inertia of 0 as an axis that cannot turn. The negated comparison also
    // catches NaN.
    for (int i = 0; i < 3; ++i)
      if (!(inertia[i] > 0) || !std::isfinite(inertia[i])) inertia[i] = 1e-6f * std::max(m, 1e-6f);
    body.setMassProps(m, inertia);
  }
  // setMassProps marks a body of mass 0 as static, yet a kinematic body must carry the kinematic
  // flag instead. The three flags are therefore cleared and decided afresh.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (n == 0) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  body.updateInertiaTensor();
  // Bullet stores gravity as a force for the current mass, so it is given again after the mass has
  // been set.
  body.setGravity(b.gravity && !b.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
  body.setLinearFactor(ToBt(LinearFactor(b)));
  body.setAngularFactor(ToBt(AngularFactor(b)));
}

void World::UpdateCcd(BodyRec& b) {
  btRigidBody& body = *b.body;
  if (b.ccd != CollisionDetection::Continuous || b.compound->getNumChildShapes() == 0) {
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
    return;
  }
  btVector3 mn, mx;
  // Measured with the identity transform, so the size is that of the body in its own axes and does
  // not change as it turns.
  b.compound->getAabb(btTransform::getIdentity(), mn, mx);
  btVector3 half = (mx - mn) * 0.5f;
  // Half sizes of (0.5, 0.2, 0.3) give an inner size of 0.2, so a motion threshold of 0.1 and a
  // sphere radius of 0.18.
  btScalar inner = std::max(std::min({half.x(), half.y(), half.z()}), btScalar(1e-3));
  // Swept when it moves more than half its smallest size in a step.
  body.setCcdMotionThreshold(inner * 0.5f);
  body.setCcdSweptSphereRadius(inner * 0.9f);
}

// Moves the centre of mass inside the body while the object stays where it is: the children,
// Bullet's transform and the velocity are all expressed about the new centre. RebuildBody passes
// force because the children may have changed although the centre has not.
void World::ApplyCom(BodyRec& b, const Vec3& com, bool force) {
  if (!force && com == b.com) return;
  btRigidBody& body = *b.body;
  // Has to be read before b.com changes, since ObjectPose works back from Bullet's transform with
  // the old centre.
  Pose obj = b.ObjectPose();
  if (b.Dynamic()) {
    // The velocity of the new centre, so the motion goes on unchanged.
    Vec3 w = FromBt(body.getAngularVelocity());
    Vec3 delta = math::Rotate(obj.q, com - b.com);
    // A point at offset d from the old centre moves with v + w x d. With a spin of (0, 0, 2) and
    // the centre shifted by (1, 0, 0), the velocity gains (0, 2, 0).
    body.setLinearVelocity(body.getLinearVelocity() + ToBt(math::Cross(w, delta)));
  }
  b.com = com;
  btCompoundShape& cs = *b.compound;
  for (int i = 0; i < cs.getNumChildShapes(); ++i) {
    const auto* r = static_cast<const ColliderRec*>(cs.getChildShape(i)->getUserPointer());
    if (r) cs.updateChildTransform(i, ToBt(Pose{r->local.p - com, r->local.q}), false);
  }
  cs.recalculateLocalAabb();
  btTransform tr = ToBt(Pose{obj.Apply(com), obj.q});
  // On a kinematic body setCenterOfMassTransform would keep the old pose for interpolation, and
  // Bullet would take the shift for motion. Setting both poses gives it no such velocity.
  if (b.kinematic) {
    body.setWorldTransform(tr);
    body.setInterpolationWorldTransform(tr);
  } else {
    body.setCenterOfMassTransform(tr);
  }
  // PostStep compares with this value, so the shift of the centre alone does not count as movement
  // of the object.
  b.lastWritten = body.getWorldTransform();
  UpdateBodyShape(b);
  if (body.isInWorld()) dyn_->updateSingleAabb(&body);
}

// A body with a single child at its centre and not turned uses that child's shape directly, which
// spares Bullet the compound. So the body may hold a collider's shape, and Unplace has to swap it
// out before the shape is freed.
void World::UpdateBodyShape(BodyRec& b) {
  btCompoundShape& cs = *b.compound;
  bool single = false;
  if (cs.getNumChildShapes() == 1) {
    const btTransform& t = cs.getChildTransform(0);
    // The distance is squared, so 1e-12 allows an offset of 1e-6 units.
    single = t.getOrigin().length2() < 1e-12f && std::abs(t.getRotation().w()) >= 1.0f - 1e-7f;
  }
  btCollisionShape* want = single ? cs.getChildShape(0) : &cs;
  b.singleShape = single;
  btRigidBody& body = *b.body;
  if (body.getCollisionShape() == want) return;
  body.setCollisionShape(want);
  if (body.isInWorld()) {
    dyn_->updateSingleAabb(&body);
    // Bullet chooses a collision algorithm per pair by shape type and keeps it, so the pairs have
    // to form again after the shape was swapped.
    RefreshProxy(&body);
  }
}

// The order matters: the centre comes first, ApplyCom then shifts the children about it, and mass,
// inertia and sweep sizes are read from the shifted compound. The broadphase and the neighbours
// come last, when the new bounds are known.
void World::RebuildBody(BodyRec& b) {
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
    double v = 0;
    // A box of half extents 1 counts 8. For round shapes the sphere and the cylinder between the
    // caps add up: radius 1 and half height 1 give about 4.19 + 6.28 = 10.47.
    if (g.kind == ColliderKind::Box)
      v = 8 * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
    else
      v = 4.0 / 3.0 * kPi * g.radius * g.radius * g.radius + kPi * g.radius * g.radius * 2 * g.halfHeight;
    // Keeps the weight above 0, so the division below is safe from a zero total as soon as there
    // is one collider.
    v = std::max(v, 1e-12);
    sum += r->local.p * v;
    total += v;
  }
  // Volumes of 8 at x = 0 and 24 at x = 4 put the centre at x = 3. Without colliders it is the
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
    // Bullet derives a kinematic body's velocity from the difference between its interpolation
    // pose and its new pose. Setting both makes this a teleport without speed; leaving the first
    // alone makes it a movement that pushes what it meets.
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

// Gives Bullet the boxes that SetBodyPose left for later, which must happen before the trees are
// walked. With inactiveOnly the awake bodies are left to Bullet's own step, and the list is kept
// because Step still has to clear their flags.
void World::PlaceStaleAabbs(bool inactiveOnly) {
  if (staleAabbs_.empty()) return;
  for (BodyRec* b : staleAabbs_) {
    if (b->dead || !b->aabbStale) continue;
    btRigidBody& body = *b->body;
    if (inactiveOnly && body.isActive()) continue;
    b->aabbStale = false;
    if (body.isInWorld()) dyn_->updateSingleAabb(&body);
  }
  if (!inactiveOnly) staleAabbs_.clear();
}

// Keeps a body from rolling about its own forward axis: the spin about that axis is removed, then
// the body is turned about it until its right side is level.
void World::HoldRoll(BodyRec& b) {
  btRigidBody& body = *b.body;
  btTransform tr = body.getWorldTransform();
  Quat q = FromBt(tr.getRotation());
  Vec3 f = math::Rotate(q, kVecForward);
  Vec3 w = FromBt(body.getAngularVelocity());
  // Subtracts the part of the spin that lies along f: with f = (0, 0, 1) a spin of (1, 2, 3)
  // becomes (1, 2, 0).
  w -= f * math::Dot(w, f);
  body.setAngularVelocity(ToBt(w));
  // The cross product is both horizontal and square to forward, which is where the right axis lies
  // when there is no roll.
  Vec3 level = math::Cross(kVecUp, f);
  double len = math::Magnitude(level);
  if (len < 1e-3) return;  // forward is vertical: no roll to speak of
  level /= len;
  Vec3 r = math::Rotate(q, kVecRight);
  if (math::Dot(r, level) < 0) level = -level;  // upside down: held upside down
  // Already level within about 1e-8, so the transform is left as it is.
  if (math::SqrMagnitude(r - level) < 1e-16) return;
  // r and level are both square to forward, so the rotation between them is about the forward axis
  // and the body keeps its heading.
  Quat fixed = math::Normalized(math::FromToRotation(r, level) * q);
  tr.setRotation(ToBt(fixed));
  body.setCenterOfMassTransform(tr);
}

// Shortens the spin and keeps its axis: (0, 6, 8) has length 10 and with a limit of 5 becomes (0,
// 3, 4).
void World::ClampAngular(BodyRec& b) {
  btRigidBody& body = *b.body;
  btVector3 w = body.getAngularVelocity();
  double len = w.length();
  if (len > b.maxAngular && len > 0) body.setAngularVelocity(w * static_cast<btScalar>(b.maxAngular / len));
}

// ---------------------------------------------------------------- the step

void World::PreSyncColliders() {
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderRec* rec = colliders_[i].get();
    // A collider waiting for placement is skipped because Home will read its fields anew anyway.
    if (!rec || rec->dead || rec->pendingHome) continue;
    Collider& c = *rec->collider;
    // A changed shape input leads to a full placement in the Flush that follows this pass. The
    // cheaper updates below are for layer, material and pose.
    if (!(ReadInputs(c, rec->body) == rec->applied)) {
      MarkHome(*rec);
      continue;
    }
    rec->material = Sanitized(c.material);
    const int layer = c.gameObject().layer();
    // A new layer changes which pairs are allowed but not the shape, so a fresh proxy is enough.
    if (layer != rec->layer) {
      rec->layer = layer;
      if (rec->place == Place::Standalone) RefreshProxy(rec->object.get());
      if (rec->place == Place::Compound) RefreshProxy(rec->body->body.get());
    }
    if (rec->place == Place::None) continue;
    Transform& t = c.transform();
    const bool changed = t.hasChanged;
    if (changed) {
      // The flag is not cleared here, because a body on the same object reads it in PreSyncBodies.
      // Step clears it after both passes.
      toClear_.push_back(&t);
      // On its own body's object it still belongs to that body (an object has one simulated body);
      // anywhere else it may have been re-parented.
      const bool onOwnBody = rec->body && !rec->body->dead && &rec->body->rb->gameObject() == &c.gameObject();
      if (!onOwnBody && FindOwner(c) != rec->body) {
        MarkHome(*rec);
        continue;
      }
    }
    // Standalone colliders of a body follow it every step; static ones only when moved.
    if (rec->place == Place::Standalone && (rec->body || changed)) {
      Pose pose = FieldShapePose(*rec);
      if (!Finite(pose.p) || !Finite(pose.q) || SamePose(pose, rec->lastPose)) continue;
      btCollisionObject& o = *rec->object;
      btVector3 mn0, mx0, mn1, mx1;
      // The old bounds have to be taken before the transform is overwritten.
      if (!rec->body) rec->shape->getAabb(o.getWorldTransform(), mn0, mx0);
      o.setWorldTransform(ToBt(pose));
      o.setInterpolationWorldTransform(ToBt(pose));
      rec->lastPose = pose;
      dyn_->updateSingleAabb(&o);
      if (!rec->body) {
        // A static collider moved: bodies asleep where it was or where it is now wake up.
        rec->shape->getAabb(o.getWorldTransform(), mn1, mx1);
        WakeAround(mn0, mx0);
        WakeAround(mn1, mx1);
      }
      continue;
    }
    // A collider on the body's own object moves along with the body, so its place within it cannot
    // change through the transform; a changed centre or scale was caught by the input comparison
    // above.
    if (changed && rec->place == Place::Compound && &c.gameObject() != &rec->body->rb->gameObject()) {
      // A child collider moved within its body.
      const Transform& bt = rec->body->rb->transform();
      Pose bodyPose{bt.position(), bt.rotation()};
      Pose pose = FieldShapePose(*rec);
      if (!Finite(pose.p) || !Finite(pose.q) || !Finite(bodyPose.p) || !Finite(bodyPose.q)) continue;
      Pose local = bodyPose.Inverse() * pose;
      if (SamePose(local, rec->local)) continue;
      rec->local = local;
      btCompoundShape& cs = *rec->body->compound;
      for (int k = 0; k < cs.getNumChildShapes(); ++k)
        if (cs.getChildShape(k) == rec->shape.get())
          cs.updateChildTransform(k, ToBt(Pose{local.p - rec->body->com, local.q}), true);
      // The collider's new place shifts the automatic centre of mass and the inertia, which
      // RebuildBody works out in the next Flush.
      rec->body->shapeDirty = true;
      structureDirty_ = true;
    }
  }
}

// Takes over what was changed from outside since the last step, in the order fields, transform,
// move targets, and then applies drag and the limits on spin to awake dynamic bodies.
void World::PreSyncBodies(double dt) {
  for (size_t i = 0; i < bodies_.size(); ++i) {
    BodyRec* b = bodies_[i].get();
    if (!b || b->dead) continue;
    SyncBodyFields(*b);
    btRigidBody& body = *b->body;
    Transform& t = b->rb->transform();
    if (t.hasChanged) {
      toClear_.push_back(&t);
      Pose want{t.position(), t.rotation()};
      if (!Finite(want.p) || !Finite(want.q)) {
        if (!b->warnedPose)
          log.Warn("rigid body '{}' was moved to a non-finite pose; ignored", b->rb->gameObject().Path());
        b->warnedPose = true;
      } else {
        b->warnedPose = false;
        // The flag may be set although the pose is the same. Skipping that case matters because
        // SetBodyPose would wake a sleeping body.
        if (!SamePose(want, b->ObjectPose())) SetBodyPose(*b, want, false);
      }
    }
    if (b->movePos || b->moveRot) {
      Pose cur = b->ObjectPose();
      // When just one of position and rotation was asked for, the other stays as it is. The pose
      // is read after a possible teleport above, so the two combine.
      Pose target{b->movePos ? b->movePosTarget : cur.p, b->moveRot ? b->moveRotTarget : cur.q};
      b->movePos = b->moveRot = false;
      if (b->kinematic) {
        // A target reached by the end of the step: Bullet derives the velocity that gets it there.
        SetBodyPose(*b, target, true);
        b->kinematicTarget = target;
        b->kinematicTargetSet = true;
      } else {
        SetBodyPose(*b, target, false);
      }
    }
    if (b->kinematic || !body.isActive()) {
      // Angular acceleration applies to the coming step alone. A body that cannot use it now drops
      // it instead of saving it for when it wakes.
      b->angularAccel = Vec3(0, 0, 0);
      continue;
    }
    Vec3 v = FromBt(body.getLinearVelocity()) * LinearFactor(*b);
    Vec3 w = FromBt(body.getAngularVelocity()) + b->angularAccel * dt;
    w *= AngularFactor(*b);
    b->angularAccel = Vec3(0, 0, 0);
    // Dividing instead of subtracting means drag cannot turn the motion round, however large it
    // is: speed 10 with drag 2 and dt 0.02 becomes 10 / 1.04, about 9.62.
    if (b->drag > 0) v /= 1 + b->drag * dt;
    if (b->angularDrag > 0) w /= 1 + b->angularDrag * dt;
    body.setLinearVelocity(ToBt(v));
    body.setAngularVelocity(ToBt(w));
    if (b->rb->lockLocalRoll) HoldRoll(*b);
    ClampAngular(*b);
  }
}

// One step: settle queued changes, read colliders and then bodies, run the hooks, let Bullet step,
// and write the results back to the transforms. Flush runs after each stage that may have queued
// placements, so Bullet starts from a settled world. The notices are not sent here but by
// AfterStep.
void World::Step(double dt) {
  FreeGraveyard();
  Flush();
  toClear_.clear();
  PreSyncColliders();
  Flush();  // re-placements the collider pass found
  PreSyncBodies(dt);
  // Cleared before the hooks run, so this loop does not wipe out the flag of a transform that a
  // hook moves.
  for (Transform* t : toClear_) t->hasChanged = false;
  toClear_.clear();
  // A body that changed between kinematic and dynamic in the pass above has queued its mesh
  // colliders again.
  Flush();
  if (!hooks.empty()) PlaceStaleAabbs(false);  // hooks query the world
  runningHooks = true;
  // Walked by index because a hook may add further hooks and make the vector grow. The hooks are
  // held by pointer, so the running one stays where it is.
  for (size_t i = 0; i < hooks.size(); ++i)
    if (Hook* h = hooks[i].get(); !h->removed) h->fn(dt);
  runningHooks = false;
  std::erase_if(hooks, [](const std::unique_ptr<Hook>& h) { return h->removed; });
  Flush();
  touches_.clear();
  points_.clear();
  stepped_ = true;
  // Bullet's step updates the boxes of active bodies alone, as the constructor asked, so bodies
  // put to sleep after a teleport are placed now.
  PlaceStaleAabbs(true);
  // With 0 substeps Bullet takes exactly one step of dt and does no time keeping or interpolation
  // of its own.
  dyn_->stepSimulation(static_cast<btScalar>(dt), 0);
  for (BodyRec* b : staleAabbs_) b->aabbStale = false;  // the step placed the rest
  staleAabbs_.clear();
  PostStep();
}

// Writes the results to the scene. Kinematic bodies receive their move target, dynamic ones the
// simulated pose after a check for bad numbers, and the transform flags are cleared so that these
// writes do not come back as teleports in the next step.
void World::PostStep() {
  for (size_t i = 0; i < bodies_.size(); ++i) {
    BodyRec* b = bodies_[i].get();
    if (!b || b->dead) continue;
    btRigidBody& body = *b->body;
    Transform& t = b->rb->transform();
    if (b->kinematic) {
      if (b->kinematicTargetSet) {
        b->kinematicTargetSet = false;
        // The transform of a kinematic body reaches its target after the step, when Bullet has
        // carried the body there.
        t.SetPositionAndRotation(b->kinematicTarget.p, b->kinematicTarget.q);
        (void)t.position();
        t.hasChanged = false;
      }
      continue;
    }
    const btTransform& tr = body.getWorldTransform();
    const btMatrix3x3& m = tr.getBasis();
    const btScalar sum = tr.getOrigin().dot(btVector3(1, 1, 1)) + m[0].dot(btVector3(1, 1, 1)) +
                         m[1].dot(btVector3(1, 1, 1)) + m[2].dot(btVector3(1, 1, 1)) +
                         body.getLinearVelocity().dot(btVector3(1, 1, 1)) +
                         body.getAngularVelocity().dot(btVector3(1, 1, 1));
    if (!std::isfinite(sum)) {  // a NaN or infinity anywhere makes the sum so
      if (!b->warnedState)
        log.Error(
            "rigid body '{}' got a non-finite state in the simulation; reset to its last good pose, at rest",
            b->rb->gameObject().Path());
      b->warnedState = true;
      // lastGood is the last pose that passed the check above, or the starting pose, so it is
      // finite.
      body.setCenterOfMassTransform(b->lastGood);
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
    }
    if (body.isActive()) {
      // The solver may have added roll, frozen spin or too much spin, so the limits applied before
      // the step are applied once more.
      if (b->rb->lockLocalRoll) HoldRoll(*b);
      body.setAngularVelocity(body.getAngularVelocity() * ToBt(AngularFactor(*b)));
      ClampAngular(*b);
    }
    // A body that did not move, such as a sleeping one, costs no write to its transform.
    if (body.getWorldTransform() == b->lastWritten) continue;
    b->lastWritten = b->lastGood = body.getWorldTransform();
    Pose obj = b->ObjectPose();
    t.SetPositionAndRotation(obj.p, obj.q);
    (void)t.position();  // clean, so the flag below stays meaningful for its children
    t.hasChanged = false;
  }
}

// ---------------------------------------------------------------- contacts

ColliderRec* World::Resolve(const ObjectOwner& o, int childIndex) const {
  // Finds the collider on one side of a contact. A standalone object names it directly; for a body
  // it is the compound's child with the given index.
  if (o.collider) return o.collider->dead ? nullptr : o.collider;
  if (!o.body) return nullptr;
  const btCompoundShape& cs = *o.body->compound;
  const int n = cs.getNumChildShapes();
  if (n == 0) return nullptr;
  // When the body uses its only child's shape directly, Bullet has no child index to report, so a
  // value outside the list means child 0.
  if (childIndex < 0 || childIndex >= n) childIndex = 0;
  return static_cast<ColliderRec*>(cs.getChildShape(childIndex)->getUserPointer());
}

// The rule of ObjectsMayTouch applied to two single colliders: not within one body, not two
// triggers, a trigger needs a body on one side, and a solid pair needs a collider in a dynamic
// body's compound.
bool World::PairCounts(const ColliderRec& a, const ColliderRec& b) const {
  if (a.body && a.body == b.body) return false;
  if (a.trigger && b.trigger) return false;
  if (a.trigger || b.trigger) return a.body || b.body;
  const bool da = a.body && a.place == Place::Compound && a.body->Dynamic();
  const bool db = b.body && b.place == Place::Compound && b.body->Dynamic();
  return da || db;
}

// Has to run after detection has filled the manifolds and before the solver reads them, because it
// sets each contact's friction and bounciness and removes contacts on ignored layers. It also
// gathers the touches and points that AfterStep turns into notices.
void World::AfterDetection() {
  // Saved because the solver changes the velocities, and a notice should tell the speed with which
  // the two met.
  for (auto& b : bodies_)
    if (b && !b->dead) b->preSolveVelocity = FromBt(b->body->getLinearVelocity());
  points_.clear();
  touches_.clear();
  uint32_t seq = 0;
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const ObjectOwner* oa = OwnerOf(m->getBody0());
    const ObjectOwner* ob = OwnerOf(m->getBody1());
    if (!oa || !ob) continue;
    const bool predictive = dyn_->IsPredictive(m);
    size_t current = SIZE_MAX;
    // Walked backwards because removing a point moves the last one into its slot, and that one has
    // been handled already.
    for (int j = np - 1; j >= 0; --j) {
      btManifoldPoint& pt = m->getContactPoint(j);
      ColliderRec* ca = Resolve(*oa, pt.m_index0);
      ColliderRec* cb = Resolve(*ob, pt.m_index1);
      if (!ca || !cb) continue;
      if (LayersIgnored(ca->layer, cb->layer)) {  // a compound child on an ignored layer
        m->removeContactPoint(j);
        continue;
      }
      // Predictive points still pass the layer filter above, but they do not count as touches.
      if (predictive) continue;
      // The plain average of the two materials: friction 0.2 against 0.6 gives 0.4.
      pt.m_combinedFriction = static_cast<btScalar>((ca->material.friction + cb->material.friction) * 0.5);
      pt.m_combinedRestitution =
          static_cast<btScalar>((ca->material.bounciness + cb->material.bounciness) * 0.5);
      const bool trigger = ca->trigger || cb->trigger;
      // Bullet keeps points for shapes that are still slightly apart. A trigger needs real
      // contact, with a distance of 0 or less, while a solid pair counts within kContactOffset.
      if (pt.getDistance() > (trigger ? 0.0 : kContactOffset)) continue;
      if (!PairCounts(*ca, *cb)) continue;
      // The lower id goes first, so a pair has one key whichever way Bullet lists it. On a swap
      // the two points change places and the normal is negated, so it still points from the second
      // collider to the first.
      const bool swap = ca->id > cb->id;
      ColliderRec* lo = swap ? cb : ca;
      ColliderRec* hi = swap ? ca : cb;
      Vec3 pa = FromBt(pt.getPositionWorldOnA()), pb = FromBt(pt.getPositionWorldOnB());
      Vec3 nb = FromBt(pt.m_normalWorldOnB);
      RawPoint rp = swap ? RawPoint{pb, pa, -nb, pt.getDistance()} : RawPoint{pa, pb, nb, pt.getDistance()};
      // Consecutive points of one pair share a Touch. If a manifold alternates between children,
      // the pair gets several, which AfterStep joins again.
      if (current == SIZE_MAX || touches_[current].a != lo || touches_[current].b != hi) {
        Touch t;
        t.lo = lo->id;
        t.hi = hi->id;
        t.seq = seq++;
        t.a = lo;
        t.b = hi;
        t.trigger = trigger;
        // New points belong to the newest touch, so first and count describe an unbroken range in
        // points_.
        t.first = static_cast<uint32_t>(points_.size());
        current = touches_.size();
        touches_.push_back(t);
      }
      points_.push_back(rp);
      touches_[current].count++;
    }
  }
}

// Walks last step's pairs and this step's touches side by side, both sorted by their two ids. A
// pair found only in prev_ has ended, one found only in touches_ is new, one in both stays. With
// 1-2 and 1-5 before and 1-2 and 3-4 now, the events are Stay 1-2, Exit 1-5, Enter 3-4.
void World::AfterStep() {
  // Without a step there are no new touches, and going on could report touching pairs as ended.
  if (!stepped_) return;
  stepped_ = false;
  auto keyLess = [](const Touch& x, const Touch& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    return x.seq < y.seq;
  };
  // std::sort does not keep the order of equal elements, so seq decides among touches of one pair
  // and keeps them in the order they were detected.
  std::sort(touches_.begin(), touches_.end(), keyLess);
  events_.clear();
  eventPoints_.clear();
  next_.clear();
  size_t i = 0, j = 0;
  while (i < prev_.size() || j < touches_.size()) {
    if (j < touches_.size() && (touches_[j].a->dead || touches_[j].b->dead)) {
      ++j;
      continue;
    }
    int cmp;
    if (i >= prev_.size())
      cmp = 1;
    else if (j >= touches_.size())
      cmp = -1;
    else if (prev_[i].lo != touches_[j].lo)
      cmp = prev_[i].lo < touches_[j].lo ? -1 : 1;
    else if (prev_[i].hi != touches_[j].hi)
      cmp = prev_[i].hi < touches_[j].hi ? -1 : 1;
    else
      cmp = 0;
    if (cmp < 0) {
      events_.push_back({NoticeKind::Exit, prev_[i].a, prev_[i].b, prev_[i].trigger, 0, 0});
      ++i;
      continue;
    }
    // All gathered touches of this pair (several manifolds may share it) as one.
    Touch t = touches_[j];
    t.first = static_cast<uint32_t>(eventPoints_.size());
    size_t k = j;
    for (; k < touches_.size() && touches_[k].lo == t.lo && touches_[k].hi == t.hi; ++k)
      for (uint32_t p = 0; p < touches_[k].count; ++p) eventPoints_.push_back(points_[touches_[k].first + p]);
    t.count = static_cast<uint32_t>(eventPoints_.size()) - t.first;
    NoticeKind kind = NoticeKind::Enter;
    if (cmp == 0) {
      if (prev_[i].trigger == t.trigger)
        kind = NoticeKind::Stay;
      else  // it turned from trigger to solid or back: the old pair ends, a new one starts
        events_.push_back({NoticeKind::Exit, prev_[i].a, prev_[i].b, prev_[i].trigger, 0, 0});
      ++i;
    }
    events_.push_back({kind, t.a, t.b, t.trigger, t.first, t.count});
    next_.push_back(t);
    j = k;
  }
  // next_ was filled in key order, so prev_ is sorted for the next walk. The swap comes before
  // Dispatch because a listener may remove a collider, and RemoveCollider looks in prev_ for the
  // pairs to end.
  prev_.swap(next_);
  stats.touchingPairs = static_cast<int>(prev_.size());
  Dispatch();
}

template <class Fn>
void World::DeliverTo(GameObject* o, ListenerCache* cache, Fn&& fn) {
  if (!o || o->isDying() || !o->activeInHierarchy()) return;
  // Objects of the scene being unloaded hear nothing, while objects elsewhere still learn that
  // their contacts ended.
  if (unloading_ && &o->scene() == unloading_) return;
  // By index, reading the size each time: a notice may add components to the object.
  for (size_t i = 0; i < o->components().size(); ++i) {
    Component* c = o->components()[i].get();
    Behaviour* b = nullptr;
    if (cache) {
      if (cache->entries.size() <= i) cache->entries.resize(i + 1);
      ListenerCache::Entry& e = cache->entries[i];
      const std::type_info* type = &typeid(*c);
      // The cache spares the dynamic cast. The type is compared as well as the address, because a
      // new component may sit where a deleted one was.
      if (e.component != c || e.type != type) e = {c, type, dynamic_cast<Behaviour*>(c)};
      b = e.behaviour;
    } else {
      b = dynamic_cast<Behaviour*>(c);
    }
    // Checked for each component just before its call, since an earlier listener may have disabled
    // or destroyed this one.
    if (!b || b->isDying() || !b->isActiveAndEnabled()) continue;
    ++stats.notices;
    fn(*b);
  }
}

template <class Fn>
void World::DeliverToSide(ColliderRec& rec, Fn&& fn) {
  GameObject* o = &rec.collider->gameObject();
  // Noted before the first delivery, because a listener there may remove the collider or move it
  // to another body.
  BodyRec* body = rec.body;
  GameObject* bo = body ? &body->rb->gameObject() : nullptr;
  DeliverTo(o, &rec.listeners, fn);
  // Its body may have left meanwhile (disabled by a listener): the object still hears, uncached.
  if (bo && bo != o && !rec.dead) DeliverTo(bo, rec.body == body ? &body->listeners : nullptr, fn);
}

// Builds one side's view of a touch. Both sides share the points, and the normal is turned so that
// it points from the other collider towards self. The contacts refer to buf and are valid until
// buf is filled again, so Dispatch uses a separate buffer for each side. An Exit has a count of 0
// and so no contacts.
Collision World::MakeCollision(ColliderRec& self, ColliderRec& other, std::vector<ContactPoint>& buf,
                               uint32_t first, uint32_t count, bool selfIsA) {
  buf.clear();
  for (uint32_t k = first; k < first + count; ++k) {
    const RawPoint& p = eventPoints_[k];
    ContactPoint cp;
    cp.point = (p.onA + p.onB) * 0.5;
    cp.normal = selfIsA ? p.normalOnB : -p.normalOnB;
    cp.thisCollider = self.collider;
    cp.otherCollider = other.collider;
    cp.separation = p.distance;
    buf.push_back(cp);
  }
  Collision c;
  c.collider = other.collider;
  c.colliderObject = &other.collider->gameObject();
  c.rigidbody = other.body ? other.body->rb : nullptr;
  c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : c.colliderObject;
  c.thisCollider = self.collider;
  Vec3 vs = self.body ? self.body->preSolveVelocity : Vec3(0, 0, 0);
  Vec3 vo = other.body ? other.body->preSolveVelocity : Vec3(0, 0, 0);
  // The other's velocity as seen from self: falling at (0, -5, 0) onto something static gives (0,
  // 5, 0).
  c.relativeVelocity = vo - vs;
  c.contacts = std::span<const ContactPoint>(buf.data(), buf.size());
  return c;
}

void World::Dispatch() {
  // While this is above 0, dead records are not freed and empty slots are not closed, so the
  // pointers in events_ stay valid whatever the listeners remove.
  ++busy_;
  stats.notices = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event e = events_[i];
    // If a listener has removed one of the two colliders, RemoveCollider has dealt with the end of
    // the pair, so nothing more is sent for it. The same test is repeated before the second side.
    if (e.a->dead || e.b->dead) continue;
    const char* phase;
    if (e.trigger) {
      phase = e.kind == NoticeKind::Enter  ? "OnTriggerEnter"
              : e.kind == NoticeKind::Stay ? "OnTriggerStay"
                                           : "OnTriggerExit";
      for (int side = 0; side < 2; ++side) {
        if (e.a->dead || e.b->dead) break;
        ColliderRec& self = side == 0 ? *e.a : *e.b;
        Collider& other = *(side == 0 ? e.b : e.a)->collider;
        DeliverToSide(self, [&](Behaviour& b) {
          engine.Guard(b, phase, [&] {
            if (e.kind == NoticeKind::Enter)
              b.OnTriggerEnter(other);
            else if (e.kind == NoticeKind::Stay)
              b.OnTriggerStay(other);
            else
              b.OnTriggerExit(other);
          });
        });
      }
    } else {
      phase = e.kind == NoticeKind::Enter  ? "OnCollisionEnter"
              : e.kind == NoticeKind::Stay ? "OnCollisionStay"
                                           : "OnCollisionExit";
      for (int side = 0; side < 2; ++side) {
        if (e.a->dead || e.b->dead) break;
        ColliderRec& self = side == 0 ? *e.a : *e.b;
        ColliderRec& other = side == 0 ? *e.b : *e.a;
        Collision c = MakeCollision(self, other, side == 0 ? bufA_ : bufB_, e.first, e.count, side == 0);
        DeliverToSide(self, [&](Behaviour& b) {
          engine.Guard(b, phase, [&] {
            if (e.kind == NoticeKind::Enter)
              b.OnCollisionEnter(c);
            else if (e.kind == NoticeKind::Stay)
              b.OnCollisionStay(c);
            else
              b.OnCollisionExit(c);
          });
        });
      }
    }
  }
  --busy_;
}

// Reports the end of a touch at the moment a collider is removed, not after the next step. The
// removed record has lost its body by now, which is why its object and its body's object are
// passed in. The Collision has no contact points.
void World::DeliverExitNow(ColliderRec& removed, ColliderRec& other, bool trigger, GameObject* thisObject,
                           GameObject* thisBodyObject) {
  Collider& removedCollider = *removed.collider;
  Collider& otherCollider = *other.collider;
  auto velocityOf = [](const ColliderRec* r) {
    return r && r->body ? FromBt(r->body->body->getLinearVelocity()) : Vec3(0, 0, 0);
  };
  // The other side hears that the removed collider left.
  auto toOther = [&] {
    if (other.dead) return;
    if (trigger) {
      DeliverToSide(other, [&](Behaviour& b) {
        engine.Guard(b, "OnTriggerExit", [&] { b.OnTriggerExit(removedCollider); });
      });
      return;
    }
    Collision c;
    c.collider = &removedCollider;
    c.colliderObject = thisObject;
    c.rigidbody = thisBodyObject ? thisBodyObject->GetComponent<Rigidbody>() : nullptr;
    c.gameObject = thisBodyObject ? thisBodyObject : thisObject;
    c.thisCollider = &otherCollider;
    c.relativeVelocity = (c.rigidbody ? c.rigidbody->velocity() : Vec3(0, 0, 0)) - velocityOf(&other);
    DeliverToSide(other,
                  [&](Behaviour& b) { engine.Guard(b, "OnCollisionExit", [&] { b.OnCollisionExit(c); }); });
  };
  // The removed collider's own object (and body object) hear it too, if they still listen.
  auto toThis = [&] {
    auto deliver = [&](auto&& fn) {
      // Delivered without a listener cache, because the caches belong to records and the removed
      // collider's is retired.
      DeliverTo(thisObject, nullptr, fn);
      if (thisBodyObject && thisBodyObject != thisObject) DeliverTo(thisBodyObject, nullptr, fn);
    };
    if (trigger) {
      deliver(
          [&](Behaviour& b) { engine.Guard(b, "OnTriggerExit", [&] { b.OnTriggerExit(otherCollider); }); });
      return;
    }
    Collision c;
    c.collider = &otherCollider;
    c.colliderObject = &otherCollider.gameObject();
    c.rigidbody = !other.dead && other.body ? other.body->rb : nullptr;
    c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : c.colliderObject;
    c.thisCollider = &removedCollider;
    Rigidbody* own = thisBodyObject ? thisBodyObject->GetComponent<Rigidbody>() : nullptr;
    // A collider of the other side that has died meanwhile counts as standing still.
    c.relativeVelocity = velocityOf(other.dead ? nullptr : &other) - (own ? own->velocity() : Vec3(0, 0, 0));
    deliver([&](Behaviour& b) { engine.Guard(b, "OnCollisionExit", [&] { b.OnCollisionExit(c); }); });
  };
  // The lower id's side first, as in every notice.
  if (removed.id < other.id) {
    toThis();
    toOther();
  } else {
    toOther();
    toThis();
  }
}

void World::EndFrame() {
  FreeGraveyard();
}

void World::SceneUnloading(Scene& scene) {
  unloading_ = &scene;
  // Keeps the vectors from being compacted while the loops below walk them by index. Colliders go
  // before bodies, so that their exit notices can still name the body.
  ++busy_;
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderRec* rec = colliders_[i].get();
    if (rec && !rec->dead && &rec->collider->gameObject().scene() == &scene)
      RemoveCollider(*rec->collider, true);
  }
  for (size_t i = 0; i < bodies_.size(); ++i) {
    BodyRec* b = bodies_[i].get();
    if (b && !b->dead && &b->rb->gameObject().scene() == &scene) RemoveBody(*b->rb);
  }
  --busy_;
  unloading_ = nullptr;
}

}  // namespace physics_detail

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

// ================================================================ Physics

Physics::Physics(Engine& engine) : world_(std::make_unique<World>(engine, *this)) {
  // Bodies and colliders enabled before the subsystem was added join now.
  for (Rigidbody* rb : engine.FindObjectsOfType<Rigidbody>())
    if (rb->isActiveAndEnabled()) world_->AddBody(*rb);
  // The order of the two loops does not matter: a collider's body is looked up in the next Flush,
  // when the records exist.
  for (Collider* c : engine.FindObjectsOfType<Collider>())
    if (c->isActiveAndEnabled()) world_->AddCollider(*c);
}

Physics::~Physics() = default;

Vec3 Physics::gravity() const {
  return world_->gravity;
}
void Physics::SetGravity(const Vec3& g) {
  world_->SetGravity(g);
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  world_->IgnoreLayers(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) const {
  return world_->LayersIgnored(a, b);
}

int Physics::AddSimulationHook(std::function<void(double)> hook) {
  // An empty function is not stored, and 0 is returned in place of an id.
  if (!hook) return 0;
  int id = world_->nextHookId++;
  world_->hooks.push_back(std::make_unique<World::Hook>(World::Hook{id, std::move(hook)}));
  return id;
}
void Physics::RemoveSimulationHook(int id) {
  // The hook is marked first and erased at once only when no hooks are running. A hook may
  // therefore remove itself or another one, and Step erases the marked ones after its loop.
  for (auto& h : world_->hooks)
    if (h->id == id) h->removed = true;
  if (!world_->runningHooks)
    std::erase_if(world_->hooks, [](const std::unique_ptr<World::Hook>& h) { return h->removed; });
}

PhysicsStats Physics::stats() const {
  PhysicsStats s = world_->stats;
  s.bodies = 0;
  s.colliders = 0;
  // Slots emptied by a removal stay until Compact runs, so the size of the vector may be too large
  // and live records are counted instead.
  for (const auto& b : world_->bodies_) s.bodies += b && !b->dead;
  for (const auto& c : world_->colliders_) s.colliders += c && !c->dead;
  return s;
}

void Physics::PhysicsStep(double dt) {
  // The negated comparison also turns away NaN. A refused step leaves stepped_ unset, so AfterStep
  // sends nothing for it.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  world_->Step(dt);
}
void Physics::AfterPhysicsStep() {
  world_->AfterStep();
}
void Physics::EndFrame() {
  world_->EndFrame();
}
void Physics::SceneUnloading(Scene& scene) {
  world_->SceneUnloading(scene);
}

// ================================================================ Rigidbody

Rigidbody::~Rigidbody() {
  // RemoveBody and the world's destructor clear both pointers, so a body is not removed twice and
  // a world that is gone is not called.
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
  return rec_ ? FromBt(rec_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!physics_detail::Finite(v)) {
    log().Warn("rigid body '{}': velocity ({}, {}, {}) is not finite; ignored", gameObject().Path(), v.x, v.y,
               v.z);
    return;
  }
  if (!rec_) {
    // Kept on the component until AddBody hands it to Bullet.
    velocity_ = v;
    return;
  }
  World& w = *rec_->world;
  // Applies pending field changes first, so a constraint or kinematic flag set just before this
  // call already counts. The record is then tested again.
  w.SyncNow(*rec_);
  if (!rec_ || rec_->kinematic) return;
  rec_->body->setLinearVelocity(ToBt(v * w.LinearFactor(*rec_)));
  // A velocity of 0 does not wake a sleeping body.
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
  // A registered body answers from Bullet's pose. A transform edited since the last step shows
  // here once PreSyncBodies has taken it over.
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
  // Stored on the component alone; SyncBodyFields applies it at the next step or the next call
  // that syncs.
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
  // Force and Acceleration add up until the step, while Impulse and VelocityChange alter the
  // velocity at once. For mass 4 and a value of 8 on a free axis, Force accelerates by 2,
  // Acceleration by 8, Impulse adds a speed of 2 and VelocityChange 8.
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
  // Bullet does not move sleeping bodies, so without this the push would have no visible effect.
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
      // Bullet takes torques, not angular accelerations. The sum is kept here until PreSyncBodies
      // multiplies it by dt and adds it to the spin.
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
  // Bullet wants the point as an offset from the centre of mass in world axes. A point at the
  // centre gives 0 and the body is not turned.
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
      // An impulse of mass times the wanted change gives the centre of mass exactly that change,
      // and its lever arm turns the body as well.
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
  Vec3 at = w.NearestPointOnBody(*rec_, centre, found);
  // Without a nearest point the push acts at the centre of mass and so does not turn the body.
  if (!found) at = FromBt(rec_->body->getCenterOfMassPosition());
  const double d = math::Distance(centre, at);
  double scale = 1;
  if (radius > 0) {
    if (d > radius) return;
    // The push fades evenly to 0 at the radius: at distance 4 of 10 it is 0.6 of the force. A
    // radius of 0 or less means no fading and no limit.
    scale = 1 - d / radius;
  }
  Vec3 dir = kVecUp;  // a centre inside the body pushes straight up
  if (d > 1e-9) {
    // Lowering the origin changes the direction alone, tilting the push upwards; distance and
    // fading are still measured from the real centre.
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
  // Only noted here; PreSyncBodies carries it out in the next step. A kinematic body then moves
  // there with a velocity, a dynamic one is teleported. A second call before the step replaces the
  // target.
  rec_->movePos = true;
  rec_->movePosTarget = p;
}

void Rigidbody::MoveRotation(const Quat& q) {
  // A quaternion of almost no length has no direction and could not be normalised.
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
  if (!rec_ || rec_->kinematic) return;
  btRigidBody& body = *rec_->body;
  // Cleared so that the body does not resume its old motion when something wakes it.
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
  if (!rec_) return velocity_;
  const btRigidBody& body = *rec_->body;
  Vec3 rel = worldPoint - FromBt(body.getCenterOfMassPosition());
  // Adds the speed that comes from turning: velocity (1, 0, 0) and spin (0, 0, 2) at a point (0,
  // 1, 0) from the centre give (1, 0, 0) + (-2, 0, 0) = (-1, 0, 0).
  return FromBt(body.getLinearVelocity()) + math::Cross(FromBt(body.getAngularVelocity()), rel);
}

// ================================================================ Collider

Collider::~Collider() {
  // Passes false because listeners would otherwise be handed a component that is being destroyed.
  if (physics_ && rec_) physics_->world_->RemoveCollider(*this, false);
}

void Collider::OnEnable() {
  if (Physics* p = Physics::Of(engine())) p->world_->AddCollider(*this);
}
void Collider::OnDisable() {
  if (physics_ && rec_) physics_->world_->RemoveCollider(*this, true);
}

Rigidbody* Collider::attachedRigidbody() const {
  // A placed collider knows its body. Before the first placement, or when disabled, the nearest
  // enabled body is looked for up the hierarchy instead.
  if (rec_ && rec_->place != physics_detail::Place::None) return rec_->body ? rec_->body->rb : nullptr;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

void BoxCollider::Describe(ClassBuilder<BoxCollider>& c) {
  c.Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center)
      .Field("size", &BoxCollider::size);
}
void SphereCollider::Describe(ClassBuilder<SphereCollider>& c) {
  c.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
  c.Field("radius", &SphereCollider::radius);
}
void CapsuleCollider::Describe(ClassBuilder<CapsuleCollider>& c) {
  c.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
  c.Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
  c.Field("direction", &CapsuleCollider::direction);
}

}  // namespace lw
