// The headless runner end to end: determinism, the trace, the dump, script and argument errors.

#include "app/runner.h"
#include "app/session.h"
#include "app/trace.h"
#include "platform/core/log.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace lw::app {
namespace {

namespace fs = std::filesystem;

// Runs the app end to end: a test fills a RunnerOptions, runs it, then reads back the trace, one
// JSON object per line, and often a dump of the scene. The fixtures build on one another, from a
// temporary folder for each test to launches sharing a data folder, walks and committed scripts.
// Some runs go through RunHeadless in this process, others through RunApp in a new one; both give
// an exit code. Tests scan the trace in order, keep event times in variables that start at -1 for
// "not seen", and compare them.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the test's name keeps
    // the tests of one process apart.
    root_ = fs::temp_directory_path() / ("lawless-runner-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a killed run could still be here with its
    // settings, and the tests that count on a first run would not get one.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Traces, dumps and logs go too, so a failing test leaves no files behind; what is needed to
  // understand a failure has to be in its message.
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) { return (root_ / name).string(); }
  // A file that cannot be opened reads as an empty string, not as an error. Tests that compare two
  // traces therefore check that one is not empty, and the refused runs further down count on it
  // when no trace was written.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A line that is not valid JSON makes parse throw, which fails the test. A missing file gives an
  // empty vector, so check the size before indexing where the run may not have written a trace.
  std::vector<nlohmann::json> Lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::istringstream in(Read(path));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  // The tag names both the trace and the data folder, so runs with different tags share nothing
  // and each starts as a first run. To make a second launch see the first one's settings, set
  // dataDir to the same folder.
  RunnerOptions Demo(const std::string& tag, uint64_t seed = 1) {
    RunnerOptions o;
    o.headless = true;
    o.seed = seed;
    o.seconds = 5;
    o.scene = "EngineDemo";
    o.trace = Path(tag + ".trace");
    o.dataDir = Path(tag + "-data");
    o.consoleLog = false;
    return o;
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // run opens it. Missing parent folders are not created.
  void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path root_;
};

TEST_F(RunnerTest, TheSameSeedGivesTheSameTraceAndAnotherSeedChangesIt) {
  // Each run starts from a fresh data folder at the same place.
  auto run = [&](const std::string& tag, uint64_t seed) {
    RunnerOptions o = Demo(tag, seed);
    // The tag's own folder is replaced by one common path, which is emptied first, so that the
    // seed is the one setting that can change what the trace says.
    o.dataDir = Path("data");
    fs::remove_all(o.dataDir);
    EXPECT_EQ(RunHeadless(o), 0);
    return Read(o.trace);
  };
  std::string a = run("a", 1), b = run("b", 1), c = run("c", 2);
  // Two unreadable traces would both be "" and pass the equality below.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(RunnerTest, TheDemoInTwoNewDataFoldersMakesThemAndGivesTheSameTraceWithoutErrors) {
  // As a new user's first run: the data folder and its parents do not exist yet, and the demo
  // sends analytics events into it.
  auto run = [&](const std::string& folder) {
    RunnerOptions o = Demo(folder);
    // With no scene named the app begins at its own first scene, where Demo would begin at
    // "EngineDemo".
    o.scene.clear();
    // inputText carries the script itself, so no input file is written or read.
    o.inputText = kDemoScript;
    o.seconds = 20;
    o.dataDir = Path(folder + "/nested/lawless");
    EXPECT_EQ(RunHeadless(o), 0);
    // The trace alone would not show that the nested folders were made: the analytics file proves
    // that something could be written there.
    EXPECT_TRUE(fs::exists(o.dataDir + "/analytics.jsonl")) << folder;
    return Read(o.trace);
  };
  const std::string a = run("one"), b = run("two");
  EXPECT_EQ(a, b);
  EXPECT_THAT(a, ::testing::HasSubstr("no settings in the data folder yet: first run"));
  // The two runs have different data folders, so a path in the trace would make them differ; this
  // says why, should the equality above fail.
  EXPECT_THAT(a, ::testing::Not(::testing::HasSubstr(root_.string())));
  std::istringstream lines(a);
  for (std::string line; std::getline(lines, line);) {
    const auto l = nlohmann::json::parse(line);
    // The rewarded advert's button logs "Rewarded" at error level by design; nothing else may.
    if (l["type"] == "log" && l["level"] == "error") {
      EXPECT_EQ(l["text"], "Rewarded");
    }
  }
}

TEST(TraceTest, LongLogLinesAndTextsAreCutWithAMarkerAtAUtf8Boundary) {
  std::ostringstream out;
  Trace trace(&out);
  Log log;
  log.SetConsoleEnabled(false);
  // The listener has to be in place before the warning below is logged: it turns each log call
  // into one trace line, and so puts the log's text through the trace's own cutting.
  log.AddListener([&](LogLevel level, const std::string& text) {
    trace.Write("log", nlohmann::ordered_json{{"level", LogLevelName(level)}, {"text", text}});
  });
  // Two bytes for the letter and 65536 for the rest make 65538, far over the 1200 allowed for a
  // whole trace line below.
  const std::string huge = "\xc3\xa9" + std::string(64 * 1024, 'x');  // starts with a two-byte letter
  log.Warn("settings: SetString(\"{}\") refused", huge);
  // The extra 'a' moves the two-byte letter along by one, so the two texts do not have it at the
  // same offset.
  trace.Write("store", nlohmann::ordered_json{{"key", "Name"}, {"value", "a" + huge}});
  std::istringstream lines(out.str());
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    EXPECT_LT(line.size(), 1200u);
    const auto j = nlohmann::json::parse(line);  // still valid JSON and UTF-8
    const std::string text = j.contains("text") ? j["text"] : j["value"];
    EXPECT_THAT(text, ::testing::HasSubstr("more bytes]"));
  }
  // Without this count a trace with no lines at all would pass, as the checks in the loop would
  // not run.
  EXPECT_EQ(n, 2);
  // Cutting at byte 1 would split the two-byte letter: the cut backs up before it.
  EXPECT_EQ(ClipText("\xc3\xa9zz", 1), "... [4 more bytes]");
  // Five bytes fit into ten, so the text comes back whole and without a marker.
  EXPECT_EQ(ClipText("short", 10), "short");
}

TEST_F(RunnerTest, TheTraceShowsTheSceneStoreFlushLogAndEnd) {
  RunnerOptions o = Demo("t");
  o.dump = Path("t.dump");
  ASSERT_EQ(RunHeadless(o), 0);
  auto lines = Lines(o.trace);
  // The fixed indexes below need these lines to exist; operator[] on a vector does not check.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0]["type"], "log");  // a first run in this data folder
  EXPECT_EQ(lines[1]["type"], "load");
  EXPECT_EQ(lines[1]["mode"], "now");
  EXPECT_EQ(lines[2]["type"], "scene");
  EXPECT_EQ(lines[2]["name"], "EngineDemo");
  // A type that does not occur reads as 0 from the map, so a missing "flush" fails as a wrong
  // count and not as an exception.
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
  // Five seconds at the default 60 frames per second: 5 * 60 = 300.
  EXPECT_EQ(lines.back()["f"], 300);

  auto dump = nlohmann::json::parse(Read(o.dump));
  EXPECT_EQ(dump["scene"]["name"], "EngineDemo");
  auto& director = dump["scene"]["objects"][0];
  EXPECT_EQ(director["name"], "Director");
  EXPECT_EQ(director["behaviours"][0]["class"], "DemoDirector");
  // The count in the dump comes from the behaviour's own state at the end, so it shows that the
  // director worked during the run, not just that it was loaded.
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
    // The frame is joined to the action to check both at once: at 60 frames a second, 1.5 s is
    // frame 90 and 2.5 s is frame 150.
    if (l["type"] == "input") inputs.push_back(l["action"].get<std::string>() + "@" + std::to_string(l["f"].get<int>()));
    if (l["type"] == "flush") ++flushes;
    if (l["type"] == "log" && l["level"] == "warn" && l["text"].get<std::string>().find("click Nothing") != std::string::npos)
      warned = true;
  }
  // Resume and clock share frame 90 and keep their order in the file. The click on "Nothing" has
  // no input line, because it found no button; it shows as a warning instead.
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
  // The first line of the script is good and the second is not: the run is refused as a whole, it
  // does not start with the part that parsed.
  EXPECT_EQ(RunHeadless(o), 2);
  o.input = Path("missing.txt");
  EXPECT_EQ(RunHeadless(o), 2);
  // The missing script would give 2 by itself, so it has to be cleared for the unknown scene to be
  // what is tested.
  o.input.clear();
  o.scene = "NoSuchScene";
  EXPECT_EQ(RunHeadless(o), 2);

  // Each list has one thing wrong, so that no other error can give the 2. The large seed is 2 to
  // the power of 64, one more than a 64-bit unsigned number can hold, and the safe inset takes
  // exactly four finite numbers, none below zero.
  std::vector<std::vector<std::string>> argvs = {
      {"lawless", "--headless", "--dt", "abc"},
      {"lawless", "--seconds", "2", "--frames", "3"},
      {"lawless", "--control", "joystick"},
      {"lawless", "--clock", "yesterday"},
      {"lawless", "--no-such-flag"},
      // NaN slips through a plain range check; a wrapped or saturated seed is another run's.
      {"lawless", "--headless", "--dt", "nan"},
      {"lawless", "--headless", "--seconds", "nan"},
      {"lawless", "--headless", "--seconds", "inf"},
      {"lawless", "--seed", "-1"},
      {"lawless", "--seed", "18446744073709551616"},
      {"lawless", "--scene", ""},
      {"lawless", "--safe-inset", "10,20,30"},
      {"lawless", "--safe-inset", "10,20,30,40,50"},
      {"lawless", "--safe-inset", "10,-20,30,40"},
      {"lawless", "--safe-inset", "10,nan,30,40"},
      {"lawless", "--safe-inset", "a,b,c,d"},
  };
  // The reference is not const because the parser takes char*: argv points into these strings,
  // which have to stay alive and unchanged in size until the call returns.
  for (auto& args : argvs) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    RunnerOptions parsed;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed), 2) << args.back();
  }
}


