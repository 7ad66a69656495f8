// 32-bit in-memory images: the frames of sprites and backgrounds made at run time, before and after
// they become textures. Pixel words are 0xAARRGGBB (bytes blue, green, red, alpha in memory); a
// pixel is transparent when its alpha is 0. Platform images, the image readers and textures hold
// the bytes red, green, blue, alpha: the conversions from and to them (and CopyToRGBA, which
// texture creation uses) swap red and blue. Made from platform images (IBitmap), from other
// bitmaps, from a colour or from a two-colour gradient; offers background removal with boundary
// colour fixing and edge smoothing, alpha changes, nearest-pixel stretching, the box of opaque
// pixels and conversion back to a platform image. An invalid bitmap (a failed conversion, a
// rectangle outside its source) is empty and every operation leaves it alone. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;

class CBitmap32 {
 public:
  // A copy of other (its pixels when valid).
  explicit CBitmap32(const CBitmap32* other);
  // The w x h rectangle of source at (x, y); invalid unless it lies inside a valid source.
  CBitmap32(const CBitmap32* source, int x, int y, int w, int h);
  // w x h (non-positive sizes become 1) filled with the opaque colour 0xBBGGRR.
  CBitmap32(int w, int h, unsigned colour);
  // A gradient from colour1 to colour2 (0xBBGGRR): kind 0 horizontal, 1 vertical, 2 rectangular,
  // 3 elliptical, 4 horizontal from both edges, 5 vertical from both edges; other kinds are black.
  CBitmap32(int w, int h, unsigned colour1, unsigned colour2, int kind);
  // The opaque conversion: the image's colours with alpha 0xFF, then (with removeBackground) the
  // bottom-left colour made transparent and (with smoothEdges as well) the edges smoothed. With
  // keepAlpha, the alpha-keeping conversion: 32-bit images only, rows copied as they are.
  CBitmap32(const IBitmap* image, bool removeBackground, bool smoothEdges, bool keepAlpha = false);
  // A PNG, GIF or JPEG file image (told apart by its first bytes) decoded into a new bitmap that
  // adopts the decoder's pixel block, converted in place; then as the image conversion above.
  // Null when the bytes are no image the readers take.
  static CBitmap32* Decode(const uint8_t* bytes, int size, bool removeBackground, bool smoothEdges, bool keepAlpha);
  // Takes the rows of an image while it is being decoded (DecodeInBands).
  class RowSink {
   public:
    // The image is w x h: true to take its rows as they are decoded.
    virtual bool Begin(int w, int h) = 0;
    // Rows [y0, y1) of the bitmap are final (rows come in order, each once).
    virtual void Rows(const CBitmap32& bitmap, int y0, int y1) = 0;

   protected:
    ~RowSink() = default;
  };
  // Decode without background removal. A PNG is decoded on a worker thread while the calling
  // thread hands each finished band of rows to the sink, once it has begun (for other images, or
  // a sink that declines, the image is decoded as Decode does). Null as Decode; the sink may have
  // taken rows of an image that then failed.
  static CBitmap32* DecodeInBands(const uint8_t* bytes, int size, bool keepAlpha, RowSink& sink);
  virtual ~CBitmap32();
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;

  // Becomes a copy of other.
  void Assign(const CBitmap32* other);
  // Every pixel of the bottom-left pixel's colour becomes transparent; then ImproveBoundary.
  void RemoveBackground();
  // Gives each transparent pixel the colour of its first opaque neighbour (left, right, above,
  // below), so that texture filtering does not bleed the background colour in. One pass.
  void ImproveBoundary();
  // Each transparent pixel takes 0x20 off the alpha of every pixel of its 3 x 3 neighbourhood
  // whose alpha is 0x20 or more. One pass, in place.
  void SmoothEdges();
  void SetAlpha(int alpha);
  // Over the common area, each alpha becomes the smaller of its own and the other pixel's mean of
  // its three colour bytes.
  void SetAlphaFromBitmap(const CBitmap32* other);
  // Nearest-pixel resampling to w x h (positive).
  void Stretch(int w, int h);
  // A new rectangle (left, top, right, bottom) of the pixels with non-zero alpha, released by the
  // caller through MemoryManager::Free; all zeros for an empty bitmap, (w - 1, h - 1, 0, 0) when no
  // pixel is opaque.
  float* BoundingBox() const;
  // A new 32-bit platform image of the pixels (the caller deletes it); null when invalid.
  IBitmap* CreateBitmap32() const;
  // Writes the pixels as an RGBA PNG at the path; true on success.
  bool SaveToFile(const char* path) const;
  // The pixels as bytes red, green, blue, alpha into out (width x height x 4 bytes).
  void CopyToRGBA(uint8_t* out) const;
  // Rows [y0, y1) only, into the same place of out as CopyToRGBA puts them.
  void CopyRowsToRGBA(uint8_t* out, int y0, int y1) const;
  // A pixel read as bytes red, green, blue, alpha (a little-endian word) as a bitmap word.
  static uint32_t WordOfRGBA(uint32_t p) { return (p & 0xFF00FF00u) | (p & 0xFF) << 16 | ((p >> 16) & 0xFF); }

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  uint32_t* GetData() { return m_pData; }
  const uint32_t* GetData() const { return m_pData; }
  void Free();

  bool m_Valid = false;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Length = 0;  // width x height x 4 while valid
  uint32_t* m_pData = nullptr;

 private:
  CBitmap32() = default;  // invalid and empty, for Decode to fill
  // A valid w x h bitmap of uninitialised pixels (sizes already positive).
  void Allocate(int w, int h);
  void FromImage(const IBitmap* image, bool keepAlpha);
  size_t Count() const { return static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height); }
};

namespace Graphics_Bitmap32 {
// Per colour byte colour2 x t + colour1 x (1 - t), rounded to nearest with ties to even; the top
// byte is 0.
uint32_t Color_Merge(uint32_t colour1, uint32_t colour2, double t);
}  // namespace Graphics_Bitmap32
