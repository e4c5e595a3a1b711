// The app's first screens: the consent gate and the container menu.

#include "content/common/app_links.h"
#include "content/common/ui_kit.h"
#include "content/scene_list.h"
#include "content/shell/settings_screen.h"
#include "platform/store/settings_service.h"
#include "platform/ui/layout.h"
#include "shell/adverts.h"
#include "shell/consent.h"
#include "shell/loading_screen.h"
#include "shell/stored_keys.h"

#include <cmath>

namespace lw::content {

namespace {

using namespace palette;

// The container's presentation: the "Downloading" dots and the bricks of the loading panel
// light up in turn while the panel is shown; the tiles breathe.
class ContainerPresentation : public Behaviour {
  LW_BEHAVIOUR(ContainerPresentation)
 public:
  Ref<shell::conatinerAppScript> menu;
  double clock = 0;
  int step = -1;

  void OnFrame() override {
    shell::conatinerAppScript* m = menu.get();
    if (!m) return;
    clock += time().unscaledFrameTime();
    int now = static_cast<int>(clock / 0.5);
    if (now == step) return;
    step = now;
    if (m->Downloading && m->LoadingScreen && m->LoadingScreen->activeInHierarchy())
      m->Downloading->text = std::string("Downloading") + std::string(static_cast<size_t>(step % 4), '.');
    for (size_t i = 0; i < m->bricksAnimation.size(); ++i)
      if (GameObject* b = m->bricksAnimation[i].get())
        if (Image* img = b->GetComponent<Image>())
          img->color = (static_cast<int>(i) == step % static_cast<int>(m->bricksAnimation.size())) ? kGold : kButtonSecondary;
    for (auto* tile : {m->PELMO_Animation.get(), m->NOXA_Animation.get()})
      if (tile)
        {
          // By scale, so the grid that places the tiles keeps their size.
          const double s = 1.0 + 0.02 * std::sin(step * 0.9);
          tile->transform().SetLocalScale({s, s, 1});
        }
  }
};

// A coin counter that shows the stored coins when it starts.
class CoinsLabel : public Behaviour {
  LW_BEHAVIOUR(CoinsLabel)
 public:
  void OnStart() override {
    Settings* store = SettingsOf(engine());
    if (Text* t = GetComponent<Text>()) t->text = std::to_string(store ? store->GetInt(keys::kCash) : 0);
  }
};

}  // namespace

void BuildConsentGate(Scene& s) {
  MakeFill(s, MakeCanvas(s, "Backdrop", -1), "Background", kBackdrop);
  GameObject& canvas = MakeMenuCanvas(s, "Canvas");
  GameObject& gate = s.CreateObject("ConsentGate", &canvas);
  gate.AddComponent<UiRect>().Stretch();
  auto& consent = gate.AddComponent<shell::ConsentScript>();
  consent.nextSceneIndex = 1;
  consent.PrivacyPolicyLink = links::kPrivacyPolicy;
  consent.TermConditionsLink = links::kTermsAndConditions;

  // Child 0 of the gate's object: the dialog, hidden until the check shows it.
  // On a portrait phone the dialog narrows to the screen and its links sit closer in.
  GameObject& dialog = MakeBox(s, gate, "Dialog", {0.5, 0.5}, {0, 0}, {760, 460}, kPanel);
  PlaceInPortrait(dialog, Placement::At({0.5, 0.5}, {0, 0}, {680, 520}));
  Text& title = MakeLabel(s, dialog, "Title", "Your privacy", {0.5, 1}, {0, -60}, {700, 60}, 40, kText);
  PlaceInPortrait(title.gameObject(), Placement::At({0.5, 1}, {0, -60}, {620, 60}));
  Text& body = MakeLabel(s, dialog, "Body",
                         "We use your data to show adverts and to count how the games are played. "
                         "Do you agree?",
                         {0.5, 0.5}, {0, 40}, {660, 140}, 26, kTextDim);
  PlaceInPortrait(body.gameObject(), Placement::At({0.5, 0.5}, {0, 60}, {600, 160}));
  MakeButton(s, dialog, "Yes", "I agree", {0.5, 0}, {-150, 110}, {260, 80}, consent, "Yes");
  MakeButton(s, dialog, "No", "No thanks", {0.5, 0}, {150, 110}, {260, 80}, consent, "No", {}, kButtonSecondary);
  Button& privacy = MakeButton(s, dialog, "openPrivacyPolicy", "Privacy policy", {0, 0}, {40, 20}, {300, 50}, consent,
                               "openPrivacyPolicy", {}, kPanel);
  PlaceInPortrait(privacy.gameObject(), Placement::At({0, 0}, {30, 20}, {290, 50}));
  Button& terms = MakeButton(s, dialog, "openTermPolicy", "Terms", {1, 0}, {-40, 20}, {300, 50}, consent,
                             "openTermPolicy", {}, kPanel);
  PlaceInPortrait(terms.gameObject(), Placement::At({1, 0}, {-30, 20}, {290, 50}));
  dialog.SetActive(false);
}

void BuildContainerMenu(Scene& s) {
  MakeFill(s, MakeCanvas(s, "Backdrop", -1), "Background", kBackdrop);
  GameObject& canvas = MakeMenuCanvas(s, "Canvas");
  GameObject& menuObj = s.CreateObject("Menu", &canvas);
  menuObj.AddComponent<UiRect>().Stretch();
  auto& menu = menuObj.AddComponent<shell::conatinerAppScript>();
  auto& presentation = menuObj.AddComponent<ContainerPresentation>();
  presentation.menu = &menu;

  // On a portrait phone the titles come down below the corner buttons and the tiles stack.
  Text& title = MakeLabel(s, menuObj, "Title", "LAWLESS", {0.5, 1}, {0, -70}, {900, 90}, 72, kAccent);
  PlaceInPortrait(title.gameObject(), Placement::At({0.5, 1}, {0, -200}, {660, 80}));
  Text& subtitle = MakeLabel(s, menuObj, "Subtitle", "Two games. One city with no rules.", {0.5, 1}, {0, -140},
                             {900, 40}, 26, kTextDim);
  PlaceInPortrait(subtitle.gameObject(), Placement::At({0.5, 1}, {0, -258}, {660, 36}));
  GameObject& tileGrid = MakeGroup(s, menuObj, "Tiles");
  tileGrid.GetComponent<UiRect>()->Place({0.5, 0.5}, {0, -45}, {900, 420});
  PlaceInPortrait(tileGrid, Placement::At({0.5, 0}, {0, 88}, {680, 830}));
  WrapGrid& wrap = tileGrid.AddComponent<WrapGrid>();
  wrap.cell = {400, 412};
  wrap.spacing = {80, 6};

  // The two game tiles, each with its picture and title; the tile button opens the game.
  struct Tile {
    const char* object;
    const char* title;
    const char* blurb;
    const char* picture;
    double x;
    const char* op;
  };
  const Tile tiles[] = {
      {"KavoTile", "KAVO: City Missions", "Missions, tanks and helicopters", "tile_kavo", -240, "kavoGame"},
      {"PelmoTile", "PELMO: Street Levels", "Twelve levels across the city", "tile_pelmo", 240, "pelmoGame"},
  };
  GameObject* tileObjects[2] = {};
  for (int i = 0; i < 2; ++i) {
    const Tile& t = tiles[i];
    GameObject& tile = MakeBox(s, tileGrid, t.object, {0.5, 0.5}, {t.x, -45}, {400, 412}, kPanel);
    MakeBox(s, tile, "Picture", {0.5, 1}, {0, -20}, {360, 220}, kWhite, t.picture);
    MakeLabel(s, tile, "Name", t.title, {0.5, 0}, {0, 146}, {380, 40}, 30, kText);
    MakeLabel(s, tile, "Blurb", t.blurb, {0.5, 0}, {0, 110}, {380, 30}, 20, kTextDim);
    MakeButton(s, tile, t.op, "PLAY", {0.5, 0}, {0, 20}, {240, 70}, menu, t.op, {}, kAccent);
    tileObjects[i] = &tile;
  }
  menu.NOXA_Animation = tileObjects[0];
  menu.PELMO_Animation = tileObjects[1];
  menu.gameImage = tileObjects[1]->FindChild("Picture");
  menu.downloadingImages = {"tile_kavo", "tile_pelmo"};

  // Coins and the rewarded advert that grants them.
  GameObject& coins = MakeBox(s, menuObj, "Coins", {1, 1}, {-30, -30}, {300, 70}, kPanel);
  MakeBox(s, coins, "Icon", {0, 0.5}, {12, 0}, {50, 50}, kGold, "icon_coin");
  Text& coinsText = MakeLabel(s, coins, "Amount", "0", {0, 0.5}, {80, 0}, {200, 50}, 32, kGold, TextAnchor::MiddleLeft);
  coinsText.gameObject().AddComponent<CoinsLabel>();
  auto& rewarded = menuObj.AddComponent<shell::AdmobRewardedVideo>();
  rewarded.Index = 0;
  rewarded.coinsText = &coinsText;
  MakeButton(s, menuObj, "ShowRewardedVideo", "+1000 coins: watch an advert", {1, 1}, {-30, -110}, {300, 50},
             rewarded, "ShowRewardedVideo", {}, kButtonSecondary);

  // The loading panel shown while a game opens, with its bricks and the big banner.
  GameObject& loading = MakeFill(s, menuObj, "LoadingScreen", Color::Rgb(8, 9, 14, 240));
  BlockBehind(loading);
  WaitBar& wait = loading.AddComponent<WaitBar>();
  wait.seconds = shell::conatinerAppScript::kOpenDelay;
  wait.fill = &MakeBar(s, loading, "Bar", {0.5, 0.5}, {0, -70}, {500, 30}, kAccent);
  menu.Downloading = &MakeLabel(s, loading, "Downloading", "Downloading", {0.5, 0.5}, {0, 80}, {600, 60}, 40);
  for (int i = 0; i < 5; ++i) {
    GameObject& brick = MakeBox(s, loading, ("Brick" + std::to_string(i)).c_str(), {0.5, 0.5}, {-160.0 + i * 80, 0},
                                {60, 24}, kButtonSecondary);
    menu.bricksAnimation.emplace_back(&brick);
  }
  loading.AddComponent<shell::BigBanner1>();
  loading.SetActive(false);
  menu.LoadingScreen = &loading;

  // The loading screen that survives loads (the first one made in a run; later ones forward to it).
  GameObject& screenCanvas = MakeMenuCanvas(s, "LoadingScreenCanvas", 100);
  auto& screen = screenCanvas.AddComponent<shell::LoadingScreenScript>();
  GameObject& panel = MakeFill(s, screenCanvas, "Panel", Color::Rgb(8, 9, 14, 250));
  BlockBehind(panel);
  MakeLabel(s, panel, "Loading", "Loading", {0.5, 0.5}, {0, 60}, {600, 60}, 40);
  screen.fillImage = &MakeBar(s, panel, "Bar", {0.5, 0.5}, {0, -20}, {600, 30}, kAccent);
  screen.loadingScreen = &panel;
  panel.SetActive(false);

  // Links along the bottom.
  MakeButton(s, menuObj, "OpenLink", "More games", {0, 0}, {30, 30}, {220, 50}, screen, "OpenLink",
             std::string(links::kDeveloperPage), kButtonSecondary);

  // The player's settings, and leaving the app (asked first).
  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, menuObj, "OpenSettings", "SETTINGS", {0, 1}, {30, -30}, {220, 60}, settings, "Open", {}, kButton);
  auto& quit = menuObj.AddComponent<shell::QuitConfirm>();
  Button& quitButton =
      MakeButton(s, menuObj, "Quit", "QUIT", {0, 1}, {30, -100}, {220, 60}, quit, "AskQuit", {}, kButtonSecondary);
  GameObject& quitCanvas = MakeMenuCanvas(s, "QuitCanvas", 80);
  GameObject& ask = MakeFill(s, quitCanvas, "QuitDialog", Color::Rgb(8, 9, 14, 220));
  GameObject& askBox = MakeBox(s, ask, "Box", {0.5, 0.5}, {0, 0}, {640, 300}, kPanel);
  MakeLabel(s, askBox, "Question", "Quit Lawless?", {0.5, 1}, {0, -50}, {600, 60}, 40, kText);
  MakeButton(s, askBox, "QuitYes", "QUIT", {0.5, 0}, {-140, 40}, {240, 80}, quit, "ConfirmQuit", {}, kAccent);
  Button& stay = MakeButton(s, askBox, "QuitNo", "STAY", {0.5, 0}, {140, 40}, {240, 80}, quit, "CancelQuit", {},
                            kButtonSecondary);
  ask.SetActive(false);
  quit.dialog = &ask;
  // The loading panel goes over every other control of the menu, so that it takes the taps.
  loading.SetAsLastSibling();
  AddCancelRouter(s, &settings,
                  {{&ask, &stay, false}, {&loading, nullptr, false}, {nullptr, &quitButton, true}});
}

}  // namespace lw::content
