// Game B's driving HUD: the control sets on foot and driving, the gear letter, speed, rev needle
// and nitro bar read from the driven vehicle, the big map's panels, and the big-map camera
// re-centred on the player icon and dragged.

#include "game_b/ui/game_ui.h"
#include "game_b/world/ai_controller.h"
#include "platform/input/input.h"
#include "platform/packages/car_controller.h"
#include "support/test_world.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace lw::test {
namespace {

using game_b::PELMO_AIVehicle;
using game_b::PELMO_GameUI;
using game_b::PELMO_MoveMap;

// Fed in as rpm and as nitro reserve to check what the HUD shows when a reading is not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The traffic manager's vehicle camera following a car, a HUD canvas with the cluster, the two
// control sets and the big map, and the HUD itself. One physics step a frame.
struct Hud {
  TestWorld w{1, 0.02};
  Input* input = nullptr;
  UiSystem* ui = nullptr;
  CarFollowCamera* cam = nullptr;
  PELMO_AIVehicle* car = nullptr;
  GameObject* tank = nullptr;  // a followed vehicle without the driver record
  PELMO_GameUI* hud = nullptr;
  GameObject *cluster = nullptr, *driving = nullptr, *foot = nullptr, *big = nullptr;
  Text *speed = nullptr, *gear = nullptr;
  Image *needle = nullptr, *bar = nullptr;
  Camera* bigCam = nullptr;
  PELMO_MoveMap* move = nullptr;

