// Bitmaps and the bitmap loader; see Bitmap.h.
#include "render/Bitmap.h"

#include <cstring>

#include "core/MemoryManager.h"

namespace {

// Reads through memcpy, so the offsets into a block need no alignment; the value is in the host's
// byte order.
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Write32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A block whose header is zero; the pixels are left for the caller to fill.
uint8_t* AllocBlock(size_t bytes) {
  // Only the header is zeroed, or the whole block when it is shorter than a header. The pixels are
  // left as the allocator returns them.
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  std::memset(block, 0, bytes < TBitmap::kHeaderBytes ? bytes : TBitmap::kHeaderBytes);
  return block;
}

}  // namespace

// Any count not listed maps to 32-bit, so Setup always gets a usable format from a block's bit
// field.
int GetTPixelFormat(int bits) {
  switch (bits) {
    case 1: return ePF_1;
    case 4: return ePF_4;
    case 8: return ePF_8;
    case 15: return ePF_15;
    case 16: return ePF_16;
    case 24: return ePF_24;
    default: return ePF_32;
  }
}

IBitmap* IBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() { MemoryManager::Free(m_pBlock); }

// Rows have no padding: each is the width times the bytes per pixel. For example, width 5 in
// ePF_24 gives 15. Packed formats truncate, so width 10 in ePF_1 gives 1.
void TBitmap::UpdateStride() {
  switch (m_PixelFormat) {
    case ePF_1: m_Stride = m_Width / 8; break;
    case ePF_4: m_Stride = m_Width / 2; break;
    case ePF_8: m_Stride = m_Width; break;
    case ePF_15:
    case ePF_16: m_Stride = 2 * m_Width; break;
    case ePF_24: m_Stride = 3 * m_Width; break;
    default: m_Stride = 4 * m_Width; break;
  }
}

int TBitmap::Create() {
  UpdateStride();
  return m_Stride;
}

void TBitmap::SetWidth(int width) {
  m_Width = width;
  ++m_Changes;
  UpdateStride();
}

void TBitmap::SetHeight(int height) {
  m_Height = height;
  ++m_Changes;
  UpdateStride();
}

void TBitmap::SetPixelFormat(int format) {
  m_PixelFormat = format;
  ++m_Changes;
  UpdateStride();
}

// The block is made on the first lock, from the stride and height at that moment. A negative
// height counts as 0. For example, width 10 in ePF_32 with height 3 gives kHeaderBytes + 120
// bytes. Later size or format changes do not resize it until Clear drops the block.
uint8_t* TBitmap::LockBits(int row, uint8_t** rowPixels, int* stride) {
  if (m_pBlock == nullptr) {
    const int64_t rows = static_cast<int64_t>(m_Stride) * (m_Height > 0 ? m_Height : 0);
    m_BlockLength = static_cast<int32_t>(kHeaderBytes + rows);
    m_pBlock = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(m_BlockLength), __FILE__, __LINE__, true));
    // The pixel offset is stored at byte 8 so that FromBitmap and SetDIB can find the pixels in a
    // copied block.
    Write32(m_pBlock + 8, kHeaderBytes);
    m_pPixels = m_pBlock + kHeaderBytes;
  }
  if (rowPixels != nullptr) *rowPixels = m_pPixels + static_cast<int64_t>(m_Stride) * row;
  if (stride != nullptr) *stride = m_Stride;
  return m_pPixels;
}

void TBitmap::Setup() {
  // Width, height and bit count come from the block's header, so m_pBlock must already hold one.
  m_Width = static_cast<int32_t>(Read32(m_pBlock + 16));
  m_Height = static_cast<int32_t>(Read32(m_pBlock + 20));
  uint16_t bits;
  std::memcpy(&bits, m_pBlock + 26, 2);
  m_PixelFormat = GetTPixelFormat(bits);
  UpdateStride();
}

void TBitmap::FromBitmap(const IBitmap* source) {
  Clear();
  if (source == nullptr) return;
  m_Width = source->GetWidth();
  m_Height = source->GetHeight();
  // Pixels are copied only from another TBitmap that has a block. Otherwise only the size is
  // taken, and the stride uses this bitmap's current format.
  const auto* other = dynamic_cast<const TBitmap*>(source);
  if (other != nullptr && other->m_pBlock != nullptr) {
    m_BlockLength = other->m_BlockLength;
    m_pBlock = AllocBlock(static_cast<size_t>(m_BlockLength));
    std::memcpy(m_pBlock, other->m_pBlock, static_cast<size_t>(m_BlockLength));
    m_pPixels = m_pBlock + Read32(m_pBlock + 8);
    Setup();
  } else {
    UpdateStride();
  }
  ++m_Changes;
}

// The bitmap takes ownership of the block, and Clear, a later SetDIB or the destructor frees it.
// The format is always set to 32-bit, whatever the header's bit count says.
void TBitmap::SetDIB(uint8_t* block, int32_t length) {
  MemoryManager::Free(m_pBlock);
  m_pBlock = block;
  m_BlockLength = length;
  m_pPixels = block + Read32(block + 8);
  m_Width = static_cast<int32_t>(Read32(block + 16));
  m_Height = static_cast<int32_t>(Read32(block + 20));
  m_PixelFormat = ePF_32;
  m_Stride = 4 * m_Width;
}

// Width, height and format are kept, so a later LockBits makes a fresh block of the same shape.
void TBitmap::Clear() {
  MemoryManager::Free(m_pBlock);
  m_pBlock = nullptr;
  m_pPixels = nullptr;
  m_BlockLength = 0;
  ++m_Changes;
}

// ---- Loader ----------------------------------------------------------------------------------

IBitmapLoader* IBitmapLoader::Create(const uint32_t* pixels, int width, int height) {
  auto* loader = new BitmapLoader();
  // On bad input the loader has no block, so its Create(frame) returns null.
  if (pixels == nullptr || width <= 0 || height <= 0) return loader;
  // For example, width 2 and height 3 give 24 bytes of pixels after the header.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  loader->m_BlockLength = static_cast<int32_t>(TBitmap::kHeaderBytes + bytes);
  uint8_t* b = loader->m_pBlock = AllocBlock(static_cast<size_t>(loader->m_BlockLength));
  Write32(b + 8, TBitmap::kHeaderBytes);
  Write32(b + 12, 40);
  Write32(b + 16, static_cast<uint32_t>(width));
  Write32(b + 20, static_cast<uint32_t>(height));
  const uint16_t planes = 1, bits = 32;
  std::memcpy(b + 24, &planes, 2);
  std::memcpy(b + 26, &bits, 2);
  std::memcpy(b + TBitmap::kHeaderBytes, pixels, bytes);
  loader->m_FrameCount = 1;
  return loader;
}

// The arguments are not read, and no block is made here.
IBitmapLoader* IBitmapLoader::Create(const char*) { return new BitmapLoader(); }

IBitmapLoader* IBitmapLoader::Create(const uint8_t*, int) { return new BitmapLoader(); }

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_pBlock); }

IBitmap* BitmapLoader::Create(int frame) {
  if (frame < 0 || frame >= m_FrameCount || m_pBlock == nullptr) return nullptr;
  // Each bitmap gets its own copy, so the loader and the bitmap free their blocks separately.
  auto* copy = AllocBlock(static_cast<size_t>(m_BlockLength));
  std::memcpy(copy, m_pBlock, static_cast<size_t>(m_BlockLength));
  auto* bitmap = new TBitmap();
  bitmap->SetDIB(copy, m_BlockLength);
  return bitmap;
}
