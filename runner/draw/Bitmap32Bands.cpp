// Decoding a bitmap while its finished rows are handed on; see Bitmap32.h (DecodeInBands).
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Console.h"
#include "draw/Bitmap32.h"
#include "render/ImageDecoders.h"
#include "render/PagePopulate.h"

namespace {

// Rows per band: small enough that the sink starts early and the last band is short, large enough
// that the two threads rarely wait on each other.
constexpr int kBandRows = 64;

bool IsPNG(const uint8_t* bytes, int size) {
  return bytes != nullptr && size >= 4 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0;
}

// Rows decoded so far (-1 after an error), handed from the worker to the calling thread.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  int rows = 0;

  void Publish(int done) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      rows = done;
    }
    changed.notify_one();
  }
  // Waits until the count differs from `seen`, and gives it.
  int WaitPast(int seen) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return rows != seen; });
    return rows;
  }
};

// Decodes every band, publishing the rows done after each. The pixels stay in the reader's byte
// order: the calling thread, which has time to spare, converts them.
void DecodeBands(PNGBandReader& reader, uint32_t* pixels, Progress& progress) {
  int done = 0;
  while (done >= 0 && done < reader.Height()) {
    done = reader.Read(reinterpret_cast<uint8_t*>(pixels), kBandRows);
    progress.Publish(done);
  }
}

}  // namespace

CBitmap32* CBitmap32::DecodeInBands(const uint8_t* bytes, int size, bool keepAlpha, RowSink& sink) {
  PNGBandReader reader;
  // Anything the band reader does not take goes the whole-image way, with its messages.
  if (!IsPNG(bytes, size) || !reader.Open(bytes, static_cast<size_t>(size)))
    return Decode(bytes, size, false, false, keepAlpha);
  const int w = reader.Width(), h = reader.Height();
  auto* bitmap = new CBitmap32();
  bitmap->Allocate(w, h);
  if (bitmap->m_pData == nullptr) {
    delete bitmap;
    return nullptr;
  }
  const uint32_t opaque = keepAlpha ? 0u : 0xFF000000u;
  uint32_t* pixels = bitmap->m_pData;
  Progress progress;
  // The worker starts first, so that whatever this thread does to begin overlaps the decoding.
  std::thread worker;
  try {
    worker = std::thread(DecodeBands, std::ref(reader), pixels, std::ref(progress));
  } catch (const std::system_error&) {
    DecodeBands(reader, pixels, progress);  // no thread to be had: decode here
  }
  PopulatePages(pixels, static_cast<size_t>(bitmap->m_Length));
  const bool began = sink.Begin(w, h);
  int taken = 0;
  while (taken >= 0 && taken < h) {
    const int ready = progress.WaitPast(taken);
    if (ready < 0) {
      taken = ready;
      break;
    }
    // Rows the worker has finished: bytes R, G, B, A become bitmap words.
    for (size_t i = static_cast<size_t>(taken) * w, end = static_cast<size_t>(ready) * w; i < end; ++i)
      pixels[i] = WordOfRGBA(pixels[i]) | opaque;
    if (began) sink.Rows(*bitmap, taken, ready);
    taken = ready;
  }
  if (worker.joinable()) worker.join();
  if (taken != h) {
    delete bitmap;
    dbg_csol->Output("ReadPNG :: a PNG error occured\n");
    return nullptr;
  }
  return bitmap;
}
