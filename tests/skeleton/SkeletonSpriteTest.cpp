// Skeletal sprites read by the sprite loader from data files written by tools/datafile: textures
// matched to atlas pages, the payload checked against its record, the reports of sprites without
// data, the sprite's lists and the release of its page textures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "datafile/Sprites.h"
#include "datafile/TextureGroupInfo.h"
#include "datafile/Textures.h"
#include "draw/TextureChunk.h"
#include "draw/TextureTable.h"
#include "render/Texture.h"
#include "render/TextureGroupInfo.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/ConsoleCapture.h"
#include "support/ImageChunks.h"
#include "support/SkeletalSpriteSupport.h"

namespace {

class SkeletalSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_isVesk;
    g_isVesk = false;
  }
  // Keeps the flag's previous value so TearDown can restore it. Every test here runs with g_isVesk
  // false.
  void TearDown() override {
    // Frees what the last LoadImageChunks built, before the flag is put back.
    testimg::FreeImageChunks();
    g_isVesk = saved;
  }

  // Writes the sprites and loads the file; the sprite of the first entry.
  CSkeletonSprite* Load(const std::vector<std::optional<datafile::SpriteEntry>>& sprites) {
    datafile::Writer w;
    datafile::WriteSprites(w, sprites, false);
    // The written bytes stay in the fixture's `file` after Load returns, for the rest of the test,
    // while LoadImageChunks reads the sprites from them.
    file = w.Finish();
    testimg::LoadImageChunks(file);
    // Only the entry at index 0 is returned; tests that write several entries reach the others
    // through Sprite_Data(i). The result is null when there is no sprite at 0 or the sprite has no
    // skeleton part.
    CSprite* sprite = Sprite_Data(0);
    return sprite != nullptr ? sprite->m_pSkeletonSprite : nullptr;
  }

  // Builds an entry with kind 2 and the extended flag, carrying the skeleton's layout version,
  // JSON and atlas text. It has no texture records until AddTexture appends them. Kind 2 is the
  // value the error test expects back as m_spriteType.
  static datafile::SpriteEntry Entry(const std::string& name, uint32_t version, const std::string& json,
                                     const std::string& atlas) {
    datafile::SpriteEntry e;
    e.name = name;
    e.kind = 2;
    e.extended = true;
    e.skeleton.layoutVersion = version;
    e.skeleton.json = json;
    e.skeleton.atlas = atlas;
    return e;
  }

  // A texture record whose page is width x 16 and whose image is width x 1, so that the page and the
  // texture both tell which record they came from.
  static void AddTexture(datafile::SpriteEntry& e, uint32_t width) {
    const datafile::Bytes record = datafile::SkeletonTextureRecord(width, 16, SolidPNG(0xFF0000FF, width, 1));
    // Records are appended one after another to one byte blob, and textureCount is raised to
    // match. For example, widths 1, 2 and 3 give a count of 3, with pages 1, 2 and 3 wide.
    e.skeleton.textures.insert(e.skeleton.textures.end(), record.begin(), record.end());
    ++e.skeleton.textureCount;
  }

  static std::vector<const spAtlasPage*> Pages(const CSkeletonSprite* s) {
    std::vector<const spAtlasPage*> pages;
    // Follows the atlas's linked list of pages from its head, so the vector's order is the order
    // the tests match against the texture records.
    for (const spAtlasPage* p = s->m_pAtlas->pages; p != nullptr; p = p->next) pages.push_back(p);
    return pages;
  }

  datafile::Bytes file;
  bool saved = false;
};

// Three records are spread over 3 and then 5 pages. Page i takes record i while there is one, and
// every later page takes the last record.
TEST_F(SkeletalSprites, TexturesGoToPagesInOrderAndTheLastFillsTheRest) {
  for (int pageCount : {3, 5}) {
    // Frees the previous pass's chunks before loading again, because TearDown frees them only
    // once, after the final pass.
    testimg::FreeImageChunks();
    datafile::SpriteEntry e = Entry("spr_bones", 3, SkeletonJson(), "");
    std::vector<std::string> names;
    for (int i = 0; i < pageCount; ++i) names.push_back("p" + std::to_string(i) + ".png");
    e.skeleton.atlas = SkeletonAtlas(names);
    for (uint32_t width : {1, 2, 3}) AddTexture(e, width);
    CSkeletonSprite* s = Load({e});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->HasData()) << s->LoadError();
    ASSERT_EQ(s->GetNumAtlasTextures(), pageCount);
    const std::vector<const spAtlasPage*> pages = Pages(s);
    for (int i = 0; i < pageCount; ++i) {
      // For example, with 5 pages, pages 3 and 4 both take record 2, so their width is 3.
      const int record = i < 3 ? i : 2;
      SCOPED_TRACE(i);
      // The payload's size replaces the atlas's "size" entry.
      EXPECT_EQ(pages[i]->width, record + 1);
      EXPECT_EQ(pages[i]->height, 16);
      const int id = s->GetAtlasTextureID(i);
      ASSERT_GE(id, 0);
      ASSERT_NE(GR_Texture_Get_Surface(id), nullptr);
      // The surface width also equals record + 1, so the texture itself, and not only the page
      // size, came from that record.
      EXPECT_EQ(GR_Texture_Get_Surface(id)->m_Width, record + 1);
    }
    // Indexes outside the page range, below or above it, give the same ID as page 0.
    EXPECT_EQ(s->GetAtlasTextureID(-1), s->GetAtlasTextureID(0));
    EXPECT_EQ(s->GetAtlasTextureID(99), s->GetAtlasTextureID(0));
  }
}

