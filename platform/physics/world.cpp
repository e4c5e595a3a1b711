// The physics world and its step: Bullet's setup, gravity and the layer matrix, the pair rule of
// the broadphase, registration of bodies and colliders with the flush of pending structure
// changes, the tracking of changed colliders (records that watch their objects, the field check),
// the step itself (collider and body passes, hooks, Bullet's step, poses written back), the end of
// the frame and scene unloading, and the `Physics` subsystem facade. Bodies are in
// bodies.cpp, collider placement in colliders.cpp, contacts and notices in contacts.cpp, queries
// in queries.cpp; the records are described in physics_internal.h.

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

namespace lw {
namespace physics_detail {

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

namespace {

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
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectOwner* a = OwnerOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjectOwner* b = OwnerOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return a && b && w_.ObjectsMayTouch(*a, *b);
  }

 private:
  World& w_;
};

}  // namespace

// ================================================================ the records

ColliderRec::ColliderRec(World& w) : ObjectWatcher(w.colliderWatchTag()), world(&w) {}

void ColliderRec::ObjectChanged() {
  world->QueueCollider(*this);
}

BodyRec::BodyRec(World& w) : ObjectWatcher(w.bodyWatchTag()), world(&w) {}

// ================================================================ the world

World::World(Engine& e, Physics& p) : engine(e), physics(p), log(e.log()) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  // Characters are capsules on boxes: that pair gets its closed form.
  capsuleBox_ = MakeCapsuleBoxCreateFunc(
      config_->getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE));
  dispatcher_->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, capsuleBox_.get());
  dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, capsuleBox_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dyn_ = std::make_unique<DynamicsWorld>(*this, dispatcher_.get(), broadphase_.get(), solver_.get(),
                                         config_.get());
  filter_ = std::make_unique<OverlapFilter>(*this);
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  dyn_->setGravity(ToBt(gravity));
  // Static colliders are many and rarely move: their bounds are updated when they do.
  dyn_->setForceUpdateAllAabbs(false);
  gCompoundChildShapePairCallback = &ChildShapesCollide;
  gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
  // Room for a busy street's contacts up front, so a new peak of touching pairs (traffic
  // bumping in a queue) does not grow the buffers in the middle of a step.
  points_.reserve(kReservedContactPoints);
  eventPoints_.reserve(kReservedContactPoints);
  touches_.reserve(kReservedTouches);
  prev_.reserve(kReservedTouches);
  next_.reserve(kReservedTouches);
  events_.reserve(kReservedTouches);
  bufA_.reserve(kReservedPointsPerPair);
  bufB_.reserve(kReservedPointsPerPair);
  hits_.reserve(kReservedQueryHits);  // a cast through a crowd of cars
}

World::~World() {
  for (auto& c : colliders_)
    if (c && !c->dead) {
      c->collider->gameObject().RemoveWatcher(*c);
      c->collider->rec_ = nullptr;
      c->collider->physics_ = nullptr;
    }
  for (auto& b : bodies_)
    if (b && !b->dead) {
      b->rb->gameObject().RemoveWatcher(*b);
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
      b->body->setGravity(b->gravity && !b->kinematic ? ToBt(g) : btVector3(0, 0, 0));
      if (b->Dynamic()) b->body->activate(true);
    }
}

void World::IgnoreLayers(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    log.Warn("IgnoreLayerCollision({}, {}): layers are 0..31; ignored", a, b);
    return;
  }
  uint32_t before = ignoreRows_[a];
  if (ignore) {
    ignoreRows_[a] |= 1u << b;
    ignoreRows_[b] |= 1u << a;
  } else {
    ignoreRows_[a] &= ~(1u << b);
    ignoreRows_[b] &= ~(1u << a);
  }
  if (ignoreRows_[a] != before) {
    matrixDirty_ = true;
    structureDirty_ = true;
  }
}

