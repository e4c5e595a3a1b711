// The mission manager on a small fixture scene: levels with a few objectives, two characters,
// spawn points, plain dialogs, a HUD canvas and a main camera with its on-foot view.

#include "game_b/flow/game_manager.h"
#include "game_b/flow/last_scene_anim.h"
#include "game_b/player/player_camera.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/map.h"
#include "platform/render/camera.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace lw::test {
namespace {

using game_b::PELMO_GameManager;
using game_b::PELMO_LevelStats;
using ::testing::Contains;
using ::testing::HasSubstr;

// One level of the fixture: its objectives' part counts (children) and its cut-scene.
struct LevelSpec {
  // Element 0 is never live with the default objCount, so three objectives take two completions to
  // win.
  int objectives = 3;
  int partsPerObjective = 0;
  std::vector<double> shotTimes;  // one shot per entry
  int shotsWithoutTime = 0;       // shots added beyond the times
  bool nullShot = false;          // a missing entry at the front of the shot list
  // Without the record the builder also makes no shots and no objectives, whatever the other
  // fields ask for.
  bool record = true;             // carries a level record
  int winCash = 100;
  std::string text = "Go.";
  bool endingCutScene = false;    // the last objective plays shots of its own
};

struct Fixture {
  // Twelve levels make index 11 the last one, which is what the ending and the clamping tests rely
  // on.
  std::vector<LevelSpec> levels = std::vector<LevelSpec>(12);
  int characters = 2;
  int spawnPoints = 3;
  // All spawn points share this place, so a test need not know which of them was picked.
  Vec3 spawnAt{5, 0, 7};
};

// Builds the objects and links them to the manager's fields. Levels, characters and most dialogs
// start inactive, so when a test finds one shown, the manager has shown it.
void BuildFixture(Scene& s, const Fixture& f) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  auto& view = cam.AddComponent<game_b::PELMO_PlayerCamera>();
  GameObject& hud = s.CreateObject("HUD");
  hud.AddComponent<Canvas>();
  GameObject& mapObj = s.CreateObject("MiniMap", &hud);
  mapObj.AddComponent<MapCanvas>();
  Text& level = s.CreateObject("LevelNo", &hud).AddComponent<Text>();
  Text& cash = s.CreateObject("Cash", &hud).AddComponent<Text>();
  Slider& health = s.CreateObject("Health", &hud).AddComponent<Slider>();
  Text& mission = s.CreateObject("MissionText", &hud).AddComponent<Text>();
  // The typed mission text is appended to this prefix, which lets tests tell appending from
  // replacing.
  mission.text = "> ";
  AudioSource& typing = mission.gameObject().AddComponent<AudioSource>();
  typing.playOnEnable = false;

  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  m.mainPlayerCam = &view;
  m.canvas = &hud;
  m.miniMap = &mapObj;
  m.levelNo = &level;
  m.cashTxt = &cash;
  m.healthSlider = &health;
  m.missionText = &mission;
  auto dialog = [&](const char* name) {
    GameObject& o = s.CreateObject(name);
    o.SetActive(false);
    return &o;
  };
  m.missionDialog = dialog("MissionDialog");
  m.missionOkBtn = dialog("MissionOk");
  m.leveWinDialog = dialog("WinDialog");
  m.gameCompleteDialog = dialog("CompleteDialog");
  m.leveLoseDialog = dialog("LoseDialog");
  m.pauseDialog = dialog("PauseDialog");
  m.LoadingDailog = dialog("LoadingDialog");
  m.levelSevenDialog = dialog("LevelSevenDialog");
  // Unlike the other dialogs it starts shown, so that the level seven tests can see it being
  // closed.
  m.levelSevenDialog->SetActive(true);
  for (int i = 0; i < 3; ++i) m.controls.emplace_back(dialog(fmt::format("Controls{}", i).c_str()));
  // The first set of controls is the one for walking, and the character starts on foot.
  m.controls[0]->SetActive(true);
  m.joyStick = dialog("JoyStick");
  m.tankEnter = dialog("TankEnter");
  m.heliEnter = dialog("HeliEnter");

