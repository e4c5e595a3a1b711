#pragma once
// Game A's own menu scene: a play button that opens "KAVO_GamePlay" behind a short loading bar,
// and two links to store pages.

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>

namespace lw::game_a {

class KAVO_MainMenu final : public Behaviour {
  LW_BEHAVIOUR(KAVO_MainMenu)
 public:
  static constexpr double kBarSeconds = 3.0;   // the bar fills over this much frame time
  static constexpr double kHoldSeconds = 3.0;  // then real seconds before the load

  Ref<GameObject> LoadingDailog;
  AudioClipPtr startBtnSound;
  Ref<Slider> loadingSlider;
  std::string moreGamesLink;  // the page listing the maker's games
  std::string rateUsLink;     // this app's store page

  void OnStart() override;
  void PlayButtonSound();
  void PlayButton();
  void MoreGamesButton();
  void RateUsButton();
  Routine Loading();

  // The play button has started the load (later presses are ignored).
  bool loading() const { return loading_; }

  static void Describe(ClassBuilder<KAVO_MainMenu>& c);

 private:
  Ref<AudioSource> audio_;
  bool loading_ = false;
};

}  // namespace lw::game_a
