#pragma once
// Game B's cars and motorbike as greybox models on PELMO_VehicleControl / PELMO_BikeControl:
// a hatchback, a saloon and a pick-up that read apart from the follow camera (short and tall,
// long and low, long with an open bed), and a motorbike with its rider. Each has spinning and
// steering wheel visuals, axles (the motorbike's), brake and reverse lights (point lights; head
// lamps too at night), engine, nitro, horn, crash and skid sounds from the sound bank, tyre smoke
// on the street and dust on open ground from one particle system per wheel, and boost flames.
//
// Child order of a car: 0 "Body" (the shell), 1 "Wheels" (the four wheel visuals FR, FL, BR, BL),
// 2 "Lights", 3 "Effects" (per-wheel slots, then the two flames), 4 "Sounds"; the wheel colliders'
// objects come after them, made at creation. Motorbike: 0 "MainBody" (frame and rider, which
// lean), 1 "AxleFront", 2 "AxleBack", 3 "Lights", 4 "Effects", 5 "Sounds".
//
// For boarding, a car has 5 "Door" (the driver's, on the left, hinged at its front edge),
// 6 "HandleTrigger" (the door anchor in its trigger volume), 7 "SitPoint", 8 "Views" (a bonnet
// and a cockpit view) and its PELMO_CarComponents; a motorbike 6 "HandleTrigger", 7 "Views",
// its seat on the leaning body, and its PELMO_BikeComponents. A parked motorbike has no rider;
// the traffic's rider is its driver.

#include "game_b/world/ai_vehicle.h"
#include "platform/core/color.h"
#include "platform/scene/engine.h"

namespace lw::content {

enum class CarBody { Hatchback, Saloon, Pickup };

struct VehicleLook {
  Color paint = Color::Rgb(160, 40, 36);
  bool night = false;  // head lamps as point lights
};

// A car standing on the ground at `at` (its wheels' contact height), facing `heading` degrees
// about +y from +z, driven as `status` says.
GameObject& BuildCar(Scene& s, CarBody body, const Vec3& at, double heading, game_b::VehicleStatus status,
                     const VehicleLook& look = {});
GameObject& BuildMotorbike(Scene& s, const Vec3& at, double heading, game_b::VehicleStatus status,
                           const VehicleLook& look = {});
// Makes `npc`, a figure sitting in `car`, the car's own driver: kept on the seat while it
// drives, thrown out when the player takes the car.
void SeatCarDriver(Scene& s, GameObject& car, GameObject& npc);

}  // namespace lw::content
