#pragma once
// Greybox figures and props made of primitives, shared by the scenes.

#include "platform/render/camera.h"
#include "platform/scene/engine.h"

namespace lw::content {

struct FigureLook {
  Color shirt = Color::Rgb(200, 60, 50);
  Color trousers = Color::Rgb(40, 44, 60);
  Color skin = Color::Rgb(224, 172, 130);
  Color hair = Color::Rgb(40, 30, 24);
};

// A standing figure about 1.8 units tall with its feet at the object's origin, facing +z.
// Its limbs are separate objects ("Hips", "Spine", "Head", "ArmL", "ArmR", "LegL", "LegR")
// so an animation pose can turn them; the paths below find them from the figure's root.
inline constexpr const char* kFigureSpine = "Hips/Spine";
inline constexpr const char* kFigureRightArm = "Hips/Spine/ArmR";
GameObject& MakeFigure(Scene& s, const char* name, const FigureLook& look, GameObject* parent = nullptr);

// A primitive shape with a colour, placed under a parent.
GameObject& MakeShape(Scene& s, const char* name, PrimitiveMesh mesh, const Vec3& position, const Vec3& scale,
                      Color color, GameObject* parent = nullptr);

}  // namespace lw::content
