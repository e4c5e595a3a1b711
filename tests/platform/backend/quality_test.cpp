// The window's drawing quality: which tier a machine gets, what each tier asks of the
// renderer, and the command line that overrides the choice.

#include "platform/backend/quality.h"
#include "app/runner.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

namespace lw::backend {
namespace {

// One row pairs the three arguments of ChooseQuality with the tier it must return. The fields keep
// the argument order, so the brace lists below read like calls.
struct TierCase {
  QualityChoice choice;
  int cores;
  bool software;
  QualityTier expected;
};

TEST(QualityTest, TheTierFollowsTheChoiceTheCoresAndTheRenderer) {
  // The software rows sit on both sides of each boundary: 2 cores still give Low and 3 give
  // Medium, 5 still give Medium and 6 give High. Moving a threshold by one core therefore fails a
  // row.
  const TierCase cases[] = {
      // auto on a software rasteriser: by the cores it may use
      {QualityChoice::Auto, 1, true, QualityTier::Low},
      {QualityChoice::Auto, 2, true, QualityTier::Low},
      {QualityChoice::Auto, 3, true, QualityTier::Medium},
      {QualityChoice::Auto, 5, true, QualityTier::Medium},
      {QualityChoice::Auto, 6, true, QualityTier::High},
      {QualityChoice::Auto, 64, true, QualityTier::High},
      // nonsense counts are treated as a tiny machine
      {QualityChoice::Auto, 0, true, QualityTier::Low},
      {QualityChoice::Auto, -3, true, QualityTier::Low},
      // a GPU draws the picture whatever the cores
      {QualityChoice::Auto, 1, false, QualityTier::High},
      {QualityChoice::Auto, 2, false, QualityTier::High},
      // an explicit tier is kept either way
      {QualityChoice::Low, 64, false, QualityTier::Low},
      {QualityChoice::Medium, 1, true, QualityTier::Medium},
      {QualityChoice::High, 1, true, QualityTier::High},
  };
  for (const TierCase& c : cases)
    EXPECT_EQ(ChooseQuality(c.choice, c.cores, c.software), c.expected)
        << "choice " << static_cast<int>(c.choice) << ", " << c.cores << " cores, "
        << (c.software ? "software" : "GPU");
}

TEST(QualityTest, ChoicesParseByTheirExactNamesOnly) {
  const std::pair<const char*, std::optional<QualityChoice>> cases[] = {
      {"auto", QualityChoice::Auto}, {"low", QualityChoice::Low}, {"medium", QualityChoice::Medium},
      {"high", QualityChoice::High}, {"", std::nullopt},          {"LOW", std::nullopt},
      {" low", std::nullopt},        {"ultra", std::nullopt},     {"hi", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseQualityChoice(text), expected) << "'" << text << "'";
  // Each tier's name must parse back to the choice of that tier. With 8 cores and a GPU, Auto
  // would give High, so getting Low and Medium back shows that the parsed choice decided. A name
  // that does not parse makes value() throw, which fails the test.
  for (QualityTier t : {QualityTier::Low, QualityTier::Medium, QualityTier::High})
    EXPECT_EQ(ChooseQuality(ParseQualityChoice(QualityName(t)).value(), 8, false), t) << QualityName(t);
}

TEST(QualityTest, SoftwareRasterisersAreToldFromGpusByTheRendererString) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"SwiftShader Device (Subzero)", true},
      // Mesa names LLVM in hardware drivers too
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(IsSoftwareRenderer(name), software) << name;
}

TEST(QualityTest, TheHighTierIsTheRenderersOwnDefaultsSoBigMachinesLookAsBefore) {
  // The comparison is with a default-constructed RenderSettings, not with copied numbers, so
  // changing a default there without the High tier following fails here. Only the render scale is
  // also pinned to a number.
  const RenderSettings defaults, high = SettingsFor(QualityTier::High);
  EXPECT_EQ(high.shadowMapSize, defaults.shadowMapSize);
  EXPECT_EQ(high.renderScale, defaults.renderScale);
  EXPECT_EQ(high.renderScale, 1.0);
  EXPECT_EQ(high.shadowDriftFrames, defaults.shadowDriftFrames);
  EXPECT_EQ(high.textureCameraFrames, defaults.textureCameraFrames);
  EXPECT_EQ(high.shadowDistance, defaults.shadowDistance);
  EXPECT_EQ(high.fogEnd, defaults.fogEnd);
}

TEST(QualityTest, EachLowerTierCostsNoMoreAnywhereAndTheLowestDrawsFewerPixels) {
  const RenderSettings low = SettingsFor(QualityTier::Low), medium = SettingsFor(QualityTier::Medium),
                       high = SettingsFor(QualityTier::High);
  // Comparing neighbours is enough: if Low costs no more than Medium and Medium no more than High,
  // Low costs no more than High.
  for (const auto& [cheap, dear] : {std::pair{low, medium}, std::pair{medium, high}}) {
    EXPECT_LE(cheap.renderScale, dear.renderScale);
    EXPECT_LE(cheap.shadowMapSize, dear.shadowMapSize);
    // The frame counts compare the other way round, because they are waits between redraws: a
    // larger number means less work.
    EXPECT_GE(cheap.shadowDriftFrames, dear.shadowDriftFrames);
    EXPECT_GE(cheap.textureCameraFrames, dear.textureCameraFrames);
    // what the scene shows stays the same: shadows as far, fog at the same place
    EXPECT_EQ(cheap.shadowDistance, dear.shadowDistance);
    EXPECT_EQ(cheap.fogStart, dear.fogStart);
    EXPECT_EQ(cheap.fogEnd, dear.fogEnd);
  }
  // The comparisons above allow equality, so three identical tiers would pass them. This strict
  // one makes Low really draw fewer pixels.
  EXPECT_LT(low.renderScale, 1.0);
  EXPECT_GE(low.renderScale, 0.5);  // softer, not blurred
  EXPECT_GT(low.shadowMapSize, 0);  // the sun still casts shadows
}

TEST(QualityTest, AnExplicitShadowMapSizeWinsOverEveryTierAndIsClamped) {
  // Each pair is the size asked for and the size set: -5 is raised to 0 and 100000 is cut to 8192.
  // An explicit 0 stays 0 and does not fall back to the tier's own size.
  const std::pair<int, int> sizes[] = {{0, 0}, {512, 512}, {4096, 4096}, {-5, 0}, {100000, 8192}};
  for (QualityTier t : {QualityTier::Low, QualityTier::Medium, QualityTier::High})
    for (const auto& [asked, got] : sizes) {
      const RenderSettings s = SettingsFor(t, asked);
      EXPECT_EQ(s.shadowMapSize, got) << QualityName(t) << " asked " << asked;
      EXPECT_EQ(s.renderScale, SettingsFor(t).renderScale) << "only the shadow map changes";
    }
}

// Counts the CPUs in the calling thread's affinity mask, since pid 0 means the caller. On failure
// it returns -1, which no real count equals.
int MaskCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
  return CPU_COUNT(&set);
}

