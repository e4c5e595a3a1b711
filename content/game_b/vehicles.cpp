#include "content/game_b/vehicles.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/game_b/fight.h"
#include "game_b/flow/camera_smooth_follow.h"
#include "game_b/vehicles/vehicle_props.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"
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
// Tints the tread texture's bright bars to a dark olive and its gaps to near black.
constexpr Color kTread = Color::Rgb(90, 100, 255);
// Per frame and squared unit of speed: at the top speed of 9 the tread runs about 5 bars a frame.
constexpr double kBeltScroll = 0.0012;

constexpr Color kHeliBody = Color::Rgb(40, 52, 70);
constexpr Color kHeliStripe = Color::Rgb(236, 180, 40);
constexpr Color kGlass = Color::Rgb(120, 170, 200);

GameObject& Empty(Scene& s, const char* name, GameObject& parent, const Vec3& local) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(local);
  return o;
}

// The tank's belts follow its throttle: forward scrolls them one way, back the other, and they
// keep the last way chosen while the throttle rests (as the belt's own rule wants).
class TrackDrive final : public Behaviour {
  LW_BEHAVIOUR(TrackDrive)
 public:
  Ref<CarController> drive;
  std::vector<Ref<game_b::PELMO_CraneChainMovement>> belts;
  void OnFrame() override {
    const CarController* d = drive.get();
    if (!d) return;
    const double t = d->throttle();
    const int way = t > kDeadZone ? 1 : t < -kDeadZone ? -1 : 0;
    if (way == 0 || way == last_) return;
    last_ = way;
    for (const auto& b : belts) {
      if (game_b::PELMO_CraneChainMovement* belt = b.get()) way > 0 ? belt->AccelatorUp() : belt->AccelatorDown();
    }
  }
  static void Describe(ClassBuilder<TrackDrive>& c) { c.Field("drive", &TrackDrive::drive).Field("belts", &TrackDrive::belts); }

 private:
  static constexpr double kDeadZone = 0.05;
  int last_ = 0;
};

// In the simple mode a key holds a virtual button while its object shows (the tank's fire key
// while the tank's controls are up, so that the key fires nothing on foot).
class KeyHoldsButton final : public Behaviour {
  LW_BEHAVIOUR(KeyHoldsButton)
 public:
  std::string key;
  std::string button;
  void OnFrame() override {
    VirtualButtons* vb = VirtualButtonsOf(engine());
    const Input* in = InputOf(engine());
    if (!vb || !in) return;
    const bool want = vb->scheme() == ControlScheme::Simple && in->GetKey(key);
    if (want != holding_) {
      holding_ = want;
      want ? vb->Press(button) : vb->Release(button);
    }
  }
  void OnDisable() override {
    if (!holding_) return;
    holding_ = false;
    if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Release(button);
  }
  static void Describe(ClassBuilder<KeyHoldsButton>& c) {
    c.Field("key", &KeyHoldsButton::key).Field("button", &KeyHoldsButton::button);
  }

 private:
  bool holding_ = false;
};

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
  GameObject& trackL = MakeShape(s, "TrackL", PrimitiveMesh::Box, {-1.6, -0.1, 0}, {0.6, 0.9, 6.8}, kTread, &tank);
  GameObject& trackR = MakeShape(s, "TrackR", PrimitiveMesh::Box, {1.6, -0.1, 0}, {0.6, 0.9, 6.8}, kTread, &tank);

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

  // The belts: tread bars that run along the tracks with the tank's speed.
  auto& tracks = tank.AddComponent<TrackDrive>();
  tracks.drive = &drive;
  for (GameObject* track : {&trackL, &trackR}) {
    MeshRenderer* mesh = track->GetComponent<MeshRenderer>();
    if (!mesh) continue;
    mesh->material.texture = "stripes";
    auto& belt = track->AddComponent<game_b::PELMO_CraneChainMovement>();
    belt.beltMesh = mesh;
    belt.textureChangeSpeed = kBeltScroll;
    tracks.belts.emplace_back(&belt);
  }
  // The cannon: a missile from the muzzle, with its launch sound from the tank. The mission manager
  // switches it on while the player sits in the tank.
  GameObject& muzzle = Empty(s, "Muzzle", gun, {0, 1.7, 0});
  muzzle.transform().SetLocalEulerAngles({-90, 0, 0});  // the gun's cylinder runs along its own y
  auto& cannon = tank.AddComponent<game_b::PELMO_TankFireController>();
  cannon.bulletSpawnPoint = &muzzle.transform();
  cannon.weaponAmmo = MissilePrefab();
  AudioSource& bang = tank.AddComponent<AudioSource>();
  bang.clip = Clip(Sound::BazookaLaunch);  // the launch; the missile bursts on its own
  bang.playOnEnable = false;
  bang.spatialBlend = 1;
  bang.minDistance = 6;
  bang.maxDistance = 250;
  cannon.SetEnabled(false);
  return tank;
}

void AddTankFireKey(GameObject& tankControls) {
  auto& key = tankControls.AddComponent<KeyHoldsButton>();
  key.key = kTankFireKey;
  key.button = game_b::PELMO_TankFireController::kFireButton;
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
