// The engine's own demo scene: a director that draws random numbers, schedules calls, runs
// routines, makes and removes crates from a template and writes stored keys. It shows the
// engine working end to end in a headless run, and its trace is a determinism check: the
// same seed gives the same bytes.

#include "content/scene_list.h"
#include "platform/store/settings_service.h"

namespace lw::content {

namespace {

// The demo's own stored keys; the games' keys live with the shell.
constexpr const char* kDemoRunsKey = "DemoRuns";
constexpr const char* kDemoCratesKey = "DemoCratesMade";

// Live() reads `lifetime` once, as its wait begins, so SpawnCrate sets it straight after
// Instantiate. The defaults, one second and number 0, hold for a crate that nobody sets up.
class DemoCrate : public Behaviour {
  LW_BEHAVIOUR(DemoCrate)
 public:
  double lifetime = 1;
  int number = 0;

  void OnStart() override { StartRoutine(Live()); }
  void OnDestroy() override { log().Info("crate {} removed", number); }

  // Ends the crate's life from within: after the wait it asks the engine to destroy its own
  // object, and OnDestroy then logs the same number, so each expiry in the trace can be paired
  // with a removal.
  Routine Live() {
    co_await WaitSeconds{lifetime};
    log().Info("crate {} expires after {:.2f} s at ({:.2f}, {:.2f})", number, lifetime, transform().position().x,
               transform().position().z);
    engine().Destroy(&gameObject());
  }

  static void Describe(ClassBuilder<DemoCrate>& c) {
    c.Field("lifetime", &DemoCrate::lifetime).Field("number", &DemoCrate::number);
  }
};

class DemoSpinner : public Behaviour {
  LW_BEHAVIOUR(DemoSpinner)
 public:
  double degreesPerSecond = 45;
  // Scaling by the frame's time keeps the turning rate the same at any frame rate: at 45 degrees a
  // second, a frame of 0.02 s turns the object 0.9 degrees.
  void OnFrame() override { transform().Rotate(kVecUp, degreesPerSecond * time().dt(), Space::World); }
  static void Describe(ClassBuilder<DemoSpinner>& c) { c.Field("degreesPerSecond", &DemoSpinner::degreesPerSecond); }
};

class DemoDirector : public Behaviour {
  LW_BEHAVIOUR(DemoDirector)
 public:
  Prefab crate;
  int made = 0;
  int alive = 0;
  double spawnPeriod = 0.7;
  int maxCrates = 12;

  void OnCreate() override {
    // The template is a name plus a function that builds one crate. It is set in OnCreate so that
    // it is ready before OnStart schedules the first SpawnCrate.
    crate = {"DemoCrate", [](Scene& s) -> GameObject& {
               GameObject& o = s.CreateObject("Crate");
               o.AddComponent<DemoCrate>();
               return o;
             }};
  }

  void OnStart() override {
    if (Settings* store = SettingsOf(engine())) {
      int runs = store->AddInt(kDemoRunsKey, 1);
      log().Info("demo run {} in this data folder", runs);
    }
    log().Info("random draws: {} {} {:.4f}", random().Range(0, 100), random().Range(0, 100),
               random().Range(0.0, 1.0));
    // The scheduled names must match the ops registered in Describe. With the first call at 0.5 s
    // and one every 0.7 s after it, the twelfth crate comes at 0.5 + 11 * 0.7 = 8.2 s.
    ScheduleRepeating("SpawnCrate", 0.5, spawnPeriod);
    ScheduleCall("Halftime", 2.5);
    StartRoutine(Heartbeat());
  }

  void SpawnCrate() {
    // The limit is tested before a crate is made, so with a limit of 12 it is the thirteenth call
    // that ends the repetition and logs the total.
    if (made >= maxCrates) {
      CancelScheduled("SpawnCrate");
      log().Info("all {} crates made", made);
      return;
    }
    // Position, angle and lifetime are drawn in this order. Moving or adding a draw changes the
    // trace for a given seed. The circle's y becomes the world's z, which spreads the crates
    // within 10 units of the centre.
    Vec2 p = random().InsideUnitCircle() * 10.0;
    GameObject* o = engine().Instantiate(crate, Vec3(p.x, 0.5, p.y), math::Euler(0, random().Range(0.0, 360.0), 0));
    if (!o) return;
    auto* c = o->GetComponent<DemoCrate>();
    c->number = ++made;
    c->lifetime = random().Range(1.0, 3.0);
    o->SetName("Crate" + std::to_string(made));
    if (Settings* store = SettingsOf(engine())) store->SetInt(kDemoCratesKey, made);
  }

  void Halftime() {
    alive = static_cast<int>(engine().FindObjectsOfType<DemoCrate>().size());
    log().Info("halftime: {} crates standing, time scale {}", alive, time().timeScale());
  }

  // Runs for as long as the director does, since the loop has no exit. It shares `alive` with
  // Halftime; both count afresh, so neither depends on the other's value.
  Routine Heartbeat() {
    for (int beat = 1;; ++beat) {
      co_await WaitRealSeconds{1.0};
      alive = static_cast<int>(engine().FindObjectsOfType<DemoCrate>().size());
      log().Info("second {}: {} crates standing, {} made", beat, alive, made);
    }
  }

  static void Describe(ClassBuilder<DemoDirector>& c) {
    c.Field("made", &DemoDirector::made).Field("alive", &DemoDirector::alive);
    c.Field("spawnPeriod", &DemoDirector::spawnPeriod).Field("crate", &DemoDirector::crate);
    c.Op("SpawnCrate", &DemoDirector::SpawnCrate).Op("Halftime", &DemoDirector::Halftime);
  }
};

}  // namespace

void BuildEngineDemo(Scene& scene) {
  scene.CreateObject("Director").AddComponent<DemoDirector>();
  GameObject& sign = scene.CreateObject("Sign");
  sign.transform().SetPosition({0, 2, 0});
  sign.AddComponent<DemoSpinner>();
}

}  // namespace lw::content
