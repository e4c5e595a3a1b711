#include "content/game_a/city.h"

#include "content/common/figures.h"
#include "content/common/mesh_batch.h"
#include "platform/core/log.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lw::content::game_a {

namespace {

// ---- the plan (metres; +x east, +z north) ----

// The ring road's centre-line is a rectangle with rounded corners.
constexpr double kRingWest = -120, kRingEast = 96, kRingSouth = -96, kRingNorth = 96;
constexpr double kCornerRadius = 28;  // of the centre-line: wide enough to take at speed
constexpr double kRingHalf = 5.5;     // a lane each way and a shoulder each side
// The inner streets: a lane each way and a parking lane each side, 12 m kerb to kerb.
constexpr double kAvenueX = -12;  // the north-south street
constexpr double kAvenueZ = 0;    // the east-west street
constexpr double kStreetHalf = 6;
constexpr double kLaneOffset = 1.75;     // a traffic lane's middle from the centre-line
constexpr double kParkingOffset = 4.75;  // a parking lane's middle from the centre-line
constexpr double kPave = 3.5;
// A step for feet, a bump for wheels.
constexpr double kKerb = 0.15;
constexpr double kQuayX = 140;  // the quay's edge; the water lies east of it
constexpr double kApronX = kRingEast + kRingHalf;
constexpr double kFenceWest = -134, kFenceNorth = 110, kFenceSouth = -110;
constexpr double kFenceHeight = 2.6;
constexpr double kWaterLevel = -1.6;
constexpr double kGroundDepth = 3.5;
constexpr double kSeabed = -12;
constexpr double kFar = 1500;  // the ground and the water go on to the horizon
// The inner edges of the quarters the streets leave.
constexpr double kWestInner = kRingWest + kRingHalf + kPave;    // -111
constexpr double kEastInner = kRingEast - kRingHalf - kPave;    // 87
constexpr double kNorthInner = kRingNorth - kRingHalf - kPave;  // 87
constexpr double kSouthInner = kRingSouth + kRingHalf + kPave;  // -87
// Flat surfaces drawn above the ground box's top: far enough that depth keeps them apart.
constexpr double kSurfaceY = 0.02, kRoadY = 0.03, kMarkY = 0.05;
// Freight containers: 20 and 40 foot, 8 ft 6 in high, 8 ft wide.
constexpr double kBoxHigh = 2.59, kBoxWide = 2.44, kBox20 = 6.06, kBox40 = 12.19;
constexpr double kPairDepth = 2 * kBoxWide + 0.06;  // two rows side by side

// ---- the palette: rust, teal and sodium; darker asphalt, pale concrete ----

constexpr Color kYard = Color::Rgb(152, 144, 130);
constexpr Color kAsphalt = Color::Rgb(122, 120, 122);
constexpr Color kPavement = Color::Rgb(186, 180, 168);
constexpr Color kApron = Color::Rgb(182, 178, 166);
constexpr Color kForecourt = Color::Rgb(200, 198, 190);
constexpr Color kPadGrey = Color::Rgb(164, 164, 160);
constexpr Color kQuayFace = Color::Rgb(96, 94, 90);
constexpr Color kMarkWhite = Color::Rgb(232, 230, 220);
constexpr Color kMarkYellow = Color::Rgb(232, 176, 40);
constexpr Color kRail = Color::Rgb(58, 54, 52);
constexpr Color kSteel = Color::Rgb(64, 68, 72);
constexpr Color kFenceMesh = Color::Rgb(150, 160, 164, 90);
constexpr Color kSodium = Color::Rgb(255, 168, 64);
constexpr Color kWalls[] = {Color::Rgb(142, 62, 44), Color::Rgb(70, 106, 106), Color::Rgb(196, 184, 150),
                            Color::Rgb(86, 96, 112), Color::Rgb(168, 120, 62)};
constexpr Color kRoofs[] = {Color::Rgb(78, 80, 84), Color::Rgb(118, 58, 42), Color::Rgb(96, 112, 102)};
constexpr Color kBoxes[] = {Color::Rgb(34, 120, 124), Color::Rgb(148, 54, 36), Color::Rgb(206, 104, 34),
                            Color::Rgb(36, 56, 98),   Color::Rgb(70, 108, 62), Color::Rgb(196, 196, 188)};
constexpr Color kRoller = Color::Rgb(172, 174, 172);
constexpr Color kTrim = Color::Rgb(48, 50, 54);
constexpr Color kOffice = Color::Rgb(204, 196, 176);
constexpr Color kSignTeal = Color::Rgb(30, 130, 128);
constexpr Color kSignRed = Color::Rgb(184, 46, 36);
constexpr Color kCanopy = Color::Rgb(236, 236, 230);
constexpr Color kCraneRed = Color::Rgb(186, 60, 34);
constexpr Color kCraneWhite = Color::Rgb(224, 224, 216);
constexpr Color kGantryYellow = Color::Rgb(222, 172, 36);
constexpr Color kConcrete = Color::Rgb(150, 148, 142);
constexpr Color kBarrier = Color::Rgb(190, 188, 180);
constexpr Color kWood = Color::Rgb(150, 112, 70);
constexpr Color kDrum = Color::Rgb(40, 84, 150);
constexpr Color kTyre = Color::Rgb(30, 30, 32);
constexpr Color kTankWhite = Color::Rgb(214, 212, 204);
constexpr Color kTowerTeal = Color::Rgb(64, 122, 116);
constexpr Color kLanternGlow = Color::Rgb(255, 226, 150);
constexpr Color kHullRed = Color::Rgb(140, 40, 34);
constexpr Color kHullNavy = Color::Rgb(36, 50, 80);
constexpr Color kWater = Color::Rgb(226, 255, 196);  // times the blue water texture: a green harbour

// PCG32: a few lines, and the same numbers on every machine.
class HarbourRandom {
 public:
  explicit HarbourRandom(uint32_t seed) : inc_((static_cast<uint64_t>(seed) << 1) | 1u) {
    Next32();
    state_ += 0x853C49E6748FEA9Bull ^ seed;
    Next32();
  }
  uint32_t Next32() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    const auto shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
  }
  double Next() { return Next32() * 0x1.0p-32; }  // [0, 1)
  double Range(double a, double b) { return a + (b - a) * Next(); }
  int Index(int n) { return n <= 1 ? 0 : std::min(n - 1, static_cast<int>(Next() * n)); }
  bool Chance(double p) { return Next() < p; }

 private:
  uint64_t state_ = 0;
  uint64_t inc_;
};