TEST_F(RunnerTest, InputsThatCannotBeReadAndOutputsThatCannotBeWrittenExitWithTwoBeforeTheRun) {
  const std::string fifo = Path("fifo"), folder = Path("folder"), big = Path("big.txt"), file = Path("file");
  // Opening a fifo for reading waits until someone opens it for writing, and nobody does here. A
  // runner that opened it before looking at its type would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder);
  Write(file, "");
  std::ofstream(big).close();
  // 16 << 20 is 16777216 bytes, so the file has 16777217. Growing it by resize_file avoids writing
  // that many bytes.
  fs::resize_file(big, (16u << 20) + 1);  // one byte over the cap, and mostly a hole on disk
  struct Case {
    const char* name;
    // Each case changes one option of an otherwise good run, which is built anew in the loop, so
    // an earlier case's bad path cannot be what stops a later one.
    std::function<void(RunnerOptions&)> set;
  };
  const std::vector<Case> cases = {
      {"endless device", [](RunnerOptions& o) { o.input = "/dev/zero"; }},
      {"fifo (would block)", [&](RunnerOptions& o) { o.input = fifo; }},
      {"folder as script", [&](RunnerOptions& o) { o.input = folder; }},
      {"script over the cap", [&](RunnerOptions& o) { o.input = big; }},
      {"dump into a missing folder", [&](RunnerOptions& o) { o.dump = Path("no/such/dump.json"); }},
      {"dump onto a folder", [&](RunnerOptions& o) { o.dump = folder; }},
      {"sound into a missing folder", [&](RunnerOptions& o) { o.audioOut = Path("no/such/sound.wav"); }},
      {"data folder under a file", [&](RunnerOptions& o) { o.dataDir = file + "/lawless"; }},
  };
  for (const Case& c : cases) {
    RunnerOptions o = Demo("bad");
    o.frames = 1;
    c.set(o);
    EXPECT_EQ(RunHeadless(o), 2) << c.name;
    // The exit code alone could also come from a run that failed half-way. No scene line means
    // that it never got as far as loading one; a trace that was not written reads as empty and
    // passes.
    EXPECT_TRUE(Read(o.trace).find("\"type\":\"scene\"") == std::string::npos) << c.name << ": the run started";
  }
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

TEST_F(RunnerTest, AScriptClicksThroughTheTwoScreenSceneAndTheTraceShowsIt) {
  RunnerOptions o = Demo("ui");
  o.scene = "UiDemo";
  o.input = Path("ui.txt");
  Write(o.input,
        "at 0.5 click OpenSettings\n"
        "at 1.0 click Louder\n"
        "at 1.5 click Back\n"
        "at 1.6 click Louder\n"  // hidden now
        "at 2.0 click Canvas/Home/OpenSettings\n"
        "at 2.5 quit\n");
  ASSERT_EQ(RunHeadless(o), 0);
  std::vector<std::string> seen;
  // Four kinds of trace line go into one list, so the final comparison checks their order across
  // kinds as well, for example that a screen is hidden before the other is shown.
  for (auto& l : Lines(o.trace)) {
    std::string type = l["type"];
    if (type == "click") seen.push_back("click " + l["object"].get<std::string>());
    if (type == "ui") seen.push_back(l["object"].get<std::string>() + (l["shown"].get<bool>() ? " shown" : " hidden"));
    if (type == "text") seen.push_back("text " + l["text"].get<std::string>());
    if (type == "log" && l["level"] == "warn") seen.push_back("warn " + l["text"].get<std::string>());
  }
  // The short names in the script are resolved to full paths. The second click on Louder comes
  // after Back has hidden its screen, so it gives a warning and no click line. The count in the
  // last text, 2, shows that the screen kept its state while hidden.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "click Canvas/Home/OpenSettings", "Canvas/Home hidden", "Canvas/Settings shown",
                      "text Settings opened 1 times", "click Canvas/Settings/Louder", "click Canvas/Settings/Back",
                      "Canvas/Settings hidden", "Canvas/Home shown", "text Home",
                      "warn click Louder: the button is hidden", "click Canvas/Home/OpenSettings",
                      "Canvas/Home hidden", "Canvas/Settings shown", "text Settings opened 2 times"}));
}

TEST_F(RunnerTest, AScriptHoldsAnAxisAndAButtonAndTheDumpShowsWhatWasRead) {
  RunnerOptions o = Demo("hold");
  o.scene = "UiDemo";
  // With steps of 0.05 s a script time t falls on frame t / 0.05: the key goes down at frame 2,
  // the tap is at frame 4 and the quit at frame 15, which leaves the readout frames 0 to 14.
  o.dt = 0.05;
  o.input = Path("hold.txt");
  o.dump = Path("hold.json");
  Write(o.input,
        "at 0.1 key D down\n"
        "at 0.3 key D up\n"
        "at 0.2 tap Fire\n"           // file order is not time order: the runner sorts by time
        "at 0.4 axis StickX 0.5\n"
        "at 0.5 axis StickX 0\n"
        "at 0.55 pointer 320 320 down\n"  // the centre of the on-screen stick
        "at 0.6 pointer 380 320 drag\n"
        "at 0.65 pointer 380 320 up\n"
        "at 0.75 quit\n");
  ASSERT_EQ(RunHeadless(o), 0);
  auto dump = nlohmann::json::parse(Read(o.dump));
  std::vector<std::string> frames;
  for (auto& obj : dump["scene"]["objects"])
    if (obj["name"] == "Logic")
      for (auto& b : obj["behaviours"])
        if (b["class"] == "UiDemoReadout") frames = b["fields"]["frames"].get<std::vector<std::string>>();
  // Fifteen frames were read before the quit at 0.75 s. The indexes below rely on entry i being
  // frame i, which the number at the start of each text confirms.
  ASSERT_EQ(frames.size(), 15u);
  // D is held for frames 2 to 5, and each adds 3 * 0.05 = 0.15: 0.15, 0.30, 0.45, 0.60. From frame
  // 6 the axis falls by the same step, through 0.45 and 0.30 to 0.15 at frame 8.
  EXPECT_EQ(frames[1], "1 Horizontal=0.000 StickX=0.000 Fire=up");
  EXPECT_EQ(frames[3], "3 Horizontal=0.300 StickX=0.000 Fire=up");            // 3/s for two frames of 0.05 s
  EXPECT_EQ(frames[4], "4 Horizontal=0.450 StickX=0.000 Fire=held (down)");   // the tap: one frame
  EXPECT_EQ(frames[5], "5 Horizontal=0.600 StickX=0.000 Fire=up");
  EXPECT_EQ(frames[7], "7 Horizontal=0.300 StickX=0.000 Fire=up");            // back at 3/s once D is up
  EXPECT_EQ(frames[8], "8 Horizontal=0.150 StickX=0.500 Fire=up");
  EXPECT_EQ(frames[11], "11 Horizontal=0.000 StickX=0.000 Fire=up");          // pressed at the centre
  // The pointer went from 320 to 380, 60 units of the stick's 90, and 60 / 90 = 0.667. The press
  // at frame 11 gave 0 because it was exactly at the centre.
  EXPECT_EQ(frames[12], "12 Horizontal=0.000 StickX=0.667 Fire=up");          // 60 of 90 units
  EXPECT_EQ(frames[13], "13 Horizontal=0.000 StickX=0.000 Fire=up");          // released: exactly 0
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

// The app from its first scene, as a player starts it.
class ShellScriptTest : public RunnerTest {
 protected:
  // The tag names the script and the trace, so that a second launch does not overwrite the first
  // one's, while the data folder is the same for every tag. The exit code is checked with EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::vector<nlohmann::json> Launch(const std::string& tag, const std::string& script, double seconds = 3) {
    RunnerOptions o = Demo(tag);
    o.scene.clear();
    o.seconds = seconds;
    o.dataDir = Path("data");  // one install across launches
    o.input = Path(tag + ".txt");
    Write(o.input, script);
    EXPECT_EQ(RunHeadless(o), 0);
    return Lines(o.trace);
  }
  // Looks for the moment the dialog is shown. A dialog that stays hidden from the start has no
  // such line, which is how a remembered answer is recognised.
  static bool DialogShown(const std::vector<nlohmann::json>& lines) {
    for (auto& l : lines)
      if (l["type"] == "ui" && l["object"] == "Canvas/ConsentGate/Dialog" && l["shown"] == true) return true;
    return false;
  }
  // Scenes in the order they became active, which is later than the order they were asked for:
  // "load" lines mark the request.
  static std::vector<std::string> Scenes(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l["type"] == "scene") out.push_back(l["name"]);
    return out;
  }
};

TEST_F(ShellScriptTest, ConsentYesIsRememberedOnTheNextLaunch) {
  auto first = Launch("yes", "at 1 click Yes\n");
  EXPECT_TRUE(DialogShown(first));
  EXPECT_EQ(Scenes(first), (std::vector<std::string>{"ConsentGate", "DownloadGameScene"}));
  // The second launch has an empty script, so nothing can click the dialog; reaching the next
  // scene shows that the stored answer was enough.
  auto second = Launch("again", "");
  EXPECT_FALSE(DialogShown(second));
  EXPECT_EQ(Scenes(second), (std::vector<std::string>{"ConsentGate", "DownloadGameScene"}));
}

TEST_F(ShellScriptTest, ConsentNoShowsTheDialogAgainOnTheNextLaunch) {
  auto first = Launch("no", "at 1 click No\n");
  // "No" lets the player go on as well. The difference from "Yes" shows at the next launch, which
  // asks again and, with nobody to answer, stays at the gate.
  EXPECT_EQ(Scenes(first).back(), "DownloadGameScene");
  auto second = Launch("again", "");
  EXPECT_TRUE(DialogShown(second));
  EXPECT_EQ(Scenes(second), (std::vector<std::string>{"ConsentGate"}));
}

