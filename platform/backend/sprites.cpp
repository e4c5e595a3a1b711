// The little pictures of the sprite ids the scenes name, drawn with draw-list shapes: the
// game tiles of the container menu, the house adverts and the coin and cash icons.

#include "platform/backend/ui_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace lw::backend {

namespace {

constexpr float kPiF = 3.14159265f;

// Draws in a unit box (u right, v down, both 0..1) mapped onto the sprite's box.
class Sketch {
 public:
  // Alpha is clamped here so that C can scale by it without leaving 0..255. The corners must
  // already be in order, since w_ and h_ are plain differences; DrawSpritePicture checks that
  // first.
  Sketch(ImDrawList& dl, float x0, float y0, float x1, float y1, float alpha)
      : dl_(dl), x0_(x0), y0_(y0), w_(x1 - x0), h_(y1 - y0), alpha_(std::clamp(alpha, 0.f, 1.f)) {}

  // In a box from x 100 to 300, u 0.5 lands on pixel 200. Values outside 0..1 are allowed and fall
  // outside the box, where the clip cuts them off.
  ImVec2 P(float u, float v) const { return {x0_ + u * w_, y0_ + v * h_}; }
  // Radii, line widths and text sizes go through this so circles stay round in any box: at 200 by
  // 100 pixels, S(0.1) is 10, while a step of 0.1 in u is 20.
  float S(float s) const { return s * std::min(w_, h_); }  // a length in units of the shorter side
  // The sprite's fade is applied only here, so a colour made without C would ignore it. An alpha
  // of 120 at half fade becomes 60.
  ImU32 C(int r, int g, int b, int a = 255) const { return IM_COL32(r, g, b, static_cast<int>(a * alpha_)); }

  void Rect(float u0, float v0, float u1, float v1, ImU32 c, float round = 0) {
    dl_.AddRectFilled(P(u0, v0), P(u1, v1), c, S(round));
  }
  // ImGui takes the corner colours clockwise from the upper left, so top, top, bottom, bottom
  // gives a purely vertical blend.
  void Gradient(float u0, float v0, float u1, float v1, ImU32 top, ImU32 bottom) {
    dl_.AddRectFilledMultiColor(P(u0, v0), P(u1, v1), top, top, bottom, bottom);
  }
  void Circle(float u, float v, float r, ImU32 c) { dl_.AddCircleFilled(P(u, v), S(r), c, 32); }
  void Ring(float u, float v, float r, ImU32 c, float thick) {
    dl_.AddCircle(P(u, v), S(r), c, 32, S(thick));
  }
  void Tri(float u0, float v0, float u1, float v1, float u2, float v2, ImU32 c) {
    dl_.AddTriangleFilled(P(u0, v0), P(u1, v1), P(u2, v2), c);
  }
  void Quad(float u0, float v0, float u1, float v1, float u2, float v2, float u3, float v3, ImU32 c) {
    dl_.AddQuadFilled(P(u0, v0), P(u1, v1), P(u2, v2), P(u3, v3), c);
  }
  void Line(float u0, float v0, float u1, float v1, ImU32 c, float thick) {
    dl_.AddLine(P(u0, v0), P(u1, v1), c, S(thick));
  }
  void Text(float u, float v, float size, ImU32 c, const char* text) {
    // The atlas's second font is the painter's bold 20 px one (the first without a TrueType font).
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* f = atlas->Fonts.Size > 1 ? atlas->Fonts[1] : ImGui::GetFont();
    if (!f) return;
    const float px = S(size);
    // Measured with a practically unlimited width and no wrapping, so the text stays on one line
    // and half its size can be taken off to centre it on (u, v).
    const ImVec2 sz = f->CalcTextSizeA(px, 1e9f, 0, text);
    const ImVec2 p = P(u, v);
    // The shadow goes first, shifted right and down by 0.012 of the shorter side, so that the text
    // proper covers it.
    dl_.AddText(f, px, ImVec2(p.x - sz.x / 2 + S(0.012f), p.y - sz.y / 2 + S(0.012f)), C(0, 0, 0, 120), text);
    dl_.AddText(f, px, ImVec2(p.x - sz.x / 2, p.y - sz.y / 2), c, text);
  }
  // The last argument intersects with the clip already in force, so a sprite partly outside its
  // panel is still cut at the panel's edge. Each call needs an Unclip, or later drawing in the
  // list stays clipped.
  void Clip() { dl_.PushClipRect(P(0, 0), P(1, 1), true); }
  void Unclip() { dl_.PopClipRect(); }

