/*
 * Decides at start, from one stored integer, whether to ask for consent or go on to the next
 * scene. Zero, or no settings store, shows the dialog and waits for an answer; any other value
 * moves on at once. Both answers end in HideDialogAndGoOn; Yes stores 1 first.
 */
#include "shell/consent.h"

#include "platform/packages/analytics.h"
#include "platform/scene/scene_loading.h"
#include "platform/services/url_opener.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

namespace lw::shell {

void ConsentScript::OnStart() {
  if (AnalyticsService* a = AnalyticsOf(engine())) a->Initialize();
  // Replaces whatever the registered field held, so the dialog has to be the first child.
  dialog = gameObject().childCount() > 0 ? gameObject().GetChild(0) : nullptr;
  if (!dialog) log().Warn("ConsentScript on '{}' has no child to use as its dialog", name());
  Settings* store = SettingsOf(engine());
  const int consent = store ? store->GetInt(keys::kIsFirsttime) : 0;
  if (consent != 0) {
    // No moves on without writing, so the stored value stays as it was.
    No();
    return;
  }
  if (dialog) dialog->SetActive(true);
}

void ConsentScript::HideDialogAndGoOn() {
  if (dialog) dialog->SetActive(false);
  if (SceneLoader* loader = SceneLoaderOf(engine()))
    loader->LoadScene(nextSceneIndex);
  else
    log().Error("ConsentScript: no scene loader to go on to scene {}", nextSceneIndex);
}

void ConsentScript::Yes() {
  // Made durable by the next flush: the app flushes on every pause and at exit.
  if (Settings* store = SettingsOf(engine())) store->SetInt(keys::kIsFirsttime, 1);
  HideDialogAndGoOn();
}

// Stores nothing, so after a refusal the next start of this scene asks again.
void ConsentScript::No() { HideDialogAndGoOn(); }

void ConsentScript::openPrivacyPolicy() { OpenUrl(engine(), PrivacyPolicyLink); }
void ConsentScript::openTermPolicy() { OpenUrl(engine(), TermConditionsLink); }

void ConsentScript::Describe(ClassBuilder<ConsentScript>& c) {
  c.Field("nextSceneIndex", &ConsentScript::nextSceneIndex)
      .Field("PrivacyPolicyLink", &ConsentScript::PrivacyPolicyLink)
      .Field("TermConditionsLink", &ConsentScript::TermConditionsLink)
      .Field("dialog", &ConsentScript::dialog);
  c.Op("Yes", &ConsentScript::Yes).Op("No", &ConsentScript::No);
  c.Op("openPrivacyPolicy", &ConsentScript::openPrivacyPolicy).Op("openTermPolicy", &ConsentScript::openTermPolicy);
}

}  // namespace lw::shell
