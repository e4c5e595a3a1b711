// Scene loads: at the end of the frame, in the background, first request wins, unknown names.

#include "platform/scene/scene_loading.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

// Counts the same frames in two ways, by the per-frame call and by a routine. Started before a
// frame, the routine is one ahead, because its first count happens inside StartRoutine.
class Counter : public Behaviour {
  LW_BEHAVIOUR(Counter)
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
  Routine Tick() {
    for (;;) {
      ++ticks;
      co_await WaitFrame{};
    }
  }
  int ticks = 0;
};

struct LoaderFixture {
  TestWorld w;
  SceneLoader* loader = nullptr;
  std::vector<std::string> started;  // "name/index mode"
  std::vector<std::string> activated;
  LoaderFixture() {
    // Positions follow the order of adding: First is 0, Second 1 and Third 2.
    SceneList list;
    list.Add("First", [](Scene& s) { s.CreateObject("F").AddComponent<Counter>(); });
    list.Add("Second", [](Scene& s) { s.CreateObject("S").AddComponent<Counter>(); });
    list.Add("Third", [](Scene& s) { s.CreateObject("T"); });
    list.AddAlias("Other", "Third");
    // The engine owns the loader and the fixture keeps only a plain pointer to it.
    loader = &w.engine().AddSubsystem(std::make_unique<SceneLoader>(w.engine(), std::move(list)));
    // Both callbacks are set before StartWith, or the load of First would be missing from the
    // lists. They capture this, so the fixture must stay where it was built.
    loader->onLoadStarted = [this](const std::string& name, int index, bool byIndex, LoadMode mode) {
      started.push_back((byIndex ? std::to_string(index) : name) + (mode == LoadMode::Now ? " now" : " background"));
    };
    loader->onSceneActivated = [this](const Scene& s) { activated.push_back(s.name()); };
    loader->StartWith("First");
  }
};

TEST(SceneLoading, ALoadTakesEffectAtTheEndOfTheFrameAndTheFirstRequestWins) {
  LoaderFixture f;
  EXPECT_EQ(f.loader->activeSceneName(), "First");
  auto a = f.loader->LoadScene("Second");
  // Position 2 is Third, a valid scene, so the request is dropped only because another load is
  // pending. It adds no entry to the started list below.
  auto b = f.loader->LoadScene(2);
  EXPECT_EQ(a, b);  // the ignored request waits for the pending load
  EXPECT_FALSE(a->isDone());
  EXPECT_EQ(f.loader->activeSceneName(), "First");
  EXPECT_TRUE(f.w.HasLog("load of scene 2 ignored: 'Second' is already loading", LogLevel::Warn));
  f.w.step(1);
  EXPECT_TRUE(a->isDone());
  EXPECT_EQ(f.loader->activeSceneName(), "Second");
  EXPECT_EQ(f.loader->activeSceneIndex(), 1);
  EXPECT_THAT(f.started, ::testing::ElementsAre("First now", "Second now"));
  EXPECT_THAT(f.activated, ::testing::ElementsAre("First", "Second"));
  f.loader->LoadScene("Other");  // an alias names its scene
  f.w.step(1);
  EXPECT_EQ(f.loader->activeSceneName(), "Third");
}

TEST(SceneLoading, UnknownNamesAndPositionsEndAtOnceWithoutASceneChange) {
  LoaderFixture f;
  // A request that cannot be met still returns an operation, already finished at progress 1, so a
  // caller waiting on it is not stuck.
  for (auto op : {f.loader->LoadScene("Nowhere"), f.loader->LoadScene(7), f.loader->LoadScene(-1),
                  f.loader->LoadSceneInBackground("Nowhere")}) {
    EXPECT_TRUE(op->isDone());
    EXPECT_DOUBLE_EQ(op->progress(), 1.0);
  }
  EXPECT_FALSE(f.loader->loadPending());
  f.w.step(2);
  EXPECT_EQ(f.loader->activeSceneName(), "First");
  EXPECT_TRUE(f.w.HasLog("scene 'Nowhere' is not in the scene list", LogLevel::Error));
  EXPECT_TRUE(f.w.HasLog("no scene at position 7", LogLevel::Error));
  // Nothing is pending afterwards: a real load still goes through.
  f.loader->LoadScene("Second");
  f.w.step(1);
  EXPECT_EQ(f.loader->activeSceneName(), "Second");
}

TEST(SceneLoading, ABackgroundLoadProgressesOverItsFramesWhileTheOldSceneRuns) {
  LoaderFixture f;
  f.loader->SetBackgroundFrames(4);
  // This pointer is good only while First is loaded, so it is read before the fourth step, which
  // swaps the scene.
  Counter* old = f.w.scene().Find("F")->GetComponent<Counter>();
  auto op = f.loader->LoadSceneInBackground("Second");
  std::vector<double> progress;
  for (int i = 0; i < 3; ++i) {
    f.w.step(1);
    progress.push_back(op->progress());
    EXPECT_EQ(f.loader->activeSceneName(), "First");
  }
  // Progress is frames passed over frames planned: 1/4, 2/4 and 3/4, with the swap at the end of
  // the fourth frame.
  EXPECT_THAT(progress, ::testing::ElementsAre(0.25, 0.5, 0.75));
  EXPECT_EQ(old->frames, 3);  // the old scene ran on
  EXPECT_FALSE(op->isDone());
  f.w.step(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(f.loader->activeSceneName(), "Second");
}

TEST(SceneLoading, PersistentObjectsAndTheirRoutinesSurviveLoads) {
  LoaderFixture f;
  // Created at run time in the loaded scene, so without MakePersistent it would go with the first
  // load.
  GameObject& keeper = f.w.scene().CreateObject("Keeper");
  Counter& c = keeper.AddComponent<Counter>();
  f.w.engine().MakePersistent(keeper);
  Ref<Counter> ref = &c;
  c.StartRoutine(c.Tick());
  f.loader->LoadScene("Second");
  f.w.step(3);
  f.loader->LoadSceneInBackground("Third");
  f.w.step(40);
  ASSERT_TRUE(ref);
  // One tick inside StartRoutine plus 3 and 40 frames make 44. OnFrame has no such early call and
  // stays at 43.
  EXPECT_EQ(c.ticks, 44);
  EXPECT_EQ(c.frames, 43);  // every frame, across both loads
  EXPECT_EQ(f.loader->activeSceneName(), "Third");
}

}  // namespace
}  // namespace lw::test
