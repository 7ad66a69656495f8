// The buffer table and built-ins: numbering, errors, the game's save file, files through the save
// and bundle areas, a save that fails part way, encodings and digests, compression, and the
// surface and vertex copies through the graphics hooks.
#include <signal.h>
#include <sys/resource.h>

#include <dirent.h>

#include "core/Hash.h"
#include "data/Buffer.h"
#include "data/BufferGraphics.h"
#include "data/FileAreaFixture.h"
#include "support/ConsoleCapture.h"

namespace {

class BufferBuiltinTest : public FileAreaTest {};

// Wraps buffer_create as (size, kind, alignment) and returns the buffer number as an int.
int Create(int size, int kind, int alignment) { return static_cast<int>(Call("buffer_create", {size, kind, alignment}).Num()); }

TEST_F(BufferBuiltinTest, NumbersAreReusedAndTheTableDoubles) {
  // The first create sets up a 32-entry table. Filling all 32 makes the 33rd buffer, number 32,
  // double the table to 64.
  EXPECT_EQ(Create(1, 0, 1), 0);
  EXPECT_EQ(g_BufferCount, 32);
  for (int i = 1; i < 32; ++i) Create(1, 0, 1);
  EXPECT_EQ(Create(1, 0, 1), 32);
  EXPECT_EQ(g_BufferCount, 64);
  Call("buffer_delete", {3});
  EXPECT_EQ(Create(1, 0, 1), 3);
  // The lowest free number comes first, whatever the order of the deletes.
  Call("buffer_delete", {2});
  Call("buffer_delete", {7});
  // With 0 to 32 in use apart from 2 and 7, the creates return 2 and 7, then the next unused
  // number, 33.
  EXPECT_EQ(Create(1, 0, 1), 2);
  EXPECT_EQ(Create(1, 0, 1), 7);
  EXPECT_EQ(Create(1, 0, 1), 33);
  // A bad number is silent for buffer_delete and the quiet queries.
  Call("buffer_delete", {500});
  // buffer_exists also accepts the number as the text "3".
  EXPECT_EQ(Call("buffer_exists", {"3"}).Num(), 1.0);
  EXPECT_EQ(Call("buffer_exists", {500}).Num(), 0.0);
  EXPECT_EQ(Call("buffer_get_type", {-1}).Num(), -1.0);
}

TEST_F(BufferBuiltinTest, ErrorsNameTheirCause) {
  struct Case {
    const char* name;
    std::initializer_list<Val> args;
    const char* error;
  };
  // A valid 4-byte buffer, so each case below fails only on the cause its message names.
  const int b = Create(4, 0, 1);
  const Case cases[] = {
      {"buffer_create", {-1, 0, 1}, "buffer_create: Illegal size -1"},
      {"buffer_create", {10, 0, 0}, "buffer_create: Illegal alignment size 0"},
      {"buffer_create", {10, 0, 2048}, "buffer_create: Illegal alignment size 2048"},
      {"buffer_create", {10, 9, 1},
       "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
      {"buffer_write", {7, 1, 1}, "Illegal Buffer Index 7"},
      {"buffer_copy", {b, 0, 4, b, 0}, "Source and Destination buffers can't be the same"},
      {"buffer_copy", {9, 0, 4, b, 0}, "Illegal Source Buffer Index 9"},
      {"buffer_copy", {b, 0, 4, 9, 0}, "Illegal Destination Buffer Index 9"},
      {"buffer_compress", {9, 0, -1}, "Error in buffer_compress(): Illegal Buffer Index"},
      {"buffer_set_used_size", {b, -1}, "Illegal size passed to buffer_set_used_size -1"},
      {"buffer_get_surface", {b, 3, 0}, "surface does not exist 3"},
      {"buffer_create_from_vertex_buffer", {0, 0, 1},
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
  };
  for (const Case& c : cases) {
    CallResult r = CallBuiltIn(c.name, c.args);
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // The unknown kind gave its entry back.
  EXPECT_EQ(Create(1, 0, 1), 1);
  g_fSuppressErrors = true;
  // With errors suppressed, the same bad kind returns -1 instead of raising the message.
  EXPECT_EQ(Call("buffer_create", {10, 9, 1}).Num(), -1.0);
}

// A read past the end is a runtime error of the game; with errors suppressed the read gives 0.
TEST_F(BufferBuiltinTest, ReadingPastTheEndIsARuntimeErrorAndGivesZero) {
  const int b = Create(1, 1, 1);
  CallResult r = CallBuiltIn("buffer_read", {b, 5});
  EXPECT_EQ(r.error, "Attempting to read from outside the buffer, returning 0");
  // The failed read does not move the cursor.
  EXPECT_EQ(Call("buffer_tell", {b}).Num(), 0.0);
  g_fSuppressErrors = true;
  EXPECT_EQ(Call("buffer_read", {b, 5}).Num(), 0.0);
}

TEST_F(BufferBuiltinTest, TheGamesSaveFileRoundTrips) {
  const std::string text = "{ \"ROOT\": { \"PERMANENTRECORD\": 12 } }";
  // The buffer is sized to hold the text and one more byte, which the save shows to be a zero
  // terminator.
  const int b = Create(static_cast<int>(text.size()) + 1, 0, 1);
  EXPECT_EQ(Call("buffer_write", {b, 11, text.c_str()}).Num(), 0.0);
  Call("buffer_save", {b, "tolvicsavegame.sav"});
  Call("buffer_delete", {b});
  const std::string onDisk = ReadBytes(SavePath("tolvicsavegame.sav"));
  EXPECT_EQ(onDisk, text + std::string(1, '\0'));

  // The loaded buffer is as large as the file, and reading from the start gives the text back
  // without its terminator.
  const int b2 = static_cast<int>(Call("buffer_load", {"tolvicsavegame.sav"}).Num());
  EXPECT_GE(b2, 0);
  EXPECT_EQ(Call("buffer_get_size", {b2}).Num(), text.size() + 1.0);
  EXPECT_EQ(Call("buffer_read", {b2, 11}).Text(), text);

  ConsoleCapture console;
  EXPECT_EQ(Call("buffer_load", {"missing.sav"}).Num(), -1.0);
  // A missing file gives -1 and exactly one console line naming it.
  EXPECT_EQ(console.Count("ERROR!!! :: Failed to open file: missing.sav for buffer_load()\n"), 1);
  WriteBytes(BundlePath("x"), "bundle");
  EXPECT_EQ(Call("buffer_load", {"http://x"}).Num(), -1.0);
  // A used size, not the capacity, is saved; a 0-byte file loads as an empty grow buffer.
  const int big = Create(100, 0, 1);
  Call("buffer_write", {big, 11, "abc"});
  Call("buffer_save", {big, "four.bin"});
  // The file holds 4 bytes, not the 100-byte capacity, and saving leaves the buffer's size
  // unchanged.
  EXPECT_EQ(ReadBytes(SavePath("four.bin")).size(), 4u);
  EXPECT_EQ(Call("buffer_get_size", {big}).Num(), 100.0);
  WriteBytes(SavePath("empty.bin"), "");
  const int e = static_cast<int>(Call("buffer_load", {"empty.bin"}).Num());
  EXPECT_EQ(Call("buffer_get_size", {e}).Num(), 0.0);
  // The empty file gives a buffer of size 0 and type 1.
  EXPECT_EQ(Call("buffer_get_type", {e}).Num(), 1.0);
}

TEST_F(BufferBuiltinTest, LoadsReadTheSaveAreaFirstThenTheBundle) {
  WriteBytes(BundlePath("data.bin"), "BUNDLE");
  const int b = Create(8, 0, 1);
  // Only the bundle holds data.bin, so its six bytes land at offset 2 and the first two bytes stay
  // zero.
  Call("buffer_load_ext", {b, "data.bin", 2});
  IBuffer* buffer = GetIBuffer(b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_pData), 8), std::string("\0\0BUNDLE", 8));
  WriteBytes(SavePath("data.bin"), "SAVE");
  // Now the save area has data.bin, and it is read instead of the bundle: two bytes from source
  // offset 1 of "SAVE" give "AV".
  Call("buffer_load_partial", {b, "data.bin", 1, 2, 0});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_pData), 2), "AV");
}