  // Pass false to leave the icon prefab unset, so no player icon is ever made. The objects belong
  // to the world's scene and the members are plain pointers into it, good only while w lives.
  explicit Hud(bool withIcon = true) {
    input = &w.engine().AddSubsystem(std::make_unique<Input>(w.engine()));
    input->LoadDefaultBindings();
    ui = &w.engine().AddSubsystem(std::make_unique<UiSystem>(w.engine()));
    w.Build([&](Scene& s) {
      GameObject& carObj = s.CreateObject("Car");
      car = &carObj.AddComponent<PELMO_AIVehicle>();
      car->SetEnabled(false);  // only its gear-box mirror is read
      tank = &s.CreateObject("Tank");
      GameObject& camObj = s.CreateObject("Main Camera");
      cam = &camObj.AddComponent<CarFollowCamera>();
      cam->SetTarget(&carObj.transform());
      // A disabled vehicle camera means on foot. Tests enable it to put the player in the car, so
      // each one starts on foot.
      cam->SetEnabled(false);
      s.CreateObject("AIController").AddComponent<game_b::PELMO_AIContoller>().vehicleCamera = cam;

      GameObject& canvas = s.CreateObject("HUD");
      canvas.AddComponent<Canvas>();
      canvas.AddComponent<UiRect>();
      cluster = &Box(s, canvas, "Tachometer", {0.5, 0}, {0, 0}, {300, 150});
      needle = &Box(s, *cluster, "Needle", {0.5, 0.5}, {0, 0}, {60, 4}).AddComponent<Image>();
      GameObject& barObj = Box(s, *cluster, "Nitro", {0, 0}, {20, 10}, {200, 10});
      bar = &barObj.AddComponent<Image>();
      speed = &Box(s, *cluster, "Speed", {1, 1}, {0, 0}, {100, 50}).AddComponent<Text>();
      gear = &Box(s, *cluster, "Gear", {0, 1}, {0, 0}, {50, 50}).AddComponent<Text>();
      // No gear state writes a dash, so finding it later proves the gear text was left alone.
      gear->text = "-";
      cluster->SetActive(false);
      driving = &Box(s, canvas, "VehicleControls", {0, 0}, {0, 0}, {100, 100});
      foot = &Box(s, canvas, "FootControls", {0, 0}, {0, 0}, {100, 100});

      GameObject& bigCamObj = s.CreateObject("BigMapCamera");
      // Off the origin in x and z, so a camera that stayed put can be told from one centred on the
      // icon. The height of 100 is what the map tests expect to get back.
      bigCamObj.transform().SetPosition({5, 100, 7});
      bigCam = &bigCamObj.AddComponent<Camera>();
      big = &Box(s, canvas, "BigMap", {0.5, 0.5}, {0, 0}, {1000, 600});
      move = &big->AddComponent<PELMO_MoveMap>();
      move->bigMapView = bigCam;
      // Hidden here so that a test's own SetActive(true) is the first real show.
      big->SetActive(false);

      hud = &s.CreateObject("GameUI").AddComponent<PELMO_GameUI>();
      // Filled by position, so the order must match the struct's. The second panel stays null,
      // which makes the HUD run with that slot empty in every test.
      hud->panels = {cluster, nullptr, big, driving, foot};
      hud->vehicleUI = {needle, bar, speed, gear};
      if (withIcon) hud->mapUI.playerIcon = Prefab{"Icon", [](Scene& sc) -> GameObject& { return sc.CreateObject("Icon"); }};
    });
    // One frame with everything in place, so the icon exists (when it has a prefab) before a test
    // body begins.
    w.step(1);
  }
  // Returns the new object so that the caller can chain AddComponent on it. Place sets the rect
  // from anchor, offset and size.
  static GameObject& Box(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 at, Vec2 size) {
    GameObject& o = s.CreateObject(name, &parent);
    o.AddComponent<UiRect>().Place(anchor, at, size);
    return o;
  }
  // Writes the car's fields directly, since the disabled component won't update them. The HUD
  // shows the values only after the next step with the vehicle camera enabled. The defaults mean
  // engine off and a full nitro reserve.
  void Gearbox(bool automatic, bool neutral, int gearNo, double speedNow, double rpm = 0, double nitro = 100) {
    car->automaticGear = automatic;
    car->neutralGear = neutral;
    car->currentGear = gearNo;
    car->vehicleSpeed = speedNow;
    car->motorRPM = rpm;
    car->powerShift = nitro;
  }
  GameObject* icon() { return PELMO_GameUI::Shared(w.scene()).instPlayerIcon.get(); }
};

// In automatic the letter depends on speed: at 1 or below the box reads N whatever the gear, so
// reverse at 0 is N but at 6 is R. In manual speed plays no part, and the neutral flag beats the
// gear number. One Hud serves all rows, so each row must also overwrite the letter and colour of
// the row before.
TEST(GameUi, GearLetterShowsTheBoxStateInItsColour) {
  struct Case {
    const char* name;
    bool automatic, neutral;
    int gear;
    double speed;
    const char* text;
    Color color;
  };
  const Case cases[] = {
      {"automatic standing in first", true, false, 1, 0, "N", game_b::kGearWhite},
      {"automatic at speed 1 exactly", true, false, 2, 1, "N", game_b::kGearWhite},
      {"automatic rolling back in reverse", true, false, 0, 6, "R", game_b::kGearRed},
      {"automatic reverse standing", true, false, 0, 0, "N", game_b::kGearWhite},
      {"automatic moving in third", true, false, 3, 40, "3", game_b::kGearGreen},
      {"manual reverse standing", false, false, 0, 0, "R", game_b::kGearRed},
      {"manual neutral", false, true, 0, 12, "N", game_b::kGearWhite},
      {"manual neutral wins over a gear", false, true, 2, 12, "N", game_b::kGearWhite},
      {"manual second standing", false, false, 2, 0, "2", game_b::kGearGreen},
  };
  Hud h;
  h.cam->SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.Gearbox(c.automatic, c.neutral, c.gear, c.speed);
    h.w.step(1);
    EXPECT_EQ(h.gear->text, c.text);
    EXPECT_EQ(h.gear->color.r, c.color.r);
    EXPECT_EQ(h.gear->color.g, c.color.g);
    EXPECT_EQ(h.gear->color.b, c.color.b);
    // The raw gear number is kept even when the letter shown is N.
    EXPECT_EQ(h.hud->gearst, c.gear);
  }
}