TEST_F(ShellScriptTest, TheGameBTileLoadsSixSecondsAfterTheClickAndTwoPressesLoadOnce) {
  // The second press falls within the first one's six seconds of waiting.
  auto lines = Launch("tile", "at 0.5 click Yes\nat 1.0 click pelmoGame\nat 1.5 click pelmoGame\n", 9);
  std::vector<double> loads;
  for (auto& l : lines)
    if (l["type"] == "load" && l.contains("name") && l["name"] == "PELMO_MainSelection") loads.push_back(l["t"]);
  ASSERT_GE(loads.size(), 1u);
  // 1.0 + 6 = 7.0. If the second press had started the wait again, the load would come at 7.5.
  EXPECT_DOUBLE_EQ(loads[0], 7.0);
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

TEST_F(ShellScriptTest, FromTheGateThroughGameBsMenusIntoLevelOne) {
  auto lines = Launch("journey",
                      "at 0.5 click Yes\n"
                      "at 1.0 click pelmoGame\n"      // game B opens 6 s later
                      "at 8.0 click ShowScreens\n"    // the showroom
                      "at 9.0 click SelectVehicle\n"  // character 0; the level selection 6 s later
                      "at 16.0 click SelectLevel1\n"  // level 1; the gameplay scene 8 s later
                      "at 37.0 click DisableMissionDialog\n"  // after the cut-scene and the typing
                      "at 38.0 quit\n",
                      40);
  // Each click in the script comes after the scene it needs is there: the selection loads at 1 + 6
  // = 7 and is clicked at 8, the level selection at 9 + 6 = 15 and is clicked at 16, the gameplay
  // scene at 16 + 8 = 24. A longer loading time would need all later times moved.
  EXPECT_EQ(Scenes(lines), (std::vector<std::string>{"ConsentGate", "DownloadGameScene", "PELMO_MainSelection",
                                                      "PELMO_LevelSelection", "PELMO_GamePlay"}));
  std::vector<std::string> loads, keys, events;
  // -1 stands for "not seen", so a missing event fails the comparisons with 24.0 below.
  double dialogShown = -1, typedTo = -1, okShown = -1, hudBack = -1, dialogGone = -1;
  std::string typed;
  for (auto& l : lines) {
    // Not every load line has a name, so this is checked first: turning the missing value into a
    // string would throw.
    if (l["type"] == "load" && l.contains("name")) loads.push_back(l["name"].get<std::string>() + "@" + l["t"].dump());
    if (l["type"] == "store") keys.push_back(l["key"].get<std::string>() + "=" + l["value"].dump());
    if (l["type"] == "analytics") events.push_back(l["name"]);
    // The conditional picks which of the two variables is assigned: a line with shown true sets
    // dialogShown, one with false sets dialogGone.
    if (l["type"] == "ui" && l["object"] == "Dialogs/MissionDialog")
      (l["shown"] == true ? dialogShown : dialogGone) = l["t"].get<double>();
    if (l["type"] == "ui" && l["object"] == "HUD" && l["shown"] == true) hudBack = l["t"].get<double>();
    if (l["type"] == "ui" && l["object"] == "Dialogs/MissionDialog/Panel/DisableMissionDialog" && l["shown"] == true)
      okShown = l["t"].get<double>();
    // The text is written again as it types out, so the last line wins here and typedTo becomes
    // the time when the typing ended.
    if (l["type"] == "text" && l["object"] == "Dialogs/MissionDialog/Panel/MissionText") {
      typed = l["text"];
      typedTo = l["t"].get<double>();
    }
  }
  EXPECT_THAT(loads, ::testing::ElementsAre("ConsentGate@0.0", "PELMO_MainSelection@7.0", "PELMO_LevelSelection@15.0",
                                            "PELMO_GamePlay@24.0"));
  // The run stores other keys too, so these need only be among them. Both selections count from 0:
  // "LevelSelected=0" is the first level.
  EXPECT_THAT(keys, ::testing::IsSupersetOf({"IsFirsttime=1", "PlayerSelected=0", "LevelSelected=0"}));
  EXPECT_THAT(events, ::testing::Contains("PELMO_Level1Start"));
  // The opening cut-scene hides the HUD; the mission dialog comes with it back, then the
  // text types out, then its OK button shows and takes the dialog away.
  EXPECT_GT(dialogShown, 24.0);
  EXPECT_GE(hudBack, 24.0);
  EXPECT_THAT(typed, ::testing::StartsWith("New in town?"));
  EXPECT_GT(typedTo, dialogShown);
  EXPECT_GE(okShown, typedTo);
  EXPECT_NEAR(dialogGone, 37.0, 0.05);
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

// Game B on foot, played by input scripts the way a player would: the first level's route from
// its spawn point (seed 1 starts the character at (-8, 8)), over a kerb and under an awning.
constexpr const char* kFirstLevelWalk =
    "at 12 click DisableMissionDialog\n"
    "at 12.5 axis Horizontal 0.935\n"  // over the street to the first package
    "at 12.5 axis Vertical 0.354\n"
    "at 15.2 axis Horizontal 0\n"
    "at 15.2 axis Vertical 0\n"
    "at 16.5 axis Vertical -1\n"  // south down the street
    "at 22.85 axis Vertical 0\n"
    "at 23.5 axis Horizontal 1\n"  // east, jumping onto the pavement, to the awning
    "at 23.5 axis Vertical 0.12\n"
    "at 24.0 press Jump\n"
    "at 24.1 release Jump\n";

class GameBWalkTest : public RunnerTest {
 protected:
  // Writes the script and returns the options without running them, so a caller can still change
  // them or choose between RunHeadless and RunApp. The tag names every file of the run.
  RunnerOptions Walk(const std::string& tag, const std::string& script, double seconds, const char* scene) {
    RunnerOptions o = Demo(tag);
    o.scene = scene;
    o.seconds = seconds;
    o.input = Path(tag + ".txt");
    o.dump = Path(tag + ".json");
    Write(o.input, script);
    return o;
  }
  // Follows a path of names through the dump, one level per call: "Players/Vinnie" finds "Players"
  // among the roots and then "Vinnie" in its children. The first object with a matching name is
  // taken at each level, and nullptr means that a part was not found. The result points into the
  // JSON passed in, so keep the parsed dump in a variable while it is used.
  static const nlohmann::json* Object(const nlohmann::json& objects, const std::string& path) {
    const size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (auto& o : objects)
      if (o["name"] == head) {
        if (slash == std::string::npos) return &o;
        return o.contains("children") ? Object(o["children"], path.substr(slash + 1)) : nullptr;
      }
    return nullptr;
  }
};

TEST_F(GameBWalkTest, ARouteOverAKerbAndUnderAnAwningEndsWhereItShould) {
  const std::string crouchUnder =
      "at 27.1 axis Vertical 0\n"
      "at 27.1 key C down\n"  // crouched under the awning, 1.3 high
      "at 38.0 key C up\n"
      "at 38.0 axis Horizontal 0\n";
  // One walk, two endings: the steps up to the awning are shared, and the crouch is the part that
  // the second run leaves out.
  RunnerOptions o = Walk("route", std::string(kFirstLevelWalk) + crouchUnder, 39.5, "PELMO_GamePlay");
  ASSERT_EQ(RunHeadless(o), 0);
  const auto dump = nlohmann::json::parse(Read(o.dump));
  const nlohmann::json* player = Object(dump["scene"]["objects"], "Players/Vinnie");
  ASSERT_TRUE(player);
  const auto at = (*player)["position"];
  // The wide tolerance in x and z is for where the walk comes to rest; the height is held to 0.02
  // because the kerb is just 0.16 high and the test is about standing on it.
  EXPECT_NEAR(at[0].get<double>(), 33.9, 1.0);
  EXPECT_NEAR(at[1].get<double>(), 0.16, 0.02);  // up on the pavement
  EXPECT_NEAR(at[2].get<double>(), -18.8, 1.0);
  for (auto& b : (*player)["behaviours"])
    if (b["class"] == "PELMO_ThirdPersonCharacter") {
      EXPECT_FALSE(b["fields"]["m_Crouching"].get<bool>());
    }

  // Standing up all the way, the awning stops the character before it.
  RunnerOptions upright =
      Walk("upright", std::string(kFirstLevelWalk) + "at 27.1 axis Vertical 0\nat 38.0 axis Horizontal 0\n", 39.5,
           "PELMO_GamePlay");
  ASSERT_EQ(RunHeadless(upright), 0);
  const auto stopped = nlohmann::json::parse(Read(upright.dump));
  const nlohmann::json* blocked = Object(stopped["scene"]["objects"], "Players/Vinnie");
  ASSERT_TRUE(blocked);
  // The crouched walk reached about 33.9 with the same axis held for the same time. Ending short
  // of 26 shows that the awning blocks a standing character, and so that the first run did go
  // under it.
  EXPECT_LT((*blocked)["position"][0].get<double>(), 26);
}

TEST_F(GameBWalkTest, TheFirstLevelIsWonOnFootFromTheLevelSelectionAndTheSecondLoadsWithTheCash) {
  // The level selection loads the level 8 s after the click: the walk runs 9 s later.
  std::string script = "at 1.0 click SelectLevel1\n";
  std::istringstream walk(kFirstLevelWalk);
  for (std::string line; std::getline(walk, line);) {
    std::istringstream fields(line);
    std::string at, rest;
    double t = 0;
    // Takes the word "at" and the number, and leaves the rest of the line, with its leading blank,
    // to the getline below.
    fields >> at >> t;
    std::getline(fields, rest);
    // "at 12.5 axis Horizontal 0.935" becomes "at 21.500000 axis Horizontal 0.935". to_string
    // writes plain decimals, which is the form the script parser accepts; an exponent would be
    // refused.
    script += "at " + std::to_string(t + 9.0) + rest + "\n";
  }
  // The same 9 s later applies here: the route script stops walking at 27.1, so this one stops at
  // 36.1.
  script +=
      "at 36.1 axis Horizontal 0\n"  // in the crew's package volume
      "at 36.1 axis Vertical 0\n"
      "at 42.0 click NextLevel\n";
  RunnerOptions o = Walk("win", script, 56, "PELMO_LevelSelection");
  ASSERT_EQ(RunHeadless(o), 0);
  std::vector<std::string> events;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "store" && l["key"] == "CashReward") events.push_back("CashReward=" + l["value"].dump());
    if (l["type"] == "store" && l["key"] == "LevelSelected") events.push_back("LevelSelected=" + l["value"].dump());
    if (l["type"] == "analytics") events.push_back(l["name"]);
    if (l["type"] == "scene") events.push_back("scene " + l["name"].get<std::string>());
  }
  // Stored values and events go into one list to check their order: the cash is stored before the
  // win is reported, and the next level's number before its scene loads. The number counts from 0,
  // so "LevelSelected=1" goes with "PELMO_Level2Start".
  EXPECT_THAT(events, ::testing::ElementsAre("scene PELMO_LevelSelection", "PELMO_Level Selection", "LevelSelected=0",
                                             "PELMO_Level1Start", "scene PELMO_GamePlay", "CashReward=1000",
                                             "PELMO_Level1Win", "LevelSelected=1", "PELMO_Level2Start",
                                             "scene PELMO_GamePlay"));
}

// The fourth level's street fight, as a player would play it: from the level selection into
// the first level, two skips from the pause dialog, then on foot with the mouse and the keys:
// the right mouse aims, Q switches to the rifle and later the bazooka, the mouse turns and the
// left mouse fires; C ducks under the first gunman's fire while the mission is read and while the
// tank is awaited. The vehicles' objectives after the fight go through the manager.
constexpr const char* kStreetFight =
    "at 0.5 pointer 640 360 drag\n"  // the mouse starts in the middle of the screen
    "at 1.0 click SelectLevel1\n"
    "at 14.0 click Pause\n"
    "at 14.1 click SkipLevel\n"
    "at 25.0 click Pause\n"
    "at 25.1 click SkipLevel\n"
    "at 38.0 click Pause\n"
    "at 38.1 click SkipLevel\n"
    "at 52.0 key C down\n"
    "at 60.0 key C up\n"
    "at 60.5 click DisableMissionDialog\n"
    "at 61.0 key \"Mouse 1\" down\n"
    "at 61.1 key \"Mouse 1\" up\n"
    "at 61.5 key Q down\n"
    "at 61.6 key Q up\n"
    "at 62.0 pointer 599 378 drag\n"  // 12 degrees left, a little up: the second car
    "at 62.8 key \"Mouse 0\" down\n"
    "at 66.0 key \"Mouse 0\" up\n"
    "at 66.5 pointer 666 378 drag\n"  // 20 degrees right: the third
    "at 67.3 key \"Mouse 0\" down\n"
    "at 70.5 key \"Mouse 0\" up\n"
    "at 71.0 pointer 640 378 drag\n"  // straight ahead, and the bazooka for the first
    "at 71.5 key Q down\n"
    "at 71.6 key Q up\n"
    "at 72.5 key \"Mouse 0\" down\n"
    "at 72.6 key \"Mouse 0\" up\n"
    "at 72.8 key C down\n"
    "at 75.9 key C up\n"
    "at 76.0 send GameManager OnTankEnter\n"
    "at 78.0 send GameManager OnTankExit\n"
    "at 78.5 send GameManager OnHeliEnter\n";

