#pragma once
// The loading screen that lives on across scene loads, and the container menu.

#include "platform/scene/engine.h"
#include "platform/scene/scene_loading.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::shell {

class LoadingScreenScript final : public Behaviour {
  LW_BEHAVIOUR(LoadingScreenScript)
 public:
  static inline Ref<LoadingScreenScript> Instance;
  static constexpr double kMinimumShown = 3.0;  // seconds of scaled time the bar takes at least

  Ref<GameObject> loadingScreen;
  Ref<Image> fillImage;

  void OnCreate() override;
  void LoadScene(const std::string& sceneName);
  void LoadingWithoutScene();
  void OpenLink(const std::string& link);

  static void Describe(ClassBuilder<LoadingScreenScript>& c);

 private:
  Routine Bar(std::shared_ptr<LoadOperation> load);
  RoutineHandle bar_;
};

// A picture with the page it links to.
struct LoadingAd {
  std::string adSprite;
  std::string adLink;
};

class conatinerAppScript final : public Behaviour {
  LW_BEHAVIOUR(conatinerAppScript)
 public:
  static inline Ref<conatinerAppScript> instance;  // declared by the menu; nothing sets or reads it
  std::vector<std::string> downloadingImages;
  Ref<GameObject> gameImage;
  Ref<GameObject> LoadingScreen;
  std::vector<Ref<GameObject>> bricksAnimation;
  std::vector<Ref<GameObject>> bricksAnimation_1;
  Ref<Text> Downloading;
  Ref<GameObject> PELMO_Animation;
  Ref<GameObject> NOXA_Animation;

  static constexpr double kOpenDelay = 6.0;  // real seconds from a tile press to the load

  void OnEnable() override;
  void kavoGame();
  void pelmoGame();
  Routine Loading(std::string name);

  static void Describe(ClassBuilder<conatinerAppScript>& c);
};

}  // namespace lw::shell
