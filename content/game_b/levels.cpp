#include "content/game_b/levels.h"

namespace lw::content {

namespace {

using K = ObjectiveKind;

ObjectiveTable Start() { return {K::Start, "Briefing", {}, false}; }
ObjectiveTable Tank(const char* title = "Take the tank") { return {K::BoardTank, title, {}, false}; }
ObjectiveTable Heli(const char* title = "Take the helicopter") { return {K::BoardHeli, title, {}, false}; }
ObjectiveTable Car(const char* title = "Take a car") { return {K::BoardCar, title, {}, false}; }
ObjectiveTable Spot(const char* title, int spot) {
  ObjectiveTable t{K::Pickup, title, {}, false};
  t.spot = spot;
  return t;
}
ObjectiveTable Near(const char* title, Place place, Vec3 offset) {
  ObjectiveTable t{K::Pickup, title, {}, false};
  t.place = place;
  t.offset = offset;
  return t;
}
ObjectiveTable Cut(const char* title, std::vector<Shot> shots, bool guide = false) {
  return {K::Cutscene, title, std::move(shots), guide};
}
ObjectiveTable Drop(const char* title, std::vector<Placement> robots, int guards) {
  ObjectiveTable t{K::Robots, title, {}, false};
  t.robots = std::move(robots);
  t.robotGuards = guards;
  return t;
}
ObjectiveTable Wreck(const char* title, std::vector<Placement> cars) {
  ObjectiveTable t{K::WreckCars, title, {}, false};
  t.cars = std::move(cars);
  return t;
}

std::vector<LevelTable> MakeLevels() {
  // The fourth level's ambush: three cars across the main street north of the city centre, the
  // player starting on the street south of them, looking up it.
  const Placement kMainStreetStart{Place::CityCentre, {0, 0, -2}, 0};
  const std::vector<Placement> kMainStreetCars = {
      {Place::CityCentre, {0.4, 0, 12}, 170},
      {Place::CityCentre, {-4.6, 0, 18.5}, 200},
      {Place::CityCentre, {4.4, 0, 25}, 150},
  };
  // Only the first gunman has the player's start in its 20 units: the one by the last car on the
  // right stands back out of it, so a player who fights from the start, ducking while it does not
  // shoot, is hit but not cut down (one who stands in the open throughout falls in about 20 s).
  const std::vector<Placement> kMainStreetGunmen = {
      {Place::CityCentre, {-1.9, 0, 13.5}, 170},
      {Place::CityCentre, {-2.4, 0, 20.5}, 200},
      {Place::CityCentre, {2.2, 0, 26.5}, 150},
      {Place::CityCentre, {5.6, 0, 19.5}, 180},
  };

  // The eighth level's: two cars parked along the quay's promenade, the player coming from the
  // west along it.
  const Placement kQuayStart{Place::SeaFront, {-16, 0, 5}, 90};
  const std::vector<Placement> kQuayCars = {
      {Place::SeaFront, {-4, 0, 5.5}, 270},
      {Place::SeaFront, {5, 0, 4.2}, 250},
  };
  const std::vector<Placement> kQuayGunmen = {
      {Place::SeaFront, {-5.5, 0, 3.2}, 270},
      {Place::SeaFront, {3.5, 0, 6.8}, 250},
      {Place::SeaFront, {8, 0, 5.5}, 270},
  };

  std::vector<LevelTable> v;
  // 1: on foot: a package near the start, a walk to the crew, and the crew it impresses.
  v.push_back({1000,
               "New in town? The streets belong to whoever takes them. Pick up the package the crew left "
               "for you, then bring it round the corner to them.",
               {{Place::CityCentre, {30, 40, -30}, {0, 0, 0}, 2.5, 3}, {Place::Spawn, {6, 3, -8}, {0, 1, 0}, 2.0, 0}},
               {Start(), Near("Find the package", Place::KerbJump, {0, 0, 0}), Near("Meet the crew", Place::Overhang, {0, 0, 0}),
                Cut("The crew is impressed", {{Place::Overhang, {3, 2, -5}, {0, 1.4, 0}, 2.5, 0.4}}, true)}});
  // 2: the helicopter.
  v.push_back({1500,
               "The crew wants eyes in the sky. The helicopter on the pad is yours if you can reach it.",
               {{Place::HeliPad, {14, 9, -14}, {0, 1, 0}, 2.0, 2}},
               {Start(), Spot("Get the pilot's keys", 4), Heli(),
                Cut("View from above", {{Place::CityCentre, {0, 70, -40}, {0, 0, 0}, 3.0, 4}})}});
  // 3: tank, then a look at the sea.
  v.push_back({2000,
               "A rival gang moved into the docks. Roll the tank down there and let them see it.",
               {{Place::SeaFront, {-10, 12, -16}, {0, 0, 10}, 2.5, 2}, {Place::TankPark, {-6, 3, 8}, {0, 1, 0}, 1.5, 0}},
               {Start(), Tank("Roll out the tank"), Cut("The docks", {{Place::SeaFront, {6, 5, -8}, {0, 0, 6}, 3.0, 1}})}});
  // 4: a fight in the main street, then two vehicles in one level.
  v.push_back({2500,
               "Word travels fast: a rival crew has parked across the main street to stop you. Wreck their "
               "cars, then take the tank for a spin and get to the helicopter before the police close the pad.",
               {{Place::TankPark, {12, 10, 12}, {0, 0, 0}, 2.0, -2}, {Place::HeliPad, {-12, 6, 10}, {0, 2, 0}, 2.0, 0}},
               {Start(), Wreck("Wreck the crew's cars", kMainStreetCars), Tank(), Heli("Reach the pad")},
               true,
               kMainStreetStart,
               kMainStreetGunmen});
  // 5: no opening cut-scene: straight to work. Robots drop on the main street in front of the
  // player: two stand guard where they land, the third patrols the street; shot, kicked or run
  // over, each counts. Then the helicopter.
  const Placement kDropStart{Place::CityCentre, {0, 0, -6}, 0};
  const std::vector<Placement> kRobotDrop = {
      {Place::CityCentre, {-2, 0, 10}, 180},
      {Place::CityCentre, {3, 0, 16}, 190},
      {Place::CityCentre, {-1, 0, 24}, 170},
  };
  v.push_back({3000,
               "No time for talk. Robots are dropping on the main street: stop them, then the helicopter, now.",
               {},
               {Start(), Drop("Stop the robot drop", kRobotDrop, 2), Heli("Get airborne"),
                Cut("Over the rooftops", {{Place::CityCentre, {-40, 55, 0}, {0, 0, 0}, 2.5, 5}})},
               true,
               kDropStart,
               {}});
  // 6: a long briefing, the job in the tank, and the pay-off.
  v.push_back({3500,
               "Meet Rosa at the café by the water. She has a job: the tank, the docks, and nobody asks "
               "questions.",
               {{Place::SeaFront, {20, 15, -20}, {0, 0, 0}, 2.0, 3},
                {Place::Overhang, {4, 2.5, -6}, {0, 1.5, 0}, 2.0, 0},
                {Place::TankPark, {0, 6, -14}, {0, 1, 0}, 1.5, 1}},
               {Start(), Spot("Rosa's note", 1), Spot("The key to the bay", 9), Tank("The job"), Cut("Rosa pays", {{Place::Overhang, {2, 1.8, -3}, {0, 1.4, 0}, 3.0, 0.3}}, true)}});
  // 7: the entry fee, paid at once or through the shop.
  v.push_back({5000,
               "The big families play here. Pay the 30000 entry or arm yourself at the shop first.",
               {{Place::CityCentre, {0, 30, -50}, {0, 5, 0}, 2.5, 2}},
               {Start(),
                {K::PayEntry, "Pay the entry", {}, false},
                {K::ShopVisit, "Visit the shop", {}, false},
                {K::ShopPickup, "Take your weapon", {}, false},
                Tank("Prove it"),
                Cut("Respect", {{Place::TankPark, {-5, 3, -7}, {0, 1.5, 0}, 2.5, 0.5}})}});
  // 8: a fight on the quay, then the helicopter over the sea.
  v.push_back({6000,
               "A boat is running guns past the quay, and its crew is waiting on the promenade in their cars. "
               "Wreck them, find the harbour map, then take the helicopter out over the water.",
               {{Place::SeaFront, {0, 25, -30}, {0, 0, 20}, 3.0, 0}},
               {Start(), Wreck("Wreck the cars on the quay", kQuayCars), Spot("The harbour map", 7),
                Heli("Over the water"), Cut("The boat", {{Place::SeaFront, {-15, 12, 5}, {0, 0, 25}, 2.5, 2}})},
               true,
               kQuayStart,
               kQuayGunmen});
  // 9: helicopter, then tank.
  v.push_back({7000,
               "Scout from the air, then hit them on the ground.",
               {{Place::HeliPad, {10, 20, -10}, {0, 0, 0}, 2.0, 2}},
               {Start(), Heli("Scout"), Tank("Hit the ground")}});
  // 10: a drive (any car will do), a meeting, a flight out, and the answer.
  v.push_back({8000,
               "The families want a meeting. Drive there, listen, and leave by air.",
               {{Place::CityCentre, {25, 8, -25}, {0, 4, 0}, 2.0, 1}},
               {Start(), Car("Take a car to the meeting"), Cut("The meeting", {{Place::Overhang, {-3, 2, -4}, {0, 1.5, 0}, 2.5, 0}}),
                Heli("Leave in style"), Cut("The answer", {{Place::TankPark, {10, 8, 10}, {0, 0, 0}, 2.5, -1}})}});
  // 11: the last ride before the end.
  v.push_back({9000,
               "One more job and the city listens to you. Fly it, then drive it.",
               {{Place::HeliPad, {-20, 14, -20}, {0, 0, 0}, 2.0, 2}, {Place::SeaFront, {0, 8, -12}, {0, 0, 8}, 2.0, 1}},
               {Start(), Heli("Fly it"), Spot("Land and take the case", 10), Tank("Drive it")}});
  // 12: the ending: the final objective is a long cut-scene with its own cameras.
  v.push_back({15000,
               "This is it. Take to the air and look at what is yours.",
               {{Place::CityCentre, {0, 90, -60}, {0, 0, 0}, 3.0, 4}},
               {Start(), Spot("The last package", 3), Heli("Last flight"),
                Cut("The city is yours",
                    {{Place::CityCentre, {60, 50, -60}, {0, 0, 0}, 3.0, 6},
                     {Place::SeaFront, {-20, 10, -10}, {0, 0, 20}, 3.0, 2},
                     {Place::TankPark, {6, 3, -8}, {0, 1.5, 0}, 2.5, 0.5},
                     {Place::CityCentre, {0, 140, -1}, {0, 0, 0}, 3.5, 0}})}});
  return v;
}

}  // namespace

const std::vector<LevelTable>& GameBLevels() {
  static const std::vector<LevelTable> levels = MakeLevels();
  return levels;
}

}  // namespace lw::content
