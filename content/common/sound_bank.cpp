#include "content/common/sound_bank.h"

namespace lw::content {

const SoundBank& Sounds() {
  static const SoundBank bank;
  return bank;
}

}  // namespace lw::content
