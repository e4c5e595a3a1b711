// The procedural poses of the greybox figures (one small function of phase and amount per pose
// id), and how an Animator writes them to its figure's bones, blending crossfades and layers.

#include "platform/animation/animator.h"

#include "platform/animation/animation_internal.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

namespace {

constexpr size_t B(Bone b) {
  return static_cast<size_t>(b);
}

// Angles in degrees about the bone's local axes (x right, y up, z forward): a positive x turn
// tips a bone's top forward, so a hanging limb swings forward with a negative x; a positive z
// turn moves a hanging limb's end towards +x.
void EvaluatePose(PoseId id, double phase, double amount, std::array<Vec3, kBoneCount>& e, Vec3& hips) {
  const double a = math::Clamp01(amount);
  auto swing = [&] { return std::sin(ad::kTwoPi * phase); };
  auto bump = [&] { return std::sin(kPi * math::Clamp01(phase)); };  // 0 -> 1 -> 0 over a play
  switch (id) {
    case PoseId::None:
      return;
    case PoseId::Idle: {
      const double s = swing();
      e[B(Bone::Spine)].x = 1.5 * s;
      e[B(Bone::Head)].x = -1.0 * s;
      e[B(Bone::ArmL)].z = -4 - s;
      e[B(Bone::ArmR)].z = 4 + s;
      return;
    }
    case PoseId::Locomotion: {
      const double s = a > 0 ? swing() : 0.0;
      e[B(Bone::LegL)].x = -35 * a * s;
      e[B(Bone::LegR)].x = 35 * a * s;
      e[B(Bone::ArmL)].x = 30 * a * s;
      e[B(Bone::ArmR)].x = -30 * a * s;
      e[B(Bone::ArmL)].z = -4;
      e[B(Bone::ArmR)].z = 4;
      e[B(Bone::Spine)].x = 10 * a;
      e[B(Bone::Head)].x = -6 * a;
      hips.y = -0.04 * a * std::abs(s);
      return;
    }
    case PoseId::Crouch: {
      const double s = a > 0 ? swing() : 0.0;
      // Low enough that the head clears a ceiling at two thirds of the standing height: the
      // hips drop by most of a leg, the legs fold forward (they are one segment each, so their
      // angle sets how high the hips can be without the feet going through the floor), and the
      // back leans in.
      hips.y = -0.58;
      e[B(Bone::LegL)].x = -68 - 12 * a * s;
      e[B(Bone::LegR)].x = -68 + 12 * a * s;
      e[B(Bone::Spine)].x = 35;
      e[B(Bone::Head)].x = -25;
      e[B(Bone::ArmL)].x = -20;
      e[B(Bone::ArmR)].x = -20;
      return;
    }
    case PoseId::Airborne:
      e[B(Bone::LegL)].x = -40;
      e[B(Bone::LegR)].x = 15;
      e[B(Bone::ArmL)].z = -45;
      e[B(Bone::ArmR)].z = 45;
      e[B(Bone::Spine)].x = 5;
      return;
    case PoseId::Aim:
      e[B(Bone::ArmR)].x = -90;
      e[B(Bone::ArmR)].z = -5;
      e[B(Bone::ArmL)].x = -80;
      e[B(Bone::ArmL)].z = 25;
      return;
    case PoseId::Punch: {
      const double once = bump();
      e[B(Bone::ArmR)].x = -90 * once;
      e[B(Bone::ArmL)].x = -50;
      e[B(Bone::ArmL)].z = 20;
      e[B(Bone::Spine)].y = -20 * once;
      return;
    }
    case PoseId::Kick: {
      const double once = bump();
      e[B(Bone::LegR)].x = -85 * once;
      e[B(Bone::ArmL)].z = -30;
      e[B(Bone::ArmR)].z = 30;
      e[B(Bone::Spine)].x = -10 * once;
      return;
    }
    case PoseId::Sit:
      e[B(Bone::LegL)].x = -90;
      e[B(Bone::LegR)].x = -90;
      e[B(Bone::ArmL)].x = -60;
      e[B(Bone::ArmL)].z = 15;
      e[B(Bone::ArmR)].x = -60;
      e[B(Bone::ArmR)].z = -15;
      return;
    case PoseId::Hit: {
      const double once = bump();
      e[B(Bone::Spine)].x = -20 * once;
      e[B(Bone::Head)].x = -15 * once;
      e[B(Bone::ArmL)].z = -20 * once;
      e[B(Bone::ArmR)].z = 20 * once;
      return;
    }
    case PoseId::Death: {
      const double f = math::SmoothStep(0, 1, phase);
      e[B(Bone::Hips)].x = -85 * f;  // onto its back
      hips.y = -0.8 * f;
      e[B(Bone::ArmL)].z = -70 * f;
      e[B(Bone::ArmR)].z = 70 * f;
      e[B(Bone::Head)].x = 10 * f;
      return;
    }
    case PoseId::Roll: {
      // A ball about the lowered hips that turns once: tucked most in the middle of the turn,
      // so the figure leaves and lands on its feet.
      const double tuck = bump();
      // A whole turn is no turn: at the end of the play the hips read 0 again, so a fade back
      // to another pose does not spin them back round.
      e[B(Bone::Hips)].x = std::fmod(360 * math::SmoothStep(0, 1, phase), 360.0);
      hips.y = -0.5 * tuck;
      e[B(Bone::LegL)].x = -115 * tuck;
      e[B(Bone::LegR)].x = -105 * tuck;
      e[B(Bone::Spine)].x = 55 * tuck;
      e[B(Bone::Head)].x = 30 * tuck;
      e[B(Bone::ArmL)].x = -70 * tuck;
      e[B(Bone::ArmR)].x = -70 * tuck;
      return;
    }
  }
}

// math::Euler (Ry * Rx * Rz) multiplied out, from half-angle sines and cosines, skipping the
// trigonometry of zero angles: most bones turn about one axis. A pose turns a few bones of
// every figure every frame, so this is the hot path of the whole step.
Quat EulerFast(const Vec3& deg) {
  auto half = [](double d, double& c, double& s) {
    if (d == 0) {
      c = 1, s = 0;
    } else {
      const double h = d * kDeg2Rad * 0.5;
      c = std::cos(h), s = std::sin(h);
    }
  };
  double cx, sx, cy, sy, cz, sz;
  half(deg.x, cx, sx);
  half(deg.y, cy, sy);
  half(deg.z, cz, sz);
  const double aw = cy * cx, ax = cy * sx, ay = sy * cx, az = -sy * sx;  // Ry * Rx
  return Quat(aw * cz - az * sz, ax * cz + ay * sz, ay * cz - ax * sz, az * cz + aw * sz);
}

GameObject* FindDescendant(const GameObject& o, std::string_view name) {
  for (const auto& c : o.children()) {
    if (c->name() == name) return c.get();
    if (GameObject* g = FindDescendant(*c, name)) return g;
  }
  return nullptr;
}

}  // namespace

