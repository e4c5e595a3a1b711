/*
 * Measures the time between leaving the app and coming back. A pause stores the current time, and
 * the next resume compares it with now: an elapsed count of exactly one whole day lengthens the
 * stored streak and opens the dialog, while other counts set the streak to 0. The streak then
 * picks which day button becomes clickable, and claiming adds cash to the stored purse.
 */
#include "game_b/flow/daily_bonus.h"

#include "platform/services/clock.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

namespace lw::game_b {

namespace {
LocalTime Now(Engine& e) {
  if (WallClock* c = WallClockOf(e)) return c->Now();
  return WallClock::System()->Now();
}
}  // namespace

void PELMO_DailyBonus::OnAppPause(bool paused) {
  if (!paused) {
    CheckDailyBonus();
    return;
  }
  // Kept with its UTC offset, so a trip across zones or a clock change still counts whole days.
  if (Settings* store = SettingsOf(engine())) store->SetString(keys::kLastPlayedDate, FormatIso(Now(engine())));
}

void PELMO_DailyBonus::CheckDailyBonus() {
  Settings* store = SettingsOf(engine());
  if (!store) return;
  const LocalTime now = Now(engine());
  // With no date stored yet, now is stored, so the count below comes out as 0 days.
  if (store->GetString(keys::kLastPlayedDate).empty()) store->SetString(keys::kLastPlayedDate, FormatIso(now));
  const std::string stored = store->GetString(keys::kLastPlayedDate);
  // A text without an offset is read as local time here and now.
  std::optional<LocalTime> last = ParseIso(stored, now.offsetMinutes);
  if (!last) {
    log().Warn("daily bonus: the stored date '{}' cannot be read; no bonus this time", stored);
    return;
  }
  // 30 hours is 108000 seconds and gives 1; 48 hours gives 2, which misses the bonus.
  const int64_t days = (now.utcSeconds - last->utcSeconds) / 86400;  // truncated toward zero
  int streak = 0;
  if (days == 1) {
    if (bonusDialog) bonusDialog->SetActive(true);
    store->SetString(keys::kLastPlayedDate, FormatIso(now));
    // A negative stored streak restarts at 1, and one at INT32_MAX stays there instead of
    // overflowing.
    const int before = store->GetInt(keys::kContinousDays);
    streak = before < 0 ? 1 : (before == INT32_MAX ? before : before + 1);
  }
  store->SetInt(keys::kContinousDays, streak);
  const int n = static_cast<int>(days7Reward.size());
  if (n == 0) return;  // no day buttons: nothing to make clickable
  // Streaks past the last button keep using it: with seven buttons a streak of 9 picks index 6.
  Button* b = days7Reward[static_cast<size_t>(streak < n ? streak : n - 1)].get();
  if (b) b->interactable = true;
}

void PELMO_DailyBonus::GiveReward(int reward) {
  Settings* store = SettingsOf(engine());
  if (store) {
    store->AddInt(keys::kCashReward, reward);
    store->Flush();
  }
  if (claimedDialog) claimedDialog->SetActive(true);
  if (claimedTxt) claimedTxt->text = "You have claimed daily cash reward of " + std::to_string(reward);
}

void PELMO_DailyBonus::CloseClaimedDialog() {
  if (bonusDialog) bonusDialog->SetActive(false);
  if (claimedDialog) claimedDialog->SetActive(false);
}

void PELMO_DailyBonus::Describe(ClassBuilder<PELMO_DailyBonus>& c) {
  c.Field("days7Reward", &PELMO_DailyBonus::days7Reward);
  c.Op("GiveReward", &PELMO_DailyBonus::GiveReward).Op("CloseClaimedDialog", &PELMO_DailyBonus::CloseClaimedDialog);
}

}  // namespace lw::game_b
