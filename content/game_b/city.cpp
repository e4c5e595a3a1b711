#include "content/game_b/city.h"

#include "content/common/figures.h"
#include "platform/core/log.h"
#include "platform/navigation/navigation.h"
#include "platform/render/camera.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lw::content {

namespace {

// ---- measures (units are metres) ----

// Two lanes each way.
constexpr double kLaneWidth = 3.2;
constexpr double kRoadWidth = 4 * kLaneWidth;
// High enough that a walking figure has to step or jump up, low enough for wheels to climb.
constexpr double kKerbHeight = 0.16;
constexpr double kPavementWidth = 4.5;
constexpr double kPromenadeDepth = 10;
constexpr double kOuterPavement = 5;
constexpr double kBackdropDepth = 14;
constexpr double kSeaLevel = -1.0;
constexpr double kQuayThickness = 1.0;
constexpr double kSeaReach = 300;  // how far the water goes out from the quay
constexpr double kSeabedDepth = 8;
// Under 1.8, so a standing figure must crouch; over the crouched figure's 0.9.
constexpr double kAwningClear = 1.3;
constexpr double kAwningLength = 7;
constexpr double kAwningThickness = 0.12;
constexpr double kShopfrontHeight = 3.6;
constexpr double kMaxLot = 17;
constexpr double kMarkY = 0.012;  // markings float just above the asphalt

// ---- colours: muted greybox tones ----

constexpr Color kFacades[] = {
    Color::Rgb(168, 162, 150), Color::Rgb(150, 156, 162), Color::Rgb(182, 172, 156),
    Color::Rgb(132, 138, 146), Color::Rgb(160, 148, 136), Color::Rgb(190, 184, 172),
    Color::Rgb(140, 128, 118), Color::Rgb(120, 126, 132), Color::Rgb(176, 166, 150)};
constexpr const char* kFacadeTextures[] = {"windows", "windows", "windows", "brick", "concrete"};
constexpr Color kShopfronts[] = {Color::Rgb(96, 92, 88), Color::Rgb(112, 104, 96), Color::Rgb(84, 90, 98),
                                 Color::Rgb(120, 96, 84)};
constexpr Color kAwnings[] = {Color::Rgb(150, 64, 52), Color::Rgb(62, 104, 94), Color::Rgb(168, 138, 72),
                              Color::Rgb(70, 82, 120)};
constexpr Color kCars[] = {Color::Rgb(124, 44, 42), Color::Rgb(44, 62, 108), Color::Rgb(182, 182, 176),
                           Color::Rgb(60, 60, 64), Color::Rgb(90, 110, 80)};
constexpr Color kRoofUnit = Color::Rgb(112, 114, 118);
constexpr Color kAsphalt = Color::Rgb(210, 210, 210);
constexpr Color kPaving = Color::Rgb(196, 192, 184);
constexpr Color kQuayStone = Color::Rgb(150, 146, 138);
constexpr Color kWater = Color::Rgb(120, 160, 185);
constexpr Color kMarkWhite = Color::Rgb(236, 236, 228);
constexpr Color kMarkYellow = Color::Rgb(226, 186, 58);
constexpr Color kPostGrey = Color::Rgb(58, 60, 66);
constexpr Color kLampGlow = Color::Rgb(255, 228, 172);
constexpr Color kWood = Color::Rgb(138, 100, 66);
constexpr Color kBinGreen = Color::Rgb(54, 74, 60);
constexpr Color kTrunk = Color::Rgb(96, 74, 56);
constexpr Color kLeaves = Color::Rgb(86, 118, 70);
constexpr Color kPadConcrete = Color::Rgb(150, 150, 148);

// xorshift64* seeded through splitmix64: tiny, and the same numbers on every machine.
class CityRandom {
 public:
  explicit CityRandom(uint32_t seed) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = (z ^ (z >> 31)) | 1u;  // never zero
  }
  double Next() {  // [0, 1)
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
  }
  double Range(double a, double b) { return a + (b - a) * Next(); }
  int Index(int n) { return n <= 1 ? 0 : std::min(n - 1, static_cast<int>(Next() * n)); }
  bool Chance(double p) { return Next() < p; }

 private:
  uint64_t state_;
};

template <class T, size_t N>
const T& Pick(CityRandom& rng, const T (&items)[N]) {
  return items[static_cast<size_t>(rng.Index(static_cast<int>(N)))];
}

