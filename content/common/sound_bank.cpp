#include "content/common/sound_bank.h"

namespace lw::content {

const SoundBank& Sounds() {
  // Makes nothing itself: the clips come as the scenes ask for them.
  static const SoundBank bank;
  return bank;
}

}  // namespace lw::content
