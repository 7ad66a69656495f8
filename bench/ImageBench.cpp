// Image decoding and precise collision:
// - a 2048 x 2048 RGBA texture page of packed sprites (soft edges, light noise, transparent gaps),
//   written by libpng with its default settings, decoded by ReadPNGFile and, as the peer, by
//   libpng's simplified reader in the same run (bytes per second are the decoded pixel bytes);
// - the same page added as a run-time sprite by Sprite_Add from a file of the save area (read,
//   decoded, cut into its one frame and made a texture on the offscreen GL device), beside the
//   peer, and both alternated in one benchmark that reports sprite_add's speed as a fraction of
//   the peer's; and a 512 x 512 data-file sprite duplicated with its page read back;
// - the same page in the compressed texture format, decoded by ReadQOIFFile;
// - animated GIFs: a 320 x 240 frame given its own palette by the quantiser, and 30 such frames
//   mapped onto the fixed palette and written into a buffer, beside giflib encoding the same
//   rasters directly (EGifSpew into memory) in the same run;
// - PreciseCollision of two unrotated, unscaled 64 x 64 precise sprites whose boxes overlap by 32
//   columns: without a hit (the whole 32 x 64 overlap is sampled) and with one (two discs).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/BufferTable.h"
#include "data/LoadSave.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/GifWriter.h"
#include "render/ImageDecoders.h"
#include "render/NeuQuant.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"
#include "support/ImageEncode.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPage = 2048;

