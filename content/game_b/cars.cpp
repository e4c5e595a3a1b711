/*
 * Builds drivable vehicles out of plain scene objects: a root with a rigid body, a box hull and a
 * status component, child groups hung on it in a fixed order, and a controller that is handed
 * pointers to the wheels, lights, particles and sounds. The cars take their proportions from one
 * table row per body, so shell, lamps, door and seat move together when a number there changes;
 * the motorbike uses literal measures. Small makers create one object or component each and return
 * a reference for the builders to wire up. Boarding parts come last, since they need the finished
 * sizes, and a driver can be seated once the seat anchor exists.
 */
#include "content/game_b/cars.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/car_components.h"
#include "game_b/vehicles/vehicle_control.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"

#include <algorithm>

namespace lw::content {

using game_b::HitGround;
using game_b::PELMO_AIVehicle;
using game_b::PELMO_BikeControl;
using game_b::PELMO_VehicleControl;
using game_b::VehicleStatus;

namespace {

constexpr Color kTyre = Color::Rgb(28, 28, 30);
constexpr Color kRim = Color::Rgb(170, 172, 178);
constexpr Color kGlass = Color::Rgb(70, 96, 120);
constexpr Color kTrim = Color::Rgb(40, 40, 44);
constexpr Color kRed = Color::Rgb(220, 30, 24);
constexpr Color kWhiteLamp = Color::Rgb(250, 246, 230);
constexpr Color kSmoke = Color::Rgb(210, 210, 214);
constexpr Color kDust = Color::Rgb(170, 140, 100);
// The lamps run up to intensity 8: dim colours keep that a glow, not a floodlight.
constexpr Color kBrakeGlow = Color::Rgb(60, 4, 2);
constexpr Color kReverseGlow = Color::Rgb(50, 50, 46);
constexpr Color kFlame = Color::Rgb(255, 150, 40);

// Measures in metres and kilograms. cabinOffset is the cabin's centre along z from the root,
// positive towards the nose. The rows in ShapeOf fill the fields by position and nine of them are
// doubles, so a swapped pair still compiles: keep both orders in step.
struct CarShape {
  double length, width, bodyHeight, cabinLength, cabinHeight, cabinOffset, wheelBase, track, mass;
  bool openBed;
};

// The hatchback's row, for example, puts a 2.3 long cabin 0.35 behind the middle, so it spans z
// -1.5 to 0.8 on a body that spans -1.95 to 1.95.
CarShape ShapeOf(CarBody b) {
  switch (b) {
    case CarBody::Hatchback: return {3.9, 1.75, 0.7, 2.3, 0.68, -0.35, 2.45, 1.5, 1050, false};
    case CarBody::Saloon: return {4.8, 1.85, 0.62, 2.3, 0.58, -0.1, 2.85, 1.56, 1350, false};
    case CarBody::Pickup: return {5.3, 1.95, 0.9, 1.9, 0.75, 0.75, 3.2, 1.66, 1700, true};
  }
  // Reached for a value outside the enumerators: all measures are zero then, and the bed is
  // closed.
  return {};
}

// `local` is relative to the parent. The child indices listed in the builders come from the order
// of these calls, so a new group belongs after the existing ones.
GameObject& Empty(Scene& s, const char* name, GameObject& parent, const Vec3& local) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(local);
  return o;
}

// The rear lamps pass intensity 0 and are switched off by the builders; the night head lamps pass
// their working intensity and stay on.
Light& PointLight(Scene& s, const char* name, GameObject& parent, const Vec3& local, Color color, double range,
                  double intensity) {
  GameObject& o = Empty(s, name, parent, local);
  Light& l = o.AddComponent<Light>();
  l.type = LightType::Point;
  l.color = color;
  l.range = range;
  l.intensity = intensity;
  return l;
}

// Three kinds of sound come from the two flags: the engine loops and starts by itself, the nitro
// loops but waits to be started, and horn, crash and doors play once on demand. Each source sits
// at its parent's origin, so it moves with the vehicle.
AudioSource& Source(Scene& s, const char* name, GameObject& parent, Sound sound, bool loop, bool playOnEnable,
                    double volume) {
  GameObject& o = Empty(s, name, parent, {0, 0, 0});
  AudioSource& a = o.AddComponent<AudioSource>();
  a.clip = Clip(sound);
  a.loop = loop;
  a.playOnEnable = playOnEnable;
  a.volume = volume;
  a.spatialBlend = 1;
  a.minDistance = 4;
  a.maxDistance = 80;
  return a;
}

// A wheel's smoke (or dust, by the surface's colour) and its skid sound.
GameObject& WheelEffectSlot(Scene& s, GameObject& parent, const Vec3& local) {
  // Particles and skid sound share one object because a controller's Particle entry holds a single
  // object for each wheel.
  GameObject& o = Empty(s, "WheelEffect", parent, local);
  ParticleSystem& p = o.AddComponent<ParticleSystem>();
  p.emissionRate = 35;  // while skidding; the vehicle switches it
  p.startLifetime = {0.8, 1.4};
  p.startSpeed = {0.4, 1.2};
  p.startSize = {0.35, 0.8};
  p.startColor = kSmoke;
  // Slightly negative, so the puffs drift upwards instead of falling.
  p.gravityModifier = -0.03;
  p.shape = ParticleShape::Sphere;
  p.shapeRadius = 0.25;
  // World space leaves the smoke hanging where the tyre made it while the vehicle drives on.
  p.simulationSpace = ParticleSpace::World;
  // At 35 a second and at most 1.4 seconds of life, about 49 particles are alive at once, so this
  // cap does not cut the trail short.
  p.maxParticles = 80;
  AudioSource& a = o.AddComponent<AudioSource>();
  a.clip = Clip(Sound::TyreSkid);
  a.loop = false;
  a.playOnEnable = false;
  a.volume = 0.2;
  a.spatialBlend = 1;
  return o;
}

// Built unlit: with an emission rate of 0 no flame shows until the rate is raised.
ParticleSystem& Flame(Scene& s, GameObject& parent, const Vec3& local) {
  GameObject& o = Empty(s, "BoostFlame", parent, local);
  o.transform().SetLocalEulerAngles({0, 180, 0});  // out of the back
  ParticleSystem& p = o.AddComponent<ParticleSystem>();
  p.emissionRate = 0;
  p.startLifetime = {0.12, 0.22};
  p.startSpeed = {5, 8};
  p.startSize = {0.25, 0.45};
  p.startColor = kFlame;
  p.shape = ParticleShape::Cone;
  p.shapeRadius = 0.05;
  p.coneAngle = 8;
  // Local space, unlike the wheel smoke, keeps the flame attached to the exhaust at speed.
  p.simulationSpace = ParticleSpace::Local;
  p.maxParticles = 40;
  return p;
}

// "street" is the tag the city gives its pavements and its ground slab. Both entries share one
// skid clip and differ in name and particle colour.
std::vector<HitGround> Surfaces() {
  const AudioClipPtr skid = Clip(Sound::TyreSkid);
  return {{"street", true, skid, nullptr, kSmoke}, {"Ground", true, skid, nullptr, kDust}};
}

// A wheel visual: a pivot the controller turns (spin and steer), the tyre and a rim bar on it.
Transform& WheelVisual(Scene& s, const char* name, GameObject& parent, const Vec3& local, double radius,
                       double width) {
  // The pivot stays unrotated here because its rotation belongs to the controller; the quarter
  // turn that lays the tyre on its side goes on the tyre below it.
  GameObject& pivot = Empty(s, name, parent, local);
  // The cylinder mesh is 2 high before scaling, hence half the width on y: radius 0.4 and width
  // 0.26 give a scale of 0.8, 0.13, 0.8, which is a tyre 0.8 across and 0.26 wide.
  GameObject& tyre =
      MakeShape(s, "Tyre", PrimitiveMesh::Cylinder, {0, 0, 0}, {2 * radius, width / 2, 2 * radius}, kTyre, &pivot);
  tyre.transform().SetLocalEulerAngles({0, 0, 90});
  // The bar is 0.02 wider than the tyre, so it stands out 0.01 on either side; a plain cylinder
  // would not show that it spins.
  MakeShape(s, "Rim", PrimitiveMesh::Box, {0, 0, 0}, {width + 0.02, 0.14, 1.3 * radius}, kRim, &pivot);
  return pivot.transform();
}

// Tuning by body: springs for the weight, the heavier the less punch per kilo.
void CarSettingFor(CarBody kind, PELMO_VehicleControl& vc, double mass) {
  auto& cs = vc.carSetting;
  // Springs and dampers grow with the mass, so light and heavy bodies sag about alike: 33600 and
  // 2730 for the 1050 kg hatchback, 54400 and 4420 for the 1700 kg pick-up. A new mass in the
  // table needs no change here.
  cs.springs = mass * 32;
  cs.dampers = mass * 2.6;
  // Power rises more slowly than mass: 30 for 1050 kg is 0.029 a kilo, 34 for 1350 kg is 0.025,
  // and 40 for 1700 kg is 0.024.
  cs.carPower = kind == CarBody::Pickup ? 40 : kind == CarBody::Saloon ? 34 : 30;
  cs.shiftPower = cs.carPower * 1.6;
  cs.brakePower = 2500;
  cs.stiffness = 2;
  cs.maxSteerAngle = 30;
}

void AddAIVehicle(GameObject& root, VehicleStatus status) {
  PELMO_AIVehicle& ai = root.AddComponent<PELMO_AIVehicle>();
  ai.vehicleStatus = status;
}

// ---- what the boarding needs ----

// The figures' hips stand this high above their feet: a seat anchor sits that far below the
// seat, so a character placed on it sits on the cushion.
constexpr double kHipHeight = 0.95;

// A place the character stands or sits at, facing `yaw` degrees about the vehicle's up axis.
Transform& Anchor(Scene& s, const char* name, GameObject& parent, const Vec3& local, double yaw) {
  GameObject& o = Empty(s, name, parent, local);
  o.transform().SetLocalEulerAngles({0, yaw, 0});
  return o.transform();
}

// The door anchor, facing the vehicle from its left, in a trigger volume the boarding looks for.
Transform& HandleTrigger(Scene& s, GameObject& vehicle, const Vec3& local, const Vec3& size) {
  // A yaw of 90 turns the anchor's forward onto the vehicle's right, so a character standing there
  // faces the door. It also turns the box: size.x runs along the vehicle and size.z across it.
  Transform& t = Anchor(s, "HandleTrigger", vehicle, local, 90);
  GameObject& o = t.gameObject();
  o.SetTag("HandleTrigger");
  o.SetLayer(kIgnoreRaycastLayer);  // a trigger: cameras and probes look through it
  BoxCollider& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  // Raises the box by half its height so that it stands on the anchor, which the builders put at
  // ground level.
  box.center = {0, size.y / 2, 0};
  return t;
}

// A fixed camera view looking ahead, tipped down by `pitch` degrees.
Transform& View(Scene& s, const char* name, GameObject& parent, const Vec3& local, double pitch) {
  GameObject& o = Empty(s, name, parent, local);
  o.transform().SetLocalEulerAngles({pitch, 0, 0});
  return o.transform();
}

// Parks `npc` under a holder standing on the seat anchor, so that the components' keeping the
// driver on the seat leaves the figure exactly where it was built.
void HoldDriverOnSeat(Scene& s, GameObject& vehicle, GameObject& npc, Ref<Transform>& driver, const Transform& seat) {
  // The holder copies the seat's world pose at this moment, so the vehicle must already be placed
  // and its seat anchor set.
  GameObject& holder = s.CreateObject("Driver", &vehicle);
  holder.transform().SetPositionAndRotation(seat.position(), seat.rotation());
  // Keeps the figure's world pose through the change of parent.
  npc.SetParent(&holder, true);
  // The component is given the holder, not the figure. The motorbike's rider is built 1.03 above
  // its seat anchor; placing the figure itself on the anchor would drop it by that much, whereas
  // the holder is there already.
  driver = &holder.transform();
}

// The driver's door on the left, hinged at its front edge; the door anchor beside it; the seat
// behind the steering wheel; a bonnet and a cockpit view.
void AddCarBoarding(Scene& s, GameObject& car, const CarShape& c, double bodyBottom, double ride,
                    PELMO_VehicleControl& vc, GameObject& sounds, const VehicleLook& look) {
  auto& parts = car.AddComponent<game_b::PELMO_CarComponents>();
  // The hinge sits just behind the cabin's front edge: for the hatchback -0.35 + 1.15 - 0.05 =
  // 0.75.
  const double hingeZ = c.cabinOffset + c.cabinLength / 2 - 0.05;
  // All three bodies get the full 1.15; the other limit takes over for cabins shorter than 1.35,
  // so that the door does not outrun the cabin.
  const double doorLength = std::min(1.15, c.cabinLength - 0.2);
  // Half the panel's 0.05 thickness outside the body, so the panel's inner face lies on the car's
  // side.
  const double side = -c.width / 2 - 0.025;
  // The object's origin is the hinge line and its parts extend backwards from it, so turning this
  // one transform about y swings the whole door.
  GameObject& door = Empty(s, "Door", car, {side, 0, hingeZ});
  const double bodyMid = bodyBottom + c.bodyHeight / 2;
  const double cabinY = bodyBottom + c.bodyHeight + c.cabinHeight / 2;
  MakeShape(s, "Panel", PrimitiveMesh::Box, {0, bodyMid, -doorLength / 2}, {0.05, c.bodyHeight - 0.06, doorLength},
            Color{look.paint.r * 0.85f, look.paint.g * 0.85f, look.paint.b * 0.85f, 1}, &door);
  MakeShape(s, "Pane", PrimitiveMesh::Box, {0, cabinY, -doorLength / 2}, {0.04, c.cabinHeight - 0.2, doorLength - 0.15},
            kGlass, &door);
  MakeShape(s, "Handle", PrimitiveMesh::Box, {-0.03, bodyMid + c.bodyHeight * 0.25, -doorLength + 0.2},
            {0.04, 0.05, 0.2}, kTrim, &door);
  parts.door = &door.transform();
  // Level with the middle of the door and, through -ride, on the ground. With 1.8 across the car,
  // the volume reaches 0.3 into the body and 1.5 out from its side.
  parts.handleTrigger = &HandleTrigger(s, car, {-c.width / 2 - 0.6, -ride, hingeZ - doorLength / 2}, {1.3, 2.0, 1.8});
  // The same sum places the steering wheel mesh in BuildCar; change both together, or the seat,
  // 0.55 behind it, no longer fits the wheel.
  const double wheelZ = c.cabinOffset + c.cabinLength / 2 - 0.45;
  const double seatZ = wheelZ - 0.55;
  // The cushion is at -0.25 + 0.22 = -0.03, so the anchor ends up at -0.98, below the road at
  // -0.78: it marks where the feet of a figure standing upright would be, not the cushion.
  parts.sitPoint = &Anchor(s, "SitPoint", car, {-0.38, bodyBottom + 0.22 - kHipHeight, seatZ}, 0);
  GameObject& views = Empty(s, "Views", car, {0, 0, 0});
  parts.cameraViewSetting.cameraViews = {
      &View(s, "BonnetView", views, {0, bodyBottom + c.bodyHeight + 0.3, c.length / 2 - 0.7}, 4),
      // The driver's eye line, just before the windscreen (the glass is opaque).
      &View(s, "CockpitView", views, {-0.38, cabinY + 0.12, c.cabinOffset + c.cabinLength / 2 + 0.08}, 6)};
  parts.cameraViewSetting.distance = 6.5;
  parts.cameraViewSetting.height = 1.8;
  parts.cameraViewSetting.Angle = 10;
  parts.deathSoundClips = Sounds().deathVoices();
  vc.carSounds.openDoor = &Source(s, "OpenDoor", sounds, Sound::DoorOpen, false, false, 1);
  vc.carSounds.closeDoor = &Source(s, "CloseDoor", sounds, Sound::DoorClose, false, false, 1);
}

}  // namespace

