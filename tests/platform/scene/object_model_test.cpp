// Game objects, hierarchy, transforms, components, handles, messages, finds and scenes.

#include "support/test_world.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using ::testing::ElementsAre;

// Compares each axis on its own, so a failure names the component that is off. The tolerance is
// absolute, not relative to the size of the values.
void ExpectNear(const Vec3& a, const Vec3& b, double tol = 1e-10) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
// q and -q describe the same rotation, so the sign of the dot product is dropped. For unit
// quaternions the dot is the cosine of half the angle between them, so the default tolerance of
// 1e-9 still passes a difference of about 9e-5 radians.
void ExpectSameRotation(const Quat& a, const Quat& b, double tol = 1e-9) {
  EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0, tol);
}

TEST(Transforms, WorldAndLocalValuesRoundTripThroughAHierarchy) {
  TestWorld w;
  w.Build([](Scene&) {});
  Scene& s = w.scene();
  GameObject& a = s.CreateObject("A");
  GameObject& b = s.CreateObject("B", &a);
  // C hangs below a yawed, doubled A and a pitched B, so the checks on C run through two levels of
  // rotation and one of scale.
  GameObject& c = s.CreateObject("C", &b);
  a.transform().SetLocalPosition({10, 0, 0});
  a.transform().SetLocalEulerAngles({0, 90, 0});
  a.transform().SetLocalScale({2, 2, 2});
  b.transform().SetLocalPosition({0, 0, 1});
  b.transform().SetLocalEulerAngles({30, 0, 0});
  c.transform().SetLocalPosition({0, 1, 0});

  // B sits 2 units along A's forward, which yaw 90 turns to +x.
  ExpectNear(b.transform().position(), {12, 0, 0});
  ExpectNear(a.transform().forward(), {1, 0, 0});
  // The second point has a z of 7000 under an absolute tolerance of 1e-10. That is a relative
  // error near 1e-14, which single precision could not hold.
  for (const Vec3& p : {Vec3(1, 2, 3), Vec3(-5, 0.25, 7e3), Vec3(0, 0, 0)}) {
    ExpectNear(c.transform().InverseTransformPoint(c.transform().TransformPoint(p)), p);
    ExpectNear(c.transform().TransformPoint(c.transform().InverseTransformPoint(p)), p);
  }
  Vec3 world = c.transform().position();
  // A world position set on a child has to be turned into a local one through the whole parent
  // chain. With A's scale of 2, this world move of 5 is a local move of only 2.5.
  c.transform().SetPosition(world + Vec3(0, 5, 0));
  ExpectNear(c.transform().position(), world + Vec3(0, 5, 0));
  Quat q = math::Euler(10, 20, 30);
  c.transform().SetRotation(q);
  ExpectSameRotation(c.transform().rotation(), q);

  // Moving a parent moves every descendant's cached world values.
  a.transform().SetLocalPosition({0, 0, 0});
  // Only A was written, yet B has to report the new place: its offset stays (0, 0, 1) times scale
  // 2, turned to +x, now measured from the origin instead of from x = 10.
  ExpectNear(b.transform().position(), {2, 0, 0});
}

TEST(Transforms, ReparentingKeepsOrDropsTheWorldPose) {
  TestWorld w;
  w.Build([](Scene&) {});
  Scene& s = w.scene();
  GameObject& p = s.CreateObject("P");
  p.transform().SetPosition({5, 5, 5});
  p.transform().SetEulerAngles({0, 45, 0});
  // The scale is uneven on purpose: keeping K's world pose below P has to undo a stretch along x
  // as well as a move and a turn.
  p.transform().SetLocalScale({2, 1, 1});
  GameObject& k = s.CreateObject("K");
  k.transform().SetPosition({1, 2, 3});
  k.transform().SetEulerAngles({0, 10, 0});

  // With true the world pose is kept and the local values are recomputed. K's world scale must
  // still read 1 although P stretches x by 2 and is yawed 35 degrees away from K.
  k.SetParent(&p, true);
  ExpectNear(k.transform().position(), {1, 2, 3});
  ExpectSameRotation(k.transform().rotation(), math::Euler(0, 10, 0));
  ExpectNear(k.transform().lossyScale(), {1, 1, 1});

  // Detaching with true first turns the world pose back into K's local values, so K enters the
  // next call with local position (1, 2, 3). With false those local numbers are kept and the world
  // pose moves: scaled to (2, 2, 3), yawed 45 and offset by (5, 5, 5), K lands near (8.54, 7,
  // 5.71).
  k.SetParent(nullptr, true);
  k.SetParent(&p, false);
  ExpectNear(k.transform().localPosition(), {1, 2, 3});
  EXPECT_FALSE(math::Distance(k.transform().position(), {1, 2, 3}) < 1e-6);
}