  // The tank and the helicopter: bodies with exit points at the children the manager uses.
  GameObject& tank = s.CreateObject("Tank");
  tank.transform().SetPosition({40, 0, 0});
  // The tank's exit is child 7, so eight children are needed. With the tank at x = 40 and the exit
  // at -3, a player who leaves stands at x = 37.
  for (int i = 0; i < 8; ++i) s.CreateObject(fmt::format("Part{}", i), &tank).transform().SetLocalPosition({0, 0, 0});
  tank.GetChild(7)->transform().SetLocalPosition({-3, 0, 0});
  // The marker makes boarding the tank complete an objective. The helicopter gets none, so
  // boarding it advances nothing.
  tank.AddComponent<MapMarker>();
  m.tankPlayer = &tank;
  GameObject& heli = s.CreateObject("Heli");
  heli.transform().SetPosition({-40, 0, 0});
  // Starts kinematic so that the change to a dynamic body on boarding can be seen.
  heli.AddComponent<Rigidbody>().isKinematic = true;
  heli.AddComponent<BoxCollider>().size = {2, 1, 4};
  for (int i = 0; i < 5; ++i) s.CreateObject(fmt::format("Part{}", i), &heli);
  // Child 4 is where the player gets out, behind the helicopter.
  heli.GetChild(4)->transform().SetLocalPosition({0, 0, -5});
  m.heliPlayer = &heli;

  GameObject& players = s.CreateObject("Players");
  auto controller = std::make_shared<AnimatorController>();
  controller->AddTrigger("Death");
  AnimatorLayer& base = controller->AddLayer("Base");
  base.AddState("Grounded", 1, true);
  base.AddState("Death", 1, false);
  base.AddAnyStateTransition("Death").If("Death").NoSelf();
  for (int i = 0; i < f.characters; ++i) {
    GameObject& p = s.CreateObject(fmt::format("Player{}", i), &players);
    // Differs from the spawn position, so a character that was never moved to a spawn point can be
    // recognised.
    p.transform().SetPosition({-1, 0, -1});
    p.AddComponent<Animator>().controller = controller;
    p.SetActive(false);
  }
  m.mainPlayers = &players.transform();
  GameObject& spawns = s.CreateObject("Spawns");
  for (int i = 0; i < f.spawnPoints; ++i)
    s.CreateObject(fmt::format("Spawn{}", i), &spawns).transform().SetPosition(f.spawnAt);
  m.playerSpawnPoints = &spawns.transform();

  GameObject& levels = s.CreateObject("Levels");
  for (size_t n = 0; n < f.levels.size(); ++n) {
    const LevelSpec& want = f.levels[n];
    GameObject& lv = s.CreateObject(fmt::format("Level{}", n), &levels);
    GameObject& animParent = s.CreateObject("Anim", &lv);
    if (want.record) {
      auto& stats = lv.AddComponent<PELMO_LevelStats>();
      stats.winCash = want.winCash;
      stats.missionText = want.text;
      stats.animParent = &animParent;
      // The null entry goes in before the real shots, and its time of 1.0 is put at the front
      // below to keep both lists in step. With times {0.5} and one shot without time, the shots
      // are null, Shot0, Shot1 and the times 1.0, 0.5.
      if (want.nullShot) stats.animScene.emplace_back(nullptr);
      const size_t shots = want.shotTimes.size() + static_cast<size_t>(want.shotsWithoutTime);
      for (size_t i = 0; i < shots; ++i) {
        GameObject& shot = s.CreateObject(fmt::format("Shot{}", i), &animParent);
        shot.SetActive(false);
        stats.animScene.emplace_back(&shot);
      }
      stats.scenesTime = want.shotTimes;
      if (want.nullShot) stats.scenesTime.insert(stats.scenesTime.begin(), 1.0);
      for (int i = 0; i < want.objectives; ++i) {
        GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &lv);
        for (int k = 0; k < want.partsPerObjective; ++k) s.CreateObject(fmt::format("Part{}", k), &o);
        // The ending belongs to the last objective alone and has one shot of 2 seconds.
        if (want.endingCutScene && i == want.objectives - 1) {
          auto& anim = o.AddComponent<game_b::PELMO_LastSceneAnim>();
          GameObject& shot = s.CreateObject("EndShot", &o);
          shot.SetActive(false);
          anim.animScene.emplace_back(&shot);
          anim.scenesTime.push_back(2.0);
        }
        o.SetActive(false);
        stats.mainObjectives.emplace_back(&o);
      }
    }
    lv.SetActive(false);
  }
  m.mainLevels = &levels.transform();
}

