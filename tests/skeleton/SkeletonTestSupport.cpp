#include "skeleton/SkeletonTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "skeleton/Atlas.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/extension.h"

namespace {

std::unordered_set<void*>& Live() {
  static std::unordered_set<void*> live;
  return live;
}

void* CountedMalloc(size_t size, const char*, int) {
  void* block = malloc(size ? size : 1);
  Live().insert(block);
  return block;
}

void* CountedRealloc(void* block, size_t size) {
  if (block) Live().erase(block);
  void* grown = realloc(block, size ? size : 1);
  Live().insert(grown);
  return grown;
}

void CountedFree(void* block) {
  if (!block) return;
  EXPECT_EQ(Live().erase(block), 1u) << "a block freed twice or not the library's";
  free(block);
}

const char kFixtureAtlas[] =
    "fixture.png\n"
    "size: 100,100\n"
    "head\n  xy: 0, 0\n  size: 10, 20\n"
    "body\n  xy: 10, 0\n  size: 30, 30\n"
    "arm\n  xy: 50, 50\n  size: 20, 10\n  rotate: true\n";

}  // namespace

int SkeletonLiveBlocks() { return (int)Live().size(); }

void SkeletonTest::SetUp() {
  Live().clear();
  _spSetDebugMalloc(CountedMalloc);
  _spSetRealloc(CountedRealloc);
  _spSetFree(CountedFree);
}

void SkeletonTest::TearDown() {
  if (data_) spSkeletonData_dispose(data_);
  if (json_) spSkeletonJson_dispose(json_);
  if (atlas_) spAtlas_dispose(atlas_);
  EXPECT_EQ(SkeletonLiveBlocks(), 0) << "blocks leaked by the library";
  for (void* block : Live()) free(block);
  Live().clear();
  Skel_InstallRunnerHooks();
}

spAtlas* SkeletonTest::Atlas(const std::string& text) {
  return spAtlas_create(text.data(), (int)text.size(), "", nullptr);
}

spSkeletonData* SkeletonTest::Read(const std::string& json, float scale) {
  if (!atlas_) atlas_ = Atlas(kFixtureAtlas);
  if (!json_) json_ = spSkeletonJson_create(atlas_);
  if (data_) spSkeletonData_dispose(data_);
  json_->scale = scale;
  // An exact-size copy without terminator: a read past the text is a read outside the block.
  char* text = (char*)malloc(json.size() ? json.size() : 1);
  memcpy(text, json.data(), json.size());
  data_ = spSkeletonJson_readSkeletonData(json_, text, json.size());
  free(text);
  return data_;
}

std::string SkeletonTest::Error() const { return json_ && json_->error ? json_->error : ""; }
