// The level tables' own rules: what the mission manager and the scene builder rely on.

#include "content/game_b/levels.h"

#include <gtest/gtest.h>

#include <set>

namespace lw::content {
namespace {

using K = ObjectiveKind;

bool Boards(K k) { return k == K::BoardTank || k == K::BoardHeli; }

TEST(GameBLevels, TwelveDistinctLevelsEachStartingWithAnObjectiveThatNeverRuns) {
  const std::vector<LevelTable>& levels = GameBLevels();
  ASSERT_EQ(levels.size(), 12u);
  std::set<std::string> texts;
  std::set<int> cash;
  for (size_t n = 0; n < levels.size(); ++n) {
    SCOPED_TRACE(n);
    const LevelTable& l = levels[n];
    texts.insert(l.missionText);
    cash.insert(l.winCash);
    EXPECT_GT(l.winCash, 0);
    ASSERT_GE(l.objectives.size(), 2u);
    EXPECT_EQ(l.objectives[0].kind, K::Start);
    // The first live objective starts with the opening cut-scene: a cut-scene there would
    // play over it.
    EXPECT_NE(l.objectives[1].kind, K::Cutscene);
    for (size_t i = 1; i < l.objectives.size(); ++i) {
      const ObjectiveTable& o = l.objectives[i];
      EXPECT_NE(o.kind, K::Start);
      if (o.kind == K::Pickup && o.spot >= 0) {
        EXPECT_LT(o.spot, 12) << "the city promises at least 12 pick-up spots";
      }
      if (o.kind == K::Cutscene) {
        EXPECT_FALSE(o.shots.empty());
      }
      for (const Shot& s : o.shots) EXPECT_GT(s.seconds, 0);
      // The same vehicle twice in a row would find the last marker still on it.
      if (i + 1 < l.objectives.size() && Boards(o.kind)) {
        EXPECT_NE(o.kind, l.objectives[i + 1].kind);
      }
    }
    for (const Shot& s : l.intro) EXPECT_GT(s.seconds, 0);
  }
  EXPECT_EQ(texts.size(), 12u);
  EXPECT_EQ(cash.size(), 12u);
}

TEST(GameBLevels, TheSeventhOpensWithItsPaymentAndTheLastEndsWithACutScene) {
  const std::vector<LevelTable>& levels = GameBLevels();
  const auto& seventh = levels[6].objectives;
  ASSERT_GE(seventh.size(), 5u);
  // Paying skips the two shop steps: three advances from the payment land on element 4.
  EXPECT_EQ(seventh[1].kind, K::PayEntry);
  EXPECT_EQ(seventh[2].kind, K::ShopVisit);
  EXPECT_EQ(seventh[3].kind, K::ShopPickup);
  EXPECT_TRUE(Boards(seventh[4].kind));
  EXPECT_EQ(levels[11].objectives.back().kind, K::Cutscene);
  EXPECT_GE(levels[11].objectives.back().shots.size(), 3u);
}

}  // namespace
}  // namespace lw::content
