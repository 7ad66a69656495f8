// The sprite drawing built-ins and the asset texture queries on a three-frame sprite cut from a
// 256 x 256 page: the frame picked for negative and wrapped indices (handlers and compiled entries),
// refusals with their messages, the drawing alpha, texture coordinates, handles and the global
// texture scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GraphicsCall.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/DrawWorld.h"
#include "draw/TextureTable.h"
#include "render/RenderFixture.h"
#include "render/Texture.h"
#include "render/VertexBatch.h"
#include "run/Instance.h"
#include "sprite/Function_Sprite.h"
#include "sprite/Sprite.h"
#include "support/ConsoleCapture.h"

using gfx::Call;
using gfx::CallWith;
using gfx::R;

namespace {

// Value the room-size hook returns. The hook is a lambda without captures, so it reads this global
// instead of fixture state. SetUp clears it; RefusalsAndAlpha sets it true so the tiled built-ins
// go on to read the sprite.
bool g_inRoom = false;

// Builds one empty 256 x 256 texture and three page entries on it, a sprite whose three 32 x 32
// frames point at those entries, and a caller instance at (10, 20) that uses the sprite.
class SpriteBuiltins : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gfx::FamilyStart();
    Sprite_Init();
    texture = GR_Texture_Create_Empty(256, 256, false, false, 0);
    for (int i = 0; i < 3; ++i) {
      // Frame i starts at page x 64 + 32i (64, 96, 128), so a quad's left texture coordinate gives
      // back its frame.
      const int16_t x = static_cast<int16_t>(64 + 32 * i);
      // Each entry gets x first, y 32 and 32 x 32 sizes, and the page texture last;
      // sprite_get_info later reads x and the texture back.
      entries[i] = {x, 32, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(texture)};
      // Registered so texture handles and lookups can resolve these entries; TearDown unregisters
      // each one before freeing the texture.
      GR_TexturePage_Register(&entries[i]);
    }
    sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->m_numb = 3;
    s->m_width = s->m_height = 32;
    // The sprite keeps pointers into the fixture's entries array, so that array must outlive the
    // sprite until Sprite_Free in TearDown.
    s->m_ppTPE = new QZTPageEntry*[3]{&entries[0], &entries[1], &entries[2]};
    s->m_maxRadius = 46;
    // Saved before the room-size hook is replaced, so TearDown can restore every hook at once.
    savedDrawWorld = g_DrawWorld;
    // The calling instance, drawn with the sprite.
    self = new CInstance(10, 20, 900001, -1, false);
    self->i_spriteindex = sprite;
    // Reports a 64 x 64 room, and tells the caller whether it is in a room through the global.
    g_DrawWorld.roomSize = [](int* w, int* h) {
      *w = 64;
      *h = 64;
      return g_inRoom;
    };
    g_inRoom = false;
    // Set here and cleared again in TearDown, because it is static and shared by every sprite.
    CSprite::ms_ignoreCull = true;
  }
  void TearDown() override {
    // Pending vertices are flushed while the texture and page entries they use still exist, before
    // they are freed below.
    Graphics::Flush();
    CSprite::ms_ignoreCull = false;
    g_DrawWorld = savedDrawWorld;
    delete self;
    Sprite_Free();
    for (QZTPageEntry& e : entries) GR_TexturePage_Unregister(&e);
    GR_Texture_Free(texture);
    // The drawing alpha is global state, and RefusalsAndAlpha leaves it at 0.5.
    QZKQL_draw_set_alpha(1);
    RenderTest::TearDown();
  }

  // The frame of the last quad written since mark (-1 when none): its left texture coordinate.
  static int FrameSince(int mark) {
    // At least six vertices (one whole quad) must have been written after mark; otherwise the
    // result is -1.
    if (g_CurrentVertexCount < mark + 6) return -1;
    // Points at the first of the last six vertices, which are the most recent quad.
    const SVertex* v = reinterpret_cast<const SVertex*>(SrcVerts) + g_CurrentVertexCount - 6;
    // u times 256 gives the page x, and (x - 64) / 32 gives the frame. For example, u 0.5 gives
    // 128, and (128 - 64) / 32 = 2. lround absorbs float error in u.
    return static_cast<int>(std::lround((v->u * 256 - 64) / 32));
  }
  static uint32_t AlphaSince() {
    // The top byte of the colour word of the last vertex written, for example 127 for a drawing
    // alpha of 0.5.
    return reinterpret_cast<const SVertex*>(SrcVerts)[g_CurrentVertexCount - 1].colour >> 24;
  }
  int Drawn(const char* name, std::initializer_list<QZRValue> args) { return Drawn(nullptr, name, args); }
  int Drawn(CInstance* caller, const char* name, std::initializer_list<QZRValue> args = {}) {
    // The batch is flushed first, so the mark covers only the vertices this call writes.
    Graphics::Flush();
    const int mark = g_CurrentVertexCount;
    gfx::Outcome out = CallWith(caller, name, args);
    // Any error text fails the check, and the message names the built-in.
    EXPECT_EQ(out.error, "") << name;
    return FrameSince(mark);
  }

  int texture = -1;
  int sprite = -1;
  // Three page entries, one per frame; the sprite's m_ppTPE points at them.
  QZTPageEntry entries[3];
  CInstance* self = nullptr;
  DrawWorldHooks savedDrawWorld;
};

}  // namespace

