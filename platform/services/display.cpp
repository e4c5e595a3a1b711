/*
 * Checks the player's window wishes, replaces what is out of range and stores the result under a
 * new revision number.
 */
#include "platform/services/display.h"

#include <algorithm>

namespace lw {

bool DisplayOptions::IsQuality(std::string_view quality) {
  return quality == "auto" || quality == "low" || quality == "medium" || quality == "high";
}

void DisplayOptions::Set(DisplayWishes wishes) {
  if (!IsQuality(wishes.quality)) {
    engine_.log().Warn("display: unknown quality '{}'; kept '{}'", ClipText(wishes.quality), wishes_.quality);
    wishes.quality = wishes_.quality;
  }
  if (wishes.frameCap < 0 || wishes.frameCap > kMaxFrameCap) {
    // A cap of -5 becomes 0, which means no cap, and 5000 becomes 1000.
    const int clamped = std::clamp(wishes.frameCap, 0, kMaxFrameCap);
    engine_.log().Warn("display: frame-rate cap {} is outside 0..{}; using {}", wishes.frameCap, kMaxFrameCap,
                       clamped);
    wishes.frameCap = clamped;
  }
  wishes_ = std::move(wishes);
  // Counts even when the wishes equal the old ones.
  ++revision_;
}

}  // namespace lw