TEST(Transforms, EulerReadBackLookAtAndRotate) {
  TestWorld w;
  w.Build([](Scene&) {});
  Transform& t = w.scene().CreateObject("T").transform();
  // Angles read back in the range from 0 up to 360, whatever was written: -10 becomes 350, 370
  // becomes 10 and -90 becomes 270.
  t.SetEulerAngles({-10, 370, -90});
  ExpectNear(t.eulerAngles(), {350, 10, 270}, 1e-9);

  t.SetEulerAngles({0, 0, 0});
  // The target lies straight behind the object, so this is a half turn.
  t.LookAt(Vec3(0, 0, -5));
  ExpectNear(t.forward(), {0, 0, -1});
  t.LookAt(t.position());  // nothing to look at: keeps the rotation
  ExpectNear(t.forward(), {0, 0, -1});

  t.SetEulerAngles({0, 0, 0});
  // The object has no rotation yet, so its own up axis and the world's are the same and the result
  // does not depend on which space is the default.
  t.Rotate(kVecUp, 90);
  ExpectNear(t.forward(), {1, 0, 0});
  // Space matters here. Forward is +x at this point, so a turn about the world's right axis would
  // leave it unchanged, while a turn about the object's own right axis tips it straight down.
  t.Rotate(kVecRight, 90, Space::Self);  // pitch about its own right (now world -z)
  ExpectNear(t.forward(), {0, -1, 0});
  t.SetEulerAngles({0, 0, 0});
  t.SetPosition({1, 0, 0});
  // The position orbits the given point as well: a yaw of 90 that takes +z to +x also takes +x to
  // -z, so (1, 0, 0) ends at (0, 0, -1).
  t.RotateAround({0, 0, 0}, kVecUp, 90);
  ExpectNear(t.position(), {0, 0, -1});
}

TEST(Hierarchy, ChildrenOrderPathsAndSiblingIndex) {
  TestWorld w;
  w.Build([](Scene&) {});
  Scene& s = w.scene();
  GameObject& root = s.CreateObject("Canvas");
  GameObject& dialog = s.CreateObject("Dialog", &root);
  GameObject& yes = s.CreateObject("Yes", &dialog);
  // Siblings are indexed in creation order: Yes is 0, No is 1 and Maybe is 2.
  s.CreateObject("No", &dialog);
  s.CreateObject("Maybe", &dialog);

  EXPECT_EQ(yes.Path(), "Canvas/Dialog/Yes");
  // A path given to an object starts at its children and leaves out its own name, whereas the
  // scene's Find below takes the path from the root object down.
  EXPECT_EQ(root.FindChild("Dialog/No")->name(), "No");
  EXPECT_EQ(root.FindChild("Dialog/Nope"), nullptr);
  EXPECT_EQ(s.Find("Canvas/Dialog/Maybe")->GetSiblingIndex(), 2);
  EXPECT_EQ(root.transform().Find("Dialog")->childCount(), 3);

  yes.SetSiblingIndex(5);  // clamped to the last place
  EXPECT_EQ(dialog.GetChild(2)->name(), "Yes");
  yes.SetAsFirstSibling();
  EXPECT_EQ(dialog.GetChild(0)->name(), "Yes");
  // With three children the valid indices are 0 to 2. An index past either end gives null instead
  // of being clamped, unlike SetSiblingIndex above.
  EXPECT_EQ(dialog.GetChild(3), nullptr);
  EXPECT_EQ(dialog.GetChild(-1), nullptr);
  EXPECT_TRUE(w.HasLog("has no child 3", LogLevel::Warn));

  // Yes is a grandchild of Canvas, so the check has to look further than direct children. The
  // refusal leaves the old parent, here none, in place.
  root.SetParent(&yes);  // a cycle is refused
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_TRUE(w.HasLog("own descendant", LogLevel::Warn));
  // The value 40 is not accepted: the layer stays at 0 and is not clamped to some highest layer.
  dialog.SetLayer(40);
  EXPECT_EQ(dialog.layer(), 0);
}

