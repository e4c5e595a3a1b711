// Contact notices: trigger and collision enter / stay / exit, their order, which pairs give
// notices, routing to the collider's and the body's objects, and the per-collider layer matrix.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace lw::test {
namespace {

using ::testing::ElementsAre;

// Drives a kinematic ball right through a static trigger and compares the whole event log, so an
// extra, missing or swapped notice fails as surely as a wrong one.
TEST(PhysicsContacts, TriggerEnterStaysEveryStepThenExits) {
  // Declared before the world so that it outlives it: locals are destroyed in reverse order, and
  // the probes in the world hold a pointer to this recorder.
  Recorder rec;
  PhysicsWorld w;
  Rigidbody* ball = nullptr;
  w.Build([&](Scene& s) {
    GameObject& zone = Place(s, "Zone", {0, 0, 0});
    AddBox(zone, {2, 2, 2}).isTrigger = true;
    zone.AddComponent<ContactProbe>().rec = &rec;
    // Overlap means |x| below 1.25 (half the zone plus the radius). From -3.1 the ball is at -1.35
    // after 7 moves, -1.1 after 8, 1.15 after 17 and 1.4 after 18, so no position falls on the
    // boundary itself. Starting at -3 would put it at exactly -1.25 after 7 moves.
    GameObject& b = Place(s, "Ball", {-3.1, 0, 0});
    AddSphere(b, 0.25);
    ball = &AddBody(b, true);
    b.AddComponent<ContactProbe>().rec = &rec;
  });
  w.Steps(1);
  // 0.25 a step through a zone 2.5 wide (ball included): inside for 10 steps.
  for (int i = 0; i < 24; ++i) {
    // The target is taken from the position reached by the step before, so each move needs its own
    // step to add up.
    ball->MovePosition(ball->position() + Vec3(0.25, 0, 0));
    w.Steps(1);
  }
  std::vector<std::string> expected = {"Zone.TriggerEnter(Ball)", "Ball.TriggerEnter(Zone)"};
  // Of the 10 steps inside, the first gives the enter and the other 9 give stays; the exit comes
  // on the step after them.
  for (int i = 0; i < 9; ++i) {
    expected.push_back("Zone.TriggerStay(Ball)");
    expected.push_back("Ball.TriggerStay(Zone)");
  }
  expected.push_back("Zone.TriggerExit(Ball)");
  expected.push_back("Ball.TriggerExit(Zone)");
  EXPECT_EQ(rec.events, expected);
}

// Ends the same overlap in three ways, by disabling the collider, hiding the object and destroying
// it, and restores the overlap between them. The recorder is cleared after each check, so each
// list holds only what the latest action caused.
TEST(PhysicsContacts, DisablingHidingOrDestroyingEndsOverlapsWithExits) {
  Recorder rec;
  PhysicsWorld w;
  GameObject* zone = nullptr;
  GameObject* ball = nullptr;
  w.Build([&](Scene& s) {
    zone = &Place(s, "Zone", {0, 0, 0});
    AddBox(*zone, {2, 2, 2}).isTrigger = true;
    zone->AddComponent<ContactProbe>().rec = &rec;
    ball = &Place(s, "Ball", {0, 0, 0});
    AddSphere(*ball, 0.25);
    AddBody(*ball, true);
    ball->AddComponent<ContactProbe>().rec = &rec;
  });
  w.Steps(2);
  // Stays are muted once the overlap is established, leaving only enters and exits in the lists
  // below.
  for (auto* p : {zone->GetComponent<ContactProbe>(), ball->GetComponent<ContactProbe>()})
    p->recordStay = false;
  rec.Clear();

  // Disabling the trigger: both sides hear the exit inside the call.
  zone->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_THAT(rec.events, ElementsAre("Zone.TriggerExit(Ball)", "Ball.TriggerExit(Zone)"));
  rec.Clear();
  w.Steps(3);
  EXPECT_TRUE(rec.events.empty());
  // Unlike the exit, the new enter is not expected inside the call; it takes a step to find the
  // overlap again.
  zone->GetComponent<BoxCollider>()->SetEnabled(true);
  w.Steps(1);
  EXPECT_THAT(rec.events, ElementsAre("Zone.TriggerEnter(Ball)", "Ball.TriggerEnter(Zone)"));
  rec.Clear();

  // Hiding the ball: the zone hears it leave; the hidden ball hears nothing.
  ball->SetActive(false);
  EXPECT_THAT(rec.events, ElementsAre("Zone.TriggerExit(Ball)"));
  rec.Clear();
  // Restores the overlap for the destroy case; the enter this causes is not under test and is
  // cleared away.
  ball->SetActive(true);
  w.Steps(1);
  rec.Clear();

  // Destroying the ball: from the mark on it hears nothing; the zone hears it leave when it goes.
  zone->GetComponent<ContactProbe>()->recordStay = true;
  // Destruction is deferred: the ball still counts as overlapping during the next step, which
  // gives a stay, and leaves within that same step, which gives the exit. The zone's stays were
  // switched back on to make this order visible.
  w.engine().Destroy(ball);
  w.Steps(1);
  EXPECT_THAT(rec.events, ElementsAre("Zone.TriggerStay(Ball)", "Zone.TriggerExit(Ball)"));
  rec.Clear();
  w.Steps(2);
  EXPECT_TRUE(rec.events.empty());
}

// The table shows two rules. A trigger notice needs exactly one trigger in the pair and a body on
// at least one side, kinematic being enough. A collision notice needs two solids, at least one of
// them dynamic.
TEST(PhysicsContacts, WhichPairsGiveNotices) {
  enum Kind { Static, Kinematic, Dynamic };
  struct Case {
    const char* name;
    Kind lower;
    bool lowerTrigger;
    Kind upper;
    bool upperTrigger;
    const char* expected;  // the notice the lower object gets first, or "" for none
  };
  const Case cases[] = {
      {"static trigger, static solid", Static, true, Static, false, ""},
      {"static trigger, kinematic solid", Static, true, Kinematic, false, "Lower.TriggerEnter(Upper)"},
      {"kinematic trigger, static solid", Kinematic, true, Static, false, "Lower.TriggerEnter(Upper)"},
      {"static trigger, dynamic solid", Static, true, Dynamic, false, "Lower.TriggerEnter(Upper)"},
      {"two triggers", Kinematic, true, Dynamic, true, ""},
      {"static solid, dynamic solid", Static, false, Dynamic, false, "Lower.CollisionEnter(Upper)"},
      {"kinematic solid, dynamic solid", Kinematic, false, Dynamic, false, "Lower.CollisionEnter(Upper)"},
      {"static solid, kinematic solid", Static, false, Kinematic, false, ""},
      {"kinematic solid, kinematic solid", Kinematic, false, Kinematic, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    PhysicsWorld w;
    w.Build([&](Scene& s) {
      auto make = [&](const char* name, double y, Kind kind, bool trigger) {
        GameObject& o = Place(s, name, {0, y, 0});
        AddBox(o, {1, 1, 1}).isTrigger = trigger;
        // Static here means a collider with no Rigidbody at all, not a body with a flag set.
        if (kind != Static) AddBody(o, kind == Kinematic);
        auto& p = o.AddComponent<ContactProbe>();
        p.rec = &rec;
        p.recordStay = false;
      };
      make("Lower", 0, c.lower, c.lowerTrigger);
      make("Upper", 0.99, c.upper, c.upperTrigger);  // overlapping by 0.01
    });
    w.Steps(3);
    if (*c.expected == 0) {
      // The streamed message is evaluated only when the expectation fails, so front() is not
      // called on an empty list.
      EXPECT_TRUE(rec.events.empty()) << rec.events.front();
    } else {
      // Must be an ASSERT: it leaves the test before front() could be called on an empty list.
      ASSERT_FALSE(rec.events.empty());
      EXPECT_EQ(rec.events.front(), c.expected);
    }
  }
}

// The robot has the body but no collider, and its child torso has the collider but no body, so the
// two roles can be told apart in each field of the notice.
TEST(PhysicsContacts, NoticesReachTheColliderObjectAndItsBodyObject) {
  Recorder rec;
  PhysicsWorld w;
  GameObject *robot = nullptr, *torso = nullptr, *ground = nullptr;
  w.Build([&](Scene& s) {
    ground = &Place(s, "Ground", {0, -0.5, 0});
    AddBox(*ground, {20, 1, 20});
    robot = &Place(s, "Robot", {0, 1, 0});
    AddBody(*robot);
    torso = &Place(s, "Torso", {0, 1, 0}, robot);
    torso->SetLayer(9);
    AddBox(*torso, {1, 1, 1});
    for (GameObject* o : {ground, robot, torso}) {
      auto& p = o->AddComponent<ContactProbe>();
      p.rec = &rec;
      p.recordStay = false;
    }
  });
  w.Steps(40);
  // Ground has the lower collider id, so its side hears first; "the other object" is the body's.
  EXPECT_THAT(rec.events, ElementsAre("Ground.CollisionEnter(Robot)", "Torso.CollisionEnter(Ground)",
                                      "Robot.CollisionEnter(Ground)"));
  // Seen from the ground, collider and colliderObject name the part that was hit, while rigidbody
  // and gameObject name the body that owns it.
  const auto& g = ground->GetComponent<ContactProbe>()->last;
  EXPECT_EQ(g.collider, torso->GetComponent<BoxCollider>());
  EXPECT_EQ(g.colliderObject, torso);
  EXPECT_EQ(g.rigidbody, robot->GetComponent<Rigidbody>());
  EXPECT_EQ(g.gameObject, robot);
  EXPECT_EQ(g.thisCollider, ground->GetComponent<BoxCollider>());
  const auto& t = torso->GetComponent<ContactProbe>()->last;
  // The ground has no body, so gameObject falls back to the object that holds the collider and
  // rigidbody is null.
  EXPECT_EQ(t.gameObject, ground);
  EXPECT_EQ(t.rigidbody, nullptr);
  EXPECT_EQ(t.thisCollider, torso->GetComponent<BoxCollider>());
  ASSERT_FALSE(t.contacts.empty());
  for (const ContactPoint& p : t.contacts) {
    EXPECT_NEAR(p.normal.y, 1, 1e-3);  // out of the ground, towards the torso
    EXPECT_LE(p.separation, 0.01);
    EXPECT_NEAR(p.point.y, 0, 0.05);
    EXPECT_EQ(p.otherCollider, ground->GetComponent<BoxCollider>());
  }
  // The ground (still) relative to the falling torso moves up.
  EXPECT_GT(t.relativeVelocity.y, 1);
  // Both sides describe one impact, so their relative velocities are equal and opposite.
  EXPECT_NEAR(g.relativeVelocity.y, -t.relativeVelocity.y, 1e-9);
}

// The layers are set on the two child colliders and not on the rig that has the body, so filtering
// by the body's own layer would fail here.
TEST(PhysicsContacts, IgnoredLayersOfOneChildLetItPassWhileItsSiblingLands) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "layers 8 and 10 ignored" : "all layers collide");
    Recorder rec;
    PhysicsWorld w;
    Rigidbody* rb = nullptr;
    GameObject* low = nullptr;
    w.Build([&](Scene& s) {
      GameObject& ground = Place(s, "Ground", {0, -0.5, 0});
      ground.SetLayer(10);
      AddBox(ground, {20, 1, 20});
      GameObject& rig = Place(s, "Rig", {0, 3, 0});
      rb = &AddBody(rig);
      // Without this the rig could tip over, and its height would no longer tell which box it
      // rests on.
      rb->constraints = kFreezeRotation;
      low = &Place(s, "Low", {0, 3, 0}, &rig);
      low->SetLayer(8);
      AddBox(*low, {1, 1, 1});
      GameObject& high = Place(s, "High", {0, 4, 0}, &rig);
      high.SetLayer(9);
      AddBox(high, {1, 1, 1});
      for (GameObject* o : {low, &high}) {
        auto& p = o->AddComponent<ContactProbe>();
        p.rec = &rec;
        p.recordStay = false;
      }
    });
    if (ignore) w.physics.IgnoreLayerCollision(8, 10);
    // Asked with the layers swapped, because ignoring a pair has to hold in both directions.
    EXPECT_EQ(w.physics.GetIgnoreLayerCollision(10, 8), ignore);
    w.Steps(150);
    // Low is centred on the rig, so resting on it puts the rig at 0.5. High sits 1 above, so when
    // Low passes through, the rig stops at 0 + 0.5 - 1 = -0.5.
    EXPECT_NEAR(rb->position().y, ignore ? -0.5 : 0.5, 0.05);
    EXPECT_EQ(rec.Count("Low.CollisionEnter(Ground)"), ignore ? 0u : 1u);
    EXPECT_EQ(rec.Count("High.CollisionEnter(Ground)"), ignore ? 1u : 0u);
  }
}

