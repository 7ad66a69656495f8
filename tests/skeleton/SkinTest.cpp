// Skins (entries, buckets, counted references), colours, and slot attachment changes.
#include <string>

#include "skeleton/AttachmentLoader.h"
#include "skeleton/Color.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/PointAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Skin.h"
#include "skeleton/extension.h"

namespace {

// A loader that only counts the attachments it is told were freed.
struct CountingLoader {
  // The loader comes first, so a spAttachmentLoader* can be cast back to CountingLoader*.
  spAttachmentLoader super;
  // Number of attachments handed to CountDisposal.
  int disposed;
};

void DisposeLoader(spAttachmentLoader* loader) { _spAttachmentLoader_deinit(loader); }
// Creates nothing; the tests build their attachments directly.
spAttachment* CreateNothing(spAttachmentLoader*, spSkin*, int, const char*, const char*) { return nullptr; }
// Counts each attachment released to this loader for disposal.
void CountDisposal(spAttachmentLoader* loader, spAttachment*) { ((CountingLoader*)loader)->disposed++; }

class SkinTest : public SkeletonTest {
 protected:
  void SetUp() override {
    SkeletonTest::SetUp();
    loader = SP_CALLOC(CountingLoader, 1);
    // Made after SkeletonTest::SetUp, so the library's hooks are already in place when it is
    // allocated.
    _spAttachmentLoader_init(&loader->super, DisposeLoader, CreateNothing, nullptr, CountDisposal);
  }
  void TearDown() override {
    // Disposed before the base TearDown, so the leak check runs after the loader is gone.
    spAttachmentLoader_dispose(&loader->super);
    SkeletonTest::TearDown();
  }
  spAttachment* Point(const char* name) {
    spPointAttachment* point = spPointAttachment_create(name);
    // Ties the point to the counting loader, so its final release reaches CountDisposal.
    point->super.attachmentLoader = &loader->super;
    return &point->super;
  }
  CountingLoader* loader = nullptr;
};

}  // namespace

TEST_F(SkinTest, SettingAnEntryAgainKeepsOneAndReleasesTheOld) {
  spSkin* skin = spSkin_create("s");
  spAttachment* first = Point("first");
  spAttachment* second = Point("second");
  spSkin_setAttachment(skin, 3, "head", first);
  spSkin_setAttachment(skin, 3, "head", first);  // the same again: harmless
  // Setting the same attachment again does not add a reference.
  EXPECT_EQ(first->refCount, 1);
  spSkin_setAttachment(skin, 3, "head", second);
  EXPECT_EQ(loader->disposed, 1);  // the first was freed on its last release
  EXPECT_EQ(spSkin_getAttachment(skin, 3, "head"), second);
  EXPECT_EQ(spSkin_getAttachmentName(skin, 3, 0), std::string("head"));
  // The slot holds just one entry, so index 1 has no name.
  EXPECT_EQ(spSkin_getAttachmentName(skin, 3, 1), nullptr);
  spSkin_dispose(skin);
  EXPECT_EQ(loader->disposed, 2);
}

TEST_F(SkinTest, SharedBucketsAndSharedAttachments) {
  spSkin* skin = spSkin_create("s");
  spSkin* other = spSkin_create("o");
  spAttachment* a = Point("a");
  spAttachment* b = Point("b");
  spSkin_setAttachment(skin, 5, "x", a);
  spSkin_setAttachment(skin, 105, "x", b);  // the same bucket
  spSkin_setAttachment(skin, 2, "old", nullptr);
  spSkin_setAttachment(skin, 2, "new", nullptr);
  EXPECT_EQ(spSkin_getAttachment(skin, 5, "x"), a);
  EXPECT_EQ(spSkin_getAttachment(skin, 105, "x"), b);
  // Entries in a shared bucket are kept apart by slot index, so slot 205 finds nothing.
  EXPECT_EQ(spSkin_getAttachment(skin, 205, "x"), nullptr);
  EXPECT_STREQ(spSkin_getAttachmentName(skin, 2, 0), "new");  // newest first

  spSkin_addSkin(other, skin);  // shares: each attachment now held twice
  EXPECT_EQ(a->refCount, 2);
  spSkin_dispose(skin);
  // Disposing one skin drops only its own reference to each attachment.
  EXPECT_EQ(loader->disposed, 0);
  EXPECT_EQ(spSkin_getAttachment(other, 105, "x"), b);
  spSkin_clear(other);
  // Clearing drops the last reference to both attachments, so the count reaches 2.
  EXPECT_EQ(loader->disposed, 2);
  EXPECT_EQ(spSkin_getAttachments(other), nullptr);
  spSkin_dispose(other);
}

TEST_F(SkinTest, CopyingLinksMeshesAndCopiesTheRest) {
  spSkin* skin = spSkin_create("s");
  spMeshAttachment* mesh = spMeshAttachment_create("m");
  spRegionAttachment* region = spRegionAttachment_create("r");
  region->width = 12;
  spSkin_setAttachment(skin, 0, "m", &mesh->super.super);
  spSkin_setAttachment(skin, 1, "r", &region->super);
  spSkin* copy = spSkin_create("c");
  // Meshes come back as linked meshes whose parent is the original, while the region is a new copy
  // with the same width. The original region keeps a reference count of 1.
  spSkin_copySkin(copy, skin);
  spMeshAttachment* linked = (spMeshAttachment*)spSkin_getAttachment(copy, 0, "m");
  spRegionAttachment* region2 = (spRegionAttachment*)spSkin_getAttachment(copy, 1, "r");
  EXPECT_EQ(linked->parentMesh, mesh);
  EXPECT_NE(&region2->super, &region->super);
  EXPECT_EQ(region2->width, 12);
  EXPECT_EQ(region->super.refCount, 1);
  spSkin_dispose(copy);
  spSkin_dispose(skin);
}

TEST_F(SkinTest, ColoursClampOnlyWhenSetFromFloats) {
  spColor color;
  // setFromFloats clamps to 0..1, so 1.5 becomes 1, -0.25 becomes 0 and 2 becomes 1.
  spColor_setFromFloats(&color, 1.5f, -0.25f, 0.5f, 2);
  EXPECT_EQ(color.r, 1);
  EXPECT_EQ(color.g, 0);
  EXPECT_EQ(color.b, 0.5f);
  EXPECT_EQ(color.a, 1);
  spColor raw = {1.5f, -0.25f, 0.5f, 2};
  spColor_setFromColor(&color, &raw);
  EXPECT_EQ(color.r, 1.5f);
  EXPECT_EQ(color.g, -0.25f);
  // addFloats clamps the sums: 1.5 + 0 gives 1, -0.25 + 0.5 gives 0.25, and 0.5 + 0.75 gives 1.
  spColor_addFloats(&color, 0, 0.5f, 0.75f, 0);
  EXPECT_EQ(color.r, 1);
  EXPECT_EQ(color.g, 0.25f);
  EXPECT_EQ(color.b, 1);
}
