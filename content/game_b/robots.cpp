/*
 * Assembles robots from box shapes, physics bodies, navigation, animation and fighting behaviours,
 * and builds the pads and shock plates a level sets under them. RobotPrefab and PlaceRobot both go
 * through BuildRobot, so a spawned robot and a placed one are put together the same way.
 * BuildRobot adds the health bar's behaviour first and leaves the navigation agent off, and the
 * animator too on a parachute robot. All robots share one animation controller. Nothing here calls
 * SetUpRobotLayers: the caller has to, because the collision rules the robots count on belong to
 * the engine's physics and not to a robot.
 */
#include "content/game_b/robots.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "content/game_b/gunmen.h"
#include "game_b/world/projectiles.h"
#include "game_b/world/robots.h"
#include "platform/audio/audio.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/map.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

using namespace palette;

const Color kPlate = Color::Rgb(92, 104, 124);
const Color kPlateDark = Color::Rgb(52, 58, 70);
const Color kVisor = Color::Rgb(255, 90, 40);
const Color kChute = Color::Rgb(226, 232, 240, 230);
const Color kRobotRed = Color::Rgb(230, 60, 50);

// Makes its robot's health bar on the HUD when the robot is first shown (before the robot's
// own behaviours read it: it comes first on the object), shows it only while the robot is shown.
class RobotHudBar final : public Behaviour {
  LW_BEHAVIOUR(RobotHudBar)
 public:
  Ref<GameObject> hud;
  int row = 0;
  Ref<GameObject> bar;

  void OnCreate() override {
    GameObject* canvas = hud.get();
    if (!canvas || &canvas->scene() != &gameObject().scene()) return;  // the robot warns that it has no bar
    Scene& s = gameObject().scene();
    // Rows stack downwards in steps of 26: row 0 sits at -130 and row 1 at -156, which leaves a
    // gap of 8 between bars 18 high. Two robots with the same row cover each other's bar.
    GameObject& box = MakeBox(s, *canvas, fmt::format("{}Health", gameObject().name()).c_str(), {0, 1},
                              {130, -130 - 26.0 * row}, {200, 18}, Color::Rgb(16, 18, 24, 190));
    GameObject& gauge = s.CreateObject("Bar", &box);
    gauge.AddComponent<UiRect>().Stretch(3, 3, 3, 3);
    lw::Slider& slider = gauge.AddComponent<lw::Slider>();
    slider.color = Color::Rgb(20, 24, 40);
    slider.fillColor = Color::Rgb(90, 170, 255);
    slider.handle = false;
    // The same constant fills enemyHealth in BuildRobot, so a full bar means full health. Change
    // one without the other and the bar no longer matches.
    slider.maxValue = robot_tuning::kHealth;
    slider.SetValue(robot_tuning::kHealth);
    bar = &box;
    // This class sets the slider once and never moves it again; the health behaviour gets the
    // slider and its box from here. On an object without that behaviour the bar simply stays full.
    if (auto* h = GetComponent<game_b::PELMO_EnemyFireGroundedRobot>()) {
      h->healthSlider = &slider;
      h->mainCanvas = &box;
    }
  }
  void OnEnable() override {
    // Only a bar that OnDisable hid comes back. One that something else switched off keeps hidden_
    // false and stays off when the robot is shown again.
    if (hidden_ && bar) bar->SetActive(true);
    hidden_ = false;
  }
  void OnDisable() override {
    if (bar && bar->activeSelf()) {
      bar->SetActive(false);
      hidden_ = true;
    }
  }
  void OnDestroy() override {
    // The bar hangs under the HUD canvas, not under the robot, so it would outlive the robot if it
    // were not destroyed here.
    if (bar) engine().Destroy(bar.get());
  }
  static void Describe(ClassBuilder<RobotHudBar>& c) {
    c.Field("hud", &RobotHudBar::hud).Field("bar", &RobotHudBar::bar);
  }

 private:
  bool hidden_ = false;
};

// A limb box under a bone object, so the poses turn it.
GameObject& Bone(Scene& s, const char* name, GameObject& parent, const Vec3& at) {
  GameObject& b = s.CreateObject(name, &parent);
  b.transform().SetLocalPosition(at);
  return b;
}

