/*
 * Resolves nested boxes into canvas units and then screen pixels, and turns mouse and touch input
 * into presses, drags and clicks on those same pixel rectangles. A box takes its size from its
 * parent up to the canvas, which supplies the scale and the usable area. UiSystem keeps references
 * to registered canvases and texts, dropping those that are gone, and remembers in held_ which
 * target each pointer pressed until it is released, hidden or disabled. BeginFrame() clears the
 * labels and feeds input; EndFrame() comes after the frame's changes and reports texts and
 * displays that differ from the last recorded ones.
 */
#include "platform/ui/ui.h"

#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace lw {

// ---------------------------------------------------------------- layout

void UiRect::Place(const Vec2& anchor, const Vec2& position, const Vec2& size) {
  // With both anchors at one point the anchor span is zero, so sizeDelta is the full size. The
  // shared pivot makes {1, 1} pin the box's top right corner to the parent's.
  anchorMin = anchorMax = pivot = anchor;
  anchoredPosition = position;
  sizeDelta = size;
}

void UiRect::Stretch(double left, double bottom, double right, double top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5, 0.5};
  // The pivot is the centre, so unequal margins shift it by half their difference. In a parent 100
  // wide, left 10 and right 30 give a width of 60 centred at 40, which spans 10 to 70.
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
  sizeDelta = {-(left + right), -(bottom + top)};
}

Canvas* UiRect::canvas() const { return gameObject().GetComponentInParent<Canvas>(true); }

Rect UiRect::LocalRect() const {
  // The parent box: the nearest UiRect above, or the canvas's whole screen.
  Rect parent{0, 0, 0, 0};
  const GameObject* p = gameObject().parent();
  const UiRect* parentRect = p ? p->GetComponent<UiRect>() : nullptr;
  // A canvas's own box is its whole area; its anchors, size and scale are ignored.
  if (gameObject().GetComponent<Canvas>()) {
    Vec2 s = gameObject().GetComponent<Canvas>()->size();
    return {0, 0, s.x, s.y};
  }
  if (parentRect) {
    // The parent's box already includes its scale, so anchors follow the scaled size while this
    // box's own offset and sizeDelta do not. Under a parent of 400 scaled by 0.5, a child anchored
    // 0 to 1 with sizeDelta -20 is 180 wide.
    parent = parentRect->LocalRect();
  } else if (const Canvas* c = canvas()) {
    Vec2 s = c->size();
    parent = {0, 0, s.x, s.y};
  }
  const double minX = parent.x + anchorMin.x * parent.w, maxX = parent.x + anchorMax.x * parent.w;
  const double minY = parent.y + anchorMin.y * parent.h, maxY = parent.y + anchorMax.y * parent.h;
  const double w = (maxX - minX) + sizeDelta.x, h = (maxY - minY) + sizeDelta.y;
  const double refX = minX + (maxX - minX) * pivot.x, refY = minY + (maxY - minY) * pivot.y;
  const double px = refX + anchoredPosition.x, py = refY + anchoredPosition.y;
  // The object's own scale shrinks or grows the box about its pivot (a gauge's bar).
  const Vec3& scale = gameObject().transform().localScale();
  // A negative scale collapses the box to nothing instead of mirroring it, and a non-finite one
  // counts as 1.
  auto usable = [](double s) { return std::isfinite(s) ? std::max(0.0, s) : 1.0; };
  const double sw = w * usable(scale.x), sh = h * usable(scale.y);
  // The pivot point stays put while the size changes: a 200-wide bar with pivot x 0 and scale 0.5
  // keeps its left edge and becomes 100 wide.
  return {px - sw * pivot.x, py - sh * pivot.y, sw, sh};
}

Rect UiRect::ScreenRect() const {
  Rect r = LocalRect();
  const Canvas* c = canvas();
  if (!c) return r;
  // The inverse of Canvas::size(), which divided the area by this factor; the area's corner is
  // added because canvas units start there.
  const double s = c->ScaleFactor();
  const Rect a = c->area();
  return {a.x + r.x * s, a.y + r.y * s, r.w * s, r.h * s};
}

