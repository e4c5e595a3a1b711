#include "content/game_b/vehicles.h"

#include "content/common/figures.h"
#include "game_b/flow/camera_smooth_follow.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

constexpr Color kOlive = Color::Rgb(86, 98, 60);
constexpr Color kOliveDark = Color::Rgb(58, 66, 42);
constexpr Color kTrack = Color::Rgb(34, 34, 36);
constexpr Color kHeliBody = Color::Rgb(40, 52, 70);
constexpr Color kHeliStripe = Color::Rgb(236, 180, 40);
constexpr Color kGlass = Color::Rgb(120, 170, 200);

GameObject& Empty(Scene& s, const char* name, GameObject& parent, const Vec3& local) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(local);
  return o;
}

// A boarding zone: a trigger box beside the vehicle that the player's contact detector reads.
GameObject& DoorZone(Scene& s, GameObject& parent, const char* tag, const Vec3& local, const Vec3& size) {
  GameObject& o = Empty(s, "DoorZone", parent, local);
  o.SetTag(tag);
  BoxCollider& box = o.AddComponent<BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  return o;
}

}  // namespace

GameObject& BuildTank(Scene& s, const Vec3& at, double heading) {
  GameObject& tank = s.CreateObject("Tank");
  tank.transform().SetPosition(at + Vec3{0, 0.9, 0});
  tank.transform().SetEulerAngles({0, heading, 0});
  Rigidbody& body = tank.AddComponent<Rigidbody>();
  body.mass = 4000;
  body.angularDrag = 0.5;
  BoxCollider& hullBox = tank.AddComponent<BoxCollider>();
  hullBox.size = {3.0, 1.1, 6.4};
  hullBox.center = {0, 0.35, 0};

  // 0..4: the hull, the turret with its gun, the tracks.
  GameObject& hull = MakeShape(s, "Hull", PrimitiveMesh::Box, {0, 0.35, 0}, {3.0, 1.1, 6.4}, kOlive, &tank);
  MakeShape(s, "Glacis", PrimitiveMesh::Box, {0, 0.35, 0.55}, {0.94, 0.6, 0.12}, kOliveDark, &hull);
  GameObject& turret = Empty(s, "Turret", tank, {0, 1.25, -0.4});
  MakeShape(s, "Dome", PrimitiveMesh::Box, {0, 0, 0}, {2.1, 0.75, 2.6}, kOliveDark, &turret);
  MakeShape(s, "Hatch", PrimitiveMesh::Cylinder, {0.4, 0.42, -0.4}, {0.6, 0.06, 0.6}, kOlive, &turret);
  GameObject& gun = MakeShape(s, "Gun", PrimitiveMesh::Cylinder, {0, 0.1, 2.7}, {0.22, 1.6, 0.22}, kOliveDark, &tank);
  gun.transform().SetLocalEulerAngles({90, 0, 0});
  gun.transform().SetLocalPosition({0, 1.35, 2.6});
  MakeShape(s, "TrackL", PrimitiveMesh::Box, {-1.6, -0.1, 0}, {0.6, 0.9, 6.8}, kTrack, &tank);
  MakeShape(s, "TrackR", PrimitiveMesh::Box, {1.6, -0.1, 0}, {0.6, 0.9, 6.8}, kTrack, &tank);

  // 5: the road wheels, four a side, skid-steered.
  GameObject& wheels = Empty(s, "Wheels", tank, {0, 0, 0});
  CarController& drive = tank.AddComponent<CarController>();
  drive.steering = CarSteering::Skid;
  drive.maxMotorTorque = 900;
  drive.maxBrakeTorque = 4000;
  drive.topSpeed = 9;
  drive.reverseSpeedRatio = 0.45;
  drive.skidTurnRate = 40;
  drive.centerOfMassOffset = {0, -0.4, 0};
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < 4; ++i) {
      GameObject& w = Empty(s, fmt::format("Wheel{}{}", side < 0 ? 'L' : 'R', i).c_str(), wheels,
                            {1.6 * side, 0.0, -2.4 + 1.6 * i});
      WheelCollider& wc = w.AddComponent<WheelCollider>();
      wc.radius = 0.45;
      wc.mass = 60;
      wc.suspensionDistance = 0.3;
      wc.suspensionSpring.spring = 45000;
      wc.suspensionSpring.damper = 6000;
      GameObject& visual = MakeShape(s, "Visual", PrimitiveMesh::Cylinder, {0, 0, 0}, {0.9, 0.25, 0.9}, kTrack, &w);
      visual.transform().SetLocalEulerAngles({0, 0, 90});
      drive.wheels.push_back({&wc, side < 0 ? WheelSide::Left : WheelSide::Right, false, true, nullptr});
    }
  }
  // 6: the boarding zone on the left; 7: where the player steps out.
  DoorZone(s, tank, "Doors", {-3.4, 0.1, 0}, {2.4, 2.0, 4.0});
  Empty(s, "ExitPoint", tank, {-3.2, -0.8, 0});
  drive.SetEnabled(false);  // parked until boarded
  return tank;
}