// The root's origin lies at the soles: hips at 1.0, leg 0.1 lower and foot 0.86 below that put the
// foot's centre at 0.04, half its thickness above the ground. The front is +z, where the visor and
// gun point.
void RobotBody(Scene& s, GameObject& root) {
  GameObject& hips = Bone(s, "Hips", root, {0, 1.0, 0});
  MakeShape(s, "Pelvis", PrimitiveMesh::Box, {0, 0, 0}, {0.62, 0.28, 0.4}, kPlateDark, &hips);
  GameObject& spine = Bone(s, "Spine", hips, {0, 0.15, 0});
  MakeShape(s, "Chest", PrimitiveMesh::Box, {0, 0.38, 0}, {0.86, 0.7, 0.52}, kPlate, &spine);
  MakeShape(s, "Pack", PrimitiveMesh::Box, {0, 0.42, -0.34}, {0.6, 0.5, 0.2}, kPlateDark, &spine);
  GameObject& head = Bone(s, "Head", spine, {0, 0.78, 0});
  MakeShape(s, "Helm", PrimitiveMesh::Box, {0, 0.16, 0}, {0.42, 0.34, 0.42}, kPlate, &head);
  MakeShape(s, "Visor", PrimitiveMesh::Box, {0, 0.18, 0.2}, {0.34, 0.09, 0.06}, kVisor, &head);
  GameObject& armL = Bone(s, "ArmL", spine, {-0.55, 0.66, 0});
  MakeShape(s, "Arm", PrimitiveMesh::Box, {0, -0.3, 0}, {0.22, 0.66, 0.24}, kPlateDark, &armL);
  GameObject& armR = Bone(s, "ArmR", spine, {0.55, 0.66, 0});
  MakeShape(s, "Arm", PrimitiveMesh::Box, {0, -0.3, 0}, {0.22, 0.66, 0.24}, kPlateDark, &armR);
  MakeShape(s, "Gun", PrimitiveMesh::Box, {0, -0.55, 0.28}, {0.14, 0.14, 0.7}, Color::Rgb(30, 30, 34), &armR);
  for (const char* side : {"LegL", "LegR"}) {
    // The fourth letter of the name picks the side: "LegL" gives x = -0.2, "LegR" gives 0.2.
    const double x = side[3] == 'L' ? -0.2 : 0.2;
    GameObject& leg = Bone(s, side, hips, {x, -0.1, 0});
    MakeShape(s, "Leg", PrimitiveMesh::Box, {0, -0.42, 0}, {0.26, 0.84, 0.3}, kPlateDark, &leg);
    MakeShape(s, "Foot", PrimitiveMesh::Box, {0, -0.86, 0.08}, {0.3, 0.1, 0.44}, kPlate, &leg);
  }
}

// The street gunmen's bullet at half their damage: a robot misses nothing it aims at.
Prefab RobotBulletPrefab() {
  return Prefab{"RobotBullet", [](Scene& s) -> GameObject& {
                  // Builds a fresh gunmen's bullet each time and changes the damage on that object
                  // alone, so the gunmen's own bullets keep theirs.
                  GameObject& o = EnemyBulletPrefab().build(s);
                  if (auto* mover = o.GetComponent<game_b::PELMO_EnemyBulletMover>())
                    mover->damage = robot_tuning::kBulletDamage;
                  return o;
                }};
}

