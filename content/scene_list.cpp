#include "content/scene_list.h"

namespace lw::content {

SceneList MakeSceneList() {
  SceneList list;
  list.Add(kEngineDemoScene, BuildEngineDemo);
  list.Add(kUiDemoScene, BuildUiDemo);
  return list;
}

}  // namespace lw::content
