#include "content/game_a/vehicles.h"

#include "content/common/figures.h"
#include "game_a/camera/smooth_follow.h"
#include "game_a/vehicles/heli_rocket_launcher.h"
#include "game_a/vehicles/tank_controller.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace lw::content {

namespace {

constexpr double kGravity = 9.81;

// Game A's palette for its machines: desert sand camouflage, a police blue with a white belly
// and a harbour-orange slash, and the dark rubber and steel everything shares.
constexpr Color kSand = Color::Rgb(196, 172, 122);
constexpr Color kSandPale = Color::Rgb(232, 218, 180);
constexpr Color kSandBrown = Color::Rgb(122, 88, 54);
constexpr Color kSandDark = Color::Rgb(160, 136, 92);
constexpr Color kRubber = Color::Rgb(30, 30, 32);
constexpr Color kSteel = Color::Rgb(70, 72, 76);
constexpr Color kPoliceBlue = Color::Rgb(26, 48, 132);
constexpr Color kBelly = Color::Rgb(232, 234, 236);
constexpr Color kSlash = Color::Rgb(232, 96, 28);
constexpr Color kHeliGlass = Color::Rgb(74, 112, 128);
constexpr Color kHeadlight = Color::Rgb(255, 244, 210);
constexpr Color kTaillight = Color::Rgb(200, 24, 20);
constexpr Color kBeaconRed = Color::Rgb(230, 30, 30);
constexpr Color kBeaconBlue = Color::Rgb(40, 90, 255);

// The height of a wheel's attachment over flat ground when its spring carries `load` newtons:
// the spring rests at targetPosition of the travel, and the load compresses it by load / spring
// more. Building each vehicle at this height means it neither drops nor springs up at the start.
double RestAttachHeight(double radius, double travel, double target, double spring, double load) {
  const double compression = target * travel + load / spring;
  return radius + travel - compression;
}

GameObject& Empty(Scene& s, const char* name, GameObject& parent, const Vec3& local) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(local);
  return o;
}

GameObject& Shape(Scene& s, const char* name, PrimitiveMesh mesh, GameObject& parent, const Vec3& at,
                  const Vec3& size, Color color, const Vec3& euler = {0, 0, 0}) {
  GameObject& o = MakeShape(s, name, mesh, at, size, color, &parent);
  if (euler != Vec3(0, 0, 0)) o.transform().SetLocalEulerAngles(euler);
  return o;
}

GameObject& Lamp(Scene& s, const char* name, GameObject& parent, const Vec3& at, const Vec3& size,
                 Color color) {
  GameObject& o = Shape(s, name, PrimitiveMesh::Box, parent, at, size, color);
  o.GetComponent<MeshRenderer>()->material.emissive = true;
  return o;
}

// A wheel collider on its own object, with a "Visual" the controller poses (turned and spun) and
// a disc under it lying across the wheel's axle.
struct WheelParts {
  double radius, mass, travel, target, spring, damper;
  double width;
  Color tyre, hub;
};

// A wheel's look under `o`: a "Visual" the controller poses (turned and spun) and a disc under it
// lying across the wheel's axle, its centre one radius over the ground.
GameObject& WheelVisual(Scene& s, GameObject& o, const Vec3& at, const WheelParts& w, double discOffset,
                        WheelSide side) {
  GameObject& visual = Empty(s, "Visual", o, {0, w.radius - at.y, 0});
  const double d = 2 * w.radius;
  Shape(s, "Tyre", PrimitiveMesh::Cylinder, visual, {discOffset, 0, 0}, {d, w.width / 2, d}, w.tyre,
        {0, 0, 90});
  Shape(s, "Hub", PrimitiveMesh::Cylinder, visual,
        {discOffset + (side == WheelSide::Left ? -1 : 1) * w.width * 0.3, 0, 0},
        {d * 0.55, w.width / 2, d * 0.55}, w.hub, {0, 0, 90});
  return visual;
}

WheelCollider& AddWheel(Scene& s, GameObject& wheels, const std::string& name, const Vec3& at,
                        const WheelParts& w, double discOffset, std::vector<CarWheel>& list, WheelSide side,
                        bool steers, bool driven) {
  GameObject& o = Empty(s, name.c_str(), wheels, at);
  WheelCollider& wc = o.AddComponent<WheelCollider>();
  wc.radius = w.radius;
  wc.mass = w.mass;
  wc.suspensionDistance = w.travel;
  wc.suspensionSpring.spring = w.spring;
  wc.suspensionSpring.damper = w.damper;
  wc.suspensionSpring.targetPosition = w.target;
  GameObject& visual = WheelVisual(s, o, at, w, discOffset, side);
  list.push_back({&wc, side, steers, driven, &visual.transform()});
  return wc;
}