TEST(Hierarchy, ActiveInHierarchyFollowsAncestors) {
  TestWorld w;
  w.Build([](Scene&) {});
  GameObject& a = w.scene().CreateObject("A");
  GameObject& b = w.scene().CreateObject("B", &a);
  GameObject& c = w.scene().CreateObject("C", &b);
  a.SetActive(false);
  // Each object keeps its own flag, which hiding an ancestor does not touch. Whether it is active
  // in the hierarchy depends on that flag and on those of all its ancestors.
  EXPECT_TRUE(c.activeSelf());
  EXPECT_FALSE(c.activeInHierarchy());
  // Leaving the hidden branch makes C active at once, with no frame in between, because its own
  // flag was still set.
  c.SetParent(nullptr);
  EXPECT_TRUE(c.activeInHierarchy());
  a.SetActive(true);
  EXPECT_TRUE(b.activeInHierarchy());
}

// Describe registers fields and operations under string names. SendMessage and CallOp reach Hit
// and Reset through those names, so a method left out of Describe could not be called that way.
class Marker : public Behaviour {
  LW_BEHAVIOUR(Marker)
 public:
  int id = 0;
  int health = 100;
  void Hit(int d) { health -= d; }
  void Reset() { health = 100; }
  static void Describe(ClassBuilder<Marker>& c) {
    c.Field("id", &Marker::id).Field("health", &Marker::health);
    c.Op("Hit", &Marker::Hit).Op("Reset", &Marker::Reset);
  }
};
// Shares the operation name Hit with Marker but takes a float, so one message has to be converted
// separately for each receiver.
class OtherMarker : public Behaviour {
  LW_BEHAVIOUR(OtherMarker)
 public:
  float taken = 0;
  void Hit(float d) { taken += d; }
  static void Describe(ClassBuilder<OtherMarker>& c) { c.Op("Hit", &OtherMarker::Hit); }
};

TEST(Components, FoundOnTheObjectInChildrenDepthFirstAndInParents) {
  TestWorld w;
  GameObject *root = nullptr, *leaf = nullptr;
  w.Build([&](Scene& s) {
    // The tree is Root with children A and B, A1 below A, and Leaf below A1. Marker 2 sits deeper
    // than marker 3 but in the earlier branch, which tells depth-first from breadth-first search.
    root = &s.CreateObject("Root");
    GameObject& a = s.CreateObject("A", root);
    GameObject& a1 = s.CreateObject("A1", &a);
    GameObject& b = s.CreateObject("B", root);
    a1.AddComponent<Marker>().id = 2;
    b.AddComponent<Marker>().id = 3;
    a.AddComponent<OtherMarker>();
    leaf = &s.CreateObject("Leaf", &a1);
  });
  EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 2);  // depth first: A1 before B
  auto all = root->GetComponentsInChildren<Marker>();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]->id, 3);
  // Leaf has neither component, so the search climbs: Marker is one level up on A1, OtherMarker
  // two levels up on A.
  EXPECT_EQ(leaf->GetComponentInParent<Marker>()->id, 2);
  EXPECT_NE(leaf->GetComponentInParent<OtherMarker>(), nullptr);

  // Hiding A also hides A1, so marker 2 drops out of the default search and B's marker 3 becomes
  // the first hit. Passing true brings inactive objects back in.
  root->FindChild("A")->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Marker>()->id, 3);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(true)->id, 2);
  EXPECT_EQ(w.engine().FindObjectOfType<OtherMarker>(), nullptr);
  EXPECT_NE(w.engine().FindObjectOfType<OtherMarker>(true), nullptr);
  // No code here adds a Transform; the object comes with one, and it is found like any other
  // component.
  EXPECT_NE(root->GetComponent<Transform>(), nullptr);
}

TEST(Components, AddedAndRemovedAtRunTime) {
  Recorder rec;
  TestWorld w;
  GameObject* o = nullptr;
  w.Build([&](Scene& s) { o = &s.CreateObject("O"); });
  auto& p = o->AddComponent<Probe>();
  p.rec = &rec;  // set after the creation call: record from here on
  // Keeps per-frame calls out of the record, so the exact event list at the end does not depend on
  // how many frames were run.
  p.recordFrames = false;
  EXPECT_TRUE(p.isActiveAndEnabled());
  Ref<Probe> ref = &p;
  w.step(1);
  w.engine().Destroy(&p);
  EXPECT_EQ(o->GetComponent<Probe>(), &p);  // readable until the end of the frame
  // The transform cannot be destroyed separately from its object: the request is logged and
  // dropped, and O lives on.
  w.engine().Destroy(&o->transform());
  EXPECT_TRUE(w.HasLog("cannot be removed", LogLevel::Warn));
  w.step(1);
  EXPECT_FALSE(ref);
  EXPECT_EQ(o->GetComponent<Probe>(), nullptr);
  // OnStart comes in the first step and not inside AddComponent, which is why it is recorded even
  // though rec was set after that call. On removal OnDisable precedes OnDestroy.
  EXPECT_THAT(rec.events, ElementsAre("O.OnStart", "O.OnAppPause(false)", "O.OnDisable", "O.OnDestroy"));
}

