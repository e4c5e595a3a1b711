// Game A's mission loop on a small fixture scene: eight missions with a few objectives each,
// their spots, the walking player, a main camera with the shooter camera, and plain dialogs.

#include "game_a/flow/cut_scene.h"
#include "game_a/flow/game_manager.h"
#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/player/shooting_controls.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/render/camera.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <limits>

namespace lw::test {
namespace {

using game_a::KAVO_GameManager1;
using game_a::KAVO_LevelSpot;
using game_a::KAVO_LevelStats;
using game_a::KAVO_Timer;
using game_a::KAVO_UIManager;
using ::testing::ElementsAre;

// Sizes and timings for one mission, which BuildFixture copies into that mission's KAVO_LevelStats
// and child objects. With the defaults a mission has two empty objectives, a 4 s cut scene, 60 s
// on the clock and pays 1000.
struct MissionSpec {
  int objectives = 2;
  int targetsPerObjective = 0;
  double animLength = 4;
  double levelTime = 60;
  int points = 1000;
  std::vector<std::string> markers;  // names of vehicle placement markers
};

// The index into missions is the mission number used throughout the tests, and analytics events
// show it plus one. A test changes just the fields it cares about and keeps the full list of
// eight, so missions 6 and 7 stay reachable.
struct Fixture {
  std::vector<MissionSpec> missions = std::vector<MissionSpec>(8);
  int vehicles = 2;
};

// Builds the whole scene in one pass and wires the managers by raw pointer to objects the scene
// owns. What a test expects to see appear (dialogs, vehicles, missions, cut scenes) starts
// inactive here, so a later Shown() can be put down to the code under test.
void BuildFixture(Scene& s, const Fixture& f) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  cam.AddComponent<ShooterCamera>();
  cam.AddComponent<AudioSource>().playOnEnable = false;

  GameObject& player = s.CreateObject("Player");
  player.SetTag("Player");
  player.AddComponent<ShooterCharacter>();
  player.AddComponent<game_a::KAVO_PlayerShootingControls>();
  // The smallest animator that can show a death: the "Dead" trigger leads to "Dying" from whatever
  // state is playing, and NoSelf keeps "Dying" from being entered again from itself. The death
  // test reads the state name back.
  auto controller = std::make_shared<AnimatorController>();
  controller->AddTrigger("Dead");
  AnimatorLayer& base = controller->AddLayer("Base");
  base.AddState("Idle", 1, true);
  base.AddState("Dying", 1, false);
  base.AddAnyStateTransition("Dying").If("Dead").NoSelf();
  player.AddComponent<Animator>().controller = controller;

  GameObject& hud = s.CreateObject("HUD");
  hud.AddComponent<Canvas>();
  GameObject& mapObj = s.CreateObject("MiniMap", &hud);
  mapObj.AddComponent<MapCanvas>();
  Slider& health = s.CreateObject("Health", &hud).AddComponent<Slider>();
  Slider& time = s.CreateObject("Time", &hud).AddComponent<Slider>();

  GameObject& managerObj = s.CreateObject("GameManager");
  managerObj.AddComponent<AudioSource>().playOnEnable = false;
  auto& timer = managerObj.AddComponent<KAVO_Timer>();
  timer.timeSlider = &time;
  auto& ui = managerObj.AddComponent<KAVO_UIManager>();
  auto& m = managerObj.AddComponent<KAVO_GameManager1>();
  // Makes an inactive object with the given number of Text children, named Line0, Line1 and so on,
  // and returns its address. Tests reach both by path, so these names are part of what they rely
  // on.
  auto dialog = [&](const char* name, int children = 0) {
    GameObject& o = s.CreateObject(name);
    for (int i = 0; i < children; ++i) s.CreateObject(fmt::format("Line{}", i), &o).AddComponent<Text>();
    o.SetActive(false);
    return &o;
  };
  ui.missionStatementDialog = dialog("Statement");
  ui.missionText = &s.CreateObject("StatementText").AddComponent<Text>();
  // Two lines are needed because the earned-cash message is read back from the second one,
  // "Win/Line1".
  ui.gameWinDailog = dialog("Win", 2);
  ui.gameLoseDailog = dialog("Lose");
  ui.pauseDailog = dialog("Pause");
  ui.LoadingDailog = dialog("LoadingDialog");
  ui.LoadingScreen = dialog("LoadingScreen");
  ui.installmentDialog = dialog("Installments");
  ui.remainingInstallmentTxt = &s.CreateObject("InstallmentText").AddComponent<Text>();

