#include "content/game_b/win_reward.h"

#include "content/common/ui_kit.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lw::content {

namespace {
int StoredCash(Engine& e) {
  const Settings* store = SettingsOf(e);
  return store ? store->GetInt(keys::kCashReward) : 0;
}
}  // namespace

void WinReward::OnStart() { startTotal_ = StoredCash(engine()); }

std::string WinReward::Caption(int earned, int startTotal, double shown) {
  const double f = std::isfinite(shown) ? std::clamp(shown, 0.0, 1.0) : 1.0;
  const auto part = [f](int v) { return static_cast<long long>(std::llround(static_cast<double>(v) * f)); };
  return fmt::format("+{} CASH    TOTAL {}", part(earned), startTotal + part(earned));
}

void WinReward::OnFrame() {
  const GameObject* d = dialog.get();
  Text* t = text.get();
  if (!d || !t) return;
  if (!d->activeInHierarchy()) {
    shownAt_ = -1;
    return;
  }
  const double now = time().realTime();
  if (shownAt_ < 0) {
    shownAt_ = now;
    finalTotal_ = StoredCash(engine());  // the win has been paid by now
  }
  // Cash spent in the level counts as nothing earned rather than a negative reward.
  const int earned = std::max(0, finalTotal_ - startTotal_);
  const int base = finalTotal_ - earned;
  // In ten steps: the count reads as one, without a new text every frame.
  const double share = std::floor((now - shownAt_) / kCountTime * kSteps + 1e-9) / kSteps;
  std::string caption = Caption(earned, base, share);
  if (caption != t->text) t->text = std::move(caption);
}

WinReward& AddWinReward(Scene& s, GameObject& holder, GameObject& dialog, GameObject& panel) {
  WinReward& r = holder.AddComponent<WinReward>();
  r.dialog = &dialog;
  r.text = &MakeLabel(s, panel, "Reward", "", {0.5, 1}, {0, -118}, {600, 44}, 28, palette::kGold);
  return r;
}

}  // namespace lw::content
