/*
 * Builds the mission table on first use and hands the same read-only table to every caller. Five
 * small helpers fill an ObjectiveData with just the fields that its kind uses, and Build strings
 * them together mission by mission. A mission's number is its position in the vector, so entries
 * may not be reordered or inserted without renumbering the spots that go with them. The enemy
 * groups and drop points have numberings of their own, which run across the missions.
 */
#include "content/game_a/missions.h"

namespace lw::content::game_a {

namespace {

using K = ObjectiveKind;
using T = TargetKind;

// The shot is this kind's whole content, so place stays 0 and the target list empty. A shot given
// without a speaker keeps the null default from ShotData, as "The Yard" does.
ObjectiveData Cut(const char* title, ShotData shot) { return {K::CutScene, title, 0, {}, shot}; }
// The list's length sets the number of enemies and its order their kinds. It is taken by value and
// moved, so the caller's temporary is not copied again here.
ObjectiveData Group(const char* title, int group, std::vector<TargetKind> targets) {
  return {K::Group, title, group, std::move(targets), {}};
}
// The point counts drops, not missions: missions 2, 4 and 6 use points 0, 1 and 2.
ObjectiveData Drop(const char* title, int point) { return {K::Drop, title, point, {}, {}}; }
// One helper serves the three boarding kinds, so the caller has to pass a Board kind; nothing here
// checks it.
ObjectiveData Board(K kind, const char* title) { return {kind, title, 0, {}, {}}; }
// The passenger pick-up is told apart by its object's name.
ObjectiveData PickUp() { return {K::PickUp, "0", 0, {}, {}}; }

// Each entry follows the field order of MissionData: title, statement, reward, countdown,
// pre-mission shots, vehicles, objectives. The reward stands twice, as a number and inside the
// statement's text (20000 and "$20,000"), and both must change together. Group numbers skip the
// missions without enemies: mission 1 uses group 0, mission 3 group 1 and mission 7 group 5. A
// mission that opens on its enemies repeats that number in its shot, as mission 5 does with group
// 3.
std::vector<MissionData> Build() {
  // Entries are pushed in mission order, because the index is not stored in them.
  std::vector<MissionData> m;
  // 0: the welcome. No pre-mission cut-scene (mission 0 starts at once); two talking shots.
  m.push_back({"Harbour Welcome",
               "WELCOME TO THE DOCKS\n\nOld Marek runs the harbour now, and he wants to meet the new face in "
               "town. Hear him out at the harbour office, then take the tour of his yard.\n\nReward: $20,000",
               20000, 120, {}, {},
               {Cut("Meet Marek", {Anchor::Spot, 0, {6, 2.2, 6}, {3, 1.8, 4}, {0, 1.5, 0}, 7,
                                   "MAREK: So you're the one they sent. The docks are mine - keep it that way.", "Marek",
                                   {-1.2, 0, -1.2}}),
                Cut("The Yard", {Anchor::Centre, 0, {-30, 28, -30}, {30, 32, -30}, {0, 0, 10}, 7,
                                 "MAREK: Containers, cranes, the ring road. Every crate that moves, I hear of it."})}});
  // 1: clear the container yard.
  m.push_back({"Yard Sweep",
               "YARD SWEEP\n\nA crew from across the river has taken the container yard. Clear every gunman "
               "out of the stacks before the night shift arrives.\n\nReward: $40,000",
               40000, 150,
               {{Anchor::Group, 0, {14, 9, 14}, {-14, 9, 14}, {0, 1, 0}, 5, "The yard, an hour ago."}},
               {},
               {Group("Clear the Yard", 0, {T::Gunman, T::Gunman, T::Gunman, T::Gunman})}});
  // 2: the passenger.
  m.push_back({"The Passenger",
               "THE PASSENGER\n\nMarek's accountant is waiting by the fuel depot. Pick her up in the pickup "
               "truck and drive her to the ferry terminal. Don't be late.\n\nReward: $50,000",
               50000, 240,
               {{Anchor::Drop, 0, {10, 6, -10}, {-10, 6, -10}, {0, 1, 0}, 5, "The ferry leaves on time."}},
               {1},
               {PickUp(), Drop("Ferry Terminal", 0)}});
  // 3: the tank against the convoy.
  m.push_back({"Iron Fist",
               "IRON FIST\n\nA convoy of armed cars is coming down the ring road. Marek has a tank in the "
               "depot. Take it and stop them.\n\nReward: $80,000",
               80000, 240,
               {{Anchor::Group, 1, {18, 7, 0}, {12, 5, 12}, {0, 1, 0}, 6, "The convoy rolls in."}},
               {},
               {Board(K::BoardTank, "Board the Tank"),
                Group("Stop the Convoy", 1, {T::EnemyCar, T::EnemyCar, T::EnemyCar})}});
  // 4: the car.
  m.push_back({"Wheels",
               "WHEELS\n\nA car is parked for you on the quay. Take it to the warehouse gate, then shoot the "
               "two chase cars off the road.\n\nReward: $60,000",
               60000, 200,
               {{Anchor::Spot, 4, {8, 4, 8}, {-8, 4, 8}, {0, 1, 0}, 5, "Your ride is waiting."}},
               {0},
               {Board(K::BoardCar, "Board the Car"), Drop("Warehouse Gate", 1),
                Group("Chase Cars", 2, {T::EnemyCar, T::EnemyCar})}});
  // 5: the helicopter.
  m.push_back({"Air Cover",
               "AIR COVER\n\nTwo gunships are circling the harbour. The police helicopter on the pad is "
               "fuelled. Get up there and bring them down.\n\nReward: $100,000",
               100000, 240,
               {{Anchor::Group, 3, {0, 30, -30}, {20, 35, -20}, {0, 20, 0}, 6, "Gunships over the water."}},
               {},
               {Board(K::BoardHeli, "Board the Helicopter"),
                Group("Bring Them Down", 3, {T::EnemyHeli, T::EnemyHeli})}});
  // 6: the seventh, behind the installments.
  m.push_back({"The Big Score",
               "THE BIG SCORE\n\nThe vault shipment lands tonight. Take the car, clear the guards off the "
               "dock and drive the cash to the safe house.\n\nReward: $250,000",
               250000, 300,
               {{Anchor::Group, 4, {12, 6, 12}, {-12, 6, 12}, {0, 1, 0}, 6, "The shipment is on the dock."}},
               {0},
               {Board(K::BoardCar, "Board the Car"),
                Group("Dock Guards", 4, {T::Gunman, T::Gunman, T::Gunman, T::Gunman, T::Gunman}),
                Drop("Safe House", 2)}});
  // 7: the last stand, with a cut-scene in two stages and a closing shot.
  m.push_back({"Last Stand",
               "LAST STAND\n\nThe river crew is coming for Marek with everything they have. Hold the pier, "
               "and the harbour is yours.\n\nReward: $500,000",
               500000, 300,
               {{Anchor::Group, 5, {20, 10, 20}, {10, 8, 20}, {0, 1, 0}, 6, "They came by boat."},
                {Anchor::Spot, 7, {5, 2, 5}, {3, 1.8, 3}, {0, 1.6, 0}, 9, "MAREK: Hold the pier. Whatever it takes.",
                 "Marek", {0.8, 0, 0.8}}},
               {},
               {Group("Hold the Pier", 5, {T::Gunman, T::Gunman, T::Gunman, T::Gunman}),
                Cut("The Harbour Is Yours", {Anchor::Spot, 7, {6, 3, -6}, {-6, 5, -6}, {0, 1.5, 0}, 8,
                                             "MAREK: The harbour is yours now. Don't make me regret it.", "Marek",
                                             {1.0, 0, -1.0}})}});
  return m;
}

}  // namespace

// Callers get a reference to the one table, so they may keep it or pointers into it while the
// program runs; nothing can resize it through this const view.
const std::vector<MissionData>& Missions() {
  // A function-level static is built at the first call and only once, even if several threads
  // arrive together, so it does not depend on the start-up order of other globals.
  static const std::vector<MissionData> missions = Build();
  return missions;
}

}  // namespace lw::content::game_a