TEST_F(SpriteBuiltins, FramePicking) {
  const QZRValue spr = R(sprite);
  // A frame of -1 means the caller's image index. The handler and the compiled entry both use
  // frame 2 for 2.7.
  self->i_imageindex = 2.7f;
  EXPECT_EQ(Drawn(self, "draw_sprite", {spr, R(-1), R(10), R(10)}), 2);
  Graphics::Flush();
  int mark = g_CurrentVertexCount;
  // The compiled entry is called directly, with no built-in dispatch.
  QZKQL_draw_sprite(self, sprite, -1, 10, 10);
  EXPECT_EQ(FrameSince(mark), 2);

  // At -0.5 the two paths part ways. The handler floors to -1, which wraps to the last frame (2).
  // The compiled entry truncates toward zero and gets frame 0.
  self->i_imageindex = -0.5f;
  EXPECT_EQ(Drawn(self, "draw_sprite", {spr, R(-1), R(10), R(10)}), 2) << "floor gives -1: the last frame";
  Graphics::Flush();
  mark = g_CurrentVertexCount;
  QZKQL_draw_sprite(self, sprite, -1, 10, 10);
  EXPECT_EQ(FrameSince(mark), 0) << "truncation gives 0";

  // Frames past the count wrap: 7 mod 3 = 1, and for the next call 4 mod 3 = 1.
  EXPECT_EQ(Drawn("draw_sprite", {spr, R(7), R(10), R(10)}), 1);
  EXPECT_EQ(Drawn("draw_sprite_ext", {spr, R(4), R(10), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)}), 1);
  self->i_imageindex = 1.5f;
  // The part variant also takes -1 as the caller's index: 1.5 gives frame 1.
  EXPECT_EQ(Drawn(self, "draw_sprite_part", {spr, R(-1), R(0), R(0), R(8), R(8), R(0), R(0)}), 1);

  // draw_self: the caller's sprite at its image index and position.
  self->i_imageindex = 2.2f;
  EXPECT_EQ(Drawn(self, "draw_self"), 2);
  // Both start above any vertex position, so the minimum over the quad's six vertices gives its
  // top-left corner.
  float left = 1e9f, top = 1e9f;
  for (int i = g_CurrentVertexCount - 6; i < g_CurrentVertexCount; ++i) {
    left = std::min(left, reinterpret_cast<const SVertex*>(SrcVerts)[i].x);
    top = std::min(top, reinterpret_cast<const SVertex*>(SrcVerts)[i].y);
  }
  // The quad's top left equals the instance position (10, 20), since the sprite's origin was never
  // set.
  EXPECT_FLOAT_EQ(left, 10);
  EXPECT_FLOAT_EQ(top, 20);
}

