#include "shell/loading_screen.h"

#include "platform/packages/ads.h"
#include "platform/services/url_opener.h"

namespace lw::shell {

// ---------------------------------------------------------------- LoadingScreenScript

void LoadingScreenScript::OnCreate() {
  if (Instance) return;  // a later one (its scene reloaded) forwards and dies with its scene
  Instance = this;
  engine().MakePersistent(transform().root()->gameObject());
}

void LoadingScreenScript::LoadScene(const std::string& sceneName) {
  if (Instance && Instance.get() != this) {
    Instance->LoadScene(sceneName);
    return;
  }
  SceneLoader* loader = SceneLoaderOf(engine());
  std::shared_ptr<LoadOperation> op;
  if (loader)
    op = loader->LoadSceneInBackground(sceneName);
  else
    log().Error("LoadingScreenScript: no scene loader for '{}'", sceneName);
  // One bar at a time: a second request restarts it.
  StopRoutine(bar_);
  bar_ = StartRoutine(Bar(op));
}

void LoadingScreenScript::LoadingWithoutScene() {
  if (Instance && Instance.get() != this) {
    Instance->LoadingWithoutScene();
    return;
  }
  StopRoutine(bar_);
  bar_ = StartRoutine(Bar(nullptr));
}

Routine LoadingScreenScript::Bar(std::shared_ptr<LoadOperation> load) {
  if (fillImage) fillImage->fillAmount = 0;
  if (loadingScreen) loadingScreen->SetActive(true);
  double timer = 0;
  while (timer < kMinimumShown) {
    co_await WaitFrame{};
    timer += time().frameTime();
    if (fillImage) fillImage->fillAmount = timer / kMinimumShown;
  }
  // Without a load, or once it is done (a load of an unknown scene is done at once).
  while (load && !load->isDone()) co_await WaitFrame{};
  if (fillImage) fillImage->fillAmount = 0;
  if (loadingScreen) loadingScreen->SetActive(false);
}

void LoadingScreenScript::OpenLink(const std::string& link) { OpenUrl(engine(), link); }

void LoadingScreenScript::Describe(ClassBuilder<LoadingScreenScript>& c) {
  c.Field("loadingScreen", &LoadingScreenScript::loadingScreen).Field("fillImage", &LoadingScreenScript::fillImage);
  c.Op("LoadScene", &LoadingScreenScript::LoadScene)
      .Op("LoadingWithoutScene", &LoadingScreenScript::LoadingWithoutScene)
      .Op("OpenLink", &LoadingScreenScript::OpenLink);
}

// ---------------------------------------------------------------- conatinerAppScript

void conatinerAppScript::OnEnable() {
  if (AdService* ads = AdsOf(engine())) ads->ShowBanner();
}

void conatinerAppScript::kavoGame() { StartRoutine(Loading("KAVO_GamePlay")); }
void conatinerAppScript::pelmoGame() { StartRoutine(Loading("PELMO_MainSelection")); }

Routine conatinerAppScript::Loading(std::string name) {
  if (LoadingScreen) LoadingScreen->SetActive(true);
  co_await WaitRealSeconds{kOpenDelay};
  SceneLoader* loader = SceneLoaderOf(engine());
  auto op = loader ? loader->LoadScene(name) : nullptr;
  // A scene that is not there ends its load at once: take the panel down rather than leave
  // the player looking at a loading screen that never ends.
  if ((!op || (op->isDone() && !loader->loadPending())) && LoadingScreen) LoadingScreen->SetActive(false);
}

void conatinerAppScript::Describe(ClassBuilder<conatinerAppScript>& c) {
  c.Field("LoadingScreen", &conatinerAppScript::LoadingScreen).Field("Downloading", &conatinerAppScript::Downloading);
  c.Op("kavoGame", &conatinerAppScript::kavoGame).Op("pelmoGame", &conatinerAppScript::pelmoGame);
}

}  // namespace lw::shell
