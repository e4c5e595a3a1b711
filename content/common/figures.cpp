/*
 * Builds greybox people from unscaled joint objects with scaled primitive shapes hung on them.
 * MakeShape makes each visible piece, and MakeFigure nests the joints as root, hips, then legs and
 * spine, then head and arms, so turning a joint carries everything below it. Joint names and
 * nesting must agree with the path constants in the header.
 */
#include "content/common/figures.h"

namespace lw::content {

GameObject& MakeShape(Scene& s, const char* name, PrimitiveMesh mesh, const Vec3& position, const Vec3& scale,
                      Color color, GameObject* parent) {
  GameObject& o = s.CreateObject(name, parent);
  o.transform().SetLocalPosition(position);
  o.transform().SetLocalScale(scale);
  MeshRenderer& r = o.AddComponent<MeshRenderer>();
  r.mesh = mesh;
  r.material.color = color;
  return o;
}

// Sizes go on the leaf shapes and not on the joints, because a scaled joint would stretch its
// children. The heights add up from the root: a shoe's centre is at 0.95 - 0.05 - 0.87 = 0.03.
GameObject& MakeFigure(Scene& s, const char* name, const FigureLook& look, GameObject* parent) {
  GameObject& root = s.CreateObject(name, parent);
  GameObject& hips = s.CreateObject("Hips", &root);
  hips.transform().SetLocalPosition({0, 0.95, 0});
  MakeShape(s, "Pelvis", PrimitiveMesh::Box, {0, 0, 0}, {0.36, 0.2, 0.22}, look.trousers, &hips);
  for (int side = -1; side <= 1; side += 2) {
    GameObject& leg = s.CreateObject(side < 0 ? "LegL" : "LegR", &hips);
    leg.transform().SetLocalPosition({0.1 * side, -0.05, 0});
    // The capsule is centred below its joint, so turning the leg swings it from the hip.
    MakeShape(s, "Thigh", PrimitiveMesh::Capsule, {0, -0.42, 0}, {0.16, 0.42, 0.16}, look.trousers, &leg);
    MakeShape(s, "Shoe", PrimitiveMesh::Box, {0, -0.87, 0.05}, {0.14, 0.08, 0.26}, Color::Rgb(24, 24, 26), &leg);
  }
  GameObject& spine = s.CreateObject("Spine", &hips);
  spine.transform().SetLocalPosition({0, 0.1, 0});
  MakeShape(s, "Torso", PrimitiveMesh::Box, {0, 0.28, 0}, {0.44, 0.56, 0.26}, look.shirt, &spine);
  GameObject& head = s.CreateObject("Head", &spine);
  head.transform().SetLocalPosition({0, 0.66, 0});
  MakeShape(s, "Face", PrimitiveMesh::Sphere, {0, 0.1, 0}, {0.24, 0.27, 0.25}, look.skin, &head);
  MakeShape(s, "Hair", PrimitiveMesh::Sphere, {0, 0.17, -0.02}, {0.25, 0.18, 0.25}, look.hair, &head);
  for (int side = -1; side <= 1; side += 2) {
    GameObject& arm = s.CreateObject(side < 0 ? "ArmL" : "ArmR", &spine);
    arm.transform().SetLocalPosition({0.28 * side, 0.52, 0});
    MakeShape(s, "Sleeve", PrimitiveMesh::Capsule, {0, -0.18, 0}, {0.13, 0.2, 0.13}, look.shirt, &arm);
    MakeShape(s, "Hand", PrimitiveMesh::Capsule, {0, -0.5, 0}, {0.1, 0.16, 0.1}, look.skin, &arm);
  }
  return root;
}

}  // namespace lw::content