bool World::ObjectsMayTouch(const ObjectOwner& a, const ObjectOwner& b) const {
  if (a.body && a.body == b.body) return false;
  const bool ta = a.collider && a.collider->trigger;
  const bool tb = b.collider && b.collider->trigger;
  if (ta && tb) return false;
  if (!a.body && !b.body) return false;
  if (!ta && !tb) {
    const bool da = a.body && !a.collider && a.body->Dynamic();
    const bool db = b.body && !b.collider && b.body->Dynamic();
    if (!da && !db) return false;
  }
  auto layers = [](const ObjectOwner& o) {
    if (o.collider) return LayerBit(o.collider->layer);
    uint32_t m = 0;
    for (const ColliderRec* r : o.body->attached)
      if (r->place == Place::Compound) m |= LayerBit(r->layer);
    return m;
  };
  const uint32_t la = layers(a), lb = layers(b);
  if (!la || !lb) return false;
  uint32_t reach = 0;
  for (int l = 0; l < kLayerCount; ++l)
    if (la >> l & 1u) reach |= ~ignoreRows_[l];
  return (reach & lb) != 0;
}

// ---------------------------------------------------------------- registration

void World::AddBody(Rigidbody& rb) {
  ++bodySetVersion;
  if (rb.rec_) return;
  GameObject& go = rb.gameObject();
  for (const ObjectWatcher* w = go.firstWatcher(); w; w = w->nextWatcher())
    if (w->owner() == bodyWatchTag()) {
      log.Warn("'{}' has a second rigid body; only the first is simulated", go.Path());
      return;
    }
  for (const auto& comp : go.components()) AsBehaviour(comp.get());  // learnt before any notice
  auto rec = std::make_unique<BodyRec>(*this);
  // The contact listeners' cache is filled at the first contact; its room is made here, so a
  // first touch in the middle of play (a car meeting a post) allocates nothing.
  rec->listeners.entries.reserve(ListenerCache::kReserved);
  BodyRec& b = *rec;
  b.rb = &rb;
  b.id = ++nextId_;
  b.owner = {this, &b, nullptr};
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
  btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, b.compound.get(), btVector3(0.1f, 0.1f, 0.1f));
  ci.m_linearSleepingThreshold = 0.1f;
  ci.m_angularSleepingThreshold = 0.1f;
  b.body = std::make_unique<btRigidBody>(ci);
  btRigidBody& body = *b.body;
  body.setUserPointer(&b.owner);
  body.setFlags(BT_DISABLE_WORLD_GRAVITY);  // gravity is per body (useGravity); no gyroscopic terms
  btTransform tr = ToBt(Pose{pose.Apply(b.com), pose.q});
  body.setWorldTransform(tr);
  body.setInterpolationWorldTransform(tr);
  b.lastWritten = b.lastGood = tr;
  SyncBodyFields(b);  // mass and the rest, with their warnings
  UpdateMass(b);
  body.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  if (b.Dynamic()) {
    body.setLinearVelocity(ToBt(rb.velocity_ * LinearFactor(b)));
    body.setAngularVelocity(ToBt(rb.angularVelocity_ * AngularFactor(b)));
  }
  dyn_->addRigidBody(&body, 1, -1);
  rb.rec_ = &b;
  rb.physics_ = &physics;
  go.AddWatcher(b);
  t.hasChanged = false;
  bodies_.push_back(std::move(rec));
  // Colliders at or below it may belong to it now (those in the world watch their objects).
  MarkHomeBelow(go);
  b.shapeDirty = true;
  structureDirty_ = true;
}

