#include "game_a/flow/start_next_scene.h"

#include "platform/scene/scene_loading.h"

namespace lw::game_a {

void KAVO_StartNextScene::OnCreate() { StartRoutine(LoadNext()); }

Routine KAVO_StartNextScene::LoadNext() {
  co_await WaitRealSeconds{mPlaySceneInSeconds};
  SceneLoader* loader = SceneLoaderOf(engine());
  if (!loader) {
    log().Error("KAVO_StartNextScene: no scene loader; scene {} is not loaded", mNextScene);
    co_return;
  }
  // The loader checks the position and logs one that names no scene.
  loader->LoadScene(mNextScene);
}

void KAVO_StartNextScene::Describe(ClassBuilder<KAVO_StartNextScene>& c) {
  c.Field("mNextScene", &KAVO_StartNextScene::mNextScene)
      .Field("mPlaySceneInSeconds", &KAVO_StartNextScene::mPlaySceneInSeconds);
}

}  // namespace lw::game_a
