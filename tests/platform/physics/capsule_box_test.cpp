// Capsules against boxes (the walking characters' contact): the exact contact point, normal and
// separation on a face, a tilted capsule, a side face and a rounded box edge, with the box on
// either side of the pair and in a turned frame; a lying capsule resting on both ends; a capsule
// sunk into a box pushed out; a capsule inside a compound body.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lw::test {
namespace {

constexpr double kRadius = 0.3;
constexpr double kHalfSegment = 0.5;  // half the distance between the cap centres
constexpr double kCapsuleHeight = 2 * (kRadius + kHalfSegment);
constexpr double kBoxMargin = 0.04;  // the physics rounds box edges by this much
constexpr double kGap = 0.004;       // touching: closer than the contact offset

void ExpectNear(const Vec3& got, const Vec3& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// One still capsule (no gravity) placed kGap off a box, in the box's frame; the whole scene is
// then turned by `frame`. Expected contact points and normals are in the box's frame too.
TEST(PhysicsCapsuleBox, ContactPointsNormalsAndSeparationAreExact) {
  const double c45 = std::sqrt(0.5);
  struct Case {
    std::string name;
    Vec3 boxSize;
    Vec3 capsuleCentre;
    Quat capsuleTurn;
    std::vector<Vec3> points;  // halfway between the surfaces
    Vec3 normal;               // out of the box, towards the capsule
  };
  const Quat tilt = math::AngleAxis(40, {0, 0, 1});
  // The tilted capsule's lower cap centre, and the centre line of the rounded top edge at z 0.3.
  const Vec3 tiltedLowEnd(0.1, 0.5 + kRadius + kGap, -0.2);
  const Vec3 edge(1 - kBoxMargin, 0.5 - kBoxMargin, 0.3);
  const Vec3 diagonal(c45, c45, 0);
  const std::vector<Case> cases = {
      {"upright on the top face",
       {2, 1, 2},
       {0.2, 0.5 + kRadius + kGap + kHalfSegment, 0.1},
       kQuatIdentity,
       {{0.2, 0.5 + kGap / 2, 0.1}},
       {0, 1, 0}},
      {"tilted on the top face",
       {2, 1, 2},
       tiltedLowEnd + math::Rotate(tilt, Vec3(0, kHalfSegment, 0)),
       tilt,
       {{0.1, 0.5 + kGap / 2, -0.2}},
       {0, 1, 0}},
      // Along a face the whole segment is equally near: both ends rest on it.
      {"upright against a side face",
       {2, 3, 2},
       {1 + kRadius + kGap, 0, 0.3},
       kQuatIdentity,
       {{1 + kGap / 2, -kHalfSegment, 0.3}, {1 + kGap / 2, kHalfSegment, 0.3}},
       {1, 0, 0}},
      {"over the rounded edge",
       {2, 1, 2},
       edge + diagonal * (kRadius + kBoxMargin + kGap) + Vec3(0, kHalfSegment, 0),
       kQuatIdentity,
       {edge + diagonal * (kBoxMargin + kGap / 2)},
       diagonal},
  };
  const Quat turned = math::AngleAxis(35, math::Normalized(Vec3(1, 2, 0.5)));
  for (const Case& k : cases)
    for (bool boxFirst : {false, true})
      for (const Quat& frame : {kQuatIdentity, turned}) {
        SCOPED_TRACE(k.name + (boxFirst ? ", box first" : ", capsule first") +
                     (frame == kQuatIdentity ? "" : ", turned"));
        Recorder rec;
        PhysicsWorld w;
        ContactProbe* capsuleProbe = nullptr;
        ContactProbe* boxProbe = nullptr;
        auto makeBox = [&](Scene& s) {
          GameObject& box = Place(s, "Box", {0, 0, 0});
          box.transform().SetRotation(frame);
          AddBox(box, k.boxSize);
          // As a kinematic body made first, the box is the first object of the pair.
          if (boxFirst) AddBody(box, true);
          boxProbe = &box.AddComponent<ContactProbe>();
          boxProbe->rec = &rec;
        };
        w.Build([&](Scene& s) {
          if (boxFirst) makeBox(s);
          GameObject& cap = Place(s, "Capsule", math::Rotate(frame, k.capsuleCentre));
          cap.transform().SetRotation(frame * k.capsuleTurn);
          auto& collider = cap.AddComponent<CapsuleCollider>();
          collider.radius = kRadius;
          collider.height = kCapsuleHeight;
          AddBody(cap, false, false);
          capsuleProbe = &cap.AddComponent<ContactProbe>();
          capsuleProbe->rec = &rec;
          if (!boxFirst) makeBox(s);
        });
        w.Steps(1);
        ASSERT_EQ(rec.Count("Capsule.CollisionEnter(Box)"), 1u);
        for (ContactProbe* probe : {capsuleProbe, boxProbe}) {
          const bool capsuleSide = probe == capsuleProbe;
          std::vector<ContactPoint> got = probe->last.contacts;
          ASSERT_EQ(got.size(), k.points.size()) << (capsuleSide ? "capsule side" : "box side");
          // In the box's frame, in the order of the expected points (along y, then x).
          for (ContactPoint& p : got) p.point = math::Rotate(math::Inverse(frame), p.point);
          std::sort(got.begin(), got.end(), [](const ContactPoint& a, const ContactPoint& b) {
            return a.point.y != b.point.y ? a.point.y < b.point.y : a.point.x < b.point.x;
          });
          for (size_t i = 0; i < got.size(); ++i) {
            ExpectNear(got[i].point, k.points[i], 2e-4);
            ExpectNear(got[i].normal, math::Rotate(frame, capsuleSide ? k.normal : -k.normal), 2e-4);
            EXPECT_NEAR(got[i].separation, kGap, 2e-4);
          }
        }
      }
}

Rigidbody& AddCapsuleBody(GameObject& o, int direction) {
  auto& c = o.AddComponent<CapsuleCollider>();
  c.radius = kRadius;
  c.height = kCapsuleHeight;
  c.direction = direction;
  return AddBody(o);
}

TEST(PhysicsCapsuleBox, ALyingCapsuleLandsOnBothEndsAndStaysLevel) {
  Recorder rec;
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  ContactProbe* probe = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {10, 1, 10});
    GameObject& log = Place(s, "Log", {0, 0.6, 0});
    log.transform().SetRotation(math::AngleAxis(20, kVecUp));
    rb = &AddCapsuleBody(log, 0);  // along its x axis
    probe = &log.AddComponent<ContactProbe>();
    probe->rec = &rec;
    probe->recordStay = false;
  });
  for (int i = 0; i < 60 && rec.events.empty(); ++i) w.Steps(1);
  ASSERT_EQ(rec.Count("Log.CollisionEnter(Ground)"), 1u);
  // Both ends touch in the very first contact.
  ASSERT_EQ(probe->last.contacts.size(), 2u);
  const Vec3 along = math::Rotate(rb->rotation(), Vec3(1, 0, 0));
  std::vector<double> ends;
  for (const ContactPoint& p : probe->last.contacts)
    ends.push_back(math::Dot(p.point - rb->position(), along));
  std::sort(ends.begin(), ends.end());
  EXPECT_NEAR(ends[0], -kHalfSegment, 0.02);
  EXPECT_NEAR(ends[1], kHalfSegment, 0.02);
  w.Steps(150);
  EXPECT_NEAR(rb->position().y, kRadius, 0.02);
  EXPECT_NEAR(math::Rotate(rb->rotation(), Vec3(1, 0, 0)).y, 0, 1e-3);  // still level
  EXPECT_LT(math::Magnitude(rb->velocity()), 0.05);
  EXPECT_LT(math::Magnitude(rb->angularVelocity()), 0.05);
  EXPECT_EQ(rec.Count("Log.CollisionExit(Ground)"), 0u);  // never bounced off
}