// An axis-aligned area of the ground plane (x and z).
struct Area {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  double cx() const { return (x0 + x1) / 2; }
  double cz() const { return (z0 + z1) / 2; }
  double w() const { return x1 - x0; }
  double d() const { return z1 - z0; }
  Area Shrunk(double m) const { return {x0 + m, z0 + m, x1 - m, z1 - m}; }
  bool Overlaps(const Area& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
  static Area Around(double x, double z, double hx, double hz) { return {x - hx, z - hz, x + hx, z + hz}; }
};

// The four sides of a block. Along a side is measured from its west (north and south sides) or
// south end (east and west sides); across from the kerb inwards.
enum class Side { South, North, West, East };
constexpr Side kSides[] = {Side::South, Side::North, Side::West, Side::East};

Vec2 SidePoint(const Area& b, Side side, double along, double fromKerb) {
  switch (side) {
    case Side::South:
      return {b.x0 + along, b.z0 + fromKerb};
    case Side::North:
      return {b.x0 + along, b.z1 - fromKerb};
    case Side::West:
      return {b.x0 + fromKerb, b.z0 + along};
    case Side::East:
      return {b.x1 - fromKerb, b.z0 + along};
  }
  return {b.cx(), b.cz()};
}

Area SideArea(const Area& b, Side side, double a0, double a1, double k0, double k1) {
  const Vec2 p = SidePoint(b, side, a0, k0), q = SidePoint(b, side, a1, k1);
  return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

Vec3 SideAlong(Side side) {
  return side == Side::South || side == Side::North ? kVecRight : kVecForward;
}
Vec3 SideOutward(Side side) {
  switch (side) {
    case Side::South:
      return kVecBack;
    case Side::North:
      return kVecForward;
    case Side::West:
      return kVecLeft;
    case Side::East:
      return kVecRight;
  }
  return kVecForward;
}

double SideLength(const Area& b, Side side) {
  return side == Side::South || side == Side::North ? b.w() : b.d();
}

// Degrees about +y that turn +z onto a horizontal direction.
double Yaw(const Vec3& dir) {
  return std::atan2(dir.x, dir.z) * kRad2Deg;
}

// Flat rectangles merged into one mesh: the lane lines, crossings and bay markings of one colour
// are a single renderer however many there are.
class MarkMesh {
 public:
  MarkMesh() : mesh_(std::make_shared<Mesh>()) {}
  // A rectangle at height y round a centre, its length along the unit direction (ux, uz).
  void Add(double cx, double cz, double y, double ux, double uz, double halfLength, double halfWidth) {
    const Vec3 c{cx, y, cz}, a{ux * halfLength, 0, uz * halfLength}, p{-uz * halfWidth, 0, ux * halfWidth};
    const Vec3 q[4] = {c - a - p, c - a + p, c + a + p, c + a - p};
    const auto base = static_cast<uint32_t>(mesh_->vertices.size());
    for (const Vec3& v : q) {
      mesh_->vertices.push_back(v);
      mesh_->normals.push_back(kVecUp);
    }
    // Front faces up: Cross(b - a, c - a) must point along +y.
    const bool up = math::Cross(q[1] - q[0], q[2] - q[0]).y > 0;
    const uint32_t order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
    for (uint32_t k : order[up ? 1 : 0]) mesh_->indices.push_back(base + k);
  }
  void AddArea(const Area& r, double y) { Add(r.cx(), r.cz(), y, 1, 0, r.w() / 2, r.d() / 2); }
  void AddOutline(const Area& r, double y, double line) {
    const double h = line / 2;
    AddArea({r.x0 - h, r.z0 - h, r.x1 + h, r.z0 + h}, y);
    AddArea({r.x0 - h, r.z1 - h, r.x1 + h, r.z1 + h}, y);
    AddArea({r.x0 - h, r.z0 + h, r.x0 + h, r.z1 - h}, y);
    AddArea({r.x1 - h, r.z0 + h, r.x1 + h, r.z1 - h}, y);
  }
  bool empty() const { return mesh_->indices.empty(); }
  std::shared_ptr<const Mesh> mesh() const { return mesh_; }

 private:
  std::shared_ptr<Mesh> mesh_;
};

CityOptions Checked(const CityOptions& in, Log& log) {
  CityOptions o = in;
  auto clampInt = [&log](int& v, int lo, int hi, const char* name) {
    if (v >= lo && v <= hi) return;
    const int to = std::clamp(v, lo, hi);
    log.Warn("city: {} {} is outside {}..{}; using {}", name, v, lo, hi, to);
    v = to;
  };
  clampInt(o.blocksX, 2, 8, "blocksX");
  clampInt(o.blocksZ, 2, 6, "blocksZ");
  if (!std::isfinite(o.blockSize)) {
    log.Warn("city: blockSize is not finite; using {}", CityOptions{}.blockSize);
    o.blockSize = CityOptions{}.blockSize;
  } else if (o.blockSize < 40 || o.blockSize > 60) {
    const double to = std::clamp(o.blockSize, 40.0, 60.0);
    log.Warn("city: blockSize {} is outside 40..60; using {}", o.blockSize, to);
    o.blockSize = to;
  }
  return o;
}

class CityBuilder {
 public:
  CityBuilder(Scene& s, const CityOptions& o)
      : s_(s),
        rng_(o.seed),
        bx_(o.blocksX),
        bz_(o.blocksZ),
        b_(o.blockSize),
        sizeX_(bx_ * b_ + (bx_ + 1) * kRoadWidth),
        sizeZ_(bz_ * b_ + (bz_ + 1) * kRoadWidth),
        quayZ_(-sizeZ_ / 2 - kPromenadeDepth),
        land_{-sizeX_ / 2 - kOuterPavement - kBackdropDepth, quayZ_,
              sizeX_ / 2 + kOuterPavement + kBackdropDepth, sizeZ_ / 2 + kOuterPavement + kBackdropDepth},
        ic_(bx_ / 2),
        rc_(bz_ / 2),
        plazaC_(std::max(0, ic_ - 1)),
        plazaR_(0) {}

  CityLayout Build();
  StreetGrid Grid() const {
    StreetGrid g;
    for (int i = 0; i <= bx_; ++i) g.streetX.push_back(StreetX(i));
    for (int j = 0; j <= bz_; ++j) g.streetZ.push_back(StreetZ(j));
    g.roadWidth = kRoadWidth;
    g.kerbHeight = kKerbHeight;
    return g;
  }

 private:
  double StreetX(int i) const { return -sizeX_ / 2 + kRoadWidth / 2 + i * (b_ + kRoadWidth); }
  double StreetZ(int j) const { return -sizeZ_ / 2 + kRoadWidth / 2 + j * (b_ + kRoadWidth); }
  Area Block(int c, int r) const {
    const double x0 = -sizeX_ / 2 + kRoadWidth + c * (b_ + kRoadWidth);
    const double z0 = -sizeZ_ / 2 + kRoadWidth + r * (b_ + kRoadWidth);
    return {x0, z0, x0 + b_, z0 + b_};
  }
  bool IsPlaza(int c, int r) const { return c == plazaC_ && r == plazaR_; }

  bool Free(const Area& a) const {
    return std::none_of(reserved_.begin(), reserved_.end(), [&a](const Area& r) { return r.Overlaps(a); });
  }
  void Reserve(const Area& a) { reserved_.push_back(a); }

  // Object makers. Every solid gets a box collider matching its renderer.
  GameObject& Solid(const char* name, PrimitiveMesh mesh, const Vec3& centre, const Vec3& scale, Color color,
                    GameObject& parent, int layer = CityLayout::kStructureLayer, const char* texture = "");
  GameObject& Slab(const char* name, const Area& a, double y0, double y1, Color color, const char* texture,
                   GameObject& parent);
  GameObject& Pavement(const Area& a, GameObject& parent);
  GameObject& Anchor(const char* name, const Vec3& at, double yaw, GameObject& parent, int layer);

  void PlanPoints();
  void PlanAwnings();
  void BuildGround();
  void BuildStreets();
  void MarkStreet(const Vec2& start, const Vec2& dir, double length);
  void BuildBlock(int c, int r, GameObject& parent);
  void BuildBuilding(const Area& lot, double groundY, double height, bool shopfront, GameObject& parent);
  void BuildPlaza(GameObject& parent);
  void BuildWaterfront();
  void BuildEdges();
  void Split(const Area& a, int depth, std::vector<Area>& out);

  void StreetLight(double x, double z, double groundY, const Vec3& toward, GameObject& parent);
  void Bench(double x, double z, double groundY, double yaw, GameObject& parent);
  void Bin(double x, double z, double groundY, GameObject& parent);
  void Tree(double x, double z, double groundY, GameObject& parent);
  void ParkedCar(double x, double z, double yaw, GameObject& parent);
  void Awning(const Area& block, Side side, double along, GameObject& parent);
  void PavementProps(const Area& b, bool plaza, GameObject& parent);

  Scene& s_;
  CityRandom rng_;
  const int bx_, bz_;
  const double b_;
  const double sizeX_, sizeZ_;  // the street grid, perimeter streets included
  const double quayZ_;          // the quay's edge; the sea is south of it
  const Area land_;
  const int ic_, rc_;  // the central street column and the block row of the centre
  const int plazaC_, plazaR_;

  struct AwningSpot {
    int c, r;
    Side side;
    double along;
  };
  std::vector<AwningSpot> awnings_;
  std::vector<Area> reserved_;  // kept clear of props: named points, routes, awnings
  CityLayout out_;
  GameObject* root_ = nullptr;
  int parkedCount_ = 0;
  MarkMesh white_, yellow_;
  double highest_ = 0;
};

GameObject& CityBuilder::Solid(const char* name, PrimitiveMesh mesh, const Vec3& centre, const Vec3& scale,
                               Color color, GameObject& parent, int layer, const char* texture) {
  GameObject& o = MakeShape(s_, name, mesh, centre, scale, color, &parent);
  o.SetLayer(layer);
  if (texture[0] != '\0') o.GetComponent<MeshRenderer>()->material.texture = texture;
  auto& box = o.AddComponent<BoxCollider>();
  // Cylinders are 1 x 2 x 1 before scaling; their box stands in for the round shape.
  box.size = mesh == PrimitiveMesh::Cylinder ? Vec3{1, 2, 1} : Vec3{1, 1, 1};
  return o;
}

GameObject& CityBuilder::Slab(const char* name, const Area& a, double y0, double y1, Color color,
                              const char* texture, GameObject& parent) {
  return Solid(name, PrimitiveMesh::Box, {a.cx(), (y0 + y1) / 2, a.cz()}, {a.w(), y1 - y0, a.d()}, color,
               parent, CityLayout::kStructureLayer, texture);
}

GameObject& CityBuilder::Pavement(const Area& a, GameObject& parent) {
  GameObject& o = Slab("Pavement", a, 0, kKerbHeight, kPaving, "tiles", parent);
  o.SetTag("street");
  return o;
}

GameObject& CityBuilder::Anchor(const char* name, const Vec3& at, double yaw, GameObject& parent, int layer) {
  GameObject& o = s_.CreateObject(name, &parent);
  o.transform().SetLocalPosition(at);
  o.transform().SetLocalEulerAngles({0, yaw, 0});
  o.SetLayer(layer);
  return o;
}

// ---- the named points, first, so that nothing is put on them ----

void CityBuilder::PlanPoints() {
  const double P = kPavementWidth;
  const Area west = Block(ic_ - 1, rc_), east = Block(ic_, rc_);
  out_.centre = {StreetX(ic_), 0, east.cz()};
  out_.blockLoop = {{StreetX(ic_), 0, StreetZ(rc_)}, {StreetX(ic_ + 1), 0, StreetZ(rc_)},
                    {StreetX(ic_ + 1), 0, StreetZ(rc_ + 1)}, {StreetX(ic_), 0, StreetZ(rc_ + 1)}};

  // Spawns face each other across the central street, near the kerb.
  for (double a : {b_ / 2 - 8, b_ / 2, b_ / 2 + 8}) {
    for (const auto& [blk, side] : {std::pair{west, Side::East}, std::pair{east, Side::West}}) {
      const Vec2 p = SidePoint(blk, side, a, 1.6);
      out_.playerSpawns.push_back({p.x, kKerbHeight, p.y});
      Reserve(Area::Around(p.x, p.y, 1.0, 1.0));
    }
  }

  // The kerb to jump: from the central street's eastern lane onto the block east of it, in the
  // block's northern half, clear of the spawns and the crossing.
  {
    const double z = east.z0 + b_ - 9;
    out_.kerbJump = {{east.x0 - 1.2, 0, z}, -SideOutward(Side::West)};
    Reserve({east.x0 - 2, z - 1.5, east.x0 + 3.5, z + 1.5});
  }

  // The awning to crouch under: on the south pavement of the same block, so the way from a
  // spawn to it is round one corner.
  {
    const double a0 = std::round(b_ * 0.4);
    awnings_.push_back({ic_, rc_, Side::South, a0});
    const Vec2 p = SidePoint(east, Side::South, a0 - 2.5, P / 2);
    out_.overhang = {{p.x, kKerbHeight, p.y}, SideAlong(Side::South)};
    Reserve(SideArea(east, Side::South, a0 - 4, a0 + kAwningLength + 2, 0, P));
  }

  // The car park: a tank bay facing the driveway and a helipad.
  {
    const Area in = Block(plazaC_, plazaR_).Shrunk(P);
    out_.heliPad = {in.x0 + 8.5, 0, in.z1 - 8.5};
    out_.heliHeading = 90;
    out_.tankPark = {in.x1 - 11, 0, in.cz()};
    out_.tankHeading = 90;
    out_.pickupSpots.push_back({in.x0 + 4, 0, in.z0 + 5});
    out_.pickupSpots.push_back({in.x1 - 3, 0, in.cz() + 7.5});
  }

  // The quay, next to the water, a little east of the central street.
  out_.seaFront = {StreetX(ic_) + 3, kKerbHeight, quayZ_ + 1.5};
  Reserve(Area::Around(out_.seaFront.x, out_.seaFront.z, 1.5, 1.5));

  // Pick-ups: the promenade and the outer pavements, then one on each ordinary block (more
  // when the city is small), each on a pavement halfway between kerb and facade.
  const double promenadeZ = quayZ_ + kPromenadeDepth * 0.6;
  for (double x : {-sizeX_ / 4, sizeX_ / 4}) out_.pickupSpots.push_back({x, kKerbHeight, promenadeZ});
  out_.pickupSpots.push_back({-sizeX_ / 2 - kOuterPavement / 2, kKerbHeight, 0});
  out_.pickupSpots.push_back({sizeX_ / 2 + kOuterPavement / 2, kKerbHeight, 5});
  out_.pickupSpots.push_back({5, kKerbHeight, sizeZ_ / 2 + kOuterPavement / 2});
  for (const Vec3& p : out_.pickupSpots) Reserve(Area::Around(p.x, p.z, 1.0, 1.0));
  for (int pass = 0; pass < 3 && (pass == 0 || out_.pickupSpots.size() < 12); ++pass) {
    for (int r = 0; r < bz_; ++r) {
      for (int c = 0; c < bx_; ++c) {
        if (IsPlaza(c, r)) continue;
        const Area blk = Block(c, r);
        const int first = rng_.Index(4);
        bool placed = false;
        for (int k = 0; k < 4 && !placed; ++k) {
          const Side side = kSides[(first + k) % 4];
          for (double f : {0.3, 0.7, 0.5}) {
            const Vec2 p = SidePoint(blk, side, b_ * f, P / 2);
            const Area spot = Area::Around(p.x, p.y, 1.0, 1.0);
            if (!Free(spot)) continue;
            out_.pickupSpots.push_back({p.x, kKerbHeight, p.y});
            Reserve(spot);
            placed = true;
            break;
          }
        }
      }
    }
  }
}

// Three more awnings over other pavements, for the look and for cover.
void CityBuilder::PlanAwnings() {
  for (int tries = 0, made = 0; tries < 40 && made < 3; ++tries) {
    const int c = rng_.Index(bx_), r = rng_.Index(bz_);
    if (IsPlaza(c, r)) continue;
    const Side side = kSides[rng_.Index(4)];
    const double a0 = std::round(rng_.Range(0.2, 0.6) * b_);
    const Area zone = SideArea(Block(c, r), side, a0 - 1.5, a0 + kAwningLength + 1.5, 0, kPavementWidth);
    if (!Free(zone)) continue;
    awnings_.push_back({c, r, side, a0});
    Reserve(zone);
    ++made;
  }
}

// ---- ground, streets and markings ----

void CityBuilder::BuildGround() {
  // One box under everything: the streets are what the pavements leave of it.
  GameObject& g = Slab("Ground", land_, -1, 0, kAsphalt, "asphalt", *root_);
  g.SetTag("street");
  g.GetComponent<MeshRenderer>()->castShadows = false;
}

void CityBuilder::MarkStreet(const Vec2& start, const Vec2& dir, double length) {
  const Vec2 across{-dir.y, dir.x};
  auto at = [&](double along, double side) { return start + dir * along + across * side; };
  // Zebra crossings at both ends, kerb to kerb.
  for (double mid : {2.1, length - 2.1}) {
    for (double k = -kRoadWidth / 2 + 0.8; k <= kRoadWidth / 2 - 0.8 + 1e-9; k += 1.1) {
      const Vec2 c = at(mid, k);
      white_.Add(c.x, c.y, kMarkY, dir.x, dir.y, 1.5, 0.28);
    }
  }
  // A double centre line between the crossings.
  const double a0 = 4.4, a1 = length - 4.4;
  for (double k : {-0.16, 0.16}) {
    const Vec2 c = at((a0 + a1) / 2, k);
    yellow_.Add(c.x, c.y, kMarkY, dir.x, dir.y, (a1 - a0) / 2, 0.06);
  }
  // Dashed lines between the two lanes of each direction.
  for (double k : {-kLaneWidth, kLaneWidth}) {
    for (double a = 5.5; a + 3 <= length - 5.5; a += 9) {
      const Vec2 c = at(a + 1.5, k);
      white_.Add(c.x, c.y, kMarkY, dir.x, dir.y, 1.5, 0.07);
    }
  }
}

void CityBuilder::BuildStreets() {
  for (int j = 0; j <= bz_; ++j)
    for (int c = 0; c < bx_; ++c) MarkStreet({StreetX(c) + kRoadWidth / 2, StreetZ(j)}, {1, 0}, b_);
  for (int i = 0; i <= bx_; ++i)
    for (int r = 0; r < bz_; ++r) MarkStreet({StreetX(i), StreetZ(r) + kRoadWidth / 2}, {0, 1}, b_);
}

// ---- blocks and buildings ----

void CityBuilder::Split(const Area& a, int depth, std::vector<Area>& out) {
  const bool alongX = a.w() >= a.d();
  const double length = alongX ? a.w() : a.d();
  if (length <= kMaxLot || depth > 8) {
    out.push_back(a);
    return;
  }
  const double cut = length * rng_.Range(0.38, 0.62);
  if (alongX) {
    Split({a.x0, a.z0, a.x0 + cut, a.z1}, depth + 1, out);
    Split({a.x0 + cut, a.z0, a.x1, a.z1}, depth + 1, out);
  } else {
    Split({a.x0, a.z0, a.x1, a.z0 + cut}, depth + 1, out);
    Split({a.x0, a.z0 + cut, a.x1, a.z1}, depth + 1, out);
  }
}

void CityBuilder::BuildBuilding(const Area& lot, double groundY, double height, bool shopfront,
                                GameObject& parent) {
  const Color facade = Pick(rng_, kFacades);
  const char* texture = Pick(rng_, kFacadeTextures);
  const double top = groundY + height;
  double base = groundY;
  if (shopfront) {
    // A recessed ground floor: the floors above overhang it a little, as over a row of shops.
    const Area in = lot.Shrunk(0.25);
    Solid("Shopfront", PrimitiveMesh::Box, {in.cx(), groundY + kShopfrontHeight / 2, in.cz()},
          {in.w(), kShopfrontHeight, in.d()}, Pick(rng_, kShopfronts), parent, CityLayout::kStructureLayer,
          "windows");
    base += kShopfrontHeight;
  }
  Solid("Building", PrimitiveMesh::Box, {lot.cx(), (base + top) / 2, lot.cz()},
        {lot.w(), top - base, lot.d()}, facade, parent, CityLayout::kStructureLayer, texture);
  highest_ = std::max(highest_, top);
  if (height > 10 && rng_.Chance(0.4)) {
    const double w = lot.w() * rng_.Range(0.3, 0.55), d = lot.d() * rng_.Range(0.3, 0.55);
    const double h = rng_.Range(1.5, 3.5);
    const double x = lot.cx() + rng_.Range(-0.2, 0.2) * (lot.w() - w);
    const double z = lot.cz() + rng_.Range(-0.2, 0.2) * (lot.d() - d);
    Solid("RoofUnit", PrimitiveMesh::Box, {x, top + h / 2, z}, {w, h, d}, kRoofUnit, parent);
    highest_ = std::max(highest_, top + h);
  }
}

void CityBuilder::BuildBlock(int c, int r, GameObject& parent) {
  const Area b = Block(c, r);
  GameObject& block = s_.CreateObject(fmt::format("Block {} {}", c, r), &parent);
  Pavement(b, block);
  const Area inner = b.Shrunk(kPavementWidth);
  std::vector<Area> lots;
  Split(inner, 0, lots);
  const double reach = 0.55 * std::max(sizeX_, sizeZ_);
  for (Area lot : lots) {
    const bool touches[4] = {std::abs(lot.z0 - inner.z0) < 1e-6, std::abs(lot.z1 - inner.z1) < 1e-6,
                             std::abs(lot.x0 - inner.x0) < 1e-6, std::abs(lot.x1 - inner.x1) < 1e-6};
    const int faces = touches[0] + touches[1] + touches[2] + touches[3];
    // Now and then a facade stands back from the pavement, but never behind an awning.
    if (faces == 1 && rng_.Chance(0.25)) {
      const int k = touches[0] ? 0 : touches[1] ? 1 : touches[2] ? 2 : 3;
      const bool awning = std::any_of(awnings_.begin(), awnings_.end(), [&](const AwningSpot& a) {
        return a.c == c && a.r == r && a.side == kSides[k];
      });
      const double back = rng_.Range(1.0, 2.5);
      if (!awning) {
        if (k == 0) lot.z0 += back;
        if (k == 1) lot.z1 -= back;
        if (k == 2) lot.x0 += back;
        if (k == 3) lot.x1 -= back;
      }
    }
    // Taller towards the middle of the city, with the odd tower.
    const double central = 1 - std::min(1.0, std::hypot(lot.cx(), lot.cz()) / reach);
    double height = rng_.Range(7, 14) + central * rng_.Range(4, 26);
    if (rng_.Chance(0.12)) height += rng_.Range(10, 24);
    BuildBuilding(lot, kKerbHeight, height, faces > 0 && rng_.Chance(0.45), block);
  }
  for (const AwningSpot& a : awnings_)
    if (a.c == c && a.r == r) Awning(b, a.side, a.along, block);
  PavementProps(b, false, block);
}

// ---- street furniture ----

void CityBuilder::StreetLight(double x, double z, double groundY, const Vec3& toward, GameObject& parent) {
  GameObject& o = Anchor("StreetLight", {x, groundY, z}, Yaw(toward), parent, CityLayout::kMetalLayer);
  Solid("Post", PrimitiveMesh::Cylinder, {0, 2.6, 0}, {0.16, 2.6, 0.16}, kPostGrey, o,
        CityLayout::kMetalLayer);
  GameObject& lamp =
      MakeShape(s_, "Lamp", PrimitiveMesh::Box, {0, 5.12, 0.55}, {0.32, 0.14, 1.25}, kLampGlow, &o);
  auto* r = lamp.GetComponent<MeshRenderer>();
  r->material.emissive = true;
  r->castShadows = false;
}

void CityBuilder::Bench(double x, double z, double groundY, double yaw, GameObject& parent) {
  GameObject& o = Anchor("Bench", {x, groundY, z}, yaw, parent, CityLayout::kWoodLayer);
  MakeShape(s_, "Seat", PrimitiveMesh::Box, {0, 0.45, 0}, {1.8, 0.08, 0.5}, kWood, &o);
  MakeShape(s_, "Back", PrimitiveMesh::Box, {0, 0.78, -0.22}, {1.8, 0.5, 0.07}, kWood, &o);
  auto& box = o.AddComponent<BoxCollider>();
  box.size = {1.8, 1.05, 0.55};
  box.center = {0, 0.525, 0};
}

void CityBuilder::Bin(double x, double z, double groundY, GameObject& parent) {
  Solid("Bin", PrimitiveMesh::Cylinder, {x, groundY + 0.45, z}, {0.5, 0.45, 0.5}, kBinGreen, parent,
        CityLayout::kMetalLayer);
}

void CityBuilder::Tree(double x, double z, double groundY, GameObject& parent) {
  GameObject& o = Anchor("Tree", {x, groundY, z}, 0, parent, CityLayout::kWoodLayer);
  Solid("Trunk", PrimitiveMesh::Cylinder, {0, 1.3, 0}, {0.26, 1.3, 0.26}, kTrunk, o, CityLayout::kWoodLayer);
  const double size = rng_.Range(2.2, 2.9);
  MakeShape(s_, "Crown", PrimitiveMesh::Sphere, {0, 2.4 + size * 0.4, 0}, {size, size * 0.9, size}, kLeaves,
            &o);
}

void CityBuilder::ParkedCar(double x, double z, double yaw, GameObject& parent) {
  const Color paint = Pick(rng_, kCars);  // drawn either way, so the rest of the city stays the same
  // Every other taken bay is left to a drivable parked car of the gameplay scene.
  if (++parkedCount_ % 2 == 0) {
    out_.parkingBays.push_back({{x, 0, z}, yaw, paint});
    return;
  }
  GameObject& o = Anchor("ParkedCar", {x, 0, z}, yaw, parent, CityLayout::kMetalLayer);
  MakeShape(s_, "Body", PrimitiveMesh::Box, {0, 0.6, 0}, {1.8, 0.75, 4.2}, paint, &o);
  MakeShape(s_, "Cabin", PrimitiveMesh::Box, {0, 1.27, -0.2}, {1.6, 0.6, 2.2}, paint, &o);
  auto& box = o.AddComponent<BoxCollider>();
  box.size = {1.8, 1.35, 4.2};
  box.center = {0, 0.9, 0};
}

// A canvas awning from the facade out over the pavement, held up by two posts at the kerb.
void CityBuilder::Awning(const Area& block, Side side, double along, GameObject& parent) {
  const Area a = SideArea(block, side, along, along + kAwningLength, 0.3, kPavementWidth);
  const double underside = kKerbHeight + kAwningClear;
  Solid("Awning", PrimitiveMesh::Box, {a.cx(), underside + kAwningThickness / 2, a.cz()},
        {a.w(), kAwningThickness, a.d()}, Pick(rng_, kAwnings), parent);
  for (double at : {along + 0.15, along + kAwningLength - 0.15}) {
    const Vec2 p = SidePoint(block, side, at, 0.45);
    Solid("AwningPost", PrimitiveMesh::Cylinder, {p.x, kKerbHeight + kAwningClear / 2, p.y},
          {0.1, kAwningClear / 2, 0.1}, kPostGrey, parent, CityLayout::kMetalLayer);
  }
}

void CityBuilder::PavementProps(const Area& b, bool plaza, GameObject& parent) {
  // A light on every corner, its lamp over the junction.
  for (int k = 0; k < 4; ++k) {
    const double sx = (k & 1) ? 1 : -1, sz = (k & 2) ? 1 : -1;
    const double x = sx < 0 ? b.x0 + 0.6 : b.x1 - 0.6, z = sz < 0 ? b.z0 + 0.6 : b.z1 - 0.6;
    const Area spot = Area::Around(x, z, 0.4, 0.4);
    if (!Free(spot)) continue;
    StreetLight(x, z, kKerbHeight, math::Normalized(Vec3{sx, 0, sz}), parent);
    Reserve(spot);
  }
  // A bench with a bin beside it, facing the street, and two trees at the kerb.
  const int first = rng_.Index(4);
  for (int k = 0; k < 4; ++k) {
    const Side side = kSides[(first + k) % 4];
    if (plaza && side == Side::East) continue;  // the driveway side
    const double a = rng_.Range(0.25, 0.65) * SideLength(b, side);
    const Area zone = SideArea(b, side, a - 1.4, a + 3.0, 0.6, 2.0);
    if (!Free(zone)) continue;
    const Vec2 p = SidePoint(b, side, a, 1.3), q = SidePoint(b, side, a + 2.2, 1.0);
    Bench(p.x, p.y, kKerbHeight, Yaw(SideOutward(side)), parent);
    Bin(q.x, q.y, kKerbHeight, parent);
    Reserve(zone);
    break;
  }
  for (int n = 0, tries = 0; n < 2 && tries < 8; ++tries) {
    const Side side = kSides[rng_.Index(4)];
    if (plaza && side == Side::East) continue;
    const double a = rng_.Range(0.15, 0.85) * SideLength(b, side);
    const Vec2 p = SidePoint(b, side, a, 1.0);
    const Area zone = Area::Around(p.x, p.y, 1.3, 1.3);
    if (!Free(zone)) continue;
    Tree(p.x, p.y, kKerbHeight, parent);
    Reserve(zone);
    ++n;
  }
}

// ---- the car park with the helipad ----

void CityBuilder::BuildPlaza(GameObject& parent) {
  const Area b = Block(plazaC_, plazaR_);
  const Area in = b.Shrunk(kPavementWidth);
  GameObject& plaza = s_.CreateObject("Plaza", &parent);
  // The pavement ring, open on the east for the driveway.
  const double d0 = in.cz() - 4.5, d1 = in.cz() + 4.5;
  Pavement({b.x0, b.z0, b.x1, in.z0}, plaza);
  Pavement({b.x0, in.z1, b.x1, b.z1}, plaza);
  Pavement({b.x0, in.z0, in.x0, in.z1}, plaza);
  Pavement({in.x1, in.z0, b.x1, d0}, plaza);
  Pavement({in.x1, d1, b.x1, in.z1}, plaza);

  // The helipad: a concrete square with a yellow border, a circle and a white H.
  const Vec3 h = out_.heliPad;
  GameObject& pad =
      MakeShape(s_, "Helipad", PrimitiveMesh::Box, {h.x, -0.019, h.z}, {12, 0.05, 12}, kPadConcrete, &plaza);
  pad.GetComponent<MeshRenderer>()->material.texture = "concrete";
  pad.GetComponent<MeshRenderer>()->castShadows = false;
  const double padY = 0.016;
  yellow_.AddOutline(Area::Around(h.x, h.z, 5, 5), padY, 0.3);
  for (int k = 0; k < 24; ++k) {
    const double t = (k + 0.5) * 2 * kPi / 24;
    yellow_.Add(h.x + 3.9 * std::sin(t), h.z + 3.9 * std::cos(t), padY, std::cos(t), -std::sin(t), 0.55,
                0.12);
  }
  white_.AddArea(Area::Around(h.x - 1.1, h.z, 0.3, 1.9), padY);
  white_.AddArea(Area::Around(h.x + 1.1, h.z, 0.3, 1.9), padY);
  white_.AddArea(Area::Around(h.x, h.z, 0.8, 0.3), padY);
  Reserve(Area::Around(h.x, h.z, 6.5, 6.5));

  // The tank bay, long side east-west, facing the driveway.
  const Vec3 t = out_.tankPark;
  white_.AddOutline(Area::Around(t.x, t.z, 4.2, 2.2), kMarkY, 0.14);
  Reserve({t.x - 4.5, t.z - 2.5, b.x1, t.z + 2.5});

  // Two rows of car bays, some taken.
  struct Row {
    double u0, z0, z1;
    int bays;
    double yaw;
  };
  const Row rows[] = {{in.x1 - 0.6 - 7 * 2.6, in.z0 + 0.5, in.z0 + 5.5, 7, 180},
                      {in.x1 - 0.6 - 5 * 2.6, in.z1 - 5.5, in.z1 - 0.5, 5, 0}};
  for (const Row& row : rows) {
    for (int k = 0; k <= row.bays; ++k) {
      const double x = row.u0 + k * 2.6;
      white_.AddArea({x - 0.06, row.z0, x + 0.06, row.z1}, kMarkY);
    }
    for (int k = 0; k < row.bays; ++k) {
      const double x = row.u0 + (k + 0.5) * 2.6, z = (row.z0 + row.z1) / 2;
      if (rng_.Chance(0.6) && Free(Area::Around(x, z, 1.0, 2.2))) ParkedCar(x, z, row.yaw, plaza);
    }
  }
  PavementProps(b, true, plaza);
}

// ---- the sea front ----

void CityBuilder::BuildWaterfront() {
  GameObject& front = s_.CreateObject("Waterfront", root_);
  const double x0 = -sizeX_ / 2 - kOuterPavement, x1 = sizeX_ / 2 + kOuterPavement;
  const double streetEdge = -sizeZ_ / 2;
  Pavement({x0, quayZ_, x1, streetEdge}, front);
  Slab("QuayWall", {land_.x0, quayZ_ - kQuayThickness, land_.x1, quayZ_}, -4, kKerbHeight, kQuayStone,
       "concrete", front);

  // The water: one wide surface, solid, so whatever falls in touches it (the player's contact
  // detector reads that touch). It is big, so it sits on the layer ray casts leave out: ground
  // probes do not take it for ground and cameras look through it.
  const double seaX0 = land_.x0 - 200, seaX1 = land_.x1 + 200, seaZ1 = quayZ_ - kQuayThickness;
  const double seaZ0 = seaZ1 - kSeaReach;
  GameObject& sea =
      MakeShape(s_, "Sea", PrimitiveMesh::Plane, {(seaX0 + seaX1) / 2, kSeaLevel, (seaZ0 + seaZ1) / 2},
                {(seaX1 - seaX0) / 10, 1, (seaZ1 - seaZ0) / 10}, kWater, &front);
  sea.SetTag("SeaWater");
  sea.SetLayer(CityLayout::kSeaLayer);
  auto* water = sea.GetComponent<MeshRenderer>();
  water->material.texture = "water";
  water->castShadows = false;
  auto& surface = sea.AddComponent<BoxCollider>();
  surface.size = {10, 1, 10};  // the plane is 10 x 10 before its scale; the top is the surface
  surface.center = {0, -0.5, 0};
  // The same surface once more, tagged for the vehicles: a car or motorbike that touches it is lost.
  GameObject& twin = s_.CreateObject("Water", &sea);
  twin.SetTag("Water");
  twin.SetLayer(CityLayout::kSeaLayer);
  auto& waterBox = twin.AddComponent<BoxCollider>();
  waterBox.size = {10, 1, 10};
  waterBox.center = {0, -0.5, 0};
  // Something for sunk vehicles to come to rest on, far below the surface.
  GameObject& bed = s_.CreateObject("Seabed", &front);
  bed.transform().SetLocalPosition(
      {(seaX0 + seaX1) / 2, kSeaLevel - kSeabedDepth - 0.5, (seaZ0 + seaZ1) / 2});
  bed.SetLayer(CityLayout::kStructureLayer);
  bed.AddComponent<BoxCollider>().size = {seaX1 - seaX0, 1, seaZ1 - seaZ0};

  // Lights along the street side, benches looking out to sea, bollards on the edge.
  for (double x = -sizeX_ / 2 + 6; x <= sizeX_ / 2 - 6; x += 24) {
    const Area spot = Area::Around(x, streetEdge - 0.6, 0.4, 0.4);
    if (!Free(spot)) continue;
    StreetLight(x, streetEdge - 0.6, kKerbHeight, kVecForward, front);
    Reserve(spot);
  }
  for (double x = -sizeX_ / 2 + 15; x <= sizeX_ / 2 - 15; x += 30) {
    const Area zone = Area::Around(x, quayZ_ + 3.2, 1.2, 0.6);
    if (!Free(zone)) continue;
    Bench(x, quayZ_ + 3.2, kKerbHeight, 180, front);
    Reserve(zone);
  }
  for (double x = x0 + 4; x <= x1 - 4; x += 12)
    if (Free(Area::Around(x, quayZ_ + 0.5, 0.3, 0.3)))
      Solid("Bollard", PrimitiveMesh::Cylinder, {x, kKerbHeight + 0.4, quayZ_ + 0.5}, {0.3, 0.4, 0.3},
            kPostGrey, front, CityLayout::kMetalLayer);
  out_.seaLevel = kSeaLevel;
}

// ---- the outer pavements and the buildings that close the city off ----

void CityBuilder::BuildEdges() {
  GameObject& edge = s_.CreateObject("Edges", root_);
  const double ox = sizeX_ / 2, oz = sizeZ_ / 2, P = kOuterPavement;
  Pavement({-ox - P, -oz, -ox, oz + P}, edge);
  Pavement({ox, -oz, ox + P, oz + P}, edge);
  Pavement({-ox, oz, ox, oz + P}, edge);

  // A row of buildings along a strip, front on its inner edge; along x or along z.
  auto row = [&](double a0, double a1, double c0, double c1, bool alongX) {
    for (double a = a0; a < a1 - 1e-6;) {
      double w = rng_.Range(10, 22);
      if (a1 - (a + w) < 8) w = a1 - a;  // no sliver at the end
      const Area lot = alongX ? Area{a, c0, a + w, c1} : Area{c0, a, c1, a + w};
      BuildBuilding(lot, 0, rng_.Range(12, 34), false, edge);
      a += w;
    }
  };
  row(land_.z0, land_.z1, land_.x0, land_.x0 + kBackdropDepth, false);
  row(land_.z0, land_.z1, land_.x1 - kBackdropDepth, land_.x1, false);
  row(-ox - P, ox + P, oz + P, land_.z1, true);
}

CityLayout CityBuilder::Build() {
  root_ = &s_.CreateObject("City");
  out_.root = root_;
  out_.kerbHeight = kKerbHeight;
  out_.overhangClear = kAwningClear;

  PlanPoints();
  PlanAwnings();
  BuildGround();
  BuildStreets();
  GameObject& blocks = s_.CreateObject("Blocks", root_);
  for (int r = 0; r < bz_; ++r)
    for (int c = 0; c < bx_; ++c)
      if (IsPlaza(c, r))
        BuildPlaza(blocks);
      else
        BuildBlock(c, r, blocks);
  BuildWaterfront();
  BuildEdges();

  GameObject& marks = s_.CreateObject("Markings", root_);
  auto lines = [&](const char* name, const MarkMesh& m, Color color) {
    if (m.empty()) return;
    auto& r = s_.CreateObject(name, &marks).AddComponent<MeshRenderer>();
    r.mesh = PrimitiveMesh::Custom;
    r.customMesh = m.mesh();
    r.material.color = color;
    r.castShadows = false;
  };
  lines("WhiteLines", white_, kMarkWhite);
  lines("YellowLines", yellow_, kMarkYellow);

  out_.bounds = Bounds::FromMinMax({land_.x0, 0, land_.z0}, {land_.x1, highest_, land_.z1});
  out_.renderers = static_cast<int>(root_->GetComponentsInChildren<MeshRenderer>(true).size());
  out_.colliders = static_cast<int>(root_->GetComponentsInChildren<Collider>(true).size());
  return out_;
}

}  // namespace

// The robots and the pedestrians walk the streets and pavements: a mesh for an agent the size of
// the characters, built from the land only (the sea and the seabed beyond the quay stay out).
// The voxels are coarser than the radius would pick: the kerbs and the walls are all straight.
void RequestCityNavMesh(Scene& s, const CityLayout& city) {
  NavMeshBuildSettings nav;
  nav.agentRadius = 0.35;
  nav.agentHeight = 1.8;
  nav.agentClimb = 0.4;
  nav.agentSlope = 45;
  nav.cellSize = 0.25;
  nav.cellHeight = 0.1;
  nav.bounds = Bounds::FromMinMax(city.bounds.min() - Vec3(0, 1, 0), city.bounds.max() + Vec3(0, 2, 0));
  Navigation::RequestMesh(s, nav);
}

GameObject& BuildCitySun(Scene& s) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({48, -35, 0});
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;
  light.intensity = 1.1;
  light.color = Color::Rgb(255, 244, 228);
  return sun;
}

CityLayout BuildCity(Scene& s, const CityOptions& options) {
  const CityOptions o = Checked(options, s.engine().log());
  CityBuilder builder(s, o);
  CityLayout layout = builder.Build();
  layout.roads = BuildRoadGraph(s, builder.Grid());
  s.engine().log().Info("city: {} x {} blocks, seed {}: {} renderers, {} colliders, {} pick-up spots",
                        o.blocksX, o.blocksZ, o.seed, layout.renderers, layout.colliders,
                        layout.pickupSpots.size());
  return layout;
}

}  // namespace lw::content