 private:
  ImDrawList& dl_;
  float x0_, y0_, w_, h_, alpha_;
};

// A skyline of blocks with lit windows along a baseline.
void Skyline(Sketch& k, float base, ImU32 body, ImU32 lit, unsigned seed) {
  // Starts left of the box and runs past its right side, so no gap shows at either edge once
  // clipped.
  float u = -0.02f;
  unsigned s = seed;
  while (u < 1.02f) {
    // A small generator with its own seed rather than a shared random source: the same seed gives
    // the same skyline on every redraw, so windows don't flicker. Unsigned overflow wraps by
    // definition. Adding or removing a step changes every block after it.
    s = s * 1103515245u + 12345u;
    // The remainder is 0..99, so widths run from 0.07 to just under 0.16.
    const float w = 0.07f + (s >> 16) % 100 / 100.f * 0.09f;
    s = s * 1103515245u + 12345u;
    // Blocks rise between 0.18 and just under 0.5 above the baseline. With base 0.7 the roofs lie
    // between v 0.52 and about 0.2.
    const float top = base - 0.18f - (s >> 16) % 100 / 100.f * 0.32f;
    k.Rect(u, top, u + w, base, body);
    // The loop limits leave room for a whole window (0.014 by 0.025) inside the block, so none
    // sticks out over its edge. The narrowest block gets two columns.
    for (float wy = top + 0.04f; wy < base - 0.04f; wy += 0.06f)
      for (float wx = u + 0.015f; wx < u + w - 0.02f; wx += 0.03f) {
        s = s * 1103515245u + 12345u;
        // About one window in three is lit; the others are left as plain wall. The generator
        // advances for unlit windows too.
        if ((s >> 16) % 3 == 0) k.Rect(wx, wy, wx + 0.014f, wy + 0.025f, lit);
      }
    u += w + 0.008f;
  }
}

// u is the rear-to-front start and v the underside of the body, which is also the axle line, so
// the wheels hang 0.09 of the length below v. With v 0.95 and len 0.5 in a square box the roof is
// at 0.79 and the tyres end at 0.995, just inside the picture.
void Car(Sketch& k, float u, float v, float len, ImU32 body, ImU32 glass) {
  const float h = len * 0.32f;
  k.Rect(u, v - h * 0.55f, u + len, v, body, 0.02f);  // body
  k.Quad(u + len * 0.2f, v - h * 0.55f, u + len * 0.32f, v - h, u + len * 0.68f, v - h, u + len * 0.8f,
         v - h * 0.55f, body);  // cabin
  k.Quad(u + len * 0.27f, v - h * 0.58f, u + len * 0.35f, v - h * 0.92f, u + len * 0.48f, v - h * 0.92f,
         u + len * 0.48f, v - h * 0.58f, glass);
  k.Quad(u + len * 0.52f, v - h * 0.58f, u + len * 0.52f, v - h * 0.92f, u + len * 0.65f, v - h * 0.92f,
         u + len * 0.73f, v - h * 0.58f, glass);
  // Wheels come after the body so that their upper halves cover it.
  for (float wu : {0.22f, 0.78f}) {
    k.Circle(u + len * wu, v, len * 0.09f, k.C(20, 20, 22));
    k.Circle(u + len * wu, v, len * 0.04f, k.C(150, 150, 156));
  }
}

// Placed by the feet: every part is a fraction of height measured up from foot, and widths follow
// from hw. With foot 0.9 and height 0.42 the head's centre is at about v 0.51. The five-argument
// Figure below is anchored differently, so the two are not interchangeable.
void Figure(Sketch& k, float u, float foot, float height, ImU32 shirt, ImU32 skin, ImU32 legs) {
  const float hw = height * 0.16f;
  k.Rect(u - hw * 0.8f, foot - height * 0.48f, u - hw * 0.1f, foot, legs, 0.01f);
  k.Rect(u + hw * 0.1f, foot - height * 0.48f, u + hw * 0.8f, foot, legs, 0.01f);
  k.Rect(u - hw, foot - height * 0.84f, u + hw, foot - height * 0.44f, shirt, 0.02f);
  k.Line(u + hw, foot - height * 0.78f, u + hw * 2.6f, foot - height * 0.72f, shirt, height * 0.07f);
  k.Rect(u + hw * 2.3f, foot - height * 0.78f, u + hw * 3.9f, foot - height * 0.7f,
         k.C(30, 30, 34));  // a pistol
  k.Circle(u, foot - height * 0.92f, height * 0.09f, skin);
}

// Painted back to front, as in all these pictures, since later shapes simply cover earlier ones.
// The sky, the skyline's baseline and the road all meet at v 0.7; move them together.
void TileKavo(Sketch& k) {
  // Night over the city: a dusk sky, a skyline with lit windows, a sports car on the road.
  k.Gradient(0, 0, 1, 0.7f, k.C(34, 26, 70), k.C(236, 110, 70));
  k.Circle(0.78f, 0.2f, 0.09f, k.C(255, 232, 180));
  Skyline(k, 0.7f, k.C(28, 24, 44), k.C(255, 210, 110), 7);
  k.Rect(0, 0.7f, 1, 1, k.C(42, 42, 48));
  // Five dashes, at 0.04, 0.24 and so on to 0.84, each as long as the gap after it.
  for (float u = 0.04f; u < 1; u += 0.2f) k.Rect(u, 0.84f, u + 0.1f, 0.86f, k.C(230, 210, 90));
  Car(k, 0.16f, 0.95f, 0.5f, k.C(220, 40, 40), k.C(120, 170, 210));
  // A helicopter over the roofs.
  k.Rect(0.62f, 0.3f, 0.76f, 0.37f, k.C(20, 20, 26), 0.03f);
  k.Line(0.76f, 0.33f, 0.9f, 0.31f, k.C(20, 20, 26), 0.015f);
  k.Line(0.56f, 0.28f, 0.82f, 0.28f, k.C(20, 20, 26), 0.01f);
}

void TilePelmo(Sketch& k) {
  // Daylight street: blue sky, sun, grey blocks, a taxi and a gunman on the sidewalk.
  k.Gradient(0, 0, 1, 0.62f, k.C(70, 140, 220), k.C(180, 220, 250));
  k.Circle(0.18f, 0.18f, 0.08f, k.C(255, 236, 140));
  Skyline(k, 0.62f, k.C(120, 128, 146), k.C(200, 225, 250), 19);
  k.Rect(0, 0.62f, 1, 0.7f, k.C(170, 170, 165));
  k.Rect(0, 0.7f, 1, 1, k.C(60, 62, 68));
  // The seventh dash starts at 0.98 and would end at 1.06; the clip trims it, so the marking seems
  // to run on past the picture.
  for (float u = 0.02f; u < 1; u += 0.16f) k.Rect(u, 0.84f, u + 0.08f, 0.86f, k.C(240, 240, 240));
  Car(k, 0.44f, 0.95f, 0.46f, k.C(250, 196, 30), k.C(90, 130, 170));
  Figure(k, 0.18f, 0.9f, 0.42f, k.C(200, 60, 50), k.C(224, 172, 130), k.C(40, 44, 60));
}

void HouseAdCity(Sketch& k) {
  k.Gradient(0, 0, 1, 0.75f, k.C(255, 170, 90), k.C(250, 230, 170));
  // A seed of its own gives this advert a different row of blocks from the two tiles.
  Skyline(k, 0.75f, k.C(60, 50, 80), k.C(255, 230, 140), 31);
  k.Rect(0, 0.75f, 1, 1, k.C(40, 40, 46));
  Car(k, 0.3f, 0.96f, 0.4f, k.C(40, 120, 220), k.C(170, 200, 230));
}

void HouseAdTank(Sketch& k) {
  k.Gradient(0, 0, 1, 0.65f, k.C(150, 170, 120), k.C(220, 210, 160));
  k.Rect(0, 0.65f, 1, 1, k.C(140, 120, 80));
  const ImU32 hull = k.C(74, 92, 52), dark = k.C(40, 50, 30);
  k.Rect(0.14f, 0.72f, 0.86f, 0.86f, dark, 0.06f);  // tracks
  // Six road wheels, from 0.2 to 0.75, drawn over the dark track band and centred on its height.
  for (float u = 0.2f; u < 0.84f; u += 0.11f) k.Circle(u, 0.79f, 0.045f, k.C(90, 96, 80));
  k.Quad(0.18f, 0.72f, 0.24f, 0.6f, 0.8f, 0.6f, 0.84f, 0.72f, hull);
  k.Rect(0.36f, 0.46f, 0.64f, 0.61f, hull, 0.05f);  // turret
  k.Rect(0.62f, 0.5f, 0.95f, 0.545f, hull);         // barrel
}

void HouseAdHeli(Sketch& k) {
  k.Gradient(0, 0, 1, 1, k.C(90, 160, 230), k.C(200, 230, 250));
  // Both hills are discs whose lower parts lie outside the box; only the clip turns them into
  // rounded ground.
  k.Circle(0.2f, 0.85f, 0.3f, k.C(110, 150, 100));
  k.Circle(0.75f, 0.95f, 0.35f, k.C(90, 130, 90));
  const ImU32 body = k.C(40, 44, 52);
  k.Rect(0.26f, 0.38f, 0.62f, 0.6f, body, 0.1f);                        // cabin
  k.Quad(0.55f, 0.44f, 0.92f, 0.46f, 0.92f, 0.5f, 0.55f, 0.54f, body);  // tail
  k.Rect(0.88f, 0.38f, 0.93f, 0.5f, body);                              // tail fin
  k.Rect(0.3f, 0.42f, 0.42f, 0.52f, k.C(150, 200, 240), 0.04f);         // window
  k.Line(0.42f, 0.38f, 0.42f, 0.32f, body, 0.02f);
  k.Line(0.08f, 0.31f, 0.78f, 0.31f, body, 0.018f);  // rotor
  k.Line(0.3f, 0.62f, 0.58f, 0.62f, body, 0.015f);   // skids
  k.Line(0.34f, 0.6f, 0.34f, 0.62f, body, 0.012f);
  k.Line(0.54f, 0.6f, 0.54f, 0.62f, body, 0.012f);
}

void IconCoin(Sketch& k) {
  // The dark disc sits 0.02 right and 0.04 down from the gold one, so it shows as a shaded rim.
  // Its lowest point is 0.54 + 0.46 = 1.0, right at the edge of a square box.
  k.Circle(0.52f, 0.54f, 0.46f, k.C(150, 100, 20));
  k.Circle(0.5f, 0.5f, 0.46f, k.C(250, 196, 50));
  k.Circle(0.5f, 0.5f, 0.34f, k.C(255, 216, 90));
  k.Ring(0.5f, 0.5f, 0.34f, k.C(200, 140, 30), 0.04f);
  // A star in the middle.
  for (int i = 0; i < 5; ++i) {
    // a0 points at a tip; v grows downwards, so -90 degrees is straight up. The notches a1 and am
    // lie 36 degrees to either side, nearer the centre (0.09 against 0.22). Each arm is two
    // triangles from the centre, listed by growing angle, which is clockwise on screen, the order
    // ImGui expects for smooth edges.
    const float a0 = -kPiF / 2 + i * 2 * kPiF / 5;
    const float a1 = a0 + kPiF / 5, am = a0 - kPiF / 5;
    k.Tri(0.5f, 0.5f, 0.5f + 0.22f * std::cos(a0), 0.5f + 0.22f * std::sin(a0), 0.5f + 0.09f * std::cos(a1),
          0.5f + 0.09f * std::sin(a1), k.C(200, 140, 30));
    k.Tri(0.5f, 0.5f, 0.5f + 0.09f * std::cos(am), 0.5f + 0.09f * std::sin(am), 0.5f + 0.22f * std::cos(a0),
          0.5f + 0.22f * std::sin(a0), k.C(200, 140, 30));
  }
}

void IconCash(Sketch& k) {
  // Two banknotes, the front one with its round medallion.
  k.Quad(0.1f, 0.3f, 0.86f, 0.18f, 0.94f, 0.62f, 0.18f, 0.74f, k.C(40, 120, 60));
  k.Rect(0.04f, 0.3f, 0.92f, 0.78f, k.C(70, 170, 90), 0.05f);
  k.Rect(0.1f, 0.36f, 0.86f, 0.72f, k.C(110, 200, 120), 0.03f);
  k.Circle(0.48f, 0.54f, 0.14f, k.C(60, 150, 80));
  // Shares the medallion's centre, and at 0.22 high fits inside its 0.28 diameter.
  k.Text(0.48f, 0.54f, 0.22f, k.C(230, 255, 230), "$");
}


// ---- game A's shop and story pictures ----

// A gun on a dark display board, its barrel to the right.
void Board(Sketch& k) {
  // Fills the whole box, so a weapon picture has to call Board before drawing anything else.
  k.Gradient(0, 0, 1, 1, k.C(44, 52, 60), k.C(22, 26, 30));
  k.Rect(0.04f, 0.84f, 0.96f, 0.88f, k.C(255, 170, 40, 160));
}

void KavoRifle(Sketch& k) {
  Board(k);
  k.Quad(0.08f, 0.5f, 0.3f, 0.46f, 0.32f, 0.6f, 0.1f, 0.72f, k.C(120, 76, 40));  // stock
  k.Rect(0.3f, 0.44f, 0.62f, 0.56f, k.C(54, 58, 64), 0.02f);                      // receiver
  k.Rect(0.6f, 0.47f, 0.94f, 0.51f, k.C(70, 74, 80));                             // barrel
  k.Rect(0.38f, 0.36f, 0.58f, 0.42f, k.C(24, 24, 28), 0.02f);                     // scope
  k.Quad(0.44f, 0.56f, 0.5f, 0.56f, 0.48f, 0.72f, 0.42f, 0.72f, k.C(40, 42, 46));  // magazine
  k.Quad(0.34f, 0.56f, 0.39f, 0.56f, 0.37f, 0.68f, 0.32f, 0.68f, k.C(90, 60, 34));  // grip
}

void KavoBazooka(Sketch& k) {
  Board(k);
  k.Rect(0.08f, 0.4f, 0.9f, 0.56f, k.C(88, 100, 56), 0.06f);  // the tube
  k.Rect(0.86f, 0.37f, 0.94f, 0.59f, k.C(60, 70, 40), 0.02f);  // muzzle ring
  k.Rect(0.05f, 0.38f, 0.12f, 0.58f, k.C(60, 70, 40), 0.02f);  // back ring
  k.Rect(0.4f, 0.3f, 0.5f, 0.4f, k.C(40, 44, 46));              // sight
  k.Quad(0.44f, 0.56f, 0.5f, 0.56f, 0.48f, 0.72f, 0.42f, 0.72f, k.C(40, 42, 46));  // grip
  // Reaches exactly u 1.0 in a square box; a larger radius would be cut flat by the clip.
  k.Circle(0.95f, 0.48f, 0.05f, k.C(180, 40, 30));  // the missile's red nose
}

void KavoMachineGun(Sketch& k) {
  Board(k);
  k.Quad(0.08f, 0.46f, 0.24f, 0.44f, 0.26f, 0.56f, 0.1f, 0.64f, k.C(50, 52, 56));  // stock
  k.Rect(0.24f, 0.4f, 0.66f, 0.58f, k.C(58, 62, 68), 0.02f);                      // receiver
  k.Rect(0.64f, 0.45f, 0.94f, 0.5f, k.C(74, 78, 84));                             // barrel
  // Four fins at 0.68, 0.74, 0.8 and 0.86, slightly taller than the barrel so they stand out above
  // and below it.
  for (int i = 0; i < 4; ++i) k.Rect(0.68f + 0.06f * i, 0.43f, 0.7f + 0.06f * i, 0.52f, k.C(40, 42, 46));  // cooling
  k.Circle(0.42f, 0.68f, 0.14f, k.C(70, 72, 76));  // drum
  k.Circle(0.42f, 0.68f, 0.06f, k.C(40, 42, 46));
  k.Rect(0.28f, 0.34f, 0.34f, 0.4f, k.C(30, 30, 34));  // rear sight
}

void KavoHealth(Sketch& k) {
  // A medical kit: a rounded red case with a white cross.
  k.Rect(0.3f, 0.12f, 0.7f, 0.26f, k.C(120, 30, 24), 0.05f);
  // Covers the lower part of the handle drawn before it, leaving only v 0.12 to 0.22 in view.
  k.Rect(0.08f, 0.22f, 0.92f, 0.9f, k.C(206, 50, 40), 0.08f);
  // The two bars are both 0.16 thick and share the centre (0.5, 0.57), which is what makes the
  // cross even; shift them together.
  k.Rect(0.42f, 0.34f, 0.58f, 0.8f, k.C(250, 246, 240));
  k.Rect(0.26f, 0.49f, 0.74f, 0.65f, k.C(250, 246, 240));
}

void KavoClock(Sketch& k) {
  k.Circle(0.5f, 0.54f, 0.4f, k.C(240, 236, 226));
  k.Ring(0.5f, 0.54f, 0.4f, k.C(40, 190, 180), 0.06f);
  k.Rect(0.44f, 0.04f, 0.56f, 0.14f, k.C(40, 190, 180), 0.02f);
  // One hand points straight up, the shorter one right and slightly down, to roughly four o'clock.
  // The red hub is drawn last to hide the joint.
  k.Line(0.5f, 0.54f, 0.5f, 0.28f, k.C(30, 30, 34), 0.05f);
  k.Line(0.5f, 0.54f, 0.68f, 0.62f, k.C(30, 30, 34), 0.05f);
  k.Circle(0.5f, 0.54f, 0.04f, k.C(220, 60, 46));
}

void IconLock(Sketch& k) {
  // A full ring, but the body drawn next starts at v 0.4 and hides the lower half, leaving the
  // shackle's arch.
  k.Ring(0.5f, 0.38f, 0.22f, k.C(200, 204, 210), 0.09f);
  k.Rect(0.16f, 0.4f, 0.84f, 0.94f, k.C(250, 190, 60), 0.08f);
  k.Circle(0.5f, 0.6f, 0.08f, k.C(60, 40, 10));
  k.Rect(0.47f, 0.62f, 0.53f, 0.8f, k.C(60, 40, 10));
}

// The story's skies and water: dusk over the harbour.
void Dusk(Sketch& k) {
  // Sky and water meet at v 0.62, the same height Crane stands on. The quay band is painted last,
  // over that seam and across the sun, whose disc reaches down to 0.68 in a square box, so a
  // sliver of it remains on the water.
  k.Gradient(0, 0, 1, 0.62f, k.C(70, 56, 96), k.C(236, 150, 96));
  k.Gradient(0, 0.62f, 1, 1, k.C(40, 60, 80), k.C(14, 24, 34));
  k.Circle(0.78f, 0.58f, 0.1f, k.C(255, 206, 130));
  k.Rect(0, 0.6f, 1, 0.64f, k.C(24, 28, 34));  // the quay's edge
}

// x is the mast's left edge and h its height above the fixed ground line at 0.62, so Crane(k,
// 0.12f, 0.34f) has its jib at v 0.28, spanning u 0 to 0.28. The stays meet 0.06 higher still,
// which counts when choosing h.
void Crane(Sketch& k, float x, float h) {
  const ImU32 c = k.C(30, 32, 38);
  k.Rect(x, 0.62f - h, x + 0.025f, 0.62f, c);
  k.Rect(x - 0.12f, 0.62f - h, x + 0.16f, 0.62f - h + 0.02f, c);
  k.Line(x + 0.012f, 0.62f - h - 0.06f, x - 0.11f, 0.62f - h, c, 0.008f);
  k.Line(x + 0.012f, 0.62f - h - 0.06f, x + 0.15f, 0.62f - h, c, 0.008f);
  k.Line(x + 0.12f, 0.62f - h + 0.02f, x + 0.12f, 0.62f - h + 0.16f, c, 0.004f);
}

// Here y is a point in the lower torso, not the feet: the head's centre is 0.2 * s above it and
// the feet 0.24 * s below. With y 0.78 and s 0.7 the figure stands at about v 0.95.
void Figure(Sketch& k, float x, float y, float s, ImU32 coat) {
  k.Circle(x, y - 0.2f * s, 0.05f * s, k.C(205, 150, 110));
  k.Rect(x - 0.06f * s, y - 0.15f * s, x + 0.06f * s, y + 0.08f * s, coat, 0.02f);
  k.Rect(x - 0.05f * s, y + 0.08f * s, x + 0.05f * s, y + 0.24f * s, k.C(34, 40, 58));
}

void KavoStory0(Sketch& k) {
  // The harbour at night: cranes, stacked containers, a patrol's torch.
  Dusk(k);
  Crane(k, 0.12f, 0.34f);
  Crane(k, 0.42f, 0.4f);
  const ImU32 box[] = {k.C(176, 64, 40), k.C(30, 120, 130), k.C(200, 150, 40), k.C(90, 100, 110)};
  // Six containers 0.07 wide at a pitch of 0.075, so a thin gap separates them. The index wraps
  // round the four colours.
  for (int i = 0; i < 6; ++i) k.Rect(0.5f + 0.075f * i, 0.5f, 0.57f + 0.075f * i, 0.6f, box[i % 4]);
  // The upper row rests on v 0.5, the top of the lower one. Its colours start two further on,
  // giving a different sequence from the row beneath.
  for (int i = 0; i < 3; ++i) k.Rect(0.56f + 0.08f * i, 0.41f, 0.63f + 0.08f * i, 0.5f, box[(i + 2) % 4]);
  Figure(k, 0.3f, 0.78f, 0.7f, k.C(60, 60, 66));
  // Drawn last and partly transparent, so the beam tints the scene behind it instead of hiding it.
  k.Tri(0.33f, 0.74f, 0.5f, 0.7f, 0.5f, 0.8f, k.C(255, 240, 160, 120));
}

void KavoStory1(Sketch& k) {
  // Marek in his office: grey coat, a desk lamp, a stack of cash.
  k.Gradient(0, 0, 1, 1, k.C(60, 48, 40), k.C(24, 20, 18));
  k.Rect(0.06f, 0.1f, 0.36f, 0.46f, k.C(236, 150, 96));  // the window at dusk
  Crane(k, 0.16f, 0.2f);
  k.Rect(0, 0.68f, 1, 1, k.C(90, 60, 36));  // the desk
  Figure(k, 0.6f, 0.5f, 1.3f, k.C(96, 96, 100));
  k.Rect(0.18f, 0.6f, 0.34f, 0.68f, k.C(70, 170, 90), 0.01f);
  k.Rect(0.2f, 0.56f, 0.36f, 0.63f, k.C(110, 200, 120), 0.01f);
  k.Tri(0.82f, 0.46f, 0.74f, 0.58f, 0.9f, 0.58f, k.C(255, 170, 40));  // the lamp
  k.Rect(0.81f, 0.58f, 0.83f, 0.68f, k.C(40, 40, 44));
}

void KavoStory2(Sketch& k) {
  // The jobs: an amber ring in the street and the gear the pay buys.
  k.Gradient(0, 0, 1, 1, k.C(40, 44, 52), k.C(18, 20, 24));
  // Full width at the bottom and 0.4 wide at v 0.4, which gives the street its depth.
  k.Quad(0, 1, 0.3f, 0.4f, 0.7f, 0.4f, 1, 1, k.C(50, 54, 60));  // the street
  k.Ring(0.5f, 0.72f, 0.2f, k.C(255, 170, 40), 0.03f);
  // The low alpha makes a faint glow inside the ring while the street still shows through.
  k.Circle(0.5f, 0.72f, 0.16f, k.C(255, 170, 40, 60));
  k.Quad(0.5f, 0.3f, 0.56f, 0.38f, 0.5f, 0.46f, 0.44f, 0.38f, k.C(255, 170, 40));  // the beacon
  k.Rect(0.06f, 0.08f, 0.28f, 0.2f, k.C(70, 170, 90), 0.02f);
  k.Text(0.17f, 0.14f, 0.1f, k.C(230, 255, 230), "$");
  k.Rect(0.72f, 0.1f, 0.94f, 0.16f, k.C(88, 100, 56), 0.02f);  // a bazooka on the wall
  k.Rect(0.74f, 0.2f, 0.92f, 0.24f, k.C(70, 74, 80));           // a rifle
}

void KavoStory3(Sketch& k) {
  // The big score: a vault door behind a red ring, five coins to pay.
  k.Gradient(0, 0, 1, 1, k.C(50, 30, 30), k.C(20, 12, 12));
  k.Circle(0.5f, 0.44f, 0.3f, k.C(120, 124, 130));
  k.Circle(0.5f, 0.44f, 0.24f, k.C(90, 94, 100));
  for (int i = 0; i < 6; ++i) {
    // Six spokes 60 degrees apart, ending at 0.16, well within the inner disc of 0.24. The hub
    // drawn after the loop covers the point where they meet.
    const float a = kPiF * i / 3;
    k.Line(0.5f, 0.44f, 0.5f + 0.16f * std::cos(a), 0.44f + 0.16f * std::sin(a), k.C(60, 62, 66), 0.03f);
  }
  k.Circle(0.5f, 0.44f, 0.05f, k.C(200, 204, 210));
  k.Ring(0.5f, 0.44f, 0.34f, k.C(220, 60, 46), 0.03f);
  // Coins at u 0.22 to 0.78 in steps of 0.14, which centres the row of five on 0.5.
  for (int i = 0; i < 5; ++i) {
    k.Circle(0.22f + 0.14f * i, 0.88f, 0.05f, k.C(250, 204, 60));
    k.Ring(0.22f + 0.14f * i, 0.88f, 0.05f, k.C(200, 140, 30), 0.012f);
  }
}

}  // namespace