  m.playerChar = &player;
  m.mainCam = &cam;
  m.miniMap = &mapObj;
  m.HealthSlider = &health;
  // These groups stand for the HUD parts that go away during a cut scene and come back after it;
  // the tests look at Group0 as the sample.
  for (int i = 0; i < 4; ++i) {
    GameObject& g = s.CreateObject(fmt::format("Group{}", i), &hud);
    m.disableCanvas.emplace_back(&g);
  }
  m.carControls = dialog("CarControls");
  m.disableShoot.emplace_back(&s.CreateObject("FireButton", &hud));
  GameObject& skip = s.CreateObject("Skip");
  s.CreateObject("SkipButton", &skip);
  m.skipAminCanvas = &skip;
  // Vehicles are numbered from 0 and start hidden. With the default of two, marker "1" means Car1,
  // and "7" is out of range.
  for (int i = 0; i < f.vehicles; ++i) {
    GameObject& car = s.CreateObject(fmt::format("Car{}", i));
    car.SetActive(false);
    m.otherVehicles.emplace_back(&car);
  }

  GameObject& spots = s.CreateObject("LevelSpots");
  GameObject& levels = s.CreateObject("Levels");
  for (size_t n = 0; n < f.missions.size(); ++n) {
    const MissionSpec& want = f.missions[n];
    GameObject& spot = s.CreateObject(fmt::format("Spot{}", n), &spots);
    auto& ls = spot.AddComponent<KAVO_LevelSpot>();
    // The spot's link, its text and the Mission object below all use the same n, so a spot, its
    // description and its child index under Levels agree.
    ls.LinkedLevel = static_cast<int>(n);
    ls.MissionDesc = fmt::format("Mission {} text", n);
    spot.AddComponent<MapMarker>();

    GameObject& mission = s.CreateObject(fmt::format("Mission{}", n), &levels);
    auto& stats = mission.AddComponent<KAVO_LevelStats>();
    stats.levelPoints = want.points;
    stats.levelTime = want.levelTime;
    stats.animLength = want.animLength;
    GameObject& anim = s.CreateObject("Anim", &mission);
    // Stage0 starts on and Stage1 off, so the two-stage cut scene of mission 7 can be seen to swap
    // them. The parent is off as well, which keeps both hidden until the cut scene plays.
    s.CreateObject("Stage0", &anim);
    s.CreateObject("Stage1", &anim).SetActive(false);
    anim.SetActive(false);
    stats.levelAnim = &anim;
    for (int i = 0; i < want.objectives; ++i) {
      GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &mission);
      for (int k = 0; k < want.targetsPerObjective; ++k) s.CreateObject(fmt::format("Target{}", k), &o);
      // Only the first objective is switched on, so a later one becoming visible shows that the
      // mission moved forward.
      o.SetActive(i == 0);
      stats.levelObjectives.emplace_back(&o);
    }
    for (const std::string& name : want.markers) {
      GameObject& marker = s.CreateObject(name, &mission);
      // Away from the origin, so that a vehicle found at this exact position must have been placed
      // by its marker.
      marker.transform().SetPosition({10, 0, 20});
      stats.otherVehiclePos.emplace_back(&marker);
    }
    // Switched off last, once the children are in place. An objective can therefore be active
    // itself and still not be shown until its mission is accepted.
    mission.SetActive(false);
  }
  m.Levels = &levels;
  m.LevelSpots = &spots;
}

