#pragma once
// Per-class metadata of behaviours: which phases a class overrides (so the frame loop only
// calls those), its operations by name (scheduled calls, messages, scene button bindings)
// and its inspectable fields (the headless dump and the developer overlay).
//
// A behaviour declares it with one macro and, optionally, a static Describe:
//
//   class AdBreak : public lw::Behaviour {
//     LW_BEHAVIOUR(AdBreak)
//    public:
//     float delay = 63;
//     void ShowAd();
//     static void Describe(lw::ClassBuilder<AdBreak>& c) {
//       c.Field("delay", &AdBreak::delay);
//       c.Op("ShowAd", &AdBreak::ShowAd);
//     }
//   };

#include "platform/core/math.h"
#include "platform/core/ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace lw {

class Behaviour;
class GameObject;
struct Prefab;

// The one argument an operation called by name may take.
using MsgArg = std::variant<std::monostate, int, float, bool, std::string>;
std::string MsgArgText(const MsgArg& arg);

enum class ArgKind { None, Int, Float, Bool, String };

// Phases a behaviour may override; the frame loop keeps one list per listed phase.
enum Phase : uint32_t {
  kPhasePhysicsStep = 1u << 0,
  kPhaseFrame = 1u << 1,
  kPhaseAfterFrame = 1u << 2,
  kPhaseAppPause = 1u << 3,
  kPhaseLabels = 1u << 4,
};
constexpr int kListedPhaseCount = 5;

// Receives a field's value for the dump or the overlay. Composite values (vectors,
// rotations, lists) are written with the structural calls.
class FieldWriter {
 public:
  virtual ~FieldWriter() = default;
  virtual void Null() = 0;
  virtual void Bool(bool v) = 0;
  virtual void Int(int64_t v) = 0;
  virtual void Number(double v) = 0;
  virtual void String(std::string_view v) = 0;
  virtual void Vector(const Vec3& v) = 0;
  virtual void Rotation(const Quat& q) = 0;   // written as Euler angles
  virtual void ObjectPath(const GameObject* o) = 0;  // null when gone
  virtual void BeginList() = 0;
  virtual void EndList() = 0;
};

struct OpEntry {
  std::string name;
  ArgKind arg = ArgKind::None;
  // Returns false when the argument does not fit the operation.
  std::function<bool(Behaviour&, const MsgArg&)> call;
};

struct FieldEntry {
  std::string name;
  std::function<void(const Behaviour&, FieldWriter&)> write;
};

struct ClassInfo {
  std::string name;
  uint32_t phases = 0;
  std::vector<OpEntry> ops;
  std::vector<FieldEntry> fields;

  const OpEntry* FindOp(std::string_view op) const {
    for (const auto& e : ops)
      if (e.name == op) return &e;
    return nullptr;
  }
};