// The result says whether the id has a picture, not whether anything was drawn, so a caller can
// tell an unknown id from an empty box.
bool DrawSpritePicture(ImDrawList& list, std::string_view sprite, float x0, float y0, float x1, float y1,
                       float alpha) {
  using Fn = void (*)(Sketch&);
  struct Entry {
    std::string_view id;
    Fn draw;
  };
  // The lookup is an exact, case-sensitive match and the first hit wins, so ids must stay unique.
  // A new picture needs a function taking a Sketch and a row here. The table is a compile-time
  // constant, so calls don't rebuild it.
  static constexpr Entry kPictures[] = {
      {"tile_kavo", TileKavo},        {"tile_pelmo", TilePelmo},      {"house_ad_city", HouseAdCity},
      {"house_ad_tank", HouseAdTank}, {"house_ad_heli", HouseAdHeli}, {"icon_coin", IconCoin},
      {"icon_cash", IconCash},
      {"kavo_rifle", KavoRifle},      {"kavo_bazooka", KavoBazooka},  {"kavo_mg", KavoMachineGun},
      {"kavo_health", KavoHealth},    {"kavo_clock", KavoClock},      {"icon_lock", IconLock},
      {"kavo_story0", KavoStory0},    {"kavo_story1", KavoStory1},    {"kavo_story2", KavoStory2},
      {"kavo_story3", KavoStory3},
  };
  for (const Entry& e : kPictures) {
    if (e.id != sprite) continue;
    // Written as negated comparisons so that a NaN corner is turned away along with empty and
    // reversed boxes. The id is known, hence true.
    if (!(x1 > x0) || !(y1 > y0)) return true;
    Sketch k(list, x0, y0, x1, y1, alpha);
    // Several pictures deliberately draw past their box (skylines, hills, road dashes), so the
    // clip is part of how they look.
    k.Clip();
    e.draw(k);
    k.Unclip();
    return true;
  }
  return false;
}

}  // namespace lw::backend