struct Game : AppWorld {
  // The settings are stored before the scene starts because the manager reads them during set-up.
  // The load of the first scene is then dropped from loads, so that tests count just the loads
  // they cause.
  explicit Game(int level = 0, Fixture f = {}, int cash = 0, int player = 0, int cashSpend = 0)
      : AppWorld(Scenes(f)) {
    settings->SetInt(keys::kCashSpend, cashSpend);
    settings->SetInt(keys::kLevelSelected, level);
    settings->SetInt(keys::kPlayerSelected, player);
    settings->SetInt(keys::kCashReward, cash);
    loader->StartWith("PELMO_GamePlay");
    world.step(1);
    loads.clear();
  }
  static SceneList Scenes(const Fixture& f) {
    SceneList list;
    // The fixture is captured by value: the builder is kept in the list and can run again on a
    // later load, when the constructor's argument is gone.
    list.Add("PELMO_GamePlay", [f](Scene& s) { BuildFixture(s, f); });
    list.Add("DownloadGameScene", [](Scene& s) { s.CreateObject("Container"); });
    return list;
  }
  // The manager comes from a static, not from this Game. A test that builds two Games therefore
  // finishes with the first before it creates the second.
  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  // The object and all its parents must be active. A path that finds nothing counts as not shown.
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  // The HUD is judged by its canvas's display, not by whether the object is active; display 0 is
  // the visible one.
  bool HudShown() { return Find("HUD")->GetComponent<Canvas>()->targetDisplay == 0; }
  bool ViewOn() { return Find("Main Camera")->GetComponent<Camera>()->enabled(); }
  int Cash() { return settings->GetInt(keys::kCashReward); }
  // Completes the active objective as its own behaviours would.
  void Complete() {
    // An advance leaves updateOnce false, so it is raised again before each call.
    m().updateOnce = true;
    m().UpdateObjective();
  }
  // Counts lines at warning level or above that contain the text, so an exact count also shows
  // that a message was not repeated.
  int Warnings(const char* text) {
    int n = 0;
    for (const LogLine& l : world.logs) n += (l.level >= LogLevel::Warn && l.text.find(text) != std::string::npos);
    return n;
  }
};

TEST(GameManager, SetUpPlaysTheStoredLevelWithTheStoredCharacterAtASpawnPoint) {
  // The arguments are level index 2, the default fixture, cash 750 and character 1.
  Game g(2, {}, 750, 1);
  PELMO_GameManager& m = g.m();
  EXPECT_EQ(m.levelNum, 2);
  EXPECT_EQ(m.activeLevel.get(), g.Find("Levels/Level2"));
  EXPECT_TRUE(g.Shown("Levels/Level2"));
  EXPECT_FALSE(g.Shown("Levels/Level1"));
  EXPECT_EQ(m.activePlayer.get(), g.Find("Players/Player1"));
  EXPECT_TRUE(g.Shown("Players/Player1"));
  EXPECT_FALSE(g.Shown("Players/Player0"));
  EXPECT_EQ(m.activePlayer->transform().position(), Vec3(5, 0, 7));
  EXPECT_EQ(m.mainPlayerCam->target.get(), &m.activePlayer->transform());
  EXPECT_EQ(g.Find("HUD/MiniMap")->GetComponent<MapCanvas>()->followedObject(), m.activePlayer.get());
  // Indexes count from zero, but the label and the analytics names count from one: index 2 is
  // level 3.
  EXPECT_EQ(g.Find("HUD/LevelNo")->GetComponent<Text>()->text, "Level: 3");
  EXPECT_EQ(g.Find("HUD/Cash")->GetComponent<Text>()->text, "\t 750");
  EXPECT_EQ(g.Find("HUD/Health")->GetComponent<Slider>()->maxValue, 100);
  EXPECT_THAT(g.analyticsEvents, Contains("PELMO_Level3Start"));
  EXPECT_THAT(g.adRequests, Contains("banner"));
  // With the default objCount of 0 the first advance makes element 1 live; element 0 never is.
  EXPECT_EQ(m.objCount, 1);
  EXPECT_TRUE(g.Shown("Levels/Level2/Objective1"));
  EXPECT_FALSE(g.Shown("Levels/Level2/Objective0"));
  EXPECT_FALSE(m.updateOnce);
}

