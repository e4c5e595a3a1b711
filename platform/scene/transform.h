#pragma once
// Position, rotation and scale of a game object, local to its parent, with the world values
// derived and cached. The hierarchy itself (parent, ordered children) lives on GameObject;
// the Transform offers the same walks for code that holds transforms.

#include "platform/core/math.h"
#include "platform/scene/component.h"

#include <string_view>

namespace lw {

enum class Space { Self, World };

class Transform final : public Component {
 public:
  // ---- local values ----
  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::Euler(degrees)); }

  // ---- world values ----
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  void SetEulerAngles(const Vec3& degrees) { SetRotation(math::Euler(degrees)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q);

  Vec3 forward() const { return math::Rotate(rotation(), kVecForward); }
  Vec3 right() const { return math::Rotate(rotation(), kVecRight); }
  Vec3 up() const { return math::Rotate(rotation(), kVecUp); }
  void SetForward(const Vec3& f) { SetRotation(math::LookRotation(f, kVecUp, rotation())); }

  const Mat4& localToWorld() const;
  const Mat4& worldToLocal() const;

  Vec3 TransformPoint(const Vec3& p) const;            // local point -> world
  Vec3 InverseTransformPoint(const Vec3& p) const;     // world point -> local
  Vec3 TransformDirection(const Vec3& d) const;        // rotation only
  Vec3 InverseTransformDirection(const Vec3& d) const;
  Vec3 TransformVector(const Vec3& v) const;           // rotation and scale
  Vec3 InverseTransformVector(const Vec3& v) const;

  // ---- motion ----
  // A (near) zero direction to the target keeps the current rotation.
  void LookAt(const Vec3& worldTarget, const Vec3& worldUp = kVecUp);
  void LookAt(const Transform& target, const Vec3& worldUp = kVecUp) { LookAt(target.position(), worldUp); }
  void Rotate(const Vec3& axis, double degrees, Space space = Space::Self);
  void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  void RotateAround(const Vec3& point, const Vec3& axis, double degrees);
  void Translate(const Vec3& v, Space space = Space::Self);

  // ---- hierarchy, through the game object ----
  Transform* parent() const;
  int childCount() const;
  Transform* GetChild(int index) const;  // null and a log line when out of range
  Transform* Find(std::string_view path) const;
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  // Set whenever this transform's world pose changes (also through a parent); readers
  // that mirror the pose elsewhere (physics) clear it.
  bool hasChanged = false;

 private:
  friend class GameObject;
  void MarkDirty();
  void UpdateWorld() const;
  Quat parentRotation() const;

  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};

  mutable bool dirty_ = true;
  mutable bool inverseDirty_ = true;
  mutable Mat4 localToWorld_{1.0};
  mutable Mat4 worldToLocal_{1.0};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 lossyScale_{1, 1, 1};
};

}  // namespace lw
