#pragma once
// The player's on-foot input: reads the sticks or keys by the scene's control mode, makes the
// move relative to the main camera (world axes without one) and drives the character motor on
// the same object once per physics step. A jump is latched per frame and handed to the next
// physics step. The boarding code switches it off while the player drives.

#include "game_b/player/third_person_character.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

class PELMO_ThirdPersonUserControl final : public Behaviour {
  LW_BEHAVIOUR(PELMO_ThirdPersonUserControl)
 public:
  Ref<PELMO_ThirdPersonCharacter> m_Character;
  Ref<Transform> m_Cam;        // the main camera's transform, or none
  Vec3 m_CamForward{0, 0, 0};  // camera forward, flattened and normalised
  Vec3 m_Move{0, 0, 0};        // world move of the last physics step
  bool m_Jump = false;         // a jump waits for the next physics step
  double h = 0;                // last horizontal axis value
  double v = 0;                // last vertical axis value

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnPhysicsStep() override;

  static void Describe(ClassBuilder<PELMO_ThirdPersonUserControl>& c);

 private:
  // The scene's control mode, or 0 when the scene has no input hub (warned once).
  int Mode();
  bool FindCamera();

  bool cameraChecked_ = false;
  WarnOnce warnings_;  // "no-hub", "no-input", "no-joystick", "no-character"
};

}  // namespace lw::game_b
