/*
 * Creates objects inside a scene's tree and looks them up by path or in depth-first order. A new
 * object takes its live and active state from its surroundings before it is handed to its owner.
 */
#include "platform/scene/scene.h"

#include "platform/scene/engine.h"

namespace lw {

Scene::Scene(Engine& engine, std::string name, int index) : engine_(engine), name_(std::move(name)), index_(index) {}

Scene::~Scene() = default;

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
  if (parent && &parent->scene() != this) {
    // A parent elsewhere decides the scene: the object lives with its parent.
    return parent->scene().CreateObject(std::move(name), parent);
  }
  auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
  // The reference outlives the move below, since only the owning pointer moves, not the object.
  GameObject& ref = *obj;
  ref.live_ = live_ && !engine_.building() && (!parent || parent->live_);
  if (parent) {
    ref.activeInHierarchy_ = parent->activeInHierarchy_;
    parent->AdoptChild(std::move(obj), -1);
  } else {
    roots_.push_back(std::move(obj));
  }
  // An object made while the scene is unloading is handed to Destroy at once, yet the caller still
  // gets a usable reference.
  if (unloading_) engine_.Destroy(&ref);
  return ref;
}

GameObject* Scene::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (const auto& r : roots_) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r.get();
    // Roots may share a name, so a failed descent moves on to the next match.
    if (GameObject* found = r->FindChild(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& fn) const {
  std::vector<GameObject*> stack;
  // Pushed in reverse so the first pops first: roots A, B with C, D under A give A, C, D, B.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    fn(*o);
    const auto& ch = o->children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(it->get());
  }
}

}  // namespace lw