TEST(QualityTest, UsableCoresAreTheAffinityMaskNotTheMachine) {
  EXPECT_EQ(UsableCores(), MaskCount());
  // Narrowed to one CPU (as taskset does), on a thread of its own so the rest of the tests keep
  // theirs: the count follows.
  int narrowed = 0, before = 0;
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Takes the first CPU the mask allows instead of assuming CPU 0, which a container or cpuset
    // may exclude; pinning to a CPU that is not permitted fails.
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
    before = UsableCores();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // A failed ASSERT leaves only this lambda, not the test. narrowed then stays 0, and the check
    // after the join fails as well.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    narrowed = UsableCores();
  });
  // The thread writes before and narrowed by reference, so they may be read only after the join.
  t.join();
  EXPECT_EQ(narrowed, 1);
  EXPECT_GE(before, 1);
  // hardware_concurrency may return 0 when the number is unknown; the max keeps the upper bound at
  // 1 or more.
  EXPECT_LE(before, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace lw::backend

namespace lw::app {
namespace {

// Builds an argv for ParseCommandLine and passes its result on: the tests below expect -1 for
// accepted arguments and 2 for refused ones. The pointers lead into args, this function's own
// copy, so they are valid only during the call.
int Parse(std::vector<std::string> args, RunnerOptions& o) {
  // The program name must go in before the pointers are collected, because inserting moves the
  // strings.
  args.insert(args.begin(), "lawless");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
}

TEST(QualityOptionsTest, QualityDefaultsToAutoAndTheShadowMapToTheTiers) {
  RunnerOptions o;
  ASSERT_EQ(Parse({}, o), -1);
  EXPECT_EQ(o.quality, "auto");
  EXPECT_FALSE(o.shadowMapSize.has_value());
}

TEST(QualityOptionsTest, QualityAndShadowMapAreReadAndBadValuesRefused) {
  for (const char* level : {"auto", "low", "medium", "high"}) {
    RunnerOptions o;
    ASSERT_EQ(Parse({"--quality", level, "--shadow-map", "0"}, o), -1) << level;
    EXPECT_EQ(o.quality, level);
    // The optional must hold 0, which differs from the empty one in the defaults test: a given 0
    // is a real request.
    EXPECT_EQ(o.shadowMapSize, 0);
  }
  // CLI11 prints its message to standard error; nothing else happens.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--quality", "ultra"},
                                       {"--quality", "LOW"},
                                       {"--quality"},
                                       {"--shadow-map", "-1"},
                                       {"--shadow-map", "9000"}}) {
    RunnerOptions o;
    // The command line refuses 9000 outright, whereas SettingsFor cuts large sizes down. The size
    // check in the message is for the row that has an option without a value.
    EXPECT_EQ(Parse(bad, o), 2) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
  }
}

}  // namespace
}  // namespace lw::app
