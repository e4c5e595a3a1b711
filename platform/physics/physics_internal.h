#pragma once
// Private to the physics implementation files: the records that mirror bodies and colliders in
// Bullet, and the world that owns them. Nothing outside those files includes this header.
//
// Which file holds what:
//   world.cpp        the world's construction, settings and pair rule, registration and the flush
//                    of pending changes, change tracking, the step, the end of the frame and scene
//                    unloading, the `Physics` subsystem facade
//   bodies.cpp       the World's body section (fields, mass, centre of mass, shape, pose) and the
//                    `Rigidbody` component
//   colliders.cpp    placement (shape inputs, shape building, compound or standalone) and the
//                    collider components
//   contacts.cpp     contacts gathered after detection, enter / stay / exit events, notice delivery
//   queries.cpp      scene queries and the exact shape geometry behind them
//   capsule_box.cpp  capsule against box contacts in closed form
//   continuous.cpp   continuous detection: the sweep of fast bodies after Bullet's step
//
// How components map onto Bullet:
//   - a Rigidbody is one btRigidBody whose shape is a btCompoundShape; every solid collider that
//     belongs to the body is one child of it (child shape user pointer -> its ColliderRec). The
//     Bullet body frame sits at the centre of mass, so child transforms are offset by it.
//   - every other collider is a standalone btCollisionObject: static colliders, triggers (also
//     those under a body: they follow their transform each step) and meshes under a kinematic
//     body. Its user pointer is an ObjectOwner naming its collider and the body it belongs to.
//   - the body's own btRigidBody has an ObjectOwner with no collider.
//
// What changed since the last step: every collider and body record watches its game object
// (ObjectWatcher: told of pose writes to the object or any ancestor, re-parenting, scale and
// layer). A told collider joins World::dirtyColliders_, and only those are looked at in the next
// step, in registration order. Collider fields are plain members nothing is told of: a compact
// list of their last applied values is compared each step (World::CheckFields).

#include "platform/physics/physics.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace lw::physics_detail {

class World;
struct BodyRec;
struct ColliderRec;

// Touching distance of solid contacts (surfaces closer than this count as touching).
constexpr double kContactOffset = 0.01;
// Smallest half size of a shape, so degenerate sizes never reach the solver.
constexpr double kMinHalfSize = 1e-4;

// ---- conversions at Bullet's boundary ----

inline btVector3 ToBt(const Vec3& v) {
  return btVector3(static_cast<btScalar>(v.x), static_cast<btScalar>(v.y), static_cast<btScalar>(v.z));
}
inline Vec3 FromBt(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const Quat& q) {
  return btQuaternion(static_cast<btScalar>(q.x), static_cast<btScalar>(q.y), static_cast<btScalar>(q.z),
                      static_cast<btScalar>(q.w));
}

// math::Rotate, math::Inverse and math::Normalized for quaternions, inline: the same arithmetic
// (so the same results), without a call each. Every body and query turns a few poses a step.
inline Vec3 Turn(const Quat& q, const Vec3& v) {
  return q * v;
}
inline Quat Inverted(const Quat& q) {
  const double sqr = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (!(sqr > 1e-24) || !std::isfinite(sqr)) return Quat(1, 0, 0, 0);
  return Quat(q.w / sqr, -q.x / sqr, -q.y / sqr, -q.z / sqr);
}
inline Quat Unit(const Quat& q) {
  const double len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (!(len > 1e-12) || !std::isfinite(len)) return Quat(1, 0, 0, 0);
  return Quat(q.w / len, q.x / len, q.y / len, q.z / len);
}

inline Quat FromBt(const btQuaternion& q) {
  return Unit(Quat(q.w(), q.x(), q.y(), q.z()));
}

bool Finite(const Vec3& v);
bool Finite(const Quat& q);

