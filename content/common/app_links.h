#pragma once
// The addresses the app's scenes open in the system browser. Scenes copy these defaults into
// their behaviours' settings, where a scene can change them.

namespace lw::content::links {

inline constexpr const char* kPrivacyPolicy = "https://lawless.example/privacy";
inline constexpr const char* kTermsAndConditions = "https://lawless.example/terms";
inline constexpr const char* kStorePage = "https://lawless.example/store/lawless";
inline constexpr const char* kDeveloperPage = "https://lawless.example/games";

}  // namespace lw::content::links
