/*
 * Turns load requests into one pending operation that the end of a frame carries out. Requests
 * look up the scene list and hand back a shared operation; EndFrame counts down background loads
 * and then swaps the scene through the engine. Starting the first scene skips the pending step and
 * activates directly.
 */
#include "platform/scene/scene_loading.h"

namespace lw {

void SceneList::Add(std::string name, std::function<void(Scene&)> build) {
  entries_.push_back({std::move(name), std::move(build)});
}

void SceneList::AddAlias(std::string alias, std::string_view target) {
  // The target is resolved now, so it must already be listed; an unknown one adds no alias. It may
  // itself be an alias, as the lookup covers both.
  int i = IndexOf(target);
  if (i >= 0) aliases_.emplace_back(std::move(alias), i);
}

int SceneList::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<int>(i);
  // Entries are searched first, so a scene's own name wins over an equal alias.
  for (const auto& [alias, index] : aliases_)
    if (alias == name) return index;
  return -1;
}

const SceneEntry* SceneList::At(int index) const {
  if (index < 0 || index >= size()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

std::shared_ptr<LoadOperation> SceneLoader::LoadScene(std::string_view name) {
  return Request(list_.IndexOf(name), name, false, LoadMode::Now);
}
std::shared_ptr<LoadOperation> SceneLoader::LoadScene(int index) {
  return Request(index, {}, true, LoadMode::Now);
}
std::shared_ptr<LoadOperation> SceneLoader::LoadSceneInBackground(std::string_view name) {
  return Request(list_.IndexOf(name), name, false, LoadMode::Background);
}
std::shared_ptr<LoadOperation> SceneLoader::LoadSceneInBackground(int index) {
  return Request(index, {}, true, LoadMode::Background);
}

std::shared_ptr<LoadOperation> SceneLoader::Request(int index, std::string_view asked, bool byIndex,
                                                    LoadMode mode) {
  const SceneEntry* entry = list_.At(index);
  // For an unknown position this stays empty, because requests by index pass no name.
  std::string name = entry ? entry->name : std::string(asked);
  if (pending_) {
    if (byIndex)
      engine_.log().Warn("load of scene {} ignored: '{}' is already loading", index, pending_->name_);
    else
      engine_.log().Warn("load of scene '{}' ignored: '{}' is already loading", asked, pending_->name_);
    return pending_;  // waiting on it waits for the load that will happen
  }
  // Listeners hear of failed requests too, since this runs before the entry check, but not of
  // those ignored above.
  if (onLoadStarted) onLoadStarted(std::string(asked), index, byIndex, mode);
  auto op = std::make_shared<LoadOperation>();
  op->name_ = name;
  op->index_ = index;
  if (!entry) {
    if (byIndex)
      engine_.log().Error("no scene at position {} of the scene list ({} scenes)", index, list_.size());
    else
      engine_.log().Error("scene '{}' is not in the scene list", asked);
    op->progress_ = 1;
    op->done_ = true;
    return op;
  }
  op->background_ = mode == LoadMode::Background;
  op->framesTotal_ = op->background_ ? backgroundFrames_ : 0;
  op->framesLeft_ = op->framesTotal_;
  pending_ = op;
  return op;
}

void SceneLoader::EndFrame() {
  if (!pending_) return;
  LoadOperation& op = *pending_;
  if (op.background_ && op.framesLeft_ > 0) {
    --op.framesLeft_;
    // With 30 frames the first call leaves 29 and progress at about 0.033; the thirtieth leaves 0
    // and goes on to activate in the same call. Immediate loads never reach this division, whose
    // total would be 0.
    op.progress_ = 1.0 - static_cast<double>(op.framesLeft_) / op.framesTotal_;
    if (op.framesLeft_ > 0) return;
  }
  // Keeps the operation alive if no caller holds it. Clearing the pending slot before activation
  // lets a load requested while the new scene is built be accepted for a later EndFrame.
  auto keep = pending_;
  pending_.reset();
  Activate(*keep);
}

void SceneLoader::Activate(LoadOperation& op) {
  const SceneEntry* entry = list_.At(op.index_);
  if (!entry) {  // the list cannot change, but never trust an index
    op.done_ = true;
    return;
  }
  Scene& s = engine_.ReplaceActiveScene(entry->name, op.index_, entry->build);
  op.progress_ = 1;
  // Set only after the scene is replaced, so whoever sees it done finds the new scene active.
  op.done_ = true;
  if (onSceneActivated) onSceneActivated(s);
}

bool SceneLoader::StartWith(std::string_view name) {
  int i = list_.IndexOf(name);
  if (i < 0) {
    engine_.log().Error("scene '{}' is not in the scene list", name);
    return false;
  }
  return StartWith(i);
}

bool SceneLoader::StartWith(int index) {
  // A local operation suffices, as no caller waits on it; a pending load is left untouched.
  LoadOperation op;
  op.index_ = index;
  if (!list_.At(index)) {
    engine_.log().Error("no scene at position {} of the scene list ({} scenes)", index, list_.size());
    return false;
  }
  // Reported as by name even for a position, using the entry's own name rather than an alias.
  if (onLoadStarted) onLoadStarted(list_.At(index)->name, index, false, LoadMode::Now);
  Activate(op);
  return true;
}

}  // namespace lw
