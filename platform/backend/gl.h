#pragma once
// OpenGL 3.3 core entry points. The desktop GL library exports every core function on Linux
// (through libglvnd), so the backend calls them directly: GL_GLEXT_PROTOTYPES is set for
// the backend's sources only.

#include <GL/gl.h>
#include <GL/glext.h>
