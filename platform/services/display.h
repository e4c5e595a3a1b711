#pragma once
// The player's wishes for the window: drawing quality, full screen and a frame-rate cap. The
// settings write them here; the window backend reads them at start and whenever `revision()`
// moves, and applies them. Headless runs keep them and draw nothing.

#include "platform/scene/engine.h"

#include <string>
#include <string_view>

namespace lw {

struct DisplayWishes {
  std::string quality = "auto";  // low | medium | high | auto
  bool fullScreen = false;
  int frameCap = 0;  // frames a second; 0: no cap beyond the games' own wish
};

class DisplayOptions final : public Subsystem {
 public:
  static constexpr int kMaxFrameCap = 1000;

  explicit DisplayOptions(Engine& engine) : engine_(engine) {}

  // An unknown quality keeps the last one and a cap outside [0, kMaxFrameCap] is clamped, each
  // with a warning.
  void Set(DisplayWishes wishes);
  const DisplayWishes& wishes() const { return wishes_; }
  // Moves on every Set, so the window knows when to apply them again.
  int revision() const { return revision_; }

  static bool IsQuality(std::string_view quality);

 private:
  Engine& engine_;
  DisplayWishes wishes_{};
  int revision_ = 0;
};

inline DisplayOptions* DisplayOf(Engine& engine) {
  return engine.GetSubsystem<DisplayOptions>();
}

}  // namespace lw