// Runs the fixture scene in a full app world and adds short ways to reach its managers and read
// their state. Constructing one performs the first load, so a test begins with the scene already
// running and an empty list of loads.
struct Game : AppWorld {
  // Scenes is static because it runs before the base class, and so before this object, has been
  // constructed.
  explicit Game(Fixture f = {}) : AppWorld(Scenes(f)) {
    loader->StartWith("KAVO_GamePlay");
    world.step(1);
    // Forgets the load that started the scene, so the tests that check loads count only those they
    // caused.
    loads.clear();
  }
  static SceneList Scenes(const Fixture& f) {
    SceneList list;
    // The builder holds its own copy of the fixture, since it is called again when the scene is
    // loaded a second time, long after the constructor's argument is gone.
    list.Add("KAVO_GamePlay", [f](Scene& s) { BuildFixture(s, f); });
    list.Add("DownloadGameScene", [](Scene& s) { s.CreateObject("Container"); });
    return list;
  }
  // Goes through the manager's static instance on each call, so it follows a scene reload. It also
  // means two Games alive at once share this pointer: once a test has built a second one, it must
  // stop using the first one's m(), ui() and timer().
  KAVO_GameManager1& m() { return *KAVO_GameManager1::instance; }
  KAVO_UIManager& ui() { return *m().uiManRef; }
  KAVO_Timer& timer() { return *m().TimerRef; }
  // Asks for visibility through all parents, not just the object's own flag. A path that finds
  // nothing also gives false, so EXPECT_FALSE here does not prove that the object exists.
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  bool ViewOn() { return Find("Main Camera")->GetComponent<Camera>()->enabled(); }
  bool CameraMoves() { return Find("Main Camera")->GetComponent<ShooterCamera>()->cameraMovement; }
  // Skips the spot and its trigger. The statement has to come first because it records the mission
  // number in currentLevel, which AcceptMission then starts. Mission 6 while still locked does not
  // get that far.
  void Accept(int mission) {
    m().ShowMissionStatement("text", mission);
    m().AcceptMission();
  }
  // Every objective of the running mission completed, as their behaviours would.
  void CompleteAll() {
    // The count is read once before the loop, so the number of calls does not depend on what
    // updateObjective does to the list or to the mission's state.
    const size_t n = m().objectives.size();
    for (size_t i = 0; i < n; ++i) m().updateObjective();
  }
  // Counts log lines of level Warn or higher that contain the text, one per line however often it
  // occurs there. The log covers the whole life of this Game, so counts add up over a test.
  int Warnings(const char* text) {
    int n = 0;
    for (const LogLine& l : world.logs) n += (l.level >= LogLevel::Warn && l.text.find(text) != std::string::npos);
    return n;
  }
};

TEST(KavoMissionLoop, ASpotOffersItsMissionToThePlayerOnly) {
  Game g;
  GameObject* spot = g.Find("LevelSpots/Spot2");
  GameObject& stranger = g.world.scene().CreateObject("Stranger");
  Collider& strangerBox = stranger.AddComponent<BoxCollider>();
  // The trigger handler is called directly, so neither object has to be moved into the spot and no
  // physics step is needed.
  spot->GetComponent<KAVO_LevelSpot>()->OnTriggerEnter(strangerBox);
  EXPECT_FALSE(g.Shown("Statement"));

  Collider& playerBox = g.Find("Player")->AddComponent<BoxCollider>();
  spot->GetComponent<KAVO_LevelSpot>()->OnTriggerEnter(playerBox);
  EXPECT_TRUE(g.Shown("Statement"));
  EXPECT_EQ(g.ui().missionText->text, "Mission 2 text");
  EXPECT_EQ(g.m().currentLevel, 2);
  EXPECT_FALSE(g.m().carAudio);

  g.m().CancelMission();
  EXPECT_FALSE(g.Shown("Statement"));
  EXPECT_EQ(g.ui().missionText->text, "");
  EXPECT_EQ(g.m().currentLevel, 0);
  EXPECT_TRUE(g.m().carAudio);
}

