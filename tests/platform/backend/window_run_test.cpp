// The windowed run under a virtual X server: a screenshot run writes a PNG of the asked size
// that shows something, and an input script drives the window like a headless run, to the same
// trace and scene. Skipped where xvfb-run is not installed.

#include "app/runner.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lw::app {
namespace {

namespace fs = std::filesystem;

bool HaveXvfbRun() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    if (!dir.empty() && fs::exists(fs::path(dir) / "xvfb-run", ec)) return true;
  }
  return false;
}

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
    dir = fs::temp_directory_path() / ("lawless_window_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // Runs the app under xvfb-run; returns its exit status. Under the sanitizers the window's
  // system libraries (D-Bus, the GL driver) keep allocations past exit; our own leaks are
  // the headless tests' to find, so the child runs without the leak check.
  int Run(const std::string& args) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string env = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' ";
    const std::string cmd = env + "xvfb-run -a -s '-screen 0 800x600x24' '" +
                            std::string(LAWLESS_EXECUTABLE) + "' --data-dir '" + (dir / "data").string() +
                            "' --cache-dir '" + (dir / "cache").string() + "' " + args + " > '" + (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // The same app headless, in the same kind of data folder.
  int RunAppHeadless(const std::string& args) {
    const std::string cmd = "'" + std::string(LAWLESS_EXECUTABLE) + "' --headless --data-dir '" +
                            (dir / "headless-data").string() + "' --cache-dir '" + (dir / "cache").string() + "' " + args + " > '" +
                            (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Output() const { return Read(dir / "out.txt"); }
  fs::path dir;
};

TEST_F(WindowRunTest, AScreenshotRunWritesAPngOfTheWindowSizeThatIsNotOneColour) {
  const fs::path png = dir / "shot.png";
  ASSERT_EQ(Run("--scene UiDemo --width 320 --height 200 --seconds 0.25 --screenshot '" + png.string() + "'"),
            0)
      << Output();
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr) << "not a readable PNG";
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  int differing = 0;
  for (int i = 1; i < w * h; ++i)
    if (pixels[i * 3] != pixels[0] || pixels[i * 3 + 1] != pixels[1] || pixels[i * 3 + 2] != pixels[2])
      ++differing;
  stbi_image_free(pixels);
  // The scene's panel, title and button cover a good part of the picture.
  EXPECT_GT(differing, w * h / 10);
}

TEST_F(WindowRunTest, AnInputScriptDrivesTheWindowAndTheTraceRecordsIt) {
  {
    std::ofstream script(dir / "script.txt");
    script << "at 0.1 click OpenSettings\nat 0.2 quit\n";
  }
  const fs::path trace = dir / "trace.jsonl";
  ASSERT_EQ(
      Run("--scene UiDemo --width 320 --height 200 --seconds 5 --screenshot '" + (dir / "s.png").string() +
          "' --input '" + (dir / "script.txt").string() + "' --trace '" + trace.string() + "'"),
      0)
      << Output();
  std::ifstream in(trace);
  std::string line, all;
  while (std::getline(in, line)) all += line + "\n";
  EXPECT_NE(all.find("\"type\":\"click\",\"object\":\"Canvas/Home/OpenSettings\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"type\":\"end\",\"reason\":\"quit\""), std::string::npos) << all;
}

// The X server's pointer rests in the middle of the window; were it fed to Input, the script's
// first drag would turn the follow camera from there in the window, but not headless (where a
// first position moves nothing). The window adds only its own log lines to the trace.
TEST_F(WindowRunTest, AScriptedWindowRunPlaysLikeTheHeadlessRunToTheSameTraceAndScene) {
  {
    std::ofstream script(dir / "look.txt");
    script << "at 1.0 pointer 900 500 drag\nat 1.5 pointer 960 500 drag\n";
  }
  const std::string args = "--scene PELMO_GamePlay --seconds 2 --input '" + (dir / "look.txt").string() + "'";
  auto run = [&](const std::string& mode) {
    const std::string out = " --trace '" + (dir / (mode + ".trace")).string() + "' --dump '" +
                            (dir / (mode + ".dump")).string() + "'";
    return mode == "window" ? Run(args + out + " --screenshot '" + (dir / "s.png").string() + "'")
                            : RunAppHeadless(args + out);
  };
  ASSERT_EQ(run("window"), 0) << Output();
  ASSERT_EQ(run("headless"), 0) << Output();
  const std::string dump = Read(dir / "headless.dump");
  ASSERT_NE(dump.find("PELMO_PlayerCamera"), std::string::npos);
  EXPECT_TRUE(Read(dir / "window.dump") == dump) << "the scenes differ at the end";
  std::string windowTrace;
  std::istringstream lines(Read(dir / "window.trace"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"type\":\"log\",\"level\":\"info\",\"text\":\"window: ") == std::string::npos)
      windowTrace += line + "\n";
  EXPECT_EQ(windowTrace, Read(dir / "headless.trace"));
}

TEST_F(WindowRunTest, APrivacyLinkClickedInTheWindowStartsTheSystemOpenerWithTheAddressAlone) {
  // A stand-in opener on PATH records its arguments and where its standard streams lead.
  const fs::path bin = dir / "bin", record = dir / "opened.txt";
  fs::create_directories(bin);
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nin0=$(readlink /proc/$$/fd/0)\nout1=$(readlink /proc/$$/fd/1)\n"
           << "printf '%s|%s\\n%s\\n%s\\n' \"$#\" \"$1\" \"$in0\" \"$out1\" > '" << record.string() << ".part' && mv '"
           << record.string() << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  {
    std::ofstream script(dir / "script.txt");
    script << "at 0.1 click openPrivacyPolicy\nat 0.3 quit\n";
  }
  const char* path = std::getenv("PATH");
  ASSERT_EQ(::setenv("PATH", (bin.string() + ":" + (path ? path : "")).c_str(), 1), 0);
  const int status = Run("--width 320 --height 200 --seconds 5 --screenshot '" + (dir / "s.png").string() +
                         "' --input '" + (dir / "script.txt").string() + "'");
  ::setenv("PATH", path ? path : "", 1);
  ASSERT_EQ(status, 0) << Output();
  // The opener is not waited for: give it a moment to write.
  for (int i = 0; i < 100 && !fs::exists(record); ++i) ::usleep(50000);
  std::ifstream in(record);
  std::string args, in0, out1;
  std::getline(in, args);
  std::getline(in, in0);
  std::getline(in, out1);
  EXPECT_EQ(args, "1|https://lawless.example/privacy");
  EXPECT_EQ(in0, "/dev/null");
  EXPECT_EQ(out1, "/dev/null");
}

// The low tier draws the 3D pass smaller and stretches it over the screen: the picture must be
// the same view, only softer. A camera viewport left unscaled shows a cropped, zoomed view
// instead (a mean difference near 50 here against about 5).
TEST_F(WindowRunTest, TheLowQualityPictureIsTheHighOneSofterNotCroppedOrShifted) {
  std::vector<unsigned char> pictures[2];
  const char* levels[] = {"low", "high"};
  for (int k = 0; k < 2; ++k) {
    const fs::path png = dir / (std::string(levels[k]) + ".png");
    ASSERT_EQ(Run("--scene RenderTest --width 320 --height 200 --seconds 0.5 --quality " +
                  std::string(levels[k]) + " --screenshot '" + png.string() + "'"),
              0)
        << Output();
    EXPECT_NE(Output().find("quality " + std::string(levels[k])), std::string::npos) << Output();
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr) << "not a readable PNG";
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    pictures[k].assign(pixels, pixels + w * h * 3);
    stbi_image_free(pixels);
  }
  EXPECT_NE(Output().find("3D at 100%"), std::string::npos) << Output();
  double sum = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) sum += std::abs(pictures[0][i] - pictures[1][i]);
  EXPECT_LT(sum / static_cast<double>(pictures[0].size()), 15.0);
  // The sky reaches the top of the screen in both: the stretched picture covers it all.
  for (const auto& p : pictures) EXPECT_GT(p[160 * 3 + 2], 150) << "top row blue";
}

TEST(WindowOptionsTest, AScreenshotCannotBeTakenHeadless) {
  RunnerOptions o;
  o.headless = true;
  o.screenshot = "never.png";
  o.consoleLog = false;
  EXPECT_EQ(RunHeadless(o), 2);
}

}  // namespace
}  // namespace lw::app