// To the fourth level as the fight goes, the mission read, and then nothing: the player stands
// where the level starts it, in the street gunmen's fire.
constexpr const char* kStandInTheFire =
    "at 1.0 click SelectLevel1\n"
    "at 14.0 click Pause\n"
    "at 14.1 click SkipLevel\n"
    "at 25.0 click Pause\n"
    "at 25.1 click SkipLevel\n"
    "at 38.0 click Pause\n"
    "at 38.1 click SkipLevel\n"
    "at 60.5 click DisableMissionDialog\n";

// The type is tested before the text because lines of other types may have none, and && stops
// there.
bool IsDamage(const nlohmann::json& l) {
  return l["type"] == "log" && l["text"].get<std::string>().starts_with("PELMO_GameManager: the player takes");
}
// Errors count as warnings here, so an empty list of warnings also means that no error was logged.
bool IsWarning(const nlohmann::json& l) {
  return l["type"] == "log" && (l["level"] == "warn" || l["level"] == "error");
}

// Navigation meshes the spawned runs build are shared between them in the test run's temporary
// folder, never written to the user's own cache.
std::string TestCacheDir() { return testing::TempDir() + "lawless-test-cache"; }

// The app's own executable, headless, in a process of its own: a fight makes sounds that the
// process-wide sound bank would keep for the tests that run after this one.
int RunApp(const RunnerOptions& o) {
  // The single quotes keep blanks and shell characters in a path as they are. The names passed in
  // must have no single quote of their own.
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  // Only the options written out here reach the new process: a step, a frame limit, a control mode
  // or an inputText set on `o` would be left behind. The script therefore has to be a file. The
  // app's error output goes beside the trace.
  const std::string command = q(LAWLESS_EXECUTABLE) + " --headless --scene " + q(o.scene) + " --seed " +
                              std::to_string(o.seed) + " --seconds " + std::to_string(o.seconds.value_or(10)) +
                              " --input " + q(o.input) + " --trace " + q(o.trace) + " --dump " + q(o.dump) +
                              " --data-dir " + q(o.dataDir) + " --cache-dir " + q(TestCacheDir()) + " 2>" +
                              q(o.trace + ".log");
  // system returns a wait status, not the exit code, which has to be taken out of it. A process
  // ended by a signal gives -1, which cannot be mistaken for an exit code of the app.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(GameBWalkTest, TheFourthLevelsCarsAreWreckedWithBulletsAndAMissileAndTheLevelIsWon) {
  RunnerOptions o = Walk("fight", kStreetFight, 82, "PELMO_LevelSelection");
  // Stops the test here if the run failed, as the trace and dump read below might be missing or
  // cut short.
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> events, objectives;
  std::vector<double> objectiveTimes;
  double launcherShown = -1;
  int damage = 0;
  std::vector<std::string> warnings;
  for (auto& l : Lines(o.trace)) {
    if (IsDamage(l)) ++damage;
    if (IsWarning(l)) warnings.push_back(l["text"]);
    if (l["type"] == "store" && l["key"] == "CashReward") events.push_back("CashReward=" + l["value"].dump());
    if (l["type"] == "analytics") events.push_back(l["name"]);
    if (l["type"] == "text" && l["object"] == "HUD/FootControls/FightControls/Objective") {
      // The two vectors grow together, so the time at an index belongs to the text at the same
      // index; the checks below rely on it.
      objectives.push_back(l["text"]);
      objectiveTimes.push_back(l["t"]);
    }
    if (l["type"] == "ui" && l["object"] == "HUD/FootControls/FightControls/ShootingControls/FireButtons/FireMissile" &&
        l["shown"] == true)
      launcherShown = l["t"];
  }
  EXPECT_THAT(warnings, ::testing::IsEmpty());
  EXPECT_THAT(events, ::testing::ElementsAre("PELMO_Level Selection", "PELMO_Level1Start", "PELMO_Level2Start",
                                             "PELMO_Level3Start", "PELMO_Level4Start", "CashReward=2500",
                                             "PELMO_Level4Win"));
  // The gunmen hit the player while it fights, and the player lives to win.
  EXPECT_GT(damage, 0);
  // ASSERT, because objectiveTimes is indexed up to 4 below and has as many entries as there are
  // texts in this list.
  ASSERT_THAT(objectives, ::testing::ElementsAre("Wreck the crew's cars  0/3", "Wreck the crew's cars  1/3",
                                                 "Wreck the crew's cars  2/3", "Wreck the crew's cars  3/3",
                                                 "Take the tank", "Reach the pad", "Level complete"));
  // The last car goes with the launcher in hand, and its part is counted a second later.
  EXPECT_GT(launcherShown, objectiveTimes[2]);
  EXPECT_GT(objectiveTimes[3], launcherShown);
  EXPECT_NEAR(objectiveTimes[4] - objectiveTimes[3], 1.0, 0.05);

  const auto dump = nlohmann::json::parse(Read(o.dump));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The car's number is the end of its name, so the loop looks up EnemyCar0 to EnemyCar2.
    // Objects are separated by '/' alone, so the blanks in the objective's name are no obstacle.
    const nlohmann::json* car =
        Object(dump["scene"]["objects"], "Levels/Level4/Objectives/1 Wreck the crew's cars/EnemyCar" + std::to_string(i));
    ASSERT_TRUE(car);
    for (auto& b : (*car)["behaviours"])
      if (b["class"] == "PELMO_DestroyEnemyCars") {
        EXPECT_TRUE(b["fields"]["dead"].get<bool>());
      }
  }
}

// The eighth level, played by the script that scripts/traces.sh runs: seven skips from the first
// level, both cars on the quay wrecked with the rifle under the gunmen's fire, the harbour map
// walked to, the helicopter boarded at its door, the boat's cut-scene, the win.
TEST_F(GameBWalkTest, TheEighthLevelsScriptWrecksBothCarsFetchesTheMapBoardsTheHelicopterAndWins) {
  // Walk writes an empty script just to fill in the options; the next line replaces its path with
  // the committed file.
  RunnerOptions o = Walk("quay", "", 166, "PELMO_LevelSelection");  // the script's own first line
  o.input = std::string(LAWLESS_SOURCE_DIR) + "/scripts/trace_runs/fight_level_eight.txt";
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> events, objectives, warnings;
  std::vector<double> objectiveTimes;
  int damage = 0;
  bool eighth = false;  // the fourth level passed by on the way names its own objective
  for (auto& l : Lines(o.trace)) {
    if (IsWarning(l)) warnings.push_back(l["text"]);
    if (l["type"] == "store" && l["key"] == "CashReward") events.push_back("CashReward=" + l["value"].dump());
    if (l["type"] == "analytics") events.push_back(l["name"]);
    if (l["type"] == "analytics" && l["name"] == "PELMO_Level8Start") eighth = true;
    // Order matters in this loop: warnings, cash and analytics above are collected from the whole
    // run, while damage, boarding and objectives below count from the eighth level's start.
    if (!eighth) continue;
    if (IsDamage(l)) ++damage;
    if (l["type"] == "click" && l["object"] == "HUD/OnHeliEnter") events.push_back("boarded");
    if (l["type"] == "text" && l["object"] == "HUD/FootControls/FightControls/Objective") {
      objectives.push_back(l["text"]);
      objectiveTimes.push_back(l["t"]);
    }
  }
  // "boarded" comes from a click line and sits among analytics names and cash, which proves that
  // the helicopter was entered before the win was reported.
  EXPECT_THAT(events,
              ::testing::ElementsAre("PELMO_Level Selection", "PELMO_Level1Start", "PELMO_Level2Start",
                                     "PELMO_Level3Start", "PELMO_Level4Start", "PELMO_Level5Start",
                                     "PELMO_Level6Start", "PELMO_Level7Start", "PELMO_Level8Start", "boarded",
                                     "CashReward=6000", "PELMO_Level8Win"));
  EXPECT_THAT(warnings, ::testing::IsEmpty());
  EXPECT_GT(damage, 0) << "the gunmen fire while the player fights";
  // A mismatch has to end the test here: indexes 2 and 3 of the times are used below.
  ASSERT_THAT(objectives,
              ::testing::ElementsAre("Wreck the cars on the quay  0/2", "Wreck the cars on the quay  1/2",
                                     "Wreck the cars on the quay  2/2", "The harbour map", "Over the water",
                                     "The boat", "Level complete"));
  // The map's step follows a second after the last wreck is counted.
  EXPECT_NEAR(objectiveTimes[3] - objectiveTimes[2], 1.0, 0.05);
  const auto dump = nlohmann::json::parse(Read(o.dump));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json* car =
        Object(dump["scene"]["objects"],
               "Levels/Level8/Objectives/1 Wreck the cars on the quay/EnemyCar" + std::to_string(i));
    ASSERT_TRUE(car);
    for (auto& b : (*car)["behaviours"])
      if (b["class"] == "PELMO_DestroyEnemyCars") {
        EXPECT_TRUE(b["fields"]["dead"].get<bool>());
      }
  }
}

// The fifth level, played by the script that scripts/traces.sh runs: four skips from the first
// level, three robots dropped on the main street, one shot, one kicked, one shot, each counted on
// the HUD a second after its death; the helicopter boarded, the win.
TEST_F(GameBWalkTest, TheFifthLevelsScriptShootsAndKicksEveryRobotAndEachIsCountedASecondLater) {
  RunnerOptions o = Walk("drop", "", 96, "PELMO_LevelSelection");
  o.input = std::string(LAWLESS_SOURCE_DIR) + "/scripts/trace_runs/fight_level_five.txt";
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> events, objectives, warnings;
  std::vector<double> deaths, counts;
  bool fifth = false;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "analytics") events.push_back(l["name"]);
    if (l["type"] == "analytics" && l["name"] == "PELMO_Level5Start") fifth = true;
    // Unlike in the eighth level's test, the warnings are collected below this line, so those of
    // the levels skipped on the way are not looked at.
    if (!fifth) continue;
    if (IsWarning(l)) warnings.push_back(l["text"]);
    // A robot's bar goes with its death.
    if (l["type"] == "ui" && l["shown"] == false && l["object"].get<std::string>().starts_with("HUD/Robot"))
      deaths.push_back(l["t"]);
    if (l["type"] == "text" && l["object"] == "HUD/FootControls/FightControls/Objective") {
      objectives.push_back(l["text"]);
      // Texts 2 to 4 mark the three counted deaths. The third has no "3/3" of its own: the next
      // objective, "Get airborne", takes its place at once, and its time is the third count.
      if (objectives.size() >= 2 && objectives.size() <= 4) counts.push_back(l["t"]);
    }
  }
  EXPECT_THAT(events, ::testing::ElementsAre("PELMO_Level Selection", "PELMO_Level1Start", "PELMO_Level2Start",
                                             "PELMO_Level3Start", "PELMO_Level4Start", "PELMO_Level5Start",
                                             "PELMO_Level5Win"));
  EXPECT_THAT(warnings, ::testing::IsEmpty());
  ASSERT_THAT(objectives, ::testing::ElementsAre("Stop the robot drop  0/3", "Stop the robot drop  1/3",
                                                 "Stop the robot drop  2/3", "Get airborne", "Over the rooftops",
                                                 "Level complete"));
  // Three deaths are needed before the loop pairs them with the counts. Both lists are in time
  // order, so entry i of one belongs to entry i of the other.
  ASSERT_EQ(deaths.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(counts[i] - deaths[i], 1.0, 0.05) << "robot " << i;
}

