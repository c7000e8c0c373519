#pragma once
// The one place that includes the OpenGL headers. The GL library exports every
// entry point we use (core GL, framebuffer objects under their core names,
// which Mesa offers in the compatibility profile, S3TC enums), so the
// prototypes are linked directly instead of being looked up at run time.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
