#pragma once
// The app's scene list: every scene the app can load, in order, one builder each.

#include "platform/scene_loading.h"

namespace lw::content {

SceneList MakeSceneList();

// The engine's own demo scene, for the runner and the README's first command.
inline constexpr const char* kEngineDemoScene = "EngineDemo";
void BuildEngineDemo(Scene& scene);

}  // namespace lw::content
