#pragma once
// The privacy-consent gate: the first scene. Once consent is stored it passes straight on.

#include "platform/scene/engine.h"

#include <string>

namespace lw::shell {

class ConsentScript final : public Behaviour {
  LW_BEHAVIOUR(ConsentScript)
 public:
  int nextSceneIndex = 1;
  std::string PrivacyPolicyLink;
  std::string TermConditionsLink;
  Ref<GameObject> dialog;  // taken at start: the first child of this object

  void OnStart() override;
  void Yes();
  void No();
  void openPrivacyPolicy();
  void openTermPolicy();

  static void Describe(ClassBuilder<ConsentScript>& c);

 private:
  void HideDialogAndGoOn();
};

}  // namespace lw::shell