// A name for a root, with a log line when the caller gave none.
std::string RootName(Scene& s, const char* name, const char* fallback) {
  if (name && *name) return name;
  s.engine().log().Warn("game A vehicles: a vehicle built without a name is called '{}'", fallback);
  return fallback;
}

// The pose a builder was asked for, with a log line and the origin (or no turn) for numbers that
// are not finite.
void PlaceRoot(GameObject& root, const Vec3& at, double heading) {
  Vec3 p = at;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    root.scene().engine().log().Warn(
        "game A vehicles: '{}' was asked for a position that is not finite; built at the origin",
        root.name());
    p = Vec3(0, 0, 0);
  }
  double h = heading;
  if (!std::isfinite(h)) {
    root.scene().engine().log().Warn(
        "game A vehicles: '{}' was asked for a heading that is not finite; facing +z", root.name());
    h = 0;
  }
  root.transform().SetPosition(p);
  root.transform().SetEulerAngles({0, h, 0});
}

// An entry collider for the boarding's door probe: a solid box on the entry layer, inside the
// vehicle's outline so that it changes nothing about how the vehicle touches the world.
GameObject& EntryCollider(Scene& s, const char* name, GameObject& parent, const Vec3& at, const Vec3& size) {
  GameObject& o = Empty(s, name, parent, at);
  o.SetLayer(kKavoEntryLayer);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// A camera anchor with the framing the follow camera takes from it.
GameObject& CameraAnchor(Scene& s, GameObject& root, const Vec3& at, double distance, double height, double damping) {
  GameObject& anchor = Empty(s, "CameraAnchor", root, at);
  auto& stats = anchor.AddComponent<::lw::game_a::KAVO_CamStats>();
  stats.distance = distance;
  stats.height = height;
  stats.heightDamping = damping;
  stats.rotationDamping = 10;
  return anchor;
}

// ---------------------------------------------------------------- cars

// The cars' running gear. 1200 kg on four springs: 2943 N a wheel, so 0.092 of compression on top
// of the spring's rest at 0.2 of the 0.3 travel: the wheels sit near mid travel with room both
// ways. About 1.6 Hz at a corner, damped at 0.7 of critical: it settles without bobbing.
constexpr double kCarMass = 1200;
constexpr double kPickupMass = 1350;
constexpr WheelParts kCarWheel{0.34, 20, 0.3, 0.2, 32000, 4300, 0.24, kRubber, kSteel};
// Full throttle puts 700 N m on a 20 kg wheel: 12 rad/s more spin a step, 4.1 units/s of slip
// before the tyre pushes back. The default curve has let go by then (its peak is at 0.4), the
// wheels spin up and the car crawls on the slide grip; a peak past that slip keeps the tyre
// gripping under full throttle and full brake.
constexpr WheelFrictionCurve kCarForwardGrip{5, 1.1, 12, 0.75, 1};
constexpr double kCarTrack = 0.78;      // half the track
constexpr double kCarAxle = 1.35;       // half the wheelbase
constexpr double kCarComHeight = 0.38;  // a low centre of mass keeps it flat in turns

struct CarBody {
  double mass;
  double length;
};

void BuildSedanBody(Scene& s, GameObject& body, const KavoCarLook& look) {
  Shape(s, "Chassis", PrimitiveMesh::Box, body, {0, 0.64, 0}, {1.8, 0.5, 4.5}, look.body);
  Shape(s, "Bonnet", PrimitiveMesh::Box, body, {0, 0.9, 1.45}, {1.7, 0.06, 1.5}, look.body, {-4, 0, 0});
  GameObject& cabin =
      Shape(s, "Cabin", PrimitiveMesh::Box, body, {0, 1.12, -0.25}, {1.6, 0.48, 2.3}, look.glass);
  cabin.AddComponent<BoxCollider>();
  Shape(s, "Roof", PrimitiveMesh::Box, body, {0, 1.38, -0.3}, {1.56, 0.08, 1.8}, look.body);
  Shape(s, "Pillars", PrimitiveMesh::Box, body, {0, 1.12, -0.25}, {1.62, 0.48, 0.14}, look.body);
  Shape(s, "Boot", PrimitiveMesh::Box, body, {0, 0.9, -1.85}, {1.7, 0.06, 0.8}, look.body);
  Shape(s, "BumperFront", PrimitiveMesh::Box, body, {0, 0.46, 2.28}, {1.84, 0.2, 0.14}, look.trim);
  Shape(s, "BumperRear", PrimitiveMesh::Box, body, {0, 0.46, -2.28}, {1.84, 0.2, 0.14}, look.trim);
  Shape(s, "Grille", PrimitiveMesh::Box, body, {0, 0.68, 2.26}, {0.8, 0.16, 0.04}, look.trim);
  for (int side = -1; side <= 1; side += 2) {
    Lamp(s, side < 0 ? "HeadlightL" : "HeadlightR", body, {0.62 * side, 0.72, 2.26}, {0.36, 0.13, 0.04},
         kHeadlight);
    Lamp(s, side < 0 ? "TaillightL" : "TaillightR", body, {0.66 * side, 0.74, -2.26}, {0.34, 0.12, 0.04},
         kTaillight);
    Shape(s, side < 0 ? "MirrorL" : "MirrorR", PrimitiveMesh::Box, body, {0.92 * side, 1.0, 0.72},
          {0.14, 0.1, 0.08}, look.trim);
    Shape(s, side < 0 ? "SillL" : "SillR", PrimitiveMesh::Box, body, {0.91 * side, 0.42, 0},
          {0.04, 0.08, 2.0}, look.trim);
  }
}

void BuildPickupBody(Scene& s, GameObject& body, const KavoCarLook& look) {
  Shape(s, "Chassis", PrimitiveMesh::Box, body, {0, 0.66, 0}, {1.84, 0.54, 4.7}, look.body);
  Shape(s, "Bonnet", PrimitiveMesh::Box, body, {0, 0.95, 1.75}, {1.76, 0.06, 1.2}, look.body, {-3, 0, 0});
  GameObject& cab = Shape(s, "Cab", PrimitiveMesh::Box, body, {0, 1.22, 0.55}, {1.66, 0.6, 1.45}, look.glass);
  cab.AddComponent<BoxCollider>();
  Shape(s, "Roof", PrimitiveMesh::Box, body, {0, 1.54, 0.5}, {1.62, 0.08, 1.3}, look.body);
  Shape(s, "BackWall", PrimitiveMesh::Box, body, {0, 1.22, -0.16}, {1.68, 0.6, 0.1}, look.body);
  // The open bed: its walls carry one collider for the whole load space.
  GameObject& bed = Empty(s, "Bed", body, {0, 1.15, -1.45});
  BoxCollider& load = bed.AddComponent<BoxCollider>();
  load.size = {1.84, 0.46, 1.8};
  Shape(s, "BedFloor", PrimitiveMesh::Box, bed, {0, -0.2, 0}, {1.7, 0.06, 1.8}, look.trim);
  for (int side = -1; side <= 1; side += 2)
    Shape(s, side < 0 ? "BedWallL" : "BedWallR", PrimitiveMesh::Box, bed, {0.87 * side, 0, 0},
          {0.1, 0.46, 1.8}, look.body);
  Shape(s, "Tailgate", PrimitiveMesh::Box, bed, {0, 0, -0.88}, {1.84, 0.46, 0.08}, look.body);
  Shape(s, "RailL", PrimitiveMesh::Box, bed, {-0.87, 0.25, 0}, {0.12, 0.05, 1.8}, look.trim);
  Shape(s, "RailR", PrimitiveMesh::Box, bed, {0.87, 0.25, 0}, {0.12, 0.05, 1.8}, look.trim);
  Shape(s, "BumperFront", PrimitiveMesh::Box, body, {0, 0.48, 2.38}, {1.9, 0.24, 0.16}, look.trim);
  Shape(s, "BumperRear", PrimitiveMesh::Box, body, {0, 0.48, -2.38}, {1.9, 0.2, 0.16}, look.trim);
  Shape(s, "Grille", PrimitiveMesh::Box, body, {0, 0.74, 2.36}, {1.1, 0.28, 0.04}, look.trim);
  for (int side = -1; side <= 1; side += 2) {
    Lamp(s, side < 0 ? "HeadlightL" : "HeadlightR", body, {0.7 * side, 0.76, 2.36}, {0.26, 0.16, 0.04},
         kHeadlight);
    Lamp(s, side < 0 ? "TaillightL" : "TaillightR", body, {0.86 * side, 1.05, -2.36}, {0.1, 0.3, 0.04},
         kTaillight);
    Shape(s, side < 0 ? "MirrorL" : "MirrorR", PrimitiveMesh::Box, body, {0.96 * side, 1.1, 1.2},
          {0.16, 0.14, 0.08}, look.trim);
  }
}

// ---------------------------------------------------------------- the tank

// 4500 kg carried by the four end road wheels: 11000 N a wheel on 150000 N/m springs, resting at
// 0.2 of the travel plus 0.074, damped at about 0.7 of critical.
constexpr double kTankMass = 4500;
constexpr WheelParts kTankWheel{0.42, 60, 0.3, 0.2, 150000, 18000, 0.16, kSandDark, kSandBrown};
constexpr double kTankTrack = 1.35;  // half the track
constexpr double kTankComHeight = 0.7;
// 1250 N m on each of the four 0.42 wheels pushes 11900 N (2.6 m/s^2 on paper; the wheels' spin
// losses leave about half of it), so a held throttle reaches 10 to 20 units/s against the 0.1
// drag. The front pair steers 50 degrees over the 5-unit wheelbase: it turns in about 5 units,
// the rear pair a little looser sideways so that it follows.
constexpr double kTankMotorTorque = 1250;
constexpr double kTankSteerAngle = 50;
constexpr double kTankRearSideGrip = 0.9;
constexpr double kGunDepression = 1.5;  // degrees, about the gun's right axis (positive: down)
constexpr WheelFrictionCurve kTankForwardGrip{5, 1.1, 12, 0.75, 1};

// Camouflage: a patch is two overlapping slabs of brown or pale sand laid just proud of a face,
// turned against each other so the patch has no straight outline. `up` patches lie on a top face
// (a and b across and along), the others on a side face (a high, b long).
struct Patch {
  Vec3 at;
  double a, b;
  bool up, dark;
};

void Camouflage(Scene& s, GameObject& parent, std::initializer_list<Patch> patches) {
  for (const Patch& p : patches) {
    const Color c = p.dark ? kSandBrown : kSandPale;
    if (p.up) {
      Shape(s, "Camo", PrimitiveMesh::Box, parent, p.at, {p.a, 0.02, p.b}, c, {0, 28, 0});
      Shape(s, "Camo", PrimitiveMesh::Box, parent, p.at + Vec3(p.a * 0.3, 0, -p.b * 0.25),
            {p.a * 0.7, 0.02, p.b * 0.9}, c, {0, -34, 0});
    } else {
      Shape(s, "Camo", PrimitiveMesh::Box, parent, p.at, {0.02, p.a, p.b}, c, {24, 0, 0});
      Shape(s, "Camo", PrimitiveMesh::Box, parent, p.at + Vec3(0, -p.a * 0.1, p.b * 0.45),
            {0.02, p.a * 0.8, p.b * 0.6}, c, {-30, 0, 0});
    }
  }
}

// ---------------------------------------------------------------- the helicopter

constexpr double kHeliMass = 1800;

}  // namespace