TEST(GameManager, WithoutCutSceneTheMissionTextTypesAtOnceAndTheHudStays) {
  Fixture f;
  f.levels[0].text = "Run!";
  Game g(0, f);
  EXPECT_TRUE(g.Shown("MissionDialog"));
  EXPECT_TRUE(g.HudShown());
  EXPECT_FALSE(g.Shown("MissionOk"));
  // Appended to what the label holds, one character every 0.05 s after a first 0.05 s.
  g.world.run(0.07);
  EXPECT_EQ(g.Find("HUD/MissionText")->GetComponent<Text>()->text, "> R");
  // The fourth and last character is due at 0.2 s and 0.37 s have now passed, so the text is
  // complete and the OK button may appear.
  g.world.run(0.3);
  EXPECT_EQ(g.Find("HUD/MissionText")->GetComponent<Text>()->text, "> Run!");
  EXPECT_TRUE(g.Shown("MissionOk"));
  EXPECT_TRUE(g.HudShown());
  g.m().DisableMissionDialog();
  EXPECT_FALSE(g.Shown("MissionDialog"));
}

TEST(GameManager, TypingAdvancesByWholeCharactersOfUtf8Text) {
  Fixture f;
  f.levels[0].text = "café €";  // two- and three-byte characters
  Game g(0, f);
  std::vector<std::string> seen{"> "};
  for (int i = 0; i < 40; ++i) {
    g.world.step(1);
    const std::string& t = g.Find("HUD/MissionText")->GetComponent<Text>()->text;
    // Only changes are kept. The text has six characters in nine bytes, so a step that cut a
    // character in two would add an entry and break the exact list below.
    if (seen.empty() || seen.back() != t) seen.push_back(t);
  }
  EXPECT_THAT(seen, ::testing::ElementsAre("> ", "> c", "> ca", "> caf", "> café", "> café ", "> café €"));
}

TEST(GameManager, TheCutSceneShowsEachShotForItsTimeWithHudAndViewOff) {
  Fixture f;
  f.levels[0].shotTimes = {1.0, 0.5};
  Game g(0, f);
  EXPECT_TRUE(g.Shown("Levels/Level0/Anim/Shot0"));
  EXPECT_FALSE(g.HudShown());
  EXPECT_FALSE(g.ViewOn());
  // The mission dialog has to wait until the last shot is over.
  EXPECT_FALSE(g.Shown("MissionDialog"));
  g.world.run(1.0);
  EXPECT_FALSE(g.Shown("Levels/Level0/Anim/Shot0"));
  EXPECT_TRUE(g.Shown("Levels/Level0/Anim/Shot1"));
  // The second shot lasts 0.5 s; the extra 0.05 s allows for the frames in which the change takes
  // place.
  g.world.run(0.55);
  EXPECT_FALSE(g.Shown("Levels/Level0/Anim"));
  EXPECT_TRUE(g.HudShown());
  EXPECT_TRUE(g.ViewOn());
  EXPECT_TRUE(g.Shown("MissionDialog"));
}

TEST(GameManager, BrokenCutSceneEntriesAreSkippedWithALogLine) {
  Fixture f;
  f.levels[0].shotTimes = {0.5};
  f.levels[0].shotsWithoutTime = 1;
  f.levels[0].nullShot = true;
  Game g(0, f);
  // Shot0 needs 0.5 s. Had the missing entry's 1.0 s been waited out too, the dialog would not be
  // up yet.
  g.world.run(0.6);
  EXPECT_TRUE(g.Shown("MissionDialog"));
  EXPECT_FALSE(g.Shown("Levels/Level0/Anim/Shot1"));
  EXPECT_EQ(g.Warnings("is missing; skipped"), 1);
  EXPECT_EQ(g.Warnings("has no time; skipped"), 1);
}

