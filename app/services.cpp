#include "app/services.h"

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
  s.animation = &engine.AddSubsystem(std::make_unique<AnimationSystem>(engine));
  s.physics = &engine.AddSubsystem(std::make_unique<Physics>(engine));
  s.particles = &engine.AddSubsystem(std::make_unique<ParticleSystems>(engine));
  s.fader = &engine.AddSubsystem(std::make_unique<ScreenFader>(engine));
  return s;
}

bool MakeDataFolder(const std::string& dir, FileSystem& fs, Log& log) {
  if (FsStatus made = fs.CreateDirectories(dir); !made) {
    log.Error("cannot make the data folder, so nothing will be saved: {}", made.error);
    return false;
  }
  return true;
}

}  // namespace lw::app