// Mission 6 is the seventh, counted from 0. While it is locked the request must leave currentLevel
// at 0 and carAudio on, unlike an ordinary offer, which sets both.
TEST(KavoMissionLoop, TheLockedSeventhSpotOpensTheInstallmentsAndLeavesTheEnginesAlone) {
  Game g;
  g.m().ShowMissionStatement("Mission 6 text", 6);
  EXPECT_TRUE(g.Shown("Installments"));
  EXPECT_FALSE(g.Shown("Statement"));
  EXPECT_TRUE(g.m().carAudio);
  EXPECT_EQ(g.m().currentLevel, 0);
  g.ui().DisableInstallmentDialog();
  EXPECT_FALSE(g.Shown("Installments"));

  // Five installments paid (or a stored count past five) open it for good, the next frame.
  g.settings->SetInt(keys::kPaidInstallment, 9);
  g.world.step(1);
  EXPECT_EQ(g.settings->GetInt(keys::kLevel7Locked), 1);
  // The stored 9 is more than the five installments there are, and the text must stop at 0 instead
  // of showing -4.
  EXPECT_EQ(g.ui().remainingInstallmentTxt->text, "0 Remaining Installments of $300,000 each.");
  EXPECT_EQ(g.Find("LevelSpots/Spot6")->GetComponent<MapMarker>()->color.g, 210.0f / 255);
  g.m().ShowMissionStatement("Mission 6 text", 6);
  EXPECT_TRUE(g.Shown("Statement"));
  EXPECT_EQ(g.m().currentLevel, 6);
}

// Mission 0 has no cut scene, so right after Accept, with no frame run, the clock is going and the
// start event has been sent. The other missions reach that point only when their cut scene ends.
TEST(KavoMissionLoop, MissionZeroStartsAtOnceAndPlacesItsVehicles) {
  Fixture f;
  f.missions[0].markers = {"1", "7", "x1"};
  Game g(f);
  g.Accept(0);
  EXPECT_TRUE(g.Shown("Levels/Mission0"));
  EXPECT_FALSE(g.Shown("Levels/Mission0/Anim"));
  EXPECT_FALSE(g.Shown("LevelSpots"));
  EXPECT_FALSE(g.timer().stop);
  EXPECT_EQ(g.timer().timeLeft, 60);
  EXPECT_THAT(g.analyticsEvents, ElementsAre("KAVO_Level 1 Start"));
  EXPECT_TRUE(g.Shown("Car1"));
  EXPECT_EQ(g.Find("Car1")->transform().position(), Vec3(10, 0, 20));
  EXPECT_FALSE(g.Shown("Car0"));
  EXPECT_EQ(g.Warnings("names no vehicle"), 2);  // "7" is past the list, "x1" is no number
}

TEST(KavoMissionLoop, OtherMissionsPlayTheirCutSceneFirstAndMissionSevenHasTwoStages) {
  Game g;
  g.Accept(2);
  EXPECT_TRUE(g.Shown("Levels/Mission2/Anim"));
  EXPECT_FALSE(g.ViewOn());
  EXPECT_FALSE(g.CameraMoves());
  EXPECT_FALSE(g.Shown("HUD/Group0"));
  EXPECT_TRUE(g.timer().stop);
  // Just past the 4 s animLength. The start event is checked after this, when the view, the HUD
  // and the clock are back.
  g.world.run(4.1);
  EXPECT_FALSE(g.Shown("Levels/Mission2/Anim"));
  EXPECT_TRUE(g.ViewOn());
  EXPECT_TRUE(g.CameraMoves());
  EXPECT_TRUE(g.Shown("HUD/Group0"));
  EXPECT_FALSE(g.timer().stop);
  EXPECT_THAT(g.analyticsEvents, ElementsAre("KAVO_Level 3 Start"));

  Game h;
  h.Accept(7);
  h.world.run(4.1);
  EXPECT_FALSE(h.Shown("Levels/Mission7/Anim/Stage0"));
  EXPECT_TRUE(h.Shown("Levels/Mission7/Anim/Stage1"));
  EXPECT_TRUE(h.timer().stop);
  // The second stage is bracketed: at 4.1 + 8.8 = 12.9 s after accepting the clock still stands,
  // and at 13.2 s it runs. The stage itself therefore lasts about 9 s.
  h.world.run(8.8);
  EXPECT_TRUE(h.timer().stop);
  h.world.run(0.3);
  EXPECT_FALSE(h.Shown("Levels/Mission7/Anim"));
  EXPECT_FALSE(h.timer().stop);
}

