// Which addresses may reach the system's opener, and how it is started.

#include "platform/services/url_opener.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lw {
namespace {

TEST(UrlOpener, OnlyPlainHttpAndHttpsAddressesAreOpenable) {
  struct Case {
    const char* name;
    std::string url;
    bool openable;
  };
  // The list is stricter than the address syntax: quotes and semicolons can occur in a legal
  // address and are refused all the same. Anyone widening the accepted characters has to change
  // rows here.
  const std::vector<Case> cases = {
      {"https page", "https://lawless.example/privacy", true},
      {"http with port, query and fragment", "http://lawless.example:8080/a?b=c&d=e#f", true},
      {"no scheme", "lawless.example", false},
      {"file", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"scheme only", "https://", false},
      {"no host", "https:///path", false},
      {"space", "https://lawless.example/a b", false},
      {"double quote", "https://lawless.example/\"", false},
      {"single quote", "https://lawless.example/'$(id)'", false},
      {"backquote", "https://lawless.example/`id`", false},
      {"semicolon", "https://lawless.example/;reboot", false},
      {"newline", "https://lawless.example/\nrm", false},
      {"not ASCII", "https://lawless.example/\xc3\xa9", false},
      {"too long", "https://lawless.example/" + std::string(3000, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.name;
}

TEST(UrlOpener, ReportingOnlyNeverStartsAProgramAndRefusalsAreLogged) {
  test::TestWorld w;
  // With false nothing is launched, yet an accepted address still returns true and reaches onOpen.
  // The path names no program, so an attempt to launch it would not go unnoticed.
  auto& opener = w.engine().AddSubsystem(std::make_unique<UrlOpener>(w.engine(), false, "/no/such/opener"));
  std::vector<std::string> opened;
  opener.onOpen = [&](const std::string& url) { opened.push_back(url); };
  EXPECT_TRUE(OpenUrl(w.engine(), "https://lawless.example/terms"));
  EXPECT_FALSE(OpenUrl(w.engine(), "https://lawless.example/;x"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://lawless.example/terms"});
  EXPECT_EQ(opener.running(), 0u);
  EXPECT_TRUE(w.HasLog("only http and https addresses are opened", LogLevel::Warn));
}

TEST(UrlOpener, LaunchingHandsTheAddressAsOneArgumentAndReapsTheOpener) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("lawless-opener-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path program = dir / "opener", record = dir / "args.txt";
  // The script writes the argument count and first argument to a side file and then renames it, so
  // the loop below cannot see a half-written record. The temporary stream closes at the end of
  // this statement, which matters because Linux may refuse to run a file that is still open for
  // writing.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << ".part' && mv '"
                         << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);

  test::TestWorld w;
  auto& opener = w.engine().AddSubsystem(std::make_unique<UrlOpener>(w.engine(), true, program.string()));
  const std::string url = "https://lawless.example/a?b=1&c=$(id)|x>y";
  ASSERT_TRUE(opener.Open(url));
  EXPECT_EQ(opener.running(), 1u);
  // Waits up to 200 * 20 ms, about 4 seconds, for both the record and the reaping, as the script
  // may finish well before a frame end collects it.
  for (int i = 0; i < 200 && (!fs::exists(record) || opener.running() > 0); ++i) {
    ::usleep(20000);
    w.step(1);  // frame ends reap a finished opener
  }
  std::ifstream in(record);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "1|" + url);  // one argument, no shell expansion of $(...), | or >
  EXPECT_EQ(opener.running(), 0u);

  auto& missing = w.engine().AddSubsystem(std::make_unique<UrlOpener>(w.engine(), true, "/no/such/opener"));
  // Open itself reports that the program could not be started, so no frame has to run before the
  // warning is there.
  EXPECT_FALSE(missing.Open(url));
  EXPECT_TRUE(w.HasLog("could not start the system browser", LogLevel::Warn));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lw
