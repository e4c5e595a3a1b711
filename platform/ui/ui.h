#pragma once
// UI widgets: our own retained components under canvases. The window draws them; headless
// runs and tests drive them through pointer events and direct clicks.
//
// Coordinates: screen pixels with the origin at the bottom left, y up. Widgets lay out in
// canvas units (the canvas's reference resolution); the canvas scales them to the screen.
// A widget is shown when its object is active in the hierarchy, it is enabled, and its
// canvas is shown (target display 0).

#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class Canvas;
class Input;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;  // bottom left corner and size
  bool Contains(const Vec2& p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 center() const { return {x + w / 2, y + h / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The layout box of a UI object, relative to its parent's box (the canvas's box for its
// direct children). Anchors are fractions of the parent box; the pivot is a fraction of this
// box; anchoredPosition places the pivot relative to the anchors' reference point; sizeDelta
// is the size beyond the span of the anchors. The object's local scale (x, y) scales the box
// about its pivot; its world rotation about z turns how an image is drawn (not its box).
class UiRect final : public Component {
 public:
  Vec2 anchorMin{0.5, 0.5};
  Vec2 anchorMax{0.5, 0.5};
  Vec2 pivot{0.5, 0.5};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // A fixed size at a point of the parent: anchors at `anchor`, pivot there too.
  void Place(const Vec2& anchor, const Vec2& position, const Vec2& size);
  // Fills the parent, inset by the margins (canvas units).
  void Stretch(double left = 0, double bottom = 0, double right = 0, double top = 0);

  // The box in canvas units, and on the screen.
  Rect LocalRect() const;
  Rect ScreenRect() const;
  Canvas* canvas() const;  // the nearest canvas at or above this object
};

enum class RenderMode { ScreenSpaceOverlay };

// Strips of the screen kept clear of controls, in screen pixels: a phone's notch and rounded
// corners, or the strip a shown banner takes.
struct Insets {
  double left = 0, bottom = 0, right = 0, top = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

class Canvas final : public Behaviour {
  LW_BEHAVIOUR(Canvas)
 public:
  Vec2 referenceResolution{1280, 720};
  double matchWidthOrHeight = 0.5;  // 0 scales with the width, 1 with the height
  // Blend: by matchWidthOrHeight. ShorterSide: the area's shorter side over the reference's, so
  // a portrait screen gets as many units across as a landscape one gets high (menus lay out
  // from 9:20 to 21:9 so). Fit: the whole reference fits inside the area (a dense screen that
  // only shrinks on a narrow one).
  enum class Scaling { Blend, ShorterSide, Fit };
  Scaling scaling = Scaling::Blend;
  int sortOrder = 0;
  // 0 shows the canvas; any other display hides it (the games hide HUDs this way).
  int targetDisplay = 0;
  // Lays out above the reserved strips (a shown banner). The advert overlay, which draws the
  // banner itself, turns it off; every canvas keeps out of the device's insets.
  bool avoidsReserved = true;

  bool shown() const { return isActiveAndEnabled() && targetDisplay == 0; }
  // The part of the screen the canvas lays out in (screen pixels): the safe area.
  Rect area() const;
  // Scales the reference resolution to the area (and by the player's UI scale).
  double ScaleFactor() const;
  Vec2 size() const;  // the area in canvas units

  void OnCreate() override;

  static void Describe(ClassBuilder<Canvas>& c);
};

// A widget that draws: colour and the raycast flag.
class Graphic : public Behaviour {
 public:
  Color color = kWhite;
  // Whether the widget is shown now (see the top of this file).
  bool shown() const;
  Rect screenRect() const;
  UiRect* rect() const { return GetComponent<UiRect>(); }
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text final : public Graphic {
  LW_BEHAVIOUR(Text)
 public:
  std::string text;  // UTF-8
  int fontSize = 28;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;

  void OnCreate() override;
  static void Describe(ClassBuilder<Text>& c);
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image final : public Graphic {
  LW_BEHAVIOUR(Image)
 public:
  std::string sprite;       // a sprite or icon id; empty draws a plain rectangle
  bool filled = false;      // draw only fillAmount of it
  FillMethod fillMethod = FillMethod::Horizontal;
  double fillAmount = 1;    // 0..1 (values outside are clamped when drawn)

  double fill() const { return math::Clamp01(fillAmount); }
  static void Describe(ClassBuilder<Image>& c);
};

class Slider final : public Graphic {
  LW_BEHAVIOUR(Slider)
 public:
  double minValue = 0;
  double maxValue = 1;
  double value = 0;
  bool wholeNumbers = false;
  Color fillColor = Color::Rgb(70, 200, 90);
  bool handle = true;  // drawn with a knob at the value; off for gauges such as a health bar

  // Clamped to [min, max] (rounded with wholeNumbers).
  void SetValue(double v);
  // Where the value sits between min and max, 0..1: values past the maximum just fill the bar.
  double normalizedValue() const;
  static void Describe(ClassBuilder<Slider>& c);
};

// Handlers a scene builder binds; they run in the order they were added. A handler may rebind
// the event (or destroy its button): the call under way goes on with the handlers it began with.
class UiEvent {
 public:
  void Add(std::function<void()> handler) { Writable().push_back(std::move(handler)); }
  // Calls a registered operation of the target, if the target still exists.
  void Bind(Behaviour& target, std::string op, MsgArg arg = {});
  void Invoke() const;
  bool empty() const { return !handlers_ || handlers_->empty(); }
  void Clear() { handlers_.reset(); }

 private:
  using List = std::vector<std::function<void()>>;
  // The list an Invoke holds on to; a change while one does goes to a copy, so a click itself
  // copies nothing.
  List& Writable();
  std::shared_ptr<List> handlers_;
};

// A widget that takes pointer events. Pointer events go to the topmost shown, interactable
// target under the pointer. A target hidden while a pointer holds it gets its release.
class PointerTarget : public Graphic {
 public:
  bool interactable = true;
  bool pressed() const { return pressCount_ > 0; }

  virtual void PointerDown(int pointer, const Vec2& position) { (void)pointer, (void)position; }
  virtual void PointerDrag(int pointer, const Vec2& position, const Vec2& delta) {
    (void)pointer, (void)position, (void)delta;
  }
  // `inside`: released over the target (a click), not dragged off or hidden.
  virtual void PointerUp(int pointer, const Vec2& position, bool inside) { (void)pointer, (void)position, (void)inside; }

 private:
  friend class UiSystem;
  int pressCount_ = 0;
};

class Button final : public PointerTarget {
  LW_BEHAVIOUR(Button)
 public:
  Color pressedColor = Color::Rgb(200, 200, 200);
  Color disabledColor = Color::Rgb(160, 160, 160, 128);
  UiEvent onClick;
  UiEvent onPress;
  UiEvent onRelease;

  // Runs the click handlers when shown and interactable; false (no call) otherwise.
  bool Click();

  void PointerDown(int pointer, const Vec2& position) override;
  void PointerUp(int pointer, const Vec2& position, bool inside) override;
  static void Describe(ClassBuilder<Button>& c);
};

// An area that reports drags (the big map, the look area).
class DragArea final : public PointerTarget {
  LW_BEHAVIOUR(DragArea)
 public:
  std::function<void(const Vec2& position)> onBeginDrag;
  std::function<void(const Vec2& delta)> onDrag;
  std::function<void(const Vec2& position)> onEndDrag;

  void PointerDown(int pointer, const Vec2& position) override;
  void PointerDrag(int pointer, const Vec2& position, const Vec2& delta) override;
  void PointerUp(int pointer, const Vec2& position, bool inside) override;
};

// An immediate-mode label, drawn for one frame.
struct UiLabel {
  Rect rect;
  Color color;
  std::string text;
};

// Swallows the pointers that land on it: a dialog puts one under its own widgets so that taps
// do not reach what is behind it.
class InputBlocker final : public PointerTarget {
  LW_BEHAVIOUR(InputBlocker)
};

// Routes pointers to widgets, keeps the frame's labels, and reports what the trace shows:
// own-active changes under canvases, canvas display changes, final texts of the frame, clicks.
class UiSystem final : public Subsystem {
 public:
  explicit UiSystem(Engine& engine);

  // ---- pointers (the Input subsystem feeds them from the mouse and touches every frame) ----
  // Pointer -1 is the mouse; touches use their ids.
  void PointerDown(int pointer, const Vec2& position);
  void PointerMove(int pointer, const Vec2& position);
  void PointerUp(int pointer, const Vec2& position);
  // The topmost shown, interactable target at a screen point.
  PointerTarget* HitTest(const Vec2& position) const;

  // Clicks the shown, interactable button on the object with this name or path (the first in
  // scene order when several match, with a warning). False, with a warning, when there is none.
  bool ClickByName(std::string_view nameOrPath);
  // The button ClickByName would click, or null with the same warnings.
  Button* FindClickable(std::string_view nameOrPath);

  // ---- the player's UI scale: every canvas's scale to the screen is multiplied by it ----
  // Clamped to [0.5, 2]; a non-finite value keeps the last (with a warning).
  void SetUserScale(double scale);
  double userScale() const { return userScale_; }

  // ---- the safe area: canvases lay out inside the screen less these insets ----
  // The device's own (a notch, rounded corners; the runner's --safe-inset). Negative or
  // non-finite sides are taken as 0, with a warning.
  void SetDeviceInsets(const Insets& insets);
  const Insets& deviceInsets() const { return device_; }
  // The strip a shown banner takes at the bottom, screen pixels (0: none).
  void SetReservedBottom(double pixels);
  double reservedBottom() const { return reservedBottom_; }
  // The screen less the device insets, and also less the reserved strip when `avoidReserved`.
  // Never smaller than one pixel a side, however large the insets.
  Rect SafeArea(bool avoidReserved = true) const;

  // ---- labels ----
  // The window's developer view (its overlay) is shown: games may add their status labels.
  // Headless runs never set it.
  bool developerView = false;
  void Label(const Rect& rect, const Color& color, std::string text);
  const std::vector<UiLabel>& labels() const { return labels_; }

  // Every canvas in sort order (ties in creation order), for drawing.
  std::vector<Canvas*> CanvasesInOrder() const;

  // ---- the trace listens ----
  std::function<void(GameObject&, bool shown)> onShownChanged;
  std::function<void(GameObject&, const std::string& text)> onTextChanged;
  std::function<void(GameObject&)> onClick;

  void BeginFrame() override;
  void EndFrame() override;
  void AppPause(bool paused) override;

  // Used by the widgets.
  void Register(Canvas& c);
  void Register(Text& t);
  void NotifyClick(Button& b);

 private:
  struct Held {
    int pointer;
    Ref<PointerTarget> target;
    Vec2 last;
  };
  void ReleaseHidden();
  void ObjectActiveChanged(GameObject& o);
  // The live canvases in sort order (ties in creation order) into `out`.
  void SortCanvases(std::vector<Canvas*>& out) const;

  Engine& engine_;
  double userScale_ = 1;
  Insets device_;
  double reservedBottom_ = 0;
  std::vector<Held> held_;
  std::vector<UiLabel> labels_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<int> canvasDisplays_;
  mutable std::vector<Canvas*> canvasOrder_;  // HitTest's, empty between calls
  struct TextState {
    Ref<Text> text;
    std::string last;
  };
  std::vector<TextState> texts_;
  std::function<void(GameObject&)> chainedActiveChanged_;
};

inline UiSystem* UiOf(Engine& engine) { return engine.GetSubsystem<UiSystem>(); }

}  // namespace lw