// Call it after BuildCar, which adds the component and the seat. If either is missing, it logs a
// warning and leaves the figure and its parent as they were.
void SeatCarDriver(Scene& s, GameObject& car, GameObject& npc) {
  auto* parts = car.GetComponent<game_b::PELMO_CarComponents>();
  if (!parts || !parts->sitPoint) {
    s.engine().log().Warn("{}: no seat to hold its driver", car.name());
    return;
  }
  HoldDriverOnSeat(s, car, npc, parts->driver, *parts->sitPoint);
}

GameObject& BuildCar(Scene& s, CarBody kind, const Vec3& at, double heading, VehicleStatus status,
                     const VehicleLook& look) {
  const CarShape c = ShapeOf(kind);
  constexpr double kRadius = 0.4, kRide = 0.78;  // root height above the ground at rest
  // Indexed by the enum's value, so the names must stay in the order of CarBody.
  const char* names[] = {"Hatchback", "Saloon", "Pickup"};
  GameObject& car = s.CreateObject(names[static_cast<int>(kind)]);
  car.SetTag("Vehicle");
  car.transform().SetPosition(at + Vec3{0, kRide, 0});
  car.transform().SetEulerAngles({0, heading, 0});
  Rigidbody& rb = car.AddComponent<Rigidbody>();
  rb.mass = c.mass;
  rb.angularDrag = 0.5;
  // Relative to the root, like all heights below: 0.78 - 0.25 leaves the shell 0.53 above the
  // road.
  const double bodyBottom = -0.25;
  BoxCollider& hull = car.AddComponent<BoxCollider>();
  // Covers the body and four fifths of the cabin. For the hatchback that is 0.7 + 0.544 = 1.244
  // high; centring it half of that above bodyBottom keeps its underside level with the shell and
  // clear of the road.
  hull.size = {c.width, c.bodyHeight + c.cabinHeight * 0.8, c.length};
  hull.center = {0, bodyBottom + hull.size.y / 2, 0};
  AddAIVehicle(car, status);

  // 0: the shell.
  GameObject& body = Empty(s, "Body", car, {0, 0, 0});
  const double bodyMid = bodyBottom + c.bodyHeight / 2;
  if (c.openBed) {
    // The bed runs from the back of the cab to the very rear, so the tailgate carries the tail
    // lamps and meets the rear bumper.
    const double cabRear = c.cabinOffset - c.cabinLength / 2;
    // For the pick-up the cab ends at 0.75 - 0.95 = -0.2, so the bed is -0.2 + 2.65 = 2.45 long
    // and stops exactly at the tail, -2.65.
    const double bedLength = cabRear + c.length / 2;
    // The nose reaches back to z 1.35 and the cab base forward to 1.7. This overlap hides the
    // joint; a cab moved back by more than 0.35 would open a gap.
    MakeShape(s, "Nose", PrimitiveMesh::Box, {0, bodyMid, c.length / 2 - 0.65}, {c.width, c.bodyHeight, 1.3}, look.paint, &body);
    MakeShape(s, "CabBase", PrimitiveMesh::Box, {0, bodyMid, c.cabinOffset}, {c.width, c.bodyHeight, c.cabinLength}, look.paint, &body);
    const double bedZ = cabRear - bedLength / 2;
    MakeShape(s, "BedFloor", PrimitiveMesh::Box, {0, bodyBottom + 0.25, bedZ}, {c.width, 0.12, bedLength}, kTrim, &body);
    for (int side = -1; side <= 1; side += 2)
      MakeShape(s, "BedSide", PrimitiveMesh::Box, {side * (c.width / 2 - 0.05), bodyMid + 0.1, bedZ},
                {0.1, c.bodyHeight - 0.2, bedLength}, look.paint, &body);
    MakeShape(s, "Tailgate", PrimitiveMesh::Box, {0, bodyMid + 0.1, bedZ - bedLength / 2 + 0.05},
              {c.width, c.bodyHeight - 0.2, 0.1}, look.paint, &body);
  } else {
    MakeShape(s, "Shell", PrimitiveMesh::Box, {0, bodyMid, 0}, {c.width, c.bodyHeight, c.length}, look.paint, &body);
  }
  const double cabinY = bodyBottom + c.bodyHeight + c.cabinHeight / 2;
  MakeShape(s, "Cabin", PrimitiveMesh::Box, {0, cabinY, c.cabinOffset}, {c.width - 0.14, c.cabinHeight, c.cabinLength},
            look.paint, &body);
  // The glass is 0.04 thick and centred 0.01 beyond the cabin's face, so it shows 0.03 proud of
  // the paint instead of sharing its plane.
  MakeShape(s, "Windscreen", PrimitiveMesh::Box, {0, cabinY, c.cabinOffset + c.cabinLength / 2 + 0.01},
            {c.width - 0.3, c.cabinHeight - 0.14, 0.04}, kGlass, &body);
  MakeShape(s, "RearWindow", PrimitiveMesh::Box, {0, cabinY, c.cabinOffset - c.cabinLength / 2 - 0.01},
            {c.width - 0.3, c.cabinHeight - 0.16, 0.04}, kGlass, &body);
  for (int side = -1; side <= 1; side += 2)
    MakeShape(s, "SideWindows", PrimitiveMesh::Box, {side * (c.width / 2 - 0.06), cabinY, c.cabinOffset},
              {0.03, c.cabinHeight - 0.16, c.cabinLength - 0.3}, kGlass, &body);
  MakeShape(s, "Bumper", PrimitiveMesh::Box, {0, bodyBottom + 0.12, c.length / 2 + 0.04}, {c.width, 0.2, 0.1}, kTrim, &body);
  MakeShape(s, "RearBumper", PrimitiveMesh::Box, {0, bodyBottom + 0.12, -c.length / 2 - 0.04}, {c.width, 0.2, 0.1}, kTrim, &body);
  GameObject& wheelInside = MakeShape(s, "SteeringWheel", PrimitiveMesh::Cylinder,
                                      {-0.38, cabinY - 0.1, c.cabinOffset + c.cabinLength / 2 - 0.45},
                                      {0.36, 0.02, 0.36}, kTrim, &body);
  wheelInside.transform().SetLocalEulerAngles({70, 0, 0});

  // 1: the wheel visuals.
  GameObject& wheelsRoot = Empty(s, "Wheels", car, {0, 0, 0});
  // Works out at -0.35, which puts the bottom of the tyre 0.03 above the ground when the car is
  // placed.
  const double wy = kRadius - kRide + 0.03;
  const double hx = c.track / 2, hz = c.wheelBase / 2;
  PELMO_VehicleControl& vc = car.AddComponent<PELMO_VehicleControl>();
  auto& cw = vc.carWheels.wheels;
  cw.frontRight = &WheelVisual(s, "FR", wheelsRoot, {hx, wy, hz}, kRadius, 0.26);
  cw.frontLeft = &WheelVisual(s, "FL", wheelsRoot, {-hx, wy, hz}, kRadius, 0.26);
  cw.backRight = &WheelVisual(s, "BR", wheelsRoot, {hx, wy, -hz}, kRadius, 0.26);
  cw.backLeft = &WheelVisual(s, "BL", wheelsRoot, {-hx, wy, -hz}, kRadius, 0.26);
  // Together these two lines give the hatchback front drive, the pick-up rear drive and the saloon
  // both.
  cw.frontWheelDrive = kind != CarBody::Pickup;
  cw.backWheelDrive = kind != CarBody::Hatchback;
  // The same radius as the visuals, so the tyre that is seen and the wheel that is simulated
  // agree.
  vc.carWheels.setting.Radius = kRadius;
  vc.carWheels.setting.Weight = 60;
  vc.carWheels.setting.Distance = 0.2;

  // 2: the lights: the rear lamps' glass and their point lights, the head lamps.
  GameObject& lights = Empty(s, "Lights", car, {0, 0, 0});
  const double lampY = bodyBottom + c.bodyHeight - 0.15, rearZ = -c.length / 2 - 0.02;
  for (int side = -1; side <= 1; side += 2) {
    const double x = side * (c.width / 2 - 0.22);
    MakeShape(s, "TailLamp", PrimitiveMesh::Box, {x, lampY, rearZ}, {0.32, 0.14, 0.04}, kRed, &lights);
    MakeShape(s, "HeadLamp", PrimitiveMesh::Box, {x, lampY, c.length / 2 + 0.02}, {0.34, 0.14, 0.04}, kWhiteLamp, &lights);
    vc.carLights.brakeLights.push_back(&PointLight(s, "BrakeLight", lights, {x, lampY, rearZ - 0.6}, kBrakeGlow, 2.2, 0));
    vc.carLights.reverseLights.push_back(
        &PointLight(s, "ReverseLight", lights, {x * 0.5, lampY - 0.1, rearZ - 0.6}, kReverseGlow, 2.5, 0));
    // Not added to carLights, so the controller has no pointer to it through that list.
    if (look.night) PointLight(s, "HeadLight", lights, {x, lampY, c.length / 2 + 1.5}, kWhiteLamp, 14, 2.5);
  }
  for (auto& l : vc.carLights.brakeLights) l->SetEnabled(false);
  for (auto& l : vc.carLights.reverseLights) l->SetEnabled(false);

  // 3: the wheel effects and the boost flames.
  GameObject& effects = Empty(s, "Effects", car, {0, 0, 0});
  // Same order as the wheels: FR, FL, BR, BL. Each slot lies 0.1 above the bottom of its tyre.
  const Vec3 contact[4] = {{hx, wy - kRadius + 0.1, hz}, {-hx, wy - kRadius + 0.1, hz}, {hx, wy - kRadius + 0.1, -hz},
                           {-hx, wy - kRadius + 0.1, -hz}};
  for (int i = 0; i < 4; ++i) vc.Particle[i] = &WheelEffectSlot(s, effects, contact[i]);
  // This is the parent of the wheel slots and of both flames, so switching the whole object off
  // would hide the flames too.
  vc.carParticles.brakeParticles = &effects;
  vc.carParticles.shiftParticle1 = &Flame(s, effects, {0.35, bodyBottom + 0.1, -c.length / 2 - 0.1});
  vc.carParticles.shiftParticle2 = &Flame(s, effects, {-0.35, bodyBottom + 0.1, -c.length / 2 - 0.1});

  // 4: the sounds.
  GameObject& sounds = Empty(s, "Sounds", car, {0, 0, 0});
  vc.carSounds.IdleEngine = &Source(s, "Engine", sounds, Sound::CarEngine, true, true, 0.5);
  // Silent at volume 0 even once it plays, until the volume is raised.
  vc.carSounds.nitro = &Source(s, "Nitro", sounds, Sound::Nitro, true, false, 0);
  vc.carSounds.crash = &Source(s, "Crash", sounds, Sound::Crash, false, false, 1);
  vc.carSounds.horn = &Source(s, "Horn", sounds, Sound::Horn, false, false, 1);

  CarSettingFor(kind, vc, c.mass);
  vc.carSetting.carSteer = &wheelInside.transform();
  vc.carSetting.hitGround = Surfaces();
  // 5 "Door", 6 "HandleTrigger", 7 "SitPoint", 8 "Views".
  AddCarBoarding(s, car, c, bodyBottom, kRide, vc, sounds, look);
  return car;
}

