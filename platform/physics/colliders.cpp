// Colliders: placement (reading a collider's shape inputs, building its Bullet shape, placing it
// in its body's compound or as a standalone object, taking it out, waking bodies around it) and
// the collider components. Where a collider belongs (FindOwner, MarkHome) is decided at
// registration in world.cpp; the records are described in physics_internal.h.

#include "platform/physics/physics.h"

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

namespace lw {
namespace physics_detail {

namespace {

// Process writes through `out` without a check, so it has to point at a list before the tree is
// searched. The broadphase stores its proxies as leaf data, and a proxy's client object is the
// collision object itself.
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

// Spheres have one radius for three axes, so the largest scale decides: scale (1, -3, 2) gives 3.
double MaxAbs(const Vec3& v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

}  // namespace

// ---------------------------------------------------------------- placement

void ReadFields(const Collider& c, FieldInputs& out) {
  // The output may be a reused record (Home passes `check.applied`), so slots that the kind does
  // not fill are cleared rather than left with older values. Slot 0 needs no clearing, as each
  // case below sets it.
  out.v[1] = out.v[2] = 0;
  out.mesh = nullptr;
  switch (c.kind()) {
    case ColliderKind::Box: {
      const Vec3& s = static_cast<const BoxCollider&>(c).size;
      out.v[0] = s.x;
      out.v[1] = s.y;
      out.v[2] = s.z;
      break;
    }
    case ColliderKind::Sphere:
      out.v[0] = static_cast<const SphereCollider&>(c).radius;
      break;
    case ColliderKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      out.v[0] = cap.radius;
      out.v[1] = cap.height;
      out.v[2] = cap.direction;
      break;
    }
    case ColliderKind::Mesh:
      out.v[0] = 0;
      // Only the pointer is taken: another mesh shows as a different input, but a change to the
      // vertices inside the same mesh does not.
      out.mesh = static_cast<const MeshCollider&>(c).mesh.get();
      break;
  }
  out.v[3] = c.center.x;
  out.v[4] = c.center.y;
  out.v[5] = c.center.z;
  out.trigger = c.isTrigger;
}

// Gathers the values a built shape depends on: slots 0 to 5 come from the collider's fields, 6 to
// 8 from the signed world scale. The flags hold the kind in the low bits, 16 for a trigger and 32
// for a mesh standing in as a box.
Inputs World::ReadInputs(const Collider& c, const BodyRec* owner) const {
  FieldInputs f;
  ReadFields(c, f);
  Inputs in;
  for (size_t i = 0; i < f.v.size(); ++i) in.v[i] = f.v[i];
  in.mesh = f.mesh;
  Vec3 s = c.transform().lossyScale();
  in.v[6] = s.x;
  in.v[7] = s.y;
  in.v[8] = s.z;
  // This bit depends on the body, not on the collider: when the owner turns from kinematic to
  // dynamic the inputs differ although no field of the collider changed, matching the box that
  // BuildShape makes in that case.
  const bool meshAsBox = c.kind() == ColliderKind::Mesh && owner && owner->Dynamic();
  in.flags = static_cast<uint32_t>(c.kind()) | (f.trigger ? 16u : 0u) | (meshAsBox ? 32u : 0u);
  return in;
}

// Needs `geomOffset` from BuildShape. The centre goes through the full transform, scale included,
// but the offset is only rotated, because it was measured on vertices already scaled: a mesh
// spanning x 0 to 2 under scale 3 has offset 3, and scaling it again would give 9.
Pose World::FieldShapePose(const ColliderRec& rec) const {
  const Transform& t = rec.collider->transform();
  Quat q = t.rotation();
  return {t.TransformPoint(rec.collider->center) + math::Rotate(q, rec.geomOffset), q};
}

// Replaces the record's shape with one built from the collider's fields and world scale. The old
// shape is freed on the way, so nothing in the Bullet world may still refer to it; Home calls
// Unplace first. On false the record has no shape and `rec.geom` is unchanged.
bool World::BuildShape(ColliderRec& rec, BodyRec* owner) {
  Collider& c = *rec.collider;
  // Named only in warnings: building the path costs more than the shape.
  const auto pathOf = [&c] { return c.gameObject().Path(); };
  Vec3 scale = c.transform().lossyScale();
  if (!Finite(scale)) {
    log.Warn("{} collider '{}' has a non-finite scale; taken as 1", KindName(c.kind()), pathOf());
    scale = Vec3(1, 1, 1);
  }
  // The sign of the scale matters only to meshes, which read it again for themselves below.
  scale = glm::abs(scale);
  Geometry g = rec.geom;  // a bad field keeps the last good value
  g.kind = c.kind();
  g.mesh = nullptr;
  rec.geomOffset = Vec3(0, 0, 0);
  // The shape goes before the mesh data, since a triangle mesh shape points into the arrays that
  // the data owns.
  rec.shape.reset();
  rec.mesh.reset();
  std::unique_ptr<btCollisionShape> shape;
  switch (c.kind()) {
    case ColliderKind::Box: {
      // Size is the full edge length, so size (2, 1, 1) under scale (1, -3, 1) gives half extents
      // (1, 1.5, 0.5). The lower limit keeps a zero size from making a flat box.
      Vec3 size = static_cast<BoxCollider&>(c).size;
      if (!Finite(size))
        log.Warn("box collider '{}' has a non-finite size; kept the last good one", pathOf());
      else
        g.halfExtents = glm::max(glm::abs(size) * scale * 0.5, Vec3(kMinHalfSize));
      shape = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
      break;
    }
    case ColliderKind::Sphere: {
      double r = static_cast<SphereCollider&>(c).radius;
      if (!std::isfinite(r))
        log.Warn("sphere collider '{}' has a non-finite radius; kept the last good one", pathOf());
      else
        g.radius = std::max(std::abs(r) * MaxAbs(scale), kMinHalfSize);
      shape = std::make_unique<btSphereShape>(static_cast<btScalar>(g.radius));
      break;
    }
    case ColliderKind::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      int axis = cap.direction;
      if (axis < 0 || axis > 2) {
        log.Warn("capsule collider '{}' has direction {}; taken as 1 (y)", pathOf(), axis);
        axis = 1;
      }
      if (!std::isfinite(cap.radius) || !std::isfinite(cap.height)) {
        log.Warn("capsule collider '{}' has a non-finite radius or height; kept the last good ones",
                 pathOf());
      } else {
        // The radius takes the larger scale of the two axes across the capsule, the height the
        // scale along it. The height includes both caps, so the radius is taken off. Direction 1,
        // radius 0.5, height 2, scale (2, 3, 1): the radius becomes 1 and the half height 2 * 3 *
        // 0.5 - 1 = 2.
        double across = axis == 0   ? std::max(scale.y, scale.z)
                        : axis == 1 ? std::max(scale.x, scale.z)
                                    : std::max(scale.x, scale.y);
        double along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
        g.radius = std::max(std::abs(cap.radius) * across, kMinHalfSize);
        g.halfHeight = std::max(0.0, std::abs(cap.height) * along * 0.5 - g.radius);
        g.axis = axis;
      }
      // A capsule no taller than its two caps has no straight part left and becomes a sphere.
      // `g.kind` stays Capsule, with a half height of exactly 0.
      if (g.halfHeight < 1e-9) {
        g.halfHeight = 0;
        shape = std::make_unique<btSphereShape>(static_cast<btScalar>(g.radius));
      } else {
        // Bullet's capsule height is the distance between the cap centres, without the caps, hence
        // twice the half height.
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
        log.Warn("mesh collider '{}' has no mesh; it collides with nothing", pathOf());
        return false;
      }
      Vec3 signedScale = c.transform().lossyScale();
      if (!Finite(signedScale)) signedScale = Vec3(1, 1, 1);
      // A mirroring scale turns the triangles over; swapping two corners keeps their front side.
      const bool mirrored = signedScale.x * signedScale.y * signedScale.z < 0;
      auto data = std::make_unique<MeshData>();
      const int nv = static_cast<int>(src->vertices.size());
      // Maps each source vertex to its place in the compacted list, -1 until a kept triangle uses
      // it. Vertices that no kept triangle uses are never copied, so they cannot stretch the
      // bounds below or bring in non-finite values.
      std::vector<int> remap(static_cast<size_t>(nv), -1);
      int dropped = 0;
      const size_t ntri = src->indices.size() / 3;
      if (src->indices.size() % 3 != 0)
        log.Warn("mesh collider '{}': {} indices is not a multiple of 3; the rest is dropped", pathOf(),
                 src->indices.size());
      for (size_t t = 0; t < ntri; ++t) {
        int idx[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
          idx[k] = src->indices[3 * t + static_cast<size_t>(k)];
          // The range tests come first, so a bad index is never used to read a vertex.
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
        // Dropped triangles shift the numbering, so the source index is kept beside each one: if
        // triangle 1 of 0, 1, 2 is dropped, the list reads 0, 2.
        data->sourceTriangle.push_back(static_cast<int>(t));
      }
      if (dropped)
        log.Warn("mesh collider '{}': {} triangles with a bad index or vertex dropped", pathOf(), dropped);
      if (data->indices.empty()) {
        log.Warn("mesh collider '{}' has no valid triangle; it collides with nothing", pathOf());
        return false;
      }
      // Reading the first vertex relies on the empty check above. The bounds are in scaled local
      // space, before rotation.
      data->aabbMin = data->aabbMax = data->vertices.front();
      for (const Vec3& v : data->vertices) {
        data->aabbMin = glm::min(data->aabbMin, v);
        data->aabbMax = glm::max(data->aabbMax, v);
        data->floatVertices.push_back(static_cast<float>(v.x));
        data->floatVertices.push_back(static_cast<float>(v.y));
        data->floatVertices.push_back(static_cast<float>(v.z));
      }
      if (owner && owner->Dynamic()) {
        log.Warn(
            "mesh collider '{}' is under a dynamic body; mesh colliders are static, so it collides as its "
            "bounding box",
            pathOf());
        // The record describes a box from here on, and the mesh data is freed when this case ends.
        // The box is centred on its own origin, so the centre of the bounds is kept in
        // `geomOffset` for FieldShapePose to add.
        g.kind = ColliderKind::Box;
        g.halfExtents = glm::max((data->aabbMax - data->aabbMin) * 0.5, Vec3(kMinHalfSize));
        rec.geomOffset = (data->aabbMax + data->aabbMin) * 0.5;
        shape = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
        break;
      }
      // Bullet keeps pointers to these index and vertex buffers instead of copying them, so they
      // may not be resized afterwards. Moving `data` into the record moves only the owning
      // pointer; the buffers stay where they are.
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
  // Resolve reads this pointer back from a compound's child to find the collider, so the record's
  // address must not change while the shape is in use.
  shape->setUserPointer(&rec);
  rec.shape = std::move(shape);
  rec.geom = g;
  return true;
}

void World::Home(ColliderRec& rec) {
  Collider& c = *rec.collider;
  BodyRec* owner = FindOwner(c);
  // Comes before BuildShape, which frees the old shape: Unplace still needs it to find the
  // compound child or to compute the area to wake.
  if (rec.place != Place::None) Unplace(rec);
  rec.trigger = c.isTrigger;
  rec.layer = c.gameObject().layer();
  rec.material = Sanitized(c.material);
  // Recorded before the build, so a collider whose build fails still has the inputs of that
  // attempt on record.
  rec.applied = ReadInputs(c, owner);
  FieldCheck& check = fieldChecks_[rec.fieldSlot];
  ReadFields(c, check.applied);
  check.material = c.material;
  // The next collider pass looks at it once, as at every collider it has not seen placed.
  QueueCollider(rec);
  // A failed build leaves the collider with no place in the world and out of the owner's
  // `attached` list.
  if (!BuildShape(rec, owner)) return;
  Pose pose = FieldShapePose(rec);
  if (!Finite(pose.p) || !Finite(pose.q)) {
    log.Warn("collider '{}' has a non-finite pose; placed at the origin until it has a good one",
             c.gameObject().Path());
    pose = Pose{};
  }
  // A solid collider with a body joins the body's compound. Triggers stay separate, because
  // Bullet's no-response flag applies to a whole object and would silence the body's solid shapes
  // too. A mesh under a kinematic body keeps its triangles as a separate object; under a dynamic
  // one it is already a box and can join.
  const bool compound = owner && !rec.trigger && !(c.kind() == ColliderKind::Mesh && owner->kinematic);
  if (compound) {
    const Transform& bt = owner->rb->transform();
    Pose bodyPose{bt.position(), bt.rotation()};
    if (!Finite(bodyPose.p) || !Finite(bodyPose.q)) bodyPose = owner->ObjectPose();
    rec.local = bodyPose.Inverse() * pose;
    // Bullet puts a body's origin at its centre of mass, so child positions are taken relative to
    // it: local x 1 with the centre of mass at 0.25 gives 0.75. `rec.local` keeps the pose without
    // that shift.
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
    if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    o.setWorldTransform(ToBt(pose));
    o.setInterpolationWorldTransform(ToBt(pose));
    rec.lastPose = pose;
    rec.owner.body = owner;  // before it enters the broadphase: the pair filter reads it
    dyn_->addCollisionObject(&o, 1, -1);
    // Forced, because the object may be reused from an earlier placement and Bullet's plain setter
    // does not leave DISABLE_DEACTIVATION. Under a body the object stays active; without one it
    // starts asleep.
    o.forceActivationState(owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    rec.place = Place::Standalone;
    btVector3 mn, mx;
    rec.shape->getAabb(o.getWorldTransform(), mn, mx);
    // Sleeping bodies would not notice a collider appearing in or beside them.
    WakeAround(mn, mx);
  }
  rec.owner.body = owner;
  rec.body = owner;
  // Unplace removes this entry again, and having it run first in Home keeps a collider from being
  // listed twice.
  if (owner) owner->attached.push_back(&rec);
}

// Undoes Home, using the shape, body and object as they were when placed, so it must run before
// any of them is replaced. For a record that is not placed it only clears the links.
void World::Unplace(ColliderRec& rec) {
  if (rec.place == Place::Compound && rec.body) {
    rec.body->compound->removeChildShape(rec.shape.get());
    // The body may use this very shape directly: it must not keep it once the shape goes.
    if (rec.body->body->getCollisionShape() == rec.shape.get()) UpdateBodyShape(*rec.body);
    rec.body->shapeDirty = true;
    structureDirty_ = true;
  } else if (rec.place == Place::Standalone && rec.object) {
    // The bounds are read while the object still has its pose; the bodies are woken after the
    // removal, so those that slept on this collider start to fall instead of hanging in the air.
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

void World::WakeAround(const btVector3& mn, const btVector3& mx) {
  PlaceStaleAabbs(false);
  static thread_local std::vector<btCollisionObject*> found;
  found.clear();
  LeafCollector collect;
  collect.out = &found;
  // Grown by 0.05 on each side to reach bodies that rest with a small gap: one whose underside is
  // at y 1.03 is still found above a floor whose top is at y 1.
  const btDbvtVolume vol =
      btDbvtVolume::FromMM(mn - btVector3(0.05f, 0.05f, 0.05f), mx + btVector3(0.05f, 0.05f, 0.05f));
  // Bullet's broadphase keeps moving objects in one tree and those that have been still for a
  // while in the other, so sleeping bodies are found only if both are searched.
  for (btDbvt& set : broadphase_->m_sets)
    if (set.m_root) set.collideTVNoStackAlloc(set.m_root, vol, nodeStack_, collect);
  for (btCollisionObject* o : found)
    if (btRigidBody* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
}

// Bullet destroys the proxy and creates a new one, which drops its cached pairs, so the pair
// filter is asked again. An object without a proxy is not in the world and is left alone.
void World::RefreshProxy(btCollisionObject* o) {
  if (o && o->getBroadphaseHandle()) dyn_->refreshBroadphaseProxy(o);
}

}  // namespace physics_detail

// ================================================================ Collider

Collider::~Collider() {
  if (physics_ && rec_) physics_->world_->RemoveCollider(*this, false);
}

// Without a Physics in the engine the collider is never registered, which is why the removal paths
// test their pointers first.
void Collider::OnEnable() {
  if (Physics* p = Physics::Of(engine())) p->world_->AddCollider(*this);
}
void Collider::OnDisable() {
  if (physics_ && rec_) physics_->world_->RemoveCollider(*this, true);
}

// Once placed, the record answers, and null then means a collider without a body. Before that the
// search starts at the collider's own object and skips disabled bodies, so an enabled one on a
// parent can be returned past a disabled one here.
Rigidbody* Collider::attachedRigidbody() const {
  if (rec_ && rec_->place != physics_detail::Place::None) return rec_->body ? rec_->body->rb : nullptr;
  // Not in the world (yet): the nearest enabled body above, found by type (the class is final).
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (typeid(*comp) == typeid(Rigidbody))
        if (auto* rb = static_cast<Rigidbody*>(comp.get()); rb->isActiveAndEnabled()) return rb;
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
