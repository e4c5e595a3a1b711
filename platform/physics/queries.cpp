// Scene queries (ray, line and sphere casts, overlap spheres) and the exact shape geometry
// behind them. Bullet's broadphase only picks the candidates; every test against a box,
// sphere, capsule or triangle is done here in double precision, so the rules (start inside,
// front faces, overlap at the start of a sphere cast) hold exactly.

#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {
namespace physics_detail {
namespace {

// Physics queries check their input, then World::Cast or World::Overlap brings the world up to
// date, fills candidates_ from the broadphase trees and tests the colliders found through
// CastCollider or OverlapOne. Those two move the query into the collider's own frame, where the
// small ray and closest-point helpers work on unrotated shapes. Results land in hits_ or
// overlaps_, which the next query clears, so the caller converts them straight away.
// Collider::bounds and ClosestPoint skip the broadphase and work on the geometry of one collider,
// built from its fields when it has no placed shape.
constexpr double kNone = std::numeric_limits<double>::infinity();
// Casts up to this long (ground probes, wheel rays, short sight lines) find their candidates by
// their box rather than by Bullet's ray walk of the trees, which costs more per node: in a city of
// 2 000 blocks the box wins even for level rays of 64.
constexpr double kShortCast = 4;

using math::Cross;
using math::Dot;

// Projects p onto the line and clamps the fraction to the segment. With a = (0,0,0), b = (4,0,0)
// and p = (6,1,0) the fraction is 24 / 16 = 1.5, clamped to 1, which gives b.
Vec3 ClosestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  Vec3 ab = b - a;
  double l2 = Dot(ab, ab);
  // Spheres are passed in as a segment whose ends coincide; without this return the division below
  // would be by zero.
  if (l2 <= 0) return a;
  return a + ab * math::Clamp(Dot(p - a, ab) / l2, 0.0, 1.0);
}

// The point of triangle abc nearest to p (by the triangle's Voronoi regions).
Vec3 ClosestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 ab = b - a, ac = c - a, ap = p - a;
  double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  // p lies behind a along both edges, so the corner itself is nearest. The tests at b and c follow
  // the same pattern.
  if (d1 <= 0 && d2 <= 0) return a;
  Vec3 bp = p - b;
  double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc, vb and va are unnormalised barycentric weights of c, b and a. A weight of zero or less
  // puts p beyond the opposite edge, and the sign tests beside it confirm that the projection
  // falls between the edge's ends.
  double vc = d1 * d4 - d3 * d2;
  // d1 - d3 equals the squared length of ab, so the quotient is the fraction along the edge: with
  // ab 4 long and p projecting 1 along it, d1 = 4, d3 = -12 and the fraction is 4 / 16 = 0.25.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vec3 cp = p - c;
  double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // No corner or edge region matched, so p projects into the face; dividing by the sum turns the
  // weights into fractions that add up to 1.
  double denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// First t >= 0 at which o + t d (d of unit length) meets the sphere, for o outside it.
bool RaySphere(const Vec3& o, const Vec3& d, const Vec3& c, double r, double& t) {
  // Solves t*t + 2*b*t + cc = 0, which has no leading factor because d is of unit length. From 5
  // away, straight at a sphere of radius 1: b = -5, cc = 24, disc = 1 and t = 5 - 1 = 4.
  Vec3 m = o - c;
  double b = Dot(m, d);
  double cc = Dot(m, m) - r * r;
  // Outside and moving away: both roots would lie behind the start.
  if (cc > 0 && b > 0) return false;
  double disc = b * b - cc;
  if (disc < 0) return false;
  // The smaller root is the entry. The clamp turns a slightly negative root, from a start on the
  // surface, into a hit at 0.
  t = std::max(0.0, -b - std::sqrt(disc));
  return true;
}

// First t >= 0 at which the ray meets the capsule around segment ab, for o outside it: the
// earliest entry into the cylinder between the caps or into either cap sphere.
bool RayCapsule(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, double r, double& t) {
  double best = kNone;
  Vec3 ba = b - a;
  double baba = Dot(ba, ba);
  if (baba > 1e-18) {
    Vec3 oa = o - a;
    double bard = Dot(ba, d), baoa = Dot(ba, oa), rdoa = Dot(d, oa), oaoa = Dot(oa, oa);
    // The quadratic for the infinite cylinder, scaled by baba so that the axis need not be
    // normalised. qa shrinks to zero as the ray turns parallel to the axis.
    double qa = baba - bard * bard;
    double qb = baba * rdoa - baoa * bard;
    double qc = baba * oaoa - baoa * baoa - r * r * baba;
    // A ray parallel to the axis can enter only through a cap, so the cylinder is left out and the
    // spheres below decide. The limit is relative to baba so that it does not depend on the
    // capsule's length.
    if (qa > 1e-12 * baba) {
      double h = qb * qb - qa * qc;
      if (h >= 0) {
        double tt = (-qb - std::sqrt(h)) / qa;
        // y is the entry's position along the axis times baba: 0 at a, baba at b. Entries beyond
        // either end belong to the caps.
        double y = baoa + tt * bard;
        if (tt >= 0 && y >= 0 && y <= baba) best = tt;
      }
    }
  }
  double ts;
  if (RaySphere(o, d, a, r, ts)) best = std::min(best, ts);
  // With coinciding ends the second sphere is the same as the first, so it is not tested again.
  if (baba > 1e-18 && RaySphere(o, d, b, r, ts)) best = std::min(best, ts);
  if (best == kNone) return false;
  t = best;
  return true;
}

// Entry of the ray into the box of half extents h (centred at the origin), for o outside:
// t and the outward normal of the face it enters through.
bool RayBox(const Vec3& o, const Vec3& d, const Vec3& h, double& t, Vec3& normal) {
  // Intersects the ray's intervals between the three pairs of faces: tmin is the latest entry,
  // tmax the earliest exit. From (-5,0,0) along +x against half extents of 1, x gives 4 to 6, so t
  // = 4 and the normal is (-1,0,0).
  double tmin = -kNone, tmax = kNone, sign = 0;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: a start outside them can never enter, a start between them
    // puts no limit on t.
    if (std::abs(d[i]) < 1e-300) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    double inv = 1 / d[i];
    double t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv, s = -1;
    // Moving towards negative values the ray meets the high face first, so the interval is swapped
    // and the normal points the positive way.
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    // The strict comparison lets the lower axis keep the normal when the ray enters exactly
    // through an edge or corner.
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // A negative tmin means that the box surrounds the start or lies behind it. A start on the face
  // being entered gives 0 and counts as a hit.
  if (axis < 0 || tmin < 0 || tmax < 0) return false;
  t = tmin;
  normal = Vec3(0, 0, 0);
  normal[axis] = sign;
  return true;
}

// The part [t0, t1] of the ray (t in [0, maxT]) inside the box [mn, mx]; false when none.
bool ClipToBox(const Vec3& o, const Vec3& d, const Vec3& mn, const Vec3& mx, double maxT, double& t0,
               double& t1) {
  // Beginning with the whole range makes a start inside the box valid, with t0 = 0, where RayBox
  // would refuse it.
  t0 = 0;
  t1 = maxT;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-300) {
      if (o[i] < mn[i] || o[i] > mx[i]) return false;
      continue;
    }
    double inv = 1 / d[i];
    double a = (mn[i] - o[i]) * inv, b = (mx[i] - o[i]) * inv;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

// A point exactly on a face is not inside, so a ray starting on the surface can still hit it at
// distance 0.
bool StrictlyInsideBox(const Vec3& p, const Vec3& h) {
  return std::abs(p.x) < h.x && std::abs(p.y) < h.y && std::abs(p.z) < h.z;
}

// Returns p unchanged when it is in or on the box, so callers can read a distance of zero as
// containment.
Vec3 ClampToBox(const Vec3& p, const Vec3& h) {
  return glm::clamp(p, -h, h);
}

// A sphere of radius r swept along the ray against the box of half extents h: the ray against
// the box grown by r, with rounded edges and corners. o is farther than r from the box.
bool SweepSphereBox(const Vec3& o, const Vec3& d, const Vec3& h, double r, double& t) {
  Vec3 n;
  if (!RayBox(o, d, h + Vec3(r), t, n)) return false;
  Vec3 p = o + d * t;
  // Counts the axes on which the sphere's centre lies beyond the original box at the entry. For h
  // = (1,1,1) and r = 0.5, an entry at (1.5,0,0) counts one and is a true face contact;
  // (1.5,1.2,0) counts two, where the grown box is larger than the rounded shape.
  int outside = 0;
  for (int i = 0; i < 3; ++i) outside += std::abs(p[i]) > h[i] + 1e-12;
  if (outside <= 1) return true;  // a face
  // An edge or a corner: the capsules around the box's twelve edges.
  double best = kNone;
  // Three axes times four sign pairs give the twelve edges, and the capsules' end spheres round
  // the corners. A ray that came in through such an outer region has to cross one of these
  // capsules before it can reach the rest of the rounded shape, so the nearest one is the exact
  // contact.
  for (int axis = 0; axis < 3; ++axis) {
    int j = (axis + 1) % 3, k = (axis + 2) % 3;
    for (int sj = -1; sj <= 1; sj += 2)
      for (int sk = -1; sk <= 1; sk += 2) {
        Vec3 a(0, 0, 0);
        a[j] = sj * h[j];
        a[k] = sk * h[k];
        Vec3 b = a;
        a[axis] = -h[axis];
        b[axis] = h[axis];
        double te;
        if (RayCapsule(o, d, a, b, r, te)) best = std::min(best, te);
      }
  }
  if (best == kNone) return false;
  t = best;
  return true;
}

// Expects p in the triangle's plane and n from the same winding, cross(b - a, c - a); with n
// reversed, inside points would fail. Points on an edge count as inside.
bool PointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
  return Dot(Cross(b - a, p - a), n) >= 0 && Dot(Cross(c - b, p - b), n) >= 0 &&
         Dot(Cross(a - c, p - c), n) >= 0;
}

