// Skeleton drawing through the vertex batch and GL: the vertices each attachment kind writes and
// their packed colour, per-slot blending and the blend states put back, and the page's pixels on
// screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/RuntimeMode.h"
#include "draw/DrawVertex.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderFixture.h"
#include "render/VertexBatch.h"
#include "skeleton/SkeletalSpriteSupport.h"
#include "skeleton/SkeletonDraw.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "support/ImageEncode.h"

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

}  // namespace