const char* BoneName(Bone b) {
  switch (b) {
    case Bone::Hips:
      return "Hips";
    case Bone::Spine:
      return "Spine";
    case Bone::Head:
      return "Head";
    case Bone::ArmL:
      return "ArmL";
    case Bone::ArmR:
      return "ArmR";
    case Bone::LegL:
      return "LegL";
    case Bone::LegR:
      return "LegR";
  }
  return "?";
}

// ---- the Animator writing the pose ----

void Animator::RebindBones() {
  bonesBound_ = true;
  hasAnyBone_ = false;
  for (int i = 0; i < kBoneCount; ++i) {
    BoneRef& b = bones_[static_cast<size_t>(i)];
    b = BoneRef{};
    GameObject* o = FindDescendant(gameObject(), BoneName(static_cast<Bone>(i)));
    if (!o) continue;
    b.transform = &o->transform();
    b.restRotation = o->transform().localRotation();
    b.restIsIdentity = b.restRotation == kQuatIdentity;
    b.restPosition = o->transform().localPosition();
    hasAnyBone_ = true;
  }
}

bool Animator::StatePose(int li, const StateRun& run, PoseBuffer& out) const {
  const ad::CState& s = compiled_->layers[static_cast<size_t>(li)].states[static_cast<size_t>(run.state)];
  if (s.def.pose == PoseId::None) return false;
  const double phase = s.def.loop ? ad::Frac(run.time) : math::Clamp01(run.time);
  out = PoseBuffer{};
  EvaluatePose(s.def.pose, phase, run.amountValid ? run.amount : MixOf(s).amount, out.euler, out.hips);
  return true;
}

bool Animator::LayerPose(int li, PoseBuffer& out) const {
  const LayerRun& L = layers_[static_cast<size_t>(li)];
  out = PoseBuffer{};
  if (L.cur.state < 0) return false;
  const bool a = StatePose(li, L.cur, out);
  if (L.next.state < 0) return a;
  PoseBuffer b;
  const bool hasB = StatePose(li, L.next, b);
  if (!a && !hasB) return false;
  const double w = L.fadeDuration > 0 ? std::min(1.0, L.fadeElapsed / L.fadeDuration) : 1.0;
  for (int i = 0; i < kBoneCount; ++i)
    out.euler[static_cast<size_t>(i)] +=
        (b.euler[static_cast<size_t>(i)] - out.euler[static_cast<size_t>(i)]) * w;
  out.hips += (b.hips - out.hips) * w;
  return true;
}

void Animator::ApplyPose() {
  if (layers_.empty() || (bonesBound_ && !hasAnyBone_)) return;
  PoseBuffer pose;
  if (!LayerPose(0, pose)) return;  // the base layer poses nothing: the bones are left alone
  if (!bonesBound_) RebindBones();
  if (!hasAnyBone_) return;
  for (size_t li = 1; li < layers_.size(); ++li) {
    const double w = layers_[li].weight;
    if (w <= 0) continue;
    PoseBuffer upper;
    if (!LayerPose(static_cast<int>(li), upper)) continue;
    const uint32_t mask = compiled_->layers[li].boneMask;
    for (int i = 0; i < kBoneCount; ++i)
      if (mask & (1u << i))
        pose.euler[static_cast<size_t>(i)] +=
            (upper.euler[static_cast<size_t>(i)] - pose.euler[static_cast<size_t>(i)]) * w;
    if (mask & BoneBit(Bone::Hips)) pose.hips += (upper.hips - pose.hips) * w;
  }
  for (int i = 0; i < kBoneCount; ++i) {
    BoneRef& b = bones_[static_cast<size_t>(i)];
    Transform* t = b.transform.get();
    if (!t) continue;
    const Vec3& e = pose.euler[static_cast<size_t>(i)];
    const bool isHips = i == static_cast<int>(Bone::Hips);
    // Written again whenever someone else turned the bone since (the games bend the spine in
    // OnAfterFrame); left alone while the pose holds still.
    if (!b.written || e != b.euler || t->localRotation() != b.wrote) {
      const Quat q = EulerFast(e);
      t->SetLocalRotation(b.restIsIdentity ? q : b.restRotation * q);
      b.wrote = t->localRotation();
      b.euler = e;
    }
    if (isHips) {
      const Vec3 p = b.restPosition + pose.hips;
      if (!b.written || t->localPosition() != p) t->SetLocalPosition(p);
    }
    b.written = true;
  }
}

}  // namespace lw
