// The headless runner end to end: determinism, the trace, the dump, script and argument errors.

#include "app/runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lw::app {
namespace {

namespace fs = std::filesystem;

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lawless-runner-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) { return (root_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<nlohmann::json> Lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::istringstream in(Read(path));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  RunnerOptions Demo(const std::string& tag, uint64_t seed = 1) {
    RunnerOptions o;
    o.headless = true;
    o.seed = seed;
    o.seconds = 5;
    o.trace = Path(tag + ".trace");
    o.dataDir = Path(tag + "-data");
    o.consoleLog = false;
    return o;
  }
  void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path root_;
};

TEST_F(RunnerTest, TheSameSeedGivesTheSameTraceAndAnotherSeedChangesIt) {
  // Each run starts from a fresh data folder at the same place.
  auto run = [&](const std::string& tag, uint64_t seed) {
    RunnerOptions o = Demo(tag, seed);
    o.dataDir = Path("data");
    fs::remove_all(o.dataDir);
    EXPECT_EQ(RunHeadless(o), 0);
    return Read(o.trace);
  };
  std::string a = run("a", 1), b = run("b", 1), c = run("c", 2);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(RunnerTest, TheTraceShowsTheSceneStoreFlushLogAndEnd) {
  RunnerOptions o = Demo("t");
  o.dump = Path("t.dump");
  ASSERT_EQ(RunHeadless(o), 0);
  auto lines = Lines(o.trace);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0]["type"], "log");  // a first run in this data folder
  EXPECT_EQ(lines[1]["type"], "load");
  EXPECT_EQ(lines[1]["mode"], "now");
  EXPECT_EQ(lines[2]["type"], "scene");
  EXPECT_EQ(lines[2]["name"], "EngineDemo");
  std::map<std::string, int> count;
  for (auto& l : lines) {
    ASSERT_TRUE(l.contains("t") && l.contains("f"));
    count[l["type"]]++;
  }
  EXPECT_GE(count["store"], 2);
  EXPECT_GE(count["log"], 5);
  EXPECT_EQ(count["flush"], 1);
  EXPECT_EQ(lines.back()["type"], "end");
  EXPECT_EQ(lines.back()["reason"], "frames");
  EXPECT_EQ(lines.back()["f"], 300);

  auto dump = nlohmann::json::parse(Read(o.dump));
  EXPECT_EQ(dump["scene"]["name"], "EngineDemo");
  auto& director = dump["scene"]["objects"][0];
  EXPECT_EQ(director["name"], "Director");
  EXPECT_EQ(director["behaviours"][0]["class"], "DemoDirector");
  EXPECT_GT(director["behaviours"][0]["fields"]["made"].get<int>(), 3);
}

TEST_F(RunnerTest, ScriptActionsApplyAtTheirTimeAndQuitEndsTheRun) {
  RunnerOptions o = Demo("s");
  o.input = Path("s.txt");
  Write(o.input,
        "# pause, come back a day later, then leave\n"
        "at 1.0 pause\n"
        "at 1.5 resume\n"
        "at 1.5 clock +24h\n"
        "at 2.0 click Nothing\n"
        "at 2.5 quit\n");
  ASSERT_EQ(RunHeadless(o), 0);
  auto lines = Lines(o.trace);
  std::vector<std::string> inputs;
  int flushes = 0;
  bool warned = false;
  for (auto& l : lines) {
    if (l["type"] == "input") inputs.push_back(l["action"].get<std::string>() + "@" + std::to_string(l["f"].get<int>()));
    if (l["type"] == "flush") ++flushes;
    if (l["type"] == "log" && l["level"] == "warn" && l["text"].get<std::string>().find("click Nothing") != std::string::npos)
      warned = true;
  }
  EXPECT_EQ(inputs, (std::vector<std::string>{"pause@60", "resume@90", "clock +24h@90", "quit@150"}));
  EXPECT_EQ(flushes, 2);  // on pause and at the end
  EXPECT_TRUE(warned);
  EXPECT_EQ(lines.back()["reason"], "quit");
  EXPECT_EQ(lines.back()["f"], 150);
}

TEST_F(RunnerTest, BadScriptsArgumentsAndScenesExitWithTwo) {
  RunnerOptions o = Demo("bad");
  o.input = Path("bad.txt");
  Write(o.input, "at 1 pause\nat x resume\n");
  EXPECT_EQ(RunHeadless(o), 2);
  o.input = Path("missing.txt");
  EXPECT_EQ(RunHeadless(o), 2);
  o.input.clear();
  o.scene = "NoSuchScene";
  EXPECT_EQ(RunHeadless(o), 2);

  std::vector<std::vector<std::string>> argvs = {
      {"lawless", "--headless", "--dt", "abc"},
      {"lawless", "--seconds", "2", "--frames", "3"},
      {"lawless", "--control", "joystick"},
      {"lawless", "--clock", "yesterday"},
      {"lawless", "--no-such-flag"},
  };
  for (auto& args : argvs) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    RunnerOptions parsed;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed), 2) << args.back();
  }
}

}  // namespace
}  // namespace lw::app