TEST(Handles, CopyMoveConvertAndReadNullAfterDeath) {
  TestWorld w;
  Marker* m = nullptr;
  w.Build([&](Scene& s) { m = &s.CreateObject("M").AddComponent<Marker>(); });
  Ref<Marker> a = m;
  Ref<Marker> b = a;
  // Moving empties the source handle, so b reads null below while c holds the marker.
  Ref<Marker> c = std::move(b);
  Ref<Behaviour> base = a;
  Ref<Component> comp = base;
  EXPECT_FALSE(b);
  EXPECT_EQ(c.get(), m);
  EXPECT_EQ(base.get(), m);
  // Casting down to a derived type is checked at run time: the real type gives the same object,
  // and an unrelated one gives a null handle instead of a bad pointer.
  EXPECT_EQ(base.Cast<Marker>().get(), m);
  EXPECT_FALSE(base.Cast<OtherMarker>());
  EXPECT_TRUE(a == c);
  w.engine().Destroy(&m->gameObject());
  w.step(1);
  // Every surviving handle reads null, including those converted to a base type. The raw pointer m
  // has no such protection, so it is not touched after the step.
  for (bool alive : {bool(a), bool(c), bool(base), bool(comp)}) EXPECT_FALSE(alive);
  a = c;  // assigning dead handles is fine
  EXPECT_FALSE(a);
}

TEST(Messages, ReachEveryBehaviourThatRegisteredTheOperation) {
  TestWorld w;
  GameObject* o = nullptr;
  w.Build([&](Scene& s) {
    o = &s.CreateObject("Target");
    o->AddComponent<Marker>();
    o->AddComponent<OtherMarker>();
    o->AddComponent<Probe>();
  });
  o->SendMessage("Hit", 10);  // the int reaches the float operation too
  EXPECT_EQ(o->GetComponent<Marker>()->health, 90);
  EXPECT_FLOAT_EQ(o->GetComponent<OtherMarker>()->taken, 10.f);
  o->SendMessage("NoSuchOperation");  // ignored
  // Text converts to neither int nor float, so no operation runs and the mismatch is logged.
  o->SendMessage("Hit", std::string("lots"));
  EXPECT_TRUE(w.HasLog("does not take the argument \"lots\"", LogLevel::Warn));
  o->SendMessage("Reset");
  EXPECT_EQ(o->GetComponent<Marker>()->health, 100);
  o->SetActive(false);
  o->SendMessage("Hit", 5);  // inactive objects get nothing
  EXPECT_EQ(o->GetComponent<Marker>()->health, 100);
  // CallOp addresses one behaviour directly and still works while the object is inactive. Its
  // result tells whether the operation was found, so the unregistered Heal gives false.
  EXPECT_TRUE(o->GetComponent<Marker>()->CallOp("Hit", 1));
  EXPECT_FALSE(o->GetComponent<Marker>()->CallOp("Heal", 1));
}

TEST(Finds, ByTagMainCameraAndType) {
  TestWorld w;
  w.Build([](Scene& s) {
    // The hidden camera is created first and carries the same tag, so a lookup that did not skip
    // inactive objects would return it instead of Cam.
    GameObject& off = s.CreateObject("OffCam");
    off.SetTag("MainCamera");
    off.SetActive(false);
    s.CreateObject("Cam").SetTag("MainCamera");
    s.CreateObject("E1").SetTag("Enemy");
    // E2 is a child of E1, so a count of 2 needs a search below the root objects.
    s.CreateObject("E2", s.Find("E1")).SetTag("Enemy");
  });
  ASSERT_NE(w.engine().mainCameraObject(), nullptr);
  EXPECT_EQ(w.engine().mainCameraObject()->name(), "Cam");
  EXPECT_EQ(w.engine().FindAllWithTag("Enemy").size(), 2u);
  EXPECT_EQ(w.engine().FindWithTag("Nobody"), nullptr);
}

