// An off-screen framebuffer of a given size: a colour texture and a combined depth-stencil
// renderbuffer. The platform view keeps one of the render size as its primary render target, made
// when first asked for after a size change; frames are still drawn straight into the window
// (binding the target does nothing). Main thread, with the view's context current.
#pragma once

#include <cstdint>

class GLRenderTarget {
 public:
  // Creates the GL objects at once (sizes truncated to whole pixels).
  GLRenderTarget(double width, double height);
  ~GLRenderTarget();
  GLRenderTarget(const GLRenderTarget&) = delete;
  GLRenderTarget& operator=(const GLRenderTarget&) = delete;

  // Makes the texture, renderbuffer and framebuffer; prints the framebuffer's status on standard
  // output when it is incomplete. Leaves the framebuffer that was bound before bound again.
  bool create();

  // Does nothing: the view's frames are drawn into the window's framebuffer.
  void bindRenderTarget() {}
  // Binds the window's framebuffer with no extra attachments (only when the target is usable).
  void unbindRenderTarget();
  // Binds the colour texture / no texture to the current unit (only when the target is usable).
  void bindTexture();
  void unbindTexture();

  // Reads the current read framebuffer at the target's size and writes it as a PNG at the path,
  // its top row first; then binds the window's framebuffer. False when nothing was written.
  bool saveToPNGNamed(const char* path);

  bool isOk() const { return m_bOk; }
  uint32_t textureName() const { return m_textureName; }
  uint32_t depthTextureName() const { return m_depthTextureName; }
  uint32_t renderBuffer() const { return m_renderBuffer; }
  float width() const { return static_cast<float>(m_width); }
  float height() const { return static_cast<float>(m_height); }
  float aspectWbyH() const { return width() / height(); }

 private:
  double m_width, m_height;
  uint32_t m_textureName = 0;
  uint32_t m_depthTextureName = 0;  // the depth-stencil renderbuffer
  uint32_t m_renderBuffer = 0;      // the framebuffer object
  bool m_bOk = false;
};
