// Vertex formats and vertex buffers through their built-ins: element layout of a format, the
// validating writers' placement and reports, growth, submission in pieces, and a frozen buffer
// drawing the same pixels as the batch.
#include <gtest/gtest.h>

#include <cstring>

#include "RenderFixture.h"
#include "render/BufferVertex.h"
#include "render/Function_Shader.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "render/VertexFormat.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

namespace {

using namespace builtin_call;

class VertexBuffers : public RenderTest {
 protected:
  static void SetUpTestSuite() {
    RenderTest::SetUpTestSuite();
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
    FreeAllBufferVertex();
    ClearVertexFormatConstruction();
  }

  // Position (2D), colour, texture coordinate.
  static int Format2D() {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    return static_cast<int>(CallNum("vertex_format_end"));
  }
  static int FormatOf(std::initializer_list<const char*> adders) {
    Call("vertex_format_begin");
    for (const char* a : adders) Call(a);
    return static_cast<int>(CallNum("vertex_format_end"));
  }
};

TEST_F(VertexBuffers, FormatLayoutAndReports) {
  const int id = Format2D();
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
  Call("vertex_format_end");
  EXPECT_TRUE(errors.Reported("vertex_format_end(): Can't end format, you haven't started one yet."));
  errors.Clear();
  Call("vertex_format_begin");
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal");
  EXPECT_FALSE(errors.Any());
  Call("vertex_format_add_normal");
  EXPECT_TRUE(errors.Reported("vertex_format_add_normal(): Too many elements"));
  Call("vertex_format_end");
  errors.Clear();
  Call("vertex_format_begin");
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
  Call("vertex_texcoord", {Num(vb), Num(0.25), Num(0.75)});
  EXPECT_EQ(2, console.Count("warning - vertex_texcoord - vertex buffer is being filled out of order"));
  Errors errors;
  Call("vertex_colour", {Num(255), Num(0.5)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: Illegal argument count"));
  Call("vertex_colour", {Num(vb), Num(255), Num(0.5)});
  Call("vertex_colour", {Num(vb), Num(255), Num(0.5)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"));
  errors.Clear();
  Call("vertex_end", {Num(vb)});
  EXPECT_TRUE(errors.Reported("Must finish writing vertex before end."));
  EXPECT_EQ(0, CallNum("vertex_get_number", {Num(vb)}));
  Call("vertex_position", {Num(vb), Num(1), Num(2)});
  EXPECT_EQ(1, CallNum("vertex_get_number", {Num(vb)}));
  const uint8_t* bytes = GetBufferVertex(vb)->m_pData;
  EXPECT_EQ(0, std::memcmp(bytes + 8, "\xFF\x00\x00\x7F", 4)) << "colour 255 with alpha 0.5";
  float uv[2];
  std::memcpy(uv, bytes + 12, 8);
  EXPECT_EQ(0.25f, uv[0]);
  Call("vertex_end", {Num(vb)});
  errors.Clear();
  Call("vertex_position", {Num(vb), Num(1), Num(2)});
  EXPECT_TRUE(errors.Reported("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
  errors.Clear();
  Call("vertex_submit", {Num(99), Num(4), Num(-1)});
  EXPECT_TRUE(errors.Reported("vertex_submit: Illegal vertex buffer specified."));
}

TEST_F(VertexBuffers, ColourWordsAndGrowth) {
  const int format = FormatOf({"vertex_format_add_colour", "vertex_format_add_position"});
  const int vb = static_cast<int>(CallNum("vertex_create_buffer_ext", {Num(10)}));
  EXPECT_EQ(256, CallNum("vertex_get_buffer_size", {Num(vb)}));
  Call("vertex_begin", {Num(vb), Num(format)});
  struct Case {
    double alpha;
    uint8_t byte;
  };
  for (Case c : {Case{1.2, 255}, Case{-1, 0}}) {
    Call("vertex_colour", {Num(vb), Num(0x00FF00), Num(c.alpha)});
    Call("vertex_position", {Num(vb), Num(0), Num(0)});
  }
  Call("vertex_argb", {Num(vb), Num(double(0x80FF0000u))});
  Call("vertex_position", {Num(vb), Num(0), Num(0)});
  const uint8_t* b = GetBufferVertex(vb)->m_pData;
  EXPECT_EQ(255, b[3]);
  EXPECT_EQ(0, b[12 + 3]);
  EXPECT_EQ(0, std::memcmp(b + 24, "\xFF\x00\x00\x80", 4)) << "0xAARRGGBB becomes R, G, B, A bytes";
  for (int i = 3; i < 21; ++i) {
    Call("vertex_colour", {Num(vb), Num(0), Num(1)});
    Call("vertex_position", {Num(vb), Num(0), Num(0)});
  }
  EXPECT_EQ(256, CallNum("vertex_get_buffer_size", {Num(vb)}));
  Call("vertex_colour", {Num(vb), Num(0), Num(1)});  // the 22nd vertex starts
  EXPECT_EQ(396, CallNum("vertex_get_buffer_size", {Num(vb)}));
}

TEST_F(VertexBuffers, LargeBuffersGoInPiecesOnlyAsLists) {
  const int format = FormatOf({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_colour",
                               "vertex_format_add_colour"});
  ASSERT_EQ(24u, GetVertexFormat(format)->m_Stride);
  Setup_VertexBufferFunctions(false);
  const int vb = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(vb), Num(format)});
  for (int i = 0; i < 20000; ++i) {
    Call("vertex_position_3d", {Num(vb), Num(0), Num(0), Num(0)});
    for (int c = 0; c < 3; ++c) Call("vertex_colour", {Num(vb), Num(0), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  ASSERT_EQ(20000, CallNum("vertex_get_number", {Num(vb)}));
  ConsoleCapture console;
  Graphics::Flush();
  const int drawn = g_TrianglesDrawn;
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_GT(g_TrianglesDrawn, drawn);
  EXPECT_EQ(0, console.Count("vertex_submit()::size exceeds maximum allowable size\n"));
  const int afterList = g_TrianglesDrawn;
  Call("vertex_submit", {Num(vb), Num(5), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(1, console.Count("vertex_submit()::size exceeds maximum allowable size\n"));
  EXPECT_EQ(afterList, g_TrianglesDrawn) << "the strip draws nothing";
  Call("vertex_submit", {Num(vb + 1), Num(4), Num(-1)});  // the fast set ignores a missing buffer
}

TEST_F(VertexBuffers, FrozenQuadDrawsTheSamePixelsAsTheBatch) {
  const int format = FormatOf({"vertex_format_add_position", "vertex_format_add_colour"});
  const int vb = static_cast<int>(CallNum("vertex_create_buffer"));
  Call("vertex_begin", {Num(vb), Num(format)});
  const float corners[6][2] = {{10, 10}, {30, 10}, {10, 30}, {30, 10}, {30, 30}, {10, 30}};
  for (const auto& c : corners) {
    Call("vertex_position", {Num(vb), Num(c[0]), Num(c[1])});
    Call("vertex_colour", {Num(vb), Num(0xFF0000), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  const uint32_t batched = ScreenPixel(20, 20);
  EXPECT_EQ(RGBA(0, 0, 255, 255), batched);
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
  EXPECT_EQ(0, CallNum("vertex_freeze", {Num(vb)}));
  Errors errors;
  Call("vertex_submit", {Num(vb), Num(6), Num(-1)});
  EXPECT_TRUE(errors.Reported("vertex_submit: Primitive type error."));
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(batched, ScreenPixel(20, 20));
  EXPECT_EQ(RGBA(0, 0, 0, 255), ScreenPixel(35, 20));
  // A lost GPU copy is rebuilt from the kept bytes.
  InvalidateFrozenVBs();
  Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, eClear_Colour);
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  Graphics::Flush();
  EXPECT_EQ(batched, ScreenPixel(20, 20));
  Call("vertex_delete_buffer", {Num(vb)});
  errors.Clear();
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  EXPECT_TRUE(errors.Reported("vertex_submit: Illegal vertex buffer specified."));
}

}  // namespace
