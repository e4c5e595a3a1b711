// Capsule against box contacts in closed form. Bullet's default for this pair is GJK on the
// capsule's segment and the box, which costs more than anything else in a crowd of walking
// characters; the distance between a segment and a box has a closed form, so the common case
// (the segment outside the box, the capsule's surface near it) is computed directly. A segment
// touching the box (a capsule sunk deeper than its radius) still goes to Bullet's own algorithm,
// so deep penetrations resolve exactly as before.
//
// The shapes are Bullet's: the capsule is its segment grown by its radius (its margin), the box
// its core (half extents without margin) grown by its margin, so box edges are rounded by the
// margin, as GJK sees them.

#include "platform/physics/physics_internal.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace lw::physics_detail {
namespace {

// The squared distance from the segment a + t d (t in 0..1) to the box of half extents e at the
// origin, and the t where it is least (the first such t where several are).
double SegmentBoxClosest(const Vec3& a, const Vec3& d, const Vec3& e, double& tBest) {
  // Along the segment the squared distance to the box is convex and piecewise quadratic: each axis
  // adds (p_i - e_i)^2 or (p_i + e_i)^2 while the point is beyond that face, nothing between. The
  // pieces meet where the segment crosses a face plane; each piece's minimum is closed form.
  double ts[8];
  int n = 0;
  ts[n++] = 0;
  ts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (double plane : {-e[i], e[i]}) {
      const double t = (plane - a[i]) / d[i];
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  std::sort(ts, ts + n);
  double best = std::numeric_limits<double>::infinity();
  tBest = 0;
  for (int k = 0; k + 1 < n; ++k) {
    const double t0 = ts[k], t1 = ts[k + 1];
    if (!(t1 > t0)) continue;
    const double mid = 0.5 * (t0 + t1);
    double sab = 0, sbb = 0;
    for (int i = 0; i < 3; ++i) {
      const double p = a[i] + d[i] * mid;
      if (p > e[i]) {
        sab += (a[i] - e[i]) * d[i];
        sbb += d[i] * d[i];
      } else if (p < -e[i]) {
        sab += (a[i] + e[i]) * d[i];
        sbb += d[i] * d[i];
      }
    }
    const double t = sbb > 0 ? std::clamp(-sab / sbb, t0, t1) : t0;
    const Vec3 p = a + d * t;
    const Vec3 q = glm::clamp(p, -e, e);
    const double f = math::Dot(p - q, p - q);
    if (f < best) {
      best = f;
      tBest = t;
    }
  }
  return best;
}

// Closer than this to the box's core the contact normal is not well defined: Bullet's own
// algorithm (GJK with its penetration solver) takes over.
constexpr double kDeepCore = 1e-4;
// Segment ends at least this much (plus twice the manifold's merging distance) from the nearest
// point, on both shapes, count as contacts of their own when they are near enough.
constexpr double kEndSpacing = 0.02;
// Distances this close count as equal when choosing the nearest point.
constexpr double kTie = 1e-6;

class CapsuleBoxAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                      const btCollisionObjectWrapper* w1, btCollisionAlgorithmCreateFunc* deep)
      : btActivatingCollisionAlgorithm(ci, w0, w1), manifold_(ci.m_manifold), deepCreate_(deep) {}