// The angle is rpm / 20 - 175, held within -180 to 90. For example 5300 gives 265 - 175 = 90, 9000
// would give 275 and is cut to 90, and -500 would give -200 and is cut to -180. The speed text
// drops the fraction towards zero, so -3.7 reads -3 and not -4.
TEST(GameUi, SpeedIsTruncatedAndTheNeedleSweepsFrom175DownToMinus90) {
  struct Case {
    const char* name;
    double speed, rpm;
    const char* speedText;
    double angle;  // thisAngle; the needle turns by minus it
  };
  const Case cases[] = {
      {"engine off", 0, 0, "0", -175},
      {"rpm / 20 - 175", 42.9, 3500, "42", 0},
      {"the top of the sweep", 99.99, 5300, "99", 90},
      {"clamped above", 150, 9000, "150", 90},
      {"clamped below", -3.7, -500, "-3", -180},
      {"not a number reads as off", 10, kNaN, "10", -175},
  };
  Hud h;
  h.cam->SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.Gearbox(true, false, 1, c.speed, c.rpm);
    h.w.step(1);
    EXPECT_EQ(h.speed->text, c.speedText);
    EXPECT_DOUBLE_EQ(h.hud->thisAngle, c.angle);
    // Euler z reads back in [0, 360).
    const double z = h.needle->transform().eulerAngles().z;
    // Taking the remainder makes whole turns vanish: at angle 90 the needle reads back z 270, and
    // 270 + 90 = 360 leaves 0. A sum just under 360 also comes out near 0.
    EXPECT_NEAR(std::remainder(z + c.angle, 360.0), 0, 1e-9) << "z " << z;
  }
}

// The bar is 200 wide at a reserve of 100, so each unit is worth 2 and a reserve of 50 gives 100.
// Above 100 the width stops growing.
TEST(GameUi, NitroBarWidthFollowsTheReserveFromItsLeftEdge) {
  struct Case {
    const char* name;
    double nitro, width;
  };
  const Case cases[] = {
      {"full", 100, 200}, {"half", 50, 100}, {"empty", 0, 0}, {"overfull stays full", 180, 200},
      {"not a number shows empty", kNaN, 0},
  };
  Hud h;
  h.cam->SetEnabled(true);
  // Taken before the first refresh, so a bar that shrank about its centre would fail the x check
  // below.
  const double left = h.bar->screenRect().x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.Gearbox(true, false, 1, 0, 0, c.nitro);
    h.w.step(1);
    EXPECT_NEAR(h.bar->screenRect().w, c.width, 1e-9);
    EXPECT_NEAR(h.bar->screenRect().x, left, 1e-9);
  }
  EXPECT_TRUE(h.w.HasLog("nitro reserve nan is not a number", LogLevel::Warn));
}

// Only the camera's enabled flag changes between rows. One step after each change must be enough,
// in both directions, and a repeated state must hold.
TEST(GameUi, OnFootAndDrivingSwitchTheSetsAndTheClusterEveryStep) {
  struct Step {
    const char* name;
    bool camera;
    bool cluster, driving, foot;
  };
  const Step steps[] = {
      {"on foot", false, false, false, true},
      {"seated: the vehicle camera is on", true, true, true, false},
      {"still driving", true, true, true, false},
      {"left the car", false, false, false, true},
  };
  Hud h;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    h.cam->SetEnabled(s.camera);
    h.w.step(1);
    EXPECT_EQ(h.cluster->activeSelf(), s.cluster);
    EXPECT_EQ(h.driving->activeSelf(), s.driving);
    EXPECT_EQ(h.foot->activeSelf(), s.foot);
  }
}

TEST(GameUi, WithoutAVehicleRecordTheInstrumentsAreNotRefreshed) {
  struct Case {
    const char* name;
    bool followTank;  // else the camera follows nothing
  };
  for (const Case& c : {Case{"a vehicle without PELMO_AIVehicle", true}, Case{"no target", false}}) {
    SCOPED_TRACE(c.name);
    // A fresh Hud for each case, because the checks rely on starting values that no refresh has
    // touched.
    Hud h;
    // Distinctive readings on a car that is not followed, so a wrong read would show: 4000 rpm
    // would move the angle to 4000 / 20 - 175 = 25 instead of leaving -150.
    h.Gearbox(true, false, 3, 50, 4000, 30);
    h.cam->SetTarget(c.followTank ? &h.tank->transform() : nullptr);
    h.cam->SetEnabled(true);
    h.w.step(1);
    // Called directly as well as through the step, so both routes must leave the instruments
    // alone.
    h.hud->ShowVehicleUI();
    EXPECT_FALSE(h.cluster->activeSelf());
    EXPECT_EQ(h.gear->text, "-");
    EXPECT_EQ(h.speed->text, "");
    EXPECT_EQ(h.hud->AIVehicleComponent.get(), nullptr);
    EXPECT_EQ(h.hud->thisAngle, -150);
  }
}