// Ray against triangle abc, front side only (the side cross(b - a, c - a) points to).
bool RayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, double& t,
                 Vec3& n) {
  Vec3 e1 = b - a, e2 = c - a;
  n = Cross(e1, e2);
  double dn = Dot(d, n);
  // Written as a negation so that a NaN product is rejected too.
  if (!(dn < 0)) return false;  // back face, edge-on or degenerate
  Vec3 pvec = Cross(d, e2);
  double det = Dot(e1, pvec);
  if (std::abs(det) < 1e-300) return false;
  double inv = 1 / det;
  Vec3 tvec = o - a;
  // u and v are the weights of b and c at the crossing point. The small tolerance lets a ray aimed
  // at an edge shared by two triangles hit instead of slipping between them.
  double u = Dot(tvec, pvec) * inv;
  if (u < -1e-12 || u > 1 + 1e-12) return false;
  Vec3 qvec = Cross(tvec, e1);
  double v = Dot(d, qvec) * inv;
  if (v < -1e-12 || u + v > 1 + 1e-12) return false;
  t = Dot(e2, qvec) * inv;
  if (t < 0) return false;
  n = math::Normalized(n);
  return true;
}

// A sphere swept along the ray against triangle abc, front side only; o farther than r from it.
bool SweepSphereTriangle(const Vec3& o, const Vec3& d, double r, const Vec3& a, const Vec3& b, const Vec3& c,
                         double& t) {
  Vec3 n = Cross(b - a, c - a);
  double len = math::Magnitude(n);
  if (len < 1e-300) return false;
  n /= len;
  double dn = Dot(d, n);
  if (!(dn < 0)) return false;  // not moving towards its front
  // Signed distance of the sphere's centre from the plane, positive in front.
  double s0 = Dot(o - a, n);
  if (s0 < -r) return false;  // wholly behind it
  // Starting clear of the plane, the sphere first touches it at tp, with q as the contact point.
  // For s0 = 5, r = 1 and dn = -0.5, tp = 4 / 0.5 = 8. If q is in the triangle nothing can be met
  // earlier, so the edges need no test.
  if (s0 >= r) {
    double tp = (s0 - r) / -dn;
    Vec3 q = o + d * tp - n * r;
    if (PointInTriangle(q, a, b, c, n)) {
      t = tp;
      return true;
    }
  }
  // Either the plane contact missed the triangle, or the sphere already cuts the plane beside it.
  // What remains is an edge or corner, covered by one capsule of radius r per edge.
  double best = kNone, te;
  if (RayCapsule(o, d, a, b, r, te)) best = std::min(best, te);
  if (RayCapsule(o, d, b, c, r, te)) best = std::min(best, te);
  if (RayCapsule(o, d, c, a, r, te)) best = std::min(best, te);
  if (best == kNone) return false;
  t = best;
  return true;
}

