// Game B's gameplay scene runs its frames without allocating once warm: while the mission text
// types, and while the player walks on held input that the app's script player feeds (keys, an
// axis let go and held again, Jump taps, the mouse pressed and dragged over the look area).
//
// The spawner is off here: placing a vehicle or a pedestrian creates objects, which allocates
// (the city soak runs the scene with it).
//
// The claim is the engine frame's, with the app's services but without its trace: the trace
// listeners (UiSystem::onTextChanged and the others) write JSON lines and allocate for each,
// so they are not installed here. The counter is the program's counting allocator
// (support/counting_allocator.h, included once in the test program).

#include "app/input_script.h"
#include "app/script_player.h"
#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/spawner.h"
#include "platform/audio/audio.h"
#include "shell/stored_keys.h"
#include "support/allocation_count.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lw::test {
namespace {

constexpr int kWarmUpFrames = 12;

// The gameplay scene with the app's services and its sound mixer, frames run the way the
// headless runner runs them: the script player's releases, then the frame with the actions due.
struct Play : AppWorld {
  explicit Play(int level) : AppWorld(content::MakeSceneList()) {
    engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    settings->SetInt(keys::kLevelSelected, level);
    loader->StartWith(content::kGameBGamePlayScene);
    if (auto* spawner = engine().FindObjectOfType<game_b::PELMO_CreateAI>()) {
      spawner->createVehicles = false;
      spawner->createHumans = false;
    }
    world.step(1);
    frame = static_cast<int64_t>(world.framesRun());
  }
  bool Shown(const char* path) {
    GameObject* o = Find(path);
    return o && o->activeInHierarchy();
  }
  const std::string& MissionText() { return Find("Dialogs/MissionDialog/Panel/MissionText")->GetComponent<Text>()->text; }

  void Script(std::string_view text) {
    app::ParseResult parsed = app::ParseInputScript(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    script = std::move(parsed.actions);
    // By time, keeping the file order of ties, as the runner plays them.
    std::stable_sort(script.begin(), script.end(),
                     [](const app::ScriptAction& a, const app::ScriptAction& b) { return a.time < b.time; });
    next = 0;
    scriptStart = frame;
  }
  // One frame; returns the allocations made in it.
  long Frame() {
    const double t = static_cast<double>(frame) * world.dt();
    const double scriptTime = static_cast<double>(frame - scriptStart) * world.dt();
    AllocationCount count;
    player.BeginFrame();
    engine().RunFrame(t, [this, scriptTime] { ApplyDue(scriptTime); });
    ++frame;
    return count.count();
  }
  void ApplyDue(double scriptTime) {
    while (next < script.size() && script[next].time <= scriptTime + 1e-9)
      EXPECT_TRUE(player.Apply(script[next++], [] {})) << script[next - 1].text;
  }

  app::ScriptPlayer player{engine(), services, *clock};
  std::vector<app::ScriptAction> script;
  size_t next = 0;
  int64_t scriptStart = 0;
  int64_t frame = 0;
};

TEST(GamePlayFrames, TypingTheMissionTextAllocatesNothingOnceWarm) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  Play p(0);
  const std::string& text = p.MissionText();
  for (int i = 0; i < 3000 && text.empty(); ++i) p.Frame();
  ASSERT_FALSE(text.empty()) << "the mission text never started typing";
  for (int i = 0; i < kWarmUpFrames; ++i) p.Frame();

  const size_t typedBefore = text.size();
  std::vector<std::string> allocating;
  int frames = 0;
  // Up to the frame that types the last code point: the one after it shows the OK button.
  while (!p.Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog") && frames < 3000) {
    const long n = p.Frame();
    ++frames;
    if (n != 0 && !p.Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog"))
      allocating.push_back(std::to_string(n) + " at " + std::to_string(text.size()) + " bytes");
  }
  EXPECT_THAT(allocating, testing::IsEmpty());
  // It did type, one code point every third frame, across the label's old growth points.
  EXPECT_EQ(text, game_b::PELMO_GameManager::instance->levelStatsRef->missionText);
  EXPECT_GT(text.size() - typedBefore, 100u);
  EXPECT_GT(frames, 300);
}

TEST(GamePlayFrames, HeldAndRepeatedInputAllocatesNothingOnceWarm) {
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  Play p(0);
  for (int i = 0; i < 3000 && !p.Shown("Dialogs/MissionDialog/Panel/DisableMissionDialog"); ++i) p.Frame();
  ASSERT_TRUE(p.Click("DisableMissionDialog"));
  GameObject* player = game_b::PELMO_GameManager::instance->activePlayer.get();
  ASSERT_TRUE(player);
  Rigidbody* body = player->GetComponent<Rigidbody>();
  ASSERT_TRUE(body);
  for (int i = 0; i < kWarmUpFrames; ++i) p.Frame();
  const Vec3 start = player->transform().position();
  const Quat facing = player->transform().rotation();

  // Four seconds of input: walking on W with a turn held on the axis, the axis let go and held
  // again, Jump taps, the crouch key, and the mouse pressed on the look area, dragged right and
  // back (the camera ends where it began), and let go; at the end every hold is let go.
  std::string script;
  auto line = [&](double t, const std::string& action) { script += "at " + std::to_string(t) + " " + action + "\n"; };
  line(0.0, "key W down");
  line(0.0, "axis Horizontal 0.4");
  line(0.3, "pointer 900 400 down");
  for (int k = 1; k <= 60; ++k) line(0.3 + k / 60.0, "pointer " + std::to_string(900 + 3 * (k <= 30 ? k : 60 - k)) + " 400 drag");
  line(1.4, "pointer 900 400 up");
  for (double t : {0.5, 1.5, 2.5}) line(t, "tap Jump");
  line(1.8, "axis Horizontal 0");
  line(2.0, "axis Horizontal -0.3");
  line(3.0, "key C down");
  line(3.5, "key C up");
  line(3.9, "key W up");
  line(3.9, "axis Horizontal 0");

  // Played three times from the same place: the first round warms up, the next two are counted.
  const int frames = static_cast<int>(std::lround(4.0 / p.world.dt()));
  std::vector<std::string> allocating;
  double walked = 0;
  for (int round = 0; round < 3; ++round) {
    player->transform().SetPosition(start);
    player->transform().SetRotation(facing);
    body->SetVelocity(kVecZero);
    p.Script(script);
    for (int i = 0; i < frames; ++i) {
      const long n = p.Frame();
      if (round > 0 && n != 0)
        allocating.push_back(std::to_string(n) + " in round " + std::to_string(round) + ", frame " + std::to_string(i));
    }
    EXPECT_EQ(p.next, p.script.size()) << "every action was applied";
    walked = math::Distance(player->transform().position(), start);
  }
  EXPECT_THAT(allocating, testing::IsEmpty());
  EXPECT_GT(walked, 3);  // the player did walk
}

}  // namespace
}  // namespace lw::test