TEST(KavoMissionLoop, TheLastObjectiveWinsThreeSecondsLaterAndPays) {
  struct Case {
    int reminderBefore, reminderAfter;
  };
  // The reminder counter goes round in threes with each win: 0 to 1, 1 to 2, and 2 back to 0.
  for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}}) {
    Fixture f;
    f.missions[1].points = 2500;
    Game g(f);
    g.settings->SetInt(keys::kCash, 100);
    g.settings->SetInt(keys::kReminderAnimCount, c.reminderBefore);
    g.Accept(1);
    g.world.run(4.1);
    g.m().updateObjective();
    EXPECT_TRUE(g.Shown("Levels/Mission1/Objective1"));
    g.m().updateObjective();
    EXPECT_TRUE(g.timer().stop);
    // The win is bracketed around 3 s: nothing at 2.9 s, the dialog at 3.1 s. Cash is added to
    // what was stored, 100 + 2500 = 2600.
    g.world.run(2.9);
    EXPECT_FALSE(g.Shown("Win"));
    g.world.run(0.2);
    EXPECT_TRUE(g.Shown("Win"));
    EXPECT_EQ(g.settings->GetInt(keys::kCash), 2600);
    EXPECT_EQ(g.settings->GetInt(keys::kReminderAnimCount), c.reminderAfter);
    EXPECT_EQ(g.Find("Win/Line1")->GetComponent<Text>()->text, "YOU HAVE EARNED : 2500 CASH");
    EXPECT_THAT(g.analyticsEvents, ElementsAre("KAVO_Level 2 Start", "KAVO_Level 2 Win"));
  }
}

TEST(KavoMissionLoop, TheCountdownLosesOnlyBelowZero) {
  Fixture f;
  f.missions[0].levelTime = 2;
  Game g(f);
  g.Accept(0);
  g.world.run(1.2);
  EXPECT_EQ(g.timer().minutes, 0);
  // The display drops fractions, so it already reads 0:00 with 0.8 s to go. The loss must go by
  // the time left, not by the displayed digits; it comes after 1.2 + 0.85 = 2.05 s of a 2 s limit.
  EXPECT_EQ(g.timer().seconds, 0);  // 0.8 s left
  EXPECT_NEAR(g.timer().timeSlider->value, 0.8, 0.02);
  g.world.run(0.85);
  EXPECT_TRUE(g.Shown("Lose"));
  EXPECT_TRUE(g.m().gameOver);
  EXPECT_TRUE(g.timer().stop);
  EXPECT_THAT(g.analyticsEvents, ElementsAre("KAVO_Level 1 Start", "KAVO_Level 1 Lose"));

  // Finished with exactly no time left: still won.
  Game h;
  KAVO_Timer& t = h.timer();
  h.world.step(1);  // the first frames of a scene last 0 s
  // StartTimer gets the frame time cast to float, which may round it. The next line sets timeLeft
  // again from the uncast value so that one frame subtracts to exactly 0.
  t.StartTimer(static_cast<float>(h.engine().time().frameTime()));
  t.timeLeft = h.engine().time().frameTime();  // the next frame takes it to exactly 0
  h.world.step(1);
  EXPECT_EQ(t.timeLeft, 0);
  EXPECT_FALSE(h.Shown("Lose"));
  EXPECT_EQ(t.minutes, 0);
}

TEST(KavoMissionLoop, AGroupIsCheckedOnceASecondAfterItsLastTargetDies) {
  Fixture f;
  f.missions[0].targetsPerObjective = 3;
  Game g(f);
  g.Accept(0);
  GameObject* group = g.Find("Levels/Mission0/Objective0");
  for (int i = 0; i < 3; ++i) {
    // Index 0 on each pass, because the target destroyed on the pass before has left the group by
    // then.
    g.engine().Destroy(group->GetChild(0));
    g.m().updateSubObjective();
    g.world.run(0.5);
  }
  // The kills came at 0, 0.5 and 1.0 s and it is now 1.5 s. The group has been empty for only half
  // a second, so the objective stands; the next 0.55 s takes the wait past one second.
  EXPECT_EQ(g.m().currentObjective, 0);
  g.world.run(0.55);
  EXPECT_EQ(g.m().currentObjective, 1);
  g.world.run(3);
  EXPECT_EQ(g.m().currentObjective, 1);  // the next group still stands

  // A target of the next group dying does not touch a group that still has targets.
  GameObject* next = g.Find("Levels/Mission0/Objective1");
  g.engine().Destroy(next->GetChild(0));
  g.m().updateSubObjective();
  g.world.run(1.1);
  EXPECT_EQ(g.m().currentObjective, 1);
}

