/*
 * Builds canvases, boxes, labels, buttons, bars, touch controls and a map camera out of scene
 * objects and components. The larger builders are composed of the smaller ones, and they return
 * whichever object or component the caller is likely to go on adjusting. The loading dialog ties
 * them together: a full-size backdrop holds a label and a bar, and WaitBar fills that bar over
 * time while the dialog is shown.
 */
#include "content/common/ui_kit.h"

#include "platform/packages/joystick.h"
#include "platform/render/camera.h"
#include "platform/packages/virtual_buttons.h"

namespace lw::content {

GameObject& MakeCanvas(Scene& s, const char* name, int sortOrder, GameObject* parent) {
  GameObject& o = s.CreateObject(name, parent);
  Canvas& c = o.AddComponent<Canvas>();
  c.sortOrder = sortOrder;
  o.AddComponent<UiRect>();
  return o;
}

// MakeCanvas has just added the Canvas, so the lookup can be dereferenced without a check.
GameObject& MakeMenuCanvas(Scene& s, const char* name, int sortOrder, Canvas::Scaling scaling) {
  GameObject& o = MakeCanvas(s, name, sortOrder);
  o.GetComponent<Canvas>()->scaling = scaling;
  return o;
}

GameObject& MakeBox(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size,
                    Color color, const char* sprite) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place(anchor, position, size);
  Image& img = o.AddComponent<Image>();
  img.color = color;
  img.sprite = sprite;
  return o;
}

// The same margin is used on all four sides; 0 covers the whole parent.
GameObject& MakeFill(Scene& s, GameObject& parent, const char* name, Color color, double margin) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Stretch(margin, margin, margin, margin);
  o.AddComponent<Image>().color = color;
  return o;
}

Text& MakeLabel(Scene& s, GameObject& parent, const char* name, const std::string& text, Vec2 anchor, Vec2 position,
                Vec2 size, int fontSize, Color color, TextAnchor align) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place(anchor, position, size);
  Text& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = color;
  t.alignment = align;
  return t;
}

// A click sends op with arg to target. The caption is a child stretched over the box, so it
// follows the button's size.
Button& MakeButton(Scene& s, GameObject& parent, const char* name, const std::string& caption, Vec2 anchor,
                   Vec2 position, Vec2 size, Behaviour& target, const char* op, MsgArg arg, Color color) {
  GameObject& o = MakeBox(s, parent, name, anchor, position, size, color);
  Button& b = o.AddComponent<Button>();
  b.onClick.Bind(target, op, std::move(arg));
  GameObject& t = s.CreateObject("Caption", &o);
  t.AddComponent<UiRect>().Stretch();
  Text& text = t.AddComponent<Text>();
  text.text = caption;
  // The font follows the height up to a cap: 60 high gives 25.2, cut to 25, and from about 81
  // upwards it stays at 34.
  text.fontSize = static_cast<int>(std::min(34.0, size.y * 0.42));
  text.bold = true;
  return b;
}

// Returns the fill and not the track, because progress is shown by setting fillAmount from 0 to 1.
// The inset of 3 leaves the dark track visible as a rim.
Image& MakeBar(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size, Color fill) {
  GameObject& track = MakeBox(s, parent, name, anchor, position, size, Color::Rgb(12, 12, 16));
  GameObject& f = s.CreateObject("Fill", &track);
  f.AddComponent<UiRect>().Stretch(3, 3, 3, 3);
  Image& img = f.AddComponent<Image>();
  img.color = fill;
  img.filled = true;
  img.fillMethod = FillMethod::Horizontal;
  img.fillAmount = 0;
  return img;
}

// A stretched rectangle that draws nothing, for holding children that are switched or moved
// together.
GameObject& MakeGroup(Scene& s, GameObject& parent, const char* name) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Stretch();
  return o;
}

// The button argument serves as both the object's name and the input name that the control
// reports; only the caption is shown to the player.
GameObject& MakeOnScreenButton(Scene& s, GameObject& parent, const char* button, const char* caption, Vec2 anchor,
                               Vec2 pos, Vec2 size) {
  GameObject& o = s.CreateObject(button, &parent);
  o.AddComponent<UiRect>().Place(anchor, pos, size);
  auto& b = o.AddComponent<OnScreenButton>();
  b.buttonName = button;
  b.label = caption;
  return o;
}

GameObject& MakeStick(Scene& s, GameObject& parent, const char* name, const char* hAxis, const char* vAxis,
                      Vec2 anchor, Vec2 pos) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place(anchor, pos, {220, 220});
  auto& j = o.AddComponent<OnScreenJoystick>();
  j.horizontalAxis = hAxis;
  j.verticalAxis = vAxis;
  return o;
}

// Pitched 90 degrees to look straight down, and drawing into its own 256 by 256 texture. No
// position is set here, so the caller has to place it; anything more than 300 units below it is
// clipped.
GameObject& MakeMapCamera(Scene& s, const char* texture, double size, Color background) {
  GameObject& o = s.CreateObject("MapCamera");
  o.transform().SetEulerAngles({90, 0, 0});
  Camera& cam = o.AddComponent<Camera>();
  cam.orthographic = true;
  cam.orthographicSize = size;
  cam.depth = -2;
  cam.farClipPlane = 300;
  cam.backgroundColor = background;
  cam.targetTexture = std::make_shared<RenderTexture>(RenderTexture{texture, 256, 256});
  return o;
}

// The wait starts again each time the component is enabled. The fill may still be unset here,
// since MakeLoadingDialog adds this component before it makes the bar.
void WaitBar::OnEnable() {
  startedAt_ = time().realTime();
  if (Image* f = fill.get()) f->fillAmount = 0;
}

void WaitBar::OnFrame() {
  Image* f = fill.get();
  if (!f) return;
  // With seconds at 4, one second after enabling gives 0.25, and from 4 seconds on the bar stays
  // full. Zero or negative seconds shows a full bar at once and avoids the division.
  f->fillAmount = seconds > 0 ? math::Clamp01((time().realTime() - startedAt_) / seconds) : 1.0;
}

// Can be called repeatedly on one dialog, as a second blocker is not added.
void BlockBehind(GameObject& dialog) {
  if (!dialog.GetComponent<InputBlocker>()) dialog.AddComponent<InputBlocker>();
}

GameObject& MakeLoadingDialog(Scene& s, GameObject& parent, const char* name, const std::string& text,
                              double waitSeconds) {
  GameObject& dialog = MakeFill(s, parent, name, Color::Rgb(8, 9, 14, 245));
  BlockBehind(dialog);
  MakeLabel(s, dialog, "Text", text, {0.5, 0.5}, {0, 40}, {600, 60}, 40);
  WaitBar& wait = dialog.AddComponent<WaitBar>();
  wait.seconds = waitSeconds;
  wait.fill = &MakeBar(s, dialog, "Bar", {0.5, 0.5}, {0, -30}, {500, 30}, palette::kAccent);
  // Switched off last, once the bar is connected, so the dialog starts hidden. The caller
  // activates it when loading begins, and that enabling starts the wait from zero.
  dialog.SetActive(false);
  return dialog;
}

}  // namespace lw::content