// Follows the same plan as BuildCar, except that two axles carry the wheels and the parts that
// lean sit under one transform. Lights, effects and views hang on the root and stay upright.
GameObject& BuildMotorbike(Scene& s, const Vec3& at, double heading, VehicleStatus status, const VehicleLook& look) {
  constexpr double kRadius = 0.33, kRide = 0.62;
  GameObject& bike = s.CreateObject("Motorbike");
  bike.SetTag("Vehicle");
  bike.transform().SetPosition(at + Vec3{0, kRide, 0});
  bike.transform().SetEulerAngles({0, heading, 0});
  Rigidbody& rb = bike.AddComponent<Rigidbody>();
  rb.mass = 260;
  // Twenty times the cars' value, which damps the rotation of this light, narrow body.
  rb.angularDrag = 10;
  BoxCollider& frame = bike.AddComponent<BoxCollider>();
  frame.size = {0.5, 0.7, 1.9};
  frame.center = {0, 0.15, 0};
  AddAIVehicle(bike, status);
  PELMO_BikeControl& bc = bike.AddComponent<PELMO_BikeControl>();

  // 0: the leaning body: tank, seat, forks and handlebar, and the rider.
  GameObject& main = Empty(s, "MainBody", bike, {0, 0, 0});
  MakeShape(s, "Tank", PrimitiveMesh::Box, {0, 0.3, 0.25}, {0.42, 0.3, 0.7}, look.paint, &main);
  MakeShape(s, "Seat", PrimitiveMesh::Box, {0, 0.3, -0.4}, {0.36, 0.14, 0.7}, kTrim, &main);
  MakeShape(s, "Engine", PrimitiveMesh::Box, {0, 0.0, 0.05}, {0.36, 0.34, 0.55}, kRim, &main);
  MakeShape(s, "Tail", PrimitiveMesh::Box, {0, 0.35, -0.85}, {0.3, 0.16, 0.35}, look.paint, &main);
  // Fork and head lamp glass hang on the bar, so they turn with the steering as well as leaning
  // with the body.
  GameObject& bar = Empty(s, "Handlebar", main, {0, 0.55, 0.62});
  MakeShape(s, "Bar", PrimitiveMesh::Box, {0, 0, 0}, {0.75, 0.05, 0.05}, kTrim, &bar);
  MakeShape(s, "Fork", PrimitiveMesh::Box, {0, -0.4, 0.12}, {0.08, 0.8, 0.08}, kRim, &bar);
  MakeShape(s, "HeadLampGlass", PrimitiveMesh::Sphere, {0, -0.1, 0.12}, {0.2, 0.2, 0.1}, kWhiteLamp, &bar);
  GameObject& rider = Empty(s, "Rider", main, {0, 0.45, -0.3});
  // Parked, nobody sits on it.
  rider.SetActive(status == VehicleStatus::AI || status == VehicleStatus::Player);
  MakeShape(s, "Legs", PrimitiveMesh::Box, {0, 0, 0.15}, {0.5, 0.22, 0.5}, Color::Rgb(40, 48, 70), &rider);
  GameObject& torso = MakeShape(s, "Torso", PrimitiveMesh::Box, {0, 0.4, 0.2}, {0.44, 0.62, 0.26}, Color::Rgb(60, 60, 66), &rider);
  torso.transform().SetLocalEulerAngles({25, 0, 0});
  MakeShape(s, "Helmet", PrimitiveMesh::Sphere, {0, 0.86, 0.38}, {0.3, 0.3, 0.32}, look.paint, &rider);
  bc.bikeSetting.MainBody = &main.transform();
  bc.bikeSetting.bikeSteer = &bar.transform();

  // 1, 2: the axles with their wheels.
  const double wy = kRadius - kRide + 0.03;
  GameObject& axleF = Empty(s, "AxleFront", bike, {0, wy, 0.72});
  GameObject& axleB = Empty(s, "AxleBack", bike, {0, wy, -0.72});
  bc.bikeWheels.wheels.AxleFront = &axleF.transform();
  bc.bikeWheels.wheels.AxleBack = &axleB.transform();
  bc.bikeWheels.wheels.wheelFront = &WheelVisual(s, "WheelFront", axleF, {0, 0, 0}, kRadius, 0.14);
  // The rim bar makes this wheel 0.2 wide, reaching 0.1 to each side, and the swing arms' inner
  // faces are at 0.11: a wider tyre needs the arms moved out.
  bc.bikeWheels.wheels.wheelBack = &WheelVisual(s, "WheelBack", axleB, {0, 0, 0}, kRadius, 0.18);
  // The swing arm, either side of the rear tyre from its hub to under the engine; it rides with
  // the axle, so the rear wheel never hangs apart from the frame.
  for (int side = -1; side <= 1; side += 2)
    MakeShape(s, "SwingArm", PrimitiveMesh::Box, {side * 0.13, 0.03, 0.3}, {0.04, 0.07, 0.64}, kTrim, &axleB);
  bc.bikeWheels.setting.Radius = kRadius;
  bc.bikeWheels.setting.Weight = 30;
  bc.bikeWheels.setting.Distance = 0.2;

  // 3: the lights.
  GameObject& lights = Empty(s, "Lights", bike, {0, 0, 0});
  MakeShape(s, "TailLamp", PrimitiveMesh::Box, {0, 0.38, -1.03}, {0.16, 0.08, 0.03}, kRed, &lights);
  Light& brakeLight = PointLight(s, "BrakeLight", lights, {0, 0.38, -1.4}, kBrakeGlow, 1.8, 0);
  brakeLight.SetEnabled(false);
  bc.bikeLights.brakeLights.push_back(&brakeLight);
  if (look.night) PointLight(s, "HeadLight", lights, {0, 0.45, 2.0}, kWhiteLamp, 12, 2);

  // 4: the wheel effects.
  GameObject& effects = Empty(s, "Effects", bike, {0, 0, 0});
  // Front wheel first, then back, 0.1 above the bottom of each tyre.
  bc.Particle[0] = &WheelEffectSlot(s, effects, {0, wy - kRadius + 0.1, 0.72});
  bc.Particle[1] = &WheelEffectSlot(s, effects, {0, wy - kRadius + 0.1, -0.72});
  bc.bikeParticles.brakeParticles = &effects;

  // 5: the sounds.
  GameObject& sounds = Empty(s, "Sounds", bike, {0, 0, 0});
  bc.bikeSounds.IdleEngine = &Source(s, "Engine", sounds, Sound::BikeEngine, true, true, 0.5);
  bc.bikeSounds.nitro = &Source(s, "Nitro", sounds, Sound::Nitro, true, false, 0);
  bc.bikeSounds.crash = &Source(s, "Crash", sounds, Sound::Crash, false, false, 1);
  bc.bikeSounds.horn = &Source(s, "Horn", sounds, Sound::Horn, false, false, 1);

  auto& bs = bc.bikeSetting;
  // Fixed numbers, as the mass is fixed at 260: about 35 of spring and 3.5 of damper a kilo, near
  // the cars' 32 and 2.6. Change them along with the mass.
  bs.springs = 9000;
  bs.dampers = 900;
  bs.bikePower = 14;
  bs.shiftPower = 22;
  bs.brakePower = 900;
  bs.hitGround = Surfaces();

  // 6 "HandleTrigger", 7 "Views"; the seat rides (and leans) with the body; the traffic's rider
  // is its driver, thrown off when the player takes the motorbike.
  auto& parts = bike.AddComponent<game_b::PELMO_BikeComponents>();
  parts.handleTrigger = &HandleTrigger(s, bike, {-0.85, -kRide, -0.2}, {1.1, 2.0, 1.6});
  // 0.37 is the top of the "Seat" box, 0.3 plus half of 0.14. Moving or thickening that box means
  // changing this number too.
  parts.sitPoint = &Anchor(s, "SitPoint", main, {0, 0.37 - kHipHeight, -0.35}, 0);
  GameObject& views = Empty(s, "Views", bike, {0, 0, 0});
  parts.cameraViewSetting.cameraViews = {&View(s, "BonnetView", views, {0, 0.95, 0.55}, 6),
                                         &View(s, "CockpitView", views, {0, 1.35, -0.15}, 8)};
  parts.cameraViewSetting.distance = 4.5;
  parts.cameraViewSetting.height = 1.4;
  parts.cameraViewSetting.Angle = 10;
  parts.deathSoundClips = Sounds().deathVoices();
  // Needs sitPoint, set above. The holder goes under the leaning body, so the rider leans with it;
  // for VehicleStatus::Player the rider is visible but is not registered as the driver here.
  if (status == VehicleStatus::AI) HoldDriverOnSeat(s, main, rider, parts.driver, *parts.sitPoint);
  return bike;
}

}  // namespace lw::content