// ---------------------------------------------------------------- canvas

namespace {
Vec2 ScreenOf(const Engine& engine) {
  if (auto* in = const_cast<Engine&>(engine).GetSubsystem<Input>()) return in->screenSize();
  return {1280, 720};
}
}  // namespace

namespace {
double Side(Log& log, double v, const char* side) {
  if (std::isfinite(v) && v >= 0) return v;
  log.Warn("ui: safe-area inset {} = {} is not a finite size; 0 used", side, v);
  return 0;
}
}  // namespace

void UiSystem::SetDeviceInsets(const Insets& insets) {
  Log& log = engine_.log();
  device_ = {Side(log, insets.left, "left"), Side(log, insets.bottom, "bottom"), Side(log, insets.right, "right"),
             Side(log, insets.top, "top")};
}

void UiSystem::SetReservedBottom(double pixels) { reservedBottom_ = Side(engine_.log(), pixels, "reserved"); }

Rect UiSystem::SafeArea(bool avoidReserved) const {
  const Vec2 screen = ScreenOf(engine_);
  // The reserved strip stacks on the device inset: 34 and 90 give a bottom of 124.
  const double bottom = device_.bottom + (avoidReserved ? reservedBottom_ : 0);
  // Insets larger than the screen leave a sliver rather than a negative box.
  const double x = std::min(device_.left, std::max(0.0, screen.x - 1));
  const double y = std::min(bottom, std::max(0.0, screen.y - 1));
  // On a screen 100 wide a left inset of 150 gives x 99 and w 1, so the scale computed from the
  // area never divides a zero or negative size.
  const double w = std::max(1.0, screen.x - x - device_.right);
  const double h = std::max(1.0, screen.y - y - device_.top);
  return {x, y, w, h};
}

void UiSystem::SetUserScale(double scale) {
  // Clamping would let a NaN through, and it would then spread into every canvas's scale.
  if (!std::isfinite(scale)) {
    engine_.log().Warn("ui: UI scale {} is not finite; kept {}", scale, userScale_);
    return;
  }
  userScale_ = std::clamp(scale, 0.5, 2.0);
}

Rect Canvas::area() const {
  if (const UiSystem* ui = const_cast<Engine&>(engine()).GetSubsystem<UiSystem>()) return ui->SafeArea(avoidsReserved);
  const Vec2 screen = ScreenOf(engine());
  return {0, 0, screen.x, screen.y};
}

double Canvas::ScaleFactor() const {
  const Rect a = area();
  const Vec2 screen{a.w, a.h};
  // Guards the divisions and logarithms below; the user scale is not applied in this case either.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0;
  const UiSystem* ui = const_cast<Engine&>(engine()).GetSubsystem<UiSystem>();
  const double user = ui ? ui->userScale() : 1.0;
  if (scaling == Scaling::ShorterSide)
    return std::min(screen.x, screen.y) / std::min(referenceResolution.x, referenceResolution.y) * user;
  if (scaling == Scaling::Fit)
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y) * user;
  // Blend in log space so halving one side and doubling the other keeps the scale.
  double lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
  // An area of 640 by 1440 against a reference of 1280 by 720 has logs -1 and 1; a match of 0.5
  // blends them to 0, a scale of 1. A match of 0 follows the width alone, 1 the height alone.
  double m = math::Clamp01(matchWidthOrHeight);
  return std::exp2(lw + (lh - lw) * m) * user;
}

Vec2 Canvas::size() const {
  const Rect a = area();
  // A larger scale leaves fewer canvas units: an area of 1280 by 720 at scale 2 is laid out as 640
  // by 360, so fixed-size widgets look twice as big.
  const double s = ScaleFactor();
  return {a.w / s, a.h / s};
}