// The tenth level, played by the script that scripts/traces.sh runs (there on the first level):
// the walk to the car park's pick-up, the boarding that meets the take-a-car objective at its
// first step, the drive east through two junctions, the way out, the parked motorbike ridden out
// of its bay, and the helicopter for the level's last steps. (A traffic car is taken from its
// driver in the gameplay scene's own test: where the spawner's traffic stands is not a place a
// fixed script can walk to.)
TEST_F(GameBWalkTest, TheTenthLevelsCarIsTakenDrivenThroughTwoJunctionsAndLeftThenTheMotorbike) {
  RunnerOptions o = Walk("take_a_car", "", 100, "PELMO_GamePlay");
  o.input = std::string(LAWLESS_SOURCE_DIR) + "/scripts/trace_runs/game_b_take_a_car.txt";
  // Write does not create folders, and the run would make this one too late for the settings file.
  fs::create_directories(o.dataDir);
  // Starts at the tenth level without playing the nine before it: the stored number counts from 0,
  // so 9 is "PELMO_Level10Start". The file has to be there before the launch, which reads it.
  Write(o.dataDir + "/settings.json", R"({"version": 1, "values": {"LevelSelected": {"int": 9}}})");
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> events, warnings;
  double boarded = -1, met = -1, left = -1;
  for (auto& l : Lines(o.trace)) {
    if (IsWarning(l)) warnings.push_back(l["text"]);
    if (l["type"] == "analytics") events.push_back(l["name"]);
    // The lines below read the text, which is sure to be there for log lines only.
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text == "Vinnie: boards Pickup") boarded = l["t"];
    if (text.find("the vehicle objective \"1 Take a car to the meeting\" is met") != std::string::npos) {
      met = l["t"];
      events.push_back("met");
    }
    if (text == "Vinnie: leaves Pickup") left = l["t"];
    if (text.starts_with("Vinnie: boards") || text.starts_with("Vinnie: leaves") ||
        text.starts_with("Vinnie: gets off") || text.ends_with("thrown out"))
      events.push_back(text);
  }
  EXPECT_THAT(events, ::testing::ElementsAre("PELMO_Level10Start", "Vinnie: boards Pickup", "met",
                                             "Vinnie: leaves Pickup", "Vinnie: boards Motorbike", "Vinnie: gets off Motorbike",
                                             "PELMO_Level10Win"));
  EXPECT_THAT(warnings, ::testing::IsEmpty());
  // Exact equality of two times is meant: both lines carry the time of the same frame. One frame
  // later would already be about 0.017 s off.
  EXPECT_EQ(met, boarded) << "met on the boarding's first step";
  EXPECT_GT(left - boarded, 10);
  const auto dump = nlohmann::json::parse(Read(o.dump));
  const nlohmann::json* car = Object(dump["scene"]["objects"], "Pickup");
  ASSERT_TRUE(car);
  const auto& at = (*car)["position"];
  // Position entries are x, height and z. The car has to be 5 past the junction at 56.8, and
  // within 6.4 of the street's line at z = -28.4 to count as still on it.
  EXPECT_GT(at[0].get<double>(), 56.8 + 5) << "east of the second junction";
  EXPECT_NEAR(at[2].get<double>(), -28.4, 6.4) << "on the street through both";
  const nlohmann::json* bike = Object(dump["scene"]["objects"], "Motorbike");
  ASSERT_TRUE(bike);
  EXPECT_GT((*bike)["position"][2].get<double>(), -42.3 + 2) << "ridden out of its bay";
  // On foot again, back under the characters.
  EXPECT_TRUE(Object(dump["scene"]["objects"], "Players/Vinnie"));
}

TEST_F(GameBWalkTest, APlayerWhoStandsInTheFourthLevelsGunfireIsShotDownAndTheLevelIsLost) {
  // 110 s leave time for the gunmen: the mission dialog is closed at 60.5 s and the script does
  // nothing after that.
  RunnerOptions o = Walk("gunfire", kStandInTheFire, 110, "PELMO_LevelSelection");
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> events;
  int damage = 0;
  bool loseShown = false;
  for (auto& l : Lines(o.trace)) {
    if (IsDamage(l)) ++damage;
    if (l["type"] == "analytics") events.push_back(l["name"]);
    if (l["type"] == "ui" && l["object"] == "Dialogs/LevelLoseDialog" && l["shown"] == true) loseShown = true;
  }
  // The names are compared letter by letter with what the app sends, so the spelling "Loose" has
  // to stay as it is.
  EXPECT_THAT(events, ::testing::ElementsAre("PELMO_Level Selection", "PELMO_Level1Start", "PELMO_Level2Start",
                                             "PELMO_Level3Start", "PELMO_Level4Start", "PELMO_Level4Loose"));
  EXPECT_TRUE(loseShown);
  EXPECT_GE(damage, 2) << "shot down over several hits";
}


// Game A, played from the committed scripts that scripts/traces.sh also runs.
class GameARunTest : public GameBWalkTest {
 protected:
  // A first run of "KAVO_GamePlay" opens on the 20-s intro story, its pages and the help; the
  // scripts close the help at 20.5 s and start playing 21 s later than they would without it.
  static constexpr double kIntro = 21;
  // The script's name also names the trace, the dump and the data folder. A test that plays the
  // same script twice has to give the second run other paths, or it overwrites the first one's
  // files and starts from its settings.
  RunnerOptions Play(const std::string& script, double seconds, const char* scene) {
    RunnerOptions o = Demo(script);
    o.scene = scene;
    o.seconds = seconds;
    o.input = std::string(LAWLESS_SOURCE_DIR) + "/scripts/trace_runs/" + script + ".txt";
    o.dump = Path(script + ".json");
    return o;
  }
  // A game-A script from a first run of "KAVO_GamePlay": `seconds` of play after the intro.
  RunnerOptions PlayFirstRun(const std::string& script, double seconds) {
    // A script that needs 34 s of play runs for 34 + 21 = 55 s. Times in the tests below are
    // written the same way, as kIntro plus the time in the play.
    return Play(script, seconds + kIntro, "KAVO_GamePlay");
  }
  struct Outcome {
    std::vector<std::string> events;  // analytics names and stored cash, in order
    // -1 means that the dialog was not shown, which is why tests check that the other outcome is
    // below 0.
    double statementShown = -1, winShown = -1, loseShown = -1;
  };
  Outcome Watch(const RunnerOptions& o) {
    Outcome r;
    for (auto& l : Lines(o.trace)) {
      if (l["type"] == "analytics") r.events.push_back(l["name"]);
      if (l["type"] == "store" && l["key"] == "Cash") r.events.push_back("Cash=" + l["value"].dump());
      // Everything below concerns a dialog being shown; hiding one must not set a time.
      if (l["type"] != "ui" || l["shown"] != true) continue;
      // The first showing is kept for the statement, so a later one cannot move it. Win and lose
      // keep their last showing.
      if (l["object"] == "Dialogs/MissionStatement" && r.statementShown < 0) r.statementShown = l["t"];
      if (l["object"] == "Dialogs/GameWin") r.winShown = l["t"];
      if (l["object"] == "Dialogs/GameLose") r.loseShown = l["t"];
    }
    return r;
  }
};

TEST_F(GameARunTest, TheTileOpensTheGameSixSecondsAfterItsClick) {
  RunnerOptions o = Play("game_a_tile", 9, "ConsentGate");
  ASSERT_EQ(RunApp(o), 0);
  double click = -1, active = -1;
  for (auto& l : Lines(o.trace)) {
    // The tile is known by the end of its path, so the test does not depend on which canvas holds
    // it.
    if (l["type"] == "click" && l["object"].get<std::string>().ends_with("kavoGame")) click = l["t"];
    if (l["type"] == "scene" && l["name"] == "KAVO_GamePlay") active = l["t"];
  }
  ASSERT_GE(click, 0);
  // One frame is about 0.017 s, so 0.02 allows for a single frame either way.
  EXPECT_NEAR(active - click, 6.0, 0.02);
}

TEST_F(GameARunTest, AWalkToTheFirstSpotAndItsCutScenesWinTheMission) {
  RunnerOptions o = PlayFirstRun("game_a_mission_zero", 34);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_GT(r.statementShown, kIntro + 5.0) << "reached on foot";
  // The cash is stored before the win is reported. Both lists, values and order, are exact: a
  // second reward or a lose event would fail here.
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 1 Start", "Cash=20000", "KAVO_Level 1 Win"));
  // Two 7-s shots after the accept at 12 s, then the win 3 s after the last.
  EXPECT_NEAR(r.winShown, kIntro + 12 + 7 + 7 + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
  const auto dump = nlohmann::json::parse(Read(o.dump));
  const nlohmann::json* spots = Object(dump["scene"]["objects"], "LevelSpots");
  ASSERT_TRUE(spots);
  EXPECT_TRUE((*spots)["active"].get<bool>()) << "free roam again after the win";
}

TEST_F(GameARunTest, TheYardSweepIsWonByShootingEveryGunman) {
  RunnerOptions o = PlayFirstRun("game_a_yard_sweep", 52);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 2 Start", "Cash=40000", "KAVO_Level 2 Win"));
  EXPECT_LT(r.loseShown, 0);
  // Every gunman leaves the group before the objective is done.
  int down = 0;
  double done = -1, lastDown = -1;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    // The comma joins two assignments into the one statement that the if controls; split into two
    // lines without braces, the time would be set by every log line.
    if (text.find("leaves Clear the Yard") != std::string::npos) ++down, lastDown = l["t"];
    if (text.find("objective 1 of 1 done") != std::string::npos) done = l["t"];
  }
  // All four have to fall: the last death's time, used next, means nothing if one is still
  // standing.
  EXPECT_EQ(down, 4);
  EXPECT_NEAR(done - lastDown, 1.0, 0.05) << "the group is checked a second after the last death";
  // The win dialog follows the last objective by 3 s, as in the other missions' tests.
  EXPECT_NEAR(r.winShown, done + 3, 0.1);
}

TEST_F(GameARunTest, TheLastStandIsWonByShootingTheDepotGunmenThenSittingThroughItsClosingShot) {
  RunnerOptions o = PlayFirstRun("game_a_last_stand", 95);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 8 Start", "Cash=500000", "KAVO_Level 8 Win"));
  EXPECT_LT(r.loseShown, 0);
  // Accepted at 14 s: the two-stage cut-scene (6 s, then 9 s) comes before the mission starts.
  double started = -1, groupDone = -1, shotDone = -1, lastDown = -1;
  int down = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "analytics" && l["name"] == "KAVO_Level 8 Start") started = l["t"];
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("leaves Hold the Pier") != std::string::npos) ++down, lastDown = l["t"];
    if (text.find("objective 1 of 2 done") != std::string::npos) groupDone = l["t"];
    if (text.find("objective 2 of 2 done") != std::string::npos) shotDone = l["t"];
  }
  // 21 + 14 + 6 + 9 = 50 s: the start is reported after both stages of the cut-scene, not when the
  // mission is accepted.
  EXPECT_NEAR(started, kIntro + 14 + 6 + 9, 0.1);
  EXPECT_EQ(down, 4);
  EXPECT_NEAR(groupDone - lastDown, 1.0, 0.05) << "the group is checked a second after the last death";
  // The second objective is the shot itself, so the time between the two "done" lines is how long
  // it runs.
  EXPECT_NEAR(shotDone - groupDone, 8, 0.1) << "the closing shot's length";
  EXPECT_NEAR(r.winShown, shotDone + 3, 0.1);
}

