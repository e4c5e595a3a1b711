#pragma once
// Game A's boarding in the gameplay scene: the player's double with its climbing animations, the
// door probe on the player, the boarding behaviour with its buttons and the control sets of the
// car, the tank and the helicopter, the follow cameras on the main camera, the tank's missile and
// the super-car dialog. The tank and helicopter controls answer keys in the simple mode too.

#include "platform/scene/engine.h"

#include <string>
#include <vector>

namespace lw::game_a {
class KAVO_GameManager1;
class KAVO_UIManager;
}  // namespace lw::game_a

namespace lw::content::game_a {

struct BoardingParts {
  GameObject* player;
  GameObject* camera;
  GameObject* hud;              // the HUD canvas: the buttons and control sets go under it
  GameObject* dialogs;          // the dialogs canvas: the super-car dialog goes under it
  GameObject* onFootControls;   // hidden on board
  GameObject* commonControls;   // hidden on board a car or the tank; stays in the helicopter
  GameObject* carControls;
  std::vector<GameObject*> cars;  // the player's cars, already built
  GameObject* tank;
  GameObject* helicopter;
  double waterLevel = 0;  // the harbour's surface, below the quay
};

// The player's vehicles tagged "Player", their engine sounds, the tank's missile, and the boarding
// behaviour wired to all of it.
void BuildKavoBoarding(Scene& s, ::lw::game_a::KAVO_GameManager1& m, ::lw::game_a::KAVO_UIManager& ui,
                       const BoardingParts& parts);

// The tank's missile: a KAVO_MissileMover on the player's missile layer.
Prefab KavoTankMissile();

// Blows the player's tank up once it has gone off the quay into the harbour: the scene's event for
// the manager's BlastPlayer (the tank cannot be left, so the mission is lost). Its root sits at the
// ground's height on land, so halfway down to the water it can only be falling in.
class KavoTankInHarbour final : public Behaviour {
  LW_BEHAVIOUR(KavoTankInHarbour)
 public:
  double sinkHeight = -0.8;

  void OnPhysicsStep() override;
  static void Describe(ClassBuilder<KavoTankInHarbour>& c) { c.Field("sinkHeight", &KavoTankInHarbour::sinkHeight); }

 private:
  bool blown_ = false;
};

// In the simple mode, while its control set is shown, holds the named virtual buttons from keys.
class KavoVehicleKeys final : public Behaviour {
  LW_BEHAVIOUR(KavoVehicleKeys)
 public:
  std::vector<std::pair<std::string, std::string>> keys;  // button, key

  void OnFrame() override;
  void OnDisable() override;
  static void Describe(ClassBuilder<KavoVehicleKeys>&) {}

 private:
  std::vector<std::string> held_;
};

}  // namespace lw::content::game_a
