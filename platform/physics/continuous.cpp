// Continuous detection of small fast bodies (bullets, missiles): our own sweep after Bullet's step,
// in place of Bullet's (two swept convex casts per body and step, each walking the broadphase by
// ray, and predictive contacts for the solver).
//
// Before the step every awake dynamic body set to Continuous whose shape is one collider at its
// centre of mass notes its pose. After the step, one that moved farther than its threshold (half its
// smallest half size) is swept as a sphere (0.9 of that half size) about its centre of mass, from
// where it started to where it ended, against every solid collider it may touch (the pair rule and
// the layer matrix, not its own body's colliders, not triggers). When the sphere meets one on the
// way, the body is put back where it first touched, turned by the same share of its step's turn, its
// velocity kept. Its shape then reaches a little into what it met, so the next step's detection
// finds the contact and reports it like any other (one enter, whatever the speed), and the solver
// stops or bounces it there with its full speed of impact.
//
// The candidates come free from Bullet's broadphase: its detection gives every moving body a box
// around where it starts and where its velocity would take it, and pairs it with whatever that box
// may touch. A body that ended inside its box (it flew as predicted: the usual case) can only meet
// the objects it is paired with; one the solver sent elsewhere has its own walk of the broadphase.
// The records are described in physics_internal.h.

#include "platform/physics/physics.h"

#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

namespace lw {
namespace physics_detail {

namespace {

struct SweepLeaves final : btDbvt::ICollide {
  std::vector<const btCollisionObject*>* out = nullptr;
  void Process(const btDbvtNode* leaf) override {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
};

// The body a broadphase proxy stands for, when it is a body's own object on the sweep list.
BodyRec* SweptBody(const btBroadphaseProxy* proxy) {
  const ObjectOwner* o = OwnerOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  return o && !o->collider && o->body && o->body->sweepSlot >= 0 ? o->body : nullptr;
}

}  // namespace

void World::NoteSweepStarts() {
  sweeps_.clear();
  for (const auto& p : bodies_) {
    BodyRec* b = p.get();
    if (!b || b->dead || b->kinematic || !(b->ccdRadius > 0) || !b->singleShape) continue;
    const btRigidBody& body = *b->body;
    if (!body.isInWorld() || !body.isActive()) continue;
    Sweep& s = sweeps_.emplace_back();
    s.body = b;
    s.from = body.getWorldTransform();
  }
}

bool World::FirstSweepHit(const BodyRec& b, const Vec3& from, const Vec3& dir, double length, double& t) {
  const auto* self = static_cast<const ColliderRec*>(b.compound->getChildShape(0)->getUserPointer());
  if (!self) return false;
  const double r = b.ccdRadius;
  bool found = false;
  double best = length;
  uint64_t bestId = 0;
  auto consider = [&](const ColliderRec& rec) {
    if (rec.dead || rec.place == Place::None || rec.trigger || rec.body == &b) return;
    if (LayersIgnored(self->layer, rec.layer)) return;
    QueryHit h;
    if (!CastCollider(rec, ShapePose(rec), from, dir, best, r, h)) return;
    if (found && (h.t > best || (h.t == best && rec.id > bestId))) return;
    found = true;
    best = h.t;
    bestId = rec.id;
  };
  for (const btCollisionObject* o : sweepCandidates_) {
    const ObjectOwner* other = OwnerOf(o);
    if (!other || other->body == &b || !o->hasContactResponse()) continue;
    if (!ObjectsMayTouch(b.owner, *other)) continue;
    if (other->collider) {
      consider(*other->collider);
      continue;
    }
    if (!other->body) continue;
    const btCompoundShape& cs = *other->body->compound;
    for (int i = 0; i < cs.getNumChildShapes(); ++i)
      if (const auto* rec = static_cast<const ColliderRec*>(cs.getChildShape(i)->getUserPointer())) consider(*rec);
  }
  if (found) t = best;
  return found;
}

void World::SweepContinuous() {
  if (sweeps_.empty()) return;
  bool any = false;
  for (size_t i = 0; i < sweeps_.size(); ++i) {
    Sweep& s = sweeps_[i];
    BodyRec& b = *s.body;
    const Vec3 motion = FromBt(b.body->getWorldTransform().getOrigin()) - FromBt(s.from.getOrigin());
    const double length2 = math::Dot(motion, motion);
    if (b.dead || !(length2 > b.ccdThreshold * b.ccdThreshold) || !std::isfinite(length2)) continue;
    s.length = std::sqrt(length2);
    s.dir = motion / s.length;
    b.sweepSlot = static_cast<int>(i);
    any = true;
  }
  if (!any) {
    sweeps_.clear();
    return;
  }
  // Every pair of a swept body, grouped by sweep in the pair cache's order.
  sweepPairs_.clear();
  const btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& pair = pairs[i];
    if (const BodyRec* a = SweptBody(pair.m_pProxy0))
      sweepPairs_.push_back({static_cast<uint32_t>(a->sweepSlot), static_cast<uint32_t>(i),
                             static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject)});
    if (const BodyRec* b = SweptBody(pair.m_pProxy1))
      sweepPairs_.push_back({static_cast<uint32_t>(b->sweepSlot), static_cast<uint32_t>(i),
                             static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject)});
  }
  std::sort(sweepPairs_.begin(), sweepPairs_.end(), [](const SweepPair& x, const SweepPair& y) {
    return x.sweep != y.sweep ? x.sweep < y.sweep : x.order < y.order;
  });

