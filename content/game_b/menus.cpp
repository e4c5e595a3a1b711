// Game B's menus: the main screen with the character showroom and the daily bonus, and the
// level selection.

#include "content/common/app_links.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/shell/settings_screen.h"
#include "content/scene_list.h"
#include "game_b/flow/daily_bonus.h"
#include "game_b/flow/level_selection.h"
#include "game_b/flow/player_selection.h"

#include "platform/ui/layout.h"

#include <fmt/format.h>

#include <cmath>

namespace lw::content {

namespace {

using namespace palette;

// Layers of the showroom: the characters stand on the player layer.
constexpr int kPlayerLayer = 8;

// The name also becomes the figure's object name, and the price is copied into the figure's
// product stats when the stage is built.
struct Character {
  const char* name;
  int price;
  FigureLook look;
};
// Row order is browsing order: row i stands at x = 3 * i. BuildShowroomStage loops over exactly
// four rows, so a fifth row also needs that bound raised, and the floor and camera points follow
// the same spacing.
const Character kCharacters[] = {
    {"Vinnie", 0, {Color::Rgb(200, 60, 50), Color::Rgb(40, 44, 60), Color::Rgb(224, 172, 130), Color::Rgb(40, 30, 24)}},
    {"Rosa", 5000, {Color::Rgb(60, 150, 210), Color::Rgb(30, 30, 34), Color::Rgb(190, 140, 100), Color::Rgb(120, 40, 30)}},
    {"Tony", 12000, {Color::Rgb(240, 200, 60), Color::Rgb(70, 90, 50), Color::Rgb(150, 100, 70), Color::Rgb(20, 20, 20)}},
    {"Marla", 25000, {Color::Rgb(150, 70, 180), Color::Rgb(50, 50, 56), Color::Rgb(235, 195, 160), Color::Rgb(230, 210, 140)}},
};

// The day buttons' rewards; the last is for every streak from 6 on.
constexpr int kDayRewards[] = {100, 200, 300, 500, 750, 1000, 2000};

// A locked level's button answers a tap: it shakes and the hint says which win opens it. Each
// level button carries a "Lock" cover that takes the taps while the button itself is locked.
class LockedLevelHint : public Behaviour {
  LW_BEHAVIOUR(LockedLevelHint)
 public:
  static constexpr double kShakeTime = 0.45;  // real seconds
  std::vector<Ref<GameObject>> locks;         // one per level, a child of its button
  Ref<Text> hint;
  // Zero-based index of the button now shaking, or -1 when none is. Tapped takes a one-based
  // level, so level 5 is stored as 4.
  int shaking = -1;
  // Real time of the last accepted tap; it has a meaning only while `shaking` is not -1.
  double shakeStart = 0;

