#pragma once
// Small builders for the scenes' UI: canvases, panels, labels and buttons in the app's look.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>

namespace lw::content {

namespace palette {
inline constexpr Color kBackdrop = Color::Rgb(18, 20, 28);
inline constexpr Color kPanel = Color::Rgb(34, 38, 52, 250);
inline constexpr Color kAccent = Color::Rgb(236, 72, 60);
inline constexpr Color kButton = Color::Rgb(52, 120, 220);
inline constexpr Color kButtonSecondary = Color::Rgb(70, 76, 96);
inline constexpr Color kText = Color::Rgb(240, 240, 245);
inline constexpr Color kTextDim = Color::Rgb(170, 176, 190);
inline constexpr Color kGold = Color::Rgb(250, 204, 60);
}  // namespace palette

// A screen-space canvas filling the screen.
GameObject& MakeCanvas(Scene& s, const char* name, int sortOrder = 0, GameObject* parent = nullptr);
// A menu's canvas: scaled by the screen's shorter side (see Canvas::Scaling), so that its
// layouts hold from portrait phones to wide desktops.
GameObject& MakeMenuCanvas(Scene& s, const char* name, int sortOrder = 0,
                           Canvas::Scaling scaling = Canvas::Scaling::ShorterSide);
// A coloured box at a point of its parent (anchor and pivot at `anchor`).
GameObject& MakeBox(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size,
                    Color color, const char* sprite = "");
// A box filling its parent, inset by a margin.
GameObject& MakeFill(Scene& s, GameObject& parent, const char* name, Color color, double margin = 0);
Text& MakeLabel(Scene& s, GameObject& parent, const char* name, const std::string& text, Vec2 anchor, Vec2 position,
                Vec2 size, int fontSize = 28, Color color = palette::kText, TextAnchor align = TextAnchor::MiddleCenter);
// A button calling `op` (with `arg`) on `target`, with a caption.
Button& MakeButton(Scene& s, GameObject& parent, const char* name, const std::string& caption, Vec2 anchor,
                   Vec2 position, Vec2 size, Behaviour& target, const char* op, MsgArg arg = {},
                   Color color = palette::kButton);
// A plain layout box filling its parent: a control set or HUD group, shown and hidden as one.
GameObject& MakeGroup(Scene& s, GameObject& parent, const char* name);
// A named on-screen button of the virtual-button package (held, went down, went up), with a caption.
GameObject& MakeOnScreenButton(Scene& s, GameObject& parent, const char* button, const char* caption, Vec2 anchor,
                               Vec2 pos, Vec2 size = {110, 110});
// An on-screen stick writing the two named joystick axes.
GameObject& MakeStick(Scene& s, GameObject& parent, const char* name, const char* hAxis, const char* vAxis,
                      Vec2 anchor, Vec2 pos);
// The top-down camera that draws a minimap into the texture `texture` (256 x 256), looking straight
// down from wherever the map canvas puts it; `size` is half the height it shows, in units.
GameObject& MakeMapCamera(Scene& s, const char* texture, double size, Color background);
// A horizontal bar: a dark track with a filled image on it; returns the fill.
Image& MakeBar(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size, Color fill);

// A bar that fills over `seconds` of real time from when its object is enabled: the wait of a
// loading dialog, shown.
class WaitBar final : public Behaviour {
  LW_BEHAVIOUR(WaitBar)
 public:
  double seconds = 6;
  Ref<Image> fill;
  void OnEnable() override;
  void OnFrame() override;

 private:
  double startedAt_ = 0;
};

// Makes `dialog` swallow the pointers that land on it, so taps do not reach what is behind.
void BlockBehind(GameObject& dialog);
// A full-screen loading dialog: a dark fill that blocks what is behind it, its text and a bar
// filling over the dialog's wait (hidden until shown).
GameObject& MakeLoadingDialog(Scene& s, GameObject& parent, const char* name, const std::string& text,
                              double waitSeconds);

}  // namespace lw::content
