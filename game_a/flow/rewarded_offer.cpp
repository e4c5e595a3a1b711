/*
 * Connects an offer's watch button to the advertising service and passes the earned reward to the
 * dialogs' manager. The reward is chosen by the `reward` number only when the callback arrives,
 * not when the advert is requested.
 */
#include "game_a/flow/rewarded_offer.h"

#include "game_a/flow/ui_manager.h"
#include "platform/packages/ads.h"

namespace lw::game_a {

void KavoRewardedOffer::ShowRewardedVideo() {
  AdService* ads = AdsOf(engine());
  if (!ads) {
    log().Info("KavoRewardedOffer: no advertising service; no reward");
    return;
  }
  // The service hands the behaviour back as a plain Behaviour; the cast holds because `*this` is
  // what was passed in.
  ads->ShowRewarded(*this, [](Behaviour& b) { static_cast<KavoRewardedOffer&>(b).Rewarded(); });
}

void KavoRewardedOffer::Rewarded() {
  if (!uiManager) {
    log().Warn("KavoRewardedOffer: {} has no dialogs' manager to reward", gameObject().Path());
    return;
  }
  switch (reward) {
    case static_cast<int>(Reward::Health):
      uiManager->RewardedVideoCallBackForHealth();
      return;
    case static_cast<int>(Reward::Time):
      uiManager->RewardedVideoCallBackForTime();
      return;
    default:
      // Any other number set in the scene grants nothing and is logged.
      log().Warn("KavoRewardedOffer: unknown reward {} (0 health, 1 time)", reward);
  }
}

void KavoRewardedOffer::Describe(ClassBuilder<KavoRewardedOffer>& c) {
  c.Field("reward", &KavoRewardedOffer::reward);
  c.Op("ShowRewardedVideo", &KavoRewardedOffer::ShowRewardedVideo).Op("Rewarded", &KavoRewardedOffer::Rewarded);
}

}  // namespace lw::game_a
