#include "platform/packages/map.h"

#include <cmath>

namespace lw {

void MapCanvas::SetFollowed(GameObject* object) {
  followed = object;
  warnings_.Reset("no-followed");
}

GameObject* MapCanvas::followedObject() const {
  GameObject* o = followed.get();
  return o && !o->isDying() ? o : nullptr;
}

double MapCanvas::UsableZoom() const {
  if (std::isfinite(zoom) && zoom > 0) return zoom;
  if (!warnings_.warned("zoom"))
    warnings_.Warn(log(), "zoom", "map '{}': zoom {} is not a positive number; using 1", gameObject().Path(),
                   zoom);
  return 1;
}

double MapCanvas::UsableHeight() const {
  if (std::isfinite(height)) return height;
  if (!warnings_.warned("height"))
    warnings_.Warn(log(), "height", "map '{}': camera height {} is not a number; using 100",
                   gameObject().Path(), height);
  return 100;
}

// The followed object's yaw in degrees: the heading of its forward over the ground, or its
// Euler yaw when it looks straight up or down.
double MapCanvas::Heading(const GameObject& target) {
  const Transform& t = target.transform();
  const Vec3 f = t.forward();
  if (std::hypot(f.x, f.z) > 1e-9) return std::atan2(f.x, f.z) * kRad2Deg;
  return t.eulerAngles().y;
}

Vec2 MapCanvas::MapPosition(const GameObject& target, const Vec3& world) const {
  const Vec3 offset = world - target.transform().position();
  const double z = UsableZoom();
  Vec2 p{offset.x / z, offset.z / z};
  if (!rotateWithTarget) return p;
  // The top of the map is the target's heading: project onto its ground right and forward.
  const double yaw = Heading(target) * kDeg2Rad;
  const double c = std::cos(yaw), s = std::sin(yaw);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

std::vector<MapMarkerView> MapCanvas::Markers() const {
  std::vector<MapMarkerView> out;
  const GameObject* target = followedObject();
  if (!target) return out;
  for (const auto& root : engine().activeScene().roots()) {
    if (root->isDying()) continue;
    for (MapMarker* m : root->GetComponentsInChildren<MapMarker>()) {
      if (m->isDying() || !m->isActiveAndEnabled() || !m->showOnMap) continue;
      out.push_back({m, MapPosition(*target, m->transform().position())});
    }
  }
  return out;
}

void MapCanvas::OnAfterFrame() {
  const GameObject* target = followedObject();
  if (!target) {
    if (!warnings_.warned("no-followed"))
      warnings_.Warn(log(), "no-followed", "map '{}' has no object to follow; the map stands still",
                     gameObject().Path());
    return;
  }
  warnings_.Reset("no-followed");
  GameObject* cam = mapCamera.get();
  if (!cam || cam->isDying()) return;
  const double yaw = rotateWithTarget ? Heading(*target) : 0;
  // Pitch 90 turns the camera's forward straight down and its up to the yaw's heading.
  cam->transform().SetPositionAndRotation(target->transform().position() + Vec3{0, UsableHeight(), 0},
                                          math::Euler(90, yaw, 0));
}

}  // namespace lw
