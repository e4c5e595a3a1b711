/*
 * Adds the app's services to an engine, and prepares the data folder. Ownership of each service
 * passes into AddSubsystem, so the pointers in Services are borrowed and must not be deleted by
 * their holder.
 */
#include "app/services.h"

#include "platform/physics/debug_shapes.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lw::app {

Services InstallInputAndUi(Engine& engine, ControlScheme scheme) {
  Services s;
  s.input = &engine.AddSubsystem(std::make_unique<Input>(engine));
  s.input->LoadDefaultBindings();
  s.ui = &engine.AddSubsystem(std::make_unique<UiSystem>(engine));
  s.buttons = &engine.AddSubsystem(std::make_unique<VirtualButtons>(engine));
  s.buttons->SetScheme(scheme);
  s.joystick = &engine.AddSubsystem(std::make_unique<JoystickAxes>(engine));
  s.touch = &engine.AddSubsystem(std::make_unique<TouchInput>(engine));
  s.navigation = &engine.AddSubsystem(std::make_unique<Navigation>(engine));
  s.animation = &engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
  s.physics = &engine.AddSubsystem(std::make_unique<Physics>(engine));
  s.particles = &engine.AddSubsystem(std::make_unique<ParticleSystems>(engine));
  s.fader = &engine.AddSubsystem(std::make_unique<ScreenFader>(engine));
  s.debugDraw = &engine.AddSubsystem(std::make_unique<DebugDraw>());
  // The feeder outlives this call, so it captures a copy of the pointer and not the local s. One
  // feeder serves two kinds and asks IsOn for each.
  Navigation* nav = s.navigation;
  s.debugDraw->AddFeeder(DebugDraw::kNavMesh | DebugDraw::kNavPaths, [nav](DebugDraw& d) {
    nav->DrawDebug(d, d.IsOn(DebugDraw::kNavMesh), d.IsOn(DebugDraw::kNavPaths));
  });
  s.debugDraw->AddFeeder(DebugDraw::kColliders | DebugDraw::kContacts | DebugDraw::kWheels, [&engine](DebugDraw& d) {
    DrawPhysicsDebug(engine, d, d.IsOn(DebugDraw::kColliders), d.IsOn(DebugDraw::kContacts),
                     d.IsOn(DebugDraw::kWheels));
  });
  return s;
}

std::string MakeDataFolder(const std::string& dir, FileSystem& fs) {
  if (FsStatus made = fs.CreateDirectories(dir); !made) return made.error;
  // Creating files in a folder needs both write and search permission, which an existing folder
  // may lack. An empty name skips the test, since access fails on an empty path.
  if (!dir.empty() && ::access(dir.c_str(), W_OK | X_OK) != 0)
    return fmt::format("the folder '{}' is not writable: {}", dir, std::strerror(errno));
  return {};
}

}  // namespace lw::app
