// Contacts: what collision detection found, gathered per collider pair after Bullet's detection
// (materials combined, ignored layers dropped), paired with the last step's touches into enter,
// stay and exit events after the step, and the notices delivered to the behaviours of both
// sides (also the exits of a collider removed mid-contact). The records are described in
// physics_internal.h.

#include "platform/physics/physics.h"

#include "platform/physics/physics_internal.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

namespace lw {
namespace physics_detail {

namespace {

// The object's first Rigidbody component, simulated or not (the class is final: its type says it).
Rigidbody* FirstRigidbody(const GameObject& o) {
  // Null when the object has no such component; both exit notices in DeliverExitNow allow for
  // that.
  for (const auto& comp : o.components())
    if (typeid(*comp) == typeid(Rigidbody)) return static_cast<Rigidbody*>(comp.get());
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- contacts

ColliderRec* World::Resolve(const ObjectOwner& o, int childIndex) const {
  // A standalone object names its collider directly; a body's object has to be resolved through
  // the compound child that Bullet reported.
  if (o.collider) return o.collider->dead ? nullptr : o.collider;
  if (!o.body) return nullptr;
  const btCompoundShape& cs = *o.body->compound;
  const int n = cs.getNumChildShapes();
  if (n == 0) return nullptr;
  // When the body uses its single child shape directly, as Unplace allows for, there is no valid
  // child number to report, and child 0 is the right answer.
  if (childIndex < 0 || childIndex >= n) childIndex = 0;
  return static_cast<ColliderRec*>(cs.getChildShape(childIndex)->getUserPointer());
}

// Two triggers never count. A trigger and a solid count if either has a body, even a kinematic
// one; two solids need a dynamic body on one side. So a kinematic platform against a static floor
// makes no pair, while a kinematic trigger against that floor does.
bool World::PairCounts(const ColliderRec& a, const ColliderRec& b) const {
  // The null test matters: two colliders without bodies both hold null and would otherwise pass
  // for parts of one body.
  if (a.body && a.body == b.body) return false;
  if (a.trigger && b.trigger) return false;
  if (a.trigger || b.trigger) return a.body || b.body;
  const bool da = a.body && a.place == Place::Compound && a.body->Dynamic();
  const bool db = b.body && b.place == Place::Compound && b.body->Dynamic();
  return da || db;
}

void World::AfterDetection() {
  // Taken before the solver changes the velocities, so collision notices can report the speed of
  // the impact instead of what is left after it.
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
    // Index of the touch being filled for this manifold. Only the latest one grows, which keeps
    // each touch's points contiguous in `points_`; a manifold of compounds whose points alternate
    // between two pairs makes several touches, and AfterStep joins them.
    size_t current = SIZE_MAX;
    // Runs backwards because Bullet fills a removed slot with the last point. Removing point 1 of
    // 4 moves point 3 into slot 1, and point 3 has already been handled.
    for (int j = np - 1; j >= 0; --j) {
      btManifoldPoint& pt = m->getContactPoint(j);
      ColliderRec* ca = Resolve(*oa, pt.m_index0);
      ColliderRec* cb = Resolve(*ob, pt.m_index1);
      if (!ca || !cb) continue;
      if (LayersIgnored(ca->layer, cb->layer)) {  // a compound child on an ignored layer
        m->removeContactPoint(j);
        continue;
      }
      // The mean replaces Bullet's own combination: frictions 0.2 and 0.6 give 0.4. It is set
      // before the distance test, so points that are not reported as touching still carry it into
      // the solver.
      pt.m_combinedFriction = static_cast<btScalar>((ca->material.friction + cb->material.friction) * 0.5);
      pt.m_combinedRestitution =
          static_cast<btScalar>((ca->material.bounciness + cb->material.bounciness) * 0.5);
      const bool trigger = ca->trigger || cb->trigger;
      // Triggers need real overlap, while solids also count as touching across a gap of up to
      // `kContactOffset`.
      if (pt.getDistance() > (trigger ? 0.0 : kContactOffset)) continue;
      if (!PairCounts(*ca, *cb)) continue;
      // The lower id always becomes side a, so a pair has one key whichever way round Bullet holds
      // it. Swapping the sides also swaps the points and negates the normal, which therefore still
      // points from b towards a.
      const bool swap = ca->id > cb->id;
      ColliderRec* lo = swap ? cb : ca;
      ColliderRec* hi = swap ? ca : cb;
      Vec3 pa = FromBt(pt.getPositionWorldOnA()), pb = FromBt(pt.getPositionWorldOnB());
      Vec3 nb = FromBt(pt.m_normalWorldOnB);
      RawPoint rp = swap ? RawPoint{pb, pa, -nb, pt.getDistance()} : RawPoint{pa, pb, nb, pt.getDistance()};
      if (current == SIZE_MAX || touches_[current].a != lo || touches_[current].b != hi) {
        Touch t;
        t.lo = lo->id;
        t.hi = hi->id;
        t.seq = seq++;
        t.a = lo;
        t.b = hi;
        t.trigger = trigger;
        t.first = static_cast<uint32_t>(points_.size());
        current = touches_.size();
        touches_.push_back(t);
      }
      points_.push_back(rp);
      touches_[current].count++;
    }
  }
}

// Without a step since the last call nothing is compared, so no pair gets a second Stay for the
// same contacts.
void World::AfterStep() {
  if (!stepped_) return;
  stepped_ = false;
  auto keyLess = [](const Touch& x, const Touch& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    // std::sort does not keep the order of equal keys; the sequence number restores the order of
    // detection within a pair.
    return x.seq < y.seq;
  };
  std::sort(touches_.begin(), touches_.end(), keyLess);
  events_.clear();
  eventPoints_.clear();
  next_.clear();
  size_t i = 0, j = 0;
  // Both lists are sorted by id pair and are walked together like a merge. With 1-2 and 3-4 before
  // and 1-2 and 2-5 now, 1-2 gives Stay, 2-5 Enter and 3-4 Exit, in that order.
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
      // An exit carries no points, since those of the last step have been overwritten, so its
      // contacts are empty.
      events_.push_back({NoticeKind::Exit, prev_[i].a, prev_[i].b, prev_[i].trigger, 0, 0});
      ++i;
      continue;
    }
    // All gathered touches of this pair (several manifolds may share it) as one.
    Touch t = touches_[j];
    // From here on the range refers to `eventPoints_`, where the pair's points are copied next to
    // each other: touches of 2 and 1 points from different places in `points_` become one range of
    // 3.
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
    // Appended in key order, so next step's `prev_` is sorted without another sort. Only its ids,
    // records and trigger flag are used then, not its point range.
    next_.push_back(t);
    j = k;
  }
  prev_.swap(next_);
  stats.touchingPairs = static_cast<int>(prev_.size());
  Dispatch();
}

template <class Fn>
void World::DeliverTo(GameObject* o, ListenerCache* cache, Fn&& fn) {
  // Objects that are dying, inactive or in the scene being unloaded hear nothing, so callers need
  // not test for that themselves.
  if (!o || o->isDying() || !o->activeInHierarchy()) return;
  if (unloading_ && &o->scene() == unloading_) return;
  // By index, reading the size each time: a notice may add components to the object.
  for (size_t i = 0; i < o->components().size(); ++i) {
    Component* c = o->components()[i].get();
    Behaviour* b = nullptr;
    if (cache) {
      if (cache->entries.size() <= i) cache->entries.resize(i + 1);
      ListenerCache::Entry& e = cache->entries[i];
      const std::type_info* type = &typeid(*c);
      // The cache runs parallel to the component list. Comparing the address alone is not enough,
      // because a new component of another type can be allocated where a removed one was; a
      // mismatch repeats the cast.
      if (e.component != c || e.type != type) e = {c, type, AsBehaviour(c)};
      b = e.behaviour;
    } else {
      b = AsBehaviour(c);
    }
    // Tested just before each call, since a notice to an earlier behaviour may have disabled or
    // destroyed this one.
    if (!b || b->isDying() || !b->isActiveAndEnabled()) continue;
    ++stats.notices;
    fn(*b);
  }
}

template <class Fn>
void World::DeliverToSide(ColliderRec& rec, Fn&& fn) {
  // The object and the body are read before the first notice, because a listener may change
  // `rec.body`. When the collider sits on the body's own object, its behaviours are told once, not
  // twice.
  GameObject* o = &rec.collider->gameObject();
  BodyRec* body = rec.body;
  GameObject* bo = body ? &body->rb->gameObject() : nullptr;
  DeliverTo(o, &rec.listeners, fn);
  // Its body may have left meanwhile (disabled by a listener): the object still hears, uncached.
  if (bo && bo != o && !rec.dead) DeliverTo(bo, rec.body == body ? &body->listeners : nullptr, fn);
}

// Describes the contact as `self` sees it. The returned contacts are a view into `buf` and hold
// only until that buffer is filled again.
Collision World::MakeCollision(ColliderRec& self, ColliderRec& other, std::vector<ContactPoint>& buf,
                               uint32_t first, uint32_t count, bool selfIsA) {
  buf.clear();
  for (uint32_t k = first; k < first + count; ++k) {
    const RawPoint& p = eventPoints_[k];
    ContactPoint cp;
    cp.point = (p.onA + p.onB) * 0.5;
    // The stored normal points from b to a, so each side gets one pointing towards itself: for a
    // box of id 3 on a floor of id 7 the box receives (0, 1, 0) and the floor (0, -1, 0).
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
  // Velocity of the other as seen from self; a side without a body counts as standing still.
  c.relativeVelocity = vo - vs;
  c.contacts = std::span<const ContactPoint>(buf.data(), buf.size());
  return c;
}

void World::Dispatch() {
  ++busy_;
  stats.notices = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    // Copied, so the event stays valid even if `events_` grows while listeners run.
    const Event e = events_[i];
    if (e.a->dead || e.b->dead) continue;
    const char* phase;
    if (e.trigger) {
      phase = e.kind == NoticeKind::Enter  ? "OnTriggerEnter"
              : e.kind == NoticeKind::Stay ? "OnTriggerStay"
                                           : "OnTriggerExit";
      for (int side = 0; side < 2; ++side) {
        // Tested again for each side, as a listener on the first side may have removed either
        // collider.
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
        // Each side has its own buffer, so building the second view does not overwrite the
        // contacts handed to the first.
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

// Tells both sides at once that a touching pair has ended because one collider leaves. The removed
// collider's objects come in as arguments and are used in place of `removed.body`, which Unplace
// sets to null.
void World::DeliverExitNow(ColliderRec& removed, ColliderRec& other, bool trigger, GameObject* thisObject,
                           GameObject* thisBodyObject) {
  Collider& removedCollider = *removed.collider;
  Collider& otherCollider = *other.collider;
  // Reads the current velocity, not the one from before the solver, as this call does not depend
  // on a step. No record or no body gives zero.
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
    c.rigidbody = thisBodyObject ? FirstRigidbody(*thisBodyObject) : nullptr;
    c.gameObject = thisBodyObject ? thisBodyObject : thisObject;
    c.thisCollider = &otherCollider;
    // Again the other minus self, with the removed collider as the other: if it was falling at (0,
    // -2, 0) onto something still, that side gets (0, -2, 0), and the removed side gets (0, 2, 0)
    // below.
    c.relativeVelocity = (c.rigidbody ? c.rigidbody->velocity() : Vec3(0, 0, 0)) - velocityOf(&other);
    DeliverToSide(other,
                  [&](Behaviour& b) { engine.Guard(b, "OnCollisionExit", [&] { b.OnCollisionExit(c); }); });
  };
  // The removed collider's own object (and body object) hear it too, if they still listen.
  auto toThis = [&] {
    auto deliver = [&](auto&& fn) {
      // No cache is passed, because the listener caches belong to the collider and body records
      // and only the objects are at hand here.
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
    // If the other collider is dead too, its body is not consulted: the notice names only the
    // collider and its object, and its velocity counts as zero.
    c.rigidbody = !other.dead && other.body ? other.body->rb : nullptr;
    c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : c.colliderObject;
    c.thisCollider = &removedCollider;
    Rigidbody* own = thisBodyObject ? FirstRigidbody(*thisBodyObject) : nullptr;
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

}  // namespace physics_detail

void Physics::ForEachContactPoint(const std::function<void(const Vec3& point, const Vec3& normal)>& fn) const {
  if (!fn) return;
  // Gives the midpoint between the two surfaces, as in MakeCollision; the normal points towards
  // the collider with the lower id.
  for (const physics_detail::RawPoint& p : world_->contactPoints()) fn((p.onA + p.onB) * 0.5, p.normalOnB);
}

}  // namespace lw
