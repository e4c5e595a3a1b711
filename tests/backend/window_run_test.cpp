// The windowed run under a virtual X server: a screenshot run writes a PNG of the asked size
// that shows something, and an input script drives the window like a headless run. Skipped
// where xvfb-run is not installed.

#include "app/runner.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
                            "' " + args + " > '" + (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Output() const {
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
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

TEST(WindowOptionsTest, AScreenshotCannotBeTakenHeadless) {
  RunnerOptions o;
  o.headless = true;
  o.screenshot = "never.png";
  o.consoleLog = false;
  EXPECT_EQ(RunHeadless(o), 2);
}

}  // namespace
}  // namespace lw::app
