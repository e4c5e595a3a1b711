#include "content/scene_list.h"

#include "content/demos/render_test.h"
#include "content/game_a/vehicles.h"

namespace lw::content {

SceneList MakeSceneList() {
  SceneList list;
  // The gate first; it goes on to position 1, the container menu.
  list.Add(kConsentGateScene, BuildConsentGate);
  list.Add(kContainerScene, BuildContainerMenu);
  list.Add(kGameBMainScene, BuildGameBMainSelection);
  list.Add(kGameBLevelSelectionScene, BuildGameBLevelSelection);
  list.Add(kGameBGamePlayScene, BuildGameBGamePlay);
  // Game B's quick-play button names its level selection this way.
  list.AddAlias("LevelSelection", kGameBLevelSelectionScene);
  list.Add(kEngineDemoScene, BuildEngineDemo);
  list.Add(kUiDemoScene, BuildUiDemo);
  list.Add(kRenderTestScene, BuildRenderTest);
  // Game A and the previews after the demos, so that no earlier scene's position moves.
  list.Add(kGameAGamePlayScene, BuildGameAGamePlay);
  list.Add(kGameAMenuScene, BuildGameAMainMenu);
  const int menuIndex = list.IndexOf(kGameAMenuScene);
  list.Add(kGameASplashScene, [menuIndex](Scene& s) { BuildGameASplash(s, menuIndex); });
  list.Add(kKavoVehiclePreviewScene, BuildKavoVehiclePreview);
  list.Add(kGameACityPreviewScene, BuildGameACityPreview);
  // Added last, so that no scene's position moves.
  list.Add(kGameBDriveTestScene, BuildGameBDriveTest);
  list.Add(kGameBRideTestScene, BuildGameBRideTest);
  list.Add(kGameBCarPreviewScene, BuildGameBCarPreview);
  list.Add(kKavoCombatPreviewScene, BuildKavoCombatPreview);
  list.Add(kGameBTrafficViewScene, BuildGameBTrafficView);
  list.Add(kGameBNavTestScene, BuildGameBNavTest);
  list.Add(kGameBPropsDemoScene, BuildGameBPropsDemo);
  list.Add(kGameBPedestrianViewScene, BuildGameBPedestrianView);
  return list;
}

}  // namespace lw::content