  size_t next = 0;  // the first pair of the current sweep
  for (size_t i = 0; i < sweeps_.size(); ++i) {
    const Sweep& s = sweeps_[i];
    BodyRec& b = *s.body;
    if (s.length == 0) continue;
    b.sweepSlot = -1;
    size_t end = next;
    while (end < sweepPairs_.size() && sweepPairs_[end].sweep == i) ++end;
    sweepCandidates_.clear();
    btRigidBody& body = *b.body;
    const Vec3 from = FromBt(s.from.getOrigin());
    const Vec3 to = from + s.dir * s.length;
    const auto pad = static_cast<btScalar>(b.ccdRadius + 0.01);
    btVector3 mn = ToBt(from), mx = mn;
    mn.setMin(ToBt(to));
    mx.setMax(ToBt(to));
    mn -= btVector3(pad, pad, pad);
    mx += btVector3(pad, pad, pad);
    const btBroadphaseProxy* proxy = body.getBroadphaseHandle();
    const bool inPairedBox = proxy && !(mn.x() < proxy->m_aabbMin.x() || mn.y() < proxy->m_aabbMin.y() ||
                                        mn.z() < proxy->m_aabbMin.z() || mx.x() > proxy->m_aabbMax.x() ||
                                        mx.y() > proxy->m_aabbMax.y() || mx.z() > proxy->m_aabbMax.z());
    if (inPairedBox) {
      for (size_t k = next; k < end; ++k) sweepCandidates_.push_back(sweepPairs_[k].other);
    } else {
      SweepLeaves collect;
      collect.out = &sweepCandidates_;
      const btDbvtVolume vol = btDbvtVolume::FromMM(mn, mx);
      for (btDbvt& set : broadphase_->m_sets)
        if (set.m_root) set.collideTVNoStackAlloc(set.m_root, vol, nodeStack_, collect);
    }
    next = end;
    double t = 0;
    if (sweepCandidates_.empty() || !FirstSweepHit(b, from, s.dir, s.length, t)) continue;
    const btTransform& now = body.getWorldTransform();
    const auto share = static_cast<btScalar>(t / s.length);
    const btTransform at(s.from.getRotation().slerp(now.getRotation(), share), ToBt(from + s.dir * t));
    body.setCenterOfMassTransform(at);
  }
  sweeps_.clear();
}

}  // namespace physics_detail
}  // namespace lw
