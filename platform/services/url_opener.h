#pragma once
// Opening an address in the system browser. Only http and https addresses of plain printable
// ASCII are opened (no spaces, quotes, backquotes or semicolons, so no opener script that
// splices it into a command line can be tricked), handed to the system opener as one argument
// of an argument vector, never through a shell; anything else is logged and ignored. The window
// run launches the opener; headless runs only report the address (the trace's open_url line).

#include "platform/scene/engine.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lw {

bool IsOpenableUrl(std::string_view url);

class UrlOpener final : public Subsystem {
 public:
  // `opener` is the program handed the address (found on PATH when it has no slash).
  UrlOpener(Engine& engine, bool launch, std::string opener = "xdg-open")
      : engine_(engine), launch_(launch), opener_(std::move(opener)) {}
  ~UrlOpener() override;

  // True when the address was accepted (and, when launching, the opener started).
  bool Open(std::string_view url);

  std::function<void(const std::string& url)> onOpen;

  // Openers still running (started, not yet reaped).
  size_t running() const { return children_.size(); }

  void EndFrame() override { Reap(); }

 private:
  void Reap();

  Engine& engine_;
  bool launch_;
  std::string opener_;
  // The opener is never waited for; finished ones are reaped without blocking at frame ends.
  std::vector<pid_t> children_;
};

// Opens through the engine's opener; without one the address is only logged.
bool OpenUrl(Engine& engine, std::string_view url);

}  // namespace lw