void Canvas::OnCreate() {
  // Registration is what puts a canvas into hit testing and display reports; without a UiSystem at
  // this moment it is skipped.
  if (UiSystem* ui = UiOf(engine())) ui->Register(*this);
}

void Canvas::Describe(ClassBuilder<Canvas>& c) {
  c.Field("sortOrder", &Canvas::sortOrder).Field("targetDisplay", &Canvas::targetDisplay);
}

// ---------------------------------------------------------------- graphics

bool Graphic::shown() const {
  // A graphic needs a shown canvas above it as well as its own active state; with no canvas it
  // counts as hidden and cannot be pressed.
  if (!isActiveAndEnabled()) return false;
  const UiRect* r = rect();
  const Canvas* c = r ? r->canvas() : gameObject().GetComponentInParent<Canvas>(true);
  return c && c->shown();
}

Rect Graphic::screenRect() const {
  const UiRect* r = rect();
  return r ? r->ScreenRect() : Rect{};
}

void Text::OnCreate() {
  if (UiSystem* ui = UiOf(engine())) ui->Register(*this);
}

void Text::Describe(ClassBuilder<Text>& c) { c.Field("text", &Text::text); }

void Image::Describe(ClassBuilder<Image>& c) {
  c.Field("sprite", &Image::sprite).Field("fillAmount", &Image::fillAmount);
}

void Slider::SetValue(double v) {
  if (!std::isfinite(v)) return;
  // The limits may be given in either order, since Clamp needs the lower one first.
  double lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = math::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value = v;
}

double Slider::normalizedValue() const {
  // An empty range would divide by zero, so it reads as full once the value reaches the maximum
  // and as empty below it.
  if (!(maxValue > minValue) || !std::isfinite(value)) return value >= maxValue ? 1.0 : 0.0;
  return math::Clamp01((value - minValue) / (maxValue - minValue));
}

void Slider::Describe(ClassBuilder<Slider>& c) {
  c.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("value", &Slider::value);
}

// ---------------------------------------------------------------- events and buttons

UiEvent::List& UiEvent::Writable() {
  // Copy on write: Invoke() holds a second reference while it loops, so a handler that binds more
  // gets a new list and the loop's vector is not reallocated under it. The added handler first
  // runs at the next Invoke().
  if (!handlers_)
    handlers_ = std::make_shared<List>();
  else if (handlers_.use_count() > 1)  // an Invoke under way holds it
    handlers_ = std::make_shared<List>(*handlers_);
  return *handlers_;
}

void UiEvent::Bind(Behaviour& target, std::string op, MsgArg arg) {
  // The handler keeps a Ref, not a pointer, so a target destroyed before the click is noticed. The
  // class name is copied now because the warning needs it once the target is gone.
  Ref<Behaviour> ref = &target;
  std::string className = target.classInfo().name;
  Engine* engine = &target.engine();
  Writable().push_back([ref, op = std::move(op), arg = std::move(arg), className, engine] {
    if (Behaviour* b = ref.get()) {
      b->CallOp(op, arg);
    } else {
      engine->log().Warn("a button's target {} is gone; {} not called", className, op);
    }
  });
}

void UiEvent::Invoke() const {
  // Held, not copied: a handler may rebind the event (or destroy its button) meanwhile.
  const std::shared_ptr<const List> handlers = handlers_;
  if (!handlers) return;
  for (const auto& h : *handlers) h();
}

bool Button::Click() {
  if (!shown() || !interactable) return false;
  // The listener hears of the click before the handlers run, as they may destroy the button;
  // nothing of the button is read after Invoke().
  if (UiSystem* ui = UiOf(engine())) ui->NotifyClick(*this);
  onClick.Invoke();
  return true;
}

void Button::PointerDown(int, const Vec2&) { onPress.Invoke(); }

