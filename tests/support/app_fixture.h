/*
 * Builds an app for one test and records what its services report. The constructor makes a fresh
 * folder, then adds settings, clock, input and UI, adverts, analytics and the scene loader to the
 * engine in turn, and hooks callbacks that fill the three lists. A test then starts a scene
 * through the loader, steps the world and reads the lists or the stored settings.
 */
#pragma once
// A TestWorld with the app's services (settings in a temp folder, scene loader, input and UI,
// adverts, analytics), for tests of shell and game behaviours on real scenes.

#include "app/services.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/clock.h"
#include "platform/store/settings_service.h"
#include "support/test_world.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace lw::test {

class AppWorld {
 public:
  explicit AppWorld(SceneList scenes, double dt = 1.0 / 60.0, bool ads = true, uint64_t seed = 1)
      : world(seed, dt) {
    // The process id keeps test programs running side by side apart, the counter the worlds within
    // one program.
    static int counter = 0;
    dir = (std::filesystem::temp_directory_path() /
           ("lawless-app-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
              .string();
    std::filesystem::remove_all(dir);
    Engine& e = world.engine();
    PosixFileSystem files;
    app::MakeDataFolder(dir, files);
    settings = &e.AddSubsystem(std::make_unique<SettingsService>(std::make_unique<PosixFileSystem>(), e.log(), dir)).store();
    settings->Load();
    clock = &e.AddSubsystem(WallClock::Virtual(e, *ParseIso("2026-01-01T10:00:00+00:00", 0)));
    services = app::InstallInputAndUi(e, ControlScheme::Simple);
    if (ads) {
      this->ads = &e.AddSubsystem(std::make_unique<AdService>(e));
      // The callbacks hold this, so the object has to stay where it was built.
      this->ads->onRequest = [this](const char* r) { adRequests.push_back(r); };
    }
    analytics = &e.AddSubsystem(std::make_unique<AnalyticsService>(e, dir));
    analytics->onEvent = [this](const std::string& n) { analyticsEvents.push_back(n); };
    loader = &e.AddSubsystem(std::make_unique<SceneLoader>(e, std::move(scenes)));
    loader->onLoadStarted = [this](const std::string& name, int index, bool byIndex, LoadMode) {
      // A load by index is recorded as digits, so LoadScene(1) gives "1", and a load by name gives
      // the name.
      loads.push_back({byIndex ? std::to_string(index) : name, world.engine().time().realTime()});
    };
  }
  ~AppWorld() { std::filesystem::remove_all(dir); }

  Engine& engine() { return world.engine(); }
  GameObject* Find(std::string_view path) { return world.scene().Find(path); }
  bool Click(std::string_view name) { return services.ui->ClickByName(name); }

  struct Load {
    std::string target;
    double realTime;
  };

  // What the services reported; declared before the world, whose teardown still reports.
  std::vector<std::string> adRequests;
  std::vector<std::string> analyticsEvents;
  std::vector<Load> loads;
  TestWorld world;
  std::string dir;
  // The engine owns the objects behind these pointers, so they are valid only while world lives.
  // The ads pointer stays null when the constructor is told to leave adverts out.
  Settings* settings = nullptr;
  WallClock* clock = nullptr;
  app::Services services;
  AdService* ads = nullptr;
  AnalyticsService* analytics = nullptr;
  SceneLoader* loader = nullptr;
};

}  // namespace lw::test
