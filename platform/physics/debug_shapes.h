#pragma once
// The physics' feed of the debug-draw sink: every enabled collider of the active scene as a wire
// shape (static grey-green, under a dynamic body orange, under a kinematic one blue, triggers
// cyan; meshes by their bounds), the last step's contact points with their normals, and every
// wheel collider's ray down its suspension, its wheel at the pose the suspension gives and the
// point where it touches the ground.

namespace lw {

class DebugDraw;
class Engine;

void DrawPhysicsDebug(Engine& engine, DebugDraw& draw, bool colliders, bool contacts, bool wheels);

}  // namespace lw
