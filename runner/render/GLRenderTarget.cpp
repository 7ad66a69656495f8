// The platform view's off-screen framebuffer; see GLRenderTarget.h.
#include "render/GLRenderTarget.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "render/GL.h"
#include "render/ImageWriters.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"

// create() runs at once; its result is only kept in m_bOk, so callers check isOk().
GLRenderTarget::GLRenderTarget(double width, double height) : m_width(width), m_height(height) { create(); }

GLRenderTarget::~GLRenderTarget() {
  // Only names that create() generated are nonzero and deleted. The owed clear recorded for this
  // framebuffer is dropped before its name is deleted.
  if (m_renderBuffer != 0) {
    ForgetDepthStencilClear(m_renderBuffer);
    glDeleteFramebuffers(1, &m_renderBuffer);
  }
  if (m_depthTextureName != 0) glDeleteRenderbuffers(1, &m_depthTextureName);
  if (m_textureName != 0) glDeleteTextures(1, &m_textureName);
  m_bOk = false;
}

bool GLRenderTarget::create() {
  // Sizes are truncated, so 640.7 x 480.2 becomes 640 x 480.
  const GLsizei w = static_cast<GLsizei>(m_width), h = static_cast<GLsizei>(m_height);
  // A size change can arrive while a surface is the drawing target: that binding is kept.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

  glGenTextures(1, &m_textureName);
  glBindTexture(GL_TEXTURE_2D, m_textureName);
  // The texture binding changed behind the texture tracking, so it is marked dirty.
  SetLastTextureDirty();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  AllocateRenderTargetStorage(w, h);

  glGenRenderbuffers(1, &m_depthTextureName);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthTextureName);
  // One combined depth-stencil store, attached at the single depth-stencil point below.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);

  glGenFramebuffers(1, &m_renderBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_renderBuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textureName, 0);
  // This first status, with only colour attached, is just printed; m_bOk comes from the second
  // check.
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    std::printf("Frame buffer error prior to depth generation 0x%04x (%d)\n", status, static_cast<int>(status));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthTextureName);
  status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  m_bOk = status == GL_FRAMEBUFFER_COMPLETE;
  if (!m_bOk) std::printf("Ooops frame buffer Kaput 0x%04x (%d)\n", status, static_cast<int>(status));
  // The framebuffer bound before is bound again, so a surface being drawn keeps its target.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return m_bOk;
}

void GLRenderTarget::unbindRenderTarget() {
  if (m_bOk) bindFBO(0, -1, -1);
}

void GLRenderTarget::bindTexture() {
  if (!m_bOk) return;
  glBindTexture(GL_TEXTURE_2D, m_textureName);
  SetLastTextureDirty();
}

void GLRenderTarget::unbindTexture() {
  if (!m_bOk) return;
  glBindTexture(GL_TEXTURE_2D, 0);
  SetLastTextureDirty();
}

bool GLRenderTarget::saveToPNGNamed(const char* path) {
  // This does nothing, so the pixels come from whatever read framebuffer is current.
  bindRenderTarget();
  const int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
  bool written = false;
  if (w > 0 && h > 0) {
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> read(rowBytes * static_cast<size_t>(h)), rows(read.size());
    // With alignment 1, each row is exactly w * 4 bytes with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    // GL reads the bottom row first; the picture starts with the top one.
    for (int i = 0; i < h; ++i)
      memcpy(&rows[static_cast<size_t>(i) * rowBytes], &read[static_cast<size_t>(h - 1 - i) * rowBytes], rowBytes);
    written = WritePNG32AtPath(path, rows.data(), w, h);
  }
  // This runs even when nothing was read because a side was zero.
  unbindRenderTarget();
  return written;
}
