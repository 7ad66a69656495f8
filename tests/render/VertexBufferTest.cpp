// Vertex formats and vertex buffers through their built-ins: element layout of a format, the
// validating writers' placement and reports, growth, submission in pieces, and a frozen buffer
// drawing the same pixels as the batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "RenderFixture.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "render/BufferVertex.h"
#include "render/Function_Shader.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "render/VertexFormat.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

namespace {

using namespace builtin_call;

// Registers the formats and the vertex built-ins once per process. Each test then starts with the
// set chosen by Setup_VertexBufferFunctions(true), whose writers report misuse; tests that call it
// with false use the quiet set for the rest of the test.
class VertexBuffers : public RenderTest {
 protected:
  static void SetUpTestSuite() {
    RenderTest::SetUpTestSuite();
    // The static flag keeps the two registrations from running a second time if the suite set-up
    // is entered again.
    static bool registered = false;
    if (!registered) {
      InitVertexFormats();
      InitBufferVertexFunctions();
    }
    registered = true;
  }
  void SetUp() override {
    RenderTest::SetUp();
    Setup_VertexBufferFunctions(true);
  }
  void TearDown() override {
    RenderTest::TearDown();
    // Freeing every vertex buffer and dropping any format still under construction keeps one
    // test's handles and half-built formats out of the next.
    FreeAllBufferVertex();
    ClearVertexFormatConstruction();
  }

  // Position (2D), colour, texture coordinate.
  static int Format2D() {
    // Position takes 8 bytes at offset 0, colour 4 bytes at 8 and texture coordinate 8 bytes at
    // 12, for a stride of 20, as the layout test checks.
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    return static_cast<int>(CallNum("vertex_format_end"));
  }
  // Adds the listed elements in order. An empty list yields a format with no elements, which the
  // byte-buffer test uses.
  static int FormatOf(std::initializer_list<const char*> adders) {
    Call("vertex_format_begin");
    for (const char* a : adders) Call(a);
    return static_cast<int>(CallNum("vertex_format_end"));
  }
};

TEST_F(VertexBuffers, FormatLayoutAndReports) {
  const int id = Format2D();
  // Every id carries this bit; the death test below shows the first id of a run is exactly
  // 0x1000000.
  EXPECT_EQ(0x1000000, id & 0x1000000);
  const VertexFormat* f = GetVertexFormat(id);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0, f->m_pElements[0].m_Offset);
  EXPECT_EQ(8, f->m_pElements[1].m_Offset);
  EXPECT_EQ(12, f->m_pElements[2].m_Offset);
  EXPECT_EQ(20u, f->m_Stride);
  EXPECT_EQ(7u, f->m_AllFlags);
  EXPECT_EQ(0x16u, f->m_UsageMask);
  EXPECT_EQ(id + 1, FormatOf({"vertex_format_add_position"})) << "ids count up";
  Errors errors;
  // Ending with no format begun is reported.
  Call("vertex_format_end");
  EXPECT_TRUE(errors.Reported("vertex_format_end(): Can't end format, you haven't started one yet."));
  errors.Clear();
  Call("vertex_format_begin");
  // A format takes 32 elements. The 33rd is reported, and the following end still closes the
  // format, so the next begin starts clean.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal");
  EXPECT_FALSE(errors.Any());
  Call("vertex_format_add_normal");
  EXPECT_TRUE(errors.Reported("vertex_format_add_normal(): Too many elements"));
  Call("vertex_format_end");
  errors.Clear();
  Call("vertex_format_begin");
  // Type 7 is refused as illegal. The pair (3, 6) is accepted, and its element's usage reads back
  // as eVU_TexCoord.
  Call("vertex_format_add_custom", {Num(7), Num(1)});
  EXPECT_TRUE(errors.Reported("vertex_format_add_custom(): illegal types"));
  Call("vertex_format_add_custom", {Num(3), Num(6)});
  const VertexFormat* custom = GetVertexFormat(static_cast<int>(CallNum("vertex_format_end")));
  ASSERT_NE(nullptr, custom);
  EXPECT_EQ(eVU_TexCoord, custom->m_pElements[0].m_Usage);
  Call("vertex_format_delete", {Num(12345)});  // never issued: nothing happens
}

