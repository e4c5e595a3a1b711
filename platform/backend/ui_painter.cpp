/*
 * Draws the game's UI into an ImGui draw list. Paint goes through the shown canvases in order and
 * has a short-lived Painter walk each object tree, parents before children, then adds the loose
 * labels on top. Rectangles arrive in screen pixels with y up and are turned by ToBox into ImGui
 * points with y down; sizes go through Points. Opacity is handed down the tree, so a disabled
 * button fades what hangs below it. LoadFonts fills the font table that FontFor reads during
 * painting, so it belongs before the first Paint, once an ImGui context exists.
 */
#include "platform/backend/ui_painter.h"

#include "platform/packages/joystick.h"
#include "platform/packages/map.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/ui/ui.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace lw::backend {

namespace {

constexpr float kPiF = 3.14159265f;
constexpr std::string_view kRoundSprite = "round";

// Searched in order; the first directory holding a file wins, separately for the regular and bold
// faces.
constexpr const char* kFontDirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/"};

// Latin with its extensions, Greek and Cyrillic, punctuation, currency, arrows and a few
// shapes for the smaller sizes; the large size keeps to Latin and punctuation (atlas space).
const ImWchar kWideRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2010, 0x205E,
                               0x20A0, 0x20BF, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2600, 0x26FF, 0};
// ImGui reads ranges as first and last pairs up to a 0, and keeps the pointer until the atlas is
// built, so these arrays must outlive LoadFonts.
const ImWchar kNarrowRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0x20A0, 0x20BF, 0};

// A NaN would pass through clamp and give lround no valid result, so non-finite channels count as
// 0. alphaScale touches opacity only: alpha 1 at scale 0.5 becomes 128.
ImU32 Col(const Color& c, float alphaScale = 1) {
  auto b = [](float v) {
    return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f) * 255));
  };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