GameObject& BuildHelicopter(Scene& s, const Vec3& at, double heading) {
  GameObject& heli = s.CreateObject("Helicopter");
  heli.SetTag("heli");
  heli.transform().SetPosition(at);
  heli.transform().SetEulerAngles({0, heading, 0});
  Rigidbody& body = heli.AddComponent<Rigidbody>();
  body.mass = 1500;
  body.isKinematic = true;  // stands on its pad until boarded
  body.angularDrag = 1;
  BoxCollider& cabin = heli.AddComponent<BoxCollider>();
  cabin.size = {2.2, 1.8, 4.2};
  cabin.center = {0, 1.5, 0.3};

  // 0..3: the cabin, the tail, the rotors.
  GameObject& shell = MakeShape(s, "Cabin", PrimitiveMesh::Capsule, {0, 1.5, 0.3}, {2.2, 1.8, 4.2}, kHeliBody, &heli);
  shell.transform().SetLocalEulerAngles({90, 0, 0});
  shell.transform().SetLocalScale({2.2, 2.1, 1.8});
  MakeShape(s, "Canopy", PrimitiveMesh::Sphere, {0, 0.35, 0.45}, {0.7, 0.4, 0.5}, kGlass, &shell);
  GameObject& tail = MakeShape(s, "Tail", PrimitiveMesh::Box, {0, 1.8, -3.6}, {0.35, 0.4, 4.0}, kHeliBody, &heli);
  MakeShape(s, "Stripe", PrimitiveMesh::Box, {0, 0, 0}, {1.05, 0.3, 0.2}, kHeliStripe, &tail);
  MakeShape(s, "Fin", PrimitiveMesh::Box, {0, 1.2, -0.45}, {0.3, 2.4, 0.12}, kHeliBody, &tail);
  GameObject& mainRotor = Empty(s, "MainRotor", heli, {0, 2.65, 0.2});
  MakeShape(s, "Hub", PrimitiveMesh::Cylinder, {0, 0, 0}, {0.4, 0.15, 0.4}, kTrack, &mainRotor);
  MakeShape(s, "BladeA", PrimitiveMesh::Box, {0, 0.1, 0}, {10.5, 0.05, 0.35}, kTrack, &mainRotor);
  MakeShape(s, "BladeB", PrimitiveMesh::Box, {0, 0.1, 0}, {0.35, 0.05, 10.5}, kTrack, &mainRotor);
  GameObject& tailRotor = Empty(s, "TailRotor", heli, {0.3, 2.2, -5.4});
  MakeShape(s, "Blade", PrimitiveMesh::Box, {0, 0, 0}, {0.05, 1.8, 0.22}, kTrack, &tailRotor);
  // 4: where the player steps out; 5: the boarding zone; 6: the skids it stands on.
  Empty(s, "ExitPoint", heli, {-3.0, 0.05, 0.5});
  DoorZone(s, heli, "HeliDoor", {-3.2, 1.0, 0.5}, {2.4, 2.0, 3.0});
  GameObject& skids = Empty(s, "Skids", heli, {0, 0, 0});
  for (int side = -1; side <= 1; side += 2) {
    GameObject& skid = MakeShape(s, side < 0 ? "SkidL" : "SkidR", PrimitiveMesh::Box, {1.0 * side, 0.1, 0.3},
                                 {0.15, 0.15, 3.6}, kTrack, &skids);
    skid.AddComponent<BoxCollider>();
    MakeShape(s, "Strut", PrimitiveMesh::Box, {0, 2.5, 0}, {1, 4, 0.2}, kTrack, &skid);
  }

  auto& stats = heli.AddComponent<game_b::CamStats>();
  stats.distance = 13;
  stats.height = 5;
  stats.heightDamping = 3;
  HelicopterController& flight = heli.AddComponent<HelicopterController>();
  flight.mainRotor = &mainRotor.transform();
  flight.tailRotor = &tailRotor.transform();
  flight.SetEnabled(false);  // off until boarded
  return heli;
}

}  // namespace lw::content
