// "PELMO_DriveTest" and "PELMO_RideTest": the player straight in a car or on the motorbike, on
// the crossing south-west of the block east of the central street, facing east, with the other
// bodies parked beside the street and a dial line (gear, engine speed, speed) that the trace hears.
// They stand in for boarding until it exists, so the vehicles can be driven in the window and by
// input scripts.

#include "content/common/ui_kit.h"
#include "content/game_b/cars.h"
#include "content/game_b/city.h"
#include "content/game_b/driving_hud.h"
#include "content/scene_list.h"
#include "game_b/vehicles/control_mode_switch.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/audio/audio.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/map.h"
#include "platform/render/camera.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <cmath>

namespace lw::content {

namespace {

using game_b::PELMO_AIVehicle;
using game_b::VehicleStatus;

// Shows the driven vehicle's gear, engine speed and speed, twice a second.
class DriveDial final : public Behaviour {
  LW_BEHAVIOUR(DriveDial)
 public:
  Ref<PELMO_AIVehicle> vehicle;
  Ref<Text> label;
  void OnFrame() override {
    if (!vehicle || !label) return;
    next_ -= time().frameTime();
    if (next_ > 0) return;
    next_ = 0.5;
    const PELMO_AIVehicle& v = *vehicle;
    const char* gear = v.currentGear == 0 ? (v.neutralGear ? "N" : "R") : nullptr;
    label->text = fmt::format("Gear {}  RPM {}  Speed {}", gear ? gear : std::to_string(v.currentGear),
                              static_cast<long>(std::lround(std::clamp(v.motorRPM, 0.0, 1e6))),
                              static_cast<long>(std::lround(std::clamp(v.vehicleSpeed, 0.0, 1e6))));
  }

 private:
  double next_ = 0;
};

void BuildDriveScene(Scene& s, bool bike) {
  BuildCitySun(s);

  const CityLayout city = BuildCity(s);
  GameObject& control = s.CreateObject("GameControl");
  auto& hub = control.AddComponent<game_b::PELMO_GameControl>();
  auto& modeSwitch = control.AddComponent<game_b::ControlModeSwitch>();

  const Vec3 start = city.blockLoop.empty() ? city.centre : city.blockLoop[0];
  GameObject& driven = bike ? BuildMotorbike(s, start, 90, VehicleStatus::Player, {Color::Rgb(30, 90, 170)})
                            : BuildCar(s, CarBody::Hatchback, start, 90, VehicleStatus::Player);
  // The other bodies parked in the outer lane ahead of the start, engines off, clear of the lap.
  BuildCar(s, CarBody::Saloon, start + Vec3{16, 0, -4.8}, 90, VehicleStatus::EmptyOff, {Color::Rgb(40, 70, 130)});
  BuildCar(s, CarBody::Pickup, start + Vec3{24, 0, -4.8}, 90, VehicleStatus::EmptyOff, {Color::Rgb(200, 196, 186)});
  if (bike) {
    BuildCar(s, CarBody::Hatchback, start + Vec3{32, 0, -4.8}, 90, VehicleStatus::EmptyOff);
  } else {
    BuildMotorbike(s, start + Vec3{31, 0, -4.8}, 90, VehicleStatus::EmptyOff);
  }

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& c = cam.AddComponent<Camera>();
  c.cullingMask &= ~(1u << kMapIconLayer);
  c.farClipPlane = 800;
  c.backgroundColor = Color::Rgb(150, 180, 215);
  cam.AddComponent<AudioListener>();
  CarFollowCamera& follow = cam.AddComponent<CarFollowCamera>();
  follow.distance = bike ? 5.5 : 7;
  follow.height = bike ? 2.2 : 2.8;
  follow.obstacleMask = CityLayout::kLineOfSightMask;
  follow.SetTarget(&driven.transform());
  // The HUD finds the camera that follows the driven vehicle through the traffic manager.
  GameObject& trafficObj = s.CreateObject("AIController");
  auto& traffic = trafficObj.AddComponent<game_b::PELMO_AIContoller>();
  traffic.vehicleCamera = &follow;
  traffic.showStatus = false;

  GameObject& hud = MakeCanvas(s, "HUD");
  Text& dial = MakeLabel(s, hud, "Dial", "", {0.5, 1}, {0, -30}, {700, 50}, 30);
  DriveDial& d = hud.AddComponent<DriveDial>();
  d.vehicle = driven.GetComponent<PELMO_AIVehicle>();
  d.label = &dial;

  // The minimap over the driven vehicle, and the driving HUD with the big map.
  GameObject& mapCam = MakeMapCamera(s, "game_b_minimap", 45, Color::Rgb(40, 70, 110));
  GameObject& mapFrame = MakeBox(s, hud, "MiniMap", {1, 1}, {-16, -88}, {200, 200}, Color::Rgb(12, 12, 16, 220));
  MakeBox(s, mapFrame, "Map", {0.5, 0.5}, {0, 0}, {192, 192}, kWhite, "game_b_minimap");
  MapCanvas& map = mapFrame.AddComponent<MapCanvas>();
  map.mapCamera = &mapCam;
  map.zoom = 90.0 / 192.0;
  map.height = 120;
  map.SetFollowed(&driven);
  BuildDrivingHud(s, hud, {&hub, &modeSwitch, nullptr, &map, &mapFrame, city.centre, 180});
}

}  // namespace

void BuildGameBDriveTest(Scene& s) { BuildDriveScene(s, false); }
void BuildGameBRideTest(Scene& s) { BuildDriveScene(s, true); }

}  // namespace lw::content