uint32_t Pack(int r, int g, int b, int a) {
  return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
         static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

// Sprites of 24 to 120 pixels packed in rows with 2-pixel gaps: each a soft-edged blob with a
// colour gradient and +-2 of noise per channel; the gaps and corners are transparent.
std::vector<uint32_t> MakePage() {
  std::vector<uint32_t> page(static_cast<size_t>(kPage) * kPage, 0);
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  int y0 = 0;
  while (y0 < kPage) {
    const int rowHeight = 24 + rnd() % 97;
    int x0 = 0;
    while (x0 < kPage) {
      const int w = 24 + rnd() % 97, h = rowHeight - rnd() % 8;
      const int hue = rnd() % 256;
      const float cx = w * 0.5f, cy = h * 0.5f;
      for (int y = 0; y < h && y0 + y < kPage; ++y)
        for (int x = 0; x < w && x0 + x < kPage; ++x) {
          const float dx = (static_cast<float>(x) - cx) / cx, dy = (static_cast<float>(y) - cy) / cy;
          const float d = dx * dx + dy * dy;
          if (d >= 1.0f) continue;
          const int alpha = d < 0.8f ? 255 : static_cast<int>((1.0f - d) * 5.0f * 255.0f);
          const int noise = rnd() % 5 - 2;
          page[static_cast<size_t>(y0 + y) * kPage + static_cast<size_t>(x0 + x)] =
              Pack(hue + x / 2 + noise, 128 + y / 2 + noise, 255 - hue + noise, alpha);
        }
      x0 += w + 2;
    }
    y0 += rowHeight + 2;
  }
  return page;
}

// The compressed texture format: runs of the previous pixel, table hits, the smallest difference
// that fits, else a literal of the channels that changed.
Bytes EncodeFioq(const std::vector<uint32_t>& pixels, int w, int h) {
  Bytes out = {'f', 'i', 'o', 'q', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
               static_cast<uint8_t>(h >> 8), 0, 0, 0, 0};
  uint32_t table[64] = {};
  uint32_t prev = Pack(0, 0, 0, 255);
  size_t run = 0;
  auto flushRun = [&] {
    while (run > 0) {
      const size_t n = run > 8224 ? 8224 : run;
      if (n <= 32) {
        out.push_back(static_cast<uint8_t>(0x40 | (n - 1)));
      } else {
        const size_t m = n - 33;
        out.push_back(static_cast<uint8_t>(0x60 | (m >> 8)));
        out.push_back(static_cast<uint8_t>(m & 0xFF));
      }
      run -= n;
    }
  };
  for (const uint32_t p : pixels) {
    if (p == prev) {
      ++run;
      continue;
    }
    flushRun();
    const uint32_t x = p ^ (p >> 16);
    const uint32_t slot = (x ^ (x >> 8)) & 63;
    if (table[slot] == p) {
      out.push_back(static_cast<uint8_t>(slot));
      prev = p;
      continue;
    }
    auto diff = [&](int shift) { return static_cast<int8_t>(((p >> shift) & 0xFF) - ((prev >> shift) & 0xFF)); };
    const int dr = diff(0), dg = diff(8), db = diff(16), da = diff(24);
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (da == 0 && in(dr, -2, 1) && in(dg, -2, 1) && in(db, -2, 1)) {
      out.push_back(static_cast<uint8_t>(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
    } else if (da == 0 && in(dr, -16, 15) && in(dg, -8, 7) && in(db, -8, 7)) {
      out.push_back(static_cast<uint8_t>(0xC0 | (dr & 31)));
      out.push_back(static_cast<uint8_t>((dg & 15) << 4 | (db & 15)));
    } else if (in(dr, -16, 15) && in(dg, -16, 15) && in(db, -16, 15) && in(da, -16, 15)) {
      const uint32_t bits = static_cast<uint32_t>((dr & 31) << 15 | (dg & 31) << 10 | (db & 31) << 5 | (da & 31));
      out.push_back(static_cast<uint8_t>(0xE0 | bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
    } else {
      uint8_t op = 0xF0;
      if (dr != 0) op |= 8;
      if (dg != 0) op |= 4;
      if (db != 0) op |= 2;
      if (da != 0) op |= 1;
      out.push_back(op);
      for (int shift = 0, flag = 8; shift < 32; shift += 8, flag >>= 1)
        if (op & flag) out.push_back(static_cast<uint8_t>(p >> shift));
    }
    table[slot] = p;
    prev = p;
  }
  flushRun();
  return out;
}

struct Page {
  std::vector<uint32_t> pixels;
  Bytes png;
  Bytes fioq;
};

const Page& ThePage() {
  static const Page page = [] {
    MemoryManager::Init();
    Page p;
    p.pixels = MakePage();
    p.png = testimg::EncodePNGRGBA(kPage, kPage, p.pixels.data());
    p.fioq = EncodeFioq(p.pixels, kPage, kPage);
    return p;
  }();
  return page;
}

constexpr int64_t kPageBytes = int64_t{kPage} * kPage * 4;

void BM_PagePNG_ReadPNGFile(benchmark::State& state) {
  const Page& page = ThePage();
  for (auto _ : state) {
    int w = 0, h = 0;
    uint32_t* pixels = ReadPNGFile(page.png.data(), static_cast<int>(page.png.size()), &w, &h, false);
    if (pixels == nullptr || pixels[kPage * 100 + 100] != page.pixels[kPage * 100 + 100]) state.SkipWithError("decode");
    benchmark::DoNotOptimize(pixels);
    FreePNGFile();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
  state.counters["png_bytes"] = static_cast<double>(page.png.size());
}
BENCHMARK(BM_PagePNG_ReadPNGFile)->Unit(benchmark::kMillisecond);

// The peer: libpng's simplified reader into a block allocated per image, as the runner's is.
bool LibpngSimplifiedOnce(const Page& page) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, page.png.data(), page.png.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  auto* pixels = static_cast<uint32_t*>(std::malloc(PNG_IMAGE_SIZE(image)));
  const bool ok = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0 &&
                  pixels[kPage * 100 + 100] == page.pixels[kPage * 100 + 100];
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
  return ok;
}

void BM_PagePNG_LibpngSimplified(benchmark::State& state) {
  const Page& page = ThePage();
  for (auto _ : state)
    if (!LibpngSimplifiedOnce(page)) state.SkipWithError("libpng");
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_PagePNG_LibpngSimplified)->Unit(benchmark::kMillisecond);

// The save area of the sprite benchmarks: a fresh folder under /tmp holding the page as "page.png".
const char* SaveArea() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/qzbench-sprite-XXXXXX";
    std::string path = mkdtemp(pattern) != nullptr ? std::string(pattern) + "/" : "/tmp/";
    const Page& page = ThePage();
    std::ofstream(path + "page.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(page.png.data()), static_cast<std::streamsize>(page.png.size()));
    return path;
  }();
  return folder.c_str();
}

bool OpenSprites() {
  if (!Bench_OpenDrawDevice()) return false;
  SaveArea();
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, nullptr});
  return true;
}

// One sprite_add of the page: the added sprite's index, or -1.
int SpriteAddOnce() {
  const int index = Sprite_Add("page.png", 1, false, false, false, false, 0, 0);
  return index >= 0 && Sprite_Data(index)->m_width == kPage ? index : -1;
}

// Wall time: the image decodes on a worker thread while the calling thread fills the texture. The
// CPU column is the whole process's.
void BM_PagePNG_SpriteAdd(benchmark::State& state) {
  if (!OpenSprites()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    const int index = SpriteAddOnce();
    if (index < 0) state.SkipWithError("sprite_add");
    state.PauseTiming();
    Sprite_Delete(index);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_PagePNG_SpriteAdd)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// sprite_add's speed as a fraction of the peer's (its wall time over sprite_add's), measured in
// alternating rounds: each iteration times seven pairs and reports the median ratio.
void BM_PagePNG_SpriteAddVsLibpng(benchmark::State& state) {
  if (!OpenSprites()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const Page& page = ThePage();
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios;
  for (auto _ : state) {
    std::vector<double> round;
    for (int pair = 0; pair < 7; ++pair) {
      const Clock::time_point t0 = Clock::now();
      if (!LibpngSimplifiedOnce(page)) state.SkipWithError("libpng");
      const Clock::time_point t1 = Clock::now();
      const int index = SpriteAddOnce();
      const Clock::time_point t2 = Clock::now();
      if (index < 0) state.SkipWithError("sprite_add");
      Sprite_Delete(index);
      round.push_back(std::chrono::duration<double>(t1 - t0).count() / std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(round.begin(), round.end());
    ratios.push_back(round[round.size() / 2]);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_PagePNG_SpriteAddVsLibpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 512 x 512 sprite on a page texture, as the data file gives it, duplicated: the frame read back
// from the page into a bitmap of its own, a texture and a local page entry made.
void BM_SpriteDuplicate512(benchmark::State& state) {
  if (!OpenSprites()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const Page& page = ThePage();
  const int slot = GR_Texture_Create_And_Fill(kPage, kPage, reinterpret_cast<const uint8_t*>(page.pixels.data()),
                                             static_cast<uint32_t>(kPageBytes));
  QZTPageEntry entry{256, 256, 512, 512, 0, 0, 512, 512, 512, 512, static_cast<int16_t>(slot)};
  const int index = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(index);
  s->m_numb = 1;
  s->m_width = s->m_height = 512;
  s->m_ppTPE = new QZTPageEntry*[1]{&entry};
  for (auto _ : state) {
    const int copy = Sprite_Duplicate(index);
    if (copy < 0 || Sprite_Data(copy)->m_numBitmaps != 1) state.SkipWithError("duplicate");
    state.PauseTiming();
    Sprite_Delete(copy);
    state.ResumeTiming();
  }
  Sprite_Delete(index);
  GR_Texture_Free(slot);
}
BENCHMARK(BM_SpriteDuplicate512)->Unit(benchmark::kMillisecond);

// A 320 x 240 frame cut from the page (opaque where the page is transparent).
const std::vector<uint32_t>& GifFrame() {
  static const std::vector<uint32_t> frame = [] {
    const Page& page = ThePage();
    std::vector<uint32_t> f(320 * 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) f[static_cast<size_t>(y * 320 + x)] = page.pixels[static_cast<size_t>(y) * kPage + x] | 0xFF000000u;
    return f;
  }();
  return frame;
}

void BM_GifQuantise320x240(benchmark::State& state) {
  const std::vector<uint32_t>& frame = GifFrame();
  for (auto _ : state) {
    NeuQuant q(frame.data(), static_cast<int>(frame.size()));
    q.Learn();
    q.BuildColourMap();
    q.InxBuild();
    int sum = 0;
    for (uint32_t p : frame) sum += q.Lookup(p);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_GifQuantise320x240)->Unit(benchmark::kMillisecond);

void BM_GifSave30Frames(benchmark::State& state) {
  const std::vector<uint32_t>& frame = GifFrame();
  for (auto _ : state) {
    const int gif = Gif_Open(320, 240, 0);
    for (int i = 0; i < 30; ++i) Gif_AddFrame(gif, frame.data(), 320, 240, i, 0, 4, false);
    FreeIBuffer(Gif_Finish(gif));
  }
}
BENCHMARK(BM_GifSave30Frames)->Unit(benchmark::kMillisecond);

// The peer: giflib writing the same 30 fixed-palette rasters (mapped beforehand) into memory.
int AppendToVector(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

void BM_GifLibDirect30Frames(benchmark::State& state) {
  const std::vector<uint32_t>& frame = GifFrame();
  std::vector<std::vector<GifByteType>> rasters(30, std::vector<GifByteType>(320 * 240, 0));
  for (int i = 0; i < 30; ++i)
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x + i < 320; ++x) {
        const uint32_t p = frame[static_cast<size_t>(y * 320 + x + i)];
        rasters[static_cast<size_t>(i)][static_cast<size_t>(y * 320 + x)] =
            static_cast<GifByteType>(Gif_FixedIndex(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
      }
  GifColorType colours[256] = {};
  for (auto _ : state) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
    gif->SWidth = 320;
    gif->SHeight = 240;
    gif->SColorResolution = 8;
    gif->SColorMap = GifMakeMapObject(256, colours);
    for (int i = 0; i < 30; ++i) {
      SavedImage* image = GifMakeSavedImage(gif, nullptr);
      image->ImageDesc.Width = 320;
      image->ImageDesc.Height = 240;
      image->RasterBits = static_cast<GifByteType*>(std::malloc(320 * 240));
      std::memcpy(image->RasterBits, rasters[static_cast<size_t>(i)].data(), 320 * 240);
    }
    EGifSpew(gif);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GifLibDirect30Frames)->Unit(benchmark::kMillisecond);

void BM_PageFioq_ReadQOIFFile(benchmark::State& state) {
  const Page& page = ThePage();
  for (auto _ : state) {
    int w = 0, h = 0;
    uint32_t* pixels = ReadQOIFFile(page.fioq.data(), static_cast<int>(page.fioq.size()), &w, &h, false);
    if (pixels == nullptr || pixels[kPage * 100 + 100] != page.pixels[kPage * 100 + 100]) state.SkipWithError("decode");
    benchmark::DoNotOptimize(pixels);
    FreeQOIFFile(reinterpret_cast<uint8_t*>(pixels));
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
  state.counters["fioq_bytes"] = static_cast<double>(page.fioq.size());
}
BENCHMARK(BM_PageFioq_ReadQOIFFile)->Unit(benchmark::kMillisecond);

// A 64 x 64 precise sprite with a built mask from a predicate over its pixels.
template <typename Solid>
void MakeMasked(CSprite& s, Solid solid) {
  s.m_numb = 1;
  s.m_width = s.m_height = 64;
  s.m_bbox = tagQZRECT{0, 0, 63, 63};
  s.m_preciseCollision = true;
  s.m_numMasks = 1;
  s.m_pMasks = new CMask[1];
  s.m_pMasks[0].m_Size = 64 * 64;
  s.m_pMasks[0].m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(64 * 64, __FILE__, __LINE__, true));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) s.m_pMasks[0].m_pMaskData[y * 64 + x] = solid(x, y) ? 1 : 0;
  s.m_maskCreated = true;
}

void PreciseOverlap(benchmark::State& state, bool discs) {
  MemoryManager::Init();
  CSprite a, b;
  if (discs) {
    auto disc = [](int x, int y) { return (x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f) < 32 * 32; };
    MakeMasked(a, disc);
    MakeMasked(b, disc);
  } else {
    // Solid where the other is not: the left sprite's left half, the right sprite's right half.
    MakeMasked(a, [](int x, int) { return x < 32; });
    MakeMasked(b, [](int x, int) { return x >= 32; });
  }
  const tagQZRECT boxA{100, 100, 164, 164}, boxB{132, 100, 196, 164};
  bool hit = false;
  for (auto _ : state) {
    hit = a.PreciseCollision(0, boxA, 100, 100, 1, 1, 0, &b, 0, boxB, 132, 100, 1, 1, 0);
    benchmark::DoNotOptimize(hit);
  }
  if (hit != discs) state.SkipWithError("wrong answer");
}

void BM_PreciseCollision64_Miss(benchmark::State& state) { PreciseOverlap(state, false); }
BENCHMARK(BM_PreciseCollision64_Miss);
void BM_PreciseCollision64_Discs(benchmark::State& state) { PreciseOverlap(state, true); }
BENCHMARK(BM_PreciseCollision64_Discs);

}  // namespace