TEST_F(SpriteBuiltins, RefusalsAndAlpha) {
  // No sprite was added at this index in SetUp.
  const int missing = sprite + 5;
  EXPECT_EQ(Call("draw_sprite", {R(missing), R(0), R(0), R(0)}).error, "Trying to draw non-existing sprite.");
  // Without a caller there is no sprite to draw, so draw_self gives the same message.
  EXPECT_EQ(Call("draw_self").error, "Trying to draw non-existing sprite.");
  {
    // The compiled entry returns no error text; it prints exactly one console line instead.
    ConsoleCapture capture;
    QZKQL_draw_sprite(nullptr, missing, 0, 0, 0);
    EXPECT_EQ(capture.Count("Unable to render sprite " + std::to_string(missing) + "\n"), 1);
  }

  // Type 1 is refused by draw_sprite_part and draw_sprite_pos with the vector message; type 2 is
  // refused by draw_sprite_general with the skeleton message.
  Sprite_Data(sprite)->m_spriteType = 1;
  EXPECT_EQ(Call("draw_sprite_part", {R(sprite), R(0), R(0), R(0), R(8), R(8), R(0), R(0)}).error,
            "draw_sprite_part: not supported for vector sprites");
  EXPECT_EQ(Call("draw_sprite_pos", {R(sprite), R(0), R(0), R(0), R(1), R(0), R(1), R(1), R(0), R(1), R(1)}).error,
            "draw_sprite_pos: not supported for vector sprites");
  Sprite_Data(sprite)->m_spriteType = 2;
  EXPECT_EQ(Call("draw_sprite_general", {R(sprite), R(0), R(0), R(0), R(8), R(8), R(0), R(0), R(1), R(1), R(0),
                                         R(0), R(0), R(0), R(0), R(1)})
                .error,
            "draw_sprite_general: not supported for skeleton based sprites");
  // Set back to 0 so the drawing checks below take the ordinary path.
  Sprite_Data(sprite)->m_spriteType = 0;

  // Outside a room the tiled variants read and report nothing, even for a missing sprite.
  EXPECT_EQ(Call("draw_sprite_tiled", {R(missing), R(0), R(0), R(0)}).error, "");
  // Inside a room the missing sprite is reported, and the existing sprite draws frame 1.
  g_inRoom = true;
  EXPECT_EQ(Call("draw_sprite_tiled", {R(missing), R(0), R(0), R(0)}).error, "Trying to draw non-existing sprite.");
  EXPECT_EQ(Drawn("draw_sprite_tiled", {R(sprite), R(1), R(0), R(0)}), 1);

  // The stretched draw takes the global alpha, 0.5 of 255 giving 127. The _ext form uses its own
  // alpha argument of 1, giving 255.
  QZKQL_draw_set_alpha(0.5f);
  Drawn("draw_sprite_stretched", {R(sprite), R(0), R(0), R(0), R(40), R(40)});
  EXPECT_EQ(AlphaSince(), 127u) << "the drawing alpha";
  Drawn("draw_sprite_stretched_ext", {R(sprite), R(0), R(0), R(0), R(40), R(40), R(0xFFFFFF), R(1)});
  EXPECT_EQ(AlphaSince(), 255u) << "its own alpha";
}

