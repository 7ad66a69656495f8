// Blending left out of a draw that blending cannot change. Under the normal blend mode a fragment
// with alpha exactly 1 blends to src * 1 + dst * 0, the source itself, so the same draw without
// blending writes the same pixels and the raster threads skip reading the target. A fragment's
// alpha is exactly 1 when every texel it can sample has alpha 255 (the image's rectangle and the
// texels around it; found when the texture was uploaded), every vertex colour has alpha 255 and no
// user shader stands between them and the target.
#pragma once

#include <cstdint>

struct Texture;

class OpaqueDraw {
 public:
  // Switches blending off for what is drawn until the end of this scope when the draw of the
  // rectangle (x, y, w, h) of `texture` with these four vertex colours (0xAABBGGRR) cannot differ
  // from its blended draw.
  OpaqueDraw(Texture* texture, int x, int y, int w, int h, const uint32_t* colours);
  ~OpaqueDraw();
  OpaqueDraw(const OpaqueDraw&) = delete;
  OpaqueDraw& operator=(const OpaqueDraw&) = delete;

 private:
  uint32_t m_Blend = 0;  // the blend-enable value to put back; 0 when left alone
};