TEST_F(GameARunTest, WalkingIntoTheGunmenWithoutFiringLosesTheMission) {
  RunnerOptions o = PlayFirstRun("game_a_gunmen_win", 60);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  // No cash line may stand between start and loss: a lost mission pays nothing.
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 2 Start", "KAVO_Level 2 Lose"));
  double dead = -1;
  int hits = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("the player takes 10 damage") == std::string::npos) continue;
    ++hits;
    // The blank before the 0 matters: " 0 left" does not match the end of "10 left". The first
    // such line is kept, because bullets may still hit after the health is gone.
    if (dead < 0 && text.ends_with(" 0 left")) dead = l["t"];
  }
  EXPECT_GE(hits, 10) << "ten bullets of 10 take the 100";
  ASSERT_GT(dead, 0);
  EXPECT_NEAR(r.loseShown, dead + 3, 0.1);
  EXPECT_LT(r.winShown, 0);
}

TEST_F(GameARunTest, StandingStillUntilTheCountdownRunsOutLosesTheMission) {
  RunnerOptions o = PlayFirstRun("game_a_countdown", 190);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 2 Start", "KAVO_Level 2 Lose"));
  // Accepted at 31.5 s, a 5-s cut-scene, then 150 s on the clock.
  EXPECT_NEAR(r.loseShown, kIntro + 31.5 + 5 + 150, 0.1);
  EXPECT_LT(r.winShown, 0);
}

TEST_F(GameARunTest, ThePassengerIsWonAtTheWheelThroughThePickUpAndTheDropPoint) {
  RunnerOptions o = PlayFirstRun("game_a_passenger", 137);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 3 Start", "Cash=50000", "KAVO_Level 3 Win"));
  double boarded = -1, pickUp = -1, firstDone = -1, dropped = -1, lastDone = -1;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("boarding 'Pickup'") != std::string::npos) boarded = l["t"];
    if (text.find("reached '0' (the pick-up)") != std::string::npos) pickUp = l["t"];
    if (text.find("objective 1 of 2 done") != std::string::npos) firstDone = l["t"];
    if (text.find("reached 'Ferry Terminal'") != std::string::npos) dropped = l["t"];
    if (text.find("objective 2 of 2 done") != std::string::npos) lastDone = l["t"];
  }
  // Makes sure that the boarding was seen: compared with -1, the pick-up's check below could pass
  // without it.
  ASSERT_GT(boarded, 0);
  EXPECT_GT(pickUp, boarded + 3) << "driven there after the boarding sequence";
  EXPECT_NEAR(firstDone - pickUp, 10, 0.05) << "the pick-up completes 10 s after arrival";
  // The tolerance is far below one frame, so the arrival and the completion have to be in the same
  // frame. The pick-up before it differs: it takes 10 s.
  EXPECT_NEAR(lastDone, dropped, 1e-9) << "a drop point completes at once";
  EXPECT_NEAR(r.winShown, lastDone + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, IronFistIsWonFromTheTankWithOneMissileForEachCarOfTheConvoy) {
  RunnerOptions o = PlayFirstRun("game_a_iron_fist", 142);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 4 Start", "Cash=80000", "KAVO_Level 4 Win"));
  double boarded = -1, boardingDone = -1, lastWreck = -1, done = -1;
  int missiles = 0, wrecks = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("boarding the tank") != std::string::npos) boarded = l["t"];
    if (text.find("objective 1 of 2 done") != std::string::npos) boardingDone = l["t"];
    if (text.find("missile fired") != std::string::npos) ++missiles;
    if (text.find("leaves Stop the Convoy") != std::string::npos) ++wrecks, lastWreck = l["t"];
    if (text.find("objective 2 of 2 done") != std::string::npos) done = l["t"];
  }
  ASSERT_GT(boarded, 0);
  // The same frame again: nothing has to be waited for between boarding and the first objective.
  EXPECT_NEAR(boardingDone, boarded, 1e-9) << "boarding the tank is the first objective";
  // As many missiles as wrecks means that no shot missed. A change to the aim, the missile or the
  // convoy's route can break this count while the mission is still won.
  EXPECT_EQ(missiles, 3);
  EXPECT_EQ(wrecks, 3);
  EXPECT_NEAR(done - lastWreck, 1.0, 0.05);
  EXPECT_NEAR(r.winShown, done + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, TheHelicopterIsBoardedAtItsDoorAndFlownWithItsFollowCameraBehind) {
  RunnerOptions o = PlayFirstRun("game_a_heli_flight", 36);
  ASSERT_EQ(RunApp(o), 0);
  bool boarded = false;
  for (auto& l : Lines(o.trace))
    if (l["type"] == "log" && l["text"].get<std::string>().find("boarding the helicopter") != std::string::npos)
      boarded = true;
  EXPECT_TRUE(boarded);
  const auto dump = nlohmann::json::parse(Read(o.dump));
  const nlohmann::json* heli = Object(dump["scene"]["objects"], "KavoHelicopter");
  const nlohmann::json* cam = Object(dump["scene"]["objects"], "Main Camera");
  // Both objects are needed, as the positions below are read through the pointers.
  ASSERT_TRUE(heli && cam);
  const auto& h = (*heli)["position"];
  const auto& c = (*cam)["position"];
  // Entry 1 is the height. West is a smaller x and south a smaller z, so from (58, -40) the flight
  // ends at x below 0 and z below -100.
  EXPECT_GT(h[1].get<double>(), 10) << "in the air";
  // From the pad at (58, -40) it flew west, then south after the turn.
  EXPECT_LT(h[0].get<double>(), 0);
  EXPECT_LT(h[2].get<double>(), -100);
  // The follow camera trails above and behind (north of) it.
  EXPECT_GT(c[1].get<double>(), h[1].get<double>());
  EXPECT_GT(c[2].get<double>(), h[2].get<double>() + 5);
}

TEST_F(GameARunTest, BoardingNormalCarAndDrivingToTheWarehouseGateCompleteTheFirstTwoObjectivesOfWheels) {
  RunnerOptions o = PlayFirstRun("game_a_wheels_drive", 99);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  // The start and nothing more: the third objective is still open when the run ends, so neither
  // cash nor a win may appear.
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 5 Start"));
  double boarded = -1, boardingDone = -1, reached = -1, dropDone = -1;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("boarding 'NormalCar'") != std::string::npos) boarded = l["t"];
    // The log counts missions from 0 and the events count levels from 1: mission 4 is "KAVO_Level
    // 5".
    if (text.find("mission 4 objective 1 of 3 done") != std::string::npos) boardingDone = l["t"];
    if (text.find("reached 'Warehouse Gate'") != std::string::npos) reached = l["t"];
    if (text.find("mission 4 objective 2 of 3 done") != std::string::npos) dropDone = l["t"];
  }
  ASSERT_GT(boarded, 0);
  EXPECT_NEAR(boardingDone, boarded, 1e-9) << "boarding NormalCar is mission 4's first objective, done at the press";
  // An ASSERT: if the gate was not reached, the time compared next would be -1 and its message
  // would mislead.
  ASSERT_GT(reached, boarded);
  EXPECT_NEAR(dropDone, reached, 1e-9);
  EXPECT_LT(r.winShown, 0) << "the chase cars are still to come";
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, AirCoverIsWonFromTheHelicopterWithOneNoseRocketForEachCirclingGunship) {
  RunnerOptions o = PlayFirstRun("game_a_air_cover", 106);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 6 Start", "Cash=100000", "KAVO_Level 6 Win"));
  double boarded = -1, boardingDone = -1, lastDown = -1, done = -1;
  int rockets = 0, down = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("boarding the helicopter") != std::string::npos) boarded = l["t"];
    if (text.find("mission 5 objective 1 of 2 done") != std::string::npos) boardingDone = l["t"];
    if (text.find("rocket fired") != std::string::npos) ++rockets;
    // The gunships are counted by their own message, "is shot down", where the other groups log
    // that a member leaves the group.
    if (text.find("is shot down") != std::string::npos) ++down, lastDown = l["t"];
    if (text.find("mission 5 objective 2 of 2 done") != std::string::npos) done = l["t"];
  }
  ASSERT_GT(boarded, 0);
  EXPECT_NEAR(boardingDone, boarded, 1e-9) << "boarding the helicopter is the first objective";
  // Two rockets for two gunships, so each one has to hit.
  EXPECT_EQ(rockets, 2);
  EXPECT_EQ(down, 2);
  EXPECT_NEAR(done - lastDown, 1.0, 0.05) << "the group is checked a second after the last one falls";
  EXPECT_NEAR(r.winShown, done + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, WheelsIsWonByDrivingToTheWarehouseGateThenShootingTheChaseCarsOnFoot) {
  RunnerOptions o = PlayFirstRun("game_a_wheels", 205);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 5 Start", "Cash=60000", "KAVO_Level 5 Win"));
  double dropDone = -1, out = -1, lastWreck = -1, done = -1;
  int wrecks = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("mission 4 objective 2 of 3 done") != std::string::npos) dropDone = l["t"];
    if (text.find("out of 'NormalCar'") != std::string::npos) out = l["t"];
    if (text.find("leaves Chase Cars") != std::string::npos) ++wrecks, lastWreck = l["t"];
    if (text.find("mission 4 objective 3 of 3 done") != std::string::npos) done = l["t"];
  }
  ASSERT_GT(dropDone, 0);
  // The order shows the route of the mission: driven to the gate, left there, and the cars shot
  // after that. The car's exit is taken from its last log line.
  EXPECT_GT(out, dropDone) << "the car is left after the drop point";
  EXPECT_EQ(wrecks, 2);
  EXPECT_GT(lastWreck, out) << "shot on foot";
  EXPECT_NEAR(done - lastWreck, 1.0, 0.05);
  EXPECT_NEAR(r.winShown, done + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, TheBigScoreIsOpenedByFiveInstallmentsAndWonBoardingTheCarTwiceAroundTheDockGuards) {
  RunnerOptions o = PlayFirstRun("game_a_big_score", 130);
  // The settings file is written before the launch, so its folder has to be made here; Write
  // cannot do it.
  fs::create_directories(o.dataDir);
  // A fresh folder and the five installments' cash.
  Write(o.dataDir + "/settings.json", R"({"version": 1, "values": {"Cash": {"int": 1500000}}})");
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  // Five payments of 300000 take the stored 1500000 down to 0, one stored value for each. The
  // mission can start after the last one, and its reward is then counted from 0.
  EXPECT_THAT(r.events, ::testing::ElementsAre("Cash=1200000", "Cash=900000", "Cash=600000", "Cash=300000", "Cash=0",
                                               "KAVO_Level 7 Start", "Cash=250000", "KAVO_Level 7 Win"));
  double opened = -1, paused = -1, resumed = -1;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "store" && l["key"] == "Level7Locked" && l["value"] == 1 && opened < 0) opened = l["t"];
    // JSON numbers are compared by value, so 0 matches a stored 0.0. The first pause is kept, and
    // the line below takes the first return to 1 after it; later pauses change neither.
    if (l["type"] == "timescale" && l["value"] == 0 && paused < 0) paused = l["t"];
    if (l["type"] == "timescale" && l["value"] == 1 && paused >= 0 && resumed < 0) resumed = l["t"];
  }
  EXPECT_NEAR(paused, 20.5, 0.02) << "the help";
  EXPECT_GT(resumed, 20.5) << "the installment dialog keeps the game paused past the help";
  EXPECT_NEAR(opened, resumed, 0.05) << "the fifth installment opens the mission on the next frame";
  // Kept as a list because the car is boarded twice, and the order needed is: first boarding, out,
  // guards, second boarding, safe house.
  std::vector<double> boardings;
  double out = -1, lastDown = -1, guardsDone = -1, reached = -1, done = -1;
  int down = 0;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] != "log") continue;
    const std::string text = l["text"];
    if (text.find("boarding 'NormalCar'") != std::string::npos) boardings.push_back(l["t"]);
    if (text.find("out of 'NormalCar'") != std::string::npos) out = l["t"];
    if (text.find("leaves Dock Guards") != std::string::npos) ++down, lastDown = l["t"];
    if (text.find("mission 6 objective 2 of 3 done") != std::string::npos) guardsDone = l["t"];
    if (text.find("reached 'Safe House'") != std::string::npos) reached = l["t"];
    if (text.find("mission 6 objective 3 of 3 done") != std::string::npos) done = l["t"];
  }
  // Stops here if a boarding is missing, as boardings[1] is read below.
  ASSERT_EQ(boardings.size(), 2u) << "boarded, left, and boarded again";
  EXPECT_GT(out, boardings[0]);
  EXPECT_EQ(down, 5);
  EXPECT_GT(lastDown, out) << "shot on foot";
  EXPECT_NEAR(guardsDone - lastDown, 1.0, 0.05);
  // The second boarding has to wait for the guards' objective, so this shows that the objectives
  // were done in order and the car was not just re-entered early.
  EXPECT_GT(boardings[1], guardsDone);
  EXPECT_NEAR(done, reached, 1e-9) << "a drop point completes at once";
  EXPECT_NEAR(r.winShown, done + 3, 0.1);
  EXPECT_LT(r.loseShown, 0);
}