TEST_F(VertexBuffers, WritersPlaceElementsAndReportMisuse) {
  const int format = Format2D();
  const int vb = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(vb), Num(format)});
  ConsoleCapture console;
  // Texture coordinate comes third in this format. Writing it first is accepted, and the console
  // carries the warning twice for this one call.
  Call("vertex_texcoord", {Num(vb), Num(0.25), Num(0.75)});
  EXPECT_EQ(2, console.Count("warning - vertex_texcoord - vertex buffer is being filled out of order"));
  Errors errors;
  // The buffer handle is missing, so only two arguments arrive where three are needed.
  Call("vertex_colour", {Num(255), Num(0.5)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: Illegal argument count"));
  Call("vertex_colour", {Num(vb), Num(255), Num(0.5)});
  Call("vertex_colour", {Num(vb), Num(255), Num(0.5)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"));
  errors.Clear();
  // The vertex still lacks its position, so ending is refused and the vertex count stays at 0.
  Call("vertex_end", {Num(vb)});
  EXPECT_TRUE(errors.Reported("Must finish writing vertex before end."));
  EXPECT_EQ(0, CallNum("vertex_get_number", {Num(vb)}));
  // Position completes the vertex even though its elements came out of order, so the count becomes
  // 1.
  Call("vertex_position", {Num(vb), Num(1), Num(2)});
  EXPECT_EQ(1, CallNum("vertex_get_number", {Num(vb)}));
  const uint8_t* bytes = GetBufferVertex(vb)->m_pData;
  // Colour 255 becomes bytes FF 00 00 at the format's colour offset 8. Alpha 0.5 becomes 0x7F (0.5
  // × 255 = 127.5, stored as 127).
  EXPECT_EQ(0, std::memcmp(bytes + 8, "\xFF\x00\x00\x7F", 4)) << "colour 255 with alpha 0.5";
  float uv[2];
  std::memcpy(uv, bytes + 12, 8);
  EXPECT_EQ(0.25f, uv[0]);
  Call("vertex_end", {Num(vb)});
  errors.Clear();
  // After end, any write needs a new vertex_begin.
  Call("vertex_position", {Num(vb), Num(1), Num(2)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
  errors.Clear();
  Call("vertex_submit", {Num(99), Num(4), Num(-1)});
  EXPECT_TRUE(errors.Reported("vertex_submit: Illegal vertex buffer specified."));
}

TEST_F(VertexBuffers, ColourWordsAndGrowth) {
  // Colour comes first at 0 and position at 4, so the stride is 12 and vertex i starts at byte 12
  // × i.
  const int format = FormatOf({"vertex_format_add_colour", "vertex_format_add_position"});
  // A request for 10 bytes still gives a 256-byte buffer.
  const int vb = static_cast<int>(CallNum("vertex_create_buffer_ext", {Num(10)}));
  EXPECT_EQ(256, CallNum("vertex_get_buffer_size", {Num(vb)}));
  Call("vertex_begin", {Num(vb), Num(format)});
  struct Case {
    double alpha;
    uint8_t byte;
  };
  // Alpha is clamped. 1.2 is stored as 255 in vertex 0's byte 3, and -1 as 0 in vertex 1's byte
  // 15.
  for (Case c : {Case{1.2, 255}, Case{-1, 0}}) {
    Call("vertex_colour", {Num(vb), Num(0x00FF00), Num(c.alpha)});
    Call("vertex_position", {Num(vb), Num(0), Num(0)});
  }
  // Vertex 2 starts at byte 24. The word 0x80FF0000 is stored there as bytes FF 00 00 80.
  Call("vertex_argb", {Num(vb), Num(double(0x80FF0000u))});
  Call("vertex_position", {Num(vb), Num(0), Num(0)});
  const uint8_t* b = GetBufferVertex(vb)->m_pData;
  EXPECT_EQ(255, b[3]);
  EXPECT_EQ(0, b[12 + 3]);
  EXPECT_EQ(0, std::memcmp(b + 24, "\xFF\x00\x00\x80", 4)) << "0xAARRGGBB becomes R, G, B, A bytes";
  // Vertices 3 to 20 bring the total to 21 × 12 = 252 bytes, which still fits in 256. The 22nd
  // vertex needs 264 bytes, and its first write grows the buffer to 396.
  for (int i = 3; i < 21; ++i) {
    Call("vertex_colour", {Num(vb), Num(0), Num(1)});
    Call("vertex_position", {Num(vb), Num(0), Num(0)});
  }
  EXPECT_EQ(256, CallNum("vertex_get_buffer_size", {Num(vb)}));
  Call("vertex_colour", {Num(vb), Num(0), Num(1)});  // the 22nd vertex starts
  EXPECT_EQ(396, CallNum("vertex_get_buffer_size", {Num(vb)}));
}

TEST_F(VertexBuffers, LargeBuffersGoInPiecesOnlyAsLists) {
  struct Case {
    int type;
    uint32_t stride;
    uint32_t piece;
  };
  // The piece is min(0x90000 / stride, 16384) cut to whole points, lines or triangles; other
  // primitive types cannot be split.
  for (Case c : {Case{4, 24, 16383}, Case{1, 24, 16384}, Case{2, 24, 16384}, Case{4, 40, 14745}, Case{2, 40, 14744},
                 Case{5, 24, 0}, Case{3, 24, 0}, Case{6, 24, 0}})
    EXPECT_EQ(c.piece, VertexSubmitPieceSize(c.type, c.stride)) << c.type << "/" << c.stride;

  const int format = FormatOf({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  ASSERT_EQ(24u, GetVertexFormat(format)->m_Stride);
  // Switches to the quiet writers for the 60,000 writer calls below.
  Setup_VertexBufferFunctions(false);
  const int vb = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(vb), Num(format)});
  // Degenerate triangles with a red quad at vertices 19,992 to 19,997: it lies in the second piece
  // (16,383 + 3,617).
  const float quad[6][2] = {{10, 10}, {30, 10}, {10, 30}, {30, 10}, {30, 30}, {10, 30}};
  for (int i = 0; i < 20000; ++i) {
    // The quad starts at 19992, a multiple of 3, so it forms two whole triangles. In the second
    // piece it sits at vertices 3609 to 3614.
    const bool inQuad = i >= 19992 && i < 19998;
    Call("vertex_position_3d", {Num(vb), Num(inQuad ? quad[i - 19992][0] : 0), Num(inQuad ? quad[i - 19992][1] : 0),
                                Num(0)});
    // The colour 0x0000FF is what makes the checked pixel read RGBA(255, 0, 0, 255).
    Call("vertex_colour", {Num(vb), Num(0x0000FF), Num(1)});
    Call("vertex_texcoord", {Num(vb), Num(0), Num(0)});
  }
  Call("vertex_end", {Num(vb)});
  ASSERT_EQ(20000, CallNum("vertex_get_number", {Num(vb)}));
  ConsoleCapture console;
  Graphics::Flush();
  const int drawn = g_TrianglesDrawn;
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(20000, g_TrianglesDrawn - drawn) << "every vertex reaches the batch";
  EXPECT_EQ(RGBA(255, 0, 0, 255), ScreenPixel(20, 20)) << "the second piece is copied from where it lies";
  EXPECT_EQ(0, console.Count("vertex_submit()::size exceeds maximum allowable size\n"));
  const int afterList = g_TrianglesDrawn;
  // Type 5 has piece size 0, so a buffer too large for one submit is reported once and nothing of
  // it is drawn.
  Call("vertex_submit", {Num(vb), Num(5), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(1, console.Count("vertex_submit()::size exceeds maximum allowable size\n"));
  EXPECT_EQ(afterList, g_TrianglesDrawn) << "the strip draws nothing";
}

// The fast set (and the direct entries) quietly ignore a buffer they cannot write: missing, frozen
// or not begun. Nothing is reported and nothing changes.
TEST_F(VertexBuffers, FastSetIgnoresBuffersItCannotWrite) {
  const int format = FormatOf({"vertex_format_add_position"});
  const int frozen = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(frozen), Num(format)});
  Call("vertex_position", {Num(frozen), Num(1), Num(2)});
  Call("vertex_end", {Num(frozen)});
  // Freezing returns 0 on success. From then on the quiet writers leave this buffer alone.
  ASSERT_EQ(0, CallNum("vertex_freeze", {Num(frozen)}));
  const int idle = static_cast<int>(CallNum("vertex_create_buffer"));
  Setup_VertexBufferFunctions(false);
  Errors errors;
  // The four handles are a frozen buffer, one created but never begun, one never created, and a
  // negative handle.
  for (int handle : {frozen, idle, idle + 1, -1}) {
    Call("vertex_position", {Num(handle), Num(5), Num(6)});
    QZKQL_vertex_position(handle, 5, 6);
    Call("vertex_submit", {Num(handle), Num(4), Num(-1)});
    // Freezing returns -1 for each of these four handles, including a second freeze of the frozen
    // buffer.
    EXPECT_EQ(-1, CallNum("vertex_freeze", {Num(handle)})) << handle;
  }
  EXPECT_FALSE(errors.Any());
  // The frozen buffer keeps its single vertex. The idle buffer neither gained vertices nor moved
  // its write position, and no buffer appeared for the never-created handle.
  EXPECT_EQ(1u, GetBufferVertex(frozen)->m_NumVertices);
  EXPECT_EQ(0u, GetBufferVertex(idle)->m_NumVertices);
  EXPECT_EQ(0u, GetBufferVertex(idle)->m_WritePos);
  EXPECT_EQ(nullptr, GetBufferVertex(idle + 1));
}

// Compiled code's entries append in call order like the fast set; begin and end still check.
TEST_F(VertexBuffers, DirectEntriesAppendInCallOrder) {
  const int format = Format2D();
  // A buffer created with size 0 still takes all writes below.
  const int vb = static_cast<int>(CallNum("vertex_create_buffer_ext", {Num(0)}));
  QZKQL_vertex_begin(vb, format);
  // Twenty vertices of stride 20 end the writes at byte 400.
  for (int i = 0; i < 20; ++i) {
    QZKQL_vertex_position(vb, float(i), 2);
    QZKQL_vertex_argb(vb, 0x80FF0000u);
    QZKQL_vertex_texcoord(vb, 0.5f, 1);
  }
  QZKQL_vertex_end(vb);
  const Buffer_Vertex* b = GetBufferVertex(vb);
  EXPECT_EQ(20u, b->m_NumVertices);
  EXPECT_EQ(400u, b->m_WritePos);
  // End clears the write format to -1 but keeps the format the buffer was filled with.
  EXPECT_EQ(b->m_WriteFormat, -1);
  EXPECT_EQ(format, b->m_Format);
  float x;
  // Vertex 19 starts at 19 × 20 = 380. Its x is 19, and its colour at 388 holds the argb word as
  // FF 00 00 80.
  std::memcpy(&x, b->m_pData + 19 * 20, 4);
  EXPECT_EQ(19.0f, x);
  EXPECT_EQ(0, std::memcmp(b->m_pData + 19 * 20 + 8, "\xFF\x00\x00\x80", 4));
  Call("vertex_format_begin");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_custom", {Num(eVT_UByte4), Num(7)});
  const int other = static_cast<int>(CallNum("vertex_format_end"));
  // Beginning again, here with a colour-plus-custom format, writes from byte 0 over the old data.
  // Colour 0x0000FF at alpha 0.5 gives FF 00 00 7F, and 0x103 keeps only its low byte 03.
  QZKQL_vertex_begin(vb, other);
  QZKQL_vertex_colour(vb, 0x0000FF, 0.5f);
  QZKQL_vertex_ubyte4(vb, 1, 2, 0x103, 4);
  EXPECT_EQ(0, std::memcmp(b->m_pData, "\xFF\x00\x00\x7F\x01\x02\x03\x04", 8));
  Errors errors;
  // vb + 1 was never created, and format 99 was never issued; each is reported.
  QZKQL_vertex_begin(vb + 1, format);
  EXPECT_TRUE(errors.Reported("Illegal vertex buffer specified"));
  errors.Clear();
  QZKQL_vertex_begin(vb, 99);
  EXPECT_TRUE(errors.Reported("Illegal vertex format specified"));
}

TEST_F(VertexBuffers, BuffersFromByteBuffers) {
  const int format = FormatOf({"vertex_format_add_position", "vertex_format_add_colour"});
  const int bytes = CreateBuffer(64, eBuffer_Format_Grow, 1);
  ASSERT_GE(bytes, 0);
  uint8_t data[36];
  for (int i = 0; i < 36; ++i) data[i] = static_cast<uint8_t>(i);
  Buffer_Write_Array(bytes, data, 36);
  // The byte buffer holds 36 bytes, and this format's stride is 8 + 4 = 12, so the vertex buffer
  // gets 3 vertices. It reports the same 256-byte size as a fresh buffer and copies the bytes
  // unchanged.
  const int vb = static_cast<int>(CallNum("vertex_create_buffer_from_buffer", {Num(bytes), Num(format)}));
  ASSERT_NE(nullptr, GetBufferVertex(vb));
  EXPECT_EQ(3, CallNum("vertex_get_number", {Num(vb)}));
  EXPECT_EQ(256, CallNum("vertex_get_buffer_size", {Num(vb)}));
  EXPECT_EQ(0, std::memcmp(data, GetBufferVertex(vb)->m_pData, 36));
  // Starting at byte 12 and taking 2 vertices yields exactly 24 bytes, taken from bytes 12 to 35.
  const int ext =
      static_cast<int>(CallNum("vertex_create_buffer_from_buffer_ext", {Num(bytes), Num(format), Num(12), Num(2)}));
  EXPECT_EQ(24, CallNum("vertex_get_buffer_size", {Num(ext)}));
  EXPECT_EQ(0, std::memcmp(data + 12, GetBufferVertex(ext)->m_pData, 24));
  // A format without elements has no vertex size: reported, and no buffer is made.
  const int empty = FormatOf({});
  Errors errors;
  EXPECT_EQ(-1, CallNum("vertex_create_buffer_from_buffer", {Num(bytes), Num(empty)}));
  EXPECT_TRUE(errors.Reported("vertex_create_buffer_from_buffer: could not create vertex buffer"));
  // No buffer was made, so the next handle after ext is still unused.
  EXPECT_EQ(nullptr, GetBufferVertex(ext + 1));
  errors.Clear();
  CallNum("vertex_create_buffer_from_buffer", {Num(9999), Num(format)});
  EXPECT_TRUE(errors.Reported("vertex_create_buffer_from_buffer: specified buffer doesn't exists"));
  // Only the byte buffer is freed here; TearDown frees the vertex buffers.
  FreeIBuffer(bytes);
}

// Ids count the formats finished since start-up: the run's first is 0x1000000. The check runs in a
// fresh process ("threadsafe" death tests start the program again), where no format exists yet.
TEST(VertexFormatIds, TheFirstFormatOfARunIs0x1000000) {
  // The threadsafe style runs the body in a newly started copy of the program. The id counter
  // there starts from zero formats.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* first = new VertexFormat();
        first->Add(eVT_Float2, eVU_Position, 1);
        AddVertexFormat(first);
        auto* second = new VertexFormat();
        AddVertexFormat(second);
        std::exit(first->m_ID == 16777216 && second->m_ID == 16777217 && GetVertexFormat(16777216) == first ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(VertexFormatSwap, EndianSwapReversesEveryWord) {
  VertexFormat f;
  f.Add(eVT_Float2, eVU_Position, 1);
  // With a 4-byte colour, the stride is 8 + 4 = 12.
  f.Add(eVT_Colour, eVU_Colour, 2);  // stride 12: three words
  uint8_t data[36];
  const auto fill = [&] {
    for (int i = 0; i < 36; ++i) data[i] = static_cast<uint8_t>(i);
  };
  // Two vertices from offset 4, without wrap: bytes 4..27 swapped word by word.
  fill();
  // Vertices at 4..15 and 16..27 have each 4-byte word reversed: 4..7 becomes 7 6 5 4, and 24..27
  // becomes 27 26 25 24. Bytes 0..3 and 28 onward keep their values.
  f.EndianSwapBuffer(data, 2, 4, 36, false);
  EXPECT_EQ(0, data[0]);
  EXPECT_EQ(7, data[4]);
  EXPECT_EQ(4, data[7]);
  EXPECT_EQ(27, data[24]);
  EXPECT_EQ(28, data[28]);
  // Cut to what fits after the offset: one vertex of the three asked for.
  fill();
  // Only 16 bytes remain after offset 20. One 12-byte vertex (20..31) is swapped, and the second
  // is left whole.
  f.EndianSwapBuffer(data, 3, 20, 36, false);
  EXPECT_EQ(23, data[20]);
  EXPECT_EQ(32, data[32]) << "no partial vertex";
  // Wrapped: the second vertex starts at 30 and its second word spans the end of the block.
  fill();
  // The first vertex covers 18..29. The second starts at 30 with the word 30..33, then wraps for
  // 34, 35, 0, 1, which reverse to 1, 0, 35, 34, and ends with the word 2..5.
  f.EndianSwapBuffer(data, 2, 18, 36, true);
  EXPECT_EQ(21, data[18]);
  EXPECT_EQ(33, data[30]);
  EXPECT_EQ(1, data[34]) << "word 34, 35, 0, 1";
  EXPECT_EQ(35, data[0]);
  EXPECT_EQ(34, data[1]);
  EXPECT_EQ(5, data[2]) << "word 2..5";
  fill();
  f.EndianSwapBuffer(data, 2, 0, -1, true);
  EXPECT_EQ(0, data[0]) << "a negative size with wrap does nothing";
  // This format is never registered, so the test frees the element array that Add allocated.
  MemoryManager::Free(f.m_pElements);
}

TEST_F(VertexBuffers, FrozenQuadDrawsTheSamePixelsAsTheBatch) {
  const int format = FormatOf({"vertex_format_add_position", "vertex_format_add_colour"});
  const int vb = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(vb), Num(format)});
  const float corners[6][2] = {{10, 10}, {30, 10}, {10, 30}, {30, 10}, {30, 30}, {10, 30}};
  for (const auto& c : corners) {
    Call("vertex_position", {Num(vb), Num(c[0]), Num(c[1])});
    // Colour 0xFF0000 reads back as the blue pixel RGBA(0, 0, 255, 255).
    Call("vertex_colour", {Num(vb), Num(0xFF0000), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  const uint32_t batched = ScreenPixel(20, 20);
  EXPECT_EQ(RGBA(0, 0, 255, 255), batched);
  // Clearing to black makes the frozen draw below show only its own pixels.
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
  EXPECT_EQ(0, CallNum("vertex_freeze", {Num(vb)}));
  Errors errors;
  // Type 6 is refused for a frozen buffer and reported.
  Call("vertex_submit", {Num(vb), Num(6), Num(-1)});
  EXPECT_TRUE(errors.Reported("vertex_submit: Primitive type error."));
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(batched, ScreenPixel(20, 20));
  // x 35 lies outside the quad (10..30), so it stays black.
  EXPECT_EQ(RGBA(0, 0, 0, 255), ScreenPixel(35, 20));
  // A lost GPU copy is rebuilt from the kept bytes.
  InvalidateFrozenVBs();
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(batched, ScreenPixel(20, 20));
  // After deletion, the handle is reported as illegal, and neither the counter nor the screen
  // changes.
  Call("vertex_delete_buffer", {Num(vb)});
  errors.Clear();
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
  const int drawn = g_TrianglesDrawn;
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_TRUE(errors.Reported("vertex_submit: Illegal vertex buffer specified."));
  EXPECT_EQ(drawn, g_TrianglesDrawn);
  EXPECT_EQ(RGBA(0, 0, 0, 255), ScreenPixel(20, 20));
}

}  // namespace
