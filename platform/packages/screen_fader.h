#pragma once
// The screen-fader stand-in: one full-screen image of a single colour on its own canvas in the
// app-level scene, above every scene's UI and below the advert overlay. Cover fades it in,
// Uncover fades it out, both in real time, so a fade runs on while the game is paused
// (time scale 0). A new request starts from wherever the current fade has got to and takes
// its full time from there. While fully uncovered the overlay is hidden; when shown it is a
// plain image, not a pointer target, so it never swallows pointer events.

#include "platform/core/color.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw {

class ScreenFader final : public Subsystem {
 public:
  static constexpr int kSortOrder = 900;  // above the games' canvases, below the adverts' 1000

  explicit ScreenFader(Engine& engine) : engine_(engine) {}

  // Fades to opaque `colour` over `seconds` of real time; 0 or less covers at once. The colour
  // applies at once (its own alpha scales the fade's).
  void Cover(double seconds, Color colour = kBlack);
  // Fades back to clear over `seconds` of real time, in the current colour; 0 or less at once.
  void Uncover(double seconds);

  double alpha() const { return alpha_; }  // 0 clear .. 1 covered
  const Color& colour() const { return colour_; }
  bool covering() const { return moving() && target_ == 1; }
  bool uncovering() const { return moving() && target_ == 0; }
  bool covered() const { return alpha_ == 1 && !moving(); }
  bool uncovered() const { return alpha_ == 0 && !moving(); }
  // The overlay's root object (its canvas); null until the first cover.
  GameObject* overlay() const { return overlay_.get(); }

  void EndFrame() override;

 private:
  bool moving() const { return duration_ > 0; }
  void Start(const char* what, double target, double seconds);
  void Apply();
  void EnsureOverlay();
  GameObject& BuildOverlay(Scene& app);

  Engine& engine_;
  Ref<GameObject> overlay_;
  Ref<Image> image_;
  Color colour_ = kBlack;
  double alpha_ = 0;
  double from_ = 0;
  double target_ = 0;
  double duration_ = 0;  // 0: not moving
  double elapsed_ = 0;
  // A request made inside a frame starts counting with the next frame, whose real frame time
  // is the first that passes after it.
  uint64_t requestFrame_ = 0;
  bool requestedInFrame_ = false;
};

inline ScreenFader* FaderOf(Engine& engine) {
  return engine.GetSubsystem<ScreenFader>();
}

}  // namespace lw