TEST(KavoMissionLoop, DeathLosesOnceAndTheFirstDueOutcomeWins) {
  Game g;
  g.Accept(0);
  g.m().ReducePlayerHealth(40);
  EXPECT_EQ(g.m().HealthSlider->value, 60);
  // Health goes 100, 60, 0. Reaching 0 is already death, whereas the countdown loses only below 0.
  g.m().ReducePlayerHealth(60);  // exactly 0 kills
  EXPECT_TRUE(g.m().gameOver);
  // This flag reads the other way round from its name: it is false once the death has been
  // handled.
  EXPECT_FALSE(g.m().deadOnce);
  EXPECT_FALSE(g.Shown("HUD/FireButton"));
  EXPECT_FALSE(g.Find("Player")->GetComponent<ShooterCharacter>()->movementEnabled);
  // The death only sets things in motion; the animator needs frames to move into "Dying".
  g.world.step(2);
  EXPECT_EQ(g.Find("Player")->GetComponent<Animator>()->GetCurrentStateInfo(0).name, "Dying");
  g.m().ReducePlayerHealth(10);  // later hits lower it further, no second death
  EXPECT_EQ(g.m().playerHealth, -10);
  // The win pending from the last objective comes after the loss: the loss stands.
  g.world.run(1);
  g.CompleteAll();
  // Long enough for the 3 s win delay to run out, so the missing win dialog means the win was
  // dropped and is not merely still waiting.
  g.world.run(5);
  EXPECT_TRUE(g.Shown("Lose"));
  EXPECT_FALSE(g.Shown("Win"));
  EXPECT_THAT(g.analyticsEvents, ElementsAre("KAVO_Level 1 Start", "KAVO_Level 1 Lose"));
}

// On foot means the controlled object carries the shooting controls: a vehicle blows up instead.
TEST(KavoMissionLoop, DeathOnFootOrInAVehicleGoesByTheShootingControls) {
  for (bool withControls : {true, false}) {
    SCOPED_TRACE(withControls);
    Game g;
    g.Accept(0);
    GameObject& ride = g.world.scene().CreateObject("Ride");
    if (withControls) ride.AddComponent<game_a::KAVO_PlayerShootingControls>();
    // The blast is given as a name and a function that builds it, so finding an object called
    // "Blast" in the scene shows that it was spawned.
    g.m().blast = {"Blast", [](Scene& s) -> GameObject& { return s.CreateObject("Blast"); }};
    g.m().activePlayer = &ride;
    EXPECT_EQ(g.m().onFoot(), withControls);
    // Far more than the starting 100, so a single hit kills in both cases.
    g.m().ReducePlayerHealth(1000);
    EXPECT_EQ(g.world.scene().Find("Blast") != nullptr, !withControls);
  }
}

TEST(KavoMissionLoop, ASecondMissionInOneLoadRunsFromItsStart) {
  Fixture f;
  f.missions[0].points = 10;
  Game g(f);
  g.Accept(0);
  g.CompleteAll();
  g.world.run(3.1);
  ASSERT_TRUE(g.Shown("Win"));
  // Closing the win dialog brings the spots back without reloading the scene. Whatever the first
  // run left in the manager is therefore still there when the mission is accepted again.
  g.ui().ResumeAfterGameWin();
  EXPECT_TRUE(g.Shown("LevelSpots"));
  EXPECT_FALSE(g.Shown("Win"));

  g.Accept(0);  // the same mission again: its first objective is back on, the rest off
  EXPECT_EQ(g.m().currentObjective, 0);
  EXPECT_TRUE(g.m().callOnce);
  EXPECT_TRUE(g.Shown("Levels/Mission0/Objective0"));
  EXPECT_FALSE(g.Shown("Levels/Mission0/Objective1"));
  g.CompleteAll();
  g.world.run(3.1);
  EXPECT_TRUE(g.Shown("Win"));
  // Ten points paid twice. Together with the second pair of events this shows that the replay
  // counts as a full mission of its own.
  EXPECT_EQ(g.settings->GetInt(keys::kCash), 20);
  EXPECT_THAT(g.analyticsEvents,
              ElementsAre("KAVO_Level 1 Start", "KAVO_Level 1 Win", "KAVO_Level 1 Start", "KAVO_Level 1 Win"));
}

