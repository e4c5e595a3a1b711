#include "game_b/world/ai_vehicle.h"

namespace lw::game_b {

void PELMO_AIVehicle::OnCreate() {
  currentFwdSpeed = forwardSpeed;
  AIActive = vehicleStatus == VehicleStatus::AI;
}

void PELMO_AIVehicle::Describe(ClassBuilder<PELMO_AIVehicle>& c) {
  c.Field("vehicleStatus", &PELMO_AIVehicle::vehicleStatus)
      .Field("AIActive", &PELMO_AIVehicle::AIActive)
      .Field("AIAccel", &PELMO_AIVehicle::AIAccel)
      .Field("AISteer", &PELMO_AIVehicle::AISteer)
      .Field("AIBrake", &PELMO_AIVehicle::AIBrake)
      .Field("vehicleSpeed", &PELMO_AIVehicle::vehicleSpeed)
      .Field("automaticGear", &PELMO_AIVehicle::automaticGear)
      .Field("neutralGear", &PELMO_AIVehicle::neutralGear)
      .Field("currentGear", &PELMO_AIVehicle::currentGear)
      .Field("motorRPM", &PELMO_AIVehicle::motorRPM)
      .Field("powerShift", &PELMO_AIVehicle::powerShift);
}

}  // namespace lw::game_b