  void Tapped(int level) {  // one-based
    // For level 0 the cast wraps to a huge index, which does no harm because the range test below
    // rejects it before `locks` is indexed.
    const size_t i = static_cast<size_t>(level - 1);
    if (level < 1 || i >= locks.size()) {
      log().Warn("LockedLevelHint: no level {}", level);
      return;
    }
    // One button shakes at a time: a second tap moves the shake to its own button, or restarts it
    // on the same one. The hint stays up after the shake ends, until another tap replaces it.
    shaking = level - 1;
    shakeStart = time().realTime();
    if (Text* t = hint.get())
      t->text = level == 1 ? "Level 1 is locked" : fmt::format("Win level {} to open level {}", level - 1, level);
  }
  void OnFrame() override {
    // The covers are brought into line by polling, so code that opens a level only has to set its
    // button's `interactable` and need not know about the cover.
    for (const Ref<GameObject>& lock : locks) {
      GameObject* l = lock.get();
      const GameObject* parent = l ? l->parent() : nullptr;
      const Button* b = parent ? parent->GetComponent<Button>() : nullptr;
      // Equal values mean the two disagree: an open button (true) with its cover showing (true),
      // or a locked one (false) with its cover hidden (false). SetActive is called just for those,
      // so a settled cover is left alone each frame.
      if (b && l->activeSelf() == b->interactable) l->SetActive(!b->interactable);
    }
  }
  // After the grid has placed the buttons for the frame: a decaying side-to-side offset.
  void OnAfterFrame() override {
    if (shaking < 0) return;
    const double t = time().realTime() - shakeStart;
    // The list holds covers, but what moves is the parent, the level button itself; its cover goes
    // along as a child.
    GameObject* l = static_cast<size_t>(shaking) < locks.size() ? locks[static_cast<size_t>(shaking)].get() : nullptr;
    UiRect* r = l && l->parent() ? l->parent()->GetComponent<UiRect>() : nullptr;
    // A missing cover or button ends the shake as well as the time running out. Nothing is put
    // back here, since the grid sets the position again.
    if (!r || t >= kShakeTime) {
      shaking = -1;
      return;
    }
    // The offset is added to the position the grid has just written; without that fresh position
    // the offsets would pile up from frame to frame. The swing fades in a straight line: at 0.225
    // s, half of kShakeTime, it reaches at most 7 units. At 60 radians a second, 0.45 s holds a
    // little over four swings.
    r->anchoredPosition.x += 14 * (1 - t / kShakeTime) * std::sin(t * 60);
  }
  // The covers' buttons name this operation by the string "Tapped", so the two must be renamed
  // together.
  static void Describe(ClassBuilder<LockedLevelHint>& c) { c.Op("Tapped", &LockedLevelHint::Tapped); }
};

// Gives a menu's logic object a source loaded with the click sound, silent when the scene starts.
AudioSource& ClickSource(GameObject& o) {
  AudioSource& a = o.AddComponent<AudioSource>();
  a.clip = Clip(Sound::UiClick);
  a.playOnEnable = false;
  return a;
}

// Fills `sel.vehicles` and `sel.camPoints` in step: entry i of both belongs to character i.
// Anything that adds to one list must add to the other at the same index.
void BuildShowroomStage(Scene& s, game_b::PELMO_PlayerSelection& sel) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({50, -30, 0});
  Light& l = sun.AddComponent<Light>();
  l.type = LightType::Directional;
  l.intensity = 1.1;
  l.shadows = true;
  // The characters stand at x = 0, 3, 6 and 9, so 4.5 centres the floor and the wall on the row.
  MakeShape(s, "Floor", PrimitiveMesh::Plane, {4.5, 0, 0}, {3, 1, 2}, Color::Rgb(70, 72, 80));
  MakeShape(s, "Wall", PrimitiveMesh::Box, {4.5, 3, 3}, {20, 6, 0.3}, Color::Rgb(46, 50, 64));
  GameObject& stands = s.CreateObject("Characters");
  GameObject& points = s.CreateObject("CameraPoints");
  for (int i = 0; i < 4; ++i) {
    const Character& c = kCharacters[i];
    GameObject& plinth = MakeShape(s, fmt::format("Plinth{}", i).c_str(), PrimitiveMesh::Cylinder,
                                   {3.0 * i, 0.1, 0}, {1.4, 0.1, 1.4}, Color::Rgb(90, 94, 110));
    (void)plinth;
    GameObject& fig = MakeFigure(s, c.name, c.look, &stands);
    // The plinth is centred at height 0.1, and 0.2 puts the feet on its top.
    fig.transform().SetPosition({3.0 * i, 0.2, 0});
    fig.transform().SetEulerAngles({0, 180, 0});  // facing the camera
    fig.SetLayer(kPlayerLayer);
    fig.AddComponent<game_b::PELMO_ProductStats>().pointsPrice = c.price;
    if (i > 0) fig.SetActive(false);  // shown as the player browses to them
    sel.vehicles.emplace_back(&fig.transform());
    GameObject& p = s.CreateObject(fmt::format("CamPoint{}", i), &points);
    // Each camera point shares its character's x and stands 4.2 in front of it, on the side the
    // figure is turned to face.
    p.transform().SetPosition({3.0 * i, 1.5, -4.2});
    p.transform().SetEulerAngles({8, 0, 0});
    sel.camPoints.emplace_back(&p.transform());
  }
}

}  // namespace