TEST(KavoMissionLoop, BadObjectiveListsAndIndexesOnlyWarn) {
  Fixture f;
  f.missions[0].objectives = 0;
  Game g(f);
  g.Accept(0);
  g.m().updateObjective();
  g.m().StopAnimation();
  g.m().checkAfterWait();
  // Longer than the 3 s win delay, so a win wrongly queued by the calls on the empty list would
  // show.
  g.world.run(4);
  EXPECT_FALSE(g.Shown("Win"));
  EXPECT_GE(g.Warnings("no objectives"), 2);
  EXPECT_EQ(g.Warnings("does not exist"), 2);

  g.m().currentLevel = 12;
  g.m().AcceptMission();
  // The full phrase is needed here: the shorter "does not exist" already matched two earlier
  // lines, and the log is never cleared.
  EXPECT_EQ(g.Warnings("mission 12 does not exist"), 1);
}

TEST(KavoMissionLoop, StopAnimationClosesTheCutSceneObjective) {
  Game g;
  g.Accept(0);
  // Mission 0 plays no cut scene, so its view is on already. It is switched off by hand so that
  // ViewOn() below proves StopAnimation turned it back on.
  g.Find("Main Camera")->GetComponent<Camera>()->SetEnabled(false);
  g.m().StopAnimation();
  EXPECT_FALSE(g.Shown("Levels/Mission0/Objective0"));
  EXPECT_TRUE(g.Shown("Levels/Mission0/Objective1"));
  EXPECT_TRUE(g.ViewOn());
  EXPECT_EQ(g.m().currentObjective, 1);
}

TEST(KavoMissionLoop, ACutSceneObjectiveTakesTheViewAndClosesItselfWhenItIsTheCurrentOne) {
  Game g;
  GameObject* first = g.Find("Levels/Mission0/Objective0");
  GameObject* second = g.Find("Levels/Mission0/Objective1");
  GameObject& camObj = g.world.scene().CreateObject("ShotCamera", first);
  camObj.AddComponent<Camera>();
  for (GameObject* o : {first, second}) {
    // Both objectives are off while their shots are added and filled in. Accept switches the first
    // on, and closing that one switches on the second, so the shots play one after the other.
    o->SetActive(false);
    auto& shot = o->AddComponent<game_a::MissionCutScene>();
    shot.closesObjective = true;
    shot.length = 2;
    shot.shotCamera = &camObj.transform();
    shot.fromPosition = {0, 5, -10};
    shot.toPosition = {10, 5, -10};
  }
  g.Accept(0);
  g.world.step(1);
  EXPECT_FALSE(g.Shown("HUD/Group0"));
  EXPECT_FALSE(g.ViewOn());
  g.world.run(1.0);
  // One second into a 2 s shot from x = 0 to x = 10. Easing that is even at both ends still passes
  // the middle at half time, and the tolerance covers the extra frame stepped above.
  EXPECT_NEAR(camObj.transform().position().x, 5, 0.3);  // half way, eased
  g.world.run(1.05);
  EXPECT_EQ(g.m().currentObjective, 1);
  EXPECT_FALSE(first->activeSelf());
  g.world.run(2.05);
  // With two objectives, 2 is one past the last index: the list is finished, the HUD and view are
  // back, and the win follows after its usual 3 s.
  EXPECT_EQ(g.m().currentObjective, 2);
  EXPECT_TRUE(g.Shown("HUD/Group0"));
  EXPECT_TRUE(g.ViewOn());
  g.world.run(3.1);
  EXPECT_TRUE(g.Shown("Win"));

  // A shot that is not the objective in progress says so and closes nothing.
  Game h;
  h.Accept(0);
  GameObject* later = h.Find("Levels/Mission0/Objective1");
  auto& stray = later->AddComponent<game_a::MissionCutScene>();
  stray.closesObjective = true;
  stray.length = 0.5;
  // Switched on by hand while objective 0 is still the current one. The shot ends at 0.5 s, within
  // the 1 s run, and must then warn and leave currentObjective alone.
  later->SetActive(true);
  h.world.run(1);
  EXPECT_EQ(h.m().currentObjective, 0);
  EXPECT_EQ(h.Warnings("not the objective in progress"), 1);
}

