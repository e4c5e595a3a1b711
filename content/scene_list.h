#pragma once
// The app's scene list: every scene the app can load, in order, one builder each.

#include "platform/scene/scene_loading.h"

namespace lw::content {

SceneList MakeSceneList();

inline constexpr const char* kConsentGateScene = "ConsentGate";
inline constexpr const char* kContainerScene = "DownloadGameScene";
void BuildConsentGate(Scene& scene);
void BuildContainerMenu(Scene& scene);

inline constexpr const char* kGameBMainScene = "PELMO_MainSelection";
inline constexpr const char* kGameBLevelSelectionScene = "PELMO_LevelSelection";
void BuildGameBMainSelection(Scene& scene);
void BuildGameBLevelSelection(Scene& scene);
inline constexpr const char* kGameBGamePlayScene = "PELMO_GamePlay";
void BuildGameBGamePlay(Scene& scene);

// Game A's harbour district on its own, seen from a few viewpoints in turn.
inline constexpr const char* kGameACityPreviewScene = "KAVO_CityPreview";
void BuildGameACityPreview(Scene& scene);
inline constexpr const char* kKavoCombatPreviewScene = "KAVO_CombatPreview";
void BuildKavoCombatPreview(Scene& scene);
// Game B's drivable vehicles with the player already in one (until boarding exists).
inline constexpr const char* kGameBDriveTestScene = "PELMO_DriveTest";
void BuildGameBDriveTest(Scene& scene);
inline constexpr const char* kGameBRideTestScene = "PELMO_RideTest";
void BuildGameBRideTest(Scene& scene);
// Game B's three car bodies and the motorbike parked, seen from the follow camera and the side.
inline constexpr const char* kGameBCarPreviewScene = "PELMO_CarPreview";
void BuildGameBCarPreview(Scene& scene);
// Game B's city with its traffic alone, seen from above the central lit crossing.
inline constexpr const char* kGameBTrafficViewScene = "PELMO_TrafficView";
void BuildGameBTrafficView(Scene& scene);
// Game B's city with its navigation mesh and walkers, from above, then low over a street.
inline constexpr const char* kGameBNavTestScene = "PELMO_NavTest";
void BuildGameBNavTest(Scene& scene);
// Game B's small scene props at work (the pointer-held cartridge launcher among them).
inline constexpr const char* kGameBPropsDemoScene = "PELMO_PropsDemo";
void BuildGameBPropsDemo(Scene& scene);
// Game B's people on foot on a pavement: walking, a civilian shot and running, a knock-down.
inline constexpr const char* kGameBPedestrianViewScene = "PELMO_PedestrianView";
void BuildGameBPedestrianView(Scene& scene);

inline constexpr const char* kGameAGamePlayScene = "KAVO_GamePlay";
inline constexpr const char* kGameAMenuScene = "KAVO_Main Menu";
inline constexpr const char* kGameASplashScene = "KAVO_Splash";
void BuildGameAGamePlay(Scene& scene);
void BuildGameAMainMenu(Scene& scene);
// Goes on to the scene at `menuIndex` (game A's menu) after a few seconds.
void BuildGameASplash(Scene& scene, int menuIndex);

// The engine's own demo scene, for the runner and the README's first command.
inline constexpr const char* kEngineDemoScene = "EngineDemo";
void BuildEngineDemo(Scene& scene);
// A two-screen UI scene with an on-screen stick and button, for input scripts and the window.
inline constexpr const char* kUiDemoScene = "UiDemo";
void BuildUiDemo(Scene& scene);

}  // namespace lw::content