TEST(GameUi, BigMapHidesBothSetsUntilTheNextStepShowsTheOneThatApplies) {
  Hud h;
  // Takes effect at once, with no step in between. It hides or shows both sets together, and the
  // next step then picks one from the camera state, even while the map is still open.
  h.hud->ShowBigMap(true);
  EXPECT_FALSE(h.driving->activeSelf());
  EXPECT_FALSE(h.foot->activeSelf());
  h.w.step(1);  // on foot
  EXPECT_FALSE(h.driving->activeSelf());
  EXPECT_TRUE(h.foot->activeSelf());
  h.hud->ShowBigMap(false);
  EXPECT_TRUE(h.driving->activeSelf());
  EXPECT_TRUE(h.foot->activeSelf());
  h.w.step(1);
  EXPECT_FALSE(h.driving->activeSelf());
  EXPECT_TRUE(h.foot->activeSelf());
}

TEST(GameUi, OneIconIsMadeAtTheWorldOriginAndShared) {
  Hud h;
  // Extra frames on top of the constructor's, so an icon made anew each frame would be counted
  // below.
  h.w.step(3);
  GameObject* icon = h.icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->transform().position(), (Vec3{0, 0, 0}));
  int icons = 0;
  h.w.scene().ForEachObject([&](GameObject& o) { icons += o.name() == "Icon"; });
  EXPECT_EQ(icons, 1);
}

// Centring happens inside SetActive, without a step. It takes x and z from the icon and ignores
// the icon's own height.
TEST(MoveMap, EachShowCentresTheCameraOverTheIconAtTheHeightItHadBeforeTheFirstShow) {
  Hud h;
  ASSERT_NE(h.icon(), nullptr);
  h.icon()->transform().SetPosition({30, 2, -40});
  h.big->SetActive(true);
  EXPECT_EQ(h.bigCam->transform().position(), (Vec3{30, 100, -40}));
  h.big->SetActive(false);
  // Moved while hidden to show that the second show goes back to the height of 100, not to the 55
  // set here.
  h.bigCam->transform().SetPosition({0, 55, 0});
  h.icon()->transform().SetPosition({-8, 0, 12});
  h.big->SetActive(true);
  EXPECT_EQ(h.bigCam->transform().position(), (Vec3{-8, 100, 12}));
}

TEST(MoveMap, ShownBeforeAnyIconExistsTheCameraStaysWhereItIs) {
  Hud h(false);
  EXPECT_EQ(h.icon(), nullptr);
  h.big->SetActive(true);
  h.w.step(2);
  EXPECT_EQ(h.bigCam->transform().position(), (Vec3{5, 100, 7}));
}

TEST(MoveMap, DraggingMovesTheCameraAgainstThePointerAndStopsOnRelease) {
  Hud h;
  h.big->SetActive(true);  // over the icon at the origin: (0, 100, 0)
  // The drag begins with this press on the map; the axis values below then move the camera each
  // frame.
  h.ui->PointerDown(-1, {640, 360});
  h.input->HoldAxis("Mouse X", 0.2);
  h.input->HoldAxis("Mouse Y", -0.1);
  h.w.step(3);  // 3 frames of (-25 x 0.2, 0, -25 x -0.1)
  const Vec3 dragged = h.bigCam->transform().position();
  EXPECT_NEAR(dragged.x, -15, 1e-9);
  EXPECT_NEAR(dragged.y, 100, 1e-9);
  EXPECT_NEAR(dragged.z, 7.5, 1e-9);
  h.ui->PointerUp(-1, {640, 360});
  // The axes are still held, so only the release can account for the camera standing still.
  h.w.step(3);
  EXPECT_EQ(h.bigCam->transform().position(), dragged);
  // A new press starts from where the camera is.
  h.ui->PointerDown(-1, {640, 360});
  h.w.step(1);
  // One more frame at the held 0.2 adds -5 to the -15 where the first drag ended.
  EXPECT_NEAR(h.bigCam->transform().position().x, -20, 1e-9);
}

}  // namespace
}  // namespace lw::test
