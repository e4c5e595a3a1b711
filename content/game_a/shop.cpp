/*
 * Builds the armoury, story, help and offer dialogs, the two story scenes and the extra HUD
 * buttons around a UI manager that already exists. The builders create the widgets, store pointers
 * to them in the manager's fields and bind each button to a manager method by its name in a
 * string, so renaming such a method means changing the string here too. Dialogs and story scenes
 * start hidden, and the code here only wires them. What the caller needs afterwards comes back in
 * ShopScreens, whose dialogs list each dialog builder extends.
 */
#include "content/game_a/shop.h"

#include "content/common/ui_kit.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/rewarded_offer.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/player/shooting_controls.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <string>

namespace lw::content::game_a {

namespace {

using ::lw::game_a::KAVO_GameManager1;
using ::lw::game_a::KAVO_UIManager;
using ::lw::game_a::KavoRewardedOffer;

// Game A's look (as the gameplay scene's): dark steel panels with an amber edge.
constexpr Color kAmber = Color::Rgb(255, 170, 40);
constexpr Color kTeal = Color::Rgb(40, 190, 180);
constexpr Color kSteel = Color::Rgb(22, 28, 34, 250);
constexpr Color kSteelLight = Color::Rgb(44, 54, 64, 245);
constexpr Color kCard = Color::Rgb(32, 40, 48, 250);
constexpr Color kShade = Color::Rgb(8, 10, 12, 170);
constexpr Color kRed = Color::Rgb(220, 60, 46);
constexpr Color kWhiteText = Color::Rgb(244, 238, 226);
constexpr Color kDimText = Color::Rgb(170, 176, 180);
constexpr Color kSlot = Color::Rgb(60, 66, 72, 255);
// Alpha 0 makes a box that places its children but draws nothing itself; the pip rows use it.
constexpr Color kClear = Color::Rgb(0, 0, 0, 0);
constexpr Color kGo = Color::Rgb(214, 130, 20);

// The story scenes' camera: glides from one place to another, looking at a point, while shown.
class StoryGlide final : public Behaviour {
  LW_BEHAVIOUR(StoryGlide)
 public:
  // StoryScene fills in these points, which are final positions and not offsets from the harbour's
  // centre.
  Vec3 from{0, 0, 0}, to{0, 0, 0}, lookAt{0, 0, 0};
  double length = 10;
  // Each showing starts the glide over. Placing the camera at once keeps it from standing at the
  // end of the last glide until the next OnFrame.
  void OnEnable() override {
    t_ = 0;
    Place();
  }
  // The time goes on growing after the glide has ended; Place clamps it, so the camera rests at
  // the end point while the scene stays on.
  void OnFrame() override {
    t_ += time().frameTime();
    Place();
  }
  static void Describe(ClassBuilder<StoryGlide>& c) { c.Field("length", &StoryGlide::length); }

