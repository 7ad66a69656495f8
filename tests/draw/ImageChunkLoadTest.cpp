// Loading the image chunks of a data file written by tools/datafile: texture pages and the
// rewriting of page-entry numbers into texture-table slots, mip requests, texture groups with
// skeletal atlas pages, embedded images, and background records by version.
#include <gtest/gtest.h>

#include <vector>

#include "core/RuntimeMode.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFileWriter.h"
#include "datafile/EmbeddedImages.h"
#include "datafile/Sprites.h"
#include "datafile/TextureGroupInfo.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "draw/Background.h"
#include "draw/EmbeddedImages.h"
#include "draw/TextureChunk.h"
#include "draw/TextureTable.h"
#include "render/Texture.h"
#include "render/TextureGroupInfo.h"
#include "render/VertexBatch.h"
#include "support/ConsoleCapture.h"
#include "support/ImageChunks.h"
#include "support/ImageEncode.h"

using datafile::Bytes;

namespace {

// A 4 x 2 PNG page (only its header is read while loading).
Bytes Page() {
  const uint32_t pixels[8] = {};
  return testimg::EncodePNGRGBA(4, 2, pixels);
}

class ImageChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_isVesk;
    g_isVesk = true;
    // A slot made before the data file (as graphics start-up does): page slots come after it.
    earlier = GR_Texture_Create_Empty(8, 8, false, false, 0);
  }
  void TearDown() override {
    testimg::FreeImageChunks();
    GR_Texture_Free(earlier);
    g_isVesk = saved;
  }
  void Load(datafile::Writer& w) {
    file = w.Finish();
    testimg::LoadImageChunks(file);
  }
  // The page entry with the given index in the page-entry chunk, as the runner now holds it.
  const QZTPageEntry* Entry(size_t i) const {
    const size_t chunk = datafile::FindChunk(file, "TPAG");
    return reinterpret_cast<const QZTPageEntry*>(file.data() + datafile::ReadU32(file, chunk + 4 + 4 * i));
  }

  bool saved = false;
  int earlier = -1;
  Bytes file;
};

}  // namespace

TEST_F(ImageChunks, PageEntriesNameTheSlotsMadeForTheirPages) {
  datafile::Writer w;
  datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(2, 0, 0, 4, 2), datafile::WholeFrame(0, 0, 0, 2, 2),
                          datafile::WholeFrame(3, 0, 0, 1, 1), datafile::WholeFrame(-1, 0, 0, 1, 1)});
  datafile::WriteTextures(w, {{0, 0, Page()}, {1, 3, Page()}, {0, 0, Page()}});
  ConsoleCapture console;
  Load(w);

  ASSERT_EQ(g_NumQZTextures, 3);
  for (int i = 0; i < 3; ++i) EXPECT_GT(g_QZTextures[i], earlier) << "page " << i;
  EXPECT_EQ(Entry(0)->tp, g_QZTextures[2]);
  EXPECT_EQ(Entry(1)->tp, g_QZTextures[0]);
  ASSERT_NE(GR_Texture_Get_Surface(g_QZTextures[2]), nullptr);
  EXPECT_EQ(GR_Texture_Get_Surface(g_QZTextures[2])->m_Width, 4) << "read from the page's header";
  // Pages 3 and -1 do not exist: reported once each, and the entries name no texture.
  EXPECT_EQ(console.Count("what!!!!\n"), 2);
  EXPECT_EQ(Entry(2)->tp, -1);
  EXPECT_EQ(Entry(3)->tp, -1);

  // Mips are asked for by a non-zero mip count only.
  const Texture* plain = GR_Texture_Get_Surface(g_QZTextures[0]);
  const Texture* mipped = GR_Texture_Get_Surface(g_QZTextures[1]);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(mipped, nullptr);
  EXPECT_EQ(mipped->m_Flags & kTexFlag_WantsMips, kTexFlag_WantsMips);
  EXPECT_EQ(mipped->m_MipLevels, 3);
  EXPECT_EQ(plain->m_Flags & kTexFlag_WantsMips, 0u);
  EXPECT_EQ(plain->m_MipLevels, 0);
}

TEST_F(ImageChunks, TextureChunkWithoutPagesReportsEveryEntry) {
  datafile::Writer w;
  datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(0, 0, 0, 1, 1), datafile::WholeFrame(1, 0, 0, 1, 1),
                          datafile::WholeFrame(0, 1, 0, 1, 1)});
  datafile::WriteTextures(w, {});
  ConsoleCapture console;
  Load(w);
  EXPECT_EQ(g_NumQZTextures, 0);
  EXPECT_EQ(console.Count("what!!!!\n"), 3);
}

TEST_F(ImageChunks, OlderPageRecordsHaveNoMipCount) {
  g_isVesk = false;
  datafile::Writer w;
  datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(1, 0, 0, 4, 2)});
  datafile::WriteTextures(w, {{0, 0, Page()}, {0, 0, Page()}}, false);
  Load(w);
  ASSERT_EQ(g_NumQZTextures, 2);
  EXPECT_EQ(Entry(0)->tp, g_QZTextures[1]);
  ASSERT_NE(GR_Texture_Get_Surface(g_QZTextures[1]), nullptr);
  EXPECT_EQ(GR_Texture_Get_Surface(g_QZTextures[1])->m_Height, 2);
}

