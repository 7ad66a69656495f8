// 32-bit in-memory images: the frames of sprites and backgrounds made at run time, before and after
// they become textures. Pixel words are 0xAARRGGBB (bytes blue, green, red, alpha in memory); a
// pixel is transparent when its alpha is 0.
//
// Only what sprites need of it so far: the size, the pixels and the box of opaque pixels. The image
// operations (conversion from platform images, background removal, gradients, saving) come with the
// bitmap unit. Main thread only.
#pragma once

#include <cstdint>

class CBitmap32 {
 public:
  // w x h (non-positive sizes become 1) filled with the opaque colour 0xBBGGRR.
  CBitmap32(int w, int h, unsigned colour);
  virtual ~CBitmap32();
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  uint32_t* GetData() { return m_pData; }
  const uint32_t* GetData() const { return m_pData; }
  // A new rectangle (left, top, right, bottom) of the pixels with non-zero alpha, released by the
  // caller through MemoryManager::Free; all zeros for an empty bitmap, (w - 1, h - 1, 0, 0) when no
  // pixel is opaque.
  float* BoundingBox() const;
  void Free();

  bool m_Valid = false;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Length = 0;  // width x height x 4 while valid
  uint32_t* m_pData = nullptr;
};
