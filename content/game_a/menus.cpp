// Game A's menu scene "KAVO_Main Menu" (a harbour view behind the play button and the two store
// links) and its short splash scene, which goes on to the menu.

#include "content/common/app_links.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/shell/settings_screen.h"
#include "content/scene_list.h"
#include "game_a/flow/main_menu.h"
#include "game_a/flow/start_next_scene.h"
#include "platform/render/camera.h"
#include "platform/ui/layout.h"

namespace lw::content {

namespace {

constexpr Color kAmber = Color::Rgb(255, 170, 40);
constexpr Color kTeal = Color::Rgb(40, 190, 180);
constexpr Color kSteel = Color::Rgb(22, 28, 34, 235);
constexpr Color kWhiteText = Color::Rgb(244, 238, 226);

// Water, a quay, a crane and a few containers in the evening light, seen from the water.
void BuildHarbourView(Scene& s) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({20, 70, 0});
  Light& l = sun.AddComponent<Light>();
  l.type = LightType::Directional;
  l.intensity = 1.0;
  l.color = Color::Rgb(255, 200, 150);
  l.shadows = true;
  MakeShape(s, "Water", PrimitiveMesh::Plane, {0, -0.5, 20}, {12, 1, 12}, Color::Rgb(24, 70, 84));
  MakeShape(s, "Quay", PrimitiveMesh::Box, {0, 0.5, 40}, {120, 2, 20}, Color::Rgb(120, 116, 108));
  const Color boxes[] = {Color::Rgb(176, 64, 40), Color::Rgb(30, 120, 130), Color::Rgb(210, 160, 50),
                         Color::Rgb(70, 80, 100), Color::Rgb(150, 40, 36)};
  for (int i = 0; i < 10; ++i) {
    const double x = -28 + 6.5 * i;
    const int high = 1 + (i * 7) % 3;
    for (int k = 0; k < high; ++k)
      MakeShape(s, "Container", PrimitiveMesh::Box, {x, 2.8 + 2.6 * k, 38}, {6, 2.6, 2.5}, boxes[(i + k) % 5]);
  }
  // The crane: two legs, a boom over the water, a cab.
  const Color crane = Color::Rgb(220, 150, 30);
  MakeShape(s, "CraneLegL", PrimitiveMesh::Box, {18, 12, 36}, {1, 22, 1}, crane);
  MakeShape(s, "CraneLegR", PrimitiveMesh::Box, {18, 12, 44}, {1, 22, 1}, crane);
  MakeShape(s, "CraneBoom", PrimitiveMesh::Box, {18, 23, 30}, {1.4, 1.4, 34}, crane);
  MakeShape(s, "CraneCab", PrimitiveMesh::Box, {18, 21, 36}, {3, 2.5, 3}, Color::Rgb(40, 44, 50));
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({-6, 6, -6});
  cam.transform().LookAt({8, 10, 40}, {0, 1, 0});
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 400;
  c.backgroundColor = Color::Rgb(232, 170, 120);
  cam.AddComponent<AudioListener>();
}

}  // namespace

void BuildGameAMainMenu(Scene& s) {
  BuildHarbourView(s);
  GameObject& canvas = MakeMenuCanvas(s, "Canvas", 0);
  GameObject& menuObj = s.CreateObject("MainMenu");
  AudioSource& click = menuObj.AddComponent<AudioSource>();
  click.clip = Clip(Sound::UiClick);
  click.playOnEnable = false;
  auto& menu = menuObj.AddComponent<::lw::game_a::KAVO_MainMenu>();
  menu.startBtnSound = Clip(Sound::UiClick);
  menu.moreGamesLink = links::kDeveloperPage;
  menu.rateUsLink = links::kStorePage;

  GameObject& titleBox = MakeBox(s, canvas, "TitleBox", {0, 1}, {60, -60}, {560, 170}, kSteel);
  // On a portrait phone the title sits centred under the corner button.
  PlaceInPortrait(titleBox, Placement::At({0.5, 1}, {0, -130}, {560, 170}));
  MakeBox(s, titleBox, "Edge", {0.5, 1}, {0, 0}, {560, 5}, kAmber);
  MakeLabel(s, titleBox, "Title", "KAVO", {0.5, 1}, {0, -12}, {520, 96}, 84, kAmber).bold = true;
  MakeLabel(s, titleBox, "Subtitle", "HARBOUR DISTRICT", {0.5, 0}, {0, 14}, {520, 40}, 30, kTeal);

  MakeButton(s, canvas, "PlayButton", "PLAY", {0, 0.5}, {60, -20}, {360, 96}, menu, "PlayButton", {},
             Color::Rgb(214, 130, 20));
  MakeButton(s, canvas, "MoreGamesButton", "MORE GAMES", {0, 0.5}, {60, -140}, {360, 70}, menu, "MoreGamesButton", {},
             Color::Rgb(44, 54, 64));
  MakeButton(s, canvas, "RateUsButton", "RATE US", {0, 0.5}, {60, -225}, {360, 70}, menu, "RateUsButton", {},
             Color::Rgb(44, 54, 64));

  // The loading dialog with its bar.
  GameObject& loading = MakeFill(s, canvas, "LoadingDialog", Color::Rgb(10, 12, 14, 235));
  BlockBehind(loading);
  MakeLabel(s, loading, "Text", "HEADING TO THE DOCKS...", {0.5, 0.5}, {0, 50}, {800, 60}, 38, kWhiteText);
  GameObject& barObj = s.CreateObject("LoadingSlider", &loading);
  barObj.AddComponent<UiRect>().Place({0.5, 0.5}, {0, -20}, {640, 26});
  Slider& bar = barObj.AddComponent<Slider>();
  bar.color = Color::Rgb(30, 34, 40);
  bar.fillColor = kAmber;
  bar.handle = false;
  loading.SetActive(false);
  menu.LoadingDailog = &loading;
  menu.loadingSlider = &bar;

  // The player's settings, and a way back to the container menu; Escape, Start and Back close the
  // settings first, then go back.
  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, canvas, "OpenSettings", "SETTINGS", {0, 0.5}, {60, -310}, {360, 70}, settings, "Open", {},
             Color::Rgb(44, 54, 64));
  auto& toContainer = menuObj.AddComponent<shell::BackToContainer>();
  toContainer.containerScene = kContainerScene;
  Button& back = MakeButton(s, canvas, "BackToContainer", "BACK", {1, 1}, {-30, -30}, {180, 70}, toContainer, "Back",
                            {}, Color::Rgb(44, 54, 64));
  loading.SetAsLastSibling();  // over every control, so that it takes the taps
  AddCancelRouter(s, &settings, {{&loading, nullptr, false}, {nullptr, &back, true}});
}

void BuildGameASplash(Scene& s, int menuIndex) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& c = cam.AddComponent<Camera>();
  c.backgroundColor = Color::Rgb(12, 14, 16);
  GameObject& canvas = MakeCanvas(s, "Canvas", 0);
  MakeFill(s, canvas, "Backdrop", Color::Rgb(12, 14, 16));
  MakeLabel(s, canvas, "Logo", "KAVO", {0.5, 0.5}, {0, 40}, {800, 140}, 120, kAmber).bold = true;
  MakeLabel(s, canvas, "Tagline", "the harbour never sleeps", {0.5, 0.5}, {0, -60}, {800, 50}, 30, kTeal);
  auto& next = s.CreateObject("Splash").AddComponent<::lw::game_a::KAVO_StartNextScene>();
  next.mNextScene = menuIndex;
}

}  // namespace lw::content