void World::RemoveBody(Rigidbody& rb) {
  ++bodySetVersion;
  BodyRec* b = rb.rec_;
  if (!b) return;
  rb.gameObject().RemoveWatcher(*b);
  if (b->Dynamic()) {
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->body->getAngularVelocity());
  }
  dyn_->removeRigidBody(b->body.get());
  std::vector<ColliderRec*> attached = b->attached;
  for (ColliderRec* c : attached) {
    Unplace(*c);
    MarkHome(*c);  // to the next body above, or static
  }
  b->attached.clear();
  b->dead = true;
  rb.rec_ = nullptr;
  rb.physics_ = nullptr;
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
  auto rec = std::make_unique<ColliderRec>(*this);
  rec->listeners.entries.reserve(ListenerCache::kReserved);
  ColliderRec& r = *rec;
  r.collider = &c;
  r.seq = ++nextSeq_;
  // Ids are unique in the process (a collider may outlive one physics subsystem and join the next)
  // and only their order matters: the order colliders were first enabled.
  static uint64_t nextColliderId = 0;
  if (c.physicsId_ == 0) c.physicsId_ = ++nextColliderId;
  r.id = c.physicsId_;
  r.owner = {this, nullptr, &r};
  r.layer = c.gameObject().layer();
  r.trigger = c.isTrigger;
  c.rec_ = &r;
  c.physics_ = &physics;
  colliders_.push_back(std::move(rec));
  GameObject& go = c.gameObject();
  go.AddWatcher(r);
  AddFieldCheck(r);
  for (const auto& comp : go.components()) AsBehaviour(comp.get());  // learnt before any notice
  MarkHome(r);
}

void World::RemoveCollider(Collider& c, bool notify) {
  ColliderRec* rec = c.rec_;
  if (!rec) return;
  GameObject* thisObject = &c.gameObject();
  GameObject* thisBodyObject = rec->body ? &rec->body->rb->gameObject() : nullptr;
  // Its pairs end now.
  std::vector<std::pair<ColliderRec*, bool>> ended;
  for (const Touch& t : prev_)
    if (t.a == rec || t.b == rec) ended.emplace_back(t.a == rec ? t.b : t.a, t.trigger);
  std::erase_if(prev_, [rec](const Touch& t) { return t.a == rec || t.b == rec; });
  std::erase_if(touches_, [rec](const Touch& t) { return t.a == rec || t.b == rec; });
  Unplace(*rec);
  c.gameObject().RemoveWatcher(*rec);
  RemoveFieldCheck(*rec);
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
  if (notify)
    for (auto& [other, trigger] : ended) DeliverExitNow(*rec, *other, trigger, thisObject, thisBodyObject);
}

// A body watches its object while it is in this world, so the watchers say where the bodies are.
BodyRec* World::FindOwner(const Collider& c) const {
  for (const GameObject* o = &c.gameObject(); o; o = o->parent())
    for (ObjectWatcher* w = o->firstWatcher(); w; w = w->nextWatcher())
      if (w->owner() == bodyWatchTag()) return static_cast<BodyRec*>(w);
  return nullptr;
}

void World::MarkHomeBelow(const GameObject& o) {
  for (ObjectWatcher* w = o.firstWatcher(); w; w = w->nextWatcher())
    if (w->owner() == colliderWatchTag()) MarkHome(*static_cast<ColliderRec*>(w));
  for (const auto& child : o.children()) MarkHomeBelow(*child);
}

void World::MarkHome(ColliderRec& rec) {
  if (rec.dead) return;
  if (!rec.pendingHome) {
    rec.pendingHome = true;
    pendingHome_.push_back(&rec);
  }
  structureDirty_ = true;
}