class Keeper : public Behaviour {
  LW_BEHAVIOUR(Keeper)
 public:
  int ticks = 0;
  // Never ends by itself. It counts before it waits, so the first tick falls inside StartRoutine.
  Routine Count() {
    for (;;) {
      ++ticks;
      co_await WaitFrame{};
    }
  }
};

struct HubValues {
  bool flag = false;
  int count = 0;
};

TEST(Scenes, PersistentObjectsAndTheirRoutinesSurviveAReplace) {
  TestWorld w;
  Ref<Keeper> keeper;
  Ref<GameObject> plain;
  w.Build([&](Scene& s) {
    GameObject& k = s.CreateObject("Keeper");
    keeper = &k.AddComponent<Keeper>();
    plain = &s.CreateObject("Plain");
  });
  // Has to come before the second Build, which replaces the scene and destroys what it still owns,
  // as it does with Plain.
  w.engine().MakePersistent(keeper->gameObject());
  keeper->StartRoutine(keeper->Count());
  w.step(2);
  w.Build([](Scene& s) { s.CreateObject("New"); }, "Second", 1);
  w.step(3);
  ASSERT_TRUE(keeper);
  EXPECT_FALSE(plain);
  EXPECT_EQ(keeper->ticks, 6);  // one inside the start call, one a frame for 5 frames
  EXPECT_EQ(w.scene().name(), "Second");
  EXPECT_EQ(w.scene().index(), 1);
  // Persistent objects belong to the engine's app scene and no longer to the loaded one, which is
  // why replacing the latter does not reach them.
  EXPECT_EQ(&keeper->gameObject().scene(), &w.engine().appScene());
}

TEST(Scenes, ClassWideValuesResetWithEveryScene) {
  TestWorld w;
  w.Build([](Scene&) {});
  // Values hands out one shared instance per type and scene, so a write through the reference is
  // seen by the next call. The new scene starts again from the struct's default initialisers.
  w.scene().Values<HubValues>().count = 3;
  EXPECT_EQ(w.scene().Values<HubValues>().count, 3);
  w.Build([](Scene&) {});
  EXPECT_EQ(w.scene().Values<HubValues>().count, 0);
}

// Writes fields as "name=value" text, enough to see the mechanism work.
class TextWriter : public FieldWriter {
 public:
  std::string out;
  void Null() override { out += "null"; }
  void Bool(bool v) override { out += v ? "true" : "false"; }
  void Int(int64_t v) override { out += std::to_string(v); }
  void Number(double v) override { out += std::to_string(v); }
  void String(std::string_view v) override { out += v; }
  // Writes only the whole part of x, so it does not tell vectors apart by y or z.
  void Vector(const Vec3& v) override { out += "(" + std::to_string(int(v.x)) + ")"; }
  void Rotation(const Quat&) override { out += "rot"; }
  void ObjectPath(const GameObject* o) override { out += o ? o->Path() : "none"; }
  // List items get no separator, so the levels 1 and 2 come out as [12].
  void BeginList() override { out += "["; }
  void EndList() override { out += "]"; }
};

class Inspected : public Behaviour {
  LW_BEHAVIOUR(Inspected)
 public:
  float speed = 2.5f;
  std::vector<int> levels{1, 2};
  Ref<GameObject> target;
  std::string label = "hi";
  static void Describe(ClassBuilder<Inspected>& c) {
    // Fields are listed in registration order, which the exact text in the test relies on.
    c.Field("speed", &Inspected::speed).Field("levels", &Inspected::levels);
    c.Field("target", &Inspected::target).Field("label", &Inspected::label);
  }
};

TEST(Fields, BehavioursExposeTheirFieldsByName) {
  TestWorld w;
  Inspected* in = nullptr;
  w.Build([&](Scene& s) {
    in = &s.CreateObject("I").AddComponent<Inspected>();
    in->target = &s.CreateObject("T", s.Find("I"));
  });
  TextWriter tw;
  for (const auto& f : in->classInfo().fields) {
    tw.out += f.name + "=";
    // The field reads its value from the given behaviour and picks the writer call that fits its
    // type, so this loop needs no knowledge of Inspected.
    f.write(*in, tw);
    tw.out += ";";
  }
  EXPECT_EQ(tw.out, "speed=2.500000;levels=[12];target=I/T;label=hi;");
  EXPECT_EQ(in->classInfo().name, "Inspected");
  EXPECT_EQ(in->classInfo().phases, 0u);  // overrides no listed phase: never called per frame
}

}  // namespace
}  // namespace lw::test
