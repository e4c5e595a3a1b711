#include "platform/packages/screen_fader.h"

#include <cmath>

namespace lw {

void ScreenFader::Cover(double seconds, Color colour) {
  if (!std::isfinite(colour.r) || !std::isfinite(colour.g) || !std::isfinite(colour.b) ||
      !std::isfinite(colour.a)) {
    engine_.log().Warn("screen fader: a cover colour that is not a number; covering in black");
    colour = kBlack;
  }
  colour_ = colour;
  Start("cover", 1, seconds);
}

void ScreenFader::Uncover(double seconds) {
  Start("uncover", 0, seconds);
}

void ScreenFader::Start(const char* what, double target, double seconds) {
  if (!std::isfinite(seconds)) {
    engine_.log().Warn("screen fader: {} time {} is not a finite number; done at once", what, seconds);
    seconds = 0;
  }
  from_ = alpha_;
  target_ = target;
  elapsed_ = 0;
  requestedInFrame_ = engine_.inFrame();
  requestFrame_ = engine_.time().frameCount();
  if (seconds <= 0 || alpha_ == target) {
    alpha_ = target;
    duration_ = 0;
  } else {
    duration_ = seconds;
  }
  Apply();
}

void ScreenFader::EndFrame() {
  if (!moving()) {
    // An overlay destroyed from outside comes back, so what shows matches alpha().
    if (alpha_ > 0 && !(overlay_ && image_)) Apply();
    return;
  }
  if (requestedInFrame_ && engine_.time().frameCount() == requestFrame_) return;
  elapsed_ += engine_.time().unscaledFrameTime();
  // The tolerance absorbs the rounding of summed frame times, so a fade of n frames ends on
  // its n-th frame.
  if (elapsed_ >= duration_ - 1e-9) {
    alpha_ = target_;
    duration_ = 0;
  } else {
    alpha_ = math::Lerp(from_, target_, elapsed_ / duration_);
  }
  Apply();
}

void ScreenFader::Apply() {
  if (alpha_ > 0) EnsureOverlay();
  if (Image* img = image_.get()) {
    img->color = colour_;
    img->color.a = static_cast<float>(colour_.a * alpha_);
  }
  // Hidden while clear, so a clear screen costs nothing and cannot be in anything's way.
  if (GameObject* o = overlay_.get(); o && o->activeSelf() != (alpha_ > 0)) o->SetActive(alpha_ > 0);
}

void ScreenFader::EnsureOverlay() {
  if (overlay_ && image_) return;
  if (GameObject* stale = overlay_.get()) engine_.Destroy(stale);  // lost its image: build anew
  overlay_ = nullptr;
  image_ = nullptr;
  GameObject* built = engine_.InstantiateIn(
      engine_.appScene(),
      Prefab{"ScreenFader", [this](Scene& app) -> GameObject& { return BuildOverlay(app); }});
  if (!built) {
    engine_.log().Error("the screen fader's overlay could not be built");
    image_ = nullptr;
    return;
  }
  overlay_ = built;
}

GameObject& ScreenFader::BuildOverlay(Scene& app) {
  GameObject& root = app.CreateObject("ScreenFader");
  root.AddComponent<Canvas>().sortOrder = kSortOrder;
  root.AddComponent<UiRect>();
  GameObject& cover = app.CreateObject("Cover", &root);
  cover.AddComponent<UiRect>().Stretch();
  Image& img = cover.AddComponent<Image>();
  img.color = kClear;
  image_ = &img;
  return root;
}

}  // namespace lw