GameObject& BuildKavoCar(Scene& s, const char* name, const KavoCarLook& look, bool pickup) {
  GameObject& car = s.CreateObject(RootName(s, name, "KavoCar"));
  const CarBody shape{pickup ? kPickupMass : kCarMass, pickup ? 4.7 : 4.5};
  Rigidbody& body = car.AddComponent<Rigidbody>();
  body.mass = shape.mass;
  body.angularDrag = 0.3;
  // The floor pan and the sills; the cabin (or cab and bed) adds its own collider above.
  BoxCollider& pan = car.AddComponent<BoxCollider>();
  pan.size = {1.8, 0.5, shape.length};
  pan.center = {0, 0.64, 0};
  body.SetCenterOfMass({0, kCarComHeight, 0});  // between the axles: it sits level

  GameObject& look3d = s.CreateObject("Body", &car);  // 0
  if (pickup)
    BuildPickupBody(s, look3d, look);
  else
    BuildSedanBody(s, look3d, look);
  // The driver's door (left, hinged at its front edge, swinging out about its up axis) with the
  // boarding's entry collider on it.
  const double doorFront = pickup ? 1.25 : 0.75;
  GameObject& door = Empty(s, "DoorL", look3d, {-0.93, 0.0, doorFront});
  Shape(s, "Panel", PrimitiveMesh::Box, door, {-0.01, 0.78, -0.55}, {0.05, 0.6, 1.1}, look.body);
  Shape(s, "Window", PrimitiveMesh::Box, door, {-0.01, 1.22, -0.58}, {0.04, 0.34, 0.95}, look.glass);
  Shape(s, "Handle", PrimitiveMesh::Box, door, {-0.05, 0.92, -0.95}, {0.04, 0.04, 0.16}, look.trim);
  EntryCollider(s, "DoorColliderCar", door, {0.06, 0.85, -0.55}, {0.1, 0.7, 1.0});

  Empty(s, "EnterPoint", car, {-1.6, 0.0, doorFront - 0.9});  // 1: where the double opens the door
  // The double sits with its feet at the seat's origin: at the floor, so that its head stays under the roof.
  Empty(s, "Seat", car, {-0.4, -0.05, doorFront - 0.9});      // 2
  GameObject& wheels = s.CreateObject("Wheels", &car);         // 3
  CarController& drive = car.AddComponent<CarController>();
  drive.steering = CarSteering::Ackermann;
  drive.maxMotorTorque = 700;  // two driven wheels: 4100 N, about 3.3 m/s^2 from rest
  drive.maxBrakeTorque = 2400;
  drive.releaseDeceleration = 2.5;
  drive.maxSteerAngle = 34;
  drive.highSpeedSteer = 0.3;
  drive.topSpeed = 25;
  drive.reverseSpeedRatio = 0.35;
  const WheelParts& w = kCarWheel;
  const double attachY = RestAttachHeight(w.radius, w.travel, w.target, w.spring, shape.mass * kGravity / 4);
  struct Corner {
    const char* name;
    double x, z;
  };
  for (const Corner& c :
       {Corner{"WheelFL", -kCarTrack, kCarAxle}, Corner{"WheelFR", kCarTrack, kCarAxle},
        Corner{"WheelRL", -kCarTrack, -kCarAxle}, Corner{"WheelRR", kCarTrack, -kCarAxle}}) {
    const WheelSide side = c.x < 0 ? WheelSide::Left : WheelSide::Right;
    const bool front = c.z > 0;
    WheelCollider& wc = AddWheel(s, wheels, c.name, {c.x, attachY, c.z}, w, 0, drive.wheels, side, front, !front);
    wc.forwardFriction = kCarForwardGrip;
    // A little more sideways grip at the back: the rear holds and the car turns in without
    // swapping ends.
    wc.sidewaysFriction.stiffness = front ? 1.0 : 1.15;
  }
  Empty(s, "ExitPoint", car, {-1.7, 0.0, -0.1});  // 4
  car.FindChild("EnterPoint")->transform().SetLocalEulerAngles({0, 90, 0});  // facing the door
  drive.SetEnabled(false);                        // parked until a game switches it on
  return car;
}