TEST(GameManager, WinningLevelFourPaysMutesAndNextLevelLoadsTheNextOneEightSecondsLater) {
  Fixture f;
  f.levels[3].winCash = 2500;
  Game g(3, f, 1000);
  g.Complete();  // objective 2
  EXPECT_FALSE(g.Shown("WinDialog"));
  g.Complete();  // the last: won
  // The stored 1000 plus the level's 2500.
  EXPECT_EQ(g.Cash(), 3500);
  EXPECT_EQ(g.engine().masterVolume(), 0);
  EXPECT_TRUE(g.Shown("WinDialog"));
  EXPECT_THAT(g.analyticsEvents, Contains("PELMO_Level4Win"));
  EXPECT_EQ(g.Find("HUD/Cash")->GetComponent<Text>()->text, "\t 1000");  // not refreshed
  // Real time is noted just before the press, as the delay to the load is measured from here.
  const double pressed = g.engine().time().realTime();
  g.m().NextLevel();
  EXPECT_EQ(g.engine().masterVolume(), 1);
  EXPECT_EQ(g.settings->GetInt(keys::kLevelSelected), 4);
  EXPECT_TRUE(g.Shown("LoadingDialog"));
  g.world.run(8.1);
  ASSERT_EQ(g.loads.size(), 1u);
  EXPECT_EQ(g.loads[0].target, "PELMO_GamePlay");
  // A load can start only on a frame, so the delay may miss 8 s by up to one and a half frames.
  EXPECT_NEAR(g.loads[0].realTime - pressed, 8.0, 1.5 * g.world.dt());
}

TEST(GameManager, StoredNumbersAtTheTopOfTheirRangeSaturateInsteadOfWrapping) {
  constexpr int kMax = std::numeric_limits<int32_t>::max();
  Game skip(kMax, {}, 0);  // a stored level far past the last one: clamped for play, kept in the store
  // Skipping adds one to the stored level, which at the top of the range must stay there and not
  // turn negative.
  skip.m().SkipLevel();
  EXPECT_EQ(skip.settings->GetInt(keys::kLevelSelected), kMax);

  Game rich(0, {}, kMax);
  rich.Complete();
  rich.Complete();  // won: the level's cash is added to a full purse
  ASSERT_TRUE(rich.m().levelWon());
  EXPECT_EQ(rich.Cash(), kMax);
  // Cash added during play goes through the same limit as the cash for a win.
  rich.m().addCash(50);
  EXPECT_EQ(rich.Cash(), kMax);
  rich.m().NextLevel();
  // The full purse has no effect on the level number: from level 0 the next one is stored as 1.
  EXPECT_EQ(rich.settings->GetInt(keys::kLevelSelected), 1);
}

TEST(GameManager, AWonLevelStaysWonAndADeadPlayerCannotWin) {
  Game g(0, {}, 0);
  g.Complete();
  g.Complete();
  ASSERT_TRUE(g.m().levelWon());
  // Two more completions after the win must neither pay the 100 again nor report a second win, and
  // updateOnce must end up false although Complete raised it.
  g.Complete();
  g.Complete();
  EXPECT_EQ(g.Cash(), 100);
  EXPECT_EQ(std::count(g.analyticsEvents.begin(), g.analyticsEvents.end(), "PELMO_Level1Win"), 1);
  EXPECT_FALSE(g.m().updateOnce);

  Game dead(0, {}, 0);
  // The damage exceeds the full health of 100, so the player is dead before the two completions
  // that would otherwise win.
  dead.m().ReducePlayerHealth(500, false);
  dead.Complete();
  dead.Complete();
  EXPECT_FALSE(dead.m().levelWon());
  EXPECT_EQ(dead.Cash(), 0);
  EXPECT_FALSE(dead.Shown("WinDialog"));
}

TEST(GameManager, TheLastLevelEndsWithItsCutSceneAndTheCompleteDialogAtFullVolume) {
  Fixture f;
  f.levels[11].endingCutScene = true;
  Game g(11, f);
  g.Complete();  // objective 2 of 3 is live: the ending
  EXPECT_FALSE(g.HudShown());
  EXPECT_FALSE(g.ViewOn());
  g.world.step(1);  // the cut-scene starts before its first frame
  EXPECT_TRUE(g.Shown("Levels/Level11/Objective2/EndShot"));
  // The shot runs for 2 seconds, and the dialog follows when it ends.
  g.world.run(2.1);
  EXPECT_TRUE(g.Shown("CompleteDialog"));
  EXPECT_FALSE(g.Shown("WinDialog"));
  // An ordinary win mutes the game; the last level must not.
  EXPECT_EQ(g.engine().masterVolume(), 1);
  EXPECT_TRUE(g.HudShown());   // the cut-scene gives the HUD back a frame later...
  EXPECT_FALSE(g.ViewOn());    // ...and keeps its own camera
  EXPECT_THAT(g.analyticsEvents, Contains("PELMO_Level12Win"));
}