 private:
  // Moves in a straight line at even speed. With length 10 and 2.5 gone, k is 0.25, so an x going
  // from -90 to 60 stands at -52.5. A length of 0 or less puts the camera at the end point at once
  // instead of dividing by zero.
  void Place() {
    const double k = length > 0 ? std::min(1.0, t_ / length) : 1.0;
    const Vec3 at = from + (to - from) * k;
    transform().SetPosition(at);
    // From the very point it looks at there is no direction to turn to, so the old rotation is
    // kept.
    if (at != lookAt) transform().LookAt(lookAt, {0, 1, 0});
  }
  double t_ = 0;
};

// The amber edge takes its width from the panel, so a panel of any size gets a full-width line on
// top.
GameObject& Panel(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject& box = MakeBox(s, parent, name, anchor, pos, size, kSteel);
  MakeBox(s, box, "Edge", {0.5, 1}, {0, 0}, {size.x, 4}, kAmber);
  return box;
}

// A dialog: a shade over the screen and a titled panel on it, hidden until asked for. The panel
// sits in the 630 px above the advert banner's strip along the bottom.
constexpr double kAboveBanner = 45;
// Gives back two objects with different uses: the returned shade is the one to switch on and off,
// since the panel goes with it, and `panel` is where the caller puts the content.
GameObject& Dialog(Scene& s, GameObject& canvas, const char* name, const char* title, Color titleColor, Vec2 size,
                   GameObject*& panel) {
  GameObject& shade = MakeFill(s, canvas, name, kShade);
  // The lift is half of the banner's 90 px strip, which centres the panel in the space left above
  // it. The armoury, 620 high, so keeps 5 px free at each end of the 630.
  panel = &Panel(s, shade, "Panel", {0.5, 0.5}, {0, kAboveBanner}, size);
  MakeLabel(s, *panel, "Title", title, {0.5, 1}, {0, -44}, {size.x - 40, 56}, 40, titleColor).bold = true;
  shade.SetActive(false);
  return shade;
}

// Three pips in a row: dim slots, and over them `marks` whose children are the lit pips.
GameObject& Pips(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 pos) {
  // The slots are made before the marks, so that the lit pips lie over the dim ones at the same
  // place.
  GameObject& slots = MakeBox(s, parent, fmt::format("{}Slots", name).c_str(), anchor, pos, {124, 20}, kClear);
  GameObject& marks = MakeBox(s, parent, name, anchor, pos, {124, 20}, kClear);
  // Pips are 36 wide and start 44 apart, at 0, 44 and 88; the third ends at 124, the width of the
  // row. A larger kMaxUpgrades would need a wider box.
  for (int k = 0; k < KAVO_UIManager::kMaxUpgrades; ++k) {
    MakeBox(s, slots, fmt::format("Slot{}", k).c_str(), {0, 0.5}, {k * 44.0, 0}, {36, 16}, kSlot);
    // Child k of the marks is the pip for level k + 1. The slot under it stays on, so a level not
    // yet bought shows dim.
    MakeBox(s, marks, fmt::format("Mark{}", k).c_str(), {0, 0.5}, {k * 44.0, 0}, {36, 16}, kAmber).SetActive(false);
  }
  return marks;
}

struct WeaponCard {
  const char* name;
  const char* sprite;
  const char* blurb;
};

// Indexed by weapon number, in step with kAmmoPrice and with the number the buttons send. It needs
// at least kWeaponCount rows, as the loop over the weapons reads it unchecked.
constexpr WeaponCard kCards[] = {
    {"RIFLE", "kavo_rifle", "Owned. 50 rounds a box."},
    {"BAZOOKA", "kavo_bazooka", "Missiles that wreck cars. 20 a crate."},
    {"MACHINE GUN", "kavo_mg", "A drum of 200 rounds a box."},
};

void BuildInventory(Scene& s, KAVO_UIManager& ui, GameObject& dialogs, ShopScreens& out) {
  GameObject* panel = nullptr;
  GameObject& inv = Dialog(s, dialogs, "Inventory", "ARMOURY", kAmber, {1180, 620}, panel);
  GameObject& cashBox = MakeBox(s, *panel, "Cash", {1, 1}, {-24, -20}, {250, 52}, kSteelLight);
  MakeBox(s, cashBox, "Icon", {0, 0.5}, {8, 0}, {44, 44}, kWhiteText, "icon_cash");
  // Added to the list without clearing it, unlike the weapon lists below, so cash labels
  // registered earlier stay in it.
  ui.AvailableCashText.emplace_back(
      &MakeLabel(s, cashBox, "Amount", "", {0, 0.5}, {60, 0}, {180, 44}, 28, kWhiteText, TextAnchor::MiddleLeft));
  // The lists are emptied first because position carries meaning: entry i of the ammo texts and of
  // the upgrade rows belongs to weapon i.
  ui.inventoryAmmoText.clear();
  ui.WeaponUpgradeLevel.clear();
  ui.lockedSprite.clear();
  for (int i = 0; i < ::lw::game_a::kWeaponCount; ++i) {
    const WeaponCard& c = kCards[i];
    // Cards are 364 wide with a step of 384, so they start at 24, 408 and 792. The last ends at
    // 1156, which leaves the same 24 px margin on the right of the 1180 px panel.
    GameObject& card = MakeBox(s, *panel, fmt::format("Weapon{}", i).c_str(), {0, 1}, {24 + 384.0 * i, -108},
                               {364, 392}, kCard);
    MakeLabel(s, card, "Name", c.name, {0.5, 1}, {0, -6}, {340, 34}, 28, kAmber).bold = true;
    MakeBox(s, card, "Picture", {0.5, 1}, {0, -42}, {320, 130}, kWhiteText, c.sprite);
    if (i > 0) {
      // The lock over a weapon not yet bought.
      GameObject& lock = MakeBox(s, card, "Locked", {0.5, 1}, {0, -42}, {320, 130}, Color::Rgb(0, 0, 0, 150));
      MakeBox(s, lock, "Padlock", {0.5, 0.5}, {0, 0}, {84, 96}, kWhiteText, "icon_lock");
      // Weapon 0 has no lock, so this list is shifted by one: entry 0 is the bazooka's and entry 1
      // the machine gun's.
      ui.lockedSprite.emplace_back(&lock);
    }
    MakeLabel(s, card, "About", c.blurb, {0.5, 1}, {0, -176}, {340, 26}, 18, kDimText);
    ui.inventoryAmmoText.emplace_back(
        &MakeLabel(s, card, "Ammo", "", {0, 1}, {16, -206}, {170, 36}, 24, kWhiteText, TextAnchor::MiddleLeft));
    GameObject& price = MakeBox(s, card, "Price", {1, 1}, {-16, -206}, {150, 36}, kSteelLight);
    MakeLabel(s, price, "Sign", "$", {0, 0.5}, {8, 0}, {20, 32}, 24, kAmber);
    Text& amount = MakeLabel(s, price, "Amount", fmt::format("{}", KAVO_UIManager::kAmmoPrice[i]), {0, 0.5}, {30, 0},
                             {116, 32}, 24, kWhiteText, TextAnchor::MiddleLeft);
    // The manager gets the price labels of weapons 1 and 2 only; the rifle's keeps the text it is
    // built with.
    if (i == 1) ui.weapon1PriceTxt = &amount;
    if (i == 2) ui.weapon2PriceTxt = &amount;
    // The three cards share one method, and the number sent along tells it which weapon is meant.
    MakeButton(s, card, fmt::format("BuyAmmo{}", i).c_str(), "BUY", {0.5, 1}, {0, -250}, {332, 50}, ui, "BuyAmmo",
               MsgArg(i), kGo);
    MakeLabel(s, card, "Damage", "DAMAGE", {0, 1}, {16, -306}, {120, 28}, 20, kDimText, TextAnchor::MiddleLeft);
    ui.WeaponUpgradeLevel.emplace_back(&Pips(s, card, "Upgrades", {0, 1}, {130, -310}));
    // The upgrade price is plain text here, not read from a constant as the ammo price is, so it
    // has to be kept in step by hand.
    MakeButton(s, card, fmt::format("WeaponUpgrade{}", i).c_str(), "UPGRADE  $50000", {0.5, 0}, {0, 10}, {332, 42},
               ui, "WeaponUpgrade", MsgArg(i), kSteelLight);
  }
  // Health: a row along the bottom.
  GameObject& health = MakeBox(s, *panel, "Health", {0, 0}, {24, 16}, {760, 100}, kCard);
  MakeBox(s, health, "Picture", {0, 0.5}, {12, 0}, {80, 80}, kWhiteText, "kavo_health");
  MakeLabel(s, health, "Name", "HEALTH", {0, 1}, {104, -10}, {200, 34}, 28, kAmber, TextAnchor::MiddleLeft).bold = true;
  MakeLabel(s, health, "About", "+20 full health a level", {0, 0}, {104, 12}, {260, 28}, 18, kDimText,
            TextAnchor::MiddleLeft);
  GameObject& marks = Pips(s, health, "Levels", {0, 0.5}, {370, 0});
  ui.HealthUpgradeLevel.clear();
  // Health hands over its pips one by one, while each weapon above hands over the parent of its
  // pips. Code that lights a level must treat the two lists differently.
  for (int k = 0; k < marks.childCount(); ++k) ui.HealthUpgradeLevel.emplace_back(marks.GetChild(k));
  MakeButton(s, health, "UpgradeHealth", "UPGRADE  $50000", {1, 0.5}, {-12, 0}, {230, 56}, ui, "UpgradeHealth", {},
             kSteelLight);
  Button& back = MakeButton(s, *panel, "BackToGameplay", "BACK", {1, 0}, {-24, 34}, {260, 64}, ui, "BackToGameplay",
                            {}, kGo);
  Text& noCash = MakeLabel(s, *panel, "NoCash", "NOT ENOUGH CASH", {1, 1}, {-290, -28}, {330, 40}, 28, kRed);
  noCash.bold = true;
  noCash.gameObject().SetActive(false);
  // The whole object is kept, not the Text, since the message is fixed and only gets shown or
  // hidden.
  ui.noCashText = &noCash.gameObject();
  ui.inventoryDailog = &inv;
  out.inventory = &inv;
  out.inventoryBack = &back;
  out.dialogs.push_back(&inv);
}

struct StoryPage {
  const char* sprite;
  const char* text;
};

// Read by page number up to kStoryPages, so the table needs at least that many rows.
constexpr StoryPage kPages[] = {
    {"kavo_story0",
     "The harbour runs on fear. Every crane, every berth and every night shift pays the gangs that hold "
     "the quays."},
    {"kavo_story1",
     "Marek, the old harbour master, wants them gone. He pays cash for every job done, and asks no "
     "questions about how."},
    {"kavo_story2",
     "Take the jobs from the amber rings in the streets. Spend the pay on rounds, new guns, harder hits "
     "and a tougher hide."},
    {"kavo_story3",
     "The big score waits at the red ring. Marek opens it to partners only: five installments of "
     "$300,000."},
};

void BuildStory(Scene& s, KAVO_UIManager& ui, GameObject& dialogs, ShopScreens& out) {
  GameObject* panel = nullptr;
  GameObject& story = Dialog(s, dialogs, "Story", "THE HARBOUR", kAmber, {1060, 560}, panel);
  ui.initialStoryText.clear();
  ui.initialStorySprites.clear();
  for (int i = 0; i < KAVO_UIManager::kStoryPages; ++i) {
    GameObject& pic =
        MakeBox(s, *panel, fmt::format("Picture{}", i).c_str(), {0, 0.5}, {30, -10}, {480, 340}, kWhiteText,
                kPages[i].sprite);
    Text& text = MakeLabel(s, *panel, fmt::format("Page{}", i).c_str(), kPages[i].text, {1, 0.5}, {-30, 20},
                           {480, 260}, 28, kWhiteText, TextAnchor::UpperLeft);
    // The counter is a child of the page's text, so it appears and goes with that page. It counts
    // from 1: with four pages the first reads "1 / 4".
    MakeLabel(s, text.gameObject(), "Count", fmt::format("{} / {}", i + 1, KAVO_UIManager::kStoryPages), {0, 0},
              {0, -40}, {120, 30}, 22, kDimText, TextAnchor::MiddleLeft);
    // Pictures and texts are stored under the same index and must be switched in pairs; only page
    // 0 starts on.
    pic.SetActive(i == 0);
    text.gameObject().SetActive(i == 0);
    ui.initialStorySprites.emplace_back(&pic);
    ui.initialStoryText.emplace_back(&text.gameObject());
  }
  // One button serves all the pages, and its message carries no page number.
  MakeButton(s, *panel, "CloseStoryDialog", "NEXT", {1, 0}, {-30, 30}, {240, 64}, ui, "CloseStoryDialog", {}, kGo);
  ui.storyDailog = &story;
  out.dialogs.push_back(&story);
}

// The help page: the controls of each control mode in a column of its own.
constexpr const char* kSimpleControls[] = {
    "W A S D  walk, Left Shift  run",
    "Space  jump, Left Ctrl  crouch",
    "Mouse or right stick  look",
    "Left button  fire, right button  aim",
    "1 2 3  rifle, bazooka, machine gun",
    "F  get in or out of a car, tank, helicopter",
    "Car and tank: W S A D, tank fire Space",
    "Helicopter: Space up, Shift down, Q E turn, R rocket",
    "Escape  pause",
};
constexpr const char* kTouchControls[] = {
    "Left stick  walk (pushed fully: run)",
    "Drag on the right half  look",
    "JUMP, DUCK",
    "FIRE held  shoot; RIFLE BAZOOKA MG  pick",
    "GET IN, GET OUT, TANK, FLY  board",
    "Car: GAS, BRAKE, <, >",
    "Tank: GO, BACK, <, >, FIRE",
    "Helicopter: stick, UP, DOWN, TURN, FIRE",
    "II  pause;  $  the armoury",
};

void BuildHelp(Scene& s, KAVO_UIManager& ui, GameObject& dialogs, ShopScreens& out) {
  GameObject* panel = nullptr;
  GameObject& help = Dialog(s, dialogs, "Help", "HOW TO PLAY", kAmber, {1200, 610}, panel);
  // Taking the lines by reference keeps the array's size, so the loop can walk a list of any
  // length. The card's height is the limit: nine lines end at 52 + 39 * 8 + 34 = 398 of its 410
  // px, and a tenth would run out below.
  auto column = [&](const char* name, const char* title, const auto& lines, double x) {
    GameObject& col = MakeBox(s, *panel, name, {0.5, 1}, {x, -92}, {570, 410}, kCard);
    MakeLabel(s, col, "Title", title, {0.5, 1}, {0, -10}, {540, 36}, 26, kTeal).bold = true;
    int row = 0;
    // The comma makes the label and ++row one statement, so both belong to this loop without
    // braces, and row grows only after the label has used it.
    for (const char* line : lines)
      MakeLabel(s, col, fmt::format("Line{}", row).c_str(), line, {0, 1}, {16, -52.0 - 39 * row}, {540, 34}, 22,
                kWhiteText, TextAnchor::MiddleLeft),
          ++row;
  };
  column("Simple", "KEYBOARD, MOUSE, PAD", kSimpleControls, -292);
  column("Touch", "TOUCH SCREEN", kTouchControls, 292);
  MakeLabel(s, *panel, "Goal", "Walk into an amber ring to take a job; win it before the clock runs out.", {0.5, 0},
            {0, 76}, {1100, 30}, 22, kDimText);
  Button& ok = MakeButton(s, *panel, "HelpOk", "GOT IT", {0.5, 0}, {0, 12}, {260, 58}, ui, "HelpOk", {}, kGo);
  ui.helpDailog = &help;
  out.help = &help;
  out.helpOk = &ok;
  out.dialogs.push_back(&help);
}

// A scene of its own camera and a caption: the intro story or the reminder.
GameObject& StoryScene(Scene& s, const char* name, const Vec3& from, const Vec3& to, const Vec3& look, double length,
                       const char* caption, GameObject*& overlay) {
  // Camera and caption hang under one root, so switching the root shows or hides the whole scene.
  GameObject& root = s.CreateObject(name);
  GameObject& camObj = s.CreateObject("Camera", &root);
  Camera& cam = camObj.AddComponent<Camera>();
  cam.depth = 5;
  cam.farClipPlane = 900;
  cam.backgroundColor = Color::Rgb(232, 170, 120);
  auto& glide = camObj.AddComponent<StoryGlide>();
  glide.from = from;
  glide.to = to;
  glide.lookAt = look;
  glide.length = length;
  // The canvas is handed back so that the caller can add controls which live and hide with the
  // scene, as the intro does with its skip button.
  overlay = &MakeCanvas(s, "Caption", 8, &root);
  // The caption rides on the top bar: the advert banner holds the bottom strip.
  GameObject& top = MakeBox(s, *overlay, "Top", {0.5, 1}, {0, 0}, {1280, 100}, Color::Rgb(0, 0, 0, 255));
  MakeBox(s, *overlay, "Bottom", {0.5, 0}, {0, 0}, {1280, 90}, Color::Rgb(0, 0, 0, 255));
  // Shifted left to leave room for the skip button: on the 1280 px bar the text spans 80 to 1080,
  // and the button begins at 1110.
  MakeLabel(s, top, "Text", caption, {0.5, 0.5}, {-60, 0}, {1000, 90}, 28, kWhiteText);
  // Switched off once the glide is filled in; turning the root on later runs StoryGlide's
  // OnEnable, which starts from the right points.
  root.SetActive(false);
  return root;
}

// The flag picks the texts, the picture, the reward, the method and the manager's field together,
// so both offers share one layout.
void BuildOffer(Scene& s, KAVO_UIManager& ui, GameObject& dialogs, ShopScreens& out, bool health) {
  GameObject* panel = nullptr;
  GameObject& d = Dialog(s, dialogs, health ? "MoreHealth" : "MoreTime", health ? "NEED A HAND?" : "NEED MORE TIME?",
                         kAmber, {700, 380}, panel);
  MakeBox(s, *panel, "Picture", {0, 0.5}, {30, 0}, {130, 130}, kWhiteText, health ? "kavo_health" : "kavo_clock");
  MakeLabel(s, *panel, "Text",
            health ? "Watch a short video and your health comes back up to 50."
                   : "Watch a short video and the clock starts again at one minute.",
            {1, 0.5}, {-30, 20}, {480, 120}, 26, kWhiteText, TextAnchor::UpperLeft);
  GameObject& watch = s.CreateObject("WatchOffer", panel);
  auto& offer = watch.AddComponent<KavoRewardedOffer>();
  offer.uiManager = &ui;
  offer.reward = static_cast<int>(health ? KavoRewardedOffer::Reward::Health : KavoRewardedOffer::Reward::Time);
  // The same string names the button's object and the manager's method it calls.
  const char* op = health ? "ShowRewardedVideoForHealth" : "ShowRewardedVideoForTime";
  Button& b = MakeButton(s, *panel, op, "WATCH", {0.5, 0}, {-150, 30}, {250, 64}, ui, op, {}, kGo);
  // A second handler beside the one MakeButton has bound: one press reaches both the manager and
  // the offer.
  b.onClick.Bind(offer, "ShowRewardedVideo");
  MakeButton(s, *panel, "RewardedVideoNo", "NO THANKS", {0.5, 0}, {150, 30}, {250, 64}, ui, "RewardedVideoNo", {},
             kSteelLight);
  (health ? ui.moreHealthDailog : ui.moreTimeDailog) = &d;
  out.dialogs.push_back(&d);
}

}  // namespace

// Call it after the HUD and the manager's own screens exist: it adds to the installment dialog,
// the health panel and the countdown only if it finds them, and leaves them out silently
// otherwise. `weapons` may be null.
ShopScreens BuildKavoShop(Scene& s, KAVO_GameManager1& m, KAVO_UIManager& ui, GameObject& dialogs, GameObject& status,
                          GameObject& buttons, GameObject* weapons, const Vec3& harbourCentre) {
  ShopScreens out;
  // The first message, shown once the help is closed, until its OK puts it away for good: on the
  // HUD's canvas, under every dialog.
  GameObject& hudCanvas = buttons.parent() ? *buttons.parent() : dialogs;
  GameObject& first = MakeBox(s, hudCanvas, "FirstMessageText", {0.5, 1}, {0, -100}, {820, 64}, kSteel);
  MakeLabel(s, first, "Text", "Walk into an amber ring for a job. The $ button opens the armoury.", {0.5, 0.5},
            {-60, 0}, {680, 56}, 22, kWhiteText);
  first.SetActive(false);
  // The button is a sibling of the message box and not its child, so each has to be hidden and
  // shown on its own. Its 300 to 400 span from the centre lies inside the box's right end at 410,
  // clear of the text, which stops at 280.
  Button& ok = MakeButton(s, hudCanvas, "FirstMessage", "OK", {0.5, 1}, {350, -107}, {100, 50}, ui, "FirstMessage", {},
                          kGo);
  ok.gameObject().SetActive(false);
  ui.ShowText = &first;
  ui.OkButton = &ok.gameObject();

  BuildInventory(s, ui, dialogs, out);
  BuildStory(s, ui, dialogs, out);
  BuildHelp(s, ui, dialogs, out);
  BuildOffer(s, ui, dialogs, out, true);
  BuildOffer(s, ui, dialogs, out, false);

  // The installment dialog's pay button, beside its close control.
  if (ui.installmentDialog) {
    if (GameObject* panel = ui.installmentDialog->FindChild("Panel")) {
      // Moves the close control to the right, because the pay button takes the left side: centred
      // at -150 and 280 wide, it reaches from -290 to -10.
      if (GameObject* close = panel->FindChild("DisableInstallmentDialog"))
        close->GetComponent<UiRect>()->anchoredPosition = {150, 30};
      MakeButton(s, *panel, "PayInstallment", "PAY  $300,000", {0.5, 0}, {-150, 30}, {280, 64}, ui, "PayInstallment",
                 {}, kGo);
    }
  }

  // The intro story: a slow glide over the harbour at dusk; the skip control rides on its caption.
  const Vec3 c = harbourCentre;
  GameObject* introOverlay = nullptr;
  GameObject& intro =
      StoryScene(s, "IntroStory", c + Vec3{-90, 60, -90}, c + Vec3{60, 35, -70}, c + Vec3{0, 0, 20},
                 KAVO_UIManager::kIntroLength,
                 "The harbour after dark. Cranes, containers, and the gangs that take a cut of both.", introOverlay);
  // The manager is given this holder, while the button inside starts switched off by itself.
  // Showing the holder alone does not bring the button up.
  GameObject& skipHolder = MakeGroup(s, *introOverlay, "Skip");
  MakeButton(s, skipHolder, "SkipInitialAnim", "SKIP", {1, 1}, {-20, -16}, {150, 56}, ui, "SkipInitialAnim", {},
             kSteelLight)
      .gameObject()
      .SetActive(false);
  m.skipAminCanvas = &skipHolder;
  ui.animInitialStory = &intro;
  // StoryScene requires somewhere to put its canvas, though the reminder adds no control to it.
  GameObject* reminderOverlay = nullptr;
  ui.animReminderStory =
      &StoryScene(s, "ReminderStory", c + Vec3{40, 30, 80}, c + Vec3{-40, 45, 60}, c + Vec3{0, 0, -40},
                  KAVO_UIManager::kReminderLength,
                  "Two jobs down. Marek's big score still waits at the red ring: five installments open it.",
                  reminderOverlay);

  // HUD: the armoury beside the pause button, the offers beside the health and the clock.
  MakeButton(s, buttons, "ShoPventoryDialog", "$", {1, 1}, {-350, -16}, {60, 56}, ui, "ShoPventoryDialog", {},
             kSteelLight);
  if (GameObject* healthPanel = status.FindChild("HealthPanel"))
    MakeButton(s, *healthPanel, "ShowHealthPopUp", "+", {1, 0.5}, {54, 0}, {44, 44}, ui, "ShowHealthPopUp", {},
               kSteelLight);
  if (GameObject* clock = status.FindChild("Countdown"))
    MakeButton(s, *clock, "ShowTimePopUp", "+", {1, 0.5}, {54, 0}, {44, 44}, ui, "ShowTimePopUp", {}, kSteelLight);

  // The bazooka's and the machine gun's HUD buttons show once they are bought.
  if (weapons) {
    GameObject* missile = weapons->FindChild("ActivateWeapon1");
    GameObject* mg = weapons->FindChild("ActivateWeapon2");
    if (missile) missile->SetActive(false);
    if (mg) mg->SetActive(false);
    // Stored even when the lookup found nothing, so these fields can be null.
    ui.missileBtn = missile;
    ui.machineGunBtn = mg;
  }
  // The pointers inside refer to objects created in the scene, so the result is of use only while
  // those exist.
  return out;
}

}  // namespace lw::content::game_a
