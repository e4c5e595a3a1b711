/*
 * Prepares a scene's vehicles for boarding and wires up everything the boarding behaviour needs.
 * BuildKavoBoarding takes vehicles, a camera and a HUD that already exist, adds sounds, missiles
 * and camera followers, makes the player's double, the buttons and the control sets, and finally
 * hands them all to one KAVO_CarEnterAnimation. Two small behaviours work alongside it:
 * KavoVehicleKeys turns keyboard keys into presses of the on-screen buttons, and KavoTankInHarbour
 * blasts the player when the tank being driven sinks too low. What boarding shows later starts
 * hidden or disabled here.
 */
#include "content/game_a/boarding.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/game_a/vehicles.h"
#include "content/game_a/weapons.h"
#include "game_a/camera/smooth_follow.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/vehicles/car_enter_animation.h"
#include "game_a/vehicles/heli_rocket_launcher.h"
#include "game_a/vehicles/tank_controller.h"
#include "game_a/vehicles/vehicle_sounds.h"
#include "game_a/world/projectiles.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/packages/smooth_follow.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/camera.h"

#include <algorithm>

namespace lw::content::game_a {

namespace {

using ::lw::game_a::KAVO_CameraSmoothFollow;
using ::lw::game_a::KAVO_CarEnterAnimation;
using ::lw::game_a::KAVO_CarSound;
using ::lw::game_a::KAVO_GameManager1;
using ::lw::game_a::KAVO_TankController;
using ::lw::game_a::KAVO_TankSound;
using ::lw::game_a::KAVO_UIManager;

constexpr int kPlayerMissileLayer = 13;
constexpr double kClimbOutTime = 2.5;
constexpr double kClimbOutSpeed = 0.75;  // sideways out of the door: 1.9 units in 2.5 s

// The double's animations: standing, sitting at the wheel after "CarEnter", climbing out sideways
// by root motion after "ExitCar".
std::shared_ptr<AnimatorController> DoubleController() {
  // Built on the first call and shared by later ones, so a change made through one Animator's
  // controller would show in every user of it.
  static const std::shared_ptr<AnimatorController> made = [] {
    auto c = std::make_shared<AnimatorController>("KavoPlayerDouble");
    c->AddTrigger("CarEnter");
    c->AddTrigger("ExitCar");
    AnimatorLayer& base = c->AddLayer("Base Layer");
    base.defaultState = "Idle";
    base.AddState("Idle", 2, true, PoseId::Idle);
    base.AddState("Sitting", 1, true, PoseId::Sit);
    // The motion has the same value at both ends of the clip, which keeps the sideways speed
    // constant. It is root motion, and BuildDouble leaves that switched off, so the double moves
    // sideways only once applyRootMotion is set.
    base.AddState("ClimbOut", kClimbOutTime, false, PoseId::Crouch).Motion(0, {-kClimbOutSpeed, 0, 0}).Motion(1, {-kClimbOutSpeed, 0, 0});
    // The triggers work from any state, and NoSelf keeps a repeated trigger from restarting the
    // state already playing.
    base.AddAnyStateTransition("Sitting").If("CarEnter").NoSelf().Duration(0.4);
    base.AddAnyStateTransition("ClimbOut").If("ExitCar").NoSelf().Duration(0.2);
    // Needs no trigger: when the climb has played to its end, the double goes back to standing.
    base.AddTransition("ClimbOut", "Idle").ExitTime(1).Duration(0.2);
    return c;
  }();
  return made;
}

// Built hidden and given to the boarding behaviour as its `dumyAnimationMan`. It shares the
// player's colours and body layer, so it can stand in for the player without looking different.
GameObject& BuildDouble(Scene& s) {
  // The same dock worker as the player.
  const FigureLook worker{Color::Rgb(214, 120, 40), Color::Rgb(34, 40, 58), Color::Rgb(205, 150, 110),
                          Color::Rgb(30, 60, 70)};
  GameObject& fig = MakeFigure(s, "PlayerDouble", worker);
  fig.SetLayer(kPlayerBodyLayer);
  Animator& a = fig.AddComponent<Animator>();
  a.controller = DoubleController();
  a.applyRootMotion = false;
  fig.SetActive(false);
  return fig;
}

// The function inside runs for each missile made, so every shot gets its own body, mover and
// sound. The tank and the helicopter's launcher both use this template.
Prefab TankMissile() {
  return Prefab{"TankMissile", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("TankMissile");
                  o.SetLayer(kPlayerMissileLayer);
                  Rigidbody& b = o.AddComponent<Rigidbody>();
                  // Mass and Speed belong together: at 8 kg the same Speed of 240 would give 30
                  // units per second, half of what it gives now.
                  b.mass = 4;
                  b.useGravity = false;
                  o.AddComponent<SphereCollider>().radius = 0.2;
                  auto& m = o.AddComponent<::lw::game_a::KAVO_MissileMover>();
                  m.Lifetime = 5;
                  m.damage = 120;
                  m.Speed = 240;  // 60 units per second on 4 kg
                  m.collisionEffect = ExplosionEffect();
                  GameObject& body = MakeShape(s, "Body", PrimitiveMesh::Cylinder, {0, 0, 0}, {0.16, 0.4, 0.16},
                                               Color::Rgb(90, 96, 80), &o);
                  // A cylinder's long axis is y, so this quarter turn lays it along z, the way the
                  // missile flies. The flame sits at negative z, behind the tail.
                  body.transform().SetLocalEulerAngles({90, 0, 0});
                  GameObject& flame = MakeShape(s, "Flame", PrimitiveMesh::Sphere, {0, 0, -0.5}, {0.16, 0.16, 0.4},
                                                Color::Rgb(255, 160, 60), &o);
                  flame.GetComponent<MeshRenderer>()->material.emissive = true;
                  AudioSource& whoosh = o.AddComponent<AudioSource>();
                  whoosh.clip = Clip(Sound::BazookaLaunch);
                  whoosh.spatialBlend = 1;
                  whoosh.minDistance = 6;
                  whoosh.maxDistance = 200;
                  return o;
                }};
}

// A looping engine on the vehicle's root.
AudioSource& EngineLoop(GameObject& vehicle, double volume) {
  // Starts muted, so a parked vehicle stays silent until its mute flag is cleared. The volume is
  // the caller's choice; the rest is the same for all vehicles.
  AudioSource& a = vehicle.AddComponent<AudioSource>();
  a.clip = Clip(Sound::CarEngine);
  a.loop = true;
  a.volume = volume;
  a.spatialBlend = 1;
  a.minDistance = 5;
  a.maxDistance = 120;
  a.mute = true;
  return a;
}

}  // namespace