// Builds the scene from the logic outwards: the components on "Menu" come first because the
// buttons made later need them as targets, and each screen or label is handed back to them by
// pointer once it exists. The showroom and the dialogs are switched off here, which leaves the
// main screen to show first.
void BuildGameBMainSelection(Scene& s) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({-2, 2.2, -6});
  cam.transform().SetEulerAngles({10, 20, 0});
  cam.AddComponent<Camera>().backgroundColor = Color::Rgb(26, 28, 38);
  cam.AddComponent<AudioListener>();

  GameObject& logic = s.CreateObject("Menu");
  auto& sel = logic.AddComponent<game_b::PELMO_PlayerSelection>();
  ClickSource(logic);
  sel.clickSound = Clip(Sound::UiClick);
  sel.mainCam = &cam;
  sel.vehicleCount = -1;  // entering the showroom shows character 0
  sel.everythingMask = 0xFFFFFFFFu;
  // A mask with the one bit of the characters' layer: 1 << 8 is 256. Figures must stay on
  // kPlayerLayer to be matched by it.
  sel.playerMask = 1u << kPlayerLayer;
  sel.storePage = links::kStorePage;
  sel.developerPage = links::kDeveloperPage;
  auto& mainMenu = logic.AddComponent<game_b::PELMO_MainMenu>();
  mainMenu.storePage = links::kStorePage;
  mainMenu.developerPage = links::kDeveloperPage;
  BuildShowroomStage(s, sel);

  GameObject& canvas = MakeMenuCanvas(s, "Canvas");
  // Cash, on every screen.
  GameObject& cash = MakeBox(s, canvas, "Cash", {1, 1}, {-30, -30}, {300, 70}, kPanel);
  MakeBox(s, cash, "Icon", {0, 0.5}, {12, 0}, {50, 50}, kGold, "icon_cash");
  // The cash box hangs from the canvas and not from a screen, so switching a screen off leaves it
  // visible.
  sel.pointsTxt = &MakeLabel(s, cash, "Amount", "", {0, 0.5}, {70, 0}, {220, 50}, 32, kGold, TextAnchor::MiddleLeft);

  // The main screen.
  GameObject& mainScreen = MakeFill(s, canvas, "MainScreen", kClear);
  Text& title = MakeLabel(s, mainScreen, "Title", "PELMO: STREET LEVELS", {0.5, 1}, {0, -90}, {1000, 90}, 64, kAccent);
  // The landscape title is 1000 wide; in portrait it gets 680 by 180, narrower but tall enough to
  // wrap.
  PlaceInPortrait(title.gameObject(), Placement::At({0.5, 1}, {0, -200}, {680, 180}));
  MakeButton(s, mainScreen, "ShowScreens", "CHARACTERS", {0.5, 0.5}, {0, 40}, {380, 90}, sel, "ShowScreens",
             std::string("playerselection"), kAccent);
  // This button's target is `mainMenu`, while the others on this screen that move between screens
  // call `sel`.
  MakeButton(s, mainScreen, "PlayButton", "QUICK PLAY", {0.5, 0.5}, {0, -70}, {380, 80}, mainMenu, "PlayButton");
  Button& toContainer =
      MakeButton(s, mainScreen, "Main", "BACK", {0, 1}, {30, -30}, {180, 70}, sel, "Main", {}, kButtonSecondary);
  MakeButton(s, mainScreen, "RateUs", "Rate us", {0, 0}, {30, 30}, {200, 60}, sel, "RateUs", {}, kButtonSecondary);
  MakeButton(s, mainScreen, "MoreGames", "More games", {0, 0}, {250, 30}, {220, 60}, sel, "MoreGames", {},
             kButtonSecondary);
  sel.mainMenuScreen = &mainScreen;

  // The showroom screen.
  GameObject& room = MakeFill(s, canvas, "PlayerSelectionScreen", kClear);
  sel.PrevVehicleBtn = &MakeButton(s, room, "PrevVehicle", "<", {0, 0.5}, {40, -60}, {110, 120}, sel, "PrevVehicle", {},
                                   kButtonSecondary);
  sel.NextVehicleBtn = &MakeButton(s, room, "NextVehicle", ">", {1, 0.5}, {-40, -60}, {110, 120}, sel, "NextVehicle",
                                   {}, kButtonSecondary);
  GameObject& price = MakeBox(s, room, "Price", {0.5, 0}, {0, 150}, {300, 60}, kPanel);
  MakeBox(s, price, "Icon", {0, 0.5}, {10, 0}, {40, 40}, kGold, "icon_cash");
  sel.priceTxt = &MakeLabel(s, price, "Amount", "0", {0, 0.5}, {60, 0}, {230, 44}, 30, kGold, TextAnchor::MiddleLeft);
  // BUY and SELECT have the same anchor, offset and size, so they cover each other if both are
  // active. `sel` holds their objects, not just their Buttons, so that either can be hidden whole.
  sel.BuyBtn = &MakeButton(s, room, "BuyVehicleViaPoints", "BUY", {0.5, 0}, {0, 40}, {300, 90}, sel,
                           "BuyVehicleViaPoints", {}, kGold)
                    .gameObject();
  sel.SelectBtn = &MakeButton(s, room, "SelectVehicle", "SELECT", {0.5, 0}, {0, 40}, {300, 90}, sel, "SelectVehicle", {},
                              kAccent)
                       .gameObject();
  sel.lockedTxt = &MakeLabel(s, room, "Locked", "LOCKED", {0.5, 1}, {0, -120}, {400, 60}, 44, kAccent).gameObject();
  sel.notEnoughPointsTxt =
      &MakeLabel(s, room, "NotEnoughCash", "Not Enough Cash", {0.5, 0.5}, {0, 0}, {600, 80}, 48, kGold).gameObject();
  sel.notEnoughPointsTxt->SetActive(false);
  Button& toMain =
      MakeButton(s, room, "BackToMain", "BACK", {0, 1}, {30, -30}, {180, 70}, sel, "BackToMain", {}, kButtonSecondary);
  // Switched off only after its children are built and wired; the pointers stored in `sel` refer
  // to objects inside an inactive screen.
  room.SetActive(false);
  sel.playerSelectionScreen = &room;

  // The loading panels: the showroom's routine and the quick-play bar.
  GameObject& loading = MakeLoadingDialog(s, canvas, "LoadingDialog", "Loading...", game_b::PELMO_PlayerSelection::kLoadDelay);
  sel.loadingDialog = &loading.transform();
  GameObject& quick = MakeFill(s, canvas, "QuickPlayLoading", Color::Rgb(8, 9, 14, 245));
  BlockBehind(quick);
  MakeLabel(s, quick, "Text", "Loading the city", {0.5, 0.5}, {0, 60}, {600, 60}, 40);
  mainMenu.LoadingFiller = &MakeBar(s, quick, "Bar", {0.5, 0.5}, {0, -20}, {600, 30}, kAccent);
  quick.SetActive(false);
  mainMenu.LoadingDailog = &quick.transform();

  // The daily bonus dialog and its claimed dialog.
  GameObject& bonusObj = s.CreateObject("DailyBonus", &canvas);
  // Stretched over the canvas so that the dialogs' anchors, which are relative to this object,
  // refer to the whole screen.
  bonusObj.AddComponent<UiRect>().Stretch();
  auto& bonus = bonusObj.AddComponent<game_b::PELMO_DailyBonus>();
  GameObject& dialog = MakeBox(s, bonusObj, "BonusDialog", {0.5, 0.5}, {0, 0}, {1040, 420}, kPanel);
  MakeLabel(s, dialog, "Title", "Daily cash bonus", {0.5, 1}, {0, -50}, {800, 60}, 44, kGold);
  // Seven passes, one for each entry of kDayRewards. Buttons are 120 wide at a step of 140, from
  // 40: the seventh starts at 880 and ends at 1000, leaving the same margin of 40 in the 1040 wide
  // dialog.
  for (int i = 0; i < 7; ++i) {
    // The tap passes the amount, not the day: the third button sends 300.
    Button& day = MakeButton(s, dialog, fmt::format("GiveReward{}", kDayRewards[i]).c_str(),
                             fmt::format("Day {}\n{}", i + 1, kDayRewards[i]), {0, 0.5}, {40.0 + i * 140, -60},
                             {120, 150}, bonus, "GiveReward", kDayRewards[i], kButtonSecondary);
    day.interactable = false;  // the day of the streak is made clickable
    // Order matters: index 0 is day 1, index 6 the last reward.
    bonus.days7Reward.emplace_back(&day);
  }
  GameObject& claimed = MakeBox(s, bonusObj, "ClaimedDialog", {0.5, 0.5}, {0, 0}, {760, 300}, kPanel);
  bonus.claimedTxt = &MakeLabel(s, claimed, "Text", "", {0.5, 0.5}, {0, 40}, {700, 100}, 30);
  Button& claimedOk =
      MakeButton(s, claimed, "CloseClaimedDialog", "OK", {0.5, 0}, {0, 30}, {220, 70}, bonus, "CloseClaimedDialog");
  // Only the dialogs are switched off. Their parent, which carries the bonus component, stays
  // active.
  dialog.SetActive(false);
  claimed.SetActive(false);
  bonus.bonusDialog = &dialog;
  bonus.claimedDialog = &claimed;

  // The player's settings; Escape, Start and Back close a dialog, then go back one screen.
  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, mainScreen, "OpenSettings", "SETTINGS", {1, 1}, {-30, -110}, {300, 60}, settings, "Open", {},
             kButtonSecondary);
  // The loading panels go over every control, so that they take the taps.
  loading.SetAsLastSibling();
  quick.SetAsLastSibling();
  // Overlays are listed ahead of the two screens. A null button marks a panel that offers no
  // button for going back.
  AddCancelRouter(s, &settings,
                  {{&claimed, &claimedOk, false},
                   {&dialog, nullptr, false},
                   {&loading, nullptr, false},
                   {&quick, nullptr, false},
                   {&room, &toMain, false},
                   {&mainScreen, &toContainer, false}});
}

