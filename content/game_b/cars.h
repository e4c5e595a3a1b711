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

}  // namespace lw::content
