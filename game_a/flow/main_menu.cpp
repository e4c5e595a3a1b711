/*
 * Plays the menu's click sounds, opens the two store links, and turns one press of play into a
 * loading bar followed by the load of the game scene. The wait runs in a coroutine, so the menu
 * keeps drawing meanwhile, and `loading_`, which nothing here clears, keeps it to one load per
 * menu object.
 */
#include "game_a/flow/main_menu.h"

#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/url_opener.h"

namespace lw::game_a {

void KAVO_MainMenu::OnStart() {
  audio_ = GetComponent<AudioSource>();
  if (AnalyticsService* a = AnalyticsOf(engine())) a->ProgressionStarted("KAVO_Main Menu");
  engine().SetScreenNeverSleeps(true);
}

void KAVO_MainMenu::PlayButtonSound() {
  if (audio_) audio_->Play();
}

void KAVO_MainMenu::PlayButton() {
  if (loading_) {
    log().Info("KAVO_MainMenu: PlayButton ignored; the game is already loading");
    return;
  }
  // Set before the coroutine starts, so a second press while the bar fills cannot start a second
  // load.
  loading_ = true;
  if (AdService* ads = AdsOf(engine())) ads->ShowBanner();
  if (audio_ && startBtnSound) audio_->PlayOneShot(startBtnSound);
  StartRoutine(Loading());
}

// The bar follows elapsed frame time, not the progress of a load: after 1.5 of its 3 s the slider
// stands at 0.5. The scene is requested only after the bar is gone and the real-time hold has
// passed.
Routine KAVO_MainMenu::Loading() {
  if (loadingSlider) loadingSlider->value = 0;
  if (LoadingDailog) LoadingDailog->SetActive(true);
  double elapsed = 0;
  while (elapsed < kBarSeconds) {
    co_await WaitFrame{};
    elapsed += time().frameTime();
    if (loadingSlider) loadingSlider->value = elapsed / kBarSeconds;
  }
  if (loadingSlider) loadingSlider->value = 0;
  if (LoadingDailog) LoadingDailog->SetActive(false);
  co_await WaitRealSeconds{kHoldSeconds};
  if (SceneLoader* loader = SceneLoaderOf(engine()))
    loader->LoadScene("KAVO_GamePlay");
  else
    log().Error("KAVO_MainMenu: no scene loader; \"KAVO_GamePlay\" is not loaded");
}

void KAVO_MainMenu::MoreGamesButton() {
  PlayButtonSound();
  OpenUrl(engine(), moreGamesLink);
}

void KAVO_MainMenu::RateUsButton() {
  PlayButtonSound();
  OpenUrl(engine(), rateUsLink);
}

void KAVO_MainMenu::Describe(ClassBuilder<KAVO_MainMenu>& c) {
  c.Field("moreGamesLink", &KAVO_MainMenu::moreGamesLink).Field("rateUsLink", &KAVO_MainMenu::rateUsLink);
  c.Op("PlayButtonSound", &KAVO_MainMenu::PlayButtonSound)
      .Op("PlayButton", &KAVO_MainMenu::PlayButton)
      .Op("MoreGamesButton", &KAVO_MainMenu::MoreGamesButton)
      .Op("RateUsButton", &KAVO_MainMenu::RateUsButton);
}

}  // namespace lw::game_a