Color Mul(const Color& a, const Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Checked before ToBox, because one NaN or infinity would spread into the corners computed from
// the rectangle.
bool Finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// A box in ImGui points: top left and bottom right.
struct Box {
  ImVec2 a, b;
  float w() const { return b.x - a.x; }
  float h() const { return b.y - a.y; }
  ImVec2 center() const { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
};

class Painter {
 public:
  Painter(Engine& engine, ImDrawList& list, const ScreenMapping& m, const UiPainter::TextureLookup& textures,
          const std::function<ImFont*(double, bool)>& fonts)
      : engine_(engine), dl_(list), m_(m), textures_(textures), fonts_(fonts) {
    // Read once per Painter. Paint makes a new Painter on each call, so a change of control scheme
    // shows at the next Paint.
    const VirtualButtons* vb = VirtualButtonsOf(engine);
    touchControls_ = vb && vb->scheme() == ControlScheme::Touch;
  }

  Box ToBox(const Rect& r) const {
    const double sx = m_.pixelsPerPoint.x > 0 ? m_.pixelsPerPoint.x : 1;
    const double sy = m_.pixelsPerPoint.y > 0 ? m_.pixelsPerPoint.y : 1;
    // The flip: y counts up from the bottom of the screen, ImGui's down from the top. On a 1080
    // pixel high screen at 2 pixels a point, y = 50 and h = 40 give a top of (1080 - 90) / 2 = 495
    // and a bottom of 515. Negative sizes count as zero.
    const double top = m_.screenPixels.y - (r.y + std::max(0.0, r.h));
    return {ImVec2(float(r.x / sx), float(top / sy)),
            ImVec2(float((r.x + std::max(0.0, r.w)) / sx), float((m_.screenPixels.y - r.y) / sy))};
  }
  // Lengths use the vertical ratio alone, so a radius or font size has a single value even if the
  // two axes differ.
  float Points(double pixels) const {
    return float(pixels / (m_.pixelsPerPoint.y > 0 ? m_.pixelsPerPoint.y : 1));
  }

  void PaintCanvas(Canvas& canvas) {
    const double scale = canvas.ScaleFactor();
    Walk(canvas.gameObject(), scale, true, 1.f);
  }

  void PaintLabels(const std::vector<UiLabel>& labels) {
    // Label text is sized for a screen 720 pixels high: 18 becomes 27 pixels at 1080.
    const double scale = m_.screenPixels.y / 720.0;
    for (const UiLabel& l : labels) {
      if (!Finite(l.rect)) continue;
      DrawText(ToBox(l.rect), l.text, 18 * scale, l.color, TextAnchor::UpperLeft, false);
    }
  }

 private:
  // Draws an object's widgets, then its children. Nested canvases draw in their own turn.
  void Walk(GameObject& o, double scale, bool isRoot, float alpha) {
    // An inactive object hides its whole subtree, since the walk stops before reaching the
    // children.
    if (!o.activeInHierarchy()) return;
    // The root carries a Canvas itself, so without isRoot the walk would end at once.
    if (!isRoot && o.GetComponent<Canvas>()) return;
    // Starts equal to the object's own alpha; DrawWidgets lowers it for a disabled button. The
    // factors multiply, so one disabled button inside another leaves 0.36.
    float childAlpha = alpha;
    DrawWidgets(o, scale, alpha, childAlpha);
    for (const auto& child : o.children())
      if (child && !child->isDying()) Walk(*child, scale, false, childAlpha);
    // Map markers go over the map picture, which is a child of the map's object.
    if (MapCanvas* map = o.GetComponent<MapCanvas>(); map && map->isActiveAndEnabled())
      DrawMapMarkers(*map, scale, childAlpha);
  }

  // Each marker as a dot in its colour with a dark rim, at its map position from the map's
  // centre (map pixels are canvas units); markers beyond the map's edge sit on the edge, so a
  // far objective still shows its way.
  void DrawMapMarkers(const MapCanvas& map, double scale, float alpha) {
    const UiRect* rect = map.GetComponent<UiRect>();
    if (!rect) return;
    const Rect r = rect->ScreenRect();
    if (!Finite(r) || r.w <= 0 || r.h <= 0) return;
    const Box box = ToBox(r);
    const ImVec2 c = box.center();
    const float unit = Points(scale);
    const float rad = std::max(3.f, 7 * unit);
    // Pulled in by the dot's radius, so a marker held at the edge shows its full dot inside the
    // clip.
    const float halfW = box.w() / 2 - rad, halfH = box.h() / 2 - rad;
    dl_.PushClipRect(box.a, box.b, true);
    for (const MapMarkerView& v : map.Markers()) {
      if (!v.marker || !std::isfinite(v.position.x) || !std::isfinite(v.position.y)) continue;
      float x = float(v.position.x) * unit, y = -float(v.position.y) * unit;  // map y is up
      // How far the marker lies beyond the limits, as a ratio. Dividing both coordinates by it
      // keeps the direction: with limits of 100, a marker at (300, 150) has ratio 3 and lands at
      // (100, 50). The floor of 1 avoids dividing by zero on a tiny map.
      const float over = std::max(std::abs(x) / std::max(halfW, 1.f), std::abs(y) / std::max(halfH, 1.f));
      if (over > 1) {
        x /= over;
        y /= over;
      }
      const ImVec2 p(c.x + x, c.y + y);
      // The larger dark disc goes first; the coloured one then covers all but its rim.
      dl_.AddCircleFilled(p, rad + 1.5f, IM_COL32(10, 10, 14, int(220 * alpha)));
      dl_.AddCircleFilled(p, rad, Col(v.marker->color, alpha));
    }
    dl_.PopClipRect();
  }

  void DrawWidgets(GameObject& o, double scale, float alpha, float& childAlpha) {
    Button* button = o.GetComponent<Button>();
    Color tint = kWhite;
    if (button && button->isActiveAndEnabled()) {
      // Tested before pressed(), so a disabled button shows its disabled colour whatever its press
      // state.
      if (!button->interactable) {
        tint = button->disabledColor;
        childAlpha = alpha * 0.6f;  // the caption greys with its button
      } else if (button->pressed()) {
        tint = button->pressedColor;
      }
    }
    // Draw order is stacking order: images at the bottom, then sliders and touch controls, with
    // text last so that a caption stays on top of its own background. The button's tint reaches
    // images only.
    for (Image* img : o.GetComponents<Image>())
      if (img->shown()) DrawImage(*img, tint, alpha);
    for (Slider* s : o.GetComponents<Slider>())
      if (s->shown()) DrawSlider(*s, alpha);
    if (touchControls_) {
      for (OnScreenJoystick* j : o.GetComponents<OnScreenJoystick>())
        if (j->shown()) DrawStick(*j, scale, alpha);
      for (OnScreenButton* b : o.GetComponents<OnScreenButton>())
        if (b->shown()) DrawPadButton(*b, scale, alpha);
    }
    for (Text* t : o.GetComponents<Text>())
      if (t->shown()) {
        const Rect r = t->screenRect();
        if (Finite(r))
          DrawText(ToBox(r), t->text, t->fontSize * scale, t->color, t->alignment, t->bold, alpha);
      }
  }

  void DrawImage(const Image& img, const Color& tint, float alpha) {
    const Rect r = img.screenRect();
    if (!Finite(r) || r.w <= 0 || r.h <= 0) return;
    const Box box = ToBox(r);
    const Color c = Mul(img.color, tint);
    const float fill = img.filled ? static_cast<float>(img.fill()) : 1.f;
    if (fill <= 0) return;
    if (DrawTurned(img, box, c, alpha)) return;
    if (img.filled && fill < 1) {
      // A partial fill clips the picture instead of shrinking it, so the visible part is not
      // squashed. Horizontal grows from the left: a box from 100 to 300 at fill 0.25 shows 100 to
      // 150. Vertical grows from the bottom.
      if (img.fillMethod == FillMethod::Horizontal) {
        dl_.PushClipRect(box.a, ImVec2(box.a.x + box.w() * fill, box.b.y), true);
      } else if (img.fillMethod == FillMethod::Vertical) {
        dl_.PushClipRect(ImVec2(box.a.x, box.b.y - box.h() * fill), box.b, true);
      } else {
        // The pie is plain colour; the sprite is not consulted on this path.
        DrawRadial(box, fill, Col(c, alpha));
        return;
      }
      DrawImageBody(img, box, c, alpha);
      dl_.PopClipRect();
      return;
    }
    DrawImageBody(img, box, c, alpha);
  }

  // An image whose object is turned about the screen's depth axis (a gauge's needle) is drawn
  // as a quad turned about its pivot; false for an image that is not turned.
  bool DrawTurned(const Image& img, const Box& box, const Color& c, float alpha) {
    const double degrees = img.transform().eulerAngles().z;
    // Taking the remainder lets whole turns count as upright: 720 gives 0, while 450 gives 90 and
    // is drawn turned.
    if (!std::isfinite(degrees) || std::abs(std::remainder(degrees, 360.0)) < 1e-6) return false;
    const UiRect* rect = img.rect();
    const Vec2 pivot = rect ? rect->pivot : Vec2{0.5, 0.5};
    // The pivot in points; screen y is up and ImGui's is down, so the turn goes the other way.
    const ImVec2 p(box.a.x + box.w() * float(pivot.x), box.b.y - box.h() * float(pivot.y));
    const double a = -degrees * 3.14159265358979323846 / 180;
    const float cs = float(std::cos(a)), sn = float(std::sin(a));
    // With 90 degrees, cs is 0 and sn is -1, so a point 10 to the right of the pivot moves to 10
    // above it: positive angles turn anticlockwise on screen.
    auto turn = [&](float x, float y) {
      const float dx = x - p.x, dy = y - p.y;
      return ImVec2(p.x + dx * cs - dy * sn, p.y + dx * sn + dy * cs);
    };
    // Corners run top left, top right, bottom right, bottom left. The texture coordinates below
    // follow the same order, with v = 1 at the top.
    const ImVec2 q[4] = {turn(box.a.x, box.a.y), turn(box.b.x, box.a.y), turn(box.b.x, box.b.y),
                         turn(box.a.x, box.b.y)};
    if (!img.sprite.empty()) {
      if (uint32_t tex = textures_ ? textures_(img.sprite) : 0) {
        dl_.AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), q[0], q[1], q[2], q[3],
                         ImVec2(0, 1), ImVec2(1, 1), ImVec2(1, 0), ImVec2(0, 0), Col(c, alpha));
        return true;
      }
    }
    dl_.AddQuadFilled(q[0], q[1], q[2], q[3], Col(c, alpha));
    return true;
  }

  // Tries each way to draw in turn: the built-in disc, a texture found by sprite name, a picture
  // from DrawSpritePicture, and last a plain rectangle. A lookup result of 0 means no texture, so
  // an unknown sprite still shows as a coloured box.
  void DrawImageBody(const Image& img, const Box& box, const Color& c, float alpha) {
    if (img.sprite == kRoundSprite) {  // a disc in the image's colour (dots, dials)
      // Half the shorter side as radius keeps the disc round and inside a box that is not square.
      dl_.AddCircleFilled(box.center(), std::min(box.w(), box.h()) / 2, Col(c, alpha), 40);
      return;
    }
    if (!img.sprite.empty()) {
      if (uint32_t tex = textures_ ? textures_(img.sprite) : 0) {
        // GL textures start at the bottom row.
        dl_.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), box.a, box.b, ImVec2(0, 1),
                     ImVec2(1, 0), Col(c, alpha));
        return;
      }
      // Only the opacity is passed on here, not the image's red, green and blue.
      if (DrawSpritePicture(dl_, img.sprite, box.a.x, box.a.y, box.b.x, box.b.y, c.a * alpha)) return;
    }
    dl_.AddRectFilled(box.a, box.b, Col(c, alpha));
  }

  // A pie from twelve o'clock, clockwise, clipped to the box.
  void DrawRadial(const Box& box, float fill, ImU32 col) {
    const ImVec2 c = box.center();
    // Half the diagonal, so the pie reaches the corners and the clip trims it to the box. A 60 by
    // 80 box gives 50, plus 1 to spare.
    const float radius = std::sqrt(box.w() * box.w() + box.h() * box.h()) / 2 + 1;
    // With y pointing down, growing angles run clockwise, and minus a quarter turn is straight up.
    const float start = -kPiF / 2, end = start + fill * 2 * kPiF;
    dl_.PushClipRect(box.a, box.b, true);
    // Convex slices of at most a quarter turn each.
    for (float a = start; a < end - 1e-4f; a += kPiF / 2) {
      const float b = std::min(end, a + kPiF / 2);
      dl_.PathLineTo(c);
      dl_.PathArcTo(c, radius, a, b, std::max(2, static_cast<int>((b - a) / (kPiF / 2) * 16)));
      dl_.PathFillConvex(col);
    }
    dl_.PopClipRect();
  }

  void DrawSlider(const Slider& s, float alpha) {
    const Rect r = s.screenRect();
    if (!Finite(r) || r.w <= 0 || r.h <= 0) return;
    const Box box = ToBox(r);
    // The clamp keeps the bar and knob centre within the track even if the value is out of range.
    const float t = static_cast<float>(math::Clamp01(s.normalizedValue()));
    const float h = box.h();
    const float trackH = std::max(4.f, h * 0.5f);
    const float cy = box.center().y;
    const ImVec2 ta(box.a.x, cy - trackH / 2), tb(box.b.x, cy + trackH / 2);
    const Color track{s.color.r * 0.28f + 0.06f, s.color.g * 0.28f + 0.06f, s.color.b * 0.28f + 0.08f,
                      s.color.a * 0.95f};
    dl_.AddRectFilled(ta, tb, Col(track, alpha), trackH / 2);
    const float fx = box.a.x + box.w() * t;
    // A non-empty bar is at least as wide as it is high, so its rounded ends keep their shape: on
    // a track 200 wide and 10 high, 2% would be 4 wide and is drawn as 10. Zero draws no bar.
    if (t > 0)
      dl_.AddRectFilled(ta, ImVec2(std::max(fx, ta.x + trackH), tb.y), Col(s.fillColor, alpha), trackH / 2);
    if (!s.handle) return;
    const float knob = std::max(6.f, h * 0.62f);
    // Shadow, knob and ring are laid down in that order; the shadow sits 1.5 points lower, so a
    // thin edge shows beneath.
    dl_.AddCircleFilled(ImVec2(fx, cy + 1.5f), knob, IM_COL32(0, 0, 0, int(70 * alpha)));
    dl_.AddCircleFilled(ImVec2(fx, cy), knob, Col(Color{0.96f, 0.96f, 0.98f, s.color.a}, alpha));
    dl_.AddCircle(ImVec2(fx, cy), knob, Col(s.fillColor, alpha), 0, std::max(1.5f, knob * 0.14f));
  }

  void DrawStick(const OnScreenJoystick& j, double scale, float alpha) {
    const Rect r = j.screenRect();
    if (!Finite(r)) return;
    const Box box = ToBox(r);
    const ImVec2 c = box.center();
    const float base = std::min(box.w(), box.h()) / 2;
    // The radius is in canvas units: `scale` turns it into pixels, then Points into ImGui points.
    // A negative or non-finite radius leaves the knob in the centre.
    const float travel = Points(std::max(0.0, std::isfinite(j.radius) ? j.radius : 0.0) * scale);
    // Each axis is held to -1..1 on its own, and a non-finite value counts as centred.
    const float kx = static_cast<float>(std::clamp(std::isfinite(j.knob.x) ? j.knob.x : 0.0, -1.0, 1.0));
    const float ky = static_cast<float>(std::clamp(std::isfinite(j.knob.y) ? j.knob.y : 0.0, -1.0, 1.0));
    dl_.AddCircleFilled(c, base, Col(Color{0.1f, 0.11f, 0.14f, 0.45f * j.color.a}, alpha));
    dl_.AddCircle(c, base, Col(Color{1, 1, 1, 0.55f * j.color.a}, alpha), 0, std::max(2.f, base * 0.03f));
    const ImVec2 k(c.x + kx * travel, c.y - ky * travel);  // up on the screen is up in points' minus y
    const float kr = base * 0.42f;
    dl_.AddCircleFilled(k, kr,
                        Col(Color{0.92f, 0.93f, 0.96f, (j.pressed() ? 0.95f : 0.75f) * j.color.a}, alpha));
  }

  void DrawPadButton(const OnScreenButton& b, double scale, float alpha) {
    const Rect r = b.screenRect();
    if (!Finite(r)) return;
    const Box box = ToBox(r);
    const ImVec2 c = box.center();
    const float rad = std::min(box.w(), box.h()) / 2;
    const float shade = b.pressed() ? 0.62f : 1.f;
    // Green and blue are cut harder than red, then lifted a little, so a white button comes out
    // reddish: 0.85, 0.42, 0.42. Pressing darkens it through `shade`.
    const Color fill{b.color.r * shade * 0.85f, b.color.g * shade * 0.3f + 0.12f,
                     b.color.b * shade * 0.3f + 0.12f, 0.55f * b.color.a};
    dl_.AddCircleFilled(c, rad, Col(fill, alpha));
    dl_.AddCircle(c, rad, Col(Color{1, 1, 1, 0.7f * b.color.a}, alpha), 0, std::max(2.f, rad * 0.04f));
    // The label takes 22% of the button's height, at most 28 canvas units: at scale 1, a height of
    // 100 gives 22 and a height of 200 gives 28.
    if (!b.label.empty())
      DrawText(box, b.label, std::min(r.h * 0.22, 28 * scale), Color{1, 1, 1, b.color.a},
               TextAnchor::MiddleCenter, true, alpha);
  }

 public:
  void DrawText(const Box& box, const std::string& text, double sizePixels, const Color& color,
                TextAnchor align, bool bold, float alpha = 1) {
    // Written as a negated comparison so that a NaN size is rejected too.
    if (text.empty() || !(sizePixels > 0.5)) return;
    // The cap also turns an infinite size into a finite one before it reaches the layout sums.
    sizePixels = std::min(sizePixels, 4096.0);
    ImFont* font = fonts_(sizePixels, bold);
    if (!font) return;
    const float size = Points(sizePixels);
    const float width = std::max(1.f, box.w());
    // Lines: the text's own newlines, then word wrap at the box's width.
    struct Line {
      const char* b;
      const char* e;
      float w;
    };
    std::vector<Line> lines;
    const char* p = text.data();
    const char* end = p + text.size();
    // CalcWordWrapPositionA wants a scale relative to the baked size, while CalcTextSizeA and
    // AddText take the size itself.
    const float scaleToFont = size / font->FontSize;
    // The comparison includes `end` so that a trailing newline gives a last empty line: "a\n"
    // makes two lines. The break on reaching the end stops the loop.
    while (p <= end) {
      const char* nl = std::find(p, end, '\n');
      const char* s = p;
      do {
        const char* wrap = s == nl ? nl : font->CalcWordWrapPositionA(scaleToFont, s, nl, width);
        if (wrap == s) wrap = s + 1;  // at least one byte (a glyph wider than the box)
        // Must follow the step above: on an empty line s + 1 would pass the newline, and this
        // pulls it back.
        if (wrap > nl) wrap = nl;
        // Trailing spaces are left out of the measured width, or they would push centred and
        // right-aligned lines to the left.
        const char* le = wrap;
        while (le > s && (le[-1] == ' ')) --le;
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0, s, le).x;
        lines.push_back({s, le, w});
        // Spaces at a wrap are dropped so the next line starts on a word; those that open a
        // paragraph stay.
        s = wrap;
        while (s < nl && *s == ' ') ++s;
      } while (s < nl);
      if (nl == end) break;
      p = nl + 1;
    }
    const float lineH = size * 1.12f;
    const float total = lineH * static_cast<float>(lines.size());
    // An anchor of value 4 gives column 1 and row 1, centred both ways.
    const int col = static_cast<int>(align) % 3,
              row = static_cast<int>(align) / 3;  // enum order: upper, middle, lower
    // The block is placed as a whole: three lines at size 20 take 67.2, so centred on 100 they
    // start at 66.4. Text taller than its box spills over, as nothing clips it here.
    float y = row == 0 ? box.a.y : row == 1 ? box.center().y - total / 2 : box.b.y - total;
    const ImU32 ink = Col(color, alpha);
    // The shadow's opacity follows the text's, so both fade together.
    const ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(90 * std::clamp(color.a * alpha, 0.f, 1.f)));
    for (const Line& l : lines) {
      const float x = col == 0 ? box.a.x : col == 1 ? box.center().x - l.w / 2 : box.b.x - l.w;
      const float off = std::max(1.f, size * 0.05f);
      // A soft drop shadow keeps light text readable on busy pictures.
      dl_.AddText(font, size, ImVec2(x + off * 0.6f, y + (lineH - size) / 2 + off), shadow, l.b, l.e);
      dl_.AddText(font, size, ImVec2(x, y + (lineH - size) / 2), ink, l.b, l.e);
      y += lineH;
    }
  }

 private:
  // These references are borrowed, not owned. What they refer to must outlive the Painter, which
  // Paint keeps on its stack for one call.
  Engine& engine_;
  ImDrawList& dl_;
  const ScreenMapping& m_;
  const UiPainter::TextureLookup& textures_;
  const std::function<ImFont*(double, bool)>& fonts_;
  bool touchControls_ = false;
};

}  // namespace

