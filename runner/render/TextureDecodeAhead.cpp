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
  uint32_t* pixels = nullptr;
  int width = -1, height = -1;
};

struct Pending {
  const Texture* texture;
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
  uint32_t* pixels = DecodePNGAnyThread(d->png.data(), d->png.size(), &width, &height);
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

// Removes the texture's entry and returns its decode (null when it has none).
std::shared_ptr<Decode> Forget(const Texture* t) {
  auto at = std::find_if(g_pending.begin(), g_pending.end(), [t](const Pending& p) { return p.texture == t; });
  if (at == g_pending.end()) return nullptr;
  std::shared_ptr<Decode> decode = std::move(at->decode);
  g_heldBytes -= at->bytes;
  g_pending.erase(at);
  return decode;
}

}  // namespace

void TextureDecodeAhead_Start(Texture* t) {
  constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (t == nullptr || t->m_pSource == nullptr || t->m_SourceLength < 8 ||
      std::memcmp(t->m_pSource, kSignature, 8) != 0 || t->m_Width <= 0 || t->m_Height <= 0 || ScaleApplies(t))
    return;
  const size_t bytes = static_cast<size_t>(t->m_Width) * static_cast<size_t>(t->m_Height) * 4;
  if (bytes > kDecodeAheadBytes - g_heldBytes) return;
  for (const Pending& p : g_pending)
    if (p.texture == t) return;
  const size_t length = PNGLength(t->m_pSource, t->m_SourceLength);
  if (length == 0) return;
  auto decode = std::make_shared<Decode>();
  decode->png.assign(t->m_pSource, t->m_pSource + length);
  try {
    std::thread([decode] { Run(decode); }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: the bind decodes
  }
  g_pending.push_back({t, bytes, std::move(decode)});
  g_heldBytes += bytes;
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
  const std::shared_ptr<Decode> decode = Forget(t);
  if (decode == nullptr) return;
  std::lock_guard<std::mutex> hold(decode->lock);
  decode->dropped = true;
  std::free(decode->pixels);
  decode->pixels = nullptr;
}

size_t TextureDecodeAhead_HeldBytes() { return g_heldBytes; }