// Gives code outside this file the same missile template, which is otherwise private to it.
Prefab KavoTankMissile() { return TankMissile(); }

void KavoTankInHarbour::OnPhysicsStep() {
  if (blown_) return;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  // Only the tank the player is using counts. An empty tank that slides in does nothing and leaves
  // `blown_` unset, so the check still works if the player takes that tank later.
  if (!m || m->activePlayer.get() != &gameObject()) return;
  // Written as a negated "below" so that a height that is not a number also counts as not sunk.
  if (!(transform().position().y < sinkHeight)) return;
  // Set before the blast, so the player is blasted once even though the tank stays below the line
  // on the following steps.
  blown_ = true;
  log().Info("KavoTankInHarbour: the player's tank went into the harbour");
  m->BlastPlayer();
}

// Compares what each key asks for with what this behaviour already holds, so a button gets one
// Press when its key goes down and one Release when it comes up, not one every frame. `held_`
// lists only presses made here, so a button touched on screen without its key is left alone.
void KavoVehicleKeys::OnFrame() {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  const Input* in = engine().GetSubsystem<Input>();
  if (!vb || !in) return;
  const bool simple = vb->scheme() == ControlScheme::Simple;
  for (const auto& [button, key] : keys) {
    // The scheme is part of the condition, so leaving the simple scheme with a key still down
    // releases its button on the next frame.
    const bool want = simple && in->GetKey(key);
    const auto it = std::find(held_.begin(), held_.end(), button);
    const bool holding = it != held_.end();
    if (want && !holding) {
      vb->Press(button);
      held_.push_back(button);
    } else if (!want && holding) {
      vb->Release(button);
      held_.erase(it);
    }
  }
}