GameObject& BuildKavoTank(Scene& s, const Vec3& at, double heading) {
  GameObject& tank = s.CreateObject("KavoTank");
  PlaceRoot(tank, at, heading);
  Rigidbody& body = tank.AddComponent<Rigidbody>();
  body.mass = kTankMass;
  body.angularDrag = 0.5;
  BoxCollider& hullBox = tank.AddComponent<BoxCollider>();
  hullBox.size = {3.0, 0.95, 6.6};
  hullBox.center = {0, 1.08, 0};
  body.SetCenterOfMass({0, kTankComHeight, 0});

  // 0: the follow camera's anchor over the turret ring.
  CameraAnchor(s, tank, {0, 2.2, 0}, 11, 4.5, 4);

  // 1: the hull. A low sloped wedge on wide tracks under side skirts, all in sand with blotches.
  GameObject& hull = s.CreateObject("Hull", &tank);
  Shape(s, "HullBody", PrimitiveMesh::Box, hull, {0, 1.08, -0.1}, {2.6, 0.95, 6.2}, kSand);
  Shape(s, "Glacis", PrimitiveMesh::Box, hull, {0, 1.22, 3.05}, {2.6, 0.12, 1.3}, kSand, {-24, 0, 0});
  Shape(s, "RearPlate", PrimitiveMesh::Box, hull, {0, 1.05, -3.25}, {2.6, 0.9, 0.14}, kSandDark);
  Shape(s, "Deck", PrimitiveMesh::Box, hull, {0, 1.57, -1.9}, {2.5, 0.06, 2.2}, kSandDark);
  for (int side = -1; side <= 1; side += 2) {
    const char* track = side < 0 ? "TrackL" : "TrackR";
    Shape(s, track, PrimitiveMesh::Box, hull, {1.45 * side, 0.47, 0}, {0.56, 0.9, 6.9}, kRubber);
    Shape(s, side < 0 ? "SkirtL" : "SkirtR", PrimitiveMesh::Box, hull, {1.66 * side, 1.02, 0.05},
          {0.06, 0.5, 6.6}, kSand);
    Shape(s, side < 0 ? "FenderL" : "FenderR", PrimitiveMesh::Box, hull, {1.45 * side, 1.3, 0},
          {0.66, 0.05, 7.0}, kSandDark);
    Lamp(s, side < 0 ? "LightL" : "LightR", hull, {1.05 * side, 1.42, 3.45}, {0.2, 0.12, 0.06}, kHeadlight);
    Shape(s, side < 0 ? "ExhaustL" : "ExhaustR", PrimitiveMesh::Box, hull, {0.8 * side, 1.25, -3.34},
          {0.5, 0.2, 0.06}, kSteel);
    // On the skirts, outside them.
    const double x = 1.7 * side;
    Camouflage(s, hull,
               {{{x, 1.02, 2.4}, 0.34, 1.2, false, true},
                {{x, 1.0, 0.6}, 0.3, 1.3, false, false},
                {{x, 1.04, -1.0}, 0.36, 1.1, false, true},
                {{x, 1.0, -2.7}, 0.3, 0.9, false, false}});
  }
  Camouflage(s, hull,
             {{{0.7, 1.565, 1.4}, 1.0, 1.4, true, true},
              {{-0.8, 1.565, 0.3}, 0.9, 1.2, true, false},
              {{0.6, 1.565, -0.6}, 0.8, 0.8, true, false},
              {{-0.5, 1.61, -2.0}, 1.1, 1.0, true, true},
              {{0.9, 1.61, -2.6}, 0.6, 0.7, true, false}});

  // The hatch the player climbs in by, on the left of the hull.
  EntryCollider(s, "DoorColliderTank", hull, {-1.3, 1.05, 0.6}, {0.5, 0.8, 2.4});

  // 2: the turret on its ring; the gun is its own child so it can pitch.
  GameObject& turret = Empty(s, "Turret", tank, {0, 1.55, -0.25});
  BoxCollider& turretBox = turret.AddComponent<BoxCollider>();
  turretBox.size = {2.3, 0.75, 3.3};
  turretBox.center = {0, 0.38, -0.25};
  GameObject& shell = s.CreateObject("Shell", &turret);
  Shape(s, "Cheeks", PrimitiveMesh::Box, shell, {0, 0.38, 0.2}, {2.3, 0.75, 2.3}, kSand);
  Shape(s, "Bustle", PrimitiveMesh::Box, shell, {0, 0.42, -1.45}, {1.9, 0.6, 0.9}, kSandDark);
  Shape(s, "FaceL", PrimitiveMesh::Box, shell, {-0.75, 0.38, 1.38}, {0.8, 0.7, 0.2}, kSand, {0, -25, 0});
  Shape(s, "FaceR", PrimitiveMesh::Box, shell, {0.75, 0.38, 1.38}, {0.8, 0.7, 0.2}, kSand, {0, 25, 0});
  Shape(s, "Basket", PrimitiveMesh::Box, shell, {0, 0.55, -2.0}, {1.7, 0.3, 0.3}, kSteel);
  Camouflage(s, shell,
             {{{0.45, 0.765, 0.5}, 0.9, 1.0, true, true},
              {{-0.5, 0.765, -0.5}, 0.8, 0.9, true, false},
              {{1.16, 0.42, 0.6}, 0.45, 0.9, false, true},
              {{1.16, 0.36, -0.6}, 0.4, 0.7, false, false},
              {{-1.16, 0.38, 0.2}, 0.45, 1.0, false, true},
              {{-1.16, 0.42, -0.8}, 0.36, 0.6, false, false}});
  Shape(s, "Cupola", PrimitiveMesh::Cylinder, turret, {-0.55, 0.86, -0.55}, {0.7, 0.12, 0.7}, kSandDark);
  Shape(s, "Periscope", PrimitiveMesh::Box, shell, {0.55, 0.85, 0.2}, {0.3, 0.18, 0.3}, kSteel);
  GameObject& gun = Empty(s, "Gun", turret, {0, 0.4, 1.3});
  // Laid 1.5 degrees low: the missile, which flies straight, comes down onto a car's body at
  // street range (30 to 60 units) instead of passing over its roof.
  gun.transform().SetLocalEulerAngles({kGunDepression, 0, 0});
  Shape(s, "Mantlet", PrimitiveMesh::Box, gun, {0, 0, 0.2}, {0.8, 0.55, 0.5}, kSandDark);
  Shape(s, "Barrel", PrimitiveMesh::Cylinder, gun, {0, 0, 2.6}, {0.2, 2.3, 0.2}, kSand, {90, 0, 0});
  Shape(s, "MuzzleBrake", PrimitiveMesh::Box, gun, {0, 0, 4.95}, {0.34, 0.26, 0.45}, kSandBrown);
  Empty(s, "MuzzlePoint", gun, {0, 0, 5.2});
  Shape(s, "Sleeve", PrimitiveMesh::Cylinder, gun, {0, 0, 2.3}, {0.3, 0.35, 0.3}, kSandBrown, {90, 0, 0});

  // 3: the road wheels, five a side. The front pair steers (entries 0 and 1 of the controller's
  // list); the rest follow.
  GameObject& wheels = s.CreateObject("Wheels", &tank);
  auto& drive = tank.AddComponent<::lw::game_a::KAVO_TankController>();
  drive.moveSpeed = kTankMotorTorque;
  drive.steerAngle = kTankSteerAngle;
  std::vector<CarWheel> pose;  // the wheels in building order, for the list below
  const WheelParts& w = kTankWheel;
  // Four of the ten carry the tank: the end pairs, a wheelbase of 5 units, so that the front
  // pair's steering turns it like a car; the three between them on each side are the look.
  const double attachY = RestAttachHeight(w.radius, w.travel, w.target, w.spring, kTankMass * kGravity / 4);
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < 5; ++i) {
      const WheelSide ws = side < 0 ? WheelSide::Left : WheelSide::Right;
      const std::string name = fmt::format("Wheel{}{}", side < 0 ? 'L' : 'R', i);
      const Vec3 hub{kTankTrack * side, attachY, -2.5 + 1.25 * i};
      // The discs show through the gap between the track and the skirt, just outside the track.
      if (i != 0 && i != 4) {
        WheelVisual(s, Empty(s, name.c_str(), wheels, hub), hub, w, 0.4 * side, ws);
        continue;
      }
      WheelCollider& wc = AddWheel(s, wheels, name, hub, w, 0.4 * side, pose, ws, false, true);
      wc.forwardFriction = kTankForwardGrip;
      wc.sidewaysFriction.stiffness = i == 4 ? 1.0 : kTankRearSideGrip;
    }
  }
  // Steering wheels first: front left, front right, then the rear pair.
  for (const char* name : {"WheelL4", "WheelR4", "WheelL0", "WheelR0"})
    drive.tankWheels.emplace_back(wheels.FindChild(name)->GetComponent<WheelCollider>());
  Empty(s, "Seat", tank, {-0.7, 1.6, 2.3});       // 4
  Empty(s, "ExitPoint", tank, {-2.8, 0.0, 0.6});  // 5
  return tank;
}

