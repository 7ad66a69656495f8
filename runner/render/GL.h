// OpenGL for the rendering back end: the GL 2.1 and framebuffer-object entry points (linked
// directly; the system GL library exports them) and the error reports every GL step uses.
// Include only from .cpp files: the GL headers are large.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// GL object names that do not exist are held as all ones.
constexpr GLuint kNoGLName = 0xFFFFFFFFu;

// Prints "OpenGL Error Check: <label>: 0x<code>\n" for a pending GL error; true when there was one.
bool GLErrorCheck(const char* label);
// Prints "OpenGL Error: <label>  -  0x<code>\n" for a pending GL error.
void GLError(const char* label);

// Depth and stencil clears owed to framebuffers (RenderTarget.h) and their payment: the owed
// clear of the bound framebuffer, done when the depth or stencil test is on.
extern int g_OwedDepthStencilClears;
void PayOwedDepthStencilClear();

// Every glDrawArrays of the back end goes through here, so draw calls can be counted and owed
// clears paid before a draw that could see them.
extern uint64_t g_GLDrawCalls;
inline void GL_DrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++g_GLDrawCalls;
  if (g_OwedDepthStencilClears != 0) PayOwedDepthStencilClear();
  glDrawArrays(mode, first, count);
}