// Level numbers are one-based in captions and operations, while `sel.levelBtns` and `locked.locks`
// are zero-based and filled in the same pass, so entry i of both is level i + 1.
void BuildGameBLevelSelection(Scene& s) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>().backgroundColor = Color::Rgb(26, 28, 38);
  GameObject& logic = s.CreateObject("LevelSelection");
  auto& sel = logic.AddComponent<game_b::PELMO_LevelSelection>();
  ClickSource(logic);
  auto& manager = logic.AddComponent<game_b::PELMO_LevelManager>();
  manager.storyTxt = {"The city has no rules.", "Make your own."};

  GameObject& canvas = MakeMenuCanvas(s, "Canvas");
  MakeFill(s, canvas, "Background", kBackdrop);
  Text& title = MakeLabel(s, canvas, "Title", "SELECT A LEVEL", {0.5, 1}, {0, -70}, {900, 80}, 56, kText);
  PlaceInPortrait(title.gameObject(), Placement::At({0.5, 1}, {0, -140}, {660, 80}));
  // Six to a row on a landscape screen, four on a portrait one.
  auto& locked = logic.AddComponent<LockedLevelHint>();
  GameObject& grid = MakeBox(s, canvas, "Levels", {0.5, 0.5}, {0, -20}, {1000, 440}, kClear);
  // Portrait has room for four columns: 4 * 145 + 3 * 20 = 640 of 680, where five would need 805.
  // Three rows then take 3 * 180 + 2 * 40 = 620 of 640.
  PlaceInPortrait(grid, Placement::At({0.5, 0.5}, {0, -40}, {680, 640}));
  WrapGrid& wrap = grid.AddComponent<WrapGrid>();
  wrap.cell = {145, 180};
  wrap.spacing = {20, 40};
  // Six columns take 6 * 145 + 5 * 20 = 970 of the landscape width of 1000, and two rows take 400
  // of 440.
  wrap.maxColumns = 6;
  for (int i = 0; i < 12; ++i) {
    // The zero offset is a placeholder, as the grid places its children.
    Button& b = MakeButton(s, grid, fmt::format("SelectLevel{}", i + 1).c_str(), std::to_string(i + 1), {0, 1},
                           {0, 0}, wrap.cell, sel, "SelectLevel", i + 1, kButton);
    b.interactable = false;  // opened one by one as levels are won
    sel.levelBtns.emplace_back(&b.gameObject());
    // The cover must be a direct child of the level button: LockedLevelHint finds the button to
    // watch and to shake through the cover's parent.
    Button& lock = MakeButton(s, b.gameObject(), "Lock", "LOCKED", {0.5, 0}, {0, 8}, {135, 34}, locked, "Tapped", i + 1,
                              Color::Rgb(20, 22, 30, 200));
    // Replaces the 135 by 34 strip given above, so the cover takes taps over the whole button and
    // not just along its foot.
    lock.GetComponent<UiRect>()->Stretch();
    if (Text* caption = lock.gameObject().GetComponentInChildren<Text>(true)) {
      caption->fontSize = 20;
      // Keeps the word at the foot of the cover now that it fills the button.
      caption->alignment = TextAnchor::LowerCenter;
    }
    locked.locks.emplace_back(&lock.gameObject());
  }
  // Empty until the first tap on a locked level; LockedLevelHint writes the text.
  locked.hint = &MakeLabel(s, canvas, "LockedHint", "", {0.5, 0}, {0, 40}, {660, 50}, 28, kGold);
  PlaceInPortrait(locked.hint->gameObject(), Placement::At({0.5, 0}, {0, 120}, {660, 50}));
  Button& back =
      MakeButton(s, canvas, "BackToMenu", "BACK", {0, 1}, {30, -30}, {180, 70}, sel, "BackToMenu", {}, kButtonSecondary);
  GameObject& loading = MakeLoadingDialog(s, canvas, "LoadingDialog", "Loading...", game_b::PELMO_LevelSelection::kLoadDelay);
  sel.LoadingDailog = &loading.transform();

  shell::SettingsScreen& settings = BuildSettingsScreen(s);
  MakeButton(s, canvas, "OpenSettings", "SETTINGS", {1, 1}, {-30, -30}, {220, 70}, settings, "Open", {},
             kButtonSecondary);
  loading.SetAsLastSibling();  // over every control, so that it takes the taps
  // The second entry names no panel, just the BACK button, as this scene has a single screen.
  AddCancelRouter(s, &settings, {{&loading, nullptr, false}, {nullptr, &back, true}});
}

}  // namespace lw::content
