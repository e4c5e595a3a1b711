#pragma once
// Game B's driving HUD as the gameplay scene and the drive tests build it: the instrument cluster
// (speed, gear letter, rev needle, nitro bar), the driving set of on-screen pedals (touch only),
// the big map with its own camera, its MAP and CLOSE buttons and the M key, and the player's map
// icon that follows whatever the minimap follows.

#include "game_b/ui/game_ui.h"
#include "game_b/vehicles/control_mode_switch.h"
#include "game_b/vehicles/game_control.h"
#include "platform/packages/map.h"
#include "platform/scene/engine.h"

namespace lw::content {

// The layer only the map cameras show (the player's map icon).
inline constexpr int kMapIconLayer = 31;

// What the HUD works with; every part may be missing (its piece of the HUD is then left out).
struct DrivingHudParts {
  game_b::PELMO_GameControl* hub = nullptr;  // the pedals call its operations
  game_b::ControlModeSwitch* modeSwitch = nullptr;  // hides the pedals in the simple mode
  GameObject* playerControl = nullptr;  // the on-foot set, when the HUD switches it
  MapCanvas* miniMap = nullptr;         // the icon follows what it follows
  GameObject* miniMapPanel = nullptr;
  Vec3 bigMapCentre{0, 0, 0};           // where the big-map camera starts, before any icon
  double bigMapHalfHeight = 160;        // world units from the big map's centre to its top
};

// Builds the parts on the HUD canvas `canvas`.
game_b::PELMO_GameUI& BuildDrivingHud(Scene& s, GameObject& canvas, const DrivingHudParts& parts);

}  // namespace lw::content
