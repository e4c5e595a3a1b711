#pragma once
// The watch button of a more-health or more-time offer: asks the advertising service for a
// rewarded advert and, when the advert records its impression, hands the reward to the dialogs'
// manager (RewardedVideoCallBackForHealth or ...ForTime). The offer's own handlers only close it
// and let time run; an advert closed early, or a run without the service, grants nothing.

#include "platform/scene/engine.h"

namespace lw::game_a {

class KAVO_UIManager;

class KavoRewardedOffer final : public Behaviour {
  LW_BEHAVIOUR(KavoRewardedOffer)
 public:
  enum class Reward { Health = 0, Time = 1 };

  Ref<KAVO_UIManager> uiManager;
  int reward = 0;  // a Reward

  void ShowRewardedVideo();
  void Rewarded();

  static void Describe(ClassBuilder<KavoRewardedOffer>& c);
};

}  // namespace lw::game_a