void World::Flush() {
  if (!structureDirty_) return;
  structureDirty_ = false;
  if (matrixDirty_) {
    // Pairs that formed (or were refused) under the old matrix are looked at again.
    matrixDirty_ = false;
    for (int i = 0; i < dyn_->getNumCollisionObjects(); ++i) RefreshProxy(dyn_->getCollisionObjectArray()[i]);
  }
  // Pending placements in id order, so the result never depends on the order of requests.
  std::sort(pendingHome_.begin(), pendingHome_.end(),
            [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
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

void World::SyncNow(BodyRec& b) {
  Flush();
  if (!b.dead) SyncBodyFields(b);
}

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
  std::erase_if(pendingHome_, [](const ColliderRec* r) { return r->dead; });
  std::erase_if(dirtyColliders_, [](const ColliderRec* r) { return r->dead; });
  std::erase_if(staleAabbs_, [](const BodyRec* b) { return b->dead; });
  events_.clear();
  deadBodies_.clear();
  deadColliders_.clear();
  Compact();
}

// ---------------------------------------------------------------- change tracking

void World::AddFieldCheck(ColliderRec& rec) {
  rec.fieldSlot = fieldChecks_.size();
  FieldCheck& f = fieldChecks_.emplace_back();
  f.collider = rec.collider;
  f.rec = &rec;
  ReadFields(*rec.collider, f.applied);
  f.material = rec.collider->material;
}

void World::RemoveFieldCheck(ColliderRec& rec) {
  const size_t slot = rec.fieldSlot;
  if (slot >= fieldChecks_.size() || fieldChecks_[slot].rec != &rec) return;
  if (slot + 1 != fieldChecks_.size()) {
    fieldChecks_[slot] = fieldChecks_.back();
    fieldChecks_[slot].rec->fieldSlot = slot;
  }
  fieldChecks_.pop_back();
}

Behaviour* World::AsBehaviour(Component* c) {
  if (!c) return nullptr;
  const std::type_info* type = &typeid(*c);
  for (const auto& [known, isBehaviour] : behaviourTypes_)
    if (known == type) return isBehaviour ? static_cast<Behaviour*>(c) : nullptr;
  // A class not met before (registration meets those of the objects it registers).
  Behaviour* b = dynamic_cast<Behaviour*>(c);
  behaviourTypes_.emplace_back(type, b != nullptr);
  return b;
}

namespace {

// ReadFields(c) == applied, without building the record: the parts ReadFields leaves at zero for
// the collider's kind are zero in `applied` too.
bool FieldsAsApplied(const Collider& c, const FieldInputs& applied) {
  const auto& v = applied.v;
  if (c.isTrigger != applied.trigger || !SameBits(c.center.x, v[3]) || !SameBits(c.center.y, v[4]) ||
      !SameBits(c.center.z, v[5]))
    return false;
  switch (c.kind()) {
    case ColliderKind::Box: {
      const Vec3& s = static_cast<const BoxCollider&>(c).size;
      return SameBits(s.x, v[0]) && SameBits(s.y, v[1]) && SameBits(s.z, v[2]);
    }
    case ColliderKind::Sphere:
      return SameBits(static_cast<const SphereCollider&>(c).radius, v[0]);
    case ColliderKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return SameBits(cap.radius, v[0]) && SameBits(cap.height, v[1]) && SameBits(cap.direction, v[2]);
    }
    case ColliderKind::Mesh:
      return static_cast<const MeshCollider&>(c).mesh.get() == applied.mesh;
  }
  return false;
}

}  // namespace

// Collider fields are plain members that game code writes: the one thing no watcher hears. They
// are compared here with the values last applied, from a compact list (one read of the component
// each; no transform, no record), and a collider whose shape fields differ joins the collider pass.
// The surface material needs no re-placement: it is taken over here.
void World::CheckFields() {
  for (FieldCheck& f : fieldChecks_) {
    const Collider& c = *f.collider;
    if (!SameBits(c.material.friction, f.material.friction) ||
        !SameBits(c.material.bounciness, f.material.bounciness)) {
      f.material = c.material;
      f.rec->material = Sanitized(c.material);
    }
    if (!FieldsAsApplied(c, f.applied)) QueueCollider(*f.rec);
  }
}

// ---------------------------------------------------------------- the step

// Looks at the colliders whose object changed (pose, parent, layer), whose fields changed and
// those placed since the last pass; every other collider is as the last step left it.
void World::PreSyncColliders() {
  CheckFields();
  // In registration order, as a walk over all colliders would meet them: the order Bullet hears of
  // moves and layer changes in decides the order of its pairs.
  syncing_.swap(dirtyColliders_);
  std::sort(syncing_.begin(), syncing_.end(),
            [](const ColliderRec* a, const ColliderRec* b) { return a->seq < b->seq; });
  for (ColliderRec* rec : syncing_) {
    rec->queued = false;
    if (rec->dead || rec->pendingHome) continue;
    Collider& c = *rec->collider;
    // Reads the transform, so the next write to it or an ancestor is heard again.
    if (!(ReadInputs(c, rec->body) == rec->applied)) {
      MarkHome(*rec);
      continue;
    }
    const int layer = c.gameObject().layer();
    if (layer != rec->layer) {
      rec->layer = layer;
      if (rec->place == Place::Standalone) RefreshProxy(rec->object.get());
      if (rec->place == Place::Compound) RefreshProxy(rec->body->body.get());
    }
    if (rec->place == Place::None) continue;
    Transform& t = c.transform();
    const bool changed = t.hasChanged;
    if (changed) {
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
      rec->body->shapeDirty = true;
      structureDirty_ = true;
    }
  }
  syncing_.clear();  // keeps its capacity: the lists swap back and forth
}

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
        if (!SamePose(want, b->ObjectPose())) SetBodyPose(*b, want, false);
      }
    }
    if (b->movePos || b->moveRot) {
      Pose cur = b->ObjectPose();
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
      b->angularAccel = Vec3(0, 0, 0);
      continue;
    }
    Vec3 v = FromBt(body.getLinearVelocity()) * LinearFactor(*b);
    Vec3 w = FromBt(body.getAngularVelocity()) + b->angularAccel * dt;
    w *= AngularFactor(*b);
    b->angularAccel = Vec3(0, 0, 0);
    if (b->drag > 0) v /= 1 + b->drag * dt;
    if (b->angularDrag > 0) w /= 1 + b->angularDrag * dt;
    body.setLinearVelocity(ToBt(v));
    body.setAngularVelocity(ToBt(w));
    if (b->rb->lockLocalRoll) HoldRoll(*b);
    ClampAngular(*b);
  }
}

