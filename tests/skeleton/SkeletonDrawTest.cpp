// Skeleton drawing through the vertex batch and GL: the vertices each attachment kind writes and
// their packed colour, per-slot blending and the blend states put back, the page's pixels on
// screen, the tint-black uniform of a user shader, a ".json" and ".atlas" pair loaded from files,
// and the drawing built-ins (at a frame, at a time, a copy of an instance, the collision outline).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/InstanceSource.h"
#include "core/RuntimeMode.h"
#include "data/LoadSave.h"
#include "draw/DrawVertex.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "run/Instance.h"
#include "skeleton/Function_Skeleton.h"
#include "skeleton/SkeletonDraw.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/ImageEncode.h"
#include "support/Process.h"
#include "support/SkeletalSpriteSupport.h"
#include "support/TestShaders.h"

namespace {

class SkeletonDraw : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    savedVesk = g_isVesk;
    g_isVesk = false;
    // One page: "red" in its top-left quarter, "green" in its bottom-right one.
    std::vector<uint32_t> pixels(16 * 16, RGBA(0, 0, 255, 255));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (x < 8 && y < 8) pixels[static_cast<size_t>(y * 16 + x)] = RGBA(255, 0, 0, 255);
        if (x >= 8 && y >= 8) pixels[static_cast<size_t>(y * 16 + x)] = RGBA(0, 255, 0, 255);
      }
    payload = Payload(3, SkeletonJson(), SkeletonAtlas({"page.png"}),
                      {{16, 16, testimg::EncodePNGRGBA(16, 16, pixels.data())}});
    sprite.reset(CSkeletonSprite::FromPayload(payload.data(), payload.size()));
    ASSERT_TRUE(sprite->HasData()) << sprite->LoadError();
    instance = std::make_unique<CSkeletonInstance>(sprite.get());
    instance->SetAnimationTransform(0, 100, 100, 1, 1, 0, nullptr, nullptr);
    GR_3D_Set_Depth(0);
    Graphics::Flush();
  }
  void TearDown() override {
    g_SkelPerSlotBlendmodes = false;
    instance.reset();
    sprite.reset();
    g_isVesk = savedVesk;
    RenderTest::TearDown();
  }
  static const SVertex* Verts() { return reinterpret_cast<const SVertex*>(SrcVerts); }

  datafile::Bytes payload;
  std::unique_ptr<CSkeletonSprite> sprite;
  std::unique_ptr<CSkeletonInstance> instance;
  bool savedVesk = false;
};

TEST_F(SkeletonDraw, RegionsAndMeshesWriteTheirVerticesInTheDrawColour) {
  sprite->DrawSkeleton(instance->Skeleton(), 0x0000FF, 0.5f);
  // The region's 6, the mesh's 12; the bounding box and the point write nothing.
  ASSERT_EQ(g_CurrentVertexCount, 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Verts()[i].colour, RGBA(255, 0, 0, 127)) << i;
  // The region is 8 x 8 around the root at (100, 100), its corners in the order 0, 1, 2, 2, 3, 0.
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(Verts()[i].x, 100, 4.01f);
    EXPECT_NEAR(Verts()[i].y, 100, 4.01f);
  }
  EXPECT_EQ(Verts()[2].x, Verts()[3].x);
  EXPECT_EQ(Verts()[0].y, Verts()[5].y);
  EXPECT_GT(Verts()[6].x, 105);  // the mesh hangs on the arm, 10 to the right
}

