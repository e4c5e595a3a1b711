#pragma once
// Puts a map marker on an objective's target while the objective is live. Boarding the marked
// tank or helicopter is what completes such an objective, so the marker must appear only when
// its objective is switched on, not while earlier objectives run.

#include "game_b/flow/game_manager.h"
#include "platform/packages/map.h"
#include "platform/scene/engine.h"

#include <string>

namespace lw::game_b {

class ObjectiveTarget final : public Behaviour {
  LW_BEHAVIOUR(ObjectiveTarget)
 public:
  Ref<GameObject> target;
  std::string icon = "objective";
  Color color = Color::Rgb(250, 204, 60);

  void OnEnable() override {
    if (!target) {
      log().Warn("ObjectiveTarget on {}: no target to mark", gameObject().Path());
      return;
    }
    // A marker left from an earlier objective (or one on its way out) is kept, not doubled.
    MapMarker* marker = target->GetComponent<MapMarker>();
    if (marker && !marker->isDying()) return;
    MapMarker& m = target->AddComponent<MapMarker>();
    m.icon = icon;
    m.color = color;
  }

  static void Describe(ClassBuilder<ObjectiveTarget>& c) {
    c.Field("target", &ObjectiveTarget::target).Field("icon", &ObjectiveTarget::icon);
  }
};

// A take-a-car objective: while it is live the level record's `vehicleObjective` is raised, so
// that the next car boarding completes it (and the boarding clears the flag). The objective's
// own map marker shows where cars stand.
class VehicleObjectiveFlag final : public Behaviour {
  LW_BEHAVIOUR(VehicleObjectiveFlag)
 public:
  Ref<PELMO_LevelStats> level;

  void OnEnable() override {
    if (PELMO_LevelStats* l = level.get()) {
      l->vehicleObjective = true;
    } else {
      log().Warn("VehicleObjectiveFlag on {}: no level record to raise", gameObject().Path());
    }
  }

  static void Describe(ClassBuilder<VehicleObjectiveFlag>& c) { c.Field("level", &VehicleObjectiveFlag::level); }
};

}  // namespace lw::game_b