TEST_F(GameARunTest, TheMoreTimeAdvertRestartsOnlyARunningCountdownAtAMinute) {
  RunnerOptions o = PlayFirstRun("game_a_more_time", 129);
  ASSERT_EQ(RunApp(o), 0);
  const Outcome r = Watch(o);
  EXPECT_THAT(r.events, ::testing::ElementsAre("KAVO_Level 2 Start", "KAVO_Level 2 Lose"));
  std::vector<double> impressions;
  double started = -1;
  bool dropped = false;
  for (auto& l : Lines(o.trace)) {
    // The time of the impression is the time that matters: the check at the end counts the new
    // minute from there.
    if (l["type"] == "ad" && l["request"] == "impression") impressions.push_back(l["t"]);
    if (l["type"] == "analytics" && l["name"] == "KAVO_Level 2 Start") started = l["t"];
    if (l["type"] == "log" && l["text"].get<std::string>().find("time reward is dropped") != std::string::npos)
      dropped = true;
  }
  // One advert before the mission and one during it; the two indexes below need both.
  ASSERT_EQ(impressions.size(), 2u);
  EXPECT_LT(impressions[0], started);
  EXPECT_TRUE(dropped) << "the first advert came in free roam";
  EXPECT_GT(impressions[1], started);
  // The loss comes 60 s after the second impression. Had the first advert's reward been kept for
  // later, or the second one added to the time left, this time would not fit.
  EXPECT_NEAR(r.loseShown, impressions[1] + 60, 0.05) << "a minute from the impression, not the mission's 150 s";
}

TEST_F(GameARunTest, TheArmouryFlushesEveryPurchaseAndARestartShowsThemKept) {
  RunnerOptions o = PlayFirstRun("game_a_shop", 19);
  fs::create_directories(o.dataDir);
  // 105000 is the price of what the script buys, 5000 + 50000 + 50000, so the cash ends at exactly
  // 0.
  Write(o.dataDir + "/settings.json", R"({"version": 1, "values": {"Cash": {"int": 105000}}})");
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> sold;  // each purchase's writes, then "flush"
  int scenes = 0;
  double reloaded = -1;
  for (auto& l : Lines(o.trace)) {
    // The second scene line is the restart. It is counted before the filter below, so the line
    // that marks the restart already ends the collecting.
    if (l["type"] == "scene" && ++scenes == 2) reloaded = l["t"];
    // Leaves out what the launch and the intro store in the first 21 s, and whatever the reloaded
    // scene writes.
    if (l["t"].get<double>() < 21 || scenes > 1) continue;
    if (l["type"] == "store") sold.push_back(l["key"].get<std::string>() + "=" + l["value"].dump());
    if (l["type"] == "flush") sold.push_back("flush");
  }
  // Each purchase has to end in its own flush, so that cash and goods are on disk together. The
  // cash goes 105000, 100000, 50000, 0. The order of the writes within a purchase is checked as
  // well.
  EXPECT_THAT(sold, ::testing::ElementsAre("RiffleAmmo=100", "Cash=100000", "flush",               // rounds
                                           "Cash=50000", "WeaponUpgradeLevel0=1", "WeaponDamage0=30.0", "flush",  // damage
                                           "Cash=0", "HealthLevel=1", "UpgradedHealth=120.0", "flush"));  // health
  EXPECT_NEAR(reloaded, 25 + 8, 0.05) << "the restart's loading cover";
  // Read from the file, not from the trace: it shows that the values reached the disk.
  const auto settings = nlohmann::json::parse(Read(o.dataDir + "/settings.json"));
  EXPECT_EQ(settings["values"]["RiffleAmmo"]["int"], 100);
  // After the restart the armoury is drawn from the store.
  const auto dump = nlohmann::json::parse(Read(o.dump));
  const auto& objects = dump["scene"]["objects"];
  const nlohmann::json* inventory = Object(objects, "Dialogs/Inventory");
  ASSERT_TRUE(inventory);
  EXPECT_TRUE((*inventory)["active"].get<bool>());
  for (const char* path : {"Dialogs/Inventory/Panel/Weapon0/Upgrades/Mark0", "Dialogs/Inventory/Panel/Health/Levels/Mark0"}) {
    SCOPED_TRACE(path);
    // The mark is inactive until its level is bought, so finding the object is not enough; its
    // "active" value is what shows the upgrade.
    const nlohmann::json* mark = Object(objects, path);
    ASSERT_TRUE(mark);
    EXPECT_TRUE((*mark)["active"].get<bool>());
  }
  const nlohmann::json* second = Object(objects, "Dialogs/Inventory/Panel/Weapon0/Upgrades/Mark1");
  ASSERT_TRUE(second);
  EXPECT_FALSE((*second)["active"].get<bool>()) << "the refused second upgrade";
  const nlohmann::json* ammo = Object(objects, "Dialogs/Inventory/Panel/Weapon0/Ammo");
  ASSERT_TRUE(ammo);
  EXPECT_EQ((*ammo)["behaviours"][0]["fields"]["text"], "Ammo: 100");
}

// Game B's vehicles, driven by keys from the committed lap scripts: round a block and back.
class GameBDriveRunTest : public GameARunTest {
 protected:
  struct Lap {
    // The gears in the order they were used, 0 standing for reverse and neutral. A gear is entered
    // when it differs from the one before, so it can occur several times but not twice in a row.
    std::vector<int> gears;
    double topSpeed = 0, topRpm = 0;
  };
  // The dial lines of the trace: "Gear G  RPM R  Speed S".
  Lap Dial(const RunnerOptions& o) {
    Lap lap;
    for (auto& l : Lines(o.trace)) {
      if (l["type"] != "text" || l["object"] != "HUD/Dial") continue;
      int gear = 0;
      double rpm = 0, speed = 0;
      // Room for the three characters that %3s may read and the terminating zero.
      char g[4] = {};
      // All three values have to be read; a dial text in another form is passed over and does not
      // enter the gears as 0.
      if (std::sscanf(l["text"].get<std::string>().c_str(), "Gear %3s RPM %lf Speed %lf", g, &rpm, &speed) != 3)
        continue;
      // The dial shows a letter for reverse and neutral, and atoi would be used on a number in the
      // other cases.
      gear = g[0] == 'R' || g[0] == 'N' ? 0 : std::atoi(g);
      if (lap.gears.empty() || lap.gears.back() != gear) lap.gears.push_back(gear);
      lap.topSpeed = std::max(lap.topSpeed, speed);
      lap.topRpm = std::max(lap.topRpm, rpm);
    }
    return lap;
  }
  // ASSERT_TRUE in here returns from this helper and not from the test that called it, so the
  // caller goes on to its dial checks after a failure.
  void ExpectBackAtTheStart(const RunnerOptions& o, const char* vehicle, double tolerance) {
    const auto dump = nlohmann::json::parse(Read(o.dump));
    const nlohmann::json* v = Object(dump["scene"]["objects"], vehicle);
    ASSERT_TRUE(v);
    const auto& p = (*v)["position"];
    // The start: the crossing south-west of the block east of the central street.
    EXPECT_NEAR(p[0].get<double>(), 0, tolerance);
    EXPECT_NEAR(p[2].get<double>(), -28.4, tolerance);
  }
};

TEST_F(GameBDriveRunTest, TheCarDrivesALapOfTheBlockAndComesBackToItsStart) {
  RunnerOptions o = Play("car_lap", 25, "PELMO_DriveTest");
  ASSERT_EQ(RunApp(o), 0);
  // The lap is steered by timed keys alone, with no correction on the way, so ending within 1.5 of
  // the start shows that the car's handling has not changed. The motorbike is allowed 4.
  ExpectBackAtTheStart(o, "Hatchback", 1.5);
  const Lap lap = Dial(o);
  ASSERT_FALSE(lap.gears.empty());
  EXPECT_EQ(lap.gears.front(), 0);  // reverse (gear 0) at the start, first as soon as it drives
  // A car that stayed in reverse would pass the check above; first gear somewhere in the list
  // shows that it drove forward.
  EXPECT_NE(std::find(lap.gears.begin(), lap.gears.end(), 1), lap.gears.end());
  // The bounds are wide on purpose: they catch a car that hardly moves or runs away, while the
  // position check is the exact one.
  EXPECT_GT(lap.topSpeed, 20);
  EXPECT_LT(lap.topSpeed, 60);
  EXPECT_GT(lap.topRpm, 500);
}