// Feeds Bullet's ray walk and only gathers objects, without an exact test. The base class fields
// must be filled before rayTest runs, because the walk reads the inverse direction, signs and
// length from them. The output vector is held by reference and must outlive the callback.
struct RayCandidates final : btBroadphaseRayCallback {
  std::vector<btCollisionObject*>& out;
  RayCandidates(const btVector3& from, const btVector3& to, std::vector<btCollisionObject*>& o) : out(o) {
    btVector3 dir = to - from;
    dir.normalize();
    for (int i = 0; i < 3; ++i) {
      // An axis the ray does not move along gets a huge inverse in place of a division by zero.
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    // dir has been normalised, so this product is the length of the segment.
    m_lambda_max = dir.dot(to - from);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    // Returning true without testing keeps the walk going; the nearest hit is chosen later from
    // the exact distances.
    out.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// The counterpart of RayCandidates for box walks, shared by short casts and overlaps. A leaf
// carries its broadphase proxy, which in turn carries the collision object.
struct LeafCollector final : btDbvt::ICollide {
  std::vector<btCollisionObject*>* out = nullptr;
  void Process(const btDbvtNode* leaf) override {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
  }
};

// Casts against a mesh's triangles as its BVH hands them over; keeps the nearest.
struct MeshCast final : btTriangleCallback {
  const MeshData* mesh = nullptr;
  Vec3 o, d;
  // r = 0 selects the ray test, anything else the sphere sweep. o and d are in the mesh's own
  // frame.
  double r = 0, maxT = 0;
  double bestT = kNone;
  int bestTri = -1;
  // The vertices Bullet passes are ignored; the index is used to read the triangle from MeshData
  // instead.
  void processTriangle(btVector3*, int, int triangleIndex) override {
    if (triangleIndex < 0 || triangleIndex >= mesh->triangleCount()) return;
    Vec3 a, b, c, n;
    mesh->Triangle(triangleIndex, a, b, c);
    double t;
    if (r == 0) {
      if (!RayTriangle(o, d, a, b, c, t, n)) return;
    } else {
      // Only this triangle is dropped, so a sphere touching a floor at the start can still hit a
      // wall of the same mesh. It also secures what SweepSphereTriangle expects: a start farther
      // than r away.
      if (math::SqrMagnitude(o - ClosestOnTriangle(o, a, b, c)) <= r * r) return;  // overlapped at the start
      if (!SweepSphereTriangle(o, d, r, a, b, c, t)) return;
    }
    if (t <= maxT && t < bestT) {
      bestT = t;
      bestTri = triangleIndex;
    }
  }
};

// Finds whether some triangle comes within r of c, from either side, touching included. Once hit
// is set, later triangles return at once, which also keeps the result from being overwritten.
struct MeshOverlap final : btTriangleCallback {
  const MeshData* mesh = nullptr;
  Vec3 c;
  double r = 0;
  bool hit = false;
  void processTriangle(btVector3*, int, int triangleIndex) override {
    if (hit || triangleIndex < 0 || triangleIndex >= mesh->triangleCount()) return;
    Vec3 a, b, cc;
    mesh->Triangle(triangleIndex, a, b, cc);
    hit = math::SqrMagnitude(c - ClosestOnTriangle(c, a, b, cc)) <= r * r;
  }
};

// Walks the whole triangle list rather than the BVH, so the cost grows with the mesh. A mesh
// without triangles gives p back.
Vec3 ClosestOnMesh(const MeshData& m, const Vec3& p) {
  Vec3 best = p;
  double bestD = kNone;
  for (int i = 0; i < m.triangleCount(); ++i) {
    Vec3 a, b, c;
    m.Triangle(i, a, b, c);
    Vec3 q = ClosestOnTriangle(p, a, b, c);
    double dd = math::SqrMagnitude(q - p);
    if (dd < bestD) {
      bestD = dd;
      best = q;
    }
  }
  return best;
}

}  // namespace

// dir must be of unit length. The pose only turns and moves, so lengths survive the change of
// frame and the local t is the world distance. r = 0 casts a ray, a larger r sweeps a sphere. out
// is written only when the result is true.
bool CastCollider(const ColliderRec& rec, const Pose& pose, const Vec3& origin, const Vec3& dir, double maxT,
                  double r, World::QueryHit& out) {
  const Geometry& g = rec.geom;
  const Quat iq = Inverted(pose.q);
  Vec3 o = Turn(iq, origin - pose.p), d = Turn(iq, dir);
  double t = 0;
  Vec3 n, p;
  int tri = -1;
  switch (g.kind) {
    case ColliderKind::Box: {
      if (r == 0) {
        if (StrictlyInsideBox(o, g.halfExtents)) return false;  // contains the start
        if (!RayBox(o, d, g.halfExtents, t, n)) return false;
        p = o + d * t;
      } else {
        // For a sweep, touching at the start already counts as overlap and the box is passed over;
        // it also gives SweepSphereBox the separation it relies on.
        if (math::SqrMagnitude(o - ClampToBox(o, g.halfExtents)) <= r * r) return false;
        if (!SweepSphereBox(o, d, g.halfExtents, r, t)) return false;
        Vec3 centre = o + d * t;
        // At the moment of contact the box point nearest to the sphere's centre is the touching
        // point, and the direction from it to the centre is the normal, on faces, edges and
        // corners alike.
        p = ClampToBox(centre, g.halfExtents);
        n = math::Normalized(centre - p);
      }
      break;
    }
    case ColliderKind::Sphere:
    case ColliderKind::Capsule: {
      // A sphere is handled as a capsule whose axis has no length.
      Vec3 axis = g.kind == ColliderKind::Capsule ? g.Axis() * g.halfHeight : Vec3(0, 0, 0);
      Vec3 a = -axis, b = axis;
      double dist = math::Magnitude(o - ClosestOnSegment(a, b, o));
      // A ray may start on the surface and hit at 0, hence the strict test; a sweep that starts
      // touching is excluded.
      if (r == 0 ? dist < g.radius : dist <= g.radius + r) return false;
      // Sweeping a sphere of radius r equals casting a ray at a capsule thicker by r: radius 0.5
      // and r = 0.25 make 0.75. The point below steps back to g.radius so that it lies on the real
      // surface.
      if (!RayCapsule(o, d, a, b, g.radius + r, t)) return false;
      Vec3 centre = o + d * t;
      Vec3 s = ClosestOnSegment(a, b, centre);
      n = math::Normalized(centre - s);
      p = s + n * g.radius;
      break;
    }
    case ColliderKind::Mesh: {
      if (!g.mesh || !rec.shape) return false;
      const MeshData& m = *g.mesh;
      double t0, t1;
      Vec3 pad(r + 1e-4);
      // Cuts the ray down to the stretch near the mesh, so the BVH walk covers only that. The
      // margins keep triangles lying on the box's own surface within reach.
      if (!ClipToBox(o, d, m.aabbMin - pad, m.aabbMax + pad, maxT, t0, t1)) return false;
      t0 = std::max(0.0, t0 - 1e-3);
      t1 = std::min(maxT, t1 + 1e-3);
      // Keeps the segment from collapsing to a point. With maxT = 0.00005 it runs to 0.0001, past
      // the range asked for, which is harmless because the callback still compares its hits with
      // maxT.
      if (t1 - t0 < 1e-4) t1 = t0 + 1e-4;
      MeshCast cb;
      cb.mesh = &m;
      cb.o = o;
      cb.d = d;
      cb.r = r;
      cb.maxT = maxT;
      auto* shape = static_cast<btBvhTriangleMeshShape*>(rec.shape.get());
      if (r == 0) {
        shape->performRaycast(&cb, ToBt(o + d * t0), ToBt(o + d * t1));
      } else {
        // The BVH is swept with a box slightly larger than the sphere. It may hand over triangles
        // the sphere misses, and MeshCast drops those.
        auto h = static_cast<btScalar>(r + 1e-3);
        shape->performConvexcast(&cb, ToBt(o + d * t0), ToBt(o + d * t1), btVector3(-h, -h, -h),
                                 btVector3(h, h, h));
      }
      if (cb.bestTri < 0) return false;
      t = cb.bestT;
      // The reported number comes from sourceTriangle, while m.Triangle below still takes the
      // stored index. Mixing up the two would fetch the wrong corners.
      tri = m.sourceTriangle[static_cast<size_t>(cb.bestTri)];
      Vec3 a, b, c;
      m.Triangle(cb.bestTri, a, b, c);
      if (r == 0) {
        p = o + d * t;
        n = math::Normalized(Cross(b - a, c - a));
      } else {
        Vec3 centre = o + d * t;
        p = ClosestOnTriangle(centre, a, b, c);
        n = math::Normalized(centre - p);
      }
      break;
    }
  }
  // The box, sphere and capsule tests know no range, so it is applied here. A hit exactly at maxT
  // counts.
  if (t > maxT) return false;
  out.t = t;
  out.point = pose.Apply(p);
  out.normal = pose.Dir(n);
  out.triangle = tri;
  return true;
}

namespace {

// Tests in the collider's own frame, with touching counted as overlap. Boxes, spheres and capsules
// are solid, but a mesh is only its surface: a sphere floating inside a closed mesh without
// reaching a triangle does not overlap it.
bool OverlapOne(const ColliderRec& rec, const Pose& pose, const Vec3& centre, double r) {
  const Geometry& g = rec.geom;
  Vec3 c = pose.ApplyInverse(centre);
  switch (g.kind) {
    case ColliderKind::Box:
      return math::SqrMagnitude(c - ClampToBox(c, g.halfExtents)) <= r * r;
    case ColliderKind::Sphere:
    case ColliderKind::Capsule: {
      Vec3 axis = g.kind == ColliderKind::Capsule ? g.Axis() * g.halfHeight : Vec3(0, 0, 0);
      double rr = g.radius + r;
      return math::SqrMagnitude(c - ClosestOnSegment(-axis, axis, c)) <= rr * rr;
    }
    case ColliderKind::Mesh: {
      if (!g.mesh || !rec.shape) return false;
      MeshOverlap cb;
      cb.mesh = g.mesh;
      cb.c = c;
      cb.r = r;
      auto* shape = static_cast<btBvhTriangleMeshShape*>(rec.shape.get());
      // The extra margin keeps triangles that just touch the sphere among those handed over;
      // MeshOverlap makes the exact decision.
      btVector3 h(static_cast<btScalar>(r + 1e-3), static_cast<btScalar>(r + 1e-3),
                  static_cast<btScalar>(r + 1e-3));
      shape->processAllTriangles(&cb, ToBt(c) - h, ToBt(c) + h);
      return cb.hit;
    }
  }
  return false;
}

// Calls fn for every placed collider of a candidate collision object.
template <class Fn>
void ForEachCollider(const btCollisionObject* o, Fn&& fn) {
  // An object belongs either to a single collider or to a body whose compound shape holds several.
  // In the compound, each child's user pointer leads back to its record, and children without one
  // are skipped.
  const ObjectOwner* ow = OwnerOf(o);
  if (!ow) return;
  if (ow->collider) {
    fn(*ow->collider);
    return;
  }
  if (!ow->body) return;
  const btCompoundShape& cs = *ow->body->compound;
  for (int i = 0; i < cs.getNumChildShapes(); ++i)
    if (auto* rec = static_cast<ColliderRec*>(cs.getChildShape(i)->getUserPointer())) fn(*rec);
}

}  // namespace

// ---------------------------------------------------------------- geometry

Pose World::ShapePose(const ColliderRec& rec) const {
  // A standalone collider has its pose stored, one in a compound follows its body, and one that is
  // not placed takes the pose derived from its fields.
  switch (rec.place) {
    case Place::Standalone:
      return rec.lastPose;
    case Place::Compound:
      return rec.body->ObjectPose() * rec.local;
    case Place::None:
      break;
  }
  return FieldShapePose(rec);
}

Bounds World::GeometryBounds(const Geometry& g, const Pose& pose) {
  struct {
    Vec3 min{0, 0, 0}, max{0, 0, 0};
  } b;
  switch (g.kind) {
    case ColliderKind::Box: {
      glm::dmat3 m = glm::mat3_cast(pose.q);
      // Each turned axis adds its absolute components times its half extent. Half extents (2,1,1)
      // turned 90 degrees about z give (1,2,1).
      Vec3 ext(0, 0, 0);
      for (int col = 0; col < 3; ++col) ext += glm::abs(m[col]) * g.halfExtents[col];
      b.min = pose.p - ext;
      b.max = pose.p + ext;
      break;
    }
    case ColliderKind::Sphere:
    case ColliderKind::Capsule: {
      Vec3 axis = g.kind == ColliderKind::Capsule ? pose.Dir(g.Axis() * g.halfHeight) : Vec3(0, 0, 0);
      Vec3 a = pose.p - axis, c = pose.p + axis;
      b.min = glm::min(a, c) - Vec3(g.radius);
      b.max = glm::max(a, c) + Vec3(g.radius);
      break;
    }
    case ColliderKind::Mesh: {
      if (!g.mesh) {
        b.min = b.max = pose.p;
        break;
      }
      // Turns the eight corners of the local box, whose bits pick min or max per axis: i = 5 is
      // max x, min y, max z. The result contains the mesh but can be larger than its tightest box
      // when the pose is rotated.
      bool first = true;
      for (int i = 0; i < 8; ++i) {
        Vec3 corner((i & 1) ? g.mesh->aabbMax.x : g.mesh->aabbMin.x,
                    (i & 2) ? g.mesh->aabbMax.y : g.mesh->aabbMin.y,
                    (i & 4) ? g.mesh->aabbMax.z : g.mesh->aabbMin.z);
        Vec3 w = pose.Apply(corner);
        b.min = first ? w : glm::min(b.min, w);
        b.max = first ? w : glm::max(b.max, w);
        first = false;
      }
      break;
    }
  }
  return Bounds::FromMinMax(b.min, b.max);
}

// inside is set for points in or on a box, sphere or capsule, and p is then returned untouched,
// free of rounding from the trip through the local frame. A mesh leaves inside false and gives the
// nearest point on its surface.
Vec3 World::ClosestPointOnGeometry(const Geometry& g, const Pose& pose, const Vec3& p, bool& inside) {
  Vec3 lp = pose.ApplyInverse(p);
  Vec3 q = lp;
  inside = false;
  switch (g.kind) {
    case ColliderKind::Box:
      q = ClampToBox(lp, g.halfExtents);
      inside = q == lp;
      break;
    case ColliderKind::Sphere:
    case ColliderKind::Capsule: {
      Vec3 axis = g.kind == ColliderKind::Capsule ? g.Axis() * g.halfHeight : Vec3(0, 0, 0);
      Vec3 s = ClosestOnSegment(-axis, axis, lp);
      Vec3 off = lp - s;
      double len = math::Magnitude(off);
      inside = len <= g.radius;
      // Not being inside means len is above the radius, so the division cannot be by zero.
      if (!inside) q = s + off * (g.radius / len);
      break;
    }
    case ColliderKind::Mesh:
      if (g.mesh) q = ClosestOnMesh(*g.mesh, lp);
      break;
  }
  return inside ? p : pose.Apply(q);
}

// Builds the geometry from the component's current fields, for colliders without a placed shape.
// Non-finite sizes become 0 and a non-finite scale becomes 1, so the bounds and closest points
// made from them stay usable.
void World::FieldGeometry(const Collider& c, Geometry& g, Pose& pose) {
  const Transform& t = c.transform();
  Vec3 s = t.lossyScale();
  if (!Finite(s)) s = Vec3(1, 1, 1);
  // A mirrored scale must not give negative sizes; the mesh case reads the signed scale again for
  // itself.
  s = glm::abs(s);
  auto finiteOr = [](double v, double fallback) { return std::isfinite(v) ? std::abs(v) : fallback; };
  g = Geometry{};
  g.kind = c.kind();
  Vec3 offset(0, 0, 0);
  switch (c.kind()) {
    case ColliderKind::Box: {
      const Vec3& size = static_cast<const BoxCollider&>(c).size;
      g.halfExtents = Finite(size) ? glm::abs(size) * s * 0.5 : Vec3(0, 0, 0);
      break;
    }
    case ColliderKind::Sphere:
      // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at scale
      // (1,2,3) becomes 1.5.
      g.radius = finiteOr(static_cast<const SphereCollider&>(c).radius, 0) * std::max({s.x, s.y, s.z});
      break;
    case ColliderKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      // A direction outside 0 to 2 falls back to the y axis, which also keeps s[g.axis] below in
      // range.
      g.axis = cap.direction >= 0 && cap.direction <= 2 ? cap.direction : 1;
      double across = g.axis == 0   ? std::max(s.y, s.z)
                      : g.axis == 1 ? std::max(s.x, s.z)
                                    : std::max(s.x, s.y);
      g.radius = finiteOr(cap.radius, 0) * across;
      // halfHeight reaches from the middle to a cap's centre, not to its tip. Height 2 with radius
      // 0.5 gives 0.5; height 0.6 would give -0.2 and is held at 0, which leaves a sphere.
      g.halfHeight = std::max(0.0, finiteOr(cap.height, 0) * s[g.axis] * 0.5 - g.radius);
      break;
    }
    case ColliderKind::Mesh: {
      // Here a mesh is stood in for by the box around its scaled vertices. Without a mesh the box
      // has no size.
      g.kind = ColliderKind::Box;
      g.halfExtents = Vec3(0, 0, 0);
      const auto& mesh = static_cast<const MeshCollider&>(c).mesh;
      if (!mesh) break;
      // The sign matters for where the box sits: vertices from x = 1 to 3 at scale -1 span -3 to
      // -1, so the offset is -2 and the half extent 1. The absolute scale would put it on the
      // wrong side.
      Vec3 signedScale = t.lossyScale();
      if (!Finite(signedScale)) signedScale = Vec3(1, 1, 1);
      bool first = true;
      Vec3 mn(0, 0, 0), mx(0, 0, 0);
      for (const Vec3& v : mesh->vertices) {
        if (!Finite(v)) continue;
        Vec3 w = v * signedScale;
        mn = first ? w : glm::min(mn, w);
        mx = first ? w : glm::max(mx, w);
        first = false;
      }
      g.halfExtents = (mx - mn) * 0.5;
      offset = (mx + mn) * 0.5;
      break;
    }
  }
  Quat q = t.rotation();
  // offset already includes the scale, so it is only rotated before being added.
  pose = {t.TransformPoint(c.center) + math::Rotate(q, offset), q};
  if (!Finite(pose.p) || !Finite(pose.q)) pose = Pose{};
}

// Looks only at colliders placed in the body's compound. found stays false, and p comes back, when
// there are none; a collider containing p ends the search, since nothing can be nearer.
Vec3 World::NearestPointOnBody(const BodyRec& b, const Vec3& p, bool& found) const {
  found = false;
  Vec3 best = p;
  double bestD = kNone;
  for (const ColliderRec* rec : b.attached) {
    if (rec->place != Place::Compound) continue;
    bool inside = false;
    Vec3 q = ClosestPointOnGeometry(rec->geom, ShapePose(*rec), p, inside);
    found = true;
    if (inside) return p;
    double dd = math::SqrMagnitude(q - p);
    if (dd < bestD) {
      bestD = dd;
      best = q;
    }
  }
  return best;
}

// ---------------------------------------------------------------- queries

void World::Cast(const Vec3& origin, const Vec3& dir, double maxDistance, double r, LayerMask mask,
                 bool triggers, bool nearestOnly, const Rigidbody* skip) {
  // Flush and PlaceStaleAabbs have to run before the trees are walked, or the candidates would
  // come from the state before them. hits_ and candidates_ are reused between queries and hold
  // results only until the next one.
  hits_.clear();
  Flush();
  PlaceStaleAabbs(false);
  candidates_.clear();
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * maxDistance);
  // The margin on top of the radius covers rounding when double positions become btScalar. Extra
  // candidates cost time but not correctness, as the exact test follows.
  auto pad = static_cast<btScalar>(r + 0.01);
  if (maxDistance <= kShortCast) {
    // Every leaf the padded segment meets is inside its padded box: the box picks a few more
    // candidates at most, for a much cheaper walk of the trees.
    const btVector3 padding(pad, pad, pad);
    btVector3 mn = from, mx = from;
    mn.setMin(to);
    mx.setMax(to);
    LeafCollector collect;
    collect.out = &candidates_;
    const btDbvtVolume vol = btDbvtVolume::FromMM(mn - padding, mx + padding);
    // The broadphase keeps two trees and both must be searched; an empty one has no root to start
    // from.
    for (btDbvt& set : broadphase_->m_sets)
      if (set.m_root) set.collideTVNoStackAlloc(set.m_root, vol, nodeStack_, collect);
  } else {
    RayCandidates cb(from, to, candidates_);
    broadphase_->rayTest(from, to, cb, btVector3(-pad, -pad, -pad), btVector3(pad, pad, pad));
  }
  for (btCollisionObject* o : candidates_) {
    ForEachCollider(o, [&](ColliderRec& rec) {
      // A body's compound can bring in colliders that do not qualify, so these checks are made per
      // collider, before the costlier shape test.
      if (rec.dead || rec.place == Place::None) return;
      if (rec.trigger && !triggers) return;
      if (skip && rec.body && rec.body->rb == skip) return;
      QueryHit h;
      if (!CastCollider(rec, ShapePose(rec), origin, dir, maxDistance, r, h)) return;
      // At equal distance the lower id wins, so the answer does not depend on the order in which
      // the trees yield candidates.
      const bool better =
          hits_.empty() || h.t < hits_[0].t || (h.t == hits_[0].t && rec.id < hits_[0].rec->id);
      if (nearestOnly && !better) return;
      // The object's layer now (it may have changed since the step), read only for a hit that counts:
      // most candidates miss, and the object is one more place in memory to visit.
      if (!(mask & LayerBit(rec.collider->gameObject().layer()))) return;
      h.rec = &rec;
      // In nearest mode hits_ holds at most one entry, replaced in place. A closer collider on an
      // excluded layer has returned above, so it cannot hide a valid hit behind it.
      if (!nearestOnly || hits_.empty())
        hits_.push_back(h);
      else
        hits_[0] = h;
    });
  }
  if (!nearestOnly)
    std::sort(hits_.begin(), hits_.end(), [](const QueryHit& a, const QueryHit& b) {
      return a.t != b.t ? a.t < b.t : a.rec->id < b.rec->id;
    });
}

