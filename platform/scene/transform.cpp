/*
 * Keeps a local pose and derives the world pose from it on demand. Local setters store a value and
 * mark the subtree dirty; world getters go through UpdateWorld, which brings the ancestors up to
 * date before this node. World setters convert into the parent's space and end in the local
 * setters, so they share the same marking path. Parent and children are read from the game object.
 */
#include "platform/scene/transform.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace lw {

namespace {
// Scaling the rotation's columns and then setting the last one gives translation * rotation *
// scale: a point is scaled first, then turned, then moved.
Mat4 Trs(const Vec3& p, const Quat& q, const Vec3& s) {
  Mat4 m = glm::mat4_cast(q);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vec4(p, 1.0);
  return m;
}
// Yields 0 instead of infinity or NaN when a parent's scale is flat on an axis.
double SafeDiv(double a, double b) { return std::abs(b) < 1e-12 ? 0.0 : a / b; }
}  // namespace

// Invariant: a dirty transform's whole subtree is dirty (a transform is only cleaned after
// its parent), so the walk can stop at the first dirty node. Watchers hear of every write, so a
// watcher that reads the pose each time it hears (cleaning it) hears of every later change,
// also one from an ancestor.
void Transform::MarkDirty() {
  hasChanged = true;
  gameObject().NotifyWatchers();
  if (dirty_) return;
  dirty_ = true;
  inverseDirty_ = true;
  for (const auto& child : gameObject().children_) child->transform_->MarkDirty();
}

void Transform::UpdateWorld() const {
  if (!dirty_) return;
  const GameObject* p = gameObject().parent_;
  Mat4 local = Trs(localPosition_, localRotation_, localScale_);
  if (p) {
    const Transform& pt = *p->transform_;
    pt.UpdateWorld();
    localToWorld_ = pt.localToWorld_ * local;
    worldRotation_ = math::Normalized(pt.worldRotation_ * localRotation_);
    // Multiplies per axis and ignores rotation, so it can differ from the matrix. Under a parent
    // scaled (2,1,1), a child turned 90 degrees about z reports x scale 2, though its x axis keeps
    // length 1.
    lossyScale_ = pt.lossyScale_ * localScale_;
  } else {
    localToWorld_ = local;
    worldRotation_ = localRotation_;
    lossyScale_ = localScale_;
  }
  dirty_ = false;
  inverseDirty_ = true;
}

Quat Transform::parentRotation() const {
  const GameObject* p = gameObject().parent_;
  return p ? p->transform_->rotation() : kQuatIdentity;
}

void Transform::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
  // Trs builds its matrix from this quaternion, and that conversion assumes unit length.
  localRotation_ = math::Normalized(q);
  MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  MarkDirty();
}

Vec3 Transform::position() const {
  UpdateWorld();
  return Vec3(localToWorld_[3]);
}
Quat Transform::rotation() const {
  UpdateWorld();
  return worldRotation_;
}
Vec3 Transform::lossyScale() const {
  UpdateWorld();
  return lossyScale_;
}
const Mat4& Transform::localToWorld() const {
  UpdateWorld();
  return localToWorld_;
}
const Mat4& Transform::worldToLocal() const {
  UpdateWorld();
  // The inverse is worked out only when asked for, then kept until the matrix is rebuilt.
  if (inverseDirty_) {
    worldToLocal_ = glm::inverse(localToWorld_);
    inverseDirty_ = false;
  }
  return worldToLocal_;
}

void Transform::SetPosition(const Vec3& p) {
  const GameObject* par = gameObject().parent_;
  // Under a parent at (10,0,0) with scale 2 and no rotation, world (14,0,0) becomes local (2,0,0).
  SetLocalPosition(par ? par->transform_->InverseTransformPoint(p) : p);
}
void Transform::SetRotation(const Quat& q) {
  // World rotation is parent * local, so the parent's inverse goes on the left.
  SetLocalRotation(math::Inverse(parentRotation()) * math::Normalized(q));
}
void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1.0)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1.0)); }
Vec3 Transform::TransformDirection(const Vec3& d) const { return math::Rotate(rotation(), d); }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const {
  return math::Rotate(math::Inverse(rotation()), d);
}
// The 0.0 in w leaves out the translation that TransformPoint's 1.0 brings in.
Vec3 Transform::TransformVector(const Vec3& v) const { return Vec3(localToWorld() * Vec4(v, 0.0)); }
Vec3 Transform::InverseTransformVector(const Vec3& v) const { return Vec3(worldToLocal() * Vec4(v, 0.0)); }

void Transform::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
  Vec3 dir = worldTarget - position();
  // The length is squared, so this means closer than 1e-6 units.
  if (math::SqrMagnitude(dir) < 1e-12) return;
  SetRotation(math::LookRotation(dir, worldUp, rotation()));
}

void Transform::Rotate(const Vec3& axis, double degrees, Space space) {
  Quat r = math::AngleAxis(degrees, axis);
  // Multiplying on the right turns about the object's own axes; on the left of the world rotation,
  // about the world's.
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * r);
  else
    SetRotation(r * rotation());
}

void Transform::Rotate(const Vec3& eulerDegrees, Space space) {
  Quat r = math::Euler(eulerDegrees);
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * r);
  else
    SetRotation(r * rotation());
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, double degrees) {
  Quat r = math::AngleAxis(degrees, axis);
  // Turns the offset from the pivot: half a turn about y through the origin takes (3,0,0) to
  // (-3,0,0).
  SetPosition(point + math::Rotate(r, position() - point));
  SetRotation(r * rotation());
}

void Transform::Translate(const Vec3& v, Space space) {
  // Self turns `v` by the rotation but does not scale it, so the distance moved stays in world
  // units.
  SetPosition(position() + (space == Space::Self ? TransformDirection(v) : v));
}

Transform* Transform::parent() const {
  const GameObject* p = gameObject().parent_;
  return p ? p->transform_ : nullptr;
}
int Transform::childCount() const { return gameObject().childCount(); }
Transform* Transform::GetChild(int index) const {
  GameObject* c = gameObject().GetChild(index);
  return c ? &c->transform() : nullptr;
}
Transform* Transform::Find(std::string_view path) const {
  GameObject* c = gameObject().FindChild(path);
  return c ? &c->transform() : nullptr;
}
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  gameObject().SetParent(parent ? &parent->gameObject() : nullptr, worldPositionStays);
}
Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent()) t = t->parent();
  return const_cast<Transform*>(t);
}
bool Transform::IsChildOf(const Transform& ancestor) const {
  return gameObject().IsDescendantOf(ancestor.gameObject());
}

// Used by GameObject::SetParent to keep the world pose across a re-parent.
void KeepWorldPose(Transform& t, const Vec3& pos, const Quat& rot, const Vec3& lossy) {
  // The new parent must already be in place, since the setters convert through it, and the
  // arguments must hold the pose from before the change.
  t.SetPosition(pos);
  t.SetRotation(rot);
  Vec3 parentLossy = t.parent() ? t.parent()->lossyScale() : kVecOne;
  // A lossy scale of 6 under a parent of 2 gives a local 3.
  t.SetLocalScale({SafeDiv(lossy.x, parentLossy.x), SafeDiv(lossy.y, parentLossy.y),
                   SafeDiv(lossy.z, parentLossy.z)});
}

}  // namespace lw
