/*
 * Keeps one overlay canvas in the app scene, built on the first request, and switches its parts on
 * and off: a banner strip, a bigger banner and a full-screen advert. The calls that show something
 * report the request, make sure the overlay exists and set state; the timed work is left to
 * EndFrame, which compares real time with the moment the advert opened. Interstitial and rewarded
 * adverts share one panel and one set of state, so opening either resets what the last one left.
 * The overlay's parts are held by handles that are tested before use, since the objects behind
 * them can go.
 */
#include "platform/packages/ads.h"

#include <fmt/format.h>

#include <algorithm>

namespace lw {

namespace {

constexpr double kBannerWidth = 728, kBannerHeight = 90;  // canvas units; narrower on a narrow screen

// The house adverts cycle through these.
struct HouseAdvert {
  const char* picture;
  const char* text;
};
constexpr HouseAdvert kHouseAdverts[] = {
    {"house_ad_city", "LAWLESS CITY - new streets every week"},
    {"house_ad_tank", "Drive the tank. Level the block."},
    {"house_ad_heli", "Take to the skies over the harbour"},
};

// Closes the advert it sits on; a plain behaviour so the button can bind to it by name.
class AdCloser : public Behaviour {
  LW_BEHAVIOUR(AdCloser)
 public:
  void Close() {
    // The service is looked up at the click, so a run without one simply ignores the button.
    if (AdService* ads = AdsOf(engine())) ads->CloseAdvert();
  }
  static void Describe(ClassBuilder<AdCloser>& c) { c.Op("Close", &AdCloser::Close); }
};

GameObject& Box(Scene& s, GameObject& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size, Color color) {
  GameObject& o = s.CreateObject(name, &parent);
  o.AddComponent<UiRect>().Place(anchor, pos, size);
  o.AddComponent<Image>().color = color;
  return o;
}

}  // namespace

void AdService::Report(const char* request) {
  if (onRequest) onRequest(request);
}

void AdService::EnsureOverlay() {
  // A live overlay is reused; if its object has been destroyed the handle is empty and the next
  // request builds a new one.
  if (overlay_) return;
  // Built as a template, so it appears complete: no half-built UI reaches the trace.
  GameObject* built = engine_.InstantiateIn(engine_.appScene(), Prefab{"AdOverlay", [this](Scene& app) -> GameObject& {
    return BuildOverlay(app);
  }});
  if (!built) engine_.log().Error("the advert overlay could not be built");
}

GameObject& AdService::BuildOverlay(Scene& app) {
  GameObject& root = app.CreateObject("AdOverlay");
  Canvas& c = root.AddComponent<Canvas>();
  c.sortOrder = 1000;  // above every scene canvas
  c.avoidsReserved = false;  // the banner it draws is the reserved strip
  root.AddComponent<UiRect>();
  // This width is only a start: ReserveBanner fits the strip to the canvas as soon as it is shown.
  GameObject& banner = Box(app, root, "Banner", {0.5, 0}, {0, 0}, {kBannerWidth, kBannerHeight}, Color::Rgb(250, 204, 60));
  GameObject& bt = app.CreateObject("Text", &banner);
  bt.AddComponent<UiRect>().Stretch();
  Text& btText = bt.AddComponent<Text>();
  btText.text = "LAWLESS - play the other game too!";
  btText.color = kBlack;
  btText.fontSize = 24;
  banner.SetActive(false);

  GameObject& big = Box(app, root, "BigBanner", {0.5, 0}, {0, 100}, {300, 250}, Color::Rgb(230, 90, 60));
  GameObject& bbt = app.CreateObject("Text", &big);
  bbt.AddComponent<UiRect>().Stretch(10, 10, 10, 10);
  bbt.AddComponent<Text>().text = "Big savings on nitro";
  big.SetActive(false);

  GameObject& advert = app.CreateObject("Advert", &root);
  advert.AddComponent<UiRect>().Stretch();
  advert.AddComponent<Image>().color = Color::Rgb(12, 14, 20, 245);
  GameObject& picture = Box(app, advert, "Picture", {0.5, 0.5}, {0, 60}, {640, 360}, Color::Rgb(60, 110, 200));
  picture.GetComponent<Image>()->sprite = kHouseAdverts[0].picture;
  GameObject& at = app.CreateObject("Text", &advert);
  at.AddComponent<UiRect>().Place({0.5, 0.5}, {0, -180}, {900, 60});
  Text& advertText = at.AddComponent<Text>();
  advertText.fontSize = 32;
  GameObject& close = Box(app, advert, "CloseAd", {1, 1}, {-30, -30}, {70, 70}, Color::Rgb(235, 235, 235));
  AdCloser& closer = close.AddComponent<AdCloser>();
  close.AddComponent<Button>().onClick.Bind(closer, "Close");
  GameObject& x = app.CreateObject("Text", &close);
  x.AddComponent<UiRect>().Stretch();
  Text& xt = x.AddComponent<Text>();
  xt.text = "X";
  xt.color = kBlack;
  close.SetActive(false);
  advert.SetActive(false);

  // The handles are filled here, inside the template's builder, which is why EnsureOverlay only
  // has to test the returned object for null.
  overlay_ = &root;
  banner_ = &banner;
  bigBanner_ = &big;
  advert_ = &advert;
  closeButton_ = &close;
  advertText_ = &advertText;
  return root;
}

void AdService::ShowBanner() {
  Report("banner");
  EnsureOverlay();
  bannerShown_ = true;
  if (banner_) banner_->SetActive(true);
  ReserveBanner();
}

void AdService::ReserveBanner() {
  UiSystem* ui = UiOf(engine_);
  GameObject* banner = banner_.get();
  UiRect* rect = banner ? banner->GetComponent<UiRect>() : nullptr;
  if (!ui || !rect) return;
  if (!bannerShown_) {
    ui->SetReservedBottom(0);
    return;
  }
  // A narrow portrait screen gets a banner as wide as itself, not one that runs off its sides.
  const Canvas* c = rect->canvas();
  const double width = c ? std::min(kBannerWidth, c->size().x) : kBannerWidth;
  // On a canvas 600 units wide the banner becomes 600 wide; on one of 1280 it stays 728. The size
  // is set before the rect is measured below, so that the reserved strip matches the fitted
  // banner.
  rect->sizeDelta = {width, kBannerHeight};
  ui->SetReservedBottom(rect->ScreenRect().h);
}

void AdService::ShowBigBanner() {
  Report("big_banner");
  EnsureOverlay();
  bigBannerShown_ = true;
  if (bigBanner_) bigBanner_->SetActive(true);
}

void AdService::HideBigBanner() {
  Report("hide_big_banner");
  // Does not build the overlay: without one there is nothing to hide.
  bigBannerShown_ = false;
  if (bigBanner_) bigBanner_->SetActive(false);
}

void AdService::OpenAdvert(bool rewarded) {
  EnsureOverlay();
  // The count is shared by both kinds of advert, so openings 0, 1, 2, 3 show entries 0, 1, 2, 0.
  const HouseAdvert& ad = kHouseAdverts[static_cast<size_t>(shownCount_++) % std::size(kHouseAdverts)];
  if (advert_) {
    if (GameObject* pic = advert_->FindChild("Picture")) pic->GetComponent<Image>()->sprite = ad.picture;
    advert_->SetActive(true);
  }
  if (advertText_) advertText_->text = rewarded ? fmt::format("{}  (watch to the end for a reward)", ad.text) : ad.text;
  // Hidden again on each opening, because the last advert may have left it showing; EndFrame
  // brings it back after kCloseAfter.
  if (closeButton_) closeButton_->SetActive(false);
  advertShown_ = true;
  rewarded_ = rewarded;
  impressionDone_ = false;
  openedAt_ = engine_.time().realTime();
}

void AdService::ShowInterstitial() {
  Report("interstitial");
  // A new request while one is up replaces it; a pending reward is not granted.
  rewardTarget_ = nullptr;
  onImpression_ = nullptr;
  OpenAdvert(false);
}

void AdService::ShowRewarded(Behaviour& target, std::function<void(Behaviour&)> onImpression) {
  Report("rewarded");
  rewardTarget_ = &target;
  // The name is copied now because the warning in EndFrame needs it when the target no longer
  // exists.
  rewardTargetName_ = target.classInfo().name;
  onImpression_ = std::move(onImpression);
  OpenAdvert(true);
}

void AdService::CloseAdvert() {
  // A second close is harmless. Closing after the impression takes nothing back, since EndFrame
  // has by then moved the callback out.
  if (!advertShown_) return;
  advertShown_ = false;
  if (advert_) advert_->SetActive(false);
  // Closed before its end: no impression, no reward.
  rewardTarget_ = nullptr;
  onImpression_ = nullptr;
}

void AdService::EndFrame() {
  // Repeated per frame because the screen's size can change while the banner is up.
  if (bannerShown_) ReserveBanner();
  if (!advertShown_) return;
  const double shownFor = engine_.time().realTime() - openedAt_;
  // The small slack keeps rounding in the subtraction from delaying the button by a frame. It
  // appears at 3 s while a reward needs 5 s, so a rewarded advert can be closed too early and earn
  // nothing.
  if (closeButton_ && !closeButton_->activeSelf() && shownFor >= kCloseAfter - 1e-9) closeButton_->SetActive(true);
  if (rewarded_ && !impressionDone_ && shownFor >= kRewardedLength - 1e-9) {
    // Set before anything else runs, so one opening gives at most one impression. The advert
    // itself stays up until it is closed.
    impressionDone_ = true;
    Report("impression");
    // Callback and target are moved out and cleared before the call. A callback that opens another
    // rewarded advert can then store its own pair without having it wiped here.
    auto callback = std::move(onImpression_);
    onImpression_ = nullptr;
    Ref<Behaviour> target = std::move(rewardTarget_);
    rewardTarget_ = nullptr;
    if (Behaviour* b = target.get()) {
      if (callback) engine_.Guard(*b, "reward callback", [&] { callback(*b); });
    } else {
      engine_.log().Warn("rewarded advert watched, but its {} is gone: no reward", rewardTargetName_);
    }
  }
}

}  // namespace lw
