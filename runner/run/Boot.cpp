// Start-up and shut-down of the runner; see Boot.h.
#include "run/Boot.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "run/CompiledCode.h"

namespace {

// The size comes from seeking to the end. A negative ftell result or a short read gives false. An
// empty file gives true with an empty vector, because reading 0 bytes returns 0.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(f);
    return false;
  }
  out.resize(static_cast<size_t>(size));
  bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  std::fclose(f);
  return ok;
}

// Assembles the value from bytes in little-endian order whatever the host's byte order: bytes 10
// 00 00 00 give 16.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int Runner_Boot(int argc, char** argv) {
  const char* gameName = nullptr;
  // Only "-game" followed by a value counts, and a later one replaces an earlier one; a trailing
  // "-game" with nothing after it is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) gameName = argv[++i];
  }

  SLLVMVars vars{};
  // The compiled code's tables are taken before the game name is checked, so this happens even on
  // the failing exits.
  InitLLVM(&vars);

  if (!gameName || !*gameName) {
    std::fprintf(stderr, "Unable to find game!!: %s\n", gameName ? gameName : "");
    return 1;
  }
  std::printf("RunnerLoadGame: %s\n", gameName);
  std::vector<uint8_t> file;
  if (!ReadWholeFile(gameName, file)) {
    std::printf("FAILED to load File %s\n", gameName);
    std::fprintf(stderr, "Unable to find game!!: %s\n", gameName);
    return 1;
  }
  std::printf("Loaded File %s(%d)\n", gameName, static_cast<int>(file.size()));
  if (file.size() >= 4 && std::memcmp(file.data(), "FORM", 4) == 0) std::printf("IFF wad found\n");

  // Walk the chunk table once so a broken container shows at start-up.
  if (file.size() >= 9 && LoadU32(file.data() + 4) == file.size() - 8) {
    // Each chunk is a 4-byte tag, a 4-byte length, then its body. A length reaching past the end
    // moves off beyond the size, which ends the loop, and fewer than 8 remaining bytes also stops
    // it.
    for (size_t off = 8; off + 8 <= file.size();) {
      uint32_t len = LoadU32(file.data() + off + 4);
      // %.4s prints exactly the four tag bytes, which carry no terminating NUL.
      std::printf("Process Chunk: %.4s   %u\n", reinterpret_cast<const char*>(file.data() + off), len);
      off += static_cast<size_t>(len) + 8;
    }
  }
  std::printf("Runner shut down\n");
  return 0;
}
