#pragma once
// Game B's fighting content: the player's three weapons and strike triggers, the effects a shot
// leaves (impacts by surface, blood, the explosion), the bazooka's missile, the destructible
// enemy car, the keys of the simple control mode, and the switch that turns the fight on in
// the fighting levels.
//
// The characters carry their fight from the scene's build on, but their fight controller and
// the HUD's fight controls stay off in the other levels: a level whose table says it is a
// fighting level (FightingLevel on the level object) switches them on, hands the weapons and
// limbs their sounds, starts the player at the level's own spot and names the live objective
// on the HUD.
//
// Layers:
//   2  (fight::kPlayerLayer)   the player's capsule: the camera's bullet rays (the default cast
//                              mask) pass through it
//   10 (fight::kLimbLayer)     the strike triggers on the fist and the foot, set never to meet
//                              layer 2, so a strike never touches its own body (or the sea)
//   18 (fight::kEnemyCarBodyLayer)  an enemy car's body: missiles wreck it
//   27 (fight::kEnemyCarShellLayer) its shell and cabin colliders: bullets wear it down

#include "content/game_b/city.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/player_controller.h"
#include "game_b/world/projectiles.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::content {

namespace fight {
inline constexpr int kPlayerLayer = kIgnoreRaycastLayer;
inline constexpr int kLimbLayer = 10;
inline constexpr int kEnemyCarBodyLayer = game_b::PELMO_MissileMover::kEnemyCarLayer;
inline constexpr int kEnemyCarShellLayer = game_b::PELMO_PlayerController::kEnemyCarLayer;
// What the on-foot camera stops short of: the city's structure and the enemy cars.
inline constexpr LayerMask kCameraObstacles =
    CityLayout::kLineOfSightMask | LayerBit(kEnemyCarBodyLayer) | LayerBit(kEnemyCarShellLayer);

// Names of the virtual buttons the fight reads (the fight controller's vocabulary).
inline constexpr const char* kFireBullet = "FireBullet";
inline constexpr const char* kFireMissile = "FireMissile";
// The fight's own jump (an action like the blows): its on-screen button stands in for the
// on-foot set's plain one while a fight is on.
inline constexpr const char* kJump = "Jump";
// The on-screen stick axes the fight controller pitches its aim dummy by.
inline constexpr const char* kAimStickX = "Camera X";
inline constexpr const char* kAimStickY = "Camera Y";
}  // namespace fight

enum class Surface { Concrete, Dirt, Wood, Metal };

// Short bursts that remove themselves when done, each surface its own colour and spray.
Prefab ImpactEffect(Surface surface);
// Flesh hit by a bullet or a blow, for the enemies and passers-by to come.
Prefab BloodEffect();
// A fireball with smoke, debris and a flash of light, heard if the bank has the explosion (the
// missiles' hits and the enemy cars' wrecks).
Prefab ExplosionEffect();
// The bazooka's missile: a small fast body (continuous collision detection) that explodes at
// its first solid contact.
Prefab MissilePrefab();

// Gives a figure made by MakeFigure its fight: the weapons in the right hand (hidden), the
// strike triggers on the right fist and foot, the aim parts and the fight controller, switched
// off until a fighting level switches it on. The HUD's parts (the shooting controls and the two
// fire buttons) are the scene's to hand it.
game_b::PELMO_PlayerController& ArmCharacter(Scene& s, GameObject& figure, game_b::PELMO_PlayerCamera& camera);

// A destructible enemy car standing at `at`, turned `heading` degrees about +y.
GameObject& BuildEnemyCar(Scene& s, GameObject& parent, const std::string& name, const Vec3& at, double heading,
                          Color paint);

// The simple control mode's fight keys (V punch, B kick, Left Ctrl roll, Q switch weapon, right
// mouse shooting mode), mapped once per engine; also registers every fight button so that
// reading one never finds it unknown. The left mouse fires through MouseFire. The jump has no
// key: in the simple mode the motor takes Space (the input button "Jump") itself, and the fight's
// jump would also raise the input hub's jump flag, which only the touch mode takes.
void MapFightKeys(Engine& engine);