namespace detail {

const GameObject* ObjectOf(const Object* o);  // a game object, or a component's object
std::string PrefabName(const Prefab& p);

template <class V>
void WriteField(const V& v, FieldWriter& w);

template <class V>
struct IsRef : std::false_type {};
template <class U>
struct IsRef<Ref<U>> : std::true_type {};
template <class V>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

template <class V>
void WriteField(const V& v, FieldWriter& w) {
  if constexpr (std::is_same_v<V, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_enum_v<V>) {
    w.Int(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<V>) {
    w.Int(static_cast<int64_t>(v));
  } else if constexpr (std::is_floating_point_v<V>) {
    w.Number(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    w.String(std::string_view(v));
  } else if constexpr (std::is_same_v<V, Vec3>) {
    w.Vector(v);
  } else if constexpr (std::is_same_v<V, Quat>) {
    w.Rotation(v);
  } else if constexpr (IsRef<V>::value) {
    w.ObjectPath(ObjectOf(v.get()));
  } else if constexpr (std::is_same_v<V, Prefab>) {
    w.String(PrefabName(v));
  } else if constexpr (IsVector<V>::value) {
    w.BeginList();
    for (const auto& e : v) WriteField(e, w);
    w.EndList();
  } else if constexpr (std::is_pointer_v<V>) {
    w.ObjectPath(v ? ObjectOf(v) : nullptr);
  } else {
    static_assert(sizeof(V) == 0, "this field type cannot be inspected; write a Field overload for it");
  }
}

template <class A>
bool ConvertArg(const MsgArg& in, A& out) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, int>) {
    if (auto p = std::get_if<int>(&in)) return out = *p, true;
    if (auto b = std::get_if<bool>(&in)) return out = *b ? 1 : 0, true;
  } else if constexpr (std::is_same_v<D, float>) {
    if (auto p = std::get_if<float>(&in)) return out = *p, true;
    if (auto i = std::get_if<int>(&in)) return out = static_cast<float>(*i), true;
  } else if constexpr (std::is_same_v<D, bool>) {
    if (auto p = std::get_if<bool>(&in)) return out = *p, true;
    if (auto i = std::get_if<int>(&in)) return out = (*i != 0), true;
  } else if constexpr (std::is_same_v<D, std::string>) {
    if (auto p = std::get_if<std::string>(&in)) return out = *p, true;
  }
  return false;
}

template <class A>
constexpr ArgKind KindOf() {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, int>) return ArgKind::Int;
  if constexpr (std::is_same_v<D, float>) return ArgKind::Float;
  if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
  if constexpr (std::is_same_v<D, std::string>) return ArgKind::String;
  return ArgKind::None;
}

}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class V, class C>
  ClassBuilder& Field(const char* name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back({name, [member](const Behaviour& b, FieldWriter& w) {
                              detail::WriteField(static_cast<const T&>(b).*member, w);
                            }});
    return *this;
  }

  template <class R, class C>
  ClassBuilder& Op(const char* name, R (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    info_.ops.push_back({name, ArgKind::None, [fn](Behaviour& b, const MsgArg&) {
                           (static_cast<T&>(b).*fn)();
                           return true;
                         }});
    return *this;
  }

  template <class R, class C, class A>
  ClassBuilder& Op(const char* name, R (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    static_assert(detail::KindOf<A>() != ArgKind::None, "operations take no argument or one int, float, bool or string");
    info_.ops.push_back({name, detail::KindOf<A>(), [fn](Behaviour& b, const MsgArg& arg) {
                           std::decay_t<A> v{};
                           if (!detail::ConvertArg(arg, v)) return false;
                           (static_cast<T&>(b).*fn)(v);
                           return true;
                         }});
    return *this;
  }

  // Copies the fields and operations of a base behaviour class.
  template <class Base>
  ClassBuilder& Inherit() {
    const ClassInfo& b = Base::StaticClass();
    info_.ops.insert(info_.ops.end(), b.ops.begin(), b.ops.end());
    info_.fields.insert(info_.fields.end(), b.fields.begin(), b.fields.end());
    return *this;
  }

 private:
  ClassInfo& info_;
};

namespace detail {
template <class T>
uint32_t PhaseMaskOf();

template <class T>
ClassInfo BuildClassInfo(const char* name) {
  ClassInfo info;
  info.name = name;
  info.phases = PhaseMaskOf<T>();
  ClassBuilder<T> b(info);
  if constexpr (requires { T::Describe(b); }) {
    // Only a Describe of T itself: one inherited from a base would describe the base.
    if constexpr (std::is_same_v<decltype(&T::Describe), void (*)(ClassBuilder<T>&)>) T::Describe(b);
  }
  return info;
}
}  // namespace detail

}  // namespace lw

#define LW_BEHAVIOUR(Class)                                                          \
 public:                                                                             \
  static const ::lw::ClassInfo& StaticClass() {                                      \
    static const ::lw::ClassInfo info = ::lw::detail::BuildClassInfo<Class>(#Class); \
    return info;                                                                     \
  }                                                                                  \
  const ::lw::ClassInfo& classInfo() const override { return StaticClass(); }        \
                                                                                     \
 private:
