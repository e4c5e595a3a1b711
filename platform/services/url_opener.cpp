/*
 * Hands web addresses to an external program and collects its exit status later. An address must
 * pass the check before the callback hears of it or a process starts. Each started pid joins a
 * list that is polled without blocking at frame ends and on destruction.
 */
#include "platform/services/url_opener.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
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
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return false;  // spaces, controls and anything not ASCII
    if (c == '"' || c == '\'' || c == '`' || c == ';') return false;
  }
  return true;
}

UrlOpener::~UrlOpener() { Reap(); }

bool UrlOpener::Open(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    engine_.log().Warn("not opening '{}': only http and https addresses are opened", url);
    return false;
  }
  std::string u(url);
  // Runs before the launch, so the callback hears of an address even if the spawn then fails.
  if (onOpen) onOpen(u);
  if (!launch_) return true;

  // The opener gets /dev/null for its standard streams (it must not read the game's input or
  // write into its console) and a session of its own, so stopping the game leaves the browser.
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // Both pointers need null-terminated, writable text that lives through the spawn; `u` is a copy
  // because a string_view promises no terminator.
  std::vector<char*> argv{opener_.data(), u.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, opener_.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    engine_.log().Warn("could not start the system browser ({}) for {}", opener_, u);
    return false;
  }
  children_.push_back(pid);
  return true;
}

void UrlOpener::Reap() {
  // waitpid gives 0 while the child runs, which keeps it listed; its pid once reaped, or -1 on
  // error, drops it.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                  children_.end());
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
