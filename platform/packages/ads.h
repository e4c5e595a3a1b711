#pragma once
// The advertising stand-in: one shared service that may be missing from a run (behaviours
// test for it). Banners are UI strips; interstitial and rewarded adverts are full-screen
// house adverts of the app's own: a panel with a picture and a text, with a close control
// after 3 s of real time. A rewarded advert records an impression when watched to its end
// and then calls its callback, through a weak handle: a callback whose object is gone is
// dropped with a warning. A shown banner reserves its strip at the bottom of the screen: the
// other canvases lay out above it (see UiSystem::SafeArea), so no control is ever under it. In headless runs a script watches (waits) or closes ("click
// CloseAd") like a player.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <functional>
#include <string>

namespace lw {

class AdService final : public Subsystem {
 public:
  static constexpr double kCloseAfter = 3.0;      // real seconds before the close control shows
  static constexpr double kRewardedLength = 5.0;  // real seconds a rewarded advert runs

  explicit AdService(Engine& engine) : engine_(engine) {}

  void ShowBanner();
  void ShowBigBanner();
  void HideBigBanner();
  void ShowInterstitial();
  // `onImpression` runs when the advert has been watched to its end, if `target` still exists.
  void ShowRewarded(Behaviour& target, std::function<void(Behaviour&)> onImpression);
  // The close control (a player's tap, or a script's click on "CloseAd").
  void CloseAdvert();

  bool bannerShown() const { return bannerShown_; }
  bool bigBannerShown() const { return bigBannerShown_; }
  bool advertShown() const { return advertShown_; }

  // The trace listens: "banner", "big_banner", "hide_big_banner", "interstitial", "rewarded", "impression".
  std::function<void(const char* request)> onRequest;

  void EndFrame() override;

 private:
  void Report(const char* request);
  // Fits the banner to the screen's width and reserves its strip, so that canvases lay out
  // above it (the screen may have changed size since the last frame).
  void ReserveBanner();
  void EnsureOverlay();
  GameObject& BuildOverlay(Scene& app);
  void OpenAdvert(bool rewarded);

  Engine& engine_;
  Ref<GameObject> overlay_;  // the persistent canvas of banners and adverts
  Ref<GameObject> banner_, bigBanner_, advert_, closeButton_;
  Ref<Text> advertText_;
  bool bannerShown_ = false, bigBannerShown_ = false, advertShown_ = false;
  bool rewarded_ = false, impressionDone_ = false;
  double openedAt_ = 0;
  int shownCount_ = 0;
  Ref<Behaviour> rewardTarget_;
  std::string rewardTargetName_;
  std::function<void(Behaviour&)> onImpression_;
};

inline AdService* AdsOf(Engine& engine) { return engine.GetSubsystem<AdService>(); }

}  // namespace lw
