#pragma once
// Scene hooks that ask the advertising service for adverts.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw::shell {

// Timed advert breaks: every 63 s of game time the panel comes up and the game stands
// still until the panel's button is pressed.
class AdBreak final : public Behaviour {
  LW_BEHAVIOUR(AdBreak)
 public:
  static constexpr double kPeriod = 63.0;
  Ref<GameObject> AdPanel;
  bool InvokeHere = false;

  void OnEnable() override;
  void OnDisable() override;
  void ShowAd();
  void ShowInterstitial();
  static void Describe(ClassBuilder<AdBreak>& c);
};

class AdmobRewardedVideo final : public Behaviour {
  LW_BEHAVIOUR(AdmobRewardedVideo)
 public:
  static constexpr int kReward = 1000;
  int Index = 0;  // 0 grants the reward; any other value grants nothing
  Ref<Text> coinsText;

  void ShowRewardedVideo();
  void RewardAfterAd();
  static void Describe(ClassBuilder<AdmobRewardedVideo>& c);
};

class BigBanner1 final : public Behaviour {
  LW_BEHAVIOUR(BigBanner1)
 public:
  void OnEnable() override;
  void OnDisable() override;
};

class skipvideo final : public Behaviour {
  LW_BEHAVIOUR(skipvideo)
 public:
  void SkipAd();
  static void Describe(ClassBuilder<skipvideo>& c) { c.Op("SkipAd", &skipvideo::SkipAd); }
};

}  // namespace lw::shell