TEST_F(SkeletonDraw, PerSlotBlendingUsesTheSlotModeThenPutsTheStatesBack) {
  EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), 5u);
  g_States.SetRenderState(eRS_SrcBlend, 2);
  g_States.SetRenderState(eRS_DestBlend, 2);
  g_States.SetRenderState(eRS_SrcBlendAlpha, 2);
  g_States.SetRenderState(eRS_DestBlendAlpha, 2);
  Graphics::Clear(RGBA(0, 0, 255, 255), 1.0f, 0, eClear_Colour);

  g_SkelPerSlotBlendmodes = true;
  sprite->DrawSkeleton(instance->Skeleton(), 0xFFFFFF, 0.5f);
  for (eRenderState state : {eRS_SrcBlend, eRS_DestBlend, eRS_SrcBlendAlpha, eRS_DestBlendAlpha})
    EXPECT_EQ(g_States.GetRenderState(state), 2u);
  Graphics::Flush();
  // Half red over blue (source alpha, inverse source alpha), not red added to blue.
  const uint32_t pixel = ScreenPixel(100, 100);
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 3);
  EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 3);

  unsigned source = 0, destination = 0;
  const unsigned table[][4] = {{0, 2, 6, 5}, {1, 2, 2, 5}, {2, 9, 6, 9}, {3, 2, 4, 2}, {7, 5, 6, 5}};
  for (const auto& row : table) {
    ConvertSkelBlend(static_cast<int>(row[0]), true, source, destination);
    EXPECT_EQ(source, row[1]) << row[0];
    EXPECT_EQ(destination, row[2]) << row[0];
    ConvertSkelBlend(static_cast<int>(row[0]), false, source, destination);
    EXPECT_EQ(source, row[3]) << row[0];
  }
}

TEST_F(SkeletonDraw, ARegionShowsItsPartOfThePage) {
  sprite->DrawSkeleton(instance->Skeleton(), 0xFFFFFF, 1);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(100, 100), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(98, 102), RGBA(255, 0, 0, 255));
  // Nothing outside the region and the mesh.
  EXPECT_EQ(ScreenPixel(90, 100), RGBA(0, 0, 0, 255));
}

TEST_F(SkeletonDraw, TintBlackGoesToTheUserShadersUniformPerSlot) {
  // One slot whose dark colour is green, drawn by a shader that shows only the tint.
  const std::string json = R"({"bones": [{"name": "root"}],
    "slots": [{"name": "a", "bone": "root", "attachment": "red", "dark": "00FF00"}],
    "skins": [{"name": "default", "attachments": {"a": {"red": {"width": 8, "height": 8}}}}]})";
  datafile::Bytes tinted = Payload(3, json, SkeletonAtlas({"page.png"}), {{16, 16, SolidPNG(0xFFFFFFFF)}});
  std::unique_ptr<CSkeletonSprite> dark(CSkeletonSprite::FromPayload(tinted.data(), tinted.size()));
  ASSERT_TRUE(dark->HasData()) << dark->LoadError();
  Shader* shader = testshaders::AddPassThroughShader("tint_black", R"(#version 120
uniform vec4 kq_SkelTintBlackColour;
varying vec2 v_vTexcoord;
void main() { gl_FragColor = vec4(kq_SkelTintBlackColour.rgb, 1.0); }
)");
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(shader->m_pError, nullptr) << shader->m_pError;
  Graphics::Clear(RGBA(0, 0, 255, 255), 1.0f, 0, eClear_Colour);
  Shader_Set(shader);
  FlushShader();
  // The tint is the dark colour times the draw colour: green, then (with a red draw colour) black;
  // the batch is flushed between the two so each keeps its own.
  dark->DrawTime(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  dark->DrawTime(nullptr, nullptr, 0, 200, 100, 1, 1, 0, 0x0000FF, 1);
  Graphics::Flush();
  Shader_Set(nullptr);
  FlushShader();
  EXPECT_EQ(ScreenPixel(100, 100), RGBA(0, 255, 0, 255));
  EXPECT_EQ(ScreenPixel(200, 100), RGBA(0, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(150, 100), RGBA(0, 0, 255, 255));
  // Without a user shader the skeleton draws its page as usual.
  dark->DrawTime(nullptr, nullptr, 0, 300, 100, 1, 1, 0, 0xFFFFFF, 1);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(300, 100), RGBA(255, 255, 255, 255));
  Shader_Clear();
}