TEST_F(ImageChunks, TextureGroupsAndEmbeddedImages) {
  datafile::Writer w;
  std::vector<datafile::Label> entries =
      datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(0, 0, 0, 1, 1), datafile::WholeFrame(0, 1, 0, 1, 1)});
  datafile::WriteTextureGroupInfo(w, {{"plain", {1}, {}, {}, {}, {}}, {"pages", {0, 3}, {}, {}, {}, {}}});
  datafile::WriteEmbeddedImages(w, {{"pt_shape_disk", entries[0]}, {"__pt_shape_spark", entries[1]}});
  datafile::WriteTextures(w, {{0, 0, Page()}, {0, 0, Page()}, {0, 0, Page()}, {0, 0, Page()}});
  Load(w);

  // A group's pages are numbers of the file's pages, held as their texture slots (skeletal
  // sprites' atlas slots follow them: see the skeletal sprite tests).
  ASSERT_EQ(g_NumTextureGroupInfo, 2);
  const TextureGroupInfo* pages = TextureGroupInfo_Find("pages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(std::vector<int32_t>(pages->m_pTextures, pages->m_pTextures + pages->m_NumTextures),
            (std::vector<int32_t>{g_QZTextures[0], g_QZTextures[3]}));
  EXPECT_EQ(TextureGroupInfo_FindTex(g_QZTextures[1]), TextureGroupInfo_Find("plain"));
  EXPECT_EQ(TextureGroupInfo_FindTex(g_QZTextures[3]), pages);
  EXPECT_EQ(TextureGroupInfo_FindTex(earlier), nullptr);
  EXPECT_EQ(TextureGroupInfo_Find("Pages"), nullptr);

  // Embedded images: a partial lookup finds the name inside a longer one; an exact one does not.
  ASSERT_EQ(g_NumEmbeddedImages, 2);
  ASSERT_NE(g_EmbeddedImages[1].m_pEntry, nullptr);
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_spark", true), g_EmbeddedImages[1].m_pEntry);
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_disk", false), g_EmbeddedImages[0].m_pEntry);
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_spark", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
}

TEST_F(ImageChunks, BackgroundTileFieldsFromVersionTwoOnly) {
  datafile::Writer w;
  std::vector<datafile::Label> entries = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(0, 0, 0, 4, 2)});
  datafile::BackgroundEntry tiles;
  tiles.name = "bg_tiles";
  tiles.pageEntry = entries[0];
  tiles.tileWidth = tiles.tileHeight = 2;
  tiles.tileColumns = 2;
  tiles.framesPerTile = 1;
  tiles.tileCount = 2;
  tiles.frameTime = 1LL << 33;
  tiles.tileIds = {1, 0};
  datafile::BackgroundEntry old = tiles;
  old.name = "bg_old";
  old.version = 1;
  datafile::BackgroundEntry blank;
  blank.name = "bg_blank";
  datafile::WriteBackgrounds(w, {tiles, old, std::nullopt, blank});
  datafile::WriteTextures(w, {{0, 0, Page()}});
  Load(w);

  ASSERT_EQ(Background_Number(), 4);
  const CBackground* t = Background_Data(0);
  EXPECT_EQ(t->GetWidth() * 10 + t->GetHeight(), 42);
  EXPECT_EQ(t->m_tileCount, 2);
  EXPECT_EQ(t->m_tileColumns, 2);
  EXPECT_EQ(t->m_frameTime, 1LL << 33);
  ASSERT_NE(t->m_pTileIds, nullptr);
  EXPECT_EQ(t->m_pTileIds[0], 1);

  const CBackground* o = Background_Data(1);
  EXPECT_EQ(o->GetWidth(), 4);
  EXPECT_EQ(o->m_tileWidth + o->m_tileHeight + o->m_tileColumns + o->m_framesPerTile + o->m_tileCount, 0);
  EXPECT_EQ(o->m_frameTime, 0);
  EXPECT_EQ(o->m_pTileIds, nullptr);

  EXPECT_FALSE(Background_Exists(2));
  EXPECT_STREQ(Background_Name(2), "<undefined>");
  EXPECT_STREQ(Background_Name(-1), "<undefined>");
  EXPECT_EQ(Background_Find("bg_blank"), 3);

  // No page entry: a 0 x 0 background that writes no vertices whichever way it is drawn.
  CBackground* b = Background_Data(3);
  EXPECT_EQ(b->GetWidth() + b->GetHeight(), 0);
  EXPECT_EQ(b->GetTexture(), -1);
  const int before = g_CurrentVertexCount;
  b->DrawSimple(0, 0);
  b->Draw(0, 0, 1, 1, 30, 0xFFFFFF, 1);
  b->DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
  b->DrawPart(0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1);
  b->DrawGeneral(0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  b->DrawTiled(0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
  EXPECT_EQ(g_CurrentVertexCount, before);

  EXPECT_TRUE(Background_Delete(0));
  EXPECT_EQ(Background_Find("bg_tiles"), -1);
  EXPECT_EQ(Background_Number(), 4);
}