TEST(GameManager, ACutSceneObjectiveWithoutShotsCompletesInItsFirstFrame) {
  Fixture f;
  // With two objectives, set-up makes element 1 live, which is also the last, so completing it
  // wins the level.
  f.levels[0].objectives = 2;
  Game g(0, f);
  GameObject& o = *g.Find("Levels/Level0/Objective1");
  // The component is added to an objective that is already live and has an empty shot list, so one
  // frame is enough to finish it.
  o.AddComponent<game_b::PELMO_LastSceneAnim>();
  g.world.step(1);
  EXPECT_TRUE(g.m().levelWon());
}

TEST(GameManager, LevelSevenPaymentDependsOnTheCash) {
  struct Case {
    int cash;
    int objective;  // live objective after LevelSeven(0)
    int cashAfter;
    int spend;
  };
  // The entry costs 30000. Exactly that much leaves 0, 45000 leaves 15000, and 29999 is one short,
  // so nothing is taken and objective 2 follows instead of 4.
  for (const Case& c : {Case{30000, 4, 0, 1}, Case{45000, 4, 15000, 1}, Case{29999, 2, 29999, 0}}) {
    SCOPED_TRACE(c.cash);
    Fixture f;
    // Enough objectives that the jump to number 4 does not run past the end and win the level.
    f.levels[6].objectives = 7;
    Game g(6, f, c.cash);
    ASSERT_EQ(g.m().objCount, 1);
    g.m().LevelSeven(0);
    EXPECT_EQ(g.m().objCount, c.objective);
    EXPECT_EQ(g.Cash(), c.cashAfter);
    EXPECT_EQ(g.settings->GetInt(keys::kCashSpend), c.spend);
    EXPECT_FALSE(g.Shown("LevelSevenDialog"));
  }
}

TEST(GameManager, APaidEntryTakesTheReturningPlayerStraightToTheShopStep) {
  Fixture f;
  f.levels[6].objectives = 7;
  Game g(6, f, 500, 0, /*cashSpend=*/1);
  EXPECT_EQ(g.m().objCount, 2);
  // The entry was paid on an earlier visit, so the 500 is left alone.
  EXPECT_EQ(g.Cash(), 500);
  EXPECT_FALSE(g.Shown("LevelSevenDialog"));
}

TEST(GameManager, AfterTheEntryIsPaidTheEighthLevelPaysNothing) {
  for (int spend : {0, 1}) {
    Fixture f;
    f.levels[7].winCash = 4000;
    Game g(7, f, 10, 0, spend);
    g.Complete();
    g.Complete();
    EXPECT_TRUE(g.m().levelWon());
    // Unpaid, the win brings 10 + 4000 = 4010; once the paid flag is stored, the purse stays at
    // 10.
    EXPECT_EQ(g.Cash(), spend ? 10 : 4010);
  }
}

TEST(GameManager, ThreePartsWithinOneSecondAdvanceOnceASecondAfterTheThird) {
  Fixture f;
  f.levels[0].objectives = 4;
  // Three child parts mean that three reports are needed to complete the objective.
  f.levels[0].partsPerObjective = 3;
  Game g(0, f);
  g.m().UpdateSubObjective();
  g.world.run(0.3);
  g.m().UpdateSubObjective();
  g.world.run(0.3);
  g.m().UpdateSubObjective();
  // The wait is timed from the third report, 0.6 s after the first. The loop below also stops
  // after two seconds, so a missing advance fails the test instead of hanging it.
  const double third = g.engine().time().gameTime();
  while (g.m().objCount == 1 && g.engine().time().gameTime() < third + 2) g.world.step(1);
  EXPECT_EQ(g.m().objCount, 2);
  EXPECT_NEAR(g.engine().time().gameTime() - third, 1.0, 2 * g.world.dt());
  // Long enough for a late advance from one of the earlier reports to show up; there must be none.
  g.world.run(2);
  EXPECT_EQ(g.m().objCount, 2);
  EXPECT_EQ(g.m().subObjCounter, 0);
}

TEST(GameManager, APartReportedWithoutALiveObjectiveIsCountedAndNothingElse) {
  Fixture f;
  f.levels[0].objectives = 1;  // the first advance finds nothing after element 0: won at once
  Game g(0, f);
  g.m().activeObjective = nullptr;
  // The part is counted before the missing objective is noticed, hence a counter of 1 along with
  // the warning.
  g.m().CheckSubObj();
  EXPECT_EQ(g.m().subObjCounter, 1);
  EXPECT_EQ(g.Warnings("no active objective"), 1);
}