TEST_F(SkeletonDraw, AJsonAndAtlasPairLoadFromTheSaveAreaThroughSpriteAdd) {
  TempDir save;
  static std::string area;
  area = save.Path() + "/";
  auto root = [] { return area.c_str(); };
  LoadSave_SetAreaSource({root, root, root, nullptr});
  std::filesystem::create_directories(area + "skel");
  auto write = [](const std::string& name, const std::string& bytes) {
    std::ofstream(area + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  write("skel/hero.json", SkeletonJson());
  write("skel/hero.atlas", SkeletonAtlas({"hero.png"}));
  const datafile::Bytes png = SolidPNG(RGBA(255, 255, 0, 255));
  write("skel/hero.png", std::string(png.begin(), png.end()));
  write("skel/lone.json", SkeletonJson());  // no atlas beside it

  Sprite_Init();
  {
    ConsoleCapture console;
    const int index = Sprite_Add("skel/hero.json", 1, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    CSprite* s = Sprite_Data(index);
    EXPECT_EQ(s->m_spriteType, 2);
    ASSERT_NE(s->m_pSkeletonSprite, nullptr);
    EXPECT_TRUE(s->m_pSkeletonSprite->HasData());
    EXPECT_EQ(s->m_pSkeletonSprite->GetNumAtlasTextures(), 1);
    EXPECT_GE(s->m_pSkeletonSprite->GetAtlasTextureID(0), 0) << "the page image read beside the atlas";
    EXPECT_EQ(console.Count("First page name: hero.png, size: 16, 16\n"), 1);
    EXPECT_EQ(console.Count("Default skin name: default\n"), 1);
    s->m_pSkeletonSprite->DrawTime(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
    Graphics::Flush();
    EXPECT_EQ(ScreenPixel(100, 100), RGBA(255, 255, 0, 255));
    EXPECT_EQ(Sprite_Add("skel/lone.json", 1, false, false, false, false, 0, 0), -1);
  }
  Sprite_Free();
  LoadSave_SetAreaSource({});
}

// The drawing built-ins on a skeletal sprite of the sprite table, with two instances found by id:
// 7 drawn with the sprite, with its own skeletal state (playing "idle"), 8 without a sprite.
class SkeletonDrawBuiltins : public SkeletonDraw {
 protected:
  void SetUp() override {
    SkeletonDraw::SetUp();
    int found = -1;
    if (!Code_Function_Find("draw_skeleton", &found)) InitSkeletonFunctions();
    Sprite_Init();
    index = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(index);
    s->m_spriteType = 2;
    s->m_numb = 0x7FFFFFFF;
    s->m_pSkeletonSprite = sprite.get();
    for (int i = 0; i < 2; ++i) g_instances[i] = new CInstance(0, 0, 7 + i, -1, false);
    g_instances[0]->i_spriteindex = index;
    ASSERT_NE(g_instances[0]->SkeletonAnimation(), nullptr);
    ASSERT_FALSE(g_instances[0]->SkeletonAnimation()->SelectAnimation("idle"));
    savedSource = g_InstanceSource;
    g_InstanceSource.FindPresent = [](int id) -> QZObjectBase* {
      return id == 7 || id == 8 ? g_instances[id - 7] : nullptr;
    };
    Graphics::Clear(RGBA(0, 0, 255, 255), 1.0f, 0, eClear_Colour);
  }
  void TearDown() override {
    g_InstanceSource = savedSource;
    for (CInstance*& i : g_instances) {
      delete i;
      i = nullptr;
    }
    Sprite_Data(index)->m_pSkeletonSprite = nullptr;  // owned by the fixture
    Sprite_Free();
    SkeletonDraw::TearDown();
  }
  static double Draw(const char* name, std::vector<RValue> args) {
    RValue r = builtin_call::Call(name, std::move(args));
    const double d = r.val;
    FREE_RValue(&r);
    return d;
  }
  // The mesh hangs on the arm, at 10 plus the walk's move (30 a second) right of the root and
  // 1 to 4 above it; the region covers the root's +-4.
  static bool MeshAt(int x) {
    Graphics::Flush();
    return ScreenPixel(x, 98) == RGBA(0, 255, 0, 255);
  }

  static inline CInstance* g_instances[2] = {};
  int index = -1;
  SInstanceSource savedSource{};
};

TEST_F(SkeletonDrawBuiltins, FramesTimesCopiesAndOutlines) {
  using builtin_call::Num;
  using builtin_call::Str;
  const double white = 0xFFFFFF;
  // Frame 15 of the walk at 30 frames a second: the arm has moved 15.
  EXPECT_EQ(Draw("draw_skeleton", {Num(index), Str("walk"), Str(""), Num(15), Num(100), Num(100), Num(1), Num(1),
                                   Num(0), Num(white), Num(1)}),
            -1);
  EXPECT_TRUE(MeshAt(127));
  EXPECT_FALSE(MeshAt(112));
  EXPECT_EQ(ScreenPixel(100, 100), RGBA(255, 0, 0, 255));
  // Half a second in is the same pose.
  Draw("draw_skeleton_time", {Num(index), Str("walk"), Str(""), Num(0.5), Num(200), Num(100), Num(1), Num(1), Num(0),
                              Num(white), Num(1)});
  EXPECT_TRUE(MeshAt(227));
  EXPECT_FALSE(MeshAt(212));

  // A copy of instance 7 draws the walk; the instance itself still plays "idle".
  Draw("draw_skeleton_instance", {Num(7), Str("walk"), Str(""), Num(15), Num(300), Num(100), Num(1), Num(1), Num(0),
                                  Num(white), Num(1)});
  EXPECT_TRUE(MeshAt(327));
  EXPECT_EQ(g_instances[0]->SkeletonAnimation()->GetAnimation(0), std::string("idle"));
  {
    ConsoleCapture console;
    for (int id : {8, 9, -1})
      Draw("draw_skeleton_instance", {Num(id), Str("walk"), Str(""), Num(0), Num(400), Num(100), Num(1), Num(1),
                                      Num(0), Num(white), Num(1)});
    EXPECT_EQ(console.Count("skeleton_draw_instance: specified instance 8 does not have skeleton data\n"), 1);
    EXPECT_EQ(console.Count("skeleton_draw_instance: could not find specified instance 9\n"), 1);
    EXPECT_EQ(console.Count("skeleton_draw_instance: could not find specified instance -1\n"), 1);
  }
  EXPECT_EQ(ScreenPixel(400, 100), RGBA(0, 0, 255, 255));

  // The collision outline: the box of the bounding polygon (500 +-5), not filled.
  Draw("draw_skeleton_collision",
       {Num(index), Str("walk"), Num(0), Num(500), Num(100), Num(1), Num(1), Num(0), Num(0)});
  Graphics::Flush();
  int edge = 0;
  for (int x = 494; x <= 496; ++x) edge += ScreenPixel(x, 100) != RGBA(0, 0, 255, 255);
  EXPECT_GT(edge, 0);
  EXPECT_EQ(ScreenPixel(500, 100), RGBA(0, 0, 255, 255));

  // Sprites that are not skeletal draw nothing.
  for (const char* name : {"draw_skeleton", "draw_skeleton_time"})
    Draw(name, {Num(index + 1), Str("walk"), Str(""), Num(0), Num(600), Num(100), Num(1), Num(1), Num(0), Num(white),
                Num(1)});
  Draw("draw_skeleton_collision", {Num(-1), Str("walk"), Num(0), Num(600), Num(100), Num(1), Num(1), Num(0), Num(0)});
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(600, 100), RGBA(0, 0, 255, 255));
}

}  // namespace