// An axis-aligned area of the ground (x and z).
struct Area {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  double cx() const { return (x0 + x1) / 2; }
  double cz() const { return (z0 + z1) / 2; }
  double w() const { return x1 - x0; }
  double d() const { return z1 - z0; }
  bool Overlaps(const Area& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
  bool Contains(double x, double z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
  static Area Around(double x, double z, double hx, double hz) { return {x - hx, z - hz, x + hx, z + hz}; }
};

enum Face : unsigned { kSouth = 1, kNorth = 2, kWest = 4, kEast = 8 };

// Degrees about +y that turn +z onto a horizontal direction; and those that turn +x onto it.
double Yaw(const Vec3& dir) {
  return std::atan2(dir.x, dir.z) * kRad2Deg;
}
double YawOfX(const Vec2& dir) {
  return std::atan2(-dir.y, dir.x) * kRad2Deg;
}
Vec3 Heading(double yaw) {
  return {std::sin(yaw * kDeg2Rad), 0, std::cos(yaw * kDeg2Rad)};
}

// A box from a to b (its length along the line), `thick` across.
void AddBeam(MeshBatch& b, const Vec3& from, const Vec3& to, double thick) {
  const Vec3 d = to - from;
  const double length = math::Magnitude(d);
  if (length < 1e-6) return;
  b.AddBox((from + to) * 0.5, {length, thick, thick}, math::FromToRotation(kVecRight, d / length));
}

// The ring road's centre-line, by distance along it: east along the south side first, then
// anticlockwise seen from above (left of the way is inwards).
class RingPath {
 public:
  RingPath() {
    const double R = kCornerRadius;
    const double xs = kRingEast - kRingWest - 2 * R, zs = kRingNorth - kRingSouth - 2 * R;
    Add({false, {kRingWest + R, kRingSouth}, {1, 0}, xs, {}, 0});
    Add({true, {}, {}, kPi / 2 * R, {kRingEast - R, kRingSouth + R}, -kPi / 2});
    Add({false, {kRingEast, kRingSouth + R}, {0, 1}, zs, {}, 0});
    Add({true, {}, {}, kPi / 2 * R, {kRingEast - R, kRingNorth - R}, 0});
    Add({false, {kRingEast - R, kRingNorth}, {-1, 0}, xs, {}, 0});
    Add({true, {}, {}, kPi / 2 * R, {kRingWest + R, kRingNorth - R}, kPi / 2});
    Add({false, {kRingWest, kRingNorth - R}, {0, -1}, zs, {}, 0});
    Add({true, {}, {}, kPi / 2 * R, {kRingWest + R, kRingSouth + R}, kPi});
  }
  struct Pose {
    Vec2 point, along, left;
  };
  double length() const { return total_; }
  Pose At(double s) const {
    s = math::Repeat(s, total_);
    for (const Piece& p : pieces_) {
      if (s > p.start + p.length && &p != &pieces_.back()) continue;
      const double u = s - p.start;
      if (!p.arc) return {p.a + p.dir * u, p.dir, {-p.dir.y, p.dir.x}};
      const double t = p.theta0 + u / kCornerRadius;
      const Vec2 radial{std::cos(t), std::sin(t)};
      return {p.centre + radial * kCornerRadius, {-radial.y, radial.x}, -radial};
    }
    return {};
  }
  // Where a straight side crosses a line x = v (south and north sides) or z = v (east, west).
  double SouthAt(double x) const { return pieces_[0].start + x - pieces_[0].a.x; }
  double NorthAt(double x) const { return pieces_[4].start + pieces_[4].a.x - x; }
  double EastAt(double z) const { return pieces_[2].start + z - pieces_[2].a.y; }
  double WestAt(double z) const { return pieces_[6].start + pieces_[6].a.y - z; }
  // Halfway round each corner.
  std::vector<double> CornerMiddles() const {
    std::vector<double> out;
    for (const Piece& p : pieces_)
      if (p.arc) out.push_back(p.start + p.length / 2);
    return out;
  }
  // The centre-line as points about `spacing` apart, each piece cut evenly.
  std::vector<Vec2> Points(double spacing) const {
    std::vector<Vec2> out;
    for (const Piece& p : pieces_) {
      const int n = std::max(1, static_cast<int>(std::ceil(p.length / spacing)));
      for (int k = 0; k < n; ++k) out.push_back(At(p.start + p.length * k / n).point);
    }
    return out;
  }

 private:
  struct Piece {
    bool arc;
    Vec2 a, dir;
    double length;
    Vec2 centre;
    double theta0;
    double start = 0;
  };
  void Add(Piece p) {
    p.start = total_;
    total_ += p.length;
    pieces_.push_back(p);
  }
  std::vector<Piece> pieces_;
  double total_ = 0;
};

// One batch of merged shapes and how it is drawn.
struct Paint {
  std::string name;
  Color color;
  const char* texture;
  bool shadows;
  bool emissive;
  MeshBatch batch;
};

class HarbourBuilder {
 public:
  HarbourBuilder(Scene& s, const HarbourOptions& o) : s_(s), rng_(o.seed) {}
  HarbourLayout Build();

 private:
  // The batches, each reached by the index NewPaint hands out.
  int NewPaint(std::string name, Color c, const char* texture = "", bool shadows = true,
               bool emissive = false) {
    paints_.push_back({std::move(name), c, texture, shadows, emissive, MeshBatch{}});
    return static_cast<int>(paints_.size() - 1);
  }
  MeshBatch& B(int paint) { return paints_[static_cast<size_t>(paint)].batch; }
  void SetUpPaints();

  GameObject& Group(const char* name) { return s_.CreateObject(name, root_); }
  // A collider without a renderer: the look is in the batches.
  GameObject& StaticBox(const char* name, const Vec3& centre, const Vec3& size, double yaw,
                        GameObject& parent, int layer = HarbourLayout::kStructureLayer);
  // A box drawn in a batch with a collider of its own.
  void SolidBox(int paint, const char* name, const Vec3& centre, const Vec3& size, double yaw,
                GameObject& parent) {
    B(paint).AddBox(centre, size, yaw);
    StaticBox(name, centre, size, yaw, parent);
  }
  bool Free(const Area& a) const {
    return std::none_of(reserved_.begin(), reserved_.end(), [&a](const Area& r) { return r.Overlaps(a); });
  }
  void Reserve(const Area& a) { reserved_.push_back(a); }
  bool OnPavement(double x, double z) const {
    return std::any_of(pavements_.begin(), pavements_.end(), [&](const Area& p) { return p.Contains(x, z); });
  }

  void PlanPoints();
  void BuildGround();
  void BuildRoads();
  void RingRibbon(int paint, double s0, double s1, double offset, double width, double y);
  void BuildPavements();
  void BuildWarehouses();
  void ShedRow(const Area& strip, unsigned doors, bool alongX, double minHeight, double maxHeight,
               GameObject& parent);
  void Shed(const Area& lot, unsigned doors, double eave, GameObject& parent);
  void BuildLoadingYards(GameObject& parent);
  void BuildFuelStation();
  void BuildContainerYard();
  void StackRow(double zc, double x0, double x1, bool gaps, GameObject& parent, std::vector<Area>* slots);
  void BuildDepot();
  void BuildQuay();
  void Crane(double zc, bool boomUp, GameObject& parent);
  void Ship(GameObject& parent);
  void Lighthouse(double x, double z, GameObject& parent);
  void BuildFences();
  void FenceLine(const Vec2& a, const Vec2& b, GameObject& parent);
  void BuildLights();
  void StreetLamp(const Vec2& foot, const Vec2& toRoad, double groundY, GameObject& parent);
  void Mast(const Vec2& foot, double height, GameObject& parent);
  void BuildBackdrop();
  // Two pieces of cover side by side along `along` and four stands round them, in the open.
  void CoverGroup(const char* name, const Vec2& centre, const Vec2& along, int kind, GameObject& parent);
  void Trailer(const Vec2& centre, double yaw, GameObject& parent);
  void Truck(const Vec2& centre, double yaw, GameObject& parent);
  void Finish();

  Scene& s_;
  HarbourRandom rng_;
  RingPath ring_;
  HarbourLayout out_;
  GameObject* root_ = nullptr;
  std::vector<Paint> paints_;
  std::vector<Area> reserved_;   // kept clear of props: named points, driveways
  std::vector<Area> pavements_;  // every pavement slab
  MeshBatch roofShapes_;         // the pitched roofs, for their one mesh collider
  double highest_ = 0;

  int road_ = 0, pavement_ = 0, apron_ = 0, forecourt_ = 0, pad_ = 0, quayFace_ = 0;
  int white_ = 0, yellow_ = 0, rail_ = 0, steel_ = 0, fenceMesh_ = 0, sodium_ = 0;
  std::array<int, std::size(kWalls)> walls_{};
  std::array<int, std::size(kRoofs)> roofs_{};
  std::array<int, std::size(kBoxes)> boxes_{};
  int roller_ = 0, trim_ = 0, office_ = 0, signTeal_ = 0, signRed_ = 0, canopy_ = 0;
  int craneRed_ = 0, craneWhite_ = 0, gantry_ = 0, concrete_ = 0, barrier_ = 0, wood_ = 0, drum_ = 0;
  int tyre_ = 0, tankWhite_ = 0, towerTeal_ = 0, lantern_ = 0, hullRed_ = 0, hullNavy_ = 0;
};

void HarbourBuilder::SetUpPaints() {
  road_ = NewPaint("Roads", kAsphalt, "asphalt", false);
  pavement_ = NewPaint("Pavements", kPavement, "concrete");
  apron_ = NewPaint("Quay apron", kApron, "concrete", false);
  forecourt_ = NewPaint("Forecourt", kForecourt, "concrete", false);
  pad_ = NewPaint("Pads", kPadGrey, "concrete", false);
  quayFace_ = NewPaint("Quay wall", kQuayFace, "concrete", false);
  white_ = NewPaint("White lines", kMarkWhite, "", false);
  yellow_ = NewPaint("Yellow lines", kMarkYellow, "", false);
  rail_ = NewPaint("Rails", kRail, "", false);
  steel_ = NewPaint("Steel", kSteel, "metal");
  fenceMesh_ = NewPaint("Chain link", kFenceMesh, "", false);
  sodium_ = NewPaint("Sodium lamps", kSodium, "", false, true);
  for (size_t i = 0; i < walls_.size(); ++i)
    walls_[i] = NewPaint(fmt::format("Walls {}", i), kWalls[i], "metal");
  for (size_t i = 0; i < roofs_.size(); ++i)
    roofs_[i] = NewPaint(fmt::format("Roofs {}", i), kRoofs[i], "metal");
  for (size_t i = 0; i < boxes_.size(); ++i)
    boxes_[i] = NewPaint(fmt::format("Containers {}", i), kBoxes[i], "metal");
  roller_ = NewPaint("Roller doors", kRoller, "metal");
  trim_ = NewPaint("Trim", kTrim);
  office_ = NewPaint("Office walls", kOffice, "windows");
  signTeal_ = NewPaint("Signs teal", kSignTeal);
  signRed_ = NewPaint("Signs red", kSignRed);
  canopy_ = NewPaint("Canopy", kCanopy);
  craneRed_ = NewPaint("Cranes", kCraneRed, "metal");
  craneWhite_ = NewPaint("Crane houses", kCraneWhite, "metal");
  gantry_ = NewPaint("Gantry", kGantryYellow, "metal");
  concrete_ = NewPaint("Concrete", kConcrete, "concrete");
  barrier_ = NewPaint("Barriers", kBarrier, "concrete");
  wood_ = NewPaint("Crates", kWood, "wood");
  drum_ = NewPaint("Drums", kDrum);
  tyre_ = NewPaint("Fenders", kTyre);
  tankWhite_ = NewPaint("Tanks", kTankWhite);
  towerTeal_ = NewPaint("Water tower", kTowerTeal);
  lantern_ = NewPaint("Lantern", kLanternGlow, "", false, true);
  hullRed_ = NewPaint("Hull red", kHullRed, "metal");
  hullNavy_ = NewPaint("Hull navy", kHullNavy, "metal");
}

GameObject& HarbourBuilder::StaticBox(const char* name, const Vec3& centre, const Vec3& size, double yaw,
                                      GameObject& parent, int layer) {
  GameObject& o = s_.CreateObject(name, &parent);
  o.transform().SetLocalPosition(centre);
  o.transform().SetLocalEulerAngles({0, yaw, 0});
  o.SetLayer(layer);
  o.AddComponent<BoxCollider>().size = size;
  highest_ = std::max(highest_, centre.y + size.y / 2);
  return o;
}

// ---- the named places first, so that nothing is put on them ----

// Mission spots on the roads, spread over the district (spot 0 is placed with the spawn).
struct XZ {
  double x, z;
};
constexpr XZ kSpotPlaces[] = {
    {kAvenueX, 52},     // the north-south street, by the loading yard
    {-50, kRingNorth},  // the ring's north side
    {kRingWest, -50},   // the ring's west side, south of the fuel station
    {24, kRingSouth},   // the ring's south side, behind the depot
    {kRingEast, 44},    // the ring's east side, by the quay
    {kAvenueX, -62},    // the north-south street, by the back lane
    {-64, kAvenueZ},    // the east-west street, between the warehouses
};
// Parking places in the inner streets' parking lanes, with the way traffic runs there (on the right).
struct Parking {
  double x, z, heading;
};
constexpr Parking kParking[] = {
    {kAvenueX - kParkingOffset, 24, 180},  {kAvenueX - kParkingOffset, 32, 180},
    {kAvenueX + kParkingOffset, -24, 0},   {kAvenueX + kParkingOffset, -32, 0},
    {-40, kAvenueZ + kParkingOffset, 270}, {-48, kAvenueZ + kParkingOffset, 270},
    {52, kAvenueZ - kParkingOffset, 90},   {60, kAvenueZ - kParkingOffset, 90},
};
constexpr XZ kDropPlaces[] = {
    {kRingWest, 30}, {40, kRingNorth}, {kRingEast, -30}, {-60, kRingSouth}, {70, kAvenueZ}};

void HarbourBuilder::PlanPoints() {
  out_.centre = {kAvenueX, 0, kAvenueZ};
  // The spawn: on the pavement north of the east-west street, just east of the crossroads; spot 0
  // on the street ahead, down the kerb, nothing between.
  const Vec3 spawn{2, kKerb, kAvenueZ + kStreetHalf + kPave / 2};
  const Vec3 first{20, 0, kAvenueZ + kLaneOffset};
  out_.playerSpawn = {spawn, Yaw(first - spawn)};
  out_.missionSpots.push_back(first);
  Reserve({spawn.x - 2, first.z - 2, first.x + 3, spawn.z + 1.75});
  for (const XZ& p : kSpotPlaces) {
    out_.missionSpots.push_back({p.x, 0, p.z});
    Reserve(Area::Around(p.x, p.z, 3, 3));
  }
  for (const Parking& p : kParking) {
    out_.vehicleMarkers.push_back({{p.x, 0, p.z}, p.heading});
    const bool alongZ = p.heading == 0 || p.heading == 180;
    Reserve(Area::Around(p.x, p.z, alongZ ? 1.4 : 3.2, alongZ ? 3.2 : 1.4));
  }
  for (const XZ& p : kDropPlaces) {
    out_.dropPoints.push_back({p.x, 0, p.z});
    Reserve(Area::Around(p.x, p.z, 3.5, 3.5));
  }
  // The passenger waits on the west pavement of the north-south street; the car pulls into the
  // parking lane beside it, heading south as traffic there does.
  const double pz = -44;
  out_.pickupPoint = {kAvenueX - kStreetHalf - kPave / 2, kKerb, pz};
  out_.pickupStop = {{kAvenueX - kParkingOffset, 0, pz}, 180};
  Reserve({out_.pickupPoint.x - 1.5, pz - 4, kAvenueX - 3, pz + 4});
  // The depot: the tank faces its gate to the north, the helipad is out in the open.
  out_.tankPark = {{20, 0, -36}, 0};
  out_.heliPad = {{58, 0, -40}, 270};
  Reserve({15, -41, 25, -6});  // the tank's way out to the street
  Reserve(Area::Around(58, -40, 9, 9));
}

// ---- ground and water ----

void HarbourBuilder::BuildGround() {
  GameObject& g = Group("Ground");
  // One box under the district and the land round it: the yards, the roads and the apron all
  // stand on it; its east face is the quay wall.
  const Area land{-kFar, -kFar, kQuayX, kFar};
  GameObject& ground = MakeShape(s_, "Ground", PrimitiveMesh::Box, {land.cx(), -kGroundDepth / 2, land.cz()},
                                 {land.w(), kGroundDepth, land.d()}, kYard, &g);
  ground.GetComponent<MeshRenderer>()->material.texture = "concrete";
  ground.GetComponent<MeshRenderer>()->castShadows = false;
  ground.AddComponent<BoxCollider>();
  B(quayFace_).AddBox({kQuayX + 0.1, -kGroundDepth / 2, 0}, {0.2, kGroundDepth, 2 * kFar});

  // The water: one wide surface, solid so that whatever falls in comes to rest on it, on the
  // layer casts leave out (ground probes and cameras never take it for ground or a wall).
  const double wx0 = kQuayX, wx1 = kQuayX + kFar;
  GameObject& water = MakeShape(s_, "Water", PrimitiveMesh::Plane, {(wx0 + wx1) / 2, kWaterLevel, 0},
                                {(wx1 - wx0) / 10, 1, 2 * kFar / 10}, kWater, &g);
  water.SetLayer(HarbourLayout::kWaterLayer);
  auto* surface = water.GetComponent<MeshRenderer>();
  surface->material.texture = "water";
  surface->castShadows = false;
  auto& box = water.AddComponent<BoxCollider>();
  box.size = {10, 1, 10};  // the plane is 10 x 10 before its scale; the box's top is the surface
  box.center = {0, -0.5, 0};
  StaticBox("Seabed", {(wx0 + wx1) / 2, kSeabed - 0.5, 0}, {wx1 - wx0, 1, 2 * kFar}, 0, g);
  out_.waterLevel = kWaterLevel;
}

// ---- roads and markings ----

void HarbourBuilder::RingRibbon(int paint, double s0, double s1, double offset, double width, double y) {
  constexpr double kStep = 4;
  const int n = std::max(1, static_cast<int>(std::ceil((s1 - s0) / kStep)));
  auto edge = [&](double s, double side) {
    const RingPath::Pose p = ring_.At(s);
    const Vec2 q = p.point + p.left * (offset + side * width / 2);
    return Vec3{q.x, y, q.y};
  };
  for (int k = 0; k < n; ++k) {
    const double a = s0 + (s1 - s0) * k / n, b = s0 + (s1 - s0) * (k + 1) / n;
    B(paint).AddFlat(edge(a, -1), edge(b, -1), edge(b, 1), edge(a, 1));
  }
}

void HarbourBuilder::BuildRoads() {
  const double L = ring_.length();
  RingRibbon(road_, 0, L, 0, 2 * kRingHalf, kRoadY);
  // Edge lines; the inner one opens where the inner streets come in.
  RingRibbon(white_, 0, L, -(kRingHalf - 0.35), 0.15, kMarkY);
  std::vector<double> mouths = {ring_.SouthAt(kAvenueX), ring_.EastAt(kAvenueZ), ring_.NorthAt(kAvenueX),
                                ring_.WestAt(kAvenueZ)};
  std::sort(mouths.begin(), mouths.end());
  double from = 0;
  for (double m : mouths) {
    RingRibbon(white_, from, m - kStreetHalf - 0.5, kRingHalf - 0.35, 0.15, kMarkY);
    from = m + kStreetHalf + 0.5;
  }
  RingRibbon(white_, from, L, kRingHalf - 0.35, 0.15, kMarkY);
  // A dashed centre line.
  for (double s = 0; s + 3 <= L; s += 9) RingRibbon(white_, s, s + 3, 0, 0.15, kMarkY);

  // The inner streets, kerb to kerb, up to the ring's inner edge.
  auto flat = [&](int paint, const Area& a, double y) {
    B(paint).AddFlat({a.x0, y, a.z0}, {a.x1, y, a.z0}, {a.x1, y, a.z1}, {a.x0, y, a.z1});
  };
  const double xw = kAvenueX - kStreetHalf, xe = kAvenueX + kStreetHalf;
  const double zs = kAvenueZ - kStreetHalf, zn = kAvenueZ + kStreetHalf;
  const double ringIn[4] = {kRingSouth + kRingHalf, kRingNorth - kRingHalf, kRingWest + kRingHalf,
                            kRingEast - kRingHalf};
  flat(road_, {xw, ringIn[0], xe, ringIn[1]}, kRoadY);
  flat(road_, {ringIn[2], zs, xw, zn}, kRoadY);
  flat(road_, {xe, zs, ringIn[3], zn}, kRoadY);
  // A yellow centre line and the parking lanes' white edges, stopping short of the junctions.
  auto alongZ = [&](int paint, double x, double z0, double z1, double w) {
    flat(paint, {x - w / 2, z0, x + w / 2, z1}, kMarkY);
  };
  auto alongX = [&](int paint, double z, double x0, double x1, double w) {
    flat(paint, {x0, z - w / 2, x1, z + w / 2}, kMarkY);
  };
  const double gap = 2.5;
  for (const auto& [z0, z1] : {std::pair{ringIn[0] + gap, zs - gap}, std::pair{zn + gap, ringIn[1] - gap}}) {
    alongZ(yellow_, kAvenueX, z0, z1, 0.14);
    for (double k : {-3.5, 3.5}) alongZ(white_, kAvenueX + k, z0, z1, 0.1);
  }
  for (const auto& [x0, x1] : {std::pair{ringIn[2] + gap, xw - gap}, std::pair{xe + gap, ringIn[3] - gap}}) {
    alongX(yellow_, kAvenueZ, x0, x1, 0.14);
    for (double k : {-3.5, 3.5}) alongX(white_, kAvenueZ + k, x0, x1, 0.1);
  }
  // Stop lines where the inner streets meet the ring, on the inbound half.
  alongX(white_, ringIn[0] + 1.2, kAvenueX - 3.5, kAvenueX, 0.4);
  alongX(white_, ringIn[1] - 1.2, kAvenueX, kAvenueX + 3.5, 0.4);
  alongZ(white_, ringIn[2] + 1.2, kAvenueZ, kAvenueZ + 3.5, 0.4);
  alongZ(white_, ringIn[3] - 1.2, kAvenueZ - 3.5, kAvenueZ, 0.4);
  // Zebra crossings on the four arms of the central crossroads.
  for (int arm = 0; arm < 4; ++arm) {
    for (double k = -kStreetHalf + 1.2; k <= kStreetHalf - 1.2 + 1e-9; k += 1.2) {
      if (arm < 2) {
        const double z = arm == 0 ? zn + 2.2 : zs - 2.2;
        flat(white_, {kAvenueX + k - 0.3, z - 1.4, kAvenueX + k + 0.3, z + 1.4}, kMarkY);
      } else {
        const double x = arm == 2 ? xe + 2.2 : xw - 2.2;
        flat(white_, {x - 1.4, kAvenueZ + k - 0.3, x + 1.4, kAvenueZ + k + 0.3}, kMarkY);
      }
    }
  }
  // The parking bays round the markers: a T at each end.
  for (const Placement& m : out_.vehicleMarkers) {
    const Vec3 f = Heading(m.heading);
    for (double end : {-3.0, 3.0}) {
      const Vec3 c = m.position + f * end;
      if (std::abs(f.z) > 0.5)
        alongX(white_, c.z, c.x - 1.25, c.x + 1.25, 0.12);
      else
        alongZ(white_, c.x, c.z - 1.25, c.z + 1.25, 0.12);
    }
  }
}

// ---- pavements ----

void HarbourBuilder::BuildPavements() {
  const double P = kPave, R = kCornerRadius, h = kRingHalf;
  const double xw = kAvenueX - kStreetHalf, xe = kAvenueX + kStreetHalf;
  const double zs = kAvenueZ - kStreetHalf, zn = kAvenueZ + kStreetHalf;
  const double xin0 = kRingWest + h, xin1 = kRingEast - h, zin0 = kRingSouth + h, zin1 = kRingNorth - h;
  std::vector<Area> slabs = {
      // The ring's inner side, along its straights, open where the inner streets come in.
      {xin0, kRingSouth + R, xin0 + P, zs},
      {xin0, zn, xin0 + P, kRingNorth - R},
      {xin1 - P, kRingSouth + R, xin1, zs},
      {xin1 - P, zn, xin1, kRingNorth - R},
      {kRingWest + R, zin0, xw, zin0 + P},
      {xe, zin0, kRingEast - R, zin0 + P},
      {kRingWest + R, zin1 - P, xw, zin1},
      {xe, zin1 - P, kRingEast - R, zin1},
      // The ring's outer side, on the three landward sides.
      {kRingWest - h - P, kRingSouth + R, kRingWest - h, kRingNorth - R},
      {kRingWest + R, kRingNorth + h, kRingEast - R, kRingNorth + h + P},
      {kRingWest + R, kRingSouth - h - P, kRingEast - R, kRingSouth - h},
      // Both sides of the inner streets; the north-south ones take the crossroads' corners.
      {xw - P, zn, xw, zin1 - P},
      {xe, zn, xe + P, zin1 - P},
      {xw - P, zin0 + P, xw, zs},
      {xe, zin0 + P, xe + P, zs},
      {xin0 + P, zn, xw - P, zn + P},
      {xe + P, zn, xin1 - P, zn + P},
      {xin0 + P, zs - P, xw - P, zs},
      {xe + P, zs - P, xin1 - P, zs},
  };
  // Driveways: the fuel station, the loading yard, the back lane, the yard's and depot's gates.
  const std::vector<Area> cuts = {
      {xin0, -38, xin0 + P, -28}, {-106, zs - P, -86, zs},  {xw - P, 44, xw, 56}, {xw - P, -59, xw, -51},
      {30, zn, 42, zn + P},       {xe, 35.5, xe + P, 43.5}, {10, zs - P, 30, zs}};
  GameObject& g = Group("Pavements");
  for (const Area& slab : slabs) {
    // Cut along the slab's length round every driveway through it.
    const bool alongX = slab.w() >= slab.d();
    std::vector<std::pair<double, double>> spans = {{alongX ? slab.x0 : slab.z0, alongX ? slab.x1 : slab.z1}};
    for (const Area& c : cuts) {
      if (!c.Overlaps(slab)) continue;
      const double c0 = alongX ? c.x0 : c.z0, c1 = alongX ? c.x1 : c.z1;
      std::vector<std::pair<double, double>> next;
      for (const auto& [a, b] : spans) {
        if (c0 > a) next.emplace_back(a, std::min(b, c0));
        if (c1 < b) next.emplace_back(std::max(a, c1), b);
      }
      spans = std::move(next);
    }
    for (const auto& [a, b] : spans) {
      if (b - a < 0.5) continue;
      const Area piece = alongX ? Area{a, slab.z0, b, slab.z1} : Area{slab.x0, a, slab.x1, b};
      SolidBox(pavement_, "Pavement", {piece.cx(), kKerb / 2, piece.cz()}, {piece.w(), kKerb, piece.d()}, 0,
               g);
      pavements_.push_back(piece);
    }
  }
  for (const Area& c : cuts) Reserve(c);
}

// ---- warehouses ----

void HarbourBuilder::Shed(const Area& lot, unsigned doors, double eave, GameObject& parent) {
  const int wall = walls_[static_cast<size_t>(rng_.Index(static_cast<int>(walls_.size())))];
  const int roof = roofs_[static_cast<size_t>(rng_.Index(static_cast<int>(roofs_.size())))];
  const bool pitched = rng_.Chance(0.6);
  const double w = lot.w(), d = lot.d();
  B(wall).AddBox({lot.cx(), eave / 2, lot.cz()}, {w, eave, d});
  // A dark band under the eaves all round.
  B(trim_).AddBox({lot.cx(), eave - 0.3, lot.cz()}, {w + 0.06, 0.6, d + 0.06});
  double top = eave;
  if (pitched) {
    // The ridge runs along the shed's length.
    const bool ridgeX = w >= d;
    const double span = ridgeX ? d : w, length = ridgeX ? w : d;
    const double rise = std::min(span * 0.2, 4.0);
    const Vec3 base{lot.cx(), eave, lot.cz()};
    B(roof).AddGable(base, span + 0.6, length + 0.4, rise, ridgeX ? 90 : 0);
    roofShapes_.AddGable(base, span + 0.6, length + 0.4, rise, ridgeX ? 90 : 0);
    top += rise;
  } else {
    B(roof).AddBox({lot.cx(), eave + 0.25, lot.cz()}, {w + 0.3, 0.5, d + 0.3});
    top += 0.5;
    // A few vents and a plant box on the flat roof.
    const int units = 1 + rng_.Index(3);
    for (int k = 0; k < units; ++k) {
      const double ux = lot.cx() + rng_.Range(-0.35, 0.35) * w, uz = lot.cz() + rng_.Range(-0.3, 0.3) * d;
      const double uh = rng_.Range(0.8, 2.2);
      B(trim_).AddBox({ux, eave + 0.5 + uh / 2, uz}, {rng_.Range(1.5, 4), uh, rng_.Range(1.5, 3)});
      top = std::max(top, eave + 0.5 + uh);
    }
  }
  StaticBox("Warehouse", {lot.cx(), eave / 2 + (pitched ? 0 : 0.25), lot.cz()},
            {w, eave + (pitched ? 0 : 0.5), d}, 0, parent);
  highest_ = std::max(highest_, top);

  // Roller doors on the faces that open on a street or a yard, a man door beside some.
  const double doorH = std::min(5.0, eave - 1.6), doorW = 4.6;
  for (Face face : {kSouth, kNorth, kWest, kEast}) {
    if (!(doors & face)) continue;
    const bool alongX = face == kSouth || face == kNorth;
    const double length = alongX ? w : d;
    const int n = std::max(1, static_cast<int>(length / 11));
    const double out = 0.07;
    for (int k = 0; k < n; ++k) {
      const double a = (alongX ? lot.x0 : lot.z0) + (k + 0.5) * length / n;
      auto at = [&](double along, double y, double proud) {
        switch (face) {
          case kSouth:
            return Vec3{along, y, lot.z0 - proud};
          case kNorth:
            return Vec3{along, y, lot.z1 + proud};
          case kWest:
            return Vec3{lot.x0 - proud, y, along};
          default:
            return Vec3{lot.x1 + proud, y, along};
        }
      };
      const double yaw = alongX ? 0 : 90;
      B(roller_).AddBox(at(a, doorH / 2, out), {doorW, doorH, 0.12}, yaw);
      B(trim_).AddBox(at(a, doorH + 0.3, 0.16), {doorW + 0.5, 0.6, 0.3}, yaw);  // the roller's box
      if (length / n > doorW + 3.5 && rng_.Chance(0.5))
        B(trim_).AddBox(at(a + doorW / 2 + 1.4, 1.05, out), {1.0, 2.1, 0.12}, yaw);
    }
  }
}

void HarbourBuilder::ShedRow(const Area& strip, unsigned doors, bool alongX, double minHeight,
                             double maxHeight, GameObject& parent) {
  const double a1 = alongX ? strip.x1 : strip.z1;
  for (double a = alongX ? strip.x0 : strip.z0; a < a1 - 10;) {
    double w = rng_.Range(18, 34);
    if (a1 - (a + w) < 16) w = a1 - a;  // no sliver at the end
    Area lot = alongX ? Area{a, strip.z0, a + w, strip.z1} : Area{strip.x0, a, strip.x1, a + w};
    // The sides without doors stand back a little, now and then.
    if (alongX) {
      if (!(doors & kSouth)) lot.z0 += rng_.Range(0, 3);
      if (!(doors & kNorth)) lot.z1 -= rng_.Range(0, 3);
    } else {
      if (!(doors & kWest)) lot.x0 += rng_.Range(0, 3);
      if (!(doors & kEast)) lot.x1 -= rng_.Range(0, 3);
    }
    Shed(lot, doors, rng_.Range(minHeight, maxHeight), parent);
    a += w + rng_.Range(5, 7);
  }
}

void HarbourBuilder::BuildWarehouses() {
  GameObject& g = Group("Warehouses");
  // West of the north-south street: two rows round the loading yard, two round the back lane.
  ShedRow({-104, 16, -28, 40}, kSouth | kNorth, true, 7, 10, g);
  ShedRow({-90, 62, -28, 82}, kSouth, true, 6.5, 11, g);
  ShedRow({-72, -46, -28, -16}, kSouth | kNorth, true, 7, 10, g);
  ShedRow({-100, -84, -28, -60}, kNorth, true, 6.5, 9, g);
  BuildLoadingYards(g);
}

void HarbourBuilder::Trailer(const Vec2& c, double yaw, GameObject& parent) {
  const Vec3 f = Heading(yaw);
  const int paint = boxes_[static_cast<size_t>(rng_.Index(static_cast<int>(boxes_.size())))];
  B(paint).AddBox({c.x, 2.55, c.y}, {2.5, 2.9, 12}, yaw);
  for (double along : {-4.5, -3.2, 4.4})
    B(tyre_).AddBox(Vec3{c.x, 0.5, c.y} + f * along, {2.4, 1.0, 1.0}, yaw);
  StaticBox("Trailer", {c.x, 2.0, c.y}, {2.5, 4.0, 12}, yaw, parent);
}

void HarbourBuilder::Truck(const Vec2& c, double yaw, GameObject& parent) {
  const Vec3 f = Heading(yaw), at{c.x, 0, c.y};
  B(signRed_).AddBox(at + f * 3.0 + Vec3{0, 1.9, 0}, {2.4, 2.6, 2.2}, yaw);  // the cab
  B(boxes_[5]).AddBox(at + f * -1.4 + Vec3{0, 2.2, 0}, {2.5, 3.2, 6.4}, yaw);
  for (double along : {-3.4, -1.8, 3.0})
    B(tyre_).AddBox(at + f * along + Vec3{0, 0.5, 0}, {2.4, 1.0, 1.0}, yaw);
  StaticBox("Truck", at + f * 0.2 + Vec3{0, 1.9, 0}, {2.5, 3.8, 8.6}, yaw, parent);
}

void HarbourBuilder::CoverGroup(const char* name, const Vec2& centre, const Vec2& along, int kind,
                                GameObject& parent) {
  const Vec2 across{-along.y, along.x};
  // kind 0: crates (1.8 cubes, one or two high); 1: concrete barriers (3.2 x 0.8 x 1.1); 2: drums.
  const Vec2 half = kind == 1 ? Vec2{1.6, 0.4} : Vec2{0.9, 0.9};
  const double spacing = half.x * 2 + 0.8;
  const double yaw = YawOfX(along);
  for (double k : {-0.5, 0.5}) {
    const Vec2 p = centre + along * (k * spacing);
    if (kind == 1) {
      SolidBox(barrier_, "Barrier", {p.x, 0.55, p.y}, {3.2, 1.1, 0.8}, yaw, parent);
    } else if (kind == 2) {
      for (int j = 0; j < 3; ++j) {
        const double t = 2 * kPi * j / 3;
        B(drum_).AddCylinder({p.x + 0.45 * std::cos(t), 0, p.y + 0.45 * std::sin(t)}, 0.3, 0.3, 0.9, 10);
      }
      StaticBox("Drums", {p.x, 0.45, p.y}, {1.8, 0.9, 1.8}, yaw, parent);
    } else {
      const double h = rng_.Chance(0.5) ? 3.6 : 1.8;
      SolidBox(wood_, "Crates", {p.x, h / 2, p.y}, {1.8, h, 1.8}, yaw, parent);
    }
  }
  Reserve(Area::Around(centre.x, centre.y, spacing + half.x + 2.5, spacing + half.x + 2.5));
  const double off = half.y + 1.5, end = spacing / 2 + half.x + 1.5;
  EnemyGroup group{name, {}};
  for (const Vec2& p :
       {centre - across * off + along * (spacing / 2), centre - across * off - along * (spacing / 2),
        centre + along * end, centre + across * off})
    group.stands.push_back({p.x, 0, p.y});
  out_.enemyGroups.push_back(std::move(group));
}

void HarbourBuilder::BuildLoadingYards(GameObject& g) {
  // The loading yard between the northern rows: trailers backed up to the doors, a pile of crates.
  Trailer({-84, 47}, 90, g);
  Trailer({-66, 47.5}, 90, g);
  Truck({-78, 56}, 270, g);
  CoverGroup("loading yard", {-45, 51}, {1, 0}, 0, g);
  // The back lane between the southern rows: skips and pallets.
  for (double x : {-88.0, -64.0}) SolidBox(signTeal_, "Skip", {x, 0.8, -56}, {4.0, 1.6, 2.0}, 0, g);
  CoverGroup("back lane", {-50, -53}, {1, 0}, 2, g);
}

// ---- the fuel station by the west ring road ----

void HarbourBuilder::BuildFuelStation() {
  GameObject& g = Group("FuelStation");
  const Area court{kWestInner, -42, -80, kAvenueZ - kStreetHalf - kPave};
  B(forecourt_)
      .AddFlat({court.x0, kSurfaceY, court.z0}, {court.x1, kSurfaceY, court.z0},
               {court.x1, kSurfaceY, court.z1}, {court.x0, kSurfaceY, court.z1});
  // The canopy over two pump islands.
  const Vec2 c{-95, -24};
  const double roofY = 5.6;
  B(canopy_).AddBox({c.x, roofY + 0.45, c.y}, {20, 0.9, 11});
  B(signRed_).AddBox({c.x, roofY + 0.75, c.y}, {20.2, 0.5, 11.2});
  StaticBox("Canopy", {c.x, roofY + 0.5, c.y}, {20.2, 1.0, 11.2}, 0, g);
  for (double dx : {-7.0, 7.0})
    for (double dz : {-3.5, 3.5})
      SolidBox(steel_, "CanopyPost", {c.x + dx, roofY / 2, c.y + dz}, {0.4, roofY, 0.4}, 0, g);
  for (double dx : {-3.5, 3.5}) {
    B(concrete_).AddBox({c.x + dx, 0.1, c.y}, {1.3, 0.2, 5.6});
    for (double dz : {-1.4, 1.4}) {
      B(signRed_).AddBox({c.x + dx, 1.0, c.y + dz}, {0.8, 1.6, 0.6});
      B(canopy_).AddBox({c.x + dx, 1.9, c.y + dz}, {0.8, 0.2, 0.6});
    }
    StaticBox("PumpIsland", {c.x + dx, 1.0, c.y}, {1.3, 2.0, 5.6}, 0, g);
  }
  // The shop behind, with its fascia, and the price sign at the corner.
  const Area shop{-110, -41, -97, -33};
  SolidBox(office_, "Kiosk", {shop.cx(), 2.1, shop.cz()}, {shop.w(), 4.2, shop.d()}, 0, g);
  B(trim_).AddBox({shop.cx(), 4.4, shop.cz()}, {shop.w() + 0.4, 0.4, shop.d() + 0.4});
  B(signRed_).AddBox({shop.cx(), 3.7, shop.z1 + 0.08}, {shop.w(), 0.8, 0.12});
  SolidBox(steel_, "SignPost", {-82, 3, -13}, {0.4, 6, 0.4}, 0, g);
  B(signRed_).AddBox({-82, 6.4, -13}, {2.4, 2.4, 0.4}, 90);
  B(canopy_).AddBox({-82, 5.0, -13}, {2.0, 0.6, 0.42}, 90);
  Reserve(court);
}

// ---- the container yard ----

void HarbourBuilder::StackRow(double zc, double x0, double x1, bool gaps, GameObject& parent,
                              std::vector<Area>* slots) {
  for (double a = x0; a < x1 - kBox20;) {
    double L = rng_.Chance(0.6) ? kBox40 : kBox20;
    if (a + L > x1) L = kBox20;
    if (gaps && rng_.Chance(0.12)) {  // a slot left empty
      a += L + 0.4;
      continue;
    }
    // Stacks of one to four; both rows of a slot as high.
    const double r = rng_.Next();
    const int tiers = r < 0.2 ? 1 : r < 0.55 ? 2 : r < 0.85 ? 3 : 4;
    for (double row : {-1.0, 1.0})
      for (int t = 0; t < tiers; ++t) {
        const int paint = boxes_[static_cast<size_t>(rng_.Index(static_cast<int>(boxes_.size())))];
        B(paint).AddBox({a + L / 2, kBoxHigh * (t + 0.5), zc + row * (kBoxWide + 0.06) / 2},
                        {L - 0.06, kBoxHigh, kBoxWide});
      }
    const double h = tiers * kBoxHigh;
    StaticBox("ContainerStack", {a + L / 2, h / 2, zc}, {L, h, kPairDepth}, 0, parent);
    if (slots) slots->push_back({a, zc - kPairDepth / 2, a + L, zc + kPairDepth / 2});
    a += L + 0.4;
  }
}

// Four stands in an aisle between two rows of stacks, near the aisle's west end, each a pace
// from a stack's face.
EnemyGroup AisleGroup(const char* name, const std::vector<Area>& south, const std::vector<Area>& north) {
  EnemyGroup g{name, {}};
  if (south.empty() || north.empty()) return g;
  const double x = std::max(south.front().x0, north.front().x0);
  for (double dx : {4.0, 9.0}) {
    g.stands.push_back({x + dx, 0, south.front().z1 + 1.6});
    g.stands.push_back({x + dx + 1.0, 0, north.front().z0 - 1.6});
  }
  return g;
}

void HarbourBuilder::BuildContainerYard() {
  GameObject& g = Group("ContainerYard");
  constexpr double kRows[] = {20, 33, 46, 59, 72};
  std::vector<Area> slots[std::size(kRows)][2];
  for (size_t r = 0; r < std::size(kRows); ++r) {
    StackRow(kRows[r], 4, 28, r == 0, g, &slots[r][0]);
    StackRow(kRows[r], 44, r == 4 ? 72 : 80, r == 0, g, &slots[r][1]);
  }
  out_.enemyGroups.push_back(AisleGroup("yard aisle west", slots[1][0], slots[2][0]));
  out_.enemyGroups.push_back(AisleGroup("yard aisle east", slots[3][1], slots[4][1]));

  // A rubber-tyred gantry straddling the middle row.
  const double gx0 = 54, gx1 = 68, gz0 = kRows[2] - 5.8, gz1 = kRows[2] + 5.8, gh = 17;
  for (double x : {gx0, gx1})
    for (double z : {gz0, gz1}) SolidBox(gantry_, "GantryLeg", {x, gh / 2, z}, {1.2, gh, 1.2}, 0, g);
  for (double z : {gz0, gz1}) B(gantry_).AddBox({(gx0 + gx1) / 2, gh + 0.8, z}, {gx1 - gx0 + 1.2, 1.6, 1.4});
  for (double x : {gx0, gx1}) B(gantry_).AddBox({x, gh + 0.8, kRows[2]}, {1.4, 1.6, gz1 - gz0});
  B(craneWhite_).AddBox({60, gh + 2.4, kRows[2]}, {4, 2.2, 5});
  B(steel_).AddBox({60, (gh + 12.6) / 2, kRows[2]}, {0.1, gh - 12.6, 0.1});
  B(gantry_).AddBox({60, 12.4, kRows[2]}, {12, 0.5, 2.4});
  StaticBox("GantryTop", {(gx0 + gx1) / 2, gh + 1.6, kRows[2]}, {gx1 - gx0 + 1.4, 3.2, gz1 - gz0 + 1.4}, 0,
            g);
  // The yard office by the north fence.
  SolidBox(walls_[1], "YardOffice", {9, 1.4, 80}, {10, 2.8, 3.6}, 0, g);
  B(trim_).AddBox({9, 2.9, 80}, {10.3, 0.2, 3.9});
}

// ---- the depot: tank bay, helipad, office, vehicle shed, water tower ----

void HarbourBuilder::BuildDepot() {
  GameObject& g = Group("Depot");
  // The helipad: a concrete square with a yellow border, a ring and an H.
  const Vec3 h = out_.heliPad.position;
  B(pad_).AddFlat({h.x - 8, kSurfaceY, h.z - 8}, {h.x + 8, kSurfaceY, h.z - 8}, {h.x + 8, kSurfaceY, h.z + 8},
                  {h.x - 8, kSurfaceY, h.z + 8});
  auto mark = [&](int paint, double x0, double z0, double x1, double z1) {
    B(paint).AddFlat({x0, kMarkY, z0}, {x1, kMarkY, z0}, {x1, kMarkY, z1}, {x0, kMarkY, z1});
  };
  auto outline = [&](int paint, const Area& a, double line) {
    mark(paint, a.x0, a.z0, a.x1, a.z0 + line);
    mark(paint, a.x0, a.z1 - line, a.x1, a.z1);
    mark(paint, a.x0, a.z0 + line, a.x0 + line, a.z1 - line);
    mark(paint, a.x1 - line, a.z0 + line, a.x1, a.z1 - line);
  };
  outline(yellow_, Area::Around(h.x, h.z, 7.4, 7.4), 0.3);
  for (int k = 0; k < 28; ++k) {
    const double t0 = 2 * kPi * k / 28, t1 = 2 * kPi * (k + 1) / 28;
    auto p = [&](double t, double r) { return Vec3{h.x + r * std::cos(t), kMarkY, h.z + r * std::sin(t)}; };
    B(white_).AddFlat(p(t0, 4.6), p(t1, 4.6), p(t1, 5.0), p(t0, 5.0));
  }
  mark(yellow_, h.x - 1.6, h.z - 2.2, h.x - 1.0, h.z + 2.2);
  mark(yellow_, h.x + 1.0, h.z - 2.2, h.x + 1.6, h.z + 2.2);
  mark(yellow_, h.x - 1.0, h.z - 0.3, h.x + 1.0, h.z + 0.3);
  // The tank bay.
  const Vec3 t = out_.tankPark.position;
  outline(yellow_, Area::Around(t.x, t.z, 2.6, 4.6), 0.2);
  for (double dz = -3.6; dz <= 3.6; dz += 1.8)
    mark(yellow_, t.x - 2.4, t.z + dz - 0.1, t.x - 1.6, t.z + dz + 0.1);

  // The office, two floors with a teal fascia towards the yard.
  const Area office{4, -82, 24, -68};
  SolidBox(office_, "DepotOffice", {office.cx(), 4, office.cz()}, {office.w(), 8, office.d()}, 0, g);
  B(trim_).AddBox({office.cx(), 8.2, office.cz()}, {office.w() + 0.4, 0.4, office.d() + 0.4});
  B(signTeal_).AddBox({office.cx(), 7.3, office.z1 + 0.08}, {office.w() - 2, 1.0, 0.12});
  // The vehicle shed, open to the north, with two trucks inside.
  const Area shed{34, -84, 64, -72};
  const double sh = 6;
  const int wall = walls_[static_cast<size_t>(rng_.Index(static_cast<int>(walls_.size())))];
  SolidBox(wall, "ShedWall", {shed.cx(), sh / 2, shed.z0 + 0.2}, {shed.w(), sh, 0.4}, 0, g);
  SolidBox(wall, "ShedWall", {shed.x0 + 0.2, sh / 2, shed.cz()}, {0.4, sh, shed.d()}, 0, g);
  SolidBox(wall, "ShedWall", {shed.x1 - 0.2, sh / 2, shed.cz()}, {0.4, sh, shed.d()}, 0, g);
  SolidBox(roofs_[0], "ShedRoof", {shed.cx(), sh + 0.2, shed.cz()}, {shed.w() + 0.6, 0.4, shed.d() + 0.6}, 0,
           g);
  for (double x = shed.x0 + 7.5; x < shed.x1 - 1; x += 7.5)
    SolidBox(steel_, "ShedPost", {x, sh / 2, shed.z1 - 0.2}, {0.3, sh, 0.3}, 0, g);
  Truck({41, -78.5}, 0, g);
  Truck({56, -78.5}, 0, g);
  // Trailers along the west fence; barriers for cover east of the bay.
  Trailer({5, -56}, 0, g);
  Trailer({5, -42}, 0, g);
  CoverGroup("depot", {40, -58}, {1, 0}, 1, g);
  CoverGroup("depot drums", {66, -60}, {0, 1}, 2, g);

  // The water tower: four legs, a teal tank with a conical roof, a catwalk.
  const Vec2 w{76, -52};
  const double legTop = 18, tankH = 7, r = 5;
  for (double dx : {-3.2, 3.2})
    for (double dz : {-3.2, 3.2})
      SolidBox(steel_, "TowerLeg", {w.x + dx, legTop / 2, w.y + dz}, {0.5, legTop, 0.5}, 0, g);
  for (double y : {4.0, 10.0})
    for (int side = 0; side < 4; ++side) {
      const double a = side < 2 ? -3.2 : 3.2, sgn = side % 2 ? 1 : -1;
      const Vec3 p0 = side < 2 ? Vec3{w.x + a, y, w.y - 3.2} : Vec3{w.x - 3.2, y, w.y + a};
      const Vec3 p1 = side < 2 ? Vec3{w.x + a, y + 5.5, w.y + 3.2} : Vec3{w.x + 3.2, y + 5.5, w.y + a};
      AddBeam(B(steel_), sgn > 0 ? p0 : p1, sgn > 0 ? p1 : p0, 0.16);
    }
  B(steel_).AddCylinder({w.x, legTop - 0.2, w.y}, r + 0.7, r + 0.7, 0.2, 16);
  B(towerTeal_).AddCylinder({w.x, legTop, w.y}, r, r, tankH, 20);
  B(towerTeal_).AddCylinder({w.x, legTop + tankH, w.y}, r + 0.3, 0.4, 2.4, 20);
  StaticBox("WaterTower", {w.x, legTop + 4.7, w.y}, {2 * r, 9.4, 2 * r}, 0, g);
}

// ---- the quay: apron, cranes, stacks, piers, the ship, the lighthouse ----

void HarbourBuilder::Crane(double zc, bool boomUp, GameObject& parent) {
  const double xl = 112, xw = 134, half = 8, legH = 38, boomY = 39;
  for (double x : {xl, xw})
    for (double z : {zc - half, zc + half})
      SolidBox(craneRed_, "CraneLeg", {x, legH / 2, z}, {1.6, legH, 1.6}, 0, parent);
  for (double z : {zc - half, zc + half}) {
    B(craneRed_).AddBox({(xl + xw) / 2, 13, z}, {xw - xl + 1.6, 1.6, 1.4});  // the portal
    B(craneRed_).AddBox({(xl + xw) / 2, legH, z}, {xw - xl + 1.6, 1.8, 1.6});
  }
  for (double x : {xl, xw}) B(craneRed_).AddBox({x, legH, zc}, {1.6, 1.8, 2 * half});
  // The machinery house and the A-frame over it.
  B(craneWhite_).AddBox({116, legH + 3.5, zc}, {10, 5.2, 9});
  StaticBox("CraneHouse", {116, legH + 3.5, zc}, {10, 5.2, 9}, 0, parent);
  for (double z : {zc - 4.0, zc + 4.0}) {
    AddBeam(B(craneRed_), {xl, legH + 1, z}, {124, legH + 18, z}, 1.0);
    AddBeam(B(craneRed_), {xw, legH + 1, z}, {124, legH + 18, z}, 1.0);
  }
  B(craneRed_).AddBox({124, legH + 18, zc}, {1.2, 1.2, 9});
  // The boom: its back-reach over the apron, its outreach over the water (or raised, idle).
  const double back = 98, pivot = xw, reach = 58;
  B(craneRed_).AddBox({(back + pivot) / 2, boomY, zc}, {pivot - back, 2.8, 3.4});
  B(craneWhite_).AddBox({back + 3, boomY - 2.6, zc}, {5, 2.4, 3.6});  // the counterweight
  StaticBox("CraneBoom", {(back + pivot) / 2, boomY, zc}, {pivot - back, 2.8, 3.4}, 0, parent);
  const Vec3 root{pivot, boomY, zc};
  const double up = boomUp ? 78 * kDeg2Rad : 0;
  const Vec3 tip = root + Vec3{std::cos(up) * reach, std::sin(up) * reach, 0};
  AddBeam(B(craneRed_), root, tip, 2.8);
  for (double z : {zc - 3.5, zc + 3.5}) AddBeam(B(steel_), {124, legH + 18, z}, tip + Vec3{0, 1.4, 0}, 0.2);
  highest_ = std::max(highest_, tip.y + 2);
  if (boomUp) {
    const Vec3 mid = (root + tip) * 0.5;
    GameObject& o = StaticBox("CraneBoom", mid, {reach, 2.8, 3.4}, 0, parent);
    o.transform().SetLocalRotation(math::FromToRotation(kVecRight, math::Normalized(tip - root)));
  } else {
    StaticBox("CraneBoom", (root + tip) * 0.5, {reach, 2.8, 3.4}, 0, parent);
    // The trolley with its spreader let down over the ship.
    const double tx = 158;
    B(craneWhite_).AddBox({tx, boomY - 2.2, zc}, {4, 1.6, 4});
    for (double dz : {-1.0, 1.0})
      B(steel_).AddBox({tx, (boomY - 3 + 14) / 2, zc + dz}, {0.08, boomY - 3 - 14, 0.08});
    B(gantry_).AddBox({tx, 13.7, zc}, {2.6, 0.6, 12.2});
  }
}

void HarbourBuilder::Ship(GameObject& parent) {
  // A feeder alongside the quay: red below the waterline, navy above, its bridge aft (south).
  const double x0 = 146, x1 = 166, z0 = -38, z1 = 28, cx = (x0 + x1) / 2, w = x1 - x0;
  const double keel = -5, deck = 5;
  B(hullRed_).AddBox({cx, (keel + kWaterLevel + 0.6) / 2, (z0 + z1) / 2},
                     {w, kWaterLevel + 0.6 - keel, z1 - z0});
  B(hullNavy_).AddBox({cx, (kWaterLevel + 0.6 + deck) / 2, (z0 + z1) / 2},
                      {w, deck - kWaterLevel - 0.6, z1 - z0});
  // The bow: a square turned 45 degrees, half of it past the hull's end.
  const double side = w / std::sqrt(2.0);
  B(hullRed_).AddBox({cx, (keel + kWaterLevel + 0.6) / 2, z1}, {side, kWaterLevel + 0.6 - keel, side}, 45);
  B(hullNavy_).AddBox({cx, (kWaterLevel + 0.6 + deck) / 2 + 0.6, z1},
                      {side, deck + 1.2 - kWaterLevel - 0.6, side}, 45);
  StaticBox("Hull", {cx, (keel + deck) / 2, (z0 + z1) / 2}, {w, deck - keel, z1 - z0}, 0, parent);
  StaticBox("Bow", {cx, (keel + deck) / 2, z1}, {side, deck - keel, side}, 45, parent);
  // The bridge house and the funnel.
  SolidBox(office_, "Bridge", {cx, deck + 5.5, z0 + 5}, {w - 2, 11, 9}, 0, parent);
  B(craneWhite_).AddBox({cx, deck + 11.3, z0 + 5}, {w + 2, 0.6, 4});  // the bridge wings
  SolidBox(hullRed_, "Funnel", {cx, deck + 14, z0 + 3}, {3.4, 6, 3.4}, 0, parent);
  B(trim_).AddBox({cx, deck + 17.2, z0 + 3}, {3.6, 0.6, 3.6});
  // Containers on deck, in four bays.
  for (int bay = 0; bay < 4; ++bay) {
    const double bz = z0 + 14 + bay * (kBox40 + 0.6) + kBox40 / 2;
    const int tiers = 1 + rng_.Index(3);
    for (int row = 0; row < 6; ++row)
      for (int t = 0; t < tiers; ++t) {
        const int paint = boxes_[static_cast<size_t>(rng_.Index(static_cast<int>(boxes_.size())))];
        B(paint).AddBox({cx + (row - 2.5) * (kBoxWide + 0.05), deck + kBoxHigh * (t + 0.5), bz},
                        {kBoxWide, kBoxHigh, kBox40 - 0.06});
      }
    StaticBox("DeckCargo", {cx, deck + tiers * kBoxHigh / 2, bz},
              {6 * kBoxWide + 0.3, tiers * kBoxHigh, kBox40}, 0, parent);
  }
}

void HarbourBuilder::Lighthouse(double x, double z, GameObject& parent) {
  B(concrete_).AddCylinder({x, 0, z}, 4.2, 4.2, 1.2, 16);
  // Five bands, red and white, narrowing upwards.
  const double h = 24, r0 = 3.0, r1 = 2.2;
  for (int band = 0; band < 5; ++band) {
    const double y0 = 1.2 + h * band / 5, y1 = 1.2 + h * (band + 1) / 5;
    const double ra = r0 + (r1 - r0) * band / 5, rb = r0 + (r1 - r0) * (band + 1) / 5;
    B(band % 2 ? signRed_ : canopy_).AddCylinder({x, y0, z}, ra, rb, y1 - y0, 16, kQuatIdentity, false);
  }
  const double top = 1.2 + h;
  B(trim_).AddCylinder({x, top, z}, 3.3, 3.3, 0.4, 16);  // the gallery
  B(lantern_).AddCylinder({x, top + 0.4, z}, 1.6, 1.6, 2.6, 12);
  B(signRed_).AddCylinder({x, top + 3.0, z}, 2.0, 0.2, 2.0, 12);
  StaticBox("Lighthouse", {x, (top + 5) / 2, z}, {6.4, top + 5, 6.4}, 0, parent);
}

void HarbourBuilder::BuildQuay() {
  GameObject& g = Group("Quay");
  B(apron_).AddFlat({kApronX, kSurfaceY, kFenceSouth}, {kQuayX, kSurfaceY, kFenceSouth},
                    {kQuayX, kSurfaceY, kFenceNorth}, {kApronX, kSurfaceY, kFenceNorth});
  auto alongZ = [&](int paint, double x, double w) {
    B(paint).AddFlat({x - w / 2, kMarkY, kFenceSouth}, {x + w / 2, kMarkY, kFenceSouth},
                     {x + w / 2, kMarkY, kFenceNorth}, {x - w / 2, kMarkY, kFenceNorth});
  };
  alongZ(yellow_, kQuayX - 1.6, 0.25);
  for (double x : {112.0, 134.0})
    for (double dx : {-0.75, 0.75}) alongZ(rail_, x + dx, 0.12);

  // The piers, level with the quay; the northern one ends in a platform with the lighthouse.
  const Area piers[] = {{kQuayX, -68, 196, -56}, {kQuayX, 58, 222, 70}, {222, 55, 240, 73}};
  for (const Area& p : piers)
    SolidBox(concrete_, "Pier", {p.cx(), -kGroundDepth / 2, p.cz()}, {p.w(), kGroundDepth, p.d()}, 0, g);
  Lighthouse(231, 64, g);
  CoverGroup("south pier", {176, -62}, {1, 0}, 0, g);

  // Bollards along the quay's edge and the piers' sides; tyres on the quay face.
  auto bollard = [&](double x, double z) {
    B(trim_).AddCylinder({x, 0, z}, 0.26, 0.3, 0.7, 8);
    B(trim_).AddCylinder({x, 0.7, z}, 0.36, 0.36, 0.1, 8);
    StaticBox("Bollard", {x, 0.4, z}, {0.7, 0.8, 0.7}, 0, g);
  };
  for (double z = kFenceSouth + 6; z < kFenceNorth - 4; z += 16) {
    if (std::abs(z + 62) < 8 || std::abs(z - 64) < 8) continue;  // the piers' roots
    bollard(kQuayX - 0.7, z);
  }
  for (double x = kQuayX + 6; x < 194; x += 14)
    for (double z : {-67.3, -56.7}) bollard(x, z);
  for (double x = kQuayX + 6; x < 220; x += 14)
    for (double z : {58.7, 69.3}) bollard(x, z);
  const Quat lying = math::FromToRotation(kVecUp, kVecRight);
  for (double z = kFenceSouth + 2; z < kFenceNorth; z += 8)
    if (std::abs(z + 62) > 7 && std::abs(z - 64) > 7)
      B(tyre_).AddCylinder({kQuayX + 0.2, -0.9, z}, 0.5, 0.5, 0.5, 10, lying);

  // Two cranes working the ship, one idle with its boom raised.
  Crane(-22, false, g);
  Crane(12, false, g);
  Crane(88, true, g);
  Ship(g);
  // Stacks on the apron, clear of the cranes' legs.
  std::vector<Area> south, north;
  StackRow(-96, 106, 130, false, g, &south);
  StackRow(-83, 106, 130, false, g, &north);
  StackRow(38, 106, 128, false, g, nullptr);
  StackRow(51, 106, 128, false, g, nullptr);
  StackRow(66, 106, 124, false, g, nullptr);
  out_.enemyGroups.push_back(AisleGroup("quayside", south, north));
}

// ---- chain-link fences ----

void HarbourBuilder::FenceLine(const Vec2& a, const Vec2& b, GameObject& parent) {
  const Vec2 d = b - a;
  const double length = glm::length(d);
  if (length < 0.5) return;
  const Vec2 dir = d / length;
  const double yaw = YawOfX(dir);
  const int n = std::max(1, static_cast<int>(std::ceil(length / 3)));
  for (int k = 0; k <= n; ++k) {
    const Vec2 p = a + d * (static_cast<double>(k) / n);
    const bool end = k == 0 || k == n;
    B(steel_).AddBox({p.x, kFenceHeight / 2 + 0.05, p.y},
                     end ? Vec3{0.2, kFenceHeight + 0.1, 0.2} : Vec3{0.08, kFenceHeight + 0.1, 0.08}, yaw);
  }
  const Vec2 m = (a + b) * 0.5;
  B(steel_).AddBox({m.x, kFenceHeight, m.y}, {length, 0.06, 0.06}, yaw);
  B(fenceMesh_).AddBox({m.x, kFenceHeight / 2 + 0.05, m.y}, {length, kFenceHeight - 0.1, 0.03}, yaw);
  StaticBox("Fence", {m.x, kFenceHeight / 2, m.y}, {length, kFenceHeight, 0.12}, yaw, parent,
            HarbourLayout::kFenceLayer);
}

void HarbourBuilder::BuildFences() {
  GameObject& g = Group("Fences");
  const double edge = kQuayX + 0.3;  // the end posts stand out over the quay face: no way round
  // The district's landward sides.
  FenceLine({kFenceWest, kFenceSouth}, {kFenceWest, kFenceNorth}, g);
  FenceLine({kFenceWest, kFenceNorth}, {edge, kFenceNorth}, g);
  FenceLine({kFenceWest, kFenceSouth}, {edge, kFenceSouth}, g);
  // The container yard: gates on the east-west street and the north-south street; its corner
  // cut off where the ring road bends.
  const std::vector<std::vector<Vec2>> runs = {
      {{42, 12}, {85, 12}, {85, 70}, {70, 85}, {0, 85}, {0, 43.5}},
      {{0, 35.5}, {0, 12}, {30, 12}},
      {{30, -12}, {85, -12}, {85, -70}, {70, -85}, {0, -85}, {0, -12}, {10, -12}},
  };
  for (const auto& run : runs)
    for (size_t k = 0; k + 1 < run.size(); ++k) FenceLine(run[k], run[k + 1], g);
}

// ---- street lights ----

void HarbourBuilder::StreetLamp(const Vec2& foot, const Vec2& toRoad, double groundY, GameObject& parent) {
  const double h = 8.5;
  B(steel_).AddBox({foot.x, groundY + h / 2, foot.y}, {0.22, h, 0.22});
  const Vec2 head = foot + toRoad * 2.1;
  AddBeam(B(steel_), {foot.x, groundY + h - 0.2, foot.y}, {head.x, groundY + h - 0.2, head.y}, 0.12);
  B(sodium_).AddBox({head.x, groundY + h - 0.35, head.y}, {0.5, 0.2, 0.9}, Yaw({toRoad.x, 0, toRoad.y}));
  StaticBox("LampPost", {foot.x, groundY + h / 2, foot.y}, {0.3, h, 0.3}, 0, parent);
}

void HarbourBuilder::Mast(const Vec2& foot, double height, GameObject& parent) {
  SolidBox(steel_, "LightMast", {foot.x, height / 2, foot.y}, {0.6, height, 0.6}, 0, parent);
  B(steel_).AddBox({foot.x, height + 0.2, foot.y}, {3.4, 0.3, 1.2});
  for (double dx : {-1.1, 0.0, 1.1}) B(sodium_).AddBox({foot.x + dx, height + 0.6, foot.y}, {0.9, 0.6, 0.9});
  highest_ = std::max(highest_, height + 1);
}

void HarbourBuilder::BuildLights() {
  GameObject& g = Group("StreetLights");
  auto lamp = [&](const Vec2& foot, const Vec2& toRoad, bool needsPavement) {
    const Area spot = Area::Around(foot.x, foot.y, 0.6, 0.6);
    if ((needsPavement && !OnPavement(foot.x, foot.y)) || !Free(spot)) return;
    StreetLamp(foot, toRoad, needsPavement ? kKerb : 0, g);
    Reserve(spot);
  };
  // The ring: on the inner pavements along the straights, on the outer verge round the corners.
  const double L = ring_.length();
  for (double s = 12; s < L; s += 30) {
    const RingPath::Pose p = ring_.At(s);
    lamp(p.point + p.left * (kRingHalf + 0.7), -p.left, true);
  }
  for (double s : ring_.CornerMiddles()) {
    const RingPath::Pose p = ring_.At(s);
    lamp(p.point - p.left * (kRingHalf + 1.2), p.left, false);
  }
  // The inner streets, both sides, staggered.
  const double xw = kAvenueX - kStreetHalf - 0.7, xe = kAvenueX + kStreetHalf + 0.7;
  for (double z = -80; z <= 80; z += 26) {
    lamp({xw, z}, {1, 0}, true);
    lamp({xe, z + 13}, {-1, 0}, true);
  }
  const double zs = kAvenueZ - kStreetHalf - 0.7, zn = kAvenueZ + kStreetHalf + 0.7;
  for (double x = -104; x <= 84; x += 26) {
    lamp({x, zn}, {0, -1}, true);
    lamp({x + 13, zs}, {0, 1}, true);
  }
  // Floodlight masts over the apron and the yard.
  for (double z : {-60.0, -4.0, 60.0}) Mast({kApronX + 3, z}, 26, g);
  for (double z : {26.5, 52.5}) Mast({29.5, z}, 22, g);
}

// ---- beyond the fences: oil tanks, silos, sheds ----

void HarbourBuilder::BuildBackdrop() {
  GameObject& g = Group("Backdrop");
  for (double x : {-110.0, -80.0, -50.0}) {
    const double r = rng_.Range(10, 12), h = rng_.Range(12, 16);
    B(tankWhite_).AddCylinder({x, 0, 140}, r, r, h, 24);
    B(tankWhite_).AddCylinder({x, h, 140}, r, r * 0.3, 1.6, 24);
    B(steel_).AddBox({x, h / 2, 140 - r - 0.1}, {0.6, h, 0.2});  // a stair up the side
    StaticBox("OilTank", {x, h / 2, 140}, {2 * r, h, 2 * r}, 0, g);
  }
  // The bund wall round the tank farm.
  B(concrete_).AddBox({-80, 0.6, 125}, {92, 1.2, 0.5});
  for (double x : {-126.0, -34.0}) B(concrete_).AddBox({x, 0.6, 140}, {0.5, 1.2, 30});
  // Grain silos and their elevator to the south.
  for (double x : {-56.0, -45.0})
    for (double z : {-128.0, -139.0}) {
      B(concrete_).AddCylinder({x, 0, z}, 5.2, 5.2, 30, 20);
      StaticBox("Silo", {x, 15, z}, {10.4, 30, 10.4}, 0, g);
    }
  SolidBox(concrete_, "Elevator", {-36, 20, -133.5}, {8, 40, 8}, 0, g);
  B(trim_).AddBox({-36, 41, -133.5}, {9, 2, 9});
  AddBeam(B(steel_), {-36, 38, -133.5}, {-50.5, 31, -133.5}, 1.2);
  highest_ = std::max(highest_, 42.0);
  ShedRow({-20, 118, 132, 150}, kSouth, true, 8, 15, g);
  ShedRow({-176, -160, -144, 160}, kEast, false, 8, 14, g);
  ShedRow({-130, -152, -70, -120}, kNorth, true, 8, 13, g);
  ShedRow({-20, -152, 132, -120}, kNorth, true, 8, 15, g);
}

void HarbourBuilder::Finish() {
  GameObject& look = Group("Look");
  for (const Paint& p : paints_) {
    MeshRenderer* r = AddBatchRenderer(s_, p.name.c_str(), p.batch, p.color, look, p.texture, p.shadows);
    if (r) r->material.emissive = p.emissive;
  }
  // Every pitched roof in one static mesh: the sheds' boxes end at their eaves.
  if (!roofShapes_.empty())
    s_.CreateObject("Roofs", root_).AddComponent<MeshCollider>().mesh = roofShapes_.ToTriangleMesh();
  out_.bounds = Bounds::FromMinMax({kFenceWest, 0, kFenceSouth}, {240, highest_, kFenceNorth});
  out_.renderers = 0;
  out_.triangles = 0;
  for (MeshRenderer* r : root_->GetComponentsInChildren<MeshRenderer>(true)) {
    ++out_.renderers;
    const Mesh& m = r->mesh == PrimitiveMesh::Custom ? *r->customMesh : PrimitiveMeshData(r->mesh);
    out_.triangles += static_cast<int>(m.indices.size() / 3);
  }
  out_.colliders = static_cast<int>(root_->GetComponentsInChildren<lw::Collider>(true).size());
}

HarbourLayout HarbourBuilder::Build() {
  root_ = &s_.CreateObject("Harbour");
  out_.root = root_;
  out_.kerbHeight = kKerb;
  out_.ringRoadWidth = 2 * kRingHalf;
  for (const Vec2& p : ring_.Points(8)) out_.ringRoad.push_back({p.x, 0, p.y});
  SetUpPaints();
  PlanPoints();
  BuildGround();
  BuildRoads();
  BuildPavements();
  BuildFuelStation();
  BuildWarehouses();
  BuildContainerYard();
  BuildDepot();
  BuildQuay();
  BuildFences();
  BuildLights();
  BuildBackdrop();
  Finish();
  return out_;
}

}  // namespace

HarbourLayout BuildHarbourCity(Scene& s, const HarbourOptions& options) {
  HarbourBuilder builder(s, options);
  HarbourLayout layout = builder.Build();
  s.engine().log().Info("harbour: seed {}: {} renderers, {} triangles, {} colliders, {} enemy groups",
                        options.seed, layout.renderers, layout.triangles, layout.colliders,
                        layout.enemyGroups.size());
  return layout;
}

}  // namespace lw::content::game_a