// Gathers the records touched by the sphere, ordered by id. With firstOnly the search ends at the
// first match found, whichever that is, so only its existence is meaningful.
void World::Overlap(const Vec3& centre, double r, LayerMask mask, bool triggers, bool firstOnly) {
  overlaps_.clear();
  Flush();
  PlaceStaleAabbs(false);
  candidates_.clear();
  LeafCollector collect;
  collect.out = &candidates_;
  btVector3 pad(static_cast<btScalar>(r + 0.01), static_cast<btScalar>(r + 0.01),
                static_cast<btScalar>(r + 0.01));
  const btDbvtVolume vol = btDbvtVolume::FromMM(ToBt(centre) - pad, ToBt(centre) + pad);
  for (btDbvt& set : broadphase_->m_sets)
    if (set.m_root) set.collideTVNoStackAlloc(set.m_root, vol, nodeStack_, collect);
  for (btCollisionObject* o : candidates_) {
    if (firstOnly && !overlaps_.empty()) break;
    ForEachCollider(o, [&](ColliderRec& rec) {
      // The break above stops further objects; this return stops the remaining colliders of the
      // same compound.
      if (firstOnly && !overlaps_.empty()) return;
      if (rec.dead || rec.place == Place::None) return;
      if (!(mask & LayerBit(rec.collider->gameObject().layer()))) return;
      if (rec.trigger && !triggers) return;
      if (OverlapOne(rec, ShapePose(rec), centre, r)) overlaps_.push_back(&rec);
    });
  }
  if (!firstOnly)
    std::sort(overlaps_.begin(), overlaps_.end(),
              [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
}

RaycastHit World::MakeHit(const QueryHit& h) const {
  RaycastHit hit;
  hit.point = h.point;
  hit.normal = h.normal;
  hit.distance = h.t;
  hit.collider = h.rec->collider;
  hit.gameObject = &hit.collider->gameObject();
  hit.rigidbody = h.rec->body ? h.rec->body->rb : nullptr;
  // Without a body, the collider's own object takes the body object's place, so this pointer is
  // set either way. rigidbody is null in that case.
  hit.bodyObject = hit.rigidbody ? &hit.rigidbody->gameObject() : hit.gameObject;
  hit.triangleIndex = h.triangle;
  return hit;
}

}  // namespace physics_detail

using physics_detail::World;

// ================================================================ Physics queries

namespace {

// Casts and overlaps read TriggerQuery differently: a value that is neither Collide nor Ignore
// leaves triggers out of casts but lets them into overlaps.
bool CastTriggers(TriggerQuery q) {
  return q == TriggerQuery::Collide;
}
bool OverlapTriggers(TriggerQuery q) {
  return q != TriggerQuery::Ignore;
}

// Checks a cast's input; false when it finds nothing (with a log line when the input is bad).
bool PrepareCast(Log& log, const char* what, const Vec3& origin, const Vec3& direction, double& maxDistance,
                 Vec3& dir) {
  // An infinite distance is accepted here and cut to kMaxQueryDistance below, which keeps the end
  // point computed in Cast finite.
  if (!physics_detail::Finite(origin) || !physics_detail::Finite(direction) || std::isnan(maxDistance)) {
    log.Warn("{}: a non-finite origin, direction or distance; nothing is found", what);
    return false;
  }
  double len = math::Magnitude(direction);
  if (len < 1e-12) {
    log.Warn("{}: a zero direction; nothing is found", what);
    return false;
  }
  // A zero or negative distance is a valid question with no answer, so it is not logged.
  if (!(maxDistance > 0)) return false;
  maxDistance = std::min(maxDistance, kMaxQueryDistance);
  // Cast relies on a unit direction, which makes t a distance in world units however long the
  // caller's vector was.
  dir = direction / len;
  return true;
}

}  // namespace

std::optional<RaycastHit> Physics::Raycast(const Vec3& origin, const Vec3& direction, double maxDistance,
                                           LayerMask mask, TriggerQuery triggers) {
  Vec3 dir;
  if (!PrepareCast(world_->log, "Raycast", origin, direction, maxDistance, dir)) return std::nullopt;
  world_->Cast(origin, dir, maxDistance, 0, mask, CastTriggers(triggers), true);
  if (world_->hits_.empty()) return std::nullopt;
  return world_->MakeHit(world_->hits_.front());
}

int Physics::RaycastAll(const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& out,
                        double maxDistance, LayerMask mask, TriggerQuery triggers) {
  // Cleared before the checks, so rejected input leaves an empty list rather than old results.
  out.clear();
  Vec3 dir;
  if (!PrepareCast(world_->log, "RaycastAll", origin, direction, maxDistance, dir)) return 0;
  world_->Cast(origin, dir, maxDistance, 0, mask, CastTriggers(triggers), false);
  for (const auto& h : world_->hits_) out.push_back(world_->MakeHit(h));
  return static_cast<int>(out.size());
}

int Physics::RaycastAllPast(const Rigidbody& skip, const Vec3& origin, const Vec3& direction,
                            std::vector<RaycastHit>& out, double maxDistance, LayerMask mask, TriggerQuery triggers) {
  out.clear();
  Vec3 dir;
  if (!PrepareCast(world_->log, "RaycastAll", origin, direction, maxDistance, dir)) return 0;
  // Same as RaycastAll, except that colliders belonging to the skipped body are left out.
  world_->Cast(origin, dir, maxDistance, 0, mask, CastTriggers(triggers), false, &skip);
  for (const auto& h : world_->hits_) out.push_back(world_->MakeHit(h));
  return static_cast<int>(out.size());
}

std::vector<RaycastHit> Physics::RaycastAll(const Vec3& origin, const Vec3& direction, double maxDistance,
                                            LayerMask mask, TriggerQuery triggers) {
  std::vector<RaycastHit> out;
  RaycastAll(origin, direction, out, maxDistance, mask, triggers);
  return out;
}

std::optional<RaycastHit> Physics::Linecast(const Vec3& start, const Vec3& end, LayerMask mask,
                                            TriggerQuery triggers) {
  if (!physics_detail::Finite(start) || !physics_detail::Finite(end)) {
    world_->log.Warn("Linecast: a non-finite end point; nothing is found");
    return std::nullopt;
  }
  Vec3 d = end - start;
  double len = math::Magnitude(d);
  // Coinciding end points find nothing, without a log line, and the division below is avoided.
  if (len <= 0) return std::nullopt;
  // The segment's length becomes the range, so something exactly at end still counts.
  return Raycast(start, d / len, len, mask, triggers);
}

std::optional<RaycastHit> Physics::SphereCast(const Vec3& origin, double radius, const Vec3& direction,
                                              double maxDistance, LayerMask mask, TriggerQuery triggers) {
  Vec3 dir;
  if (std::isnan(radius) || std::isinf(radius)) {
    world_->log.Warn("SphereCast: radius {} is not finite; nothing is found", radius);
    return std::nullopt;
  }
  if (!PrepareCast(world_->log, "SphereCast", origin, direction, maxDistance, dir)) return std::nullopt;
  // A radius of 0 finds nothing here; passed on, it would select the ray rules in CastCollider,
  // which differ for starts on or inside a shape.
  if (!(radius > 0)) return std::nullopt;
  world_->Cast(origin, dir, maxDistance, radius, mask, CastTriggers(triggers), true);
  if (world_->hits_.empty()) return std::nullopt;
  return world_->MakeHit(world_->hits_.front());
}

int Physics::OverlapSphere(const Vec3& centre, double radius, std::vector<Collider*>& out, LayerMask mask,
                           TriggerQuery triggers) {
  out.clear();
  if (!physics_detail::Finite(centre) || !std::isfinite(radius)) {
    world_->log.Warn("OverlapSphere: a non-finite centre or radius; nothing is found");
    return 0;
  }
  // Unlike SphereCast, a radius of 0 is allowed and asks which colliders contain or touch the
  // point.
  if (radius < 0) return 0;
  world_->Overlap(centre, radius, mask, OverlapTriggers(triggers), false);
  for (const auto* rec : world_->overlaps_) out.push_back(rec->collider);
  return static_cast<int>(out.size());
}

std::vector<Collider*> Physics::OverlapSphere(const Vec3& centre, double radius, LayerMask mask,
                                              TriggerQuery triggers) {
  std::vector<Collider*> out;
  OverlapSphere(centre, radius, out, mask, triggers);
  return out;
}

bool Physics::CheckSphere(const Vec3& centre, double radius, LayerMask mask, TriggerQuery triggers) {
  if (!physics_detail::Finite(centre) || !std::isfinite(radius)) {
    world_->log.Warn("CheckSphere: a non-finite centre or radius; nothing is found");
    return false;
  }
  if (radius < 0) return false;
  // Asks for the first match only, which skips the rest of the candidates and the sorting.
  world_->Overlap(centre, radius, mask, OverlapTriggers(triggers), true);
  return !world_->overlaps_.empty();
}

// ================================================================ Collider geometry

Bounds Collider::bounds() const {
  // A placed collider answers with the geometry and pose the queries use; otherwise both are
  // derived from the component's fields.
  if (rec_ && rec_->place != physics_detail::Place::None)
    return World::GeometryBounds(rec_->geom, rec_->world->ShapePose(*rec_));
  physics_detail::Geometry g;
  physics_detail::Pose pose;
  World::FieldGeometry(*this, g, pose);
  return World::GeometryBounds(g, pose);
}

Vec3 Collider::ClosestPoint(const Vec3& worldPoint) const {
  if (!physics_detail::Finite(worldPoint)) return worldPoint;
  // Needed by the call but not passed on: a point inside simply comes back unchanged.
  bool inside = false;
  if (rec_ && rec_->place != physics_detail::Place::None)
    return World::ClosestPointOnGeometry(rec_->geom, rec_->world->ShapePose(*rec_), worldPoint, inside);
  // On this path a mesh collider is its bounding box, so a point within that box is returned as it
  // is, whereas a placed mesh gives the nearest point on its triangles.
  physics_detail::Geometry g;
  physics_detail::Pose pose;
  World::FieldGeometry(*this, g, pose);
  return World::ClosestPointOnGeometry(g, pose, worldPoint, inside);
}

}  // namespace lw