GameObject& BuildRobot(Scene& s, const RobotSetup& setup) {
  using namespace robot_tuning;
  GameObject& o = s.CreateObject("Robot");
  o.SetTag("Flesh");
  o.SetLayer(kRunOverLayer);
  if (setup.hud) {
    auto& bar = o.AddComponent<RobotHudBar>();
    bar.hud = setup.hud;
    bar.row = setup.hudRow;
  }
  RobotBody(s, o);
  CapsuleCollider& capsule = o.AddComponent<CapsuleCollider>();
  // Height 2 about a centre at 1 makes the capsule stand on the root's origin, level with the
  // soles, so the robot neither floats nor sinks when it lands.
  capsule.radius = 0.45;
  capsule.height = 2.0;
  capsule.center = {0, 1.0, 0};
  Rigidbody& body = o.AddComponent<Rigidbody>();
  body.mass = 200;
  // Physics may move the body but not turn it; otherwise an upright capsule would topple on
  // landing or when pushed.
  body.constraints = kFreezeRotation;
  // Dynamic until it touches the ground (a standing robot drops a hand's breadth): only a
  // falling body tells the robot it has landed.
  body.isKinematic = false;
  body.drag = kDropDrag;
  SphereCollider& detect = o.AddComponent<SphereCollider>();
  detect.isTrigger = true;
  detect.radius = kDetectRadius;
  detect.center = {0, 1, 0};
  // The bullets' target: a box round the capsule.
  GameObject& hit = s.CreateObject("HitBox", &o);
  hit.SetLayer(kBulletLayer);  // untagged: a blow landing on both the box and the capsule counts once
  BoxCollider& box = hit.AddComponent<BoxCollider>();
  box.size = {1.1, 2.1, 1.0};
  box.center = {0, 1.05, 0};
  auto& agent = o.AddComponent<NavMeshAgent>();
  agent.radius = 0.45;
  agent.height = 2;
  agent.speed = kSpeed;
  agent.stoppingDistance = kStoppingDistance;
  agent.SetEnabled(false);  // on at landing: in the air it would snap the robot to the mesh below
  Animator& anim = o.AddComponent<Animator>();
  anim.controller = RobotAnimatorController();
  // A parachute robot starts with its animator off, so until that is switched on its limbs keep
  // the pose RobotBody gave them.
  anim.SetEnabled(!setup.parachute);
  AudioSource& audio = o.AddComponent<AudioSource>();
  audio.playOnEnable = false;
  audio.spatialBlend = 1;
  MapMarker& marker = o.AddComponent<MapMarker>();
  marker.icon = "enemy";
  marker.color = kRobotRed;
  // Hangs from the root and not from the gun arm, so the arm's poses do not shift where bullets
  // start. With the arm at rest the gun is 1.26 high and ends at z = 0.63; this point is 1.25 high
  // and 0.22 further forward.
  GameObject& muzzle = Bone(s, "Muzzle", o, {0.55, 1.25, 0.85});

  auto& health = o.AddComponent<game_b::PELMO_EnemyFireGroundedRobot>();
  health.enemyHealth = kHealth;
  if (setup.parachute) {
    GameObject& chute = s.CreateObject("Parachute", &o);
    MakeShape(s, "Canopy", PrimitiveMesh::Sphere, {0, 4.2, 0}, {3.6, 1.1, 3.6}, kChute, &chute);
    for (int i = 0; i < 4; ++i) {
      // The two bits of i choose the corner: i = 0 gives (-0.9, 0.9) and i = 3 gives (0.9, -0.9).
      // Scaled by 0.6, the lines stand 0.54 out on each axis.
      const double x = (i % 2 ? 1 : -1) * 0.9, z = (i < 2 ? 1 : -1) * 0.9;
      MakeShape(s, "Line", PrimitiveMesh::Box, {x * 0.6, 3.0, z * 0.6}, {0.03, 2.2, 0.03}, kPlateDark,
                &chute);
    }
    health.parachute = &chute;
  }
  // Has to equal the number of idle clips in RobotAnimatorController, which is why both read
  // kIdlePoses.
  o.AddComponent<game_b::PELMO_EnemyRobotMover>().maxIdleAnim = kIdlePoses;
  auto& brain = o.AddComponent<game_b::PELMO_EnemyRobotShooter>();
  brain.bulletParticle = RobotBulletPrefab();
  brain.bulletSpawnPoint = &muzzle.transform();
  brain.bulletRate = kBulletRate;
  brain.gunSound = Clip(Sound::RifleShot);
  brain.isWalker = setup.walker;
  brain.targetOther = setup.targetOther;
  return o;
}

}  // namespace

// Does nothing on an engine without physics. The loop takes in layer 9 itself, so hit boxes ignore
// each other too.
void SetUpRobotLayers(Engine& engine) {
  Physics* p = Physics::Of(engine);
  if (!p) return;
  using namespace robot_tuning;
  p->IgnoreLayerCollision(kRunOverLayer, kRunOverLayer);
  // The bullets' box is a target for rays only: in contacts it would double the capsule (both
  // are the robot's body), and a vehicle running a robot over would count twice.
  for (int l = 0; l < 32; ++l) p->IgnoreLayerCollision(kBulletLayer, l);
}

