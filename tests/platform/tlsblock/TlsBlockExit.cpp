// Opens the TLS library named by argv[1] and has glibc allocate this thread's block of it 16 bytes
// past a page boundary, where the sanitizer runtime misreads a block's bounds; keeps a chunk only
// through that block, then returns from main, so that the leak check runs with the block in place.
// With a second argument it also drops a chunk of 77 bytes: a real leak the check must report.
// Run with the quarantine off (ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0),
// so that the chunk freed last is the next one malloc hands out in its size.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr size_t kBlockSize = 3 * sizeof(void*);
constexpr int kMaxTries = 1 << 20;
void* volatile g_dropped = nullptr;
}  // namespace

int main(int argc, char** argv) {
  void* library = argc > 1 ? dlopen(argv[1], RTLD_NOW) : nullptr;
  if (library == nullptr) {
    std::fprintf(stderr, "cannot open the TLS library: %s\n", argc > 1 ? dlerror() : "none named");
    return 2;
  }
  const auto slots = reinterpret_cast<void** (*)()>(dlsym(library, "TlsBlockSlots"));
  if (slots == nullptr) return 2;

  // Chunks of the block's size until one starts 16 bytes past a page; that one is freed, and the
  // thread's first use of the library's TLS allocates its block there.
  std::vector<void*> held;
  held.reserve(kMaxTries);
  void* wanted = nullptr;
  for (int i = 0; i < kMaxTries && wanted == nullptr; ++i) {
    void* chunk = std::malloc(kBlockSize);
    if (reinterpret_cast<uintptr_t>(chunk) % 4096 == 16) {
      wanted = chunk;
    } else {
      held.push_back(chunk);
    }
  }
  std::free(wanted);
  void** block = slots();
  for (void* chunk : held) std::free(chunk);

  block[1] = std::malloc(100);
  if (argc > 2) {
    g_dropped = std::malloc(77);
    g_dropped = nullptr;
  }
  std::printf("%s\n", wanted != nullptr && static_cast<void*>(block) == wanted ? "block placed" : "block not placed");
  std::fflush(stdout);
  return 0;
}
