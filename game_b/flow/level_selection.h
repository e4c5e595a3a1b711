/*
 * Declares the level screen, whose button operations lead into one delayed loading routine, and a
 * separate behaviour that is plain data.
 */
#pragma once
// Game B's level selection, and the level descriptions kept as scene data.

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::game_b {

class PELMO_LevelSelection final : public Behaviour {
  LW_BEHAVIOUR(PELMO_LevelSelection)
 public:
  // Seconds the loading dialog stays up before the scene load is requested.
  static constexpr double kLoadDelay = 8.0;

  Ref<AudioSource> myAudio;
  Ref<Transform> LoadingDailog;
  std::vector<Ref<GameObject>> levelBtns;
  // Zero-based index of the last open level, overwritten from the settings in OnStart; 0 opens
  // just the first button.
  int unlocklevels = 0;

  // Fills myAudio, which PlayClickSound needs; before that a click is silent.
  void OnStart() override;
  void SelectLevel(int levelNo);  // one-based
  void BackToMenu();
  void PlayClickSound();
  Routine Loading(std::string LevelName);

  static void Describe(ClassBuilder<PELMO_LevelSelection>& c);
};

// Level descriptions that the scenes carry; no operation reads them.
class PELMO_LevelManager final : public Behaviour {
  LW_BEHAVIOUR(PELMO_LevelManager)
 public:
  struct Level {
    bool isStory = false;
    std::string levelName;
    std::string missionTxt;
    double levelTime = 0;
    std::vector<Ref<GameObject>> mainObjectives;
  };
  std::vector<std::string> storyTxt;
  std::vector<Ref<GameObject>> levelScenes;
  std::vector<double> scenesLength;
  std::vector<Level> Levels;

  static void Describe(ClassBuilder<PELMO_LevelManager>& c) {
    c.Field("storyTxt", &PELMO_LevelManager::storyTxt).Field("scenesLength", &PELMO_LevelManager::scenesLength);
  }
};

}  // namespace lw::game_b
