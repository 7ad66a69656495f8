// IBitmap: the runner's platform image, a block holding a bitmap header (52 bytes) and pixel rows
// top to bottom, with a size, a pixel format and row access. TBitmap is the only implementation.
// So far only what surface read-back needs is here: size, format, locking rows and clearing (no
// loader, no copying from other bitmaps). Main thread only.
#pragma once

#include <cstdint>

// Pixel formats: 1 one bit per pixel, 2 four, 3 eight, 4 fifteen, 5 sixteen, 6 twenty-four,
// 7 thirty-two bits.
enum TPixelFormat : int { ePF_1 = 1, ePF_4 = 2, ePF_8 = 3, ePF_15 = 4, ePF_16 = 5, ePF_24 = 6, ePF_32 = 7 };

class IBitmap {
 public:
  // A new empty bitmap: no block, format 7, size 0 (the caller deletes it).
  static IBitmap* Create();

  virtual ~IBitmap() = default;
  virtual void SetWidth(int width) = 0;
  virtual int GetWidth() const = 0;
  virtual void SetHeight(int height) = 0;
  virtual int GetHeight() const = 0;
  virtual void SetPixelFormat(int format) = 0;
  virtual int GetPixelFormat() const = 0;
  // The pixel pointer (the block is made on the first lock); row gives that row's address and
  // stride the row length in bytes, when asked.
  virtual uint8_t* LockBits(int row, uint8_t** rowPixels, int* stride) = 0;
  virtual void UnlockBits(uint8_t* pixels) = 0;
  virtual void Clear() = 0;
  virtual void* GetNative() const = 0;
};

class TBitmap : public IBitmap {
 public:
  static constexpr int kHeaderBytes = 52;

  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void SetWidth(int width) override;
  int GetWidth() const override { return m_Width; }
  void SetHeight(int height) override;
  int GetHeight() const override { return m_Height; }
  void SetPixelFormat(int format) override;
  int GetPixelFormat() const override { return m_PixelFormat; }
  uint8_t* LockBits(int row, uint8_t** rowPixels, int* stride) override;
  void UnlockBits(uint8_t*) override {}
  void Clear() override;
  void* GetNative() const override { return nullptr; }
  int Stride() const { return m_Stride; }

 private:
  void UpdateStride();

  uint8_t* m_pBlock = nullptr;
  uint8_t* m_pPixels = nullptr;
  int32_t m_BlockLength = 0;
  int32_t m_PixelFormat = ePF_32;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Stride = 0;
  int32_t m_Changes = -1;  // goes up on every change of size, format or content
};
