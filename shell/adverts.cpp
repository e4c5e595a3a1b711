/*
 * Ties scene events to the advertising service: timed breaks, a big banner that follows its
 * object's enabled state, and a reward added to the stored cash. Each hook looks the service up
 * when it needs it and makes no request when there is none. AdBreak spreads a break over two
 * calls: ShowAd stops time and ShowInterstitial starts it again.
 */
#include "shell/adverts.h"

#include "platform/packages/ads.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

namespace lw::shell {

void AdBreak::OnEnable() {
  // The first delay is a full period too, so nothing shows on enabling; the first break comes 63 s
  // later.
  if (InvokeHere) ScheduleRepeating("ShowAd", kPeriod, kPeriod);
}

// The schedule goes with the enabled state, so enabling again does not double the breaks.
void AdBreak::OnDisable() { CancelScheduled("ShowAd"); }

void AdBreak::ShowAd() {
  if (AdPanel) AdPanel->SetActive(true);
  engine().time().SetTimeScale(0);
}

void AdBreak::ShowInterstitial() {
  if (AdService* ads = AdsOf(engine())) ads->ShowInterstitial();
  // Outside the service check, so the panel goes and time runs again even without adverts;
  // otherwise the game would stay at scale 0.
  if (AdPanel) AdPanel->SetActive(false);
  engine().time().SetTimeScale(1);
}

void AdBreak::Describe(ClassBuilder<AdBreak>& c) {
  c.Field("AdPanel", &AdBreak::AdPanel).Field("InvokeHere", &AdBreak::InvokeHere);
  c.Op("ShowAd", &AdBreak::ShowAd).Op("ShowInterstitial", &AdBreak::ShowInterstitial);
}

void AdmobRewardedVideo::ShowRewardedVideo() {
  log().Error("Rewarded");
  if (AdService* ads = AdsOf(engine()))
    ads->ShowRewarded(*this, [](Behaviour& b) { static_cast<AdmobRewardedVideo&>(b).RewardAfterAd(); });
}

void AdmobRewardedVideo::RewardAfterAd() {
  if (Index != 0) return;
  Settings* store = SettingsOf(engine());
  if (!store) return;
  int cash = store->AddInt(keys::kCash, kReward);
  if (coinsText) coinsText->text = std::to_string(cash);
}

void AdmobRewardedVideo::Describe(ClassBuilder<AdmobRewardedVideo>& c) {
  c.Field("Index", &AdmobRewardedVideo::Index).Field("coinsText", &AdmobRewardedVideo::coinsText);
  c.Op("ShowRewardedVideo", &AdmobRewardedVideo::ShowRewardedVideo).Op("RewardAfterAd", &AdmobRewardedVideo::RewardAfterAd);
}

void BigBanner1::OnEnable() {
  if (AdService* ads = AdsOf(engine())) ads->ShowBigBanner();
}

void BigBanner1::OnDisable() {
  if (AdService* ads = AdsOf(engine())) ads->HideBigBanner();
}

void skipvideo::SkipAd() {
  // The one hook that asked without looking; a missing service does nothing here too.
  if (AdService* ads = AdsOf(engine())) ads->ShowInterstitial();
}

}  // namespace lw::shell