TEST(PhysicsContacts, NoticesComeInColliderIdOrder) {
  Recorder rec;
  PhysicsWorld w;
  w.Build([&](Scene& s) {
    GameObject& ground = Place(s, "Ground", {0, -0.5, 0});
    AddBox(ground, {20, 1, 20});
    ground.AddComponent<ContactProbe>().rec = &rec;
    // Built in the order C, A, B: ids follow, names do not.
    for (const char* name : {"C", "A", "B"}) {
      // Creation order C, A, B matches neither the names nor the positions from left to right, so
      // sorting by either would fail. The balls are 3 apart with a diameter of 1 and touch only
      // the ground.
      double x = name[0] == 'A' ? -3 : name[0] == 'B' ? 0 : 3;
      // At 0.5 each ball just touches the ground, so all three contacts begin in the one step
      // taken below.
      GameObject& ball = Place(s, name, {x, 0.5, 0});
      AddSphere(ball, 0.5);
      AddBody(ball);
      ball.AddComponent<ContactProbe>().rec = &rec;
    }
  });
  w.Steps(1);
  EXPECT_THAT(rec.events, ElementsAre("Ground.CollisionEnter(C)", "C.CollisionEnter(Ground)",
                                      "Ground.CollisionEnter(A)", "A.CollisionEnter(Ground)",
                                      "Ground.CollisionEnter(B)", "B.CollisionEnter(Ground)"));
}

