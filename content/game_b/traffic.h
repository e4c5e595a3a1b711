#pragma once
// Game B's traffic: the cars and the motorbike as traffic vehicles (driven by their
// PELMO_AIVehicle, with an NPC driver in the seat and the driver's probes set up), and the
// fixed set of traffic the gameplay scene places on the road network at load.
//
// The probes see vehicles (layer 0; 11, the spawned traffic), buildings, street furniture, enemy
// cars and pedestrians (kTrafficProbeMask); never the road nodes' layer, nor layer 2 (the sea
// and the player, whom the drivers brake for by distance).

#include "content/game_b/cars.h"
#include "content/game_b/roads.h"
#include "platform/physics/physics.h"

#include <vector>

namespace lw::content {

inline constexpr LayerMask kTrafficProbeMask = LayerBit(0) | LayerBit(11) | LayerBit(18) | LayerBit(19) | LayerBit(22) |
                                               LayerBit(23) | LayerBit(26) | LayerBit(27) | LayerBit(29) |
                                               LayerBit(30);

enum class TrafficKind { Hatchback, Saloon, Pickup, Motorbike };

// A traffic vehicle standing at `at`, facing `heading`, its driver's values set (speeds, probes,
// node distance) and an NPC driver in the seat; its route is the caller's to set.
GameObject& BuildTrafficVehicle(Scene& s, TrafficKind kind, const Vec3& at, double heading,
                                const VehicleLook& look = {});

// Puts `count` traffic vehicles on the network's path nodes, spread evenly over them, each in
// the right-hand lane and headed along its path one way or the other; the same every run.
std::vector<Ref<game_b::PELMO_AIVehicle>> PlaceTraffic(Scene& s, const RoadGraph& roads, int count);

}  // namespace lw::content
