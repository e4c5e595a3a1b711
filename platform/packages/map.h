#pragma once
// The map stand-ins: markers that put an object on the map, and the map-canvas controller that
// centres the map on a followed object.
//
// A `MapMarker` on an object puts it on the map with an icon and a colour; whether an object
// is marked is `GetComponent<MapMarker>()`. Removing a marker after a delay is
// `engine.Destroy(marker, seconds)`: it stays listed until the end of the frame in which that
// much game time has passed, then it is gone and `GetComponent<MapMarker>()` reads null.
//
// A `MapCanvas` follows one object. After every frame it places its map camera straight
// above the followed object, looking down, with the top of the picture towards north (+z) or,
// with `rotateWithTarget`, towards the followed object's heading. `Markers()` lists the
// markers of the active scene in map pixels from the followed object. Without a followed
// object (never set, or destroyed since) nothing moves and nothing is listed; that is warned
// about once, until a live object is followed again.

#include "platform/core/color.h"
#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <string>
#include <vector>

namespace lw {

class MapMarker final : public Behaviour {
  LW_BEHAVIOUR(MapMarker)
 public:
  std::string icon;      // the icon's sprite id
  Color color = kWhite;  // the icon's tint
  bool showOnMap = true;

  static void Describe(ClassBuilder<MapMarker>& c) {
    c.Field("icon", &MapMarker::icon).Field("showOnMap", &MapMarker::showOnMap);
  }
};

// One marker as the map shows it.
struct MapMarkerView {
  MapMarker* marker = nullptr;  // valid until the end of the frame
  // Map pixels from the followed object: x to the right of the map, y to its top.
  Vec2 position{0, 0};
};

class MapCanvas final : public Behaviour {
  LW_BEHAVIOUR(MapCanvas)
 public:
  Ref<GameObject> followed;
  Ref<GameObject> mapCamera;  // moved each frame; may be unset
  double zoom = 1;            // world units per map pixel; 0, negative or not a number counts as 1
  double height = 100;        // the camera's height above the followed object, world units
  bool rotateWithTarget = false;

  // Follows `object` (null stops following, without a warning).
  void SetFollowed(GameObject* object);
  GameObject* followedObject() const;  // null when unset, destroyed or dying

  // The active, enabled markers with showOnMap of the active scene, in scene order, placed
  // relative to the followed object. Empty without a followed object.
  std::vector<MapMarkerView> Markers() const;
  // Where a world point lands on the map, relative to the followed object (which must exist).
  Vec2 MapPosition(const GameObject& target, const Vec3& world) const;

  void OnAfterFrame() override;

  static void Describe(ClassBuilder<MapCanvas>& c) {
    c.Field("followed", &MapCanvas::followed).Field("mapCamera", &MapCanvas::mapCamera);
    c.Field("zoom", &MapCanvas::zoom).Field("height", &MapCanvas::height);
    c.Field("rotateWithTarget", &MapCanvas::rotateWithTarget);
  }

 private:
  double UsableZoom() const;
  double UsableHeight() const;
  static double Heading(const GameObject& target);

  mutable WarnOnce warnings_;  // "no-followed", "zoom", "height" (the last two from const readers)
};

}  // namespace lw
