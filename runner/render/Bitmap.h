// IBitmap: the runner's platform image, a block holding a bitmap header (52 bytes: a bitmap file
// image without its two magic bytes) and pixel rows top to bottom, with a size, a pixel format and
// row access. TBitmap is the only implementation. IBitmapLoader hands out the frames of an image
// as bitmaps; it decodes nothing itself: callers decode PNG, GIF and JPEG with the image readers
// (ImageDecoders.h) and give it the 32-bit pixels, in the byte order the readers deliver.
// Main thread only.
#pragma once

#include <cstdint>

// Pixel formats: 1 one bit per pixel, 2 four, 3 eight, 4 fifteen, 5 sixteen, 6 twenty-four,
// 7 thirty-two bits.
enum TPixelFormat : int { ePF_1 = 1, ePF_4 = 2, ePF_8 = 3, ePF_15 = 4, ePF_16 = 5, ePF_24 = 6, ePF_32 = 7 };

// The format of a bit depth: 1, 4, 8, 15, 16 and 24 map to 1-6, anything else (32 included) to 7.
int GetTPixelFormat(int bits);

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
  // Becomes a copy of the source: its size, and its block (format from the block's header) when
  // it has one.
  virtual void FromBitmap(const IBitmap* source) = 0;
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
  void FromBitmap(const IBitmap* source) override;
  void Clear() override;
  void* GetNative() const override { return nullptr; }
  // Recomputes the stride; returns it.
  int Create();
  // Adopts a 32-bit block (owned from now on, memory-manager storage) without copying: size from
  // its header, format 7.
  void SetDIB(uint8_t* block, int32_t length);
  int Stride() const { return m_Stride; }

 private:
  void UpdateStride();
  // Size and format from the block's header.
  void Setup();

  uint8_t* m_pBlock = nullptr;
  uint8_t* m_pPixels = nullptr;
  int32_t m_BlockLength = 0;
  int32_t m_PixelFormat = ePF_32;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Stride = 0;
  int32_t m_Changes = -1;  // goes up on every change of size, format or content
};

class IBitmapLoader {
 public:
  // One frame holding a copy of the 32-bit pixels (width x height words). Null for a size that is
  // not positive.
  static IBitmapLoader* Create(const uint32_t* pixels, int width, int height);
  // Loaders of files or encoded bytes: nothing is decoded here, so they hold no frame.
  static IBitmapLoader* Create(const char* fileName);
  static IBitmapLoader* Create(const uint8_t* bytes, int size);

  virtual ~IBitmapLoader() = default;
  virtual bool Animated() const = 0;
  virtual int GetFrameCount() const = 0;
  // A new bitmap owning a copy of the frame (the caller deletes it); null past the last frame.
  virtual IBitmap* Create(int frame) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  BitmapLoader() = default;
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;

  bool Animated() const override { return false; }
  int GetFrameCount() const override { return m_FrameCount; }
  IBitmap* Create(int frame) override;

  uint8_t* m_pBlock = nullptr;
  int32_t m_BlockLength = 0;
  int32_t m_FrameCount = 0;
};