void Button::PointerUp(int, const Vec2&, bool inside) {
  // Release fires even when the press ends outside or the button was hidden, so each onPress
  // delivered through UiSystem can be undone here. Click() then checks the state again, since a
  // release handler may have disabled the button.
  onRelease.Invoke();
  if (inside) Click();
}

void Button::Describe(ClassBuilder<Button>& c) { c.Field("interactable", &Button::interactable); }

void DragArea::PointerDown(int, const Vec2& position) {
  if (onBeginDrag) onBeginDrag(position);
}
void DragArea::PointerDrag(int, const Vec2&, const Vec2& delta) {
  if (onDrag) onDrag(delta);
}
void DragArea::PointerUp(int, const Vec2& position, bool) {
  if (onEndDrag) onEndDrag(position);
}

// ---------------------------------------------------------------- the system

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
  // The hook has a single slot, so the earlier one is kept and called first.
  chainedActiveChanged_ = engine.onActiveChanged;
  engine.onActiveChanged = [this](GameObject& o) {
    if (chainedActiveChanged_) chainedActiveChanged_(o);
    ObjectActiveChanged(o);
  };
}

void UiSystem::ObjectActiveChanged(GameObject& o) {
  if (!onShownChanged) return;
  // Only objects on or under a canvas belong to the UI.
  if (!o.GetComponentInParent<Canvas>(true)) return;
  // This reports the object's own flag, not whether its parents are active too.
  onShownChanged(o, o.activeSelf());
}

void UiSystem::Register(Canvas& c) {
  // canvases_ and canvasDisplays_ are matched by index, so entries must be added and erased in
  // both together. The display stored here is the baseline for EndFrame(), so the initial one is
  // not reported as a change.
  canvases_.emplace_back(&c);
  canvasDisplays_.push_back(c.targetDisplay);
}

// The present text counts as already reported; only a later difference reaches onTextChanged.
void UiSystem::Register(Text& t) { texts_.push_back({&t, t.text}); }

void UiSystem::NotifyClick(Button& b) {
  if (onClick) onClick(b.gameObject());
}

void UiSystem::SortCanvases(std::vector<Canvas*>& out) const {
  out.clear();
  // An insertion sort: stable (ties stay in creation order) and, unlike std::stable_sort,
  // without a buffer of its own; a scene has a handful of canvases.
  for (const auto& c : canvases_) {
    Canvas* p = c.get();
    if (!p) continue;
    auto at = out.end();
    while (at != out.begin() && (*(at - 1))->sortOrder > p->sortOrder) --at;
    out.insert(at, p);
  }
}

std::vector<Canvas*> UiSystem::CanvasesInOrder() const {
  std::vector<Canvas*> out;
  SortCanvases(out);
  return out;
}

namespace {

// The last shown, interactable target under the point in the active part of the tree below `o`,
// in the order GetComponentsInChildren lists them, without making that list.
void TopmostTarget(const GameObject& o, const Vec2& position, PointerTarget*& best) {
  // An inactive object hides its whole subtree, so the walk stops here.
  if (!o.activeInHierarchy()) return;
  for (const auto& c : o.components()) {
    auto* t = dynamic_cast<PointerTarget*>(c.get());
    // Each later match overwrites the earlier one, so a child beats its parent and a later sibling
    // beats an earlier one. As `best` is carried across canvases, a hit on a higher canvas
    // replaces one below.
    if (t && t->interactable && t->shown() && t->screenRect().Contains(position)) best = t;
  }
  for (const auto& child : o.children()) TopmostTarget(*child, position, best);
}

}  // namespace

PointerTarget* UiSystem::HitTest(const Vec2& position) const {
  // Later canvases in sort order and later widgets in tree order are drawn on top. Every pointer
  // press asks: the canvas order goes into a kept buffer.
  SortCanvases(canvasOrder_);
  PointerTarget* best = nullptr;
  for (Canvas* c : canvasOrder_) {
    if (!c->shown()) continue;
    TopmostTarget(c->gameObject(), position, best);
  }
  // Clearing keeps the buffer's capacity but leaves no canvas pointers behind that could outlive
  // their objects.
  canvasOrder_.clear();
  return best;
}