void World::Step(double dt) {
  FreeGraveyard();
  Flush();
  toClear_.clear();
  PreSyncColliders();
  Flush();  // re-placements the collider pass found
  PreSyncBodies(dt);
  for (Transform* t : toClear_) t->hasChanged = false;
  toClear_.clear();
  Flush();
  if (!hooks.empty()) PlaceStaleAabbs(false);  // hooks query the world
  runningHooks = true;
  for (size_t i = 0; i < hooks.size(); ++i)
    if (Hook* h = hooks[i].get(); !h->removed) h->fn(dt);
  runningHooks = false;
  std::erase_if(hooks, [](const std::unique_ptr<Hook>& h) { return h->removed; });
  Flush();
  touches_.clear();
  points_.clear();
  stepped_ = true;
  PlaceStaleAabbs(true);
  NoteSweepStarts();
  dyn_->stepSimulation(static_cast<btScalar>(dt), 0);
  for (BodyRec* b : staleAabbs_) b->aabbStale = false;  // the step placed the rest
  staleAabbs_.clear();
  SweepContinuous();
  PostStep();
}

void World::PostStep() {
  for (size_t i = 0; i < bodies_.size(); ++i) {
    BodyRec* b = bodies_[i].get();
    if (!b || b->dead) continue;
    btRigidBody& body = *b->body;
    Transform& t = b->rb->transform();
    if (b->kinematic) {
      if (b->kinematicTargetSet) {
        b->kinematicTargetSet = false;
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
      body.setCenterOfMassTransform(b->lastGood);
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
    }
    if (body.isActive()) {
      if (b->rb->lockLocalRoll) HoldRoll(*b);
      body.setAngularVelocity(body.getAngularVelocity() * ToBt(AngularFactor(*b)));
      ClampAngular(*b);
    }
    if (body.getWorldTransform() == b->lastWritten) continue;
    b->lastWritten = b->lastGood = body.getWorldTransform();
    Pose obj = b->ObjectPose();
    t.SetPositionAndRotation(obj.p, obj.q);
    (void)t.position();  // clean, so the flag below stays meaningful for its children
    t.hasChanged = false;
  }
}

// ---------------------------------------------------------------- end of frame, unloading

void World::EndFrame() {
  FreeGraveyard();
}

void World::SceneUnloading(Scene& scene) {
  unloading_ = &scene;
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

using physics_detail::World;

// ================================================================ Physics

Physics::Physics(Engine& engine) : world_(std::make_unique<World>(engine, *this)) {
  // Bodies and colliders enabled before the subsystem was added join now.
  for (Rigidbody* rb : engine.FindObjectsOfType<Rigidbody>())
    if (rb->isActiveAndEnabled()) world_->AddBody(*rb);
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
  if (!hook) return 0;
  int id = world_->nextHookId++;
  world_->hooks.push_back(std::make_unique<World::Hook>(World::Hook{id, std::move(hook)}));
  return id;
}
void Physics::RemoveSimulationHook(int id) {
  for (auto& h : world_->hooks)
    if (h->id == id) h->removed = true;
  if (!world_->runningHooks)
    std::erase_if(world_->hooks, [](const std::unique_ptr<World::Hook>& h) { return h->removed; });
}

uint64_t Physics::bodySetVersion() const {
  return world_->bodySetVersion;
}

glm::dmat3 Physics::MeasureInverseInertia(Rigidbody& rb, double probe) {
  glm::dmat3 invI(0.0);
  if (!rb.rec_ || rb.physics_ != this || !std::isfinite(probe) || probe == 0) {
    // The impulses themselves, through the component: nothing for a body not simulated here, and
    // refused (and logged) when the probe is not finite.
    const Vec3 start = rb.angularVelocity();
    Vec3 prev = start;
    for (int a = 0; a < 3; ++a) {
      Vec3 axis(0, 0, 0);
      axis[a] = probe;
      rb.AddTorque(axis, ForceMode::Impulse);
      const Vec3 after = rb.angularVelocity();
      invI[a] = (after - prev) / probe;
      prev = after;
    }
    rb.SetAngularVelocity(start);
    return invI;
  }
  world_->SyncNow(*rb.rec_);
  physics_detail::BodyRec* b = rb.rec_;
  if (!b || b->kinematic) return invI;
  // The impulses on a copy of the angular velocity, each as btRigidBody::applyTorqueImpulse adds
  // it; the body itself is only set back.
  btRigidBody& body = *b->body;
  const btVector3 start = body.getAngularVelocity();
  btVector3 now = start;
  Vec3 prev = physics_detail::FromBt(start);
  for (int a = 0; a < 3; ++a) {
    Vec3 axis(0, 0, 0);
    axis[a] = probe;
    now += body.getInvInertiaTensorWorld() * physics_detail::ToBt(axis) * body.getAngularFactor();
    const Vec3 after = physics_detail::FromBt(now);
    invI[a] = (after - prev) / probe;
    prev = after;
  }
  body.activate(true);
  const Vec3 back = physics_detail::FromBt(start);
  if (!physics_detail::Finite(back)) {
    body.setAngularVelocity(now);  // as three impulses whose taking back is refused (and logged)
    rb.SetAngularVelocity(back);
    return invI;
  }
  body.setAngularVelocity(physics_detail::ToBt(back * world_->AngularFactor(*b)));
  return invI;
}

PhysicsStats Physics::stats() const {
  PhysicsStats s = world_->stats;
  s.bodies = 0;
  s.colliders = 0;
  for (const auto& b : world_->bodies_) s.bodies += b && !b->dead;
  for (const auto& c : world_->colliders_) s.colliders += c && !c->dead;
  return s;
}

void Physics::PhysicsStep(double dt) {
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

}  // namespace lw