  ~CapsuleBoxAlgorithm() override {
    if (deep_) {
      deep_->~btCollisionAlgorithm();
      m_dispatcher->freeCollisionAlgorithm(deep_);
    }
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    if (!manifold_) {
      manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
      ownManifold_ = true;
    }
    out->setPersistentManifold(manifold_);
    const bool capsuleFirst = w0->getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper* cw = capsuleFirst ? w0 : w1;
    const btCollisionObjectWrapper* bw = capsuleFirst ? w1 : w0;
    const auto* capsule = static_cast<const btCapsuleShape*>(cw->getCollisionShape());
    const auto* box = static_cast<const btBoxShape*>(bw->getCollisionShape());

    // The capsule's segment in the box's frame.
    const btTransform& ct = cw->getWorldTransform();
    const btTransform& bt = bw->getWorldTransform();
    btVector3 axis(0, 0, 0);
    axis[capsule->getUpAxis()] = capsule->getHalfHeight();
    const btVector3 axisW = ct.getBasis() * axis;
    const btVector3 endA = bt.invXform(ct.getOrigin() - axisW);
    const btVector3 endB = bt.invXform(ct.getOrigin() + axisW);
    const Vec3 a = FromBt(endA), d = FromBt(endB) - FromBt(endA);
    const Vec3 e = FromBt(box->getHalfExtentsWithoutMargin());
    const double radius = capsule->getRadius();
    const double margin = box->getMarginNonVirtual();
    double t = 0;
    const double sqr = SegmentBoxClosest(a, d, e, t);
    if (!(sqr < std::numeric_limits<double>::infinity())) {  // a non-finite pose: no contact
      if (ownManifold_) out->refreshContactPoints();
      return;
    }
    if (sqr <= kDeepCore * kDeepCore) {
      if (!deep_ && deepCreate_) {
        btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 0);
        ci.m_manifold = manifold_;
        deep_ = deepCreate_->CreateCollisionAlgorithm(ci, w0, w1);
      }
      if (deep_) deep_->processCollision(w0, w1, info, out);
      if (ownManifold_) out->refreshContactPoints();
      return;
    }

    const double threshold = manifold_->getContactBreakingThreshold();
    const double reach = radius + margin + threshold;
    struct Feature {
      Vec3 p, q;  // on the segment, on the core box
      double dist;
    };
    auto feature = [&](double at) {
      const Vec3 p = a + d * at;
      const Vec3 q = glm::clamp(p, -e, e);
      return Feature{p, q, math::Magnitude(p - q)};
    };
    auto add = [&](const Feature& f) {
      if (!(f.dist > kDeepCore) || f.dist > reach) return;
      const Vec3 nLocal = (f.p - f.q) / f.dist;
      const btVector3 n = bt.getBasis() * ToBt(nLocal);
      const auto depth = static_cast<btScalar>(f.dist - radius - margin);
      if (capsuleFirst) {
        // B is the box: its surface point, the normal out of it.
        out->addContactPoint(n, bt(ToBt(f.q)) + n * static_cast<btScalar>(margin), depth);
      } else {
        // B is the capsule: its surface point, the normal out of it towards the box.
        out->addContactPoint(-n, bt(ToBt(f.p)) - n * static_cast<btScalar>(radius), depth);
      }
    };
    // Where the segment runs along a face, every point of it is nearest: then an end counts as
    // the nearest point, so the contacts do not wander along it with rounding.
    Feature nearest = feature(t);
    for (double end : {0.0, 1.0})
      if (const Feature f = feature(end); f.dist <= nearest.dist + kTie) {
        nearest = f;
        break;
      }
    // The segment's ends make contacts of their own when they are near the box too and apart from
    // the nearest point on both shapes (the manifold merges points closer than its threshold): a
    // capsule lying on a face rests on both ends at once. The nearest point goes in last, so it is
    // the one kept should the manifold merge it with another.
    for (double end : {0.0, 1.0}) {
      const Feature f = feature(end);
      if (math::Distance(f.p, nearest.p) > kEndSpacing + 2 * threshold &&
          math::Distance(f.q, nearest.q) > kEndSpacing + 2 * threshold)
        add(f);
    }
    add(nearest);
    if (ownManifold_) out->refreshContactPoints();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // the world detects discretely; swept bodies are handled by its own sweep
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
  }

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool ownManifold_ = false;
  btCollisionAlgorithmCreateFunc* deepCreate_ = nullptr;
  btCollisionAlgorithm* deep_ = nullptr;
};

// Algorithms live in the dispatcher's pool, whose blocks fit the largest default algorithm.
static_assert(sizeof(CapsuleBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));

class CapsuleBoxCreateFunc final : public btCollisionAlgorithmCreateFunc {
 public:
  explicit CapsuleBoxCreateFunc(btCollisionAlgorithmCreateFunc* deep) : deep_(deep) {}
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
    return new (mem) CapsuleBoxAlgorithm(ci, w0, w1, deep_);
  }

 private:
  btCollisionAlgorithmCreateFunc* deep_;
};

}  // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeCapsuleBoxCreateFunc(
    btCollisionAlgorithmCreateFunc* deep) {
  return std::make_unique<CapsuleBoxCreateFunc>(deep);
}

}  // namespace lw::physics_detail
