// "PELMO_PropsDemo": game B's small scene props at work on a plain yard, seen from a camera that
// shakes now and then. A scripted walker (Turn180) walks, turns round after 5 s and stops after
// 10; it is tagged "Player", and the gate it walks through (playertimescale) puts the slowed
// time back to 1. A car tagged "carstop" glides across (PELMO_translateNow) into the crossing
// where a figure waits (stopAnim): the figure stops and is gone 4 s later. Holding the pointer
// anywhere fires cartridges from the launcher by the camera (FP_Shooting): it fires on any
// press, which is why it lives here and not in gameplay. The on-screen hint is marked
// CommonOnScreenControl.

#include "content/common/figures.h"
#include "content/common/ui_kit.h"
#include "content/scene_list.h"
#include "game_b/world/scene_props.h"
#include "platform/animation/animator.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace lw::content {

namespace {

using namespace palette;

// Slows time at start (the gate puts it back) and shakes the camera every few seconds.
class PropsDemoDirector final : public Behaviour {
  LW_BEHAVIOUR(PropsDemoDirector)
 public:
  static constexpr double kSlowTime = 0.5;
  static constexpr double kShakeEvery = 4;

  Ref<game_b::PELMO_ShakeObject> shake;

  void OnStart() override {
    engine().time().SetTimeScale(kSlowTime);
    ScheduleRepeating("Shake", kShakeEvery, kShakeEvery);
  }
  void Shake() {
    if (auto* s = shake.get()) s->ShakeCamera(0.04f, 0.3f);
  }
  static void Describe(ClassBuilder<PropsDemoDirector>& c) { c.Op("Shake", &PropsDemoDirector::Shake); }
};

AnimatorControllerPtr WalkerController() {
  static const AnimatorControllerPtr c = [] {
    auto a = std::make_shared<AnimatorController>("PropsWalker");
    a->AddBool("Walk");
    a->AddTrigger("Turn");
    a->AddBool("stop");
    AnimatorLayer& base = a->AddLayer("Base Layer");
    base.AddState("Idle", 2, true, PoseId::Idle);
    base.AddState("Walk", 1, true, PoseId::Locomotion).Motion(0, {0, 0, 1.4}).poseAmount = 0.4;
    AnimatorState& turn = base.AddState("Turn", 1, false, PoseId::Idle);
    turn.angularVelocity = 180;
    base.AddTransition("Idle", "Walk").If("Walk");
    base.AddTransition("Walk", "Turn").If("Turn");
    auto& back = base.AddTransition("Turn", "Walk");
    back.hasExitTime = true;
    back.exitTime = 1;
    base.AddTransition("Walk", "Idle").IfNot("Walk");
    base.AddAnyStateTransition("Idle").If("stop").NoSelf();
    return a;
  }();
  return c;
}

GameObject& Figure(Scene& s, const char* name, const Vec3& at, double heading, Color shirt) {
  GameObject& f =
      MakeFigure(s, name, {shirt, Color::Rgb(40, 44, 60), Color::Rgb(210, 160, 120), Color::Rgb(30, 24, 20)});
  f.transform().SetPosition(at);
  f.transform().SetEulerAngles({0, heading, 0});
  Animator& anim = f.AddComponent<Animator>();
  anim.controller = WalkerController();
  anim.applyRootMotion = true;
  return f;
}

}  // namespace

void BuildGameBPropsDemo(Scene& s) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({50, 330, 0});
  sun.AddComponent<Light>().type = LightType::Directional;
  GameObject& ground =
      MakeShape(s, "Yard", PrimitiveMesh::Box, {0, -0.5, 0}, {60, 1, 60}, Color::Rgb(120, 124, 116));
  ground.AddComponent<BoxCollider>();

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({0, 6, -16});
  cam.transform().LookAt({0, 0, 2});
  Camera& c = cam.AddComponent<Camera>();
  c.backgroundColor = Color::Rgb(150, 180, 215);
  auto& shake = cam.AddComponent<game_b::PELMO_ShakeObject>();
  shake.shakeTimer = -1;  // still until the director shakes it

  // The launcher by the camera and what it fires.
  GameObject& launcher =
      MakeShape(s, "Launcher", PrimitiveMesh::Box, {-3, 1, -12}, {0.4, 0.4, 1.2}, Color::Rgb(40, 40, 46));
  auto& fp = cam.AddComponent<game_b::FP_Shooting>();
  fp.SpawnPositionCar = &launcher;
  fp.ShootingSlowness = 0.25;
  fp.Cardridge = Prefab{
      "Cardridge", [](Scene& sc) -> GameObject& {
        GameObject& o = MakeShape(sc, "Cardridge", PrimitiveMesh::Sphere, {0, 0, 0}, {0.2, 0.2, 0.2}, kGold);
        o.AddComponent<SphereCollider>();
        Rigidbody& rb = o.AddComponent<Rigidbody>();
        rb.mass = 0.2;
        rb.SetVelocity({0, 4, 9});
        return o;
      }};

  // The walker and its gate.
  GameObject& walker = Figure(s, "Walker", {-6, 0, -4}, 0, Color::Rgb(60, 150, 210));
  walker.SetTag("Player");
  walker.AddComponent<CapsuleCollider>().center = {0, 0.9, 0};
  walker.AddComponent<Rigidbody>().isKinematic = true;
  walker.AddComponent<game_b::Turn180>();
  GameObject& gate =
      MakeShape(s, "TimeGate", PrimitiveMesh::Box, {-6, 1, 0}, {3, 2, 0.2}, Color::Rgb(80, 200, 120, 90));
  gate.AddComponent<BoxCollider>().isTrigger = true;
  gate.SetLayer(kIgnoreRaycastLayer);
  gate.AddComponent<game_b::playertimescale>();

  // The crossing: a figure waiting, and a car gliding in. The glide ends ten units out along the
  // car's forward direction (+x): at (10, 0, 0).
  GameObject& waiting = Figure(s, "Waiting", {4, 0, 0}, 270, Color::Rgb(240, 200, 60));
  waiting.AddComponent<BoxCollider>().isTrigger = true;
  waiting.GetComponent<BoxCollider>()->size = {3, 2, 2};
  waiting.GetComponent<BoxCollider>()->center = {0, 1, 0};
  waiting.AddComponent<game_b::stopAnim>();
  GameObject& car =
      MakeShape(s, "Car", PrimitiveMesh::Box, {-18, 0.6, 0}, {1.8, 1.2, 3.8}, Color::Rgb(168, 34, 36));
  car.transform().SetEulerAngles({0, 90, 0});
  car.SetTag("carstop");
  car.AddComponent<BoxCollider>();
  car.AddComponent<Rigidbody>().isKinematic = true;
  car.AddComponent<game_b::PELMO_translateNow>().targetTime = 8;

  GameObject& canvas = MakeCanvas(s, "HUD", 0);
  Text& hint = MakeLabel(s, canvas, "Hint", "Hold anywhere to fire", {0.5, 0}, {0, 40}, {600, 50}, 30, kText);
  hint.gameObject().AddComponent<game_b::CommonOnScreenControl>();

  GameObject& director = s.CreateObject("Director");
  director.AddComponent<PropsDemoDirector>().shake = &shake;
}

}  // namespace lw::content
