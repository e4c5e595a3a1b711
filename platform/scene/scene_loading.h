#pragma once
// Scene loading by name or by position in the scene list, at once (at the end of the frame)
// or in the background (the old scene runs on while the load makes progress over a number of
// frames, then the new scene replaces it at the end of a frame).
//
// While a load is pending further requests are ignored: the first one wins. An unknown name
// or position logs an error and reports done at once without changing scene, so no loading
// panel waits forever.

#include "platform/scene/engine.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

struct SceneEntry {
  std::string name;
  std::function<void(Scene&)> build;
};

// The app's scenes in order; a position is an index into it. Aliases name an entry too.
class SceneList {
 public:
  void Add(std::string name, std::function<void(Scene&)> build);
  void AddAlias(std::string alias, std::string_view target);
  int IndexOf(std::string_view name) const;  // -1 when unknown
  const SceneEntry* At(int index) const;     // null when out of range
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<SceneEntry> entries_;
  std::vector<std::pair<std::string, int>> aliases_;
};

// The progress of one load. Shared by the loader and whoever waits for it.
class LoadOperation {
 public:
  double progress() const { return progress_; }  // 0..1
  bool isDone() const { return done_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneLoader;
  std::string name_;
  int index_ = -1;
  int framesLeft_ = 0;
  int framesTotal_ = 0;
  double progress_ = 0;
  bool done_ = false;
  bool background_ = false;
};

enum class LoadMode { Now, Background };

class SceneLoader final : public Subsystem {
 public:
  SceneLoader(Engine& engine, SceneList list) : engine_(engine), list_(std::move(list)) {}

  // A load of the scene at the end of this frame.
  std::shared_ptr<LoadOperation> LoadScene(std::string_view name);
  std::shared_ptr<LoadOperation> LoadScene(int index);
  // A load that takes backgroundFrames() frames; the old scene runs until it completes.
  std::shared_ptr<LoadOperation> LoadSceneInBackground(std::string_view name);
  std::shared_ptr<LoadOperation> LoadSceneInBackground(int index);

  // Builds the scene now, outside any frame: the app's first scene.
  bool StartWith(std::string_view name);
  bool StartWith(int index);

  const std::string& activeSceneName() const { return engine_.activeScene().name(); }
  int activeSceneIndex() const { return engine_.activeScene().index(); }
  const SceneList& sceneList() const { return list_; }
  bool loadPending() const { return static_cast<bool>(pending_); }

  // How many frames a background load takes (at least 1).
  void SetBackgroundFrames(int frames) { backgroundFrames_ = frames < 1 ? 1 : frames; }
  int backgroundFrames() const { return backgroundFrames_; }

  // The trace listens: a load was started (by name or by index), a scene became active.
  std::function<void(const std::string& name, int index, bool byIndex, LoadMode mode)> onLoadStarted;
  std::function<void(const Scene& scene)> onSceneActivated;

  void EndFrame() override;

 private:
  std::shared_ptr<LoadOperation> Request(int index, std::string_view asked, bool byIndex, LoadMode mode);
  void Activate(LoadOperation& op);

  Engine& engine_;
  SceneList list_;
  std::shared_ptr<LoadOperation> pending_;
  int backgroundFrames_ = 30;
};

// Finds the engine's scene loader; null (with no log) when the app has none.
inline SceneLoader* SceneLoaderOf(Engine& engine) { return engine.GetSubsystem<SceneLoader>(); }

}  // namespace lw
