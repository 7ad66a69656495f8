// OpenGL helpers of the platform view: loading a picture into a GL texture (the splash) and drawing
// a texture over the whole view, centred with its aspect kept or stretched. The splash program is
// built at its first use and kept for the process. Main thread, with the view's context current.
#pragma once

#include <cstdint>

// A picture loaded into a GL texture: its size in pixels and the texture name (0 for none).
struct _tTexture {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t tid = 0;
};

namespace QZOpenGLUtility {

// Loads tightly packed rows (first row first) of 1 (luminance), 2 (luminance and alpha), 3 (RGB) or
// 4 (RGBA) bytes per pixel, any other count read as RGB, into a new texture with linear filtering.
// Null bytes or a zero size give a texture with no image. Always true.
bool LoadTextureData(const void* bytes, int width, int height, int bytesPerPixel, _tTexture* out);
// Decodes an encoded picture (PNG) and loads it; bytes that do not decode load as 0 x 0.
bool LoadTextureEncoded(const void* bytes, int length, _tTexture* out);
// Reads a whole file and loads it as LoadTextureEncoded does; an unreadable file loads as 0 x 0.
bool LoadTextureFile(const char* path, _tTexture* out);
// Deletes the texture (when there is one) and zeroes the record.
void DeleteTexture(_tTexture* texture);

// Draws the texture centred with its aspect ratio kept in a view of viewWidth x viewHeight, its
// first row at the top, into the current viewport. A picture without pixels draws nothing.
void RenderFullScreenProportional(const _tTexture* texture, float viewWidth, float viewHeight);
// Draws the texture stretched over the whole view.
void RenderFullScreen(const _tTexture* texture, float viewWidth, float viewHeight);

}  // namespace QZOpenGLUtility
