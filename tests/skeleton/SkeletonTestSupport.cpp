/*
 * Routes the skeletal library's malloc, realloc and free hooks through wrappers that keep a set of
 * live blocks. A test then fails on any block it leaks, and on a free of a block the set does not
 * hold. SetUp disposes the animation-state statics under the old allocator before installing the
 * wrappers. TearDown disposes the fixture's data, reader and atlas, checks the set is empty, frees
 * what is left and reinstalls the runner's hooks. Read parses JSON over an atlas built on first
 * use, and AnimationTest builds a fixed skeleton around a test's "animations" section.
 */
#include "skeleton/SkeletonTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "skeleton/AnimationState.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Atlas.h"
#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/extension.h"

namespace {

std::unordered_set<void*>& Live() {
  // A function-local static, so the set exists before the first hook call whatever the order of
  // static initialisation.
  static std::unordered_set<void*> live;
  return live;
}

void* CountedMalloc(size_t size, const char*, int) {
  // A zero size is asked as 1, so each request gets its own pointer that the set can track.
  void* block = malloc(size ? size : 1);
  Live().insert(block);
  return block;
}

void* CountedRealloc(void* block, size_t size) {
  // The old address is dropped before realloc because the block may move. The new address is then
  // recorded; a null block behaves as a fresh allocation.
  if (block) Live().erase(block);
  void* grown = realloc(block, size ? size : 1);
  Live().insert(grown);
  return grown;
}

void CountedFree(void* block) {
  if (!block) return;
  // erase returns 1 only for a block the set still holds, so a second free or a foreign pointer
  // fails here.
  EXPECT_EQ(Live().erase(block), 1u) << "a block freed twice or not the library's";
  free(block);
}

// One 100x100 page holding three regions; "arm" is stored rotated.
const char kFixtureAtlas[] =
    "fixture.png\n"
    "size: 100,100\n"
    "head\n  xy: 0, 0\n  size: 10, 20\n"
    "body\n  xy: 10, 0\n  size: 30, 30\n"
    "arm\n  xy: 50, 50\n  size: 20, 10\n  rotate: true\n";

}  // namespace

int SkeletonLiveBlocks() { return (int)Live().size(); }

void SkeletonTest::SetUp() {
  // The library's own tests pose with y growing upwards (runner skeletons switch y-down on).
  spBone_setYDown(0);
  // Statics an earlier test left are freed by the allocator that made them, before it changes.
  spAnimationState_disposeStatics();
  // The set is cleared only after the statics went back to the previous allocator, so they are
  // never counted here.
  Live().clear();
  _spSetDebugMalloc(CountedMalloc);
  _spSetRealloc(CountedRealloc);
  _spSetFree(CountedFree);
}

void SkeletonTest::TearDown() {
  // The data and the reader are made over the atlas, so the atlas is disposed last.
  if (data_) spSkeletonData_dispose(data_);
  if (json_) spSkeletonJson_dispose(json_);
  if (atlas_) spAtlas_dispose(atlas_);
  EXPECT_EQ(SkeletonLiveBlocks(), 0) << "blocks leaked by the library";
  // Blocks leaked by a failing test are freed with the plain C free so they do not carry over into
  // the next test.
  for (void* block : Live()) free(block);
  Live().clear();
  // Puts back the runner's own hooks for code outside these fixtures.
  Skel_InstallRunnerHooks();
}

spAtlas* SkeletonTest::Atlas(const std::string& text) {
  return spAtlas_create(text.data(), (int)text.size(), "", nullptr);
}

spSkeletonData* SkeletonTest::Read(const std::string& json, float scale) {
  // The atlas and the reader are made once per fixture and reused. Each Read disposes the previous
  // data, so only the latest result stays valid.
  if (!atlas_) atlas_ = Atlas(kFixtureAtlas);
  if (!json_) json_ = spSkeletonJson_create(atlas_);
  if (data_) spSkeletonData_dispose(data_);
  json_->scale = scale;
  // An exact-size copy without terminator: a read past the text is a read outside the block.
  char* text = (char*)malloc(json.size() ? json.size() : 1);
  memcpy(text, json.data(), json.size());
  // The length is passed explicitly because the copy has no terminator.
  data_ = spSkeletonJson_readSkeletonData(json_, text, json.size());
  free(text);
  return data_;
}

// Empty when no reader exists yet or it holds no error.
std::string SkeletonTest::Error() const { return json_ && json_->error ? json_->error : ""; }

void AnimationTest::TearDown() {
  // Disposes in reverse order of creation: state, state data, then skeleton. The statics follow,
  // and the base then frees the data, so its leak check sees every block.
  if (state) spAnimationState_dispose(state);
  if (stateData) spAnimationStateData_dispose(stateData);
  if (skeleton) spSkeleton_dispose(skeleton);
  spAnimationState_disposeStatics();
  SkeletonTest::TearDown();
}

std::string AnimationTest::Json(const std::string& animations) {
  return R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "rotation": 10, "x": 1}],
    "slots": [{"name": "s0", "bone": "root", "attachment": "head", "dark": "000000"},
              {"name": "s1", "bone": "b", "attachment": "mesh"}, {"name": "s2", "bone": "b", "attachment": "other"},
              {"name": "s3", "bone": "b"}],
    "ik": [{"name": "k", "bones": ["b"], "target": "root"}],
    "transform": [{"name": "t", "bones": ["b"], "target": "root"}],
    "path": [{"name": "p", "bones": ["b"], "target": "s3"}],
    "skins": [{"name": "default", "attachments": {
      "s0": {"head": {}, "body": {}},
      "s1": {"mesh": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2],
                      "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}},
      "s2": {"other": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                       "vertices": [0, 0, 1, 0, 1, 1]}}}}],
    "events": {"e": {"int": 3, "float": 1.5, "string": "dflt"}, "a": {"audio": "x.ogg"}},
    "animations": )" + animations + "}";
}

spSkeleton* AnimationTest::Load(const std::string& animations, float scale) {
  // The old skeleton is disposed before Read replaces the data it was made from.
  if (skeleton) spSkeleton_dispose(skeleton);
  skeleton = nullptr;
  spSkeletonData* data = Read(Json(animations), scale);
  EXPECT_NE(data, nullptr) << Error();
  if (!data) return nullptr;
  skeleton = spSkeleton_create(data);
  // Poses once, so world transforms are set before the test uses the skeleton.
  spSkeleton_updateWorldTransform(skeleton);
  return skeleton;
}

spAnimationState* AnimationTest::State() {
  // Needs a loaded skeleton. TearDown disposes only the state and data held in these fields.
  stateData = spAnimationStateData_create(skeleton->data);
  state = spAnimationState_create(stateData);
  return state;
}
