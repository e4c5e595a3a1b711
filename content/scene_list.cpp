#include "content/scene_list.h"

namespace lw::content {

SceneList MakeSceneList() {
  SceneList list;
  list.Add(kEngineDemoScene, BuildEngineDemo);
  return list;
}

}  // namespace lw::content
