#pragma once
// Game B's input hub: one per gameplay scene. It publishes the scene's control mode, holds the
// driving input of the on-screen controls (and its keyboard mirror) as values shared by the whole
// scene, the on-foot jump request and the boarding request flag with its debounce timer, and
// the boarding operations the on-screen get-in and get-out buttons call.
//
// The shared values live in the scene (Scene::Values), so every scene load starts them at zero and
// nothing of one scene leaks into the next. Readers reach them through Shared():
//
//   const auto& hub = PELMO_GameControl::Shared(scene());
//   if (hub.manager && hub.manager->controlMode == ControlMode::touch) throttle = hub.accelFwd;

#include "game_b/camera/vehicle_camera.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

// Input scheme of a scene. There is no value 0.
enum class ControlMode : int {
  simple = 1,  // keyboard, mouse and game pad, read by each consumer from the engine's input
  touch = 2,   // on-screen controls
};

class PELMO_GameControl final : public Behaviour {
  LW_BEHAVIOUR(PELMO_GameControl)
 public:
  // The class-wide values, one set per scene, all starting at zero or false.
  struct SharedValues {
    Ref<PELMO_GameControl> manager;  // the scene's hub, set when it is created
    double accelFwd = 0;             // forward throttle of the touch controls
    double accelBack = 0;            // reverse / brake throttle of the touch controls (negative)
    double steerAmount = 0;          // -1 left .. 1 right
    bool shift = false;              // boost held
    bool brake = false;              // hand brake held
    bool driving = false;            // the player asks to be in a vehicle (touch mode)
    bool jump = false;               // one pending on-foot jump; the walking input clears it
  };
  // The values of the given scene (a behaviour passes its own scene()).
  static SharedValues& Shared(Scene& scene) { return scene.Values<SharedValues>(); }
  // The values of the engine's active scene.
  static SharedValues& Shared(Engine& engine) { return Shared(engine.activeScene()); }

  ControlMode controlMode = ControlMode::simple;
  Ref<GameObject> getInVehicle;   // the on-screen get-in button; boarding shows and hides it
  Ref<GameObject> getOutVehicle;  // the on-screen get-out button
  Ref<GameObject> activePlayerAICar;
  Ref<PELMO_VehicleCamera> vehicleCamera;  // taken from the traffic manager when first enabled
  double drivingTimer = 0;  // seconds left before `driving` may be flipped again

  static constexpr double kDrivingDebounce = 3;  // seconds between two flips of `driving`
  static constexpr double kHandOverDelay = 2;    // seconds from get-in to GetPlayerVehicle

  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;
  void OnDestroy() override;

  // ---- bound to the on-screen controls ----
  void VehicleAccelForward(float amount);
  void VehicleAccelBack(float amount);
  void VehicleSteer(float amount);
  void VehicleHandBrake(bool HBrakeing);
  void VehicleShift(bool Shifting);
  void Jumping();
  // The on-foot attacks read their on-screen buttons directly; these only give the buttons a target.
  void Kick() {}
  void Punch() {}
  // Boarding requests. GetInVehicle turns shooting mode off, raises `driving` (unless the
  // debounce runs) and schedules GetPlayerVehicle 2 s later on every call; it does nothing when
  // the mission manager's active player has no fight controller. GetPlayerVehicle makes the
  // vehicle being boarded the manager's active player, with a contact detector; outside a
  // boarding it is ignored with a log line. GetOutVehicle lowers `driving` unless the debounce
  // runs.
  void GetInVehicle();
  void GetPlayerVehicle();
  void GetOutVehicle();
  // The vehicle camera's next view (the chase view after the last fixed one); nothing without
  // a vehicle camera.
  void CameraSwitch();

  static void Describe(ClassBuilder<PELMO_GameControl>& c);

 private:
  SharedValues& values() const { return Shared(scene()); }
  void MirrorKeyboard();
  void SetAxisValue(double& value, float amount, const char* op);

  WarnOnce warnings_;  // "no-input"
  bool cameraTaken_ = false;
};

}  // namespace lw::game_b