TEST_F(BufferBuiltinTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string old(64, 'o');
  WriteBytes(SavePath("slot.sav"), old);
  const int b = Create(4096, 0, 1);
  // Fills all 4096 bytes with the value 65, which the final check reads back as 'A'.
  Call("buffer_fill", {b, 0, 1, 65, 4096});

  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit low = saved;
  // A 1024-byte file size limit makes writing 4096 bytes fail part way.
  low.rlim_cur = 1024;
  // SIGXFSZ is ignored so the oversized write fails with an error instead of ending the process.
  // The limit and the handler are restored right after the save.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  Call("buffer_save", {b, "slot.sav"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(ReadBytes(SavePath("slot.sav")), old);
  DIR* dir = opendir(m_Save.Path().c_str());
  int entries = 0;
  while (dirent* d = readdir(dir)) entries += d->d_name[0] != '.';
  closedir(dir);
  EXPECT_EQ(entries, 1);

  // Without the limit the same save replaces the file whole.
  Call("buffer_save", {b, "slot.sav"});
  EXPECT_EQ(ReadBytes(SavePath("slot.sav")), std::string(4096, 'A'));
}

TEST_F(BufferBuiltinTest, DigestsAndEncodings) {
  const int abc = Create(3, 0, 1);
  Call("buffer_write", {abc, 13, "abc"});
  EXPECT_EQ(Call("buffer_crc32", {abc, 0, -1}).Num(), 3403398717.0);
  // A length of 0 hashes no bytes, while -1 covers the whole buffer, as the sha1 and base64
  // results show.
  EXPECT_EQ(Call("buffer_crc32", {abc, 0, 0}).Num(), 4294967295.0);
  EXPECT_EQ(Call("buffer_sha1", {abc, 0, -1}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call("buffer_base64_encode", {abc, 0, -1}).Text(), "YWJj");

  // MD5 hashes the capacity, the unwritten bytes included.
  const int b16 = Create(16, 0, 1);
  // Only byte 0 is set to 1, yet the digest covers all 16 bytes, matching MD5 over {1, 0, …, 0}
  // computed directly.
  Call("buffer_write", {b16, 5, 1});
  Val md5 = Call("buffer_md5", {b16, 0, -1});
  MD5_CTX ctx;
  MD5Init(&ctx);
  const unsigned char bytes[16] = {1};
  MD5Update(&ctx, bytes, 16);
  MD5Final(&ctx);
  char expected[33];
  for (int i = 0; i < 16; ++i) std::snprintf(expected + 2 * i, 3, "%02x", ctx.digest[i]);
  EXPECT_EQ(md5.Text(), expected);

  const int decoded = static_cast<int>(Call("buffer_base64_decode", {"YWJjZA=="}).Num());
  EXPECT_EQ(Call("buffer_read", {decoded, 11}).Text(), "abcd");
  // An empty text decodes to no buffer and returns -1.
  EXPECT_EQ(Call("buffer_base64_decode", {""}).Num(), -1.0);
}

TEST_F(BufferBuiltinTest, CompressionRoundTripsEveryKind) {
  for (int kind : {0, 1, 2, 3}) {
    const int b = Create(300, kind, 1);
    // Bytes cycle 0 to 6. The used size is then set to 300 so that every kind compresses the full
    // range.
    for (int i = 0; i < 300; ++i) Call("buffer_poke", {b, i, 1, i % 7});
    Call("buffer_set_used_size", {b, 300});
    const int packed = static_cast<int>(Call("buffer_compress", {b, 0, -1}).Num());
    ASSERT_GE(packed, 0);
    // The compressed buffer keeps the source's kind.
    EXPECT_EQ(Call("buffer_get_type", {packed}).Num(), kind);
    // A fast result keeps its cursor at its end, every other kind at 0.
    EXPECT_EQ(Call("buffer_tell", {packed}).Num(), kind == 3 ? Call("buffer_get_size", {packed}).Num() : 0.0);
    const int unpacked = static_cast<int>(Call("buffer_decompress", {packed}).Num());
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Call("buffer_get_size", {unpacked}).Num(), 300.0);
    // Decompressing restores all 300 bytes exactly, for each kind.
    EXPECT_EQ(std::memcmp(GetIBuffer(unpacked)->m_pData, GetIBuffer(b)->m_pData, 300), 0) << kind;
  }
  // Data that is not a zlib stream, or is cut short, gives -1 and a log line.
  const int junk = Create(5, 1, 1);
  Call("buffer_write", {junk, 13, "junk!"});
  ConsoleCapture console;
  EXPECT_EQ(Call("buffer_decompress", {junk}).Num(), -1.0);
  // The failure logs one line beginning with the inflate error text.
  EXPECT_EQ(console.Count("inflate failed with error:"), 1);
}