void UiPainter::LoadFonts(Log& log) {
  ImGuiIO& io = ImGui::GetIO();
  std::string regular, boldPath;
  for (const char* dir : kFontDirs) {
    // Passing an error code makes exists report trouble as false instead of throwing, so an
    // unreadable directory is just skipped.
    std::error_code ec;
    if (regular.empty() && std::filesystem::exists(std::string(dir) + "DejaVuSans.ttf", ec))
      regular = std::string(dir) + "DejaVuSans.ttf";
    if (boldPath.empty() && std::filesystem::exists(std::string(dir) + "DejaVuSans-Bold.ttf", ec))
      boldPath = std::string(dir) + "DejaVuSans-Bold.ttf";
  }
  // Without a bold file, bold text uses the regular face.
  if (boldPath.empty()) boldPath = regular;
  const float sizes[kSizes] = {20, 40, 80};
  if (!regular.empty()) {
    for (int i = 0; i < kSizes; ++i) {
      ImFontConfig cfg;
      // Only the smallest size is oversampled sideways; doing so for the larger ones would take
      // far more atlas space.
      cfg.OversampleH = i == 0 ? 2 : 1;
      cfg.OversampleV = 1;
      const ImWchar* ranges = i < 2 ? kWideRanges : kNarrowRanges;
      regular_[i] = io.Fonts->AddFontFromFileTTF(regular.c_str(), sizes[i], &cfg, ranges);
      bold_[i] = io.Fonts->AddFontFromFileTTF(boldPath.c_str(), sizes[i], &cfg, ranges);
      sizes_[i] = sizes[i];
    }
  }
  if (!regular.empty()) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    overlay_ = io.Fonts->AddFontFromFileTTF(regular.c_str(), 15, &cfg, kNarrowRanges);
  }
  // Judged by the smallest size of both faces. If either is missing, the fallback below overwrites
  // every slot, so regular and bold then share one font.
  trueType_ = regular_[0] && bold_[0];
  if (!trueType_) {
    log.Info("window: no DejaVu Sans font installed; the UI uses ImGui's built-in font");
    ImFont* f = io.Fonts->AddFontDefault();
    for (int i = 0; i < kSizes; ++i) regular_[i] = bold_[i] = f, sizes_[i] = 13;
    overlay_ = f;
  }
  // The overlay's windows use a small size of their own.
  io.FontDefault = overlay_ ? overlay_ : regular_[0];
}