TEST(GameManager, DamagePastZeroKillsOnceShowsTheLoseDialogAndFreezesTime) {
  Game g(0);
  g.m().ReducePlayerHealth(30, true);
  EXPECT_EQ(g.m().playerHealth, 70);
  EXPECT_EQ(g.Find("HUD/Health")->GetComponent<Slider>()->value, 70);
  // 70 - 150 would be -80; health stops at 0 and the player dies.
  g.m().ReducePlayerHealth(150, false);
  EXPECT_EQ(g.m().playerHealth, 0);
  EXPECT_TRUE(g.m().dead);
  EXPECT_TRUE(g.Shown("LoseDialog"));
  EXPECT_EQ(g.engine().time().timeScale(), 0);
  EXPECT_THAT(g.analyticsEvents, Contains("PELMO_Level1Loose"));
  EXPECT_TRUE(g.m().activePlayer->GetComponent<Animator>()->GetBool("Death"));
  // A hit after death changes nothing and reports no second loss.
  g.m().ReducePlayerHealth(10, false);
  EXPECT_EQ(g.m().playerHealth, 0);
  EXPECT_EQ(std::count(g.analyticsEvents.begin(), g.analyticsEvents.end(), "PELMO_Level1Loose"), 1);
}

TEST(GameManager, StoredIndexesThatNameNoChildAreClampedAndKept) {
  struct Case {
    int level, player;
    int levelNum, playerNum;
  };
  // Valid levels are 0 to 11 and valid characters 0 and 1. Level 12 or 40 becomes 11 and -3
  // becomes 0; character 5 becomes 1 and -1 becomes 0.
  for (const Case& c : {Case{12, 0, 11, 0}, Case{-3, 5, 0, 1}, Case{40, -1, 11, 0}}) {
    SCOPED_TRACE(fmt::format("{} {}", c.level, c.player));
    Game g(c.level, {}, 0, c.player);
    EXPECT_EQ(g.m().levelNum, c.levelNum);
    EXPECT_EQ(g.m().playerNum, c.playerNum);
    EXPECT_TRUE(g.m().activeLevel && g.m().activeLevel->activeSelf());
    // Clamping affects play alone; the stored numbers are not rewritten.
    EXPECT_EQ(g.settings->GetInt(keys::kLevelSelected), c.level);
    EXPECT_EQ(g.settings->GetInt(keys::kPlayerSelected), c.player);
    EXPECT_GE(g.Warnings("names no"), 1);
  }
}

TEST(GameManager, MissingSpawnPointsAndLevelRecordsAreSurvived) {
  Fixture f;
  f.spawnPoints = 0;
  f.levels[0].record = false;
  Game g(0, f);
  // With no spawn point to go to, the character stays where the scene placed it.
  EXPECT_EQ(g.m().activePlayer->transform().position(), Vec3(-1, 0, -1));
  EXPECT_GE(g.Warnings("no spawn points"), 1);
  EXPECT_FALSE(g.m().levelStatsRef);
  // A level without a record has no objectives to finish, so completing must not count as a win.
  g.Complete();
  EXPECT_FALSE(g.m().levelWon());
  g.world.run(0.5);
  EXPECT_TRUE(g.Shown("MissionOk"));  // an empty text: the OK button at once
}

TEST(GameManager, OnlyTheFirstWayOutOfTheSceneCounts) {
  using Press = void (PELMO_GameManager::*)();
  // Each of the four exits is tried as the first press, and then all four are pressed again, the
  // first one included.
  const Press presses[] = {&PELMO_GameManager::NextLevel, &PELMO_GameManager::SkipLevel,
                           &PELMO_GameManager::Restart, &PELMO_GameManager::Menu};
  for (Press first : presses) {
    Game g(2);
    (g.m().*first)();
    for (Press again : presses) (g.m().*again)();
    const int stored = g.settings->GetInt(keys::kLevelSelected);
    // The level stays 2 or moves to 3, depending on the first press; 4 would mean that a later
    // press had counted too.
    EXPECT_TRUE(stored == 2 || stored == 3);
    // Runs past the 8 second delay, so that a second pending load would have happened by now.
    g.world.run(8.2);
    EXPECT_EQ(g.loads.size(), 1u);
  }
}

