#pragma once
// The engine services every run of the app has, installed in frame order: input first (its
// edges), then the UI (pointer events), then the packages that pointer events drive, then
// navigation (agents move before poses are made), then animation. The navigation meshes are
// kept in memory only; a session gives the subsystem its cache folder.

#include "platform/animation/animation.h"
#include "platform/core/file_system.h"
#include "platform/input/input.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/joystick.h"
#include "platform/packages/screen_fader.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "platform/render/debug_draw.h"
#include "platform/render/particles.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw::app {

struct Services {
  Input* input = nullptr;
  UiSystem* ui = nullptr;
  VirtualButtons* buttons = nullptr;
  JoystickAxes* joystick = nullptr;
  TouchInput* touch = nullptr;
  Navigation* navigation = nullptr;
  AnimationSystem* animation = nullptr;
  Physics* physics = nullptr;
  ParticleSystems* particles = nullptr;
  ScreenFader* fader = nullptr;
  DebugDraw* debugDraw = nullptr;
};

Services InstallInputAndUi(Engine& engine, ControlScheme scheme);

// Makes the data folder and its parents, once at start, before anything opens a file in it (the
// settings store, the analytics log). Returns why it cannot be made or written, or "" when it can.
std::string MakeDataFolder(const std::string& dir, FileSystem& fs);

}  // namespace lw::app
