#pragma once
// The traffic manager of game B's gameplay scene: the shared references traffic and spawning
// read (`manager`, `player`, the cameras), the limits and live counts of spawned traffic and
// pedestrians, the R key that reloads the current scene, and a status overlay with the counts
// and a frame-rate meter.
//
// `player` is the player camera's transform, taken at creation; traffic brakes near it and the
// spawner places and removes around it. Drivers read it in their start, so a manager built
// later in the same scene still reaches them. The overlay draws while `showStatus` is set and
// the window's developer view is on; the meter takes `updateRate` samples a second (zero or
// less: no meter).

#include "game_b/player/player_camera.h"
#include "platform/scene/engine.h"

#include <string>
#include <vector>

namespace lw::game_b {

class PELMO_AIContoller final : public Behaviour {
  LW_BEHAVIOUR(PELMO_AIContoller)
 public:
  static inline Ref<PELMO_AIContoller> manager;

  bool showStatus = true;
  int maxVehicles = 8;
  int maxHumans = 8;
  Ref<Behaviour> vehicleCamera;  // the scene's vehicle follow camera, whichever class it is
  Ref<PELMO_PlayerCamera> playerCamera;
  std::vector<Prefab> vehicleTemplates;
  std::vector<Prefab> humanTemplates;
  int currentVehicles = 0;
  int currentHumans = 0;
  Ref<Transform> player;
  int frameCount = 0;
  double dt = 0;
  double fps = 0;
  double updateRate = 10;

  // The three status lines as the overlay shows them ("FPS" empty without a meter).
  std::string VehiclesText() const;
  std::string HumansText() const;
  std::string FpsText() const;

  void OnCreate() override;
  void OnDestroy() override;
  void OnFrame() override;
  void OnLabels() override;

  static void Describe(ClassBuilder<PELMO_AIContoller>& c);
};

}  // namespace lw::game_b
