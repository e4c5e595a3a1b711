#pragma once
// Weak handles to engine objects.
//
// Every engine object (game object or component) owns a small anchor. A Ref points at the
// anchor, not at the object, so it can never dangle: when the object dies the anchor's
// target is cleared and every Ref to it reads null from then on. The anchor itself lives
// until both the object and the last Ref are gone. This also holds for static shared
// instances that outlive an engine (tests make and drop many engines in one process).
//
// Everything runs on the one game thread, so the counts are plain integers.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lw {

class Object;
class Engine;

namespace detail {
struct Anchor {
  Object* target = nullptr;
  uint32_t refs = 0;
  bool objectAlive = true;  // the object still exists and owns its share of the anchor
};
}  // namespace detail

// Base of everything a Ref can point at.
class Object {
 public:
  Object() : anchor_(new detail::Anchor{this, 0, true}) {}
  virtual ~Object() {
    anchor_->target = nullptr;
    anchor_->objectAlive = false;
    if (anchor_->refs == 0) delete anchor_;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  detail::Anchor* anchor() const { return anchor_; }
  // False once handles to this object read null (it is being freed).
  bool handlesValid() const { return anchor_->target != nullptr; }

 protected:
  friend class Engine;
  // From now on every Ref to this object reads null; the object itself stays usable.
  void InvalidateHandles() { anchor_->target = nullptr; }

 private:
  detail::Anchor* anchor_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Attach(p ? p->anchor() : nullptr); }
  Ref(T& p) { Attach(p.anchor()); }
  Ref(const Ref& o) { Attach(o.a_); }
  Ref(Ref&& o) noexcept : a_(o.a_) { o.a_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) {
    // Only the anchor is shared; U* -> T* needs no adjustment because get() casts from Object*.
    Attach(o.anchorPtr());
  }
  ~Ref() { Detach(); }

  Ref& operator=(const Ref& o) {
    if (o.a_ != a_) {
      detail::Anchor* keep = o.a_;
      if (keep) ++keep->refs;
      Detach();
      a_ = keep;
    }
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Detach();
      a_ = o.a_;
      o.a_ = nullptr;
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    Detach();
    return *this;
  }
  Ref& operator=(T* p) { return *this = Ref(p); }

  T* get() const { return a_ && a_->target ? static_cast<T*>(a_->target) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  // A typed view of the same target when it is of type U.
  template <class U>
  Ref<U> Cast() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  detail::Anchor* anchorPtr() const { return a_; }

 private:
  void Attach(detail::Anchor* a) {
    a_ = a;
    if (a_) ++a_->refs;
  }
  void Detach() {
    if (!a_) return;
    if (--a_->refs == 0 && !a_->objectAlive) delete a_;
    a_ = nullptr;
  }

  detail::Anchor* a_ = nullptr;
};

}  // namespace lw