// A rigid pose (no scale).
struct Pose {
  Vec3 p{0, 0, 0};
  Quat q{1, 0, 0, 0};
  Vec3 Apply(const Vec3& v) const { return p + Turn(q, v); }
  Vec3 ApplyInverse(const Vec3& v) const { return Turn(Inverted(q), v - p); }
  Vec3 Dir(const Vec3& d) const { return Turn(q, d); }
  Vec3 DirInverse(const Vec3& d) const { return Turn(Inverted(q), d); }
  Pose operator*(const Pose& o) const { return {Apply(o.p), Unit(q * o.q)}; }
  Pose Inverse() const {
    Quat iq = Inverted(q);
    return {Turn(iq, -p), iq};
  }
};
inline btTransform ToBt(const Pose& pose) {
  return btTransform(ToBt(pose.q), ToBt(pose.p));
}
inline Pose FromBt(const btTransform& t) {
  return {FromBt(t.getOrigin()), FromBt(t.getRotation())};
}

// A mesh as the physics has it: the scale baked in, bad triangles dropped.
struct MeshData {
  std::vector<Vec3> vertices;        // scaled, double (exact tests)
  std::vector<float> floatVertices;  // the same for Bullet, x y z each
  std::vector<int> indices;          // three per valid triangle
  std::vector<int> sourceTriangle;   // valid triangle -> triangle number in the source mesh
  Vec3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
  std::unique_ptr<btTriangleIndexVertexArray> array;
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
  void Triangle(int i, Vec3& a, Vec3& b, Vec3& c) const {
    a = vertices[static_cast<size_t>(indices[static_cast<size_t>(3 * i)])];
    b = vertices[static_cast<size_t>(indices[static_cast<size_t>(3 * i + 1)])];
    c = vertices[static_cast<size_t>(indices[static_cast<size_t>(3 * i + 2)])];
  }
};

// A shape in its own frame (its centre at the origin), scale applied. A mesh under a dynamic
// body is a Box here.
struct Geometry {
  ColliderKind kind = ColliderKind::Box;
  Vec3 halfExtents{0.5, 0.5, 0.5};
  double radius = 0.5;
  double halfHeight = 0;  // capsule: half the distance between the cap centres (0: a sphere)
  int axis = 1;
  const MeshData* mesh = nullptr;
  Vec3 Axis() const { return axis == 0 ? Vec3(1, 0, 0) : axis == 2 ? Vec3(0, 0, 1) : Vec3(0, 1, 0); }
};

// Bit for bit, so a NaN that stays NaN is not a change every step (and -0 against 0 is one).
inline bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// What a collider's own fields give its shape: shape parameters (3) and centre (3), the mesh and
// the trigger flag. Game code writes these fields directly, so nothing tells the world: each step
// compares them with the values last applied (World::CheckFields).
struct FieldInputs {
  std::array<double, 6> v{};
  const void* mesh = nullptr;
  bool trigger = false;
  bool operator==(const FieldInputs& o) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (!SameBits(v[i], o.v[i])) return false;
    return mesh == o.mesh && trigger == o.trigger;
  }
};
void ReadFields(const Collider& c, FieldInputs& out);

// Everything a collider's shape depends on, compared bit for bit when its object changed.
struct Inputs {
  std::array<double, 9> v{};  // shape parameters (3), centre (3), lossy scale (3)
  const void* mesh = nullptr;
  uint32_t flags = 0;  // kind, trigger, mesh-as-box
  bool operator==(const Inputs& o) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (!SameBits(v[i], o.v[i])) return false;
    return mesh == o.mesh && flags == o.flags;
  }
};

// Friction of 0 or more and bounciness in 0..1; a non-finite value counts as the default.
inline PhysicMaterial Sanitized(const PhysicMaterial& m) {
  PhysicMaterial out;
  if (std::isfinite(m.friction)) out.friction = std::max(0.0, m.friction);
  if (std::isfinite(m.bounciness)) out.bounciness = math::Clamp01(m.bounciness);
  return out;
}

enum class Place { None, Compound, Standalone };

// The behaviours of one object: an entry is looked at again only when the component at its place
// changed (by address or dynamic type, both cheap to compare); World::AsBehaviour answers then.
struct ListenerCache {
  static constexpr size_t kReserved = 12;  // components on an object, as most have at most
  struct Entry {
    const Component* component = nullptr;
    const std::type_info* type = nullptr;
    Behaviour* behaviour = nullptr;
  };
  std::vector<Entry> entries;
};

// The user pointer of every collision object.
struct ObjectOwner {
  World* world = nullptr;
  BodyRec* body = nullptr;          // the body it belongs to (null: static)
  ColliderRec* collider = nullptr;  // standalone objects: their collider; a body's own object: null
};

// Watches its object: a change of the object's pose, parent or layer puts it on the world's list
// of colliders to look at in the next step (World::QueueCollider).
struct ColliderRec final : ObjectWatcher {
  explicit ColliderRec(World& w);
  void ObjectChanged() override;

  World* world = nullptr;
  Collider* collider = nullptr;
  uint64_t id = 0;
  uint64_t seq = 0;      // registration order: the order of World::colliders_
  size_t fieldSlot = 0;  // its entry in World::fieldChecks_
  bool queued = false;   // on World::dirtyColliders_
  bool dead = false;
  bool pendingHome = false;
  Place place = Place::None;
  BodyRec* body = nullptr;  // the body it belongs to while placed
  bool trigger = false;
  int layer = 0;
  ObjectOwner owner;
  Geometry geom;
  Vec3 geomOffset{0, 0, 0};  // mesh as box: the box centre in the collider's (scaled) frame
  std::unique_ptr<MeshData> mesh;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // standalone only
  Pose local;                                 // compound: the shape frame in the body object's frame
  Pose lastPose;                              // standalone: the pose last given to Bullet
  Inputs applied;
  PhysicMaterial material;
  ListenerCache listeners;  // of its object
};

// Watches its object only to be found there: the nearest one at or above a collider is the body
// it belongs to (World::FindOwner). Its own pose changes are read from Transform::hasChanged in
// the body pass, which visits every body (few, and the awake ones need it anyway).
struct BodyRec final : ObjectWatcher {
  explicit BodyRec(World& w);
  void ObjectChanged() override {}

  World* world = nullptr;
  Rigidbody* rb = nullptr;
  uint64_t id = 0;
  bool dead = false;
  ObjectOwner owner;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderRec*> attached;  // every collider placed on it (compound children and standalone)
  bool shapeDirty = true;
  // One solid collider sitting at the centre of mass: the body uses its shape directly, not the
  // compound. Continuous detection sweeps only such bodies (a sphere about the centre of mass
  // stands for the shape).
  bool singleShape = false;
  // applied field values
  double mass = 1;
  bool kinematic = false;
  bool gravity = true;
  uint32_t constraints = 0;
  CollisionDetection ccd = CollisionDetection::Discrete;
  // Continuous detection (continuous.cpp): a step that moves the body farther than ccdThreshold is
  // swept with a sphere of ccdRadius; 0 while it is not swept.
  double ccdThreshold = 0, ccdRadius = 0;
  int sweepSlot = -1;  // its entry in World::sweeps_ while the sweep after a step runs
  double drag = 0, angularDrag = 0.05, maxAngular = 7;
  Vec3 com{0, 0, 0};      // applied centre of mass, object frame (rotation only)
  Vec3 autoCom{0, 0, 0};  // the volume-weighted centre of its solid colliders
  // pending until the next step
  bool movePos = false, moveRot = false;
  Vec3 movePosTarget{0, 0, 0};
  Quat moveRotTarget{1, 0, 0, 0};
  bool kinematicTargetSet = false;
  Pose kinematicTarget;
  Vec3 angularAccel{0, 0, 0};
  // state
  bool aabbStale = false;  // teleported since Bullet last placed it in the broadphase
  Vec3 preSolveVelocity{0, 0, 0};
  btTransform lastWritten;  // the Bullet pose last written to the transform
  btTransform lastGood;
  bool warnedPose = false, warnedState = false;
  // warnings already given for the current bad field values
  uint32_t warnedFields = 0;
  ListenerCache listeners;  // of its object

  // The object's pose from the Bullet body's (the centre of mass taken off). Remembered with the
  // Bullet pose and centre it came from: asked for many times a step, recomputed when either moved.
  const Pose& ObjectPose() const;
  bool Dynamic() const { return !kinematic; }

 private:
  mutable bool poseKnown_ = false;
  mutable btScalar poseFrom_[12] = {};
  mutable Vec3 poseCom_{0, 0, 0};
  mutable Pose pose_;
};

// A contact or overlap point gathered after collision detection, oriented so that side A is the
// collider with the lower id.
struct RawPoint {
  Vec3 onA, onB, normalOnB;  // normal out of B towards A
  double distance;
};

struct Touch {
  uint64_t lo = 0, hi = 0;  // collider ids, lo < hi
  uint32_t seq = 0;         // gathering order, for a stable sort
  ColliderRec* a = nullptr;
  ColliderRec* b = nullptr;
  bool trigger = false;
  uint32_t first = 0, count = 0;  // points in World::points_
};

enum class NoticeKind { Enter, Stay, Exit };

struct Event {
  NoticeKind kind;
  ColliderRec* a;
  ColliderRec* b;
  bool trigger;
  uint32_t first, count;  // points in World::eventPoints_
};

class DynamicsWorld;

class World {
 public:
  World(Engine& engine, Physics& physics);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Engine& engine;
  Physics& physics;
  Log& log;

  // ---- registration (components call these from OnEnable / OnDisable / destructors; world.cpp) ----
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, bool notify);
  // Applies pending structure changes (colliders to place, compounds to rebuild).
  void Flush();
  // Flush, then pick up the body's field changes: force and velocity calls see current fields.
  void SyncNow(BodyRec& b);

  // ---- the step (world.cpp; AfterStep and AfterDetection: contacts.cpp) ----
  void Step(double dt);
  // Continuous detection around Bullet's step (continuous.cpp): where the swept bodies start, then
  // each one that met something on its way is put back where it first touched.
  void NoteSweepStarts();
  void SweepContinuous();
  void AfterStep();
  void EndFrame();
  void SceneUnloading(Scene& scene);
  // Called by the dynamics world between collision detection and the solver.
  void AfterDetection();

  // ---- settings (world.cpp) ----
  Vec3 gravity{0, -9.81, 0};
  void SetGravity(const Vec3& g);
  void IgnoreLayers(int a, int b, bool ignore);
  bool LayersIgnored(int a, int b) const {
    return a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount && (ignoreRows_[a] >> b & 1u) != 0;
  }

  // ---- bodies (bodies.cpp; NearestPointOnBody: queries.cpp) ----
  void ApplyVelocityChange(BodyRec& b, const Vec3& dv);
  void ApplyAngularVelocityChange(BodyRec& b, const Vec3& dw);
  Vec3 LinearFactor(const BodyRec& b) const;
  Vec3 AngularFactor(const BodyRec& b) const;
  Vec3 NearestPointOnBody(const BodyRec& b, const Vec3& p, bool& found) const;

  // ---- queries (queries.cpp) ----
  struct QueryHit {
    double t = 0;
    Vec3 point{0, 0, 0}, normal{0, 0, 0};
    int triangle = -1;
    ColliderRec* rec = nullptr;
  };
  // Fills hits_ with at most one hit per collider. sphereRadius 0: a ray. The colliders of `skip`'s
  // body, if given, are passed over before they are tested.
  void Cast(const Vec3& origin, const Vec3& dir, double maxDistance, double sphereRadius, LayerMask mask,
            bool triggers, bool nearestOnly, const Rigidbody* skip = nullptr);
  void Overlap(const Vec3& centre, double radius, LayerMask mask, bool triggers, bool firstOnly);
  static constexpr size_t kReservedQueryHits = 64;
  std::vector<QueryHit> hits_;
  std::vector<ColliderRec*> overlaps_;
  RaycastHit MakeHit(const QueryHit& h) const;

  // World pose of a collider's shape frame as the physics has it.
  Pose ShapePose(const ColliderRec& rec) const;
  static Bounds GeometryBounds(const Geometry& g, const Pose& pose);
  static Vec3 ClosestPointOnGeometry(const Geometry& g, const Pose& pose, const Vec3& p, bool& inside);
  // Geometry and pose straight from a collider's fields and transform (no Bullet), for colliders
  // not in the world.
  static void FieldGeometry(const Collider& c, Geometry& g, Pose& pose);

  // ---- hooks (boxed: a hook may add or remove hooks while it runs) ----
  struct Hook {
    int id;
    std::function<void(double)> fn;
    bool removed = false;
  };
  std::vector<std::unique_ptr<Hook>> hooks;
  int nextHookId = 1;
  bool runningHooks = false;

  PhysicsStats stats;
  // Counts AddBody and RemoveBody calls (Physics::bodySetVersion).
  uint64_t bodySetVersion = 0;
  // All bodies and colliders in registration (id) order; dead ones are null until compacted.
  std::vector<std::unique_ptr<BodyRec>> bodies_;
  std::vector<std::unique_ptr<ColliderRec>> colliders_;

  // ---- change tracking (world.cpp) ----
  // The owners the records watch their objects under, one for colliders and one for bodies.
  const void* colliderWatchTag() const { return &watchTags_[0]; }
  const void* bodyWatchTag() const { return &watchTags_[1]; }
  // Puts a collider on the list the next step's collider pass looks at.
  void QueueCollider(ColliderRec& rec) {
    if (rec.queued || rec.dead) return;
    rec.queued = true;
    dirtyColliders_.push_back(&rec);
  }
  // The component as a behaviour, or null; whether a class is one is learnt once per class.
  Behaviour* AsBehaviour(Component* c);

 private:
  friend class DynamicsWorld;
  // placement: where a collider belongs (FindOwner, MarkHome: world.cpp), its shape and place
  // (colliders.cpp), the body's shape, mass and pose (bodies.cpp)
  BodyRec* FindOwner(const Collider& c) const;
  void MarkHome(ColliderRec& rec);
  void MarkHomeBelow(const GameObject& o);  // every collider at or below the object
  void Home(ColliderRec& rec);
  void Unplace(ColliderRec& rec);
  bool BuildShape(ColliderRec& rec, BodyRec* owner);
  Inputs ReadInputs(const Collider& c, const BodyRec* owner) const;
  Pose FieldShapePose(const ColliderRec& rec) const;  // from the transform
  void RebuildBody(BodyRec& b);
  void UpdateMass(BodyRec& b);
  void UpdateCcd(BodyRec& b);
  void ApplyCom(BodyRec& b, const Vec3& com, bool force);
  void UpdateBodyShape(BodyRec& b);
  void ApplyKinematic(BodyRec& b);
  void SyncBodyFields(BodyRec& b);
  void SetBodyPose(BodyRec& b, const Pose& objectPose, bool keepInterpolation);
  void WakeAround(const btVector3& aabbMin, const btVector3& aabbMax);
  // Puts bodies teleported this step where they are in the broadphase (all of them, or only those
  // Bullet's own pass would skip: the ones not active).
  void PlaceStaleAabbs(bool inactiveOnly);
  void RefreshProxy(btCollisionObject* o);
  // per step (world.cpp; HoldRoll, ClampAngular: bodies.cpp)
  void CheckFields();
  void PreSyncColliders();
  void PreSyncBodies(double dt);
  void PostStep();
  void HoldRoll(BodyRec& b);
  void ClampAngular(BodyRec& b);
  // contacts (contacts.cpp; FreeGraveyard, Compact: world.cpp)
  ColliderRec* Resolve(const ObjectOwner& o, int childIndex) const;
  bool PairCounts(const ColliderRec& a, const ColliderRec& b) const;
  void Dispatch();
  void DeliverExitNow(ColliderRec& removed, ColliderRec& other, bool trigger, GameObject* thisObject,
                      GameObject* thisBodyObject);
  template <class Fn>
  void DeliverTo(GameObject* o, ListenerCache* cache, Fn&& fn);
  template <class Fn>
  void DeliverToSide(ColliderRec& rec, Fn&& fn);
  Collision MakeCollision(ColliderRec& self, ColliderRec& other, std::vector<ContactPoint>& buf,
                          uint32_t first, uint32_t count, bool selfIsA);
  void FreeGraveyard();
  void Compact();

 public:
  // Bullet (declaration order is construction order)
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionAlgorithmCreateFunc> capsuleBox_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<DynamicsWorld> dyn_;

  // Object-level pair rule (broadphase): could any collider of one touch any of the other?
  bool ObjectsMayTouch(const ObjectOwner& a, const ObjectOwner& b) const;
  // The last step's contact points (solid and trigger pairs), until the next step.
  const std::vector<RawPoint>& contactPoints() const { return points_; }

 private:
  uint32_t ignoreRows_[kLayerCount] = {};
  bool structureDirty_ = false;
  bool matrixDirty_ = false;
  bool stepped_ = false;
  int busy_ = 0;  // inside a walk over the records (notices, unloading): no compaction, no freeing
  Scene* unloading_ = nullptr;
  uint64_t nextId_ = 0;
  bool compactBodies_ = false, compactColliders_ = false;
  std::vector<ColliderRec*> pendingHome_;
  std::vector<std::unique_ptr<BodyRec>> deadBodies_;
  std::vector<std::unique_ptr<ColliderRec>> deadColliders_;
  std::vector<Transform*> toClear_;
  std::vector<BodyRec*> staleAabbs_;
  // change tracking: colliders to look at in the next step (unordered; sorted by seq when taken),
  // the list being worked through, and the fields of every live collider as last applied
  char watchTags_[2] = {};
  uint64_t nextSeq_ = 0;
  std::vector<ColliderRec*> dirtyColliders_;
  std::vector<ColliderRec*> syncing_;
  struct FieldCheck {
    const Collider* collider = nullptr;
    ColliderRec* rec = nullptr;
    FieldInputs applied;
    PhysicMaterial material;  // as last seen, before sanitising
  };
  std::vector<FieldCheck> fieldChecks_;
  void AddFieldCheck(ColliderRec& rec);
  void RemoveFieldCheck(ColliderRec& rec);
  std::vector<std::pair<const std::type_info*, bool>> behaviourTypes_;
  // contacts
  static constexpr size_t kReservedContactPoints = 1024;
  static constexpr size_t kReservedTouches = 256;
  static constexpr size_t kReservedPointsPerPair = 16;
  std::vector<RawPoint> points_;
  std::vector<Touch> touches_;
  std::vector<Touch> prev_, next_;
  std::vector<Event> events_;
  std::vector<RawPoint> eventPoints_;
  std::vector<ContactPoint> bufA_, bufB_;
  // continuous detection: the swept bodies of this step and where they started, the candidates
  struct Sweep {
    BodyRec* body = nullptr;
    btTransform from;
    Vec3 dir{0, 0, 0};
    double length = 0;  // 0: it moved too little to be swept
  };
  std::vector<Sweep> sweeps_;
  // Candidates: (sweep index, object) from the broadphase's pairs, sorted by sweep; the broadphase
  // walk's own for a sweep that left the box Bullet paired it by.
  struct SweepPair {
    uint32_t sweep = 0, order = 0;
    const btCollisionObject* other = nullptr;
  };
  std::vector<SweepPair> sweepPairs_;
  std::vector<const btCollisionObject*> sweepCandidates_;
  // The nearest solid collider among sweepCandidates_ that the body's sphere meets on its way.
  bool FirstSweepHit(const BodyRec& b, const Vec3& from, const Vec3& dir, double length, double& t);
  // queries
 public:
  std::vector<btCollisionObject*> candidates_;
  btAlignedObjectArray<const btDbvtNode*> nodeStack_;
};

