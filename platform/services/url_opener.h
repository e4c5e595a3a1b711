#pragma once
// Opening an address in the system browser. Only http and https addresses are opened, handed
// to the system opener as one argument without a shell; anything else is logged and ignored.
// Headless runs only report the address (the trace's open_url line).

#include "platform/scene/engine.h"

#include <functional>
#include <string>
#include <string_view>

namespace lw {

// An http or https address with a host and no spaces or control characters.
bool IsOpenableUrl(std::string_view url);

class UrlOpener final : public Subsystem {
 public:
  UrlOpener(Engine& engine, bool launch) : engine_(engine), launch_(launch) {}

  // True when the address was accepted (and, when launching, handed to the opener).
  bool Open(std::string_view url);

  std::function<void(const std::string& url)> onOpen;

 private:
  Engine& engine_;
  bool launch_;
};

// Opens through the engine's opener; without one the address is only logged.
bool OpenUrl(Engine& engine, std::string_view url);

}  // namespace lw