void UiSystem::PointerDown(int pointer, const Vec2& position) {
  PointerUp(pointer, position);  // a pointer holds one target at a time
  PointerTarget* t = HitTest(position);
  if (!t) return;
  // Recorded before the callback, so that if the handler hides the target, the next
  // ReleaseHidden() finds the press and ends it.
  held_.push_back({pointer, t, position});
  ++t->pressCount_;
  t->PointerDown(pointer, position);
}

void UiSystem::PointerMove(int pointer, const Vec2& position) {
  for (auto& h : held_) {
    if (h.pointer != pointer) continue;
    // The delta is measured from the previous event, not from the press: pressed at 10, then moved
    // to 14 and 15, it is 4 and then 1. A pointer that rests sends no drag.
    Vec2 delta = position - h.last;
    h.last = position;
    if (PointerTarget* t = h.target.get(); t && (delta.x != 0 || delta.y != 0)) t->PointerDrag(pointer, position, delta);
  }
}

void UiSystem::PointerUp(int pointer, const Vec2& position) {
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].pointer != pointer) continue;
    // The reference is copied out and the entry erased before the callback, which may itself press
    // or release and so change held_. The index is not used again afterwards.
    Ref<PointerTarget> ref = held_[i].target;
    held_.erase(held_.begin() + static_cast<long>(i));
    if (PointerTarget* t = ref.get()) {
      --t->pressCount_;
      // A target hidden or disabled since the press still gets its release, but `inside` is false,
      // so a button does not click.
      bool inside = t->shown() && t->interactable && t->screenRect().Contains(position);
      t->PointerUp(pointer, position, inside);
    }
    return;
  }
}

void UiSystem::ReleaseHidden() {
  for (size_t i = 0; i < held_.size();) {
    PointerTarget* t = held_[i].target.get();
    if (!t) {
      // A destroyed target has nobody to tell; the entry just goes. The index stays, because the
      // next entry has moved into this slot.
      held_.erase(held_.begin() + static_cast<long>(i));
      continue;
    }
    if (!t->shown() || !t->interactable) {
      Vec2 at = held_[i].last;
      int pointer = held_[i].pointer;
      // Erased before the callback, like in PointerUp(), so the same press cannot be released
      // twice. The last known position stands in for a release point, and `inside` is false so
      // that hiding a button never clicks it.
      held_.erase(held_.begin() + static_cast<long>(i));
      --t->pressCount_;
      t->PointerUp(pointer, at, false);
      continue;
    }
    ++i;
  }
}

void UiSystem::BeginFrame() {
  // Labels last one frame: those added from here on stay until the next BeginFrame().
  labels_.clear();
  if (Input* in = InputOf(engine_)) {
    Vec2 mouse = in->mousePosition();
    // The mouse is pointer -1. Down, move and up are handled in this order so that a press and
    // release within one frame still make a complete click.
    if (in->GetMouseButtonDown(0)) PointerDown(-1, mouse);
    if (in->GetMouseButton(0)) PointerMove(-1, mouse);
    if (in->GetMouseButtonUp(0)) PointerUp(-1, mouse);
    for (const Touch& t : in->touches()) {
      switch (t.phase) {
        case TouchPhase::Began: PointerDown(t.id, t.position); break;
        case TouchPhase::Moved: PointerMove(t.id, t.position); break;
        case TouchPhase::Stationary: break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: PointerUp(t.id, t.position); break;
      }
    }
  }
  ReleaseHidden();
}

