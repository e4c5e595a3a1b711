#pragma once
// A scene: the root objects it owns, its name and index in the scene list, and the
// class-wide values that the games keep per class for the life of one scene.

#include "platform/core/math.h"
#include "platform/scene/game_object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace lw {

class Engine;
class Scene;

// A template: a named factory that builds an object tree in a scene. Instantiate builds
// it, places it and activates it.
struct Prefab {
  std::string name;
  std::function<GameObject&(Scene&)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

class Scene {
 public:
  Scene(Engine& engine, std::string name, int index);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int index() const { return index_; }
  Engine& engine() const { return engine_; }
  // Its objects get calls: set when its build is done and its creation calls have run.
  bool isLive() const { return live_; }
  bool isUnloading() const { return unloading_; }

  // A new object at the end of the parent's children (or of the roots). In a live scene
  // it is live at once (a bare object has no behaviours, so no calls are due).
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  GameObject& CreateObject(std::string name, Transform& parent) {
    return CreateObject(std::move(name), &parent.gameObject());
  }

  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // A path of names from a root ("Canvas/Dialog/Yes"); the first match in scene order.
  GameObject* Find(std::string_view path) const;
  // Every object in scene order (depth first), for walks that must not recurse.
  void ForEachObject(const std::function<void(GameObject&)>& fn) const;

  // The per-scene instance of a class-wide value block; made on first use, reset with the scene.
  template <class T>
  T& Values() {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) {
      auto holder = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
      it = values_.emplace(std::type_index(typeid(T)), std::move(holder)).first;
    }
    return *static_cast<T*>(it->second.get());
  }

 private:
  friend class Engine;
  friend class GameObject;

  Engine& engine_;
  std::string name_;
  int index_;
  bool live_ = false;
  bool unloading_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace lw