// Hiding a control set stops its OnFrame, so a key still down would otherwise leave its button
// pressed. An example is leaving the tank with W held: without this, "Throttle" would stay held.
void KavoVehicleKeys::OnDisable() {
  if (VirtualButtons* vb = VirtualButtonsOf(engine()))
    for (const std::string& b : held_) vb->Release(b);
  held_.clear();
}

// Call once per scene, after the vehicles, player, camera, HUD and dialog parent are built. Those
// pointers in `p` are used without a test and must not be null; the tank's controller and the
// helicopter's launcher are optional and are skipped when absent.
void BuildKavoBoarding(Scene& s, KAVO_GameManager1& m, KAVO_UIManager& ui, const BoardingParts& p) {
  GameObject& cam = *p.camera;
  GameObject& hud = *p.hud;

  // ---- the cameras the boarding hands the view to ----
  cam.AddComponent<KAVO_CameraSmoothFollow>().SetEnabled(false);
  SmoothFollow& standard = cam.AddComponent<SmoothFollow>();
  standard.target = &p.player->transform();
  standard.SetEnabled(false);  // on foot the shooter template's camera carries the view

  // ---- the player's vehicles ----
  for (GameObject* car : p.cars) {
    car->SetTag("Player");
    Rigidbody* body = car->GetComponent<Rigidbody>();
    // The vehicle's name decides its sound: "NormalCar" gets a single loop driven by
    // KAVO_TankSound, and every other car gets KAVO_CarSound with a second, idling loop. Renaming
    // a car changes which branch it takes.
    if (car->name() == "NormalCar") {
      // The car that runs gunmen over, with the engine that falls silent under a statement.
      EngineLoop(*car, 0.6);
      auto& sound = car->AddComponent<KAVO_TankSound>();
      sound.rb = body;
      sound.minPitch = 0.7;
      sound.maxPitch = 1.7;
      sound.minVelocity = 0;
      sound.maxVelocity = 25;
    } else {
      EngineLoop(*car, 0.6);
      // The idle loop has an object of its own because `idleAudio` takes a whole object, and the
      // car's root already carries the engine loop.
      GameObject& idle = s.CreateObject("IdleSound", car);
      AudioSource& idleLoop = idle.AddComponent<AudioSource>();
      idleLoop.clip = Clip(Sound::CarEngine);
      idleLoop.loop = true;
      idleLoop.pitch = 0.8;
      idleLoop.volume = 0.35;
      idleLoop.spatialBlend = 1;
      idleLoop.maxDistance = 60;
      auto& sound = car->AddComponent<KAVO_CarSound>();
      sound.rb = body;
      sound.idleAudio = &idle;
    }
  }
  // The companion rides in the pickup once picked up.
  for (GameObject* car : p.cars) {
    // Only a car named "Pickup" gets the passenger. The manager and the UI must point at the same
    // figure, so both are set here; with more than one pickup, the last one's passenger would be
    // kept.
    if (car->name() != "Pickup") continue;
    const FigureLook accountant{Color::Rgb(236, 236, 230), Color::Rgb(60, 40, 60), Color::Rgb(230, 185, 150),
                                Color::Rgb(110, 50, 30)};
    GameObject& rider = MakeFigure(s, "FriendInCar", accountant, car);
    rider.transform().SetLocalPosition({0.4, 0.35, 0.35});
    rider.transform().SetLocalScale({0.85, 0.7, 0.85});
    rider.SetActive(false);
    m.friendInCar = &rider;
    ui.friendInCar = &rider;
  }

  GameObject& tank = *p.tank;
  tank.SetTag("Player");
  // Half the water level puts the line between height 0 and the water: with water at -3, the tank
  // is lost below -1.5, before it reaches the surface.
  tank.AddComponent<KavoTankInHarbour>().sinkHeight = p.waterLevel / 2;
  EngineLoop(tank, 0.8);
  auto& tankSound = tank.AddComponent<KAVO_TankSound>();
  tankSound.rb = tank.GetComponent<Rigidbody>();
  tankSound.minPitch = 0.45;
  tankSound.maxPitch = 1.0;
  tankSound.minVelocity = 0;
  tankSound.maxVelocity = 16;
  if (auto* drive = tank.GetComponent<KAVO_TankController>()) {
    drive->mainCam = &cam;
    drive->missile = TankMissile();
    // The muzzle is found by name, step by step through Turret and Gun. If either is missing, the
    // spawn point keeps its earlier value, so these names must match the tank model's.
    if (GameObject* turret = tank.FindChild("Turret"))
      if (GameObject* gun = turret->FindChild("Gun")) drive->missleSpawnPoint = gun->FindChild("MuzzlePoint");
  }
  p.helicopter->SetTag("Player");
  if (auto* launcher = p.helicopter->GetComponent<::lw::game_a::HeliRocketLauncher>()) {
    launcher->missile = TankMissile();
    launcher->launchSound = Clip(Sound::BazookaLaunch);
    AudioSource& launch = p.helicopter->AddComponent<AudioSource>();
    // Kept from playing when the helicopter is enabled; the launch clip is given to the launcher
    // and not to this source.
    launch.playOnEnable = false;
    launch.spatialBlend = 1;
    launch.minDistance = 6;
    launch.maxDistance = 200;
  }

  // ---- the double and the probe ----
  GameObject& dumy = BuildDouble(s);
  // A child of the player, so the point from which doors are looked for moves and turns with the
  // player, one unit up and slightly forward.
  GameObject& probe = s.CreateObject("DoorProbe", p.player);
  probe.transform().SetLocalPosition({0, 1.0, 0.1});

  // ---- buttons and control sets ----
  GameObject& boardingButtons = MakeGroup(s, hud, "BoardingButtons");
  // "EnterCar" and "ExitCar" share one place on the screen, and so do "EnterTank" and "EnterHeli"
  // below, so the two of a pair should not be shown together.
  GameObject& enterCar = MakeOnScreenButton(s, boardingButtons, "EnterCar", "GET IN", {1, 0.5}, {-40, 60}, {130, 90});
  GameObject& exitCar = MakeOnScreenButton(s, boardingButtons, "ExitCar", "GET OUT", {1, 0.5}, {-40, 60}, {130, 90});
  GameObject& enterTank = MakeOnScreenButton(s, boardingButtons, "EnterTank", "TANK", {1, 0.5}, {-40, -50}, {130, 90});
  GameObject& enterHeli = MakeOnScreenButton(s, boardingButtons, "EnterHeli", "FLY", {1, 0.5}, {-40, -50}, {130, 90});
  // F presses whichever of them shows, in the simple mode.
  for (GameObject* b : {&enterCar, &exitCar, &enterTank, &enterHeli}) {
    // Takes the name from the button itself, so the key follows it if it is renamed. Each button
    // has its own key handler, and hiding the button releases whatever that handler holds.
    b->AddComponent<KavoVehicleKeys>().keys = {{b->GetComponent<OnScreenButton>()->buttonName, "F"}};
    b->SetActive(false);
  }

  GameObject& tankControls = MakeGroup(s, hud, "TankControls");
  MakeOnScreenButton(s, tankControls, "SteerLeft", "<", {0, 0}, {40, 40});
  MakeOnScreenButton(s, tankControls, "SteerRight", ">", {0, 0}, {170, 40});
  MakeOnScreenButton(s, tankControls, "Throttle", "GO", {1, 0}, {-40, 170});
  MakeOnScreenButton(s, tankControls, "Reverse", "BACK", {1, 0}, {-40, 40});
  MakeOnScreenButton(s, tankControls, "FireMissile", "FIRE", {1, 0}, {-180, 100}, {140, 140});
  // The handler sits on the group and not on a button, so hiding the tank's controls releases all
  // five keys' buttons at once. The names in the list must match those of the buttons above.
  auto& tankKeys = tankControls.AddComponent<KavoVehicleKeys>();
  tankKeys.keys = {{"Throttle", "W"}, {"Reverse", "S"}, {"SteerLeft", "A"}, {"SteerRight", "D"}, {"FireMissile", "Space"}};
  tankControls.SetActive(false);

  GameObject& heliControls = MakeGroup(s, hud, "HeliControls");
  MakeStick(s, heliControls, "HeliStick", "HeliHorizontal", "HeliVertical", {0, 0}, {40, 40});
  MakeOnScreenButton(s, heliControls, "HeliUp", "UP", {1, 0}, {-40, 170});
  MakeOnScreenButton(s, heliControls, "HeliDown", "DOWN", {1, 0}, {-40, 40});
  MakeOnScreenButton(s, heliControls, "HeliYawLeft", "TURN <", {1, 0}, {-300, 40});
  MakeOnScreenButton(s, heliControls, "HeliYawRight", "TURN >", {1, 0}, {-170, 40});
  // The button's name comes from the launcher's own constant, here and in the key list, so the
  // three cannot drift apart.
  MakeOnScreenButton(s, heliControls, ::lw::game_a::HeliRocketLauncher::kFireButton, "FIRE", {1, 0}, {-200, 200},
                     {140, 140});
  // The launcher's key; climbing keeps Space.
  heliControls.AddComponent<KavoVehicleKeys>().keys = {{::lw::game_a::HeliRocketLauncher::kFireButton, "R"}};
  heliControls.SetActive(false);

  // ---- the super-car dialog (child 2 holds the cash line) ----
  GameObject& buy = MakeFill(s, *p.dialogs, "SuperCarDialog", Color::Rgb(8, 10, 12, 170));
  MakeBox(s, buy, "Panel", {0.5, 0.5}, {0, 0}, {640, 360}, Color::Rgb(22, 28, 34, 250));
  MakeLabel(s, buy, "Title", "THE SUPER CAR", {0.5, 0.5}, {0, 120}, {600, 60}, 42, Color::Rgb(255, 170, 40)).bold = true;
  MakeLabel(s, buy, "Cash", "", {0.5, 0.5}, {0, 30}, {600, 50}, 30, Color::Rgb(244, 238, 226));

  // ---- the boarding behaviour, on an object of its own that never hides ----
  GameObject& boarding = s.CreateObject("Boarding");
  AudioSource& doors = boarding.AddComponent<AudioSource>();
  doors.playOnEnable = false;
  auto& b = boarding.AddComponent<KAVO_CarEnterAnimation>();
  // Made only now because the button needs the boarding behaviour as its target. The dialog is
  // hidden afterwards, when it is complete.
  MakeButton(s, buy, "CloseBuyDialog", "NOT NOW", {0.5, 0.5}, {0, -100}, {260, 70}, b, "CloseBuyDialog");
  buy.SetActive(false);
  b.player = p.player;
  b.dumyAnimationMan = &dumy;
  b.rayCastPoint = &probe;
  b.mainCam = &cam;
  b.buyDailog = &buy;
  b.useDoorAxis = ::lw::game_a::DoorAxis::Yaxis;
  b.openDoorAngle = 60;
  b.doorOpenSound = Clip(Sound::DoorOpen);
  b.doorCloseSound = Clip(Sound::DoorClose);
  b.carEnterButton = &enterCar;
  b.carExitButton = &exitCar;
  b.tankEnterButton = &enterTank;
  b.heliEnterButton = &enterHeli;
  // Five control sets, one of which is shared: three come from the caller and two were built
  // above, and boarding can switch each as a whole.
  b.playerControlles = p.onFootControls;
  b.commonControlles = p.commonControls;
  b.carControlles = p.carControls;
  b.tankControlles = &tankControls;
  b.heliControlles = &heliControls;
  b.Heli = p.helicopter;
}

}  // namespace lw::content::game_a