TEST_F(GameBDriveRunTest, TheMotorbikeRidesTheSameLapAndComesBackToItsStart) {
  RunnerOptions o = Play("bike_lap", 28, "PELMO_RideTest");
  ASSERT_EQ(RunApp(o), 0);
  ExpectBackAtTheStart(o, "Motorbike", 4);
  const Lap lap = Dial(o);
  EXPECT_GT(lap.topSpeed, 20);
  EXPECT_GT(lap.topRpm, 500);
}

TEST_F(RunnerTest, ANavigationMeshBuiltInOneRunIsReadBackInTheNextWithTheSameTrace) {
  // Two processes, one cache folder: the first builds the gameplay scene's mesh and keeps it, the
  // second reads it back; the trace cannot tell them apart.
  const std::string cache = Path("cache");
  // Each run has its own data folder, so both are first runs and log the same; sharing it would
  // make the second trace differ for a reason that has nothing to do with the mesh.
  auto run = [&](const std::string& tag) {
    const std::string trace = Path(tag + ".trace");
    const std::string command = "'" + std::string(LAWLESS_EXECUTABLE) +
                                "' --headless --scene PELMO_GamePlay --seconds 1 --data-dir '" + Path(tag + "-data") +
                                "' --cache-dir '" + cache + "' --trace '" + trace + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // EXPECT, since the lambda returns a value and ASSERT would not compile in it. A failed first
    // run then also shows as a missing file in the count below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tag;
    return Read(trace);
  };
  const std::string built = run("built");
  int files = 0;
  // Adds 1 for each ".bin" file, as a bool counts as 0 or 1. Exactly one is expected after the
  // first run, which proves that there is something to read back.
  for (const auto& e : fs::directory_iterator(cache)) files += e.path().extension() == ".bin";
  EXPECT_EQ(files, 1);
  const std::string read = run("read");
  EXPECT_THAT(built, ::testing::HasSubstr("navigation mesh for 'PELMO_GamePlay'"));
  // Equality holds only if the trace does not say whether the mesh was built or read, so keep such
  // a message, or the time it took, out of the log lines that are traced.
  EXPECT_EQ(built, read);
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

// The player's settings across launches, from the committed scripts that scripts/traces.sh runs.
class SettingsRunTest : public GameARunTest {};

TEST_F(SettingsRunTest, ARemappedJumpAndAnInvertedMouseAreStoredAndTheNextLaunchPlaysWithBoth) {
  // Launch 1: the remap and the inversion in the settings screen.
  RunnerOptions first = Play("settings_remap_jump", 7, "ConsentGate");
  ASSERT_EQ(RunApp(first), 0);
  std::vector<std::string> stored;
  for (auto& l : Lines(first.trace)) {
    // Other keys may be stored on the way through the menus; the prefix picks the settings alone.
    if (l["type"] == "store" && l["key"].get<std::string>().starts_with("Settings"))
      stored.push_back(l["key"].get<std::string>() + "=" + l["value"].dump());
    EXPECT_FALSE(IsWarning(l)) << l.dump();
  }
  // The binding names the key that the game asks for, then what answers it: "Space" is now
  // answered by J, and the joystick button beside it has been kept.
  EXPECT_THAT(stored, ::testing::ElementsAre("SettingsKeyBindings=\"Space=J|Joystick Button 0;\"",
                                             "SettingsMouseInvertY=1"));

  // Launch 2 in the same data folder, and the same script from a fresh one.
  auto play = [&](const std::string& tag, const std::string& dataDir) {
    RunnerOptions o = Play("settings_play_remapped", 4.4, "KAVO_GamePlay");
    // Both launches play the same script, so the names given by Play would be the same too; each
    // gets its own trace and dump here.
    o.trace = Path(tag + ".trace");
    o.dump = Path(tag + ".json");
    o.dataDir = dataDir;
    EXPECT_EQ(RunApp(o), 0);
    const auto dump = nlohmann::json::parse(Read(o.dump));
    const nlohmann::json* player = Object(dump["scene"]["objects"], "Player");
    const nlohmann::json* camera = Object(dump["scene"]["objects"], "Main Camera");
    EXPECT_TRUE(player && camera);
    // Height and pitch: position entry 1 and rotation entry 0. A missing object has already failed
    // above, and the 0.0 avoids reading through a null pointer.
    return std::pair{player ? (*player)["position"][1].get<double>() : 0.0,
                     camera ? (*camera)["rotation"][0].get<double>() : 0.0};
  };
  // The first launch's data folder carries the two settings over. The fresh folder is the control:
  // it shows what the same script does without them.
  const auto [remappedHeight, remappedPitch] = play("remapped", first.dataDir);
  const auto [freshHeight, freshPitch] = play("fresh", Path("fresh-data"));
  // The mouse moved up: the default camera looks up (pitch past 360 back to about 350), the
  // inverted one down (about 38 degrees).
  EXPECT_GT(freshPitch, 270);
  EXPECT_GT(remappedPitch, 20);
  EXPECT_LT(remappedPitch, 90);
  // J at 4.0 s: 0.4 s into its jump at the end (about 1.33 up); by default Space jumped at 3.5 s
  // and J does nothing, so the player is on the way down (about 0.59).
  EXPECT_NEAR(remappedHeight, 1.33, 0.05);
  EXPECT_NEAR(freshHeight, 0.59, 0.05);
}

TEST(CommandLine, OnlyAControlModeOrQualityGivenWinsOverTheStoredOne) {
  struct Case {
    std::vector<const char*> args;
    bool control, quality;
  };
  const Case cases[] = {
      {{"lawless"}, false, false},
      {{"lawless", "--control", "simple"}, true, false},  // the default, given: it still wins
      {{"lawless", "--quality", "auto"}, false, true},
      {{"lawless", "--control", "touch", "--quality", "low"}, true, true},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    // The parser's signature asks for char*, as main has it. The arguments here are string
    // literals, which must not be written to.
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    RunnerOptions o;
    // -1 means that there is no exit code yet and the run should go on; a bad argument gives 2.
    ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o), -1);
    // The options cannot tell a default from the same value given by hand, hence the separate
    // flag: "--control simple" has to be told apart from no argument at all.
    EXPECT_EQ(o.controlGiven, c.control) << c.args.size();
    EXPECT_EQ(o.qualityGiven, c.quality) << c.args.size();
  }
}

TEST_F(SettingsRunTest, AStoredTouchModeAppliesAtTheNextLaunchUnlessTheCommandLineSaysOtherwise) {
  RunnerOptions store = Demo("store");
  store.scene = "DownloadGameScene";
  store.seconds = 3;
  // Changes the mode by its button in the settings screen, so the test covers the storing as well
  // as the reading back.
  store.inputText = "at 0.5 click OpenSettings\nat 1.0 click PageControls\nat 1.5 click ControlMode\n"
                    "at 2.0 click CloseSettings\n";
  ASSERT_EQ(RunHeadless(store), 0);
  struct Case {
    const char* name;
    bool given;
    std::string control;
    ControlScheme expected;
  };
  const Case cases[] = {
      {"stored", false, "simple", ControlScheme::Touch},
      {"--control simple", true, "simple", ControlScheme::Simple},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunnerOptions o = Demo(std::string("launch-") + (c.given ? "given" : "stored"));
    o.scene = "DownloadGameScene";
    o.dataDir = store.dataDir;
    o.control = c.control;
    // Both cases have the same control value, "simple"; this flag alone decides whether it or the
    // stored touch mode is used.
    o.controlGiven = c.given;
    AppSession session;
    // The session is opened without running any frames: the scheme has to be settled when Open
    // returns, and -1 again means that it may go on.
    ASSERT_EQ(session.Open(o), -1);
    EXPECT_EQ(session.services().buttons->scheme(), c.expected);
    // Ends the session inside the loop, so that its outputs are finished before the next case
    // opens the same data folder.
    session.Finish(0, 0, "frames");
  }
}

TEST_F(SettingsRunTest, QuitInTheContainerMenuAsksThenFlushesAndEndsTheRunThere) {
  RunnerOptions o = Demo("quit");
  o.scene = "DownloadGameScene";
  o.seconds = 10;
  // Asks twice, by the key and by the button. QuitNo has to close the dialog and let the run go
  // on, or the second "asked" would be missing from the list.
  o.inputText = "at 1.0 key Escape down\nat 1.1 key Escape up\nat 1.5 click QuitNo\nat 2.0 click Quit\nat 2.5 click QuitYes\n";
  ASSERT_EQ(RunHeadless(o), 0);
  std::vector<std::string> seen;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "ui" && l["object"] == "QuitCanvas/QuitDialog")
      seen.push_back(fmt::format("{} {:.1f}", l["shown"].get<bool>() ? "asked" : "closed", l["t"].get<double>()));
    // The run may last 10 s, so an end at 2.5 with the reason "quit" shows that the button ended
    // it. One decimal hides the one frame between the two flushes: 2.517 is printed as 2.5 too.
    if (l["type"] == "flush" || l["type"] == "end")
      seen.push_back(fmt::format("{} {:.1f}", l["type"] == "end" ? l["reason"].get<std::string>() : "flush",
                                 l["t"].get<double>()));
  }
  // The quit button's flush, then the run's own at its end, one frame later.
  EXPECT_THAT(seen, ::testing::ElementsAre("asked 1.0", "closed 1.5", "asked 2.0", "flush 2.5", "flush 2.5",
                                           "quit 2.5"));
}

TEST_F(SettingsRunTest, EscapeInGameplayShowsThePauseDialogAndStartToo) {
  RunnerOptions o = Play("escape_pause", 15, "PELMO_GamePlay");
  ASSERT_EQ(RunApp(o), 0);
  std::vector<std::string> seen;
  for (auto& l : Lines(o.trace)) {
    if (l["type"] == "ui" && l["object"] == "Dialogs/PauseDialog")
      seen.push_back(fmt::format("{} {:.1f}", l["shown"].get<bool>() ? "shown" : "hidden", l["t"].get<double>()));
    // The time scale and the dialog go into one list, so their order within a frame is checked:
    // the game is stopped before the dialog shows and runs again before it is hidden.
    if (l["type"] == "timescale") seen.push_back(fmt::format("timescale {} {:.1f}", l["value"].dump(), l["t"].get<double>()));
  }
  // Nothing at 11 s (the mission text shows); Escape pauses at 13, resumes at 13.5; Start pauses at 14.
  EXPECT_THAT(seen, ::testing::ElementsAre("timescale 0.0 13.0", "shown 13.0", "timescale 1.0 13.5", "hidden 13.5",
                                           "timescale 0.0 14.0", "shown 14.0"));
}

}  // namespace
}  // namespace lw::app

namespace lw::app {
namespace {

TEST(RunnerSafeInset, FourSidesInPixelsInTheOrderLeftBottomRightTop) {
  // Four different values, so that two sides taken in the wrong order cannot pass, with a zero and
  // a fraction among them to show that both are accepted.
  std::vector<std::string> args = {"lawless", "--safe-inset", "80,0,40.5,30"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  RunnerOptions o;
  ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o), -1);
  EXPECT_EQ(o.insetLeft, 80);
  EXPECT_EQ(o.insetBottom, 0);
  EXPECT_EQ(o.insetRight, 40.5);
  EXPECT_EQ(o.insetTop, 30);
}

}  // namespace
}  // namespace lw::app