TEST(PhysicsCapsuleBox, ACapsuleSunkDeeperThanItsRadiusIsPushedOutOnTop) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {10, 1, 10});
    // The lower cap's centre 0.15 below the top face: the segment itself is inside the box.
    GameObject& walker = Place(s, "Walker", {0, -0.15 + kHalfSegment, 0});
    rb = &AddCapsuleBody(walker, 1);
    rb->constraints = kFreezeRotation;
  });
  w.Steps(150);
  EXPECT_NEAR(rb->position().y, kRadius + kHalfSegment, 0.02);  // standing on the top face
  EXPECT_TRUE(Finite(rb->position()));
}

TEST(PhysicsCapsuleBox, ACapsuleInACompoundBodyRestsOnItsCap) {
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  CapsuleCollider* leg = nullptr;
  ContactProbe* probe = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {10, 1, 10});
    GameObject& rig = Place(s, "Rig", {0, 3, 0});
    rb = &AddBody(rig);
    rb->constraints = kFreezeRotation;
    probe = &rig.AddComponent<ContactProbe>();
    AddBox(Place(s, "Crate", {1, 3.5, 0}, &rig), {0.5, 0.5, 0.5});
    leg = &Place(s, "Leg", {0, 3, 0}, &rig).AddComponent<CapsuleCollider>();
    leg->radius = kRadius;
    leg->height = kCapsuleHeight;
  });
  w.Steps(150);
  // The leg's lower cap on the ground; the crate 0.5 above the leg's centre stays clear of it.
  EXPECT_NEAR(rb->position().y, kRadius + kHalfSegment, 0.02);
  ASSERT_EQ(probe->last.thisCollider, leg);
  ASSERT_EQ(probe->last.contacts.size(), 1u);
  EXPECT_NEAR(probe->last.contacts[0].separation, 0, 0.005);
  ExpectNear(probe->last.contacts[0].normal, kVecUp, 1e-4);
}

}  // namespace
}  // namespace lw::test
