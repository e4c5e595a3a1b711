#pragma once
// Game B's tank and helicopter for the gameplay scene. Their child order is part of their
// contract with the mission manager: the tank's child 7 and the helicopter's child 4 are where
// the player steps out.

#include "platform/scene/engine.h"

namespace lw::content {

// A tracked tank parked at `at`, facing `heading` degrees about +y from +z: skid-steered on
// eight wheel colliders, parked until the player boards it, with a "Doors" trigger beside it.
// Its belts scroll with its speed; its cannon (PELMO_TankFireController, built off) fires missiles.
GameObject& BuildTank(Scene& s, const Vec3& at, double heading);
// The tank's fire key in the simple mode, held while `tankControls` (the tank's set) shows.
inline constexpr const char* kTankFireKey = "Space";
void AddTankFireKey(GameObject& tankControls);
// A helicopter standing on `at`: kinematic and unpowered until the player boards it, with a
// "HeliDoor" trigger beside it and its framing for the smooth follow camera.
GameObject& BuildHelicopter(Scene& s, const Vec3& at, double heading);

}  // namespace lw::content