class Thrower : public Behaviour {
  LW_BEHAVIOUR(Thrower)
 public:
  void OnCollisionEnter(const Collision&) override { throw std::runtime_error("boom"); }
};

TEST(PhysicsContacts, AThrowingListenerIsLoggedAndTheOthersStillHear) {
  Recorder rec;
  PhysicsWorld w;
  w.Build([&](Scene& s) {
    GameObject& ground = Place(s, "Ground", {0, -0.5, 0});
    AddBox(ground, {20, 1, 20});
    // Added before the recording probe on the same object, so the exception must not cut off later
    // listeners there, nor those on the ball.
    ground.AddComponent<Thrower>();
    ground.AddComponent<ContactProbe>().rec = &rec;
    GameObject& ball = Place(s, "Ball", {0, 0.5, 0});
    AddSphere(ball, 0.5);
    AddBody(ball);
    ball.AddComponent<ContactProbe>().rec = &rec;
  });
  w.Steps(1);
  EXPECT_TRUE(w.HasLog("OnCollisionEnter", LogLevel::Error));
  EXPECT_EQ(rec.Count("Ground.CollisionEnter(Ball)"), 1u);
  EXPECT_EQ(rec.Count("Ball.CollisionEnter(Ground)"), 1u);
}

// Changes the shape of a body that is already being simulated, first by adding a child collider
// and then by detaching it, and reads the result from the height at which the body comes to rest.
TEST(PhysicsContacts, CollidersAddedToALiveBodyJoinItsCompound) {
  Recorder rec;
  PhysicsWorld w;
  GameObject* rig = nullptr;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {20, 1, 20});
    rig = &Place(s, "Rig", {0, 2, 0});
    AddSphere(*rig, 0.5);
    rb = &AddBody(*rig);
    rb->constraints = kFreezeRotation;
  });
  w.Steps(100);
  EXPECT_NEAR(rb->position().y, 0.5, 0.04);
  // Lifted, with a foot added below: the body now lands on the foot.
  rig->transform().SetPosition({0, 3, 0});
  // Place takes world positions, so the rig has to be lifted first: with the rig at 3 the foot
  // hangs 1 below it. Its underside is then 1.5 below the rig, which gives the resting height of
  // 1.5.
  GameObject& foot = Place(w.scene(), "Foot", {0, 2, 0}, rig);
  AddBox(foot, {1, 1, 1});
  w.Steps(100);
  EXPECT_NEAR(rb->position().y, 1.5, 0.05);
  EXPECT_EQ(foot.GetComponent<BoxCollider>()->attachedRigidbody(), rb);
  // Detached, it is a static collider of its own, and the body stays standing on it.
  foot.SetParent(nullptr);
  // The foot keeps its place in the world when detached, with its top at 1. The sphere of radius
  // 0.5 rests on that, so the height stays 1.5 and only attachedRigidbody shows the change.
  w.Steps(100);
  EXPECT_EQ(foot.GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
  EXPECT_NEAR(rb->position().y, 1.5, 0.05);
}

TEST(PhysicsContacts, ABodysChildTriggerFollowsItAndReportsToBothObjects) {
  Recorder rec;
  PhysicsWorld w;
  Rigidbody* rb = nullptr;
  w.Build([&](Scene& s) {
    GameObject& post = Place(s, "Post", {0, 0.5, 3});
    AddBox(post, {1, 1, 1});
    GameObject& car = Place(s, "Car", {0, 0.5, 0});
    AddBox(car, {1, 1, 1});
    // Dynamic but without gravity, so the car keeps its height with no ground under it.
    rb = &AddBody(car, false, false);
    GameObject& sensor = Place(s, "Sensor", {0, 0.5, 1}, &car);  // a trigger just ahead of it
    AddBox(sensor, {0.5, 0.5, 0.5}).isTrigger = true;
    for (GameObject* o : {&post, &car, &sensor}) {
      auto& p = o->AddComponent<ContactProbe>();
      p.rec = &rec;
      p.recordStay = false;
    }
  });
  w.Steps(1);
  rb->SetVelocity({0, 0, 2});
  w.Steps(40);  // 1.6 units: the sensor (front at 1.25) reaches the post (at 2.5) first
  // Guards the range below: begin() + 3 is only valid with at least three events.
  ASSERT_GE(rec.events.size(), 3u);
  EXPECT_THAT(
      std::vector<std::string>(rec.events.begin(), rec.events.begin() + 3),
      ElementsAre("Post.TriggerEnter(Sensor)", "Sensor.TriggerEnter(Post)", "Car.TriggerEnter(Post)"));
  // After 1.6 units the car's front is at 2.1, short of the post's face at 2.5, while the sensor's
  // front is at 2.85.
  EXPECT_EQ(rec.Count("Post.CollisionEnter(Car)"), 0u);  // the car itself stops short
}

}  // namespace
}  // namespace lw::test