// A 2x1 surface and a vertex buffer of three 4-byte vertices, served through the graphics hooks.
const uint8_t kPixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Receives the pixels that buffer_set_surface passes to the surfaceSet hook.
uint8_t g_Uploaded[8];
const uint8_t kVertices[12] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};

TEST_F(BufferBuiltinTest, SurfacesAndVertexBuffersThroughTheGraphicsHooks) {
  // Only surface 1 exists, 2x1 pixels, so 8 bytes. Grab returns a MemoryManager allocation holding
  // kPixels.
  g_BufferGraphics.surfaceExists = [](int s) { return s == 1; };
  g_BufferGraphics.surfaceWidth = [](int) { return 2; };
  g_BufferGraphics.surfaceHeight = [](int) { return 1; };
  g_BufferGraphics.surfaceGrab = [](int) {
    auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(8, __FILE__, __LINE__, false));
    std::memcpy(p, kPixels, 8);
    return p;
  };
  g_BufferGraphics.surfaceSet = [](int, const uint8_t* rgba) { std::memcpy(g_Uploaded, rgba, 8); };
  // Only handle 5 is a vertex buffer: three 4-byte vertices.
  g_BufferGraphics.vertexBuffer = [](int handle, BufferVertexSource* out) {
    if (handle != 5) return false;
    *out = {kVertices, 3, 4, false};
    return true;
  };
  // A size-0 buffer of kind 1. Reading the surface to offset 2 grows it to 2 + 8 = 10 bytes.
  const int b = Create(0, 1, 1);
  Call("buffer_get_surface", {b, 1, 2});
  EXPECT_EQ(Call("buffer_get_size", {b}).Num(), 10.0);
  EXPECT_EQ(std::memcmp(GetIBuffer(b)->m_pData + 2, kPixels, 8), 0);
  // The same 8 bytes at offset 2 are handed back through surfaceSet.
  Call("buffer_set_surface", {b, 1, 2});
  EXPECT_EQ(std::memcmp(g_Uploaded, kPixels, 8), 0);

  const int v = static_cast<int>(Call("buffer_create_from_vertex_buffer_ext", {5, 0, 1, 1, 9}).Num());
  // 8 bytes starting with 20, the second vertex's first byte: two vertices from vertex 1 on.
  EXPECT_EQ(Call("buffer_get_size", {v}).Num(), 8.0);
  EXPECT_EQ(GetIBuffer(v)->m_pData[0], 20);
  // Start vertex 3 is past the last of the three vertices (0 to 2).
  EXPECT_EQ(CallBuiltIn("buffer_copy_from_vertex_buffer", {5, 3, 1, v, 0}).error,
            "buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
  // Restores the default hooks so later tests do not call these lambdas.
  g_BufferGraphics = BufferGraphicsHooks{};
}

}  // namespace