// Arms the strike trigger of one limb while its blow is out: the characters' animation sends
// "OpenStrike" (with the limb's bone name) and "CloseStrike". A window left open (a blow cut
// short) closes itself after kLongestWindow.
class StrikeWindow final : public Behaviour {
  LW_BEHAVIOUR(StrikeWindow)
 public:
  static constexpr double kLongestWindow = 0.6;  // seconds

  std::vector<Ref<Collider>> strikers;  // the limbs' triggers
  std::vector<std::string> limbs;       // the bone each of them sits on, in the same order

  void OpenStrike(const std::string& limb);
  void CloseStrike();

  static void Describe(ClassBuilder<StrikeWindow>& c);
};

// In the simple control mode the left mouse holds whichever fire button the active weapon
// shows (the bullets' or the missiles'), while the shooting controls are up.
class MouseFire final : public Behaviour {
  LW_BEHAVIOUR(MouseFire)
 public:
  static constexpr const char* kMouseKey = "Mouse 0";

  Ref<GameObject> shootingControls;
  Ref<GameObject> bulletFireBtn;
  Ref<GameObject> missileFireBtn;

  void OnFrame() override;
  void OnDisable() override { Let(); }

  static void Describe(ClassBuilder<MouseFire>& c);

 private:
  void Let();
  std::string held_;  // the virtual button held now, or none
};

// Over the shoulder while aiming: in the active player's shooting mode the on-foot follow camera
// (on the same object) moves closer and further to the right, so the crosshair in the middle of
// the screen looks past the character; out of it, back to the framing it was built with. While
// nobody aims it changes nothing.
class AimFraming final : public Behaviour {
  LW_BEHAVIOUR(AimFraming)
 public:
  Vec3 aimOffset{0.9, 1.65, 0};  // the camera's targetOffset while aiming
  double aimDistance = 2.1;      // its cameraDistance while aiming
  double blendTime = 0.25;       // seconds from one framing to the other

  void OnCreate() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<AimFraming>& c);

 private:
  Ref<game_b::PELMO_PlayerCamera> camera_;
  Vec3 restOffset_{0, 0, 0};
  double restDistance_ = 0;
  double amount_ = 0;  // 0 the rest framing, 1 the aim's
};

// One objective as the HUD names it.
struct ObjectiveName {
  Ref<GameObject> objective;
  std::string title;
  bool countsWrecks = false;  // its children are enemy cars: "title  wrecked/all"
  bool countsParts = false;   // its children are parts the manager counts (robots): "title  counted/all"
};

// Where one of a fighting level's street gunmen stands, and which way it faces (degrees about +y).
struct GunmanSpot {
  Vec3 at{0, 0, 0};
  double heading = 0;
};

// A fighting level: switches the fight on while the level is live, starts the player at the
// level's own spot, places its street gunmen and names the live objective on the HUD.
//
// The gunmen are made when the level starts, under the level's object ("Gunmen"), one a spot,
// kinds alternating A, B, A, ...: the player they shoot at is the manager's active player then
// (the chosen character), and their gun sounds are made only in a level that plays them.
class FightingLevel final : public Behaviour {
  LW_BEHAVIOUR(FightingLevel)
 public:
  static constexpr const char* kWonText = "Level complete";

  std::vector<Ref<game_b::PELMO_PlayerController>> fighters;  // every character's controller
  Ref<GameObject> fightControls;                              // the HUD's fight set
  Ref<GameObject> walkActions;  // the on-foot set's own actions (its plain jump), hidden meanwhile
  Ref<Text> objectiveLabel;
  std::vector<ObjectiveName> objectives;
  Vec3 playerStart{0, 0, 0};
  double playerHeading = 0;  // degrees about +y; the follow camera starts behind it
  // Build data for the gunmen, not listed among the fields: the gunmen themselves are objects.
  std::vector<GunmanSpot> gunmanSpots;
  Ref<GameObject> hud;  // the canvas their health bars go on, a row each

  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;
  void OnFrame() override;

  // What the label says now.
  std::string ObjectiveText() const;

  static void Describe(ClassBuilder<FightingLevel>& c);

 private:
  void HandOutSounds();
  void PlaceGunmen(Transform& player);
  WarnOnce warnings_;
};

}  // namespace lw::content