GameObject& BuildKavoHelicopter(Scene& s, const Vec3& at, double heading) {
  GameObject& heli = s.CreateObject("KavoHelicopter");
  PlaceRoot(heli, at, heading);
  Rigidbody& body = heli.AddComponent<Rigidbody>();
  body.mass = kHeliMass;
  body.isKinematic = true;  // stands on its pad until boarded
  body.angularDrag = 1;
  BoxCollider& cabinBox = heli.AddComponent<BoxCollider>();
  cabinBox.size = {2.0, 1.7, 3.4};
  cabinBox.center = {0, 1.55, 0.4};

  // 0: the follow camera's anchor at the rotor mast.
  CameraAnchor(s, heli, {0, 1.8, 0}, 14, 5, 3);
  // 1: what a parked helicopter has round it and a flying one leaves behind: wheel chocks at the
  // skids and a tie-down strap on each side.
  GameObject& parked = s.CreateObject("Parked", &heli);
  for (int side = -1; side <= 1; side += 2) {
    for (double z : {1.6, -1.0})
      Shape(s, "Chock", PrimitiveMesh::Box, parked, {1.05 * side, 0.08, z}, {0.3, 0.16, 0.22}, Color::Rgb(230, 190, 30));
    Shape(s, "Strap", PrimitiveMesh::Box, parked, {1.25 * side, 0.3, 0.3}, {0.04, 0.6, 0.06}, Color::Rgb(230, 120, 20),
          {0, 0, 25.0 * side});
  }

  // 2: the fuselage. A boxy police cabin with a bubble of glass at the nose, white below and blue
  // above, an orange slash down each flank, a beacon bar on the roof and a searchlight under the nose.
  GameObject& fuselage = s.CreateObject("Fuselage", &heli);
  Shape(s, "Cabin", PrimitiveMesh::Box, fuselage, {0, 1.75, 0.2}, {2.0, 1.1, 3.0}, kPoliceBlue);
  Shape(s, "Belly", PrimitiveMesh::Box, fuselage, {0, 0.98, 0.3}, {1.96, 0.5, 3.2}, kBelly);
  Shape(s, "Nose", PrimitiveMesh::Sphere, fuselage, {0, 1.5, 1.75}, {1.96, 1.5, 1.7}, kHeliGlass);
  Shape(s, "Chin", PrimitiveMesh::Sphere, fuselage, {0, 1.0, 1.7}, {1.7, 0.6, 1.4}, kBelly);
  Shape(s, "Engine", PrimitiveMesh::Box, fuselage, {0, 2.5, -0.3}, {1.2, 0.45, 2.0}, kPoliceBlue);
  Shape(s, "Intake", PrimitiveMesh::Box, fuselage, {0, 2.55, 0.75}, {0.9, 0.3, 0.2}, kRubber);
  for (int side = -1; side <= 1; side += 2) {
    Shape(s, side < 0 ? "WindowL" : "WindowR", PrimitiveMesh::Box, fuselage, {1.02 * side, 1.85, 0.55},
          {0.03, 0.55, 1.2}, kHeliGlass);
    Shape(s, side < 0 ? "SlashL" : "SlashR", PrimitiveMesh::Box, fuselage, {1.04 * side, 1.35, -0.5},
          {0.04, 0.3, 2.0}, kSlash, {-22, 0, 0});
    Shape(s, side < 0 ? "DoorL" : "DoorR", PrimitiveMesh::Box, fuselage, {1.03 * side, 1.55, -0.05},
          {0.03, 1.3, 0.05}, kRubber);
  }
  EntryCollider(s, "DoorColliderHeli", fuselage, {-0.85, 1.2, 0.5}, {0.2, 1.2, 1.4});
  GameObject& boom =
      Shape(s, "TailBoom", PrimitiveMesh::Box, fuselage, {0, 1.95, -3.4}, {0.5, 0.5, 4.4}, kPoliceBlue);
  boom.AddComponent<BoxCollider>();
  Shape(s, "BoomStripe", PrimitiveMesh::Box, fuselage, {0, 1.95, -3.0}, {0.54, 0.14, 2.6}, kSlash);
  Shape(s, "Stabiliser", PrimitiveMesh::Box, fuselage, {0, 1.95, -4.9}, {1.8, 0.06, 0.45}, kPoliceBlue);
  Shape(s, "Fin", PrimitiveMesh::Box, fuselage, {0, 2.55, -5.5}, {0.1, 1.3, 0.7}, kPoliceBlue, {-12, 0, 0});
  Shape(s, "FinTip", PrimitiveMesh::Box, fuselage, {0, 3.15, -5.64}, {0.12, 0.2, 0.72}, kSlash, {-12, 0, 0});
  Lamp(s, "BeaconRed", fuselage, {-0.3, 2.32, 1.2}, {0.5, 0.12, 0.2}, kBeaconRed);
  Lamp(s, "BeaconBlue", fuselage, {0.3, 2.32, 1.2}, {0.5, 0.12, 0.2}, kBeaconBlue);
  Shape(s, "Searchlight", PrimitiveMesh::Cylinder, fuselage, {0.55, 0.72, 1.6}, {0.3, 0.1, 0.3}, kSteel,
        {70, 0, 0});

  // 3, 4: the rotors. Three long blades on the main hub; a two-bladed tail rotor on the left of the fin.
  GameObject& mainRotor = Empty(s, "MainRotor", heli, {0, 2.95, -0.1});
  Shape(s, "Mast", PrimitiveMesh::Cylinder, mainRotor, {0, -0.1, 0}, {0.22, 0.15, 0.22}, kSteel);
  Shape(s, "Hub", PrimitiveMesh::Cylinder, mainRotor, {0, 0.06, 0}, {0.5, 0.08, 0.5}, kSteel);
  for (int i = 0; i < 3; ++i) {
    const double a = i * 120.0;
    const double r = a * kDeg2Rad;
    Shape(s, fmt::format("Blade{}", i).c_str(), PrimitiveMesh::Box, mainRotor,
          {std::sin(r) * 2.75, 0.1, std::cos(r) * 2.75}, {0.32, 0.05, 5.2}, kRubber, {0, a, 0});
  }
  GameObject& tailRotor = Empty(s, "TailRotor", heli, {-0.16, 2.5, -5.55});
  Shape(s, "TailHub", PrimitiveMesh::Cylinder, tailRotor, {0, 0, 0}, {0.2, 0.06, 0.2}, kSteel, {0, 0, 90});
  Shape(s, "TailBladeA", PrimitiveMesh::Box, tailRotor, {-0.05, 0, 0}, {0.04, 1.7, 0.18}, kRubber);
  Shape(s, "TailBladeB", PrimitiveMesh::Box, tailRotor, {-0.05, 0, 0}, {0.04, 0.18, 1.7}, kRubber);

  // 5: the skids it stands on, their undersides on the ground.
  GameObject& skids = s.CreateObject("Skids", &heli);
  for (int side = -1; side <= 1; side += 2) {
    GameObject& skid = Shape(s, side < 0 ? "SkidL" : "SkidR", PrimitiveMesh::Box, skids,
                             {1.05 * side, 0.06, 0.3}, {0.12, 0.12, 3.6}, kSteel);
    skid.AddComponent<BoxCollider>();
    Shape(s, side < 0 ? "SkidTipL" : "SkidTipR", PrimitiveMesh::Box, skids, {1.05 * side, 0.16, 2.15},
          {0.12, 0.12, 0.3}, kSteel, {-35, 0, 0});
    for (double z : {1.2, -0.7})
      Shape(s, "Strut", PrimitiveMesh::Box, skids, {0.92 * side, 0.42, z}, {0.1, 0.65, 0.1}, kSteel,
            {0, 0, 18.0 * side});
  }
  for (double z : {1.2, -0.7})
    Shape(s, "CrossTube", PrimitiveMesh::Box, skids, {0, 0.72, z}, {1.7, 0.08, 0.08}, kSteel);

  Empty(s, "Seat", heli, {-0.45, 1.3, 1.1});      // 6
  Empty(s, "ExitPoint", heli, {-2.4, 0.0, 0.6});  // 7
  // 8: the nose launcher's muzzle, clear ahead of the glass, with a rocket pod slung under the chin.
  GameObject& muzzle = Empty(s, "RocketPoint", heli, {0, 0.8, 3.3});
  Shape(s, "RocketPod", PrimitiveMesh::Cylinder, fuselage, {0, 0.72, 2.3}, {0.22, 0.5, 0.22}, kSteel, {90, 0, 0});
  auto& launcher = heli.AddComponent<::lw::game_a::HeliRocketLauncher>();
  launcher.spawnPoint = &muzzle.transform();

  HelicopterController& flight = heli.AddComponent<HelicopterController>();
  flight.mainRotor = &mainRotor.transform();
  flight.tailRotor = &tailRotor.transform();
  flight.maxHorizontalSpeed = 22;
  flight.SetEnabled(false);  // off until boarded: the rotors stand still
  return heli;
}

}  // namespace lw::content
