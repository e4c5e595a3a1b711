#include "content/scene_list.h"

namespace lw::content {

SceneList MakeSceneList() {
  SceneList list;
  // The gate first; it goes on to position 1, the container menu.
  list.Add(kConsentGateScene, BuildConsentGate);
  list.Add(kContainerScene, BuildContainerMenu);
  list.Add(kEngineDemoScene, BuildEngineDemo);
  list.Add(kUiDemoScene, BuildUiDemo);
  return list;
}

}  // namespace lw::content
