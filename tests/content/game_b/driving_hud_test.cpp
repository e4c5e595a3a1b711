// The driving HUD as "PELMO_DriveTest" builds it: the instruments follow the car the player
// drives, the pedals show only in the touch mode and drive the car there, and M, MAP and the
// big map's X open and close the big map over the player icon.

#include "content/scene_list.h"
#include "game_b/ui/game_ui.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lw::test {
namespace {

struct Drive : AppWorld {
  Drive() : AppWorld(content::MakeSceneList()) {
    loader->StartWith(content::kGameBDriveTestScene);
    world.step(1);
  }
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  std::string Label(const char* path) { return Find(path)->GetComponent<Text>()->text; }
  game_b::PELMO_AIVehicle& car() { return *Find("Hatchback")->GetComponent<game_b::PELMO_AIVehicle>(); }
  void Key(const char* key) {
    services.input->FeedKey(key, true);
    world.step(1);
    services.input->FeedKey(key, false);
    world.step(1);
  }
};

TEST(DrivingHud, TheInstrumentsReadTheCarAsItDrivesOff) {
  Drive d;
  d.world.step(2);
  EXPECT_TRUE(d.Shown("HUD/Tachometer"));
  EXPECT_TRUE(d.Shown("HUD/VehicleControls"));
  EXPECT_FALSE(d.Shown("HUD/VehicleControls/Pedals"));  // the keys drive in the simple mode
  d.services.input->HoldAxis("Vertical", 1);
  d.world.run(3);
  const game_b::PELMO_AIVehicle& car = d.car();
  ASSERT_GT(car.vehicleSpeed, 20);
  // The last physics step of the frame wrote both.
  EXPECT_EQ(d.Label("HUD/Tachometer/Speed"), std::to_string(static_cast<long long>(std::trunc(car.vehicleSpeed))));
  EXPECT_EQ(d.Label("HUD/Tachometer/Gear"), std::to_string(car.currentGear));
  EXPECT_GT(car.currentGear, 0);
}

TEST(DrivingHud, InTheTouchModeThePedalsShowAndGasDrives) {
  Drive d;
  d.services.buttons->SetScheme(ControlScheme::Touch);
  d.world.step(2);
  ASSERT_TRUE(d.Shown("HUD/VehicleControls/Pedals"));
  Button* gas = d.Find("HUD/VehicleControls/Pedals/VehicleAccelForward")->GetComponent<Button>();
  const Vec2 at = gas->screenRect().center();
  d.services.ui->PointerDown(1, at);
  d.world.run(2);
  EXPECT_GT(d.car().vehicleSpeed, 10);
  d.services.ui->PointerUp(1, at);
  EXPECT_GT(std::stoi(d.Label("HUD/Tachometer/Speed")), 10);
}

TEST(DrivingHud, MAndItsButtonsOpenAndCloseTheBigMapOverThePlayerIcon) {
  Drive d;
  d.services.input->HoldAxis("Vertical", 1);
  d.world.run(2);
  d.services.input->HoldAxis("Vertical", 0);
  GameObject* icon = game_b::PELMO_GameUI::Shared(d.engine().activeScene()).instPlayerIcon.get();
  ASSERT_NE(icon, nullptr);
  // The icon rides above the car.
  const Vec3 car = d.Find("Hatchback")->transform().position();
  EXPECT_NEAR(icon->transform().position().x, car.x, 0.5);
  EXPECT_NEAR(icon->transform().position().z, car.z, 0.5);
  d.services.input->FeedKey("M", true);
  d.world.step(1);
  ASSERT_TRUE(d.Shown("HUD/BigMap"));
  EXPECT_FALSE(d.Shown("HUD/VehicleControls"));  // hidden with the map, after this frame's steps
  d.services.input->FeedKey("M", false);
  d.world.step(1);
  EXPECT_TRUE(d.Shown("HUD/VehicleControls"));  // the next step shows the set that applies
  const Vec3 cam = d.Find("BigMapCamera")->transform().position();
  const Vec3 iconAt = icon->transform().position();
  EXPECT_NEAR(cam.x, iconAt.x, 0.5);
  EXPECT_NEAR(cam.z, iconAt.z, 0.5);
  d.Key("M");
  EXPECT_FALSE(d.Shown("HUD/BigMap"));
  ASSERT_TRUE(d.Click("OpenBigMap"));
  EXPECT_TRUE(d.Shown("HUD/BigMap"));
  ASSERT_TRUE(d.Click("CloseBigMap"));
  EXPECT_FALSE(d.Shown("HUD/BigMap"));
}

}  // namespace
}  // namespace lw::test
