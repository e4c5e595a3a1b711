#include "platform/services/url_opener.h"

#include <spawn.h>
#include <vector>
#include <sys/wait.h>

extern char** environ;

namespace lw {

bool IsOpenableUrl(std::string_view url) {
  std::string_view rest;
  if (url.substr(0, 7) == "http://")
    rest = url.substr(7);
  else if (url.substr(0, 8) == "https://")
    rest = url.substr(8);
  else
    return false;
  if (rest.empty() || rest.front() == '/' || url.size() > 2048) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool UrlOpener::Open(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    engine_.log().Warn("not opening '{}': only http and https addresses are opened", url);
    return false;
  }
  std::string u(url);
  if (onOpen) onOpen(u);
  if (!launch_) return true;
  // posix_spawnp: the address is one argument; no shell ever sees it.
  pid_t pid = 0;
  char opener[] = "xdg-open";
  std::vector<char*> argv{opener, u.data(), nullptr};
  if (int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ); rc != 0) {
    engine_.log().Warn("could not start the system browser for {}", u);
    return false;
  }
  // Do not wait for the browser; reap the opener without blocking.
  waitpid(pid, nullptr, WNOHANG);
  return true;
}

bool OpenUrl(Engine& engine, std::string_view url) {
  if (UrlOpener* o = engine.GetSubsystem<UrlOpener>()) return o->Open(url);
  if (!IsOpenableUrl(url)) {
    engine.log().Warn("not opening '{}': only http and https addresses are opened", url);
    return false;
  }
  engine.log().Info("would open {}", url);
  return true;
}

}  // namespace lw