// The dynamics world with a hook between collision detection and the solver.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(World& w, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                btCollisionConfiguration* c)
      : btDiscreteDynamicsWorld(d, b, s, c), world_(w) {}
  void performDiscreteCollisionDetection() override {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    world_.AfterDetection();
  }
  // Bullet's predictive contacts belong to its own continuous detection, which no body uses (ours
  // sweeps after the step): its pass would only predict every body's motion for nothing.
  void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }

 private:
  World& world_;
};

// Capsule against box contacts in closed form; `deep` is Bullet's own algorithm for the pair, used
// when the capsule's segment touches the box (capsule_box.cpp).
std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeCapsuleBoxCreateFunc(
    btCollisionAlgorithmCreateFunc* deep);

// One collider against a ray (r == 0) or a sphere of radius r swept along it, in the collider's
// shape frame at `pose`; nothing when the ray starts inside or the sphere overlaps at the start
// (queries.cpp).
bool CastCollider(const ColliderRec& rec, const Pose& pose, const Vec3& origin, const Vec3& dir, double maxT,
                  double r, World::QueryHit& out);

inline const ObjectOwner* OwnerOf(const btCollisionObject* o) {
  return o ? static_cast<const ObjectOwner*>(o->getUserPointer()) : nullptr;
}

}  // namespace lw::physics_detail
