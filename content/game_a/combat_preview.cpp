// "KAVO_CombatPreview": game A's gameplay scene with the targets that missions reach only by
// vehicle already live round the player on foot: the convoy of mission 3 driving the ring road
// towards the player, who stands in its lane on the ring's south side looking west down the road
// at it (the aiming camera, 0.7 to the right, then looks along the lane's middle), and the two
// gunships of mission 5 circling within rocket range. For looking at the cars that
// drive and explode and the helicopters that fire without boarding anything:
//   lawless --scene KAVO_CombatPreview --seconds 4 --screenshot convoy.png

#include "content/scene_list.h"
#include "game_a/flow/game_manager.h"
#include "platform/packages/shooter_template.h"

namespace lw::content {

namespace {

// Where the preview puts the player and the gunships (see the ring road in content/game_a/city.cpp:
// its south side runs along z = -96, 11 wide; the convoy's lane is 1.75 south of that).
constexpr Vec3 kPlayerAt{-20, 0.02, -98.45};
constexpr double kPlayerHeading = 270;  // west, towards the convoy
// Where each gunship starts its circle (about 75 away: in range).
constexpr Vec3 kGunshipsAt[] = {{-70, 25, -48}, {20, 30, -150}};

GameObject* Path(Scene& s, std::initializer_list<const char*> names) {
  GameObject* o = nullptr;
  for (const char* n : names) {
    o = o ? o->FindChild(n) : s.Find(n);
    if (!o) {
      s.engine().log().Warn("KAVO_CombatPreview: no '{}' in the gameplay scene", n);
      return nullptr;
    }
  }
  return o;
}

void Live(GameObject* mission, GameObject* group) {
  if (mission) mission->SetActive(true);
  if (group) group->SetActive(true);
}

}  // namespace

void BuildKavoCombatPreview(Scene& s) {
  BuildGameAGamePlay(s);
  if (GameObject* player = s.Find("Player")) {
    player->transform().SetPosition(kPlayerAt);
    player->transform().SetEulerAngles({0, kPlayerHeading, 0});
    if (GameObject* cam = s.Find("Main Camera"))
      if (auto* orbit = cam->GetComponent<ShooterCamera>()) orbit->SetTarget(&player->transform());
  }
  GameObject* convoyMission = Path(s, {"Levels", "3 Iron Fist"});
  Live(convoyMission, Path(s, {"Levels", "3 Iron Fist", "Stop the Convoy"}));
  GameObject* airMission = Path(s, {"Levels", "5 Air Cover"});
  GameObject* gunships = Path(s, {"Levels", "5 Air Cover", "Bring Them Down"});
  Live(airMission, gunships);
  if (gunships) {
    for (int i = 0; i < gunships->childCount() && i < static_cast<int>(std::size(kGunshipsAt)); ++i)
      gunships->GetChild(i)->transform().SetPosition(kGunshipsAt[i]);
  }
}

}  // namespace lw::content
