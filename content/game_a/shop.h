#pragma once
// Game A's shop and story screens for "KAVO_GamePlay": the inventory dialog (the three weapons'
// pictures, ammunition, prices, lock marks and damage pips, the health pips), the installment
// dialog's pay button, the intro story and the reminder scene with their cameras, the four-page
// story dialog, the help page with the controls of both control modes, the first message, and
// the more-health and more-time offers with the HUD buttons that open them.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <vector>

namespace lw::game_a {
class KAVO_GameManager1;
class KAVO_UIManager;
}  // namespace lw::game_a

namespace lw::content::game_a {

struct ShopScreens {
  std::vector<GameObject*> dialogs;  // every dialog built, for the look input's pointer release
  GameObject* inventory = nullptr;
  Button* inventoryBack = nullptr;
  GameObject* help = nullptr;
  Button* helpOk = nullptr;
};

// `dialogs` is the dialogs' canvas, `status` the HUD group with the health and the countdown,
// `buttons` the HUD group beside the pause button, `weapons` the HUD's weapon set.
ShopScreens BuildKavoShop(Scene& s, ::lw::game_a::KAVO_GameManager1& m, ::lw::game_a::KAVO_UIManager& ui,
                          GameObject& dialogs, GameObject& status, GameObject& buttons, GameObject* weapons,
                          const Vec3& harbourCentre);

}  // namespace lw::content::game_a
