#pragma once
// The settings screen and the cancel router as every scene with a menu or a pause dialog adds
// them: BuildSettingsScreen makes the screen on its own canvas above the scene's dialogs, hidden;
// AddCancelRouter puts the router on a new object of the scene.

#include "platform/scene/engine.h"
#include "shell/back_navigation.h"
#include "shell/settings_screen.h"

#include <vector>

namespace lw::content {

shell::SettingsScreen& BuildSettingsScreen(Scene& s);
shell::CancelRouter& AddCancelRouter(Scene& s, shell::SettingsScreen* settings,
                                     std::vector<shell::CancelRouter::Step> steps);

}  // namespace lw::content