void UiSystem::EndFrame() {
  // Texts: the final text of the frame, once, when it differs from the last one reported.
  for (size_t i = 0; i < texts_.size();) {
    Text* t = texts_[i].text.get();
    if (!t) {
      texts_.erase(texts_.begin() + static_cast<long>(i));
      continue;
    }
    // Compared once a frame, so a text changed from 1 to 2 and back to 1 before this point reports
    // nothing.
    if (t->text != texts_[i].last) {
      // The copy keeps the room the label has, so a label that grows in place (a typed text
      // with its room reserved) is copied without allocating.
      std::string& last = texts_[i].last;
      if (last.capacity() < t->text.capacity()) last.reserve(t->text.capacity());
      // Updated even when nobody listens, so a listener set later does not receive old changes.
      last = t->text;
      if (onTextChanged) onTextChanged(t->gameObject(), t->text);
    }
    ++i;
  }
  for (size_t i = 0; i < canvases_.size();) {
    Canvas* c = canvases_[i].get();
    if (!c) {
      canvases_.erase(canvases_.begin() + static_cast<long>(i));
      canvasDisplays_.erase(canvasDisplays_.begin() + static_cast<long>(i));
      continue;
    }
    if (c->targetDisplay != canvasDisplays_[i]) {
      // Only display 0 counts as shown: going from 0 to 1 reports hidden, 1 to 2 reports nothing,
      // and 2 to 0 reports shown.
      bool wasShown = canvasDisplays_[i] == 0, isShown = c->targetDisplay == 0;
      canvasDisplays_[i] = c->targetDisplay;
      if (wasShown != isShown && onShownChanged) onShownChanged(c->gameObject(), isShown);
    }
    ++i;
  }
  // Run again here so that targets hidden during the frame let go of their pointers now, not at
  // the next BeginFrame().
  ReleaseHidden();
}

void UiSystem::AppPause(bool paused) {
  if (!paused) return;
  // Focus is gone: whatever the pointers held is let go.
  auto held = std::move(held_);
  // The list is empty before the first callback, so a handler that leads back into PointerUp() or
  // ReleaseHidden() cannot lower a press count twice.
  held_.clear();
  for (auto& h : held)
    if (PointerTarget* t = h.target.get()) {
      --t->pressCount_;
      t->PointerUp(h.pointer, h.last, false);
    }
}

void UiSystem::Label(const Rect& rect, const Color& color, std::string text) {
  labels_.push_back({rect, color, std::move(text)});
}

bool UiSystem::ClickByName(std::string_view nameOrPath) {
  Button* b = FindClickable(nameOrPath);
  return b && b->Click();
}

Button* UiSystem::FindClickable(std::string_view nameOrPath) {
  std::vector<GameObject*> matches;
  // A slash anywhere switches to comparing full paths; otherwise only the object's own name is
  // compared, wherever it sits.
  const bool isPath = nameOrPath.find('/') != std::string_view::npos;
  // The active scene is searched first, so its button wins over one of the same name in the app
  // scene.
  for (Scene* s : {&engine_.activeScene(), &engine_.appScene()}) {
    s->ForEachObject([&](GameObject& o) {
      if (o.isDying()) return;
      if (isPath ? o.Path() == nameOrPath : o.name() == nameOrPath) matches.push_back(&o);
    });
  }
  // Only objects that carry a button count as matches.
  std::erase_if(matches, [](GameObject* o) { return o->GetComponent<Button>() == nullptr; });
  if (matches.empty()) {
    engine_.log().Warn("click {}: no button of that name", nameOrPath);
    return nullptr;
  }
  if (matches.size() > 1)
    engine_.log().Warn("click {}: {} buttons match; clicking {}", nameOrPath, matches.size(), matches[0]->Path());
  // Only the first match is considered: if it is hidden or disabled the call fails, even when a
  // later match could be clicked.
  Button* b = matches[0]->GetComponent<Button>();
  if (!b->shown()) {
    engine_.log().Warn("click {}: the button is hidden", nameOrPath);
    return nullptr;
  }
  if (!b->interactable) {
    engine_.log().Warn("click {}: the button is not clickable", nameOrPath);
    return nullptr;
  }
  return b;
}

}  // namespace lw
