#pragma once
// Game A's vehicles for its harbour city: civilian sedans and pickups, a desert-camouflage tank
// and a police / coast-guard helicopter. Each stands still where it is built (its controller
// switched off, or, for the tank, no button held) until the game boards it. Every object is on
// layer 0, where game A's shot ray and camera obstruction look, but the entry colliders the
// boarding's door probe finds ("DoorColliderCar", "DoorColliderTank", "DoorColliderHeli"), on
// layer 12; none has a tag (the gameplay scene tags the player's vehicles).
//
// Each root stands with its origin on the ground: put a vehicle on a road point and it rests on
// its wheels (or skids) there, without dropping or springing up.
//
// Child order and names (stable: the boarding, the cannon and the vehicle cameras find their
// points by index or by name):
//
//   car (root named as asked: Rigidbody, BoxCollider, CarController with Ackermann steering)
//     0 "Body"       the look (the cabin's or cab's and the bed's colliders sit on its parts);
//                    "DoorL", the driver's door hinged at its front edge (turns about its up
//                    axis, opening at +60), carries "DoorColliderCar"
//     1 "EnterPoint" on the ground outside the driver's door, facing it
//     2 "Seat"       the driver's seat (left, left-hand drive)
//     3 "Wheels"     "WheelFL", "WheelFR", "WheelRL", "WheelRR": front left, front right, rear
//                    left, rear right; the front ones steer, the rear ones drive. Under each a
//                    "Visual" the controller turns and spins.
//     4 "ExitPoint"  on the ground beside the driver's door
//
//   tank "KavoTank" (Rigidbody, BoxCollider of the hull, KAVO_TankController: its list holds the
//   front pair first, which steers)
//     0 "CameraAnchor" the follow camera's anchor, with its KAVO_CamStats
//     1 "Hull"       the look: hull, tracks, skirts, camouflage; "DoorColliderTank" on the left
//     2 "Turret"     yaws about its up axis; carries its own BoxCollider. Its children:
//                      0 "Shell" (the look), 1 "Cupola", 2 "Gun"
//                    "Gun" pitches about its right axis at the trunnions; its children:
//                      0 "Mantlet", 1 "Barrel", 2 "MuzzleBrake", 3 "MuzzlePoint" (the muzzle's
//                      mouth, looking along the barrel: +z of the gun), 4 "Sleeve"
//     3 "Wheels"     ten road wheels "WheelL0".."WheelL4", "WheelR0".."WheelR4", back to front,
//                    each with a "Visual"
//     4 "Seat"       the driver's hatch
//     5 "ExitPoint"  on the ground beside the hull, on the left
//
//   helicopter "KavoHelicopter" (Rigidbody, kinematic while parked; BoxCollider of the cabin;
//   HelicopterController, which spins the rotors while it is switched on; HeliRocketLauncher)
//     0 "CameraAnchor" the follow camera's anchor, with its KAVO_CamStats
//     1 "Parked"     chocks and tie-downs, hidden once it is boarded
//     2 "Fuselage"   the look: cabin, nose glass, tail boom, fin; the tail boom has a collider;
//                    "DoorColliderHeli" at the left door
//     3 "MainRotor"  spins about its up axis
//     4 "TailRotor"  spins about its right axis
//     5 "Skids"      "SkidL", "SkidR" with the colliders it stands on, and their struts
//     6 "Seat"       the pilot's seat (front left)
//     7 "ExitPoint"  on the ground beside the left door
//     8 "RocketPoint" the nose launcher's muzzle (HeliRocketLauncher on the root), ahead of the glass

#include "platform/core/color.h"
#include "platform/scene/engine.h"

namespace lw::content {

// The layer of the entry colliders the boarding's door probe looks for.
inline constexpr int kKavoEntryLayer = 12;

struct KavoCarLook {
  Color body;
  Color trim;                            // bumpers, grille, mirrors, sills, the pickup's bed floor and rails
  Color glass = Color::Rgb(38, 62, 70);  // windows, a dark teal tint
};

// A four-wheeled car on wheel colliders with a CarController (Ackermann), built at the origin
// facing +z, parked (controller disabled) until a game switches it on. Its root object is
// named `name`. A sedan, or with `pickup` an open pickup (a little heavier).
GameObject& BuildKavoCar(Scene& s, const char* name, const KavoCarLook& look, bool pickup = false);

// Game A's tank, parked at `at` facing `heading` degrees about +y from +z: skid steering on
// wheel colliders, a turret with its gun as a separate child, parked until boarded.
GameObject& BuildKavoTank(Scene& s, const Vec3& at, double heading);

// Game A's helicopter standing on `at`, facing `heading` degrees about +y from +z: a dynamic
// body that stays kinematic and unpowered (HelicopterController disabled) until boarded; a main
// rotor and a tail rotor that turn only while the controller is enabled.
GameObject& BuildKavoHelicopter(Scene& s, const Vec3& at, double heading);

// A look at all of them side by side on a quay: the sedans and a pickup, the tank and the
// helicopter, a sun and a camera. For maintainers and screenshots.
inline constexpr const char* kKavoVehiclePreviewScene = "KAVO_VehiclePreview";
void BuildKavoVehiclePreview(Scene& scene);

}  // namespace lw::content