// Here the textures field holds one bare PNG, and the page size comes from pageWidth and
// pageHeight instead of a texture record.
TEST_F(SkeletalSprites, SingleTextureFormAndFreeingReleasesThePageTextures) {
  datafile::SpriteEntry e = Entry("spr_one", 1, SkeletonJson(), SkeletonAtlas({"one.png"}));
  e.skeleton.textures = SolidPNG(0xFF00FF00, 4, 2);
  e.skeleton.pageWidth = 4;
  e.skeleton.pageHeight = 2;
  CSkeletonSprite* s = Load({e});
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->HasData()) << s->LoadError();
  EXPECT_EQ(s->m_pAtlas->pages->width, 4);
  const int id = s->GetAtlasTextureID(0);
  ASSERT_TRUE(GR_Texture_Exists(id));
  // After Sprite_Init the page's texture ID no longer exists, so reinitialising the sprites
  // releases the textures their atlas pages held.
  Sprite_Init();
  EXPECT_FALSE(GR_Texture_Exists(id));
}

TEST_F(SkeletalSprites, TextsStoredPlainStillLoad) {
  // A first byte that does not decode to '{' gives the seed: plain texts decode as themselves.
  datafile::SpriteEntry e = Entry("spr_plain", 3, SkeletonJson(), SkeletonAtlas({"p.png"}));
  // Stores the JSON and atlas texts without scrambling.
  e.skeleton.scramble = false;
  CSkeletonSprite* s = Load({e});
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->HasData()) << s->LoadError();
  EXPECT_EQ(s->GetAtlasTextureID(0), -1);  // no texture and no page file
}