AnimatorControllerPtr RobotAnimatorController() {
  // Built on the first call and then handed to every robot, so a change made to it through one
  // robot would show on all of them.
  static const AnimatorControllerPtr c = [] {
    auto a = std::make_shared<AnimatorController>("Robot");
    for (const char* b : {"StartWalk", "Shoot", "Reload", "Electricuted"}) a->AddBool(b);
    a->AddFloat("Move");
    a->AddFloat("Idle");
    a->AddTrigger("Dead");
    AnimatorLayer& base = a->AddLayer("Base Layer");
    AnimatorState& idle = base.AddState("Idle", 2, true, PoseId::Idle);
    idle.blend = BlendType::OneD;
    idle.blendParameter = "Idle";
    // Clip i sits at value i of the "Idle" parameter, so whole numbers from 0 to 2 each pick one
    // pure pose. The last value rises from 0.3 through 0.65 to 1.0.
    for (int i = 0; i < robot_tuning::kIdlePoses; ++i)
      idle.clips.push_back(
          {fmt::format("Idle{}", i), double(i), {0, 0}, 2.0 + 0.5 * i, {0, 0, 0}, 0, 0.3 + 0.35 * i});
    base.AddState("Walk", 0.9, true, PoseId::Locomotion).poseAmount = 0.6;
    base.AddState("Shoot", 1, true, PoseId::Aim);
    base.AddState("Reload", 1, true, PoseId::Crouch).poseAmount = 0.2;
    base.AddState("Electricuted", 0.6, true, PoseId::Hit);
    base.AddState("Dead", 1.2, false, PoseId::Death).Event(0.95, "Disable");
    base.AddTransition("Idle", "Walk").If("StartWalk");
    base.AddTransition("Walk", "Idle").IfNot("StartWalk");
    for (const char* from : {"Idle", "Walk"}) base.AddTransition(from, "Shoot").If("Shoot");
    // Shoot and Reload both lead back through Idle, which passes the robot on by whichever bools
    // are still set. With Shoot held during a reload the path is Shoot, Reload, Idle, Shoot.
    base.AddTransition("Shoot", "Idle").IfNot("Shoot");
    for (const char* from : {"Idle", "Walk", "Shoot"}) base.AddTransition(from, "Reload").If("Reload");
    base.AddTransition("Reload", "Idle").IfNot("Reload");
    // NoSelf matters because the bool stays set: without it the state could enter itself again and
    // restart its pose over and over. Clearing the bool does not lead out of the state.
    base.AddAnyStateTransition("Electricuted").If("Electricuted").NoSelf();
    base.AddAnyStateTransition("Dead").If("Dead").NoSelf();
    return a;
  }();
  return c;
}

Prefab RobotPrefab(const RobotSetup& setup) {
  // The setup is captured by value, so later changes to the caller's copy have no effect. Robots
  // from one prefab also share its hudRow.
  return Prefab{"Robot", [setup](Scene& s) -> GameObject& { return BuildRobot(s, setup); }};
}

GameObject& PlaceRobot(Scene& s, GameObject& parent, GameObject& padParent, const std::string& name,
                       const Vec3& at, double heading, const RobotSetup& setup) {
  GameObject& pad = MakeShape(s, fmt::format("{}Pad", name).c_str(), PrimitiveMesh::Box,
                              at + Vec3{0, 0.03, 0}, {3, 0.06, 3}, Color::Rgb(200, 170, 40), &padParent);
  pad.SetTag("Ground");
  pad.AddComponent<BoxCollider>();
  GameObject& robot = BuildRobot(s, setup);
  robot.SetName(name);
  robot.transform().SetParent(&parent.transform());
  // The pad is 0.06 thick, so its top is at 0.06 above `at`. A parachute robot starts 18.06 above
  // `at`, a standing one 0.36. The position is set in world space after SetParent, so the parent's
  // own place does not shift it.
  robot.transform().SetPosition(at + Vec3{0, 0.06 + (setup.parachute ? robot_tuning::kDropHeight : 0.3), 0});
  robot.transform().SetEulerAngles({0, heading, 0});
  return robot;
}

GameObject& BuildShockPlate(Scene& s, GameObject& parent, const Vec3& at) {
  GameObject& plate = MakeShape(s, "ShockPlate", PrimitiveMesh::Box, at + Vec3{0, 0.02, 0}, {2.4, 0.04, 2.4},
                                Color::Rgb(80, 200, 255), &parent);
  BoxCollider& zone = plate.AddComponent<BoxCollider>();
  zone.isTrigger = true;
  // The plate's scale multiplies this size, so the zone follows the plate: making the plate 0.08
  // thick would double the column to 3.2.
  zone.size = {1, 40, 1};  // the plate is scaled: a column 1.6 high over it
  // Keeps rays from stopping at the tall trigger. SetUpRobotLayers leaves contacts between this
  // layer and the robots' layer 16 on, and the trap needs them.
  plate.SetLayer(kIgnoreRaycastLayer);
  plate.AddComponent<game_b::ElectrocutionTrap>();
  return plate;
}

}  // namespace lw::content
