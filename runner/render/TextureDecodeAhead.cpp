// Texture pages decoded ahead of their first bind; see TextureDecodeAhead.h.
#include "render/TextureDecodeAhead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Thread.h"
#include "render/ImageDecoders.h"
#include "render/Texture.h"

namespace {

// One decode, shared by the main thread and its decode thread.
struct Decode {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool dropped = false;  // nobody will take the pixels: the thread frees them
  std::vector<uint8_t> png;
  // The block the thread decodes into, taken by the main thread (its thread takes it over).
  void* block = nullptr;
  size_t blockBytes = 0;
  uint32_t* pixels = nullptr;
  int width = -1, height = -1;
  // Pixels nobody took (the game ended before the page's bind) go with the last reference.
  ~Decode() { std::free(pixels); }
};

struct Pending {
  const Texture* texture;  // null until a texture takes over a decode started from its source
  const uint8_t* source;
  size_t bytes;
  std::shared_ptr<Decode> decode;
};

std::vector<Pending> g_pending;
size_t g_heldBytes = 0;

uint32_t BigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The length of the PNG at the start of the bytes (its signature and chunks up to and including
// IEND), or 0 when no IEND ends a chunk within them. A page's source runs to the end of the data
// file; the decode thread copies only the picture.
size_t PNGLength(const uint8_t* bytes, size_t length) {
  size_t at = 8;
  while (length >= 12 && at <= length - 12) {
    const size_t end = at + 12 + BigEndian(bytes + at);
    if (end > length) return 0;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return end;
    at = end;
  }
  return 0;
}

bool ScaleApplies(const Texture* t) { return (t->m_Flags & kTexFlag_NoScale) == 0 && g_TextureScale > 1; }

void Run(const std::shared_ptr<Decode>& d) {
  Thread_ForbidStrings();
  int width = -1, height = -1;
  uint32_t* pixels = DecodePNGAnyThread(d->png.data(), d->png.size(), &width, &height, d->block, d->blockBytes);
  std::lock_guard<std::mutex> hold(d->lock);
  d->png = std::vector<uint8_t>();
  if (d->dropped) {
    std::free(pixels);
  } else {
    d->pixels = pixels;
    d->width = width;
    d->height = height;
  }
  d->done = true;
  d->finished.notify_all();
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPNG(const uint8_t* source, size_t length) {
  return source != nullptr && length >= 8 && std::memcmp(source, kSignature, 8) == 0;
}

// Removes the entry at and returns its decode.
std::shared_ptr<Decode> Remove(std::vector<Pending>::iterator at) {
  std::shared_ptr<Decode> decode = std::move(at->decode);
  g_heldBytes -= at->bytes;
  g_pending.erase(at);
  return decode;
}

// Removes the texture's entry and returns its decode (null when it has none).
std::shared_ptr<Decode> Forget(const Texture* t) {
  if (t == nullptr) return nullptr;
  auto at = std::find_if(g_pending.begin(), g_pending.end(), [t](const Pending& p) { return p.texture == t; });
  return at == g_pending.end() ? nullptr : Remove(at);
}

// Nobody will take the decode's pixels: they go now, or with its thread when it ends.
void Abandon(const std::shared_ptr<Decode>& decode) {
  std::lock_guard<std::mutex> hold(decode->lock);
  decode->dropped = true;
  std::free(decode->pixels);
  decode->pixels = nullptr;
}

// Starts a thread decoding the PNG at source for `bytes` of pixels, within the budget.
void Launch(const Texture* t, const uint8_t* source, size_t sourceLength, size_t bytes) {
  if (bytes > kDecodeAheadBytes - g_heldBytes) return;
  const size_t length = PNGLength(source, sourceLength);
  if (length == 0) return;
  auto decode = std::make_shared<Decode>();
  decode->png.assign(source, source + length);
  // The pixels' block comes from the main thread's heap, which start-up backs with large pages
  // (ProcessHeap.h): the decode thread then fills it without a page fault per 4 KB, faults that
  // would otherwise compete with the graphics driver's load going on at the same time.
  decode->block = std::malloc(bytes);
  decode->blockBytes = decode->block != nullptr ? bytes : 0;
  try {
    std::thread([decode] { Run(decode); }).detach();
  } catch (const std::system_error&) {
    std::free(decode->block);
    return;  // no thread: the bind decodes
  }
  g_pending.push_back({t, source, bytes, std::move(decode)});
  g_heldBytes += bytes;
}

}  // namespace

void TextureDecodeAhead_Start(Texture* t) {
  if (t == nullptr || !IsPNG(t->m_pSource, t->m_SourceLength)) return;
  for (auto at = g_pending.begin(); at != g_pending.end(); ++at) {
    if (at->texture == t) return;
    if (at->texture == nullptr && at->source == t->m_pSource) {
      if (ScaleApplies(t))
        Abandon(Remove(at));
      else
        at->texture = t;
      return;
    }
  }
  if (t->m_Width <= 0 || t->m_Height <= 0 || ScaleApplies(t)) return;
  Launch(t, t->m_pSource, t->m_SourceLength,
         static_cast<size_t>(t->m_Width) * static_cast<size_t>(t->m_Height) * 4);
}

void TextureDecodeAhead_StartSource(const uint8_t* bytes, size_t length) {
  // The size comes from the header chunk, which a PNG holds first.
  if (!IsPNG(bytes, length) || length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return;
  for (const Pending& p : g_pending)
    if (p.source == bytes) return;
  const uint32_t width = BigEndian(bytes + 16), height = BigEndian(bytes + 20);
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return;
  Launch(nullptr, bytes, length, size_t{width} * height * 4);
}

void TextureDecodeAhead_DropUnclaimed() {
  for (auto at = g_pending.begin(); at != g_pending.end();) {
    if (at->texture != nullptr) {
      ++at;
      continue;
    }
    Abandon(std::move(at->decode));
    g_heldBytes -= at->bytes;
    at = g_pending.erase(at);
  }
}

uint32_t* TextureDecodeAhead_Take(const Texture* t, int* width, int* height) {
  const std::shared_ptr<Decode> decode = Forget(t);
  if (decode == nullptr) return nullptr;
  std::unique_lock<std::mutex> hold(decode->lock);
  decode->finished.wait(hold, [&] { return decode->done; });
  uint32_t* pixels = decode->pixels;
  decode->pixels = nullptr;
  // The scale was turned on after the decode started: the bind's own decode halves the page.
  if (pixels != nullptr && ScaleApplies(t)) {
    std::free(pixels);
    pixels = nullptr;
  }
  *width = decode->width;
  *height = decode->height;
  return pixels;
}

void TextureDecodeAhead_Drop(const Texture* t) {
  if (const std::shared_ptr<Decode> decode = Forget(t)) Abandon(decode);
}

size_t TextureDecodeAhead_HeldBytes() { return g_heldBytes; }
