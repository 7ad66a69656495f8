// Image decoders: PNG (libpng), JPEG (libjpeg, 6b interface), GIF (giflib, first frame) and the
// runner's compressed texture format "fioq" with its bzip2-wrapped form "2zoq". Every decoder turns
// bytes in memory into 8-bit RGBA pixels: width x height 32-bit values whose bytes are R, G, B, A,
// rows top-down and tightly packed, as the texture upload expects.
//
// Input is untrusted: a truncated or corrupt image gives null (and the PNG readers width and
// height -1) with the decoder's message on the debug console, never a read outside the given bytes
// or a write outside the pixel block. Images larger than kMaxDecodedPixels are refused before any
// pixel block is allocated. Main thread only (but DecodePNGAnyThread): the PNG reader keeps one
// shared state.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest image any decoder produces (8192 x 8192, or any shape of as many pixels).
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 26;

// The most pixels one byte of each format's image data can describe, at its best compression:
// PNG, deflate's limit (1032 bytes out per byte in) of 1-bit pixels; GIF, four of the shortest LZW
// codes, each a string of at most 4096 pixels; JPEG with Huffman coding, an 8 x 8 block for each
// bit (a block's DC difference takes at least one).
constexpr int64_t kPNGPixelsPerByte = 8 * 1032;
constexpr int64_t kGIFPixelsPerByte = 4 * 4096;
constexpr int64_t kJPEGPixelsPerByte = 8 * 64;

// Whether a header's width x height is an image the decoders produce: within kMaxDecodedPixels and
// no more than the file's `length` bytes can describe at the format's rate, so that a few bytes
// claiming a huge image are refused before its pixel block is allocated and cleared.
inline bool ImageSizeDescribable(int64_t width, int64_t height, size_t length, int64_t pixelsPerByte) {
  if (width <= 0 || height <= 0 || width * height > kMaxDecodedPixels) return false;
  return (width * height + pixelsPerByte - 1) / pixelsPerByte <= static_cast<int64_t>(length);
}

struct qzPNGFile;
extern qzPNGFile* g_pPNGFile;  // the PNG reader's state while it holds an image, or null

// Decodes the given bytes every time (releasing any image still held) and keeps the pixels in the
// reader's state until FreePNGFile. 16-bit and low-bit images come out as 8-bit RGBA; images
// without alpha (grey, RGB, palette without a transparency chunk) get alpha 255. When `scalable`
// and the global texture scale is 2 or more, the image is halved floor(log2(scale)) times.
uint32_t* ReadPNGFile(const void* bytes, int length, int* width, int* height, bool scalable);
// The same into the caller's block, which must hold width x 4 x height bytes; the reader's state is
// kept until FreePNGFile but never frees the caller's block.
uint32_t* ReadPNGFilePreallocated(const void* bytes, int length, int* width, int* height, void* pixels,
                                  bool scalable);
// Decodes on any thread: no shared state, no message and no texture scale. The pixels (as
// ReadPNGFile's, unscaled) are a std::malloc block the caller releases with std::free; null when
// the bytes are not a PNG the reader takes. `block` (a std::malloc block of blockBytes, or null),
// when it is exactly the picture's size, is the one filled; the call takes it over either way.
uint32_t* DecodePNGAnyThread(const void* bytes, size_t length, int* width, int* height, void* block = nullptr,
                             size_t blockBytes = 0);
// Decodes with the bytes of each pixel in the order B, G, R, A (the words of a 32-bit bitmap,
// draw/Bitmap32.h), unscaled, into a new MemoryManager block the caller owns; keeps no state.
// Null on failure, with ReadPNGFile's messages.
uint32_t* ReadPNGFileBitmapOrder(const void* bytes, int length, int* width, int* height);
// A PNG decoded band by band (pixels as ReadPNGFile's, unscaled), on any one thread at a time: no
// shared state and no message. Open reads the header; each Read decodes
// the next rows into the caller's width x 4 x height block (an interlaced image gives all its rows
// at the first Read) and, with the last row, reads the rest of the file. An error ends the reading.
class PNGBandReader {
 public:
  PNGBandReader() = default;
  ~PNGBandReader();
  PNGBandReader(const PNGBandReader&) = delete;
  PNGBandReader& operator=(const PNGBandReader&) = delete;
  // False when the bytes are not a PNG the reader takes (the reader is then done).
  bool Open(const void* bytes, size_t length);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Decodes up to `rows` more rows into `pixels`: the count of rows decoded so far, or -1 on error.
  int Read(uint8_t* pixels, int rows);

 private:
  qzPNGFile* m_file = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_done = 0;
};
// Width and height only (-1 each and false on failure); keeps no state.
bool ReadPNGFileHeader(const void* bytes, int length, int* width, int* height, bool scalable);
// Releases the held image: libpng structures, the pixel block (unless the caller's) and the state.
void FreePNGFile();
// The same for a given state, without deleting the state itself.
void FreePNG(qzPNGFile* file);

// A new MemoryManager block of pixels, or null. The last argument is not used.
uint32_t* ReadJPEGFile(const void* bytes, int length, int* width, int* height, bool scalable);
// The first frame as a new MemoryManager block of the logical screen's size, or null. A frame
// smaller than the screen goes at its offset; the rest stays zero. The last argument is not used.
uint32_t* ReadGIFFile(const void* bytes, int length, int* width, int* height, bool scalable);

// "fioq" or "2zoq" bytes as a new MemoryManager block, or null. Decoding stops at width x height
// pixels or at the end of the bytes, whichever comes first (pixels not reached stay zero).
uint32_t* ReadQOIFFile(const void* bytes, int length, int* width, int* height, bool scalable);
// The uint16 width and height at bytes 4 and 6 (-1 each when fewer than 8 bytes are given).
void ReadQOIFFileHeader(const void* bytes, int length, int* width, int* height, bool scalable);
// Not supported for this format: does nothing and returns null.
uint32_t* ReadQOIFFilePreallocated(const void* bytes, int length, int* width, int* height, void* pixels,
                                   bool scalable);
void FreeQOIFFile(uint8_t* pixels);

// Box-filtered reduction: each destination pixel is the rounded-down mean of the 2 x 2 source block
// at (x, y) times the 16.16 step srcW / dstW (srcH / dstH). `dst` may equal `src`.
void HalfTextureRGBA(int dstW, int dstH, uint32_t* dst, int srcW, int srcH, const uint32_t* src);