// Each broken entry follows a good one in the same file. Its report must name spr_broken, contain
// the case's reason and never mention spr_good. It must also sit between two lines of 77 '!' above
// and two below.
TEST_F(SkeletalSprites, UnreadablePayloadsReportTheirOwnReason) {
  const std::string bar(77, '!');
  struct Case {
    const char* what;
    uint32_t version;
    std::string json;
    uint32_t textureCount;
    const char* reason;
  };
  // The count of 1000 in the third case claims far more texture records than the payload holds,
  // which is reported as an overrun.
  const Case cases[] = {
      {"bad json", 3, "{\"bones\": [", 0, "Invalid skeleton JSON: "},
      {"version 4", 4, SkeletonJson(), 0, "unsupported skeleton data version"},
      {"texture records past the record", 3, SkeletonJson(), 1000, "overrun"},
      // No root bone to pose from.
      {"bones not a list", 3, R"({"bones": 333})", 0, "skeleton data without bones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testimg::FreeImageChunks();
    datafile::SpriteEntry e = Entry("spr_broken", c.version, c.json, SkeletonAtlas({"p.png"}));
    // Overrides the count Entry left, so the cases with 0 carry no records at all.
    e.skeleton.textureCount = c.textureCount;
    // A good sprite first: its state must not leak into the broken one's report.
    datafile::SpriteEntry good = Entry("spr_good", 3, SkeletonJson(), SkeletonAtlas({"p.png"}));
    // The report goes to the release console.
    CollectingConsole console;
    tagIConsole* previous = rel_csol;
    // The console is swapped only around Load and restored before any ASSERT can return early, so
    // rel_csol never keeps pointing at this loop-local console.
    rel_csol = &console;
    Load({good, e});
    rel_csol = previous;
    CSprite* broken = Sprite_Data(1);
    ASSERT_NE(broken, nullptr);
    // The sprite still exists with its type even though its skeleton failed to load.
    EXPECT_EQ(broken->m_spriteType, 2);
    EXPECT_TRUE(broken->m_pSkeletonSprite == nullptr || !broken->m_pSkeletonSprite->HasData());
    const std::string& text = console.text;
    const size_t at = text.find("Skeleton Error Detected: spr_broken - ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(c.reason, at), std::string::npos) << text;
    EXPECT_EQ(text.find("spr_good"), std::string::npos);
    // Each bar line is 77 characters plus a newline, 78 in all, so the 156 characters just before
    // the header must be exactly two bar lines.
    EXPECT_EQ(text.substr(at - 2 * (bar.size() + 1), 2 * (bar.size() + 1)), bar + "\n" + bar + "\n");
    // The index just past the header line's newline, where two more bar lines must follow.
    const size_t end = text.find('\n', at) + 1;
    EXPECT_EQ(text.substr(end, 2 * (bar.size() + 1)), bar + "\n" + bar + "\n");
  }
  const char* last = nullptr;
  // The tally is compared with at least four, one per case, so the FreeImageChunks call at each
  // pass does not reset it. `last` points at the latest report, which names spr_broken.
  EXPECT_GE(Sprite_SkeletonErrors(&last), 4);
  EXPECT_NE(std::string(last).find("spr_broken"), std::string::npos);
}

TEST_F(SkeletalSprites, ListsFollowTheSetupData) {
  CSkeletonSprite* s = Load({Entry("spr_bones", 3, SkeletonJson(), SkeletonAtlas({"p.png"}))});
  ASSERT_NE(s, nullptr);
  CDS_List names, slots;
  s->GetAnimationList(&names);
  s->GetBoneList(&names);
  s->GetSkinList(&names);
  // Each Get*List call appends to the same list without clearing it, so three animations, two
  // bones and one skin give 6 names in call order.
  ASSERT_EQ(names.Size(), 6);
  const char* expected[] = {"walk", "idle", "hide", "root", "arm", "default"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(QZGetString(names.GetValue(i), 0), expected[i]);

  s->GetSlotData(&slots);
  ASSERT_EQ(slots.Size(), 5);
  // Slot entries hold map handles; the lambda reads a key's string from one map and returns "?"
  // when the map or the key is missing.
  auto field = [&](int slot, const char* key) {
    CDS_Map* map = DS_GetMap(static_cast<int>(slots.GetValue(slot)->val));
    RValue k;
    QZSetString(&k, key);
    MapStore* entry = map != nullptr ? map->Find(&k) : nullptr;
    FREE_RValue(&k);
    return std::string(entry != nullptr ? QZGetString(&entry->m_value, 0) : "?");
  };
  EXPECT_EQ(field(1, "name"), "front");
  EXPECT_EQ(field(1, "bone"), "arm");
  EXPECT_EQ(field(1, "attachment"), "quad");
  // A slot with no attachment reports the text "(none)".
  EXPECT_EQ(field(2, "attachment"), "(none)");
  // GetSlotData creates one map per slot, and the test owns them, so each handle is destroyed
  // here.
  for (int i = 0; i < slots.Size(); ++i) DS_DestroyMapHandle(static_cast<int>(slots.GetValue(i)->val));
}

TEST_F(SkeletalSprites, TextureGroupsHoldPageSlotsThenAtlasSlots) {
  datafile::SpriteEntry bones = Entry("spr_bones", 3, SkeletonJson(), SkeletonAtlas({"a.png", "b.png"}));
  AddTexture(bones, 16);
  AddTexture(bones, 16);
  datafile::Writer w;
  datafile::WriteSprites(w, {bones}, false);
  // The "bones" group lists file textures 0 and 3 and, in a later field, slot 0.
  datafile::WriteTextureGroupInfo(w, {{"plain", {1}, {}, {}, {}, {}}, {"bones", {0, 3}, {}, {0}, {}, {}}});
  const datafile::Bytes page = SolidPNG(0, 4, 2);
  // Four page textures are written so that file indices 0 and 3 exist in g_QZTextures.
  datafile::WriteTextures(w, {{0, 0, page}, {0, 0, page}, {0, 0, page}, {0, 0, page}});
  file = w.Finish();
  testimg::LoadImageChunks(file);

  // The atlas slots are the skeleton's own texture slots, not read as page numbers of the file.
  const CSkeletonSprite* skeleton = Sprite_Data(0)->m_pSkeletonSprite;
  ASSERT_TRUE(skeleton != nullptr && skeleton->HasData());
  ASSERT_EQ(skeleton->GetNumAtlasTextures(), 2);
  const TextureGroupInfo* group = TextureGroupInfo_Find("bones");
  ASSERT_NE(group, nullptr);
  // The group holds the file textures first and then the skeleton's two atlas texture IDs, one per
  // page.
  EXPECT_EQ(std::vector<int32_t>(group->m_pTextures, group->m_pTextures + group->m_NumTextures),
            (std::vector<int32_t>{g_QZTextures[0], g_QZTextures[3], skeleton->GetAtlasTextureID(0),
                                  skeleton->GetAtlasTextureID(1)}));
  // Looking up by an atlas texture ID also finds the group, so the atlas slots are registered both
  // ways.
  EXPECT_EQ(TextureGroupInfo_FindTex(skeleton->GetAtlasTextureID(1)), group);
}

}  // namespace
