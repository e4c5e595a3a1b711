#pragma once
// Game objects: a name, a tag, a layer, an active flag, a transform, ordered children and
// components. A scene owns its root objects; every object owns its children.

#include "platform/core/ref.h"
#include "platform/scene/class_info.h"
#include "platform/scene/component.h"
#include "platform/scene/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lw {

class Engine;
class Scene;

// A system that mirrors objects elsewhere (the physics world keeps Bullet's copies of colliders
// and bodies) hears through a watcher when an object's world pose may have changed (its transform
// or an ancestor's was written, which covers scale, or its parent changed) or its layer changed,
// so it never has to compare every object it mirrors. The call comes inside the change: a watcher
// only takes note. An object may have several watchers; `owner` tells whose a watcher is.
class ObjectWatcher {
 public:
  explicit ObjectWatcher(const void* owner) : owner_(owner) {}
  ObjectWatcher(const ObjectWatcher&) = delete;
  ObjectWatcher& operator=(const ObjectWatcher&) = delete;

  const void* owner() const { return owner_; }
  ObjectWatcher* nextWatcher() const { return next_; }
  virtual void ObjectChanged() = 0;
  virtual ~ObjectWatcher() = default;

 private:
  friend class GameObject;
  const void* owner_;
  ObjectWatcher* next_ = nullptr;
};

class GameObject final : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31; anything else is logged and ignored

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Showing runs creation calls (first time) and enable calls inside this call; hiding runs
  // disable calls and stops the routines of the hidden behaviours.
  void SetActive(bool active);

  Transform& transform() const { return *transform_; }
  Scene& scene() const { return *scene_; }
  Engine& engine() const;

  // Marked for destruction (itself or an ancestor): readable until the end of the frame,
  // but it gets no further calls.
  bool isDying() const { return dying_; }

  // ---- hierarchy ----
  GameObject* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;  // null and a warning when out of range
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped into range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Null parent makes it a root of its scene. worldPositionStays keeps the world pose.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  // A direct child by name, or a path of names joined by '/'. Null when missing.
  GameObject* FindChild(std::string_view path) const;
  // Names from the scene root down, joined by '/'.
  std::string Path() const;
  bool IsDescendantOf(const GameObject& ancestor) const;  // true for itself too

  // ---- components ----
  template <class T, class... Args>
  T& AddComponent(Args&&... args);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Itself first, then depth first in child order. Inactive objects are skipped unless asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // Itself, then up its ancestors.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the operation on every behaviour of this object that registered it. Unknown
  // names are ignored; inactive or dying objects get nothing.
  void SendMessage(std::string_view op, const MsgArg& arg = {});

  // ---- watchers (see ObjectWatcher); the watcher's owner removes it before it goes ----
  void AddWatcher(ObjectWatcher& w);
  void RemoveWatcher(ObjectWatcher& w);
  ObjectWatcher* firstWatcher() const { return watchers_; }

 private:
  friend class Scene;
  friend class Engine;
  friend class Transform;
  friend class Behaviour;
  GameObject(Scene& scene, std::string name);

  Component& AttachComponent(std::unique_ptr<Component> c);
  void AdoptChild(std::unique_ptr<GameObject> child, int index);
  std::unique_ptr<GameObject> DetachFromParent();
  void SetSceneRecursive(Scene* scene);
  void RecomputeActive(bool parentActive, std::vector<GameObject*>& changed);
  void NotifyWatchers() const {
    for (ObjectWatcher* w = watchers_; w; w = w->next_) w->ObjectChanged();
  }

  template <class T>
  static void CollectInChildren(const GameObject& o, bool includeInactive, std::vector<T*>& out, bool firstOnly);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool live_ = false;   // its behaviours get calls (set when its scene or prefab is activated)
  bool dying_ = false;
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  Transform* transform_ = nullptr;
  ObjectWatcher* watchers_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// ---- templates ----

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from lw::Component");
  static_assert(!std::is_same_v<T, Transform>, "every object has exactly one transform");
  return static_cast<T&>(AttachComponent(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t) out.push_back(t);
  return out;
}

template <class T>
void GameObject::CollectInChildren(const GameObject& o, bool includeInactive, std::vector<T*>& out,
                                   bool firstOnly) {
  if (!includeInactive && !o.activeInHierarchy_) return;
  for (const auto& c : o.components_) {
    if (auto* t = dynamic_cast<T*>(c.get()); t) {
      out.push_back(t);
      if (firstOnly) return;
    }
  }
  for (const auto& ch : o.children_) {
    CollectInChildren(*ch, includeInactive, out, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(*this, includeInactive, out, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(*this, includeInactive, out, false);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const GameObject* o = this; o; o = o->parent_) {
    if (!includeInactive && !o->activeInHierarchy_) continue;
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

}  // namespace lw