TEST_F(SpriteBuiltins, TextureQueries) {
  // Frame 0 lies at (64, 32) on the 256 x 256 page, 32 x 32 and untrimmed.
  EXPECT_EQ(gfx::Reals(Call("sprite_get_uvs", {R(sprite), R(0)}).result),
            (std::vector<double>{0.25, 0.125, 0.375, 0.25, 0, 0, 1, 1}));
  // 5 mod 3 = 2, and frame 2's left edge is 128 / 256 = 0.5.
  EXPECT_EQ(gfx::Reals(Call("sprite_get_uvs", {R(sprite), R(5)}).result)[0], 0.5) << "5 wraps to frame 2";
  self->i_imageindex = 1.5f;
  // With a caller, -1 takes its image index 1.5, giving frame 1, whose left edge is 96 / 256 =
  // 0.375. Without a caller it falls to frame 0 (64 / 256 = 0.25).
  EXPECT_EQ(gfx::Reals(gfx::CallWith(self, "sprite_get_uvs", {R(sprite), R(-1)}).result)[0], 0.375);
  EXPECT_EQ(gfx::Reals(Call("sprite_get_uvs", {R(sprite), R(-1)}).result)[0], 0.25) << "no caller: frame 0";
  // Handle -1 gives the whole texture, from 0 to 1 on both axes.
  EXPECT_EQ(gfx::Reals(Call("texture_get_uvs", {R(-1)}).result), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(Call("sprite_get_uvs", {R(sprite + 5), R(0)}).error, "Trying to get texture from non-existing sprite.");

  // A frame's handle is a pointer value naming its page entry, which the texture built-ins follow.
  gfx::Outcome handle = Call("sprite_get_texture", {R(sprite), R(1)});
  // The handle must be a pointer value for the texture built-ins below to follow it to the page
  // entry.
  ASSERT_EQ(handle.result.kind, static_cast<uint32_t>(VALUE_PTR));
  // The handle of frame 1 leads to its left edge, 96 / 256 = 0.375.
  EXPECT_EQ(gfx::Reals(Call("texture_get_uvs", {handle.result}).result)[0], 0.375);
  EXPECT_EQ(Call("texture_get_width", {handle.result}).result.val, GR_Texture_Get_Width(texture));
  EXPECT_EQ(Call("texture_get_width", {R(123456789)}).result.val, 1.0) << "an illegal handle names nothing";
  Sprite_Data(sprite)->m_spriteType = 1;
  // Vector sprites are refused with a message, and the result is -1 rather than a handle.
  gfx::Outcome vector = Call("sprite_get_texture", {R(sprite), R(0)});
  EXPECT_EQ(vector.error, "sprite_get_texture: not supported for vector sprites");
  EXPECT_EQ(vector.result.val, -1);
  Sprite_Data(sprite)->m_spriteType = 0;

  // 4 is a power of two and is taken. 3, 0 and -2 are refused, and the scale stays at 4.
  Call("texture_global_scale", {R(4)});
  EXPECT_EQ(g_TextureScale, 4);
  for (double bad : {3.0, 0.0, -2.0})
    EXPECT_EQ(Call("texture_global_scale", {R(bad)}).error,
              "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  EXPECT_EQ(g_TextureScale, 4);
  // The scale is global, so it is put back to 1 for later tests.
  g_TextureScale = 1;

  // The description struct: the frames in order with their page rectangles.
  gfx::Outcome info = Call("sprite_get_info", {R(sprite)});
  ASSERT_EQ(info.result.kind, static_cast<uint32_t>(VALUE_OBJECT));
  // Three frames, and a frame speed of -1 because the sprite has no sequence.
  EXPECT_EQ(gfx::Member(info.result, "num_subimages")->val, 3);
  EXPECT_EQ(gfx::Member(info.result, "frame_speed")->val, -1) << "no sequence";
  const RValue* frames = gfx::Member(info.result, "frames");
  ASSERT_NE(frames, nullptr);
  ASSERT_EQ(Array_GetLength(frames->pRefArray), 3);
  // The third frame's rectangle starts at 64 + 32 * 2 = 128 on the page.
  EXPECT_EQ(gfx::Member(*Array_GetEntry(frames->pRefArray, 2), "x")->val, 128);
  EXPECT_EQ(gfx::Member(*Array_GetEntry(frames->pRefArray, 2), "texture")->val, texture);
  // A missing sprite or font gives undefined. The font query also reports no error.
  EXPECT_EQ(Call("sprite_get_info", {R(sprite + 5)}).result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Call("font_get_info", {R(99)}).result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Call("font_get_info", {R(99)}).error, "");
}