TEST(KavoMissionLoop, StoredValuesAreBoundedAndFirstRunsWriteTheirDefaults) {
  {
    // In a scope of its own, so this Game is gone before the next one is built.
    Game g;  // a first run
    EXPECT_EQ(g.m().playerHealth, 100);
    EXPECT_EQ(g.settings->GetFloat(keys::kUpgradedHealth), 100);
    EXPECT_EQ(g.settings->GetInt(keys::WeaponLocked(0)), 1);
    EXPECT_EQ(g.settings->GetInt(keys::kRiffleAmmo), 50);
    EXPECT_EQ(g.settings->GetInt(keys::kShowSkip), 1);
    // The first run stores the flag as 1 but leaves the button hidden; it appears on the second
    // load, checked below.
    EXPECT_FALSE(g.Shown("Skip/SkipButton"));
    EXPECT_EQ(g.ui().remainingInstallmentTxt->text, "5 Remaining Installments of $300,000 each.");
  }
  Fixture f;
  Game g(f);
  // These values are written after the first load has stored its defaults, so the reload has to
  // read them. NaN health falls back to 100, the valid 7 rounds are kept instead of the default
  // 50, and -3 paid counts as none, leaving 5 and not 8.
  g.settings->SetFloat(keys::kUpgradedHealth, std::numeric_limits<float>::quiet_NaN());
  g.settings->SetInt(keys::kRiffleAmmo, 7);
  g.settings->SetInt(keys::kPaidInstallment, -3);
  g.loader->LoadScene("KAVO_GamePlay");  // the second load
  g.world.step(2);
  EXPECT_EQ(g.m().playerHealth, 100);
  EXPECT_EQ(g.settings->GetInt(keys::kRiffleAmmo), 7);
  EXPECT_TRUE(g.Shown("Skip/SkipButton"));
  EXPECT_EQ(g.ui().remainingInstallmentTxt->text, "5 Remaining Installments of $300,000 each.");
}

// Pausing stops game time and mutes the sound for the whole engine, so each way out of the dialog
// has to undo both, including those that leave the scene.
TEST(KavoDialogs, PauseResumeAndTheWaysOutRestoreTimeAndSound) {
  Game g;
  g.ui().OnPause();
  EXPECT_EQ(g.engine().time().timeScale(), 0);
  EXPECT_EQ(g.engine().masterVolume(), 0);
  EXPECT_TRUE(g.Shown("Pause"));
  g.ui().OnResume();
  EXPECT_EQ(g.engine().time().timeScale(), 1);
  EXPECT_EQ(g.engine().masterVolume(), 1);
  EXPECT_FALSE(g.Shown("Pause"));

  g.ui().OnPause();
  g.ui().GoBacktoStart();
  EXPECT_EQ(g.engine().time().timeScale(), 1);
  EXPECT_EQ(g.engine().masterVolume(), 1);
  g.ui().OnRestart();  // the scene is already being left
  // Read after both presses with no frame in between, so it is the moment of the first press too.
  // The wait is measured in real time, and the single load to the first target shows that the
  // second press was ignored.
  const double pressed = g.engine().time().realTime();
  g.world.run(8.1);
  ASSERT_EQ(g.loads.size(), 1u);
  EXPECT_EQ(g.loads[0].target, "DownloadGameScene");
  EXPECT_NEAR(g.loads[0].realTime - pressed, 8.0, 0.05);

  Game h;
  h.ui().OnPause();
  // Restart pressed straight from the pause dialog: it closes that dialog, shows both loading
  // objects and loads the same scene after the same wait of about 8 s.
  h.ui().OnRestart();
  EXPECT_TRUE(h.Shown("LoadingDialog"));
  EXPECT_TRUE(h.Shown("LoadingScreen"));
  EXPECT_FALSE(h.Shown("Pause"));
  h.world.run(8.1);
  ASSERT_EQ(h.loads.size(), 1u);
  EXPECT_EQ(h.loads[0].target, "KAVO_GamePlay");
}

}  // namespace
}  // namespace lw::test