TEST(GameManager, MenuAndGoBackToStartRestoreTimeScaleAndVolume) {
  for (bool menu : {true, false}) {
    Game g(0);
    g.m().Pause();
    // Muted by hand, as a win would do, so that both the pause and the volume have something to
    // restore.
    g.engine().SetMasterVolume(0);
    EXPECT_TRUE(g.Shown("PauseDialog"));
    if (menu) {
      g.m().Menu();
    } else {
      g.m().GoBacktoStart();
    }
    EXPECT_EQ(g.engine().time().timeScale(), 1);
    EXPECT_EQ(g.engine().masterVolume(), 1);
    // Menu loads after the 8 second wait, while GoBacktoStart loads almost at once.
    g.world.run(menu ? 8.2 : 0.1);
    ASSERT_EQ(g.loads.size(), 1u);
    EXPECT_EQ(g.loads[0].target, "DownloadGameScene");
  }
}

TEST(GameManager, BoardingTheMarkedTankAdvancesAndLeavingPutsThePlayerAtItsExit) {
  Game g(0);
  PELMO_GameManager& m = g.m();
  GameObject* player = m.activePlayer.get();
  m.OnTankEnter();
  m.OnTankEnter();  // pending: ignored
  m.OnHeliEnter();  // pending: ignored
  EXPECT_TRUE(g.services.fader->covering());
  // The swap takes place one second after the press, while the fader covers the screen.
  g.world.run(1.05);
  EXPECT_EQ(m.activePlayer.get(), g.Find("Tank"));
  // The marker on the tank makes boarding complete objective 1.
  EXPECT_EQ(m.objCount, 2);
  EXPECT_FALSE(player->activeSelf());
  EXPECT_TRUE(g.Shown("Controls1"));
  EXPECT_FALSE(g.Shown("Controls0"));
  EXPECT_FALSE(g.Find("Main Camera")->GetComponent<game_b::PELMO_PlayerCamera>()->enabled());
  g.world.run(0.2);
  EXPECT_EQ(g.Find("Tank")->GetComponent<MapMarker>(), nullptr);
  m.OnHeliEnter();  // not on foot: ignored
  // Longer than the boarding delay, so a helicopter request wrongly accepted would have replaced
  // the tank by now.
  g.world.run(1.1);
  EXPECT_EQ(m.activePlayer.get(), g.Find("Tank"));
  m.OnTankExit();
  EXPECT_EQ(m.activePlayer.get(), player);
  EXPECT_TRUE(player->activeSelf());
  // The tank's x of 40 plus the exit's local -3.
  EXPECT_EQ(player->transform().position(), Vec3(37, 0, 0));
  EXPECT_TRUE(g.Shown("Controls0"));
  EXPECT_TRUE(g.Find("Main Camera")->GetComponent<game_b::PELMO_PlayerCamera>()->enabled());
  // Boarding again: no marker any more, so no advance.
  m.OnTankEnter();
  g.world.run(1.05);
  EXPECT_EQ(m.objCount, 2);
}

TEST(GameManager, TheHelicopterTurnsDynamicOnBoardingAndStaysSoAfterLeaving) {
  Game g(0);
  PELMO_GameManager& m = g.m();
  GameObject* player = m.activePlayer.get();
  m.OnHeliEnter();
  g.world.run(1.05);
  EXPECT_EQ(m.activePlayer.get(), g.Find("Heli"));
  // Boarding hands the body over to physics, and leaving does not take it back, as checked again
  // at the end.
  EXPECT_FALSE(g.Find("Heli")->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(g.Shown("Controls2"));
  EXPECT_TRUE(g.Shown("JoyStick"));
  EXPECT_EQ(m.objCount, 1);  // no marker on it: nothing advances
  m.OnHeliExit();
  EXPECT_EQ(m.activePlayer.get(), player);
  EXPECT_FALSE(g.Shown("JoyStick"));
  EXPECT_TRUE(g.Shown("Controls0"));
  EXPECT_FALSE(g.Find("Heli")->GetComponent<Rigidbody>()->isKinematic);
  // Compared with the exit's present position, because the body is dynamic by now and may have
  // moved from where it was placed.
  EXPECT_NEAR(player->transform().position().z, g.Find("Heli/Part4")->transform().position().z, 1e-9);
}

}  // namespace
}  // namespace lw::test