// The 0.9 allows slight enlargement: a request for 22 pixels needs 19.8 and gets the 20 font,
// while 23 needs 20.7 and gets the 40. Requests too large for every size use the last one,
// stretched by the caller's size.
ImFont* UiPainter::FontFor(double pixels, bool bold) const {
  ImFont* const* set = bold ? bold_ : regular_;
  // The smallest baked size at least as big as asked (downscaling keeps glyphs crisp).
  for (int i = 0; i < kSizes; ++i)
    if (sizes_[i] >= pixels * 0.9 && set[i]) return set[i];
  return set[kSizes - 1] ? set[kSizes - 1] : ImGui::GetFont();
}

void UiPainter::Paint(Engine& engine, ImDrawList& list, const ScreenMapping& mapping,
                      const TextureLookup& textures) {
  UiSystem* ui = UiOf(engine);
  if (!ui) return;
  // A named variable on purpose: Painter stores a reference to it, and a temporary made in the
  // constructor call would be gone before the first text is drawn.
  const std::function<ImFont*(double, bool)> fonts = [this](double px, bool b) { return FontFor(px, b); };
  Painter p(engine, list, mapping, textures, fonts);
  // Later canvases cover earlier ones, and the labels painted after the loop cover them all.
  for (Canvas* c : ui->CanvasesInOrder())
    if (c && c->shown()) p.PaintCanvas(*c);
  p.PaintLabels(ui->labels());
}

}  // namespace lw::backend
