// The skeletal library: its JSON tree parser beside RapidJSON's DOM parse of the same 5 MB skeleton
// text, the setup-data read of a 100-bone skeleton, the read and pose of a 25,000-bone chain, world
// transforms of 1,000 constrained skeletons, 1,000 skeletons playing a curved animation (state
// update, apply, world transforms), and clipping 10,000 triangles by a concave clip. Allocation
// counts come from counting hooks wrapped around the library's allocation slots, so that a
// per-frame allocation shows.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "skeleton/AnimationState.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Atlas.h"
#include "skeleton/Bone.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/Json.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonClipping.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/extension.h"

namespace {

long long g_Allocations = 0;
void* CountingMalloc(size_t size, const char* file, int line) {
  g_Allocations++;
  return Skel_Malloc(size, file, line);
}
void* CountingRealloc(void* block, size_t size) {
  g_Allocations++;
  return Skel_Realloc(block, size);
}
void CountAllocations() {
  _spSetDebugMalloc(CountingMalloc);
  _spSetRealloc(CountingRealloc);
}

// A skeleton of bones with a long "animations" section of curved keys: about 5 MB.
const std::string& BigSkeleton() {
  // A static built once per process, so the generation cost stays outside every timed loop; the
  // fixed seed 7 makes the text the same on every run.
  static std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-500, 500);
    char buf[256];
    std::string s = "{\"skeleton\": {\"hash\": \"h\", \"version\": \"4.0.64\"}, \"bones\": [{\"name\": \"root\"}";
    for (int i = 1; i < 100; i++) {
      snprintf(buf, sizeof buf, ", {\"name\": \"bone%d\", \"parent\": \"bone%d\", \"x\": %.3f, \"rotation\": %.2f}", i,
               i > 1 ? i - 1 : 0, value(rng), value(rng));
      s += buf;
    }
    // find returns the first "bone0", which is bone1's parent field, since "root" and "bone1" come
    // before it; replacing its 5 characters with "root" makes bone1 a child of the root.
    s.replace(s.find("bone0"), 5, "root");
    s += "], \"animations\": {";
    // The size is checked only between whole animations, so the text ends up a little over 5 MiB:
    // at most one animation of 20 bones times 10 keys past it.
    for (int a = 0; s.size() < 5 * 1024 * 1024; a++) {
      // The first entry gets no leading comma; each later one gets ", ".
      snprintf(buf, sizeof buf, "%s\"walk%d\": {\"bones\": {", a ? ", " : "", a);
      s += buf;
      for (int b = 0; b < 20; b++) {
        // b + 1 names bone1 to bone20, all of which exist; the root gets no timeline.
        snprintf(buf, sizeof buf, "%s\"bone%d\": {\"rotate\": [", b ? ", " : "", b + 1);
        s += buf;
        for (int k = 0; k < 10; k++) {
          // Each key's curve handles sit at its time plus 0.03 and plus 0.07, between this key and
          // the next at k * 0.1; for k = 2 that is 0.23 and 0.27.
          snprintf(buf, sizeof buf, "%s{\"time\": %.4f, \"value\": %.3f, \"curve\": [%.4f, %.3f, %.4f, %.3f]}",
                   k ? ", " : "", k * 0.1f, value(rng), k * 0.1f + 0.03f, value(rng), k * 0.1f + 0.07f, value(rng));
          s += buf;
        }
        s += "]}";
      }
      s += "}}";
    }
    // Closes the "animations" object and then the root object.
    s += "}}";
    return s;
  }();
  return text;
}

void BM_JsonCreate(benchmark::State& state) {
  const std::string& text = BigSkeleton();
  for (auto _ : state) {
    // Parsing and disposing both run inside the loop, so the tree's allocation and its release are
    // both timed.
    Json* root = Json_create(text.data(), text.size());
    benchmark::DoNotOptimize(root);
    Json_dispose(root);
  }
  // Throughput in bytes lets the two parsers be compared on the same text.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_JsonCreate)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& text = BigSkeleton();
  for (auto _ : state) {
    // A fresh Document each iteration, so its construction and destruction are timed just as
    // Json_dispose is above.
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document.IsObject());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);

// One 32 x 32 region called "part" on a 1024 page; every region attachment in these skeletons uses
// that name.
const char kAtlas[] = "page.png\nsize: 1024,1024\npart\n  xy: 0, 0\n  size: 32, 32\n";

// 100 bones in a tree, 100 slots with a region each, and three skins of 100 region entries.
std::string SetupSkeleton() {
  std::string s = "{\"bones\": [{\"name\": \"b0\"}";
  char buf[256];
  for (int i = 1; i < 100; i++) {
    // Parent (i - 1) / 2 builds a binary tree: b1 and b2 under b0, b3 and b4 under b1, about seven
    // levels deep for 100 bones.
    snprintf(buf, sizeof buf, ", {\"name\": \"b%d\", \"parent\": \"b%d\", \"x\": 3, \"rotation\": 5}", i, (i - 1) / 2);
    s += buf;
  }
  s += "], \"slots\": [";
  for (int i = 0; i < 100; i++) {
    // Slot i sits on bone i and shows "part" in the setup pose.
    snprintf(buf, sizeof buf, "%s{\"name\": \"s%d\", \"bone\": \"b%d\", \"attachment\": \"part\"}", i ? ", " : "", i, i);
    s += buf;
  }
  s += "], \"skins\": [";
  for (int k = 0; k < 3; k++) {
    // The first skin is "default"; the other two are both given the name "extra".
    snprintf(buf, sizeof buf, "%s{\"name\": \"%s\", \"attachments\": {", k ? ", " : "", k ? "extra" : "default");
    s += buf;
    for (int i = 0; i < 100; i++) {
      snprintf(buf, sizeof buf, "%s\"s%d\": {\"part\": {\"x\": 1, \"width\": 32, \"height\": 32}}", i ? ", " : "", i);
      s += buf;
    }
    s += "}}";
  }
  return s + "]}";
}

void BM_ReadSetupData(benchmark::State& state) {
  std::string text = SetupSkeleton();
  // The length passed leaves out the array's terminating NUL.
  spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  for (auto _ : state) {
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.data(), text.size());
    // On a failed read the error is reported but the loop goes on; a null result is never
    // disposed.
    if (!data) state.SkipWithError(json->error);
    benchmark::DoNotOptimize(data);
    if (data) spSkeletonData_dispose(data);
  }
  spSkeletonJson_dispose(json);
  spAtlas_dispose(atlas);
}
BENCHMARK(BM_ReadSetupData)->Unit(benchmark::kMillisecond);

// A chain of 25,000 bones, each the child of the one before, with a slot on every 100th: read and
// posed once. Every bone's parent is found by name while reading.
void BM_ReadAndPoseLongChain(benchmark::State& state) {
  std::string text = "{\"bones\": [{\"name\": \"b0\"}";
  char buf[128];
  for (int i = 1; i < 25000; i++) {
    // Each bone is the child of the one before, so the chain is 25,000 levels deep.
    snprintf(buf, sizeof buf, ", {\"name\": \"b%d\", \"parent\": \"b%d\", \"rotation\": 0.01}", i, i - 1);
    text += buf;
  }
  text += "], \"slots\": [";
  // A step of 100 gives 250 slots.
  for (int i = 0; i < 25000; i += 100) {
    snprintf(buf, sizeof buf, "%s{\"name\": \"s%d\", \"bone\": \"b%d\"}", i ? ", " : "", i, i);
    text += buf;
  }
  text += "]}";
  spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  for (auto _ : state) {
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.data(), text.size());
    if (!data) {
      state.SkipWithError(json->error);
      // Unlike the setup-data benchmark, a failed read ends the loop here.
      break;
    }
    spSkeleton* skeleton = spSkeleton_create(data);
    spSkeleton_updateWorldTransform(skeleton);
    // The last bone's worldX depends on the whole chain, so the world-transform pass cannot be
    // dropped.
    benchmark::DoNotOptimize(skeleton->bones[24999]->worldX);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
  }
  spSkeletonJson_dispose(json);
  spAtlas_dispose(atlas);
}
BENCHMARK(BM_ReadAndPoseLongChain)->Unit(benchmark::kMillisecond);

// 30 bones in chains of three from a root, one two-bone IK constraint and one transform constraint.
const char* ConstrainedSkeleton() {
  static std::string s = [] {
    std::string t = "{\"bones\": [{\"name\": \"b0\"}";
    char buf[256];
    for (int i = 1; i < 30; i++) {
      // i % 3 == 1 starts a new chain under b0, so the chains are b1-b3, b4-b6, and so on, ending
      // with b28-b29. Rotations are i * 7, for example 35 for b5.
      snprintf(buf, sizeof buf, ", {\"name\": \"b%d\", \"parent\": \"b%d\", \"x\": 10, \"length\": 10, \"rotation\": %d}", i,
               i % 3 == 1 ? 0 : i - 1, i * 7);
      t += buf;
    }
    // The IK constraint bends b4 and its child b5 toward b9; the transform constraint moves b12
    // halfway toward b20 in rotation and x.
    return t + "], \"ik\": [{\"name\": \"k\", \"bones\": [\"b4\", \"b5\"], \"target\": \"b9\"}],"
               " \"transform\": [{\"name\": \"t\", \"order\": 1, \"bones\": [\"b12\"], \"target\": \"b20\","
               " \"mixRotate\": 0.5, \"mixX\": 0.5}]}";
  }();
  return s.c_str();
}

void BM_WorldTransforms1000(benchmark::State& state) {
  spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data = spSkeletonJson_readSkeletonData(json, ConstrainedSkeleton());
  std::vector<spSkeleton*> skeletons;
  for (int i = 0; i < 1000; i++) skeletons.push_back(spSkeleton_create(data));
  // The hooks go in after all 1,000 skeletons are created, so only allocations made while posing
  // are counted.
  CountAllocations();
  g_Allocations = 0;
  float turn = 0;
  for (auto _ : state) {
    // The angle changes on every iteration, so bone 1, the head of the first chain, moves each
    // frame and its children are posed again.
    turn += 1;
    for (spSkeleton* skeleton : skeletons) {
      skeleton->bones[1]->rotation = turn;
      spSkeleton_updateWorldTransform(skeleton);
    }
  }
  // This is the total over all iterations; zero means posing allocates nothing per frame.
  state.counters["allocations"] = (double)g_Allocations;
  // Counting stops here, before teardown.
  Skel_InstallRunnerHooks();
  for (spSkeleton* skeleton : skeletons) spSkeleton_dispose(skeleton);
  spSkeletonData_dispose(data);
  spSkeletonJson_dispose(json);
  spAtlas_dispose(atlas);
}
BENCHMARK(BM_WorldTransforms1000)->Unit(benchmark::kMillisecond);

// The constrained skeleton's 30 bones, each with rotate and translate timelines of 10 curved keys.
std::string AnimatedSkeleton() {
  std::string text = ConstrainedSkeleton();
  text.pop_back();
  text += ", \"animations\": {\"play\": {\"bones\": {";
  char buf[256];
  for (int b = 0; b < 30; b++) {
    snprintf(buf, sizeof buf, "%s\"b%d\": {", b ? ", " : "", b);
    text += buf;
    for (const char* kind : {"rotate", "translate"}) {
      // Only "translate" starts with 't', so only the second timeline gets a leading comma.
      snprintf(buf, sizeof buf, "%s\"%s\": [", kind[0] == 't' ? ", " : "", kind);
      text += buf;
      for (int k = 0; k < 10; k++) {
        // Every key carries value, x, y and an eight-number curve. For example, k = 2 on b5 gives
        // value (74 + 5) % 90 = 79, x 2 and y -2.
        snprintf(buf, sizeof buf,
                 "%s{\"time\": %.2f, \"value\": %d, \"x\": %d, \"y\": %d, "
                 "\"curve\": [%.3f, %d, %.3f, %d, %.3f, 1, %.3f, 2]}",
                 k ? ", " : "", k * 0.1, (k * 37 + b) % 90, k, -k, k * 0.1 + 0.03, k * 5, k * 0.1 + 0.07, k * 3,
                 k * 0.1 + 0.03, k * 0.1 + 0.07);
        text += buf;
      }
      text += "]";
    }
    text += "}";
  }
  // Closes the "bones" map, "play", "animations" and the root, in that order.
  return text + "}}}}";
}

void BM_AnimatedSkeletons1000(benchmark::State& state) {
  spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  std::string text = AnimatedSkeleton();
  spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.data(), text.size());
  if (!data) {
    state.SkipWithError(json->error);
    return;
  }
  spAnimationStateData* mixes = spAnimationStateData_create(data);
  std::vector<spSkeleton*> skeletons;
  std::vector<spAnimationState*> states;
  // The order matters: update advances time, apply writes timeline values into the bones, and only
  // then are world transforms computed from them.
  auto frame = [&](float delta) {
    for (size_t i = 0; i < skeletons.size(); i++) {
      spAnimationState_update(states[i], delta);
      spAnimationState_apply(states[i], skeletons[i]);
      spSkeleton_updateWorldTransform(skeletons[i]);
    }
  };
  for (int i = 0; i < 1000; i++) {
    skeletons.push_back(spSkeleton_create(data));
    states.push_back(spAnimationState_create(mixes));
    // Plays "play" on track 0 with looping on.
    spAnimationState_setAnimationByName(states.back(), 0, "play", 1);
    // State i starts i / 1000 seconds in, so the skeletons sit at different poses; for example, i
    // = 500 starts at 0.5 s.
    spAnimationState_update(states.back(), (float)i / 1000);  // spread over the loop
  }
  frame(0);  // the first frame sizes what apply keeps
  // The hooks go in after the warm-up frame, so only steady-state frames are counted.
  CountAllocations();
  g_Allocations = 0;
  // Each iteration is one frame of 1/60 s for all 1,000 skeletons.
  for (auto _ : state) frame(1.0f / 60);
  state.counters["allocations"] = (double)g_Allocations;
  Skel_InstallRunnerHooks();
  for (size_t i = 0; i < skeletons.size(); i++) {
    spAnimationState_dispose(states[i]);
    spSkeleton_dispose(skeletons[i]);
  }
  // Called only after every animation state is disposed.
  spAnimationState_disposeStatics();
  spAnimationStateData_dispose(mixes);
  spSkeletonData_dispose(data);
  spSkeletonJson_dispose(json);
  spAtlas_dispose(atlas);
}
BENCHMARK(BM_AnimatedSkeletons1000)->Unit(benchmark::kMillisecond);

void BM_Clip10000Triangles(benchmark::State& state) {
  // A six-point L-shaped clip: the corner at (50, 50) is concave, so the clip is not convex.
  const char* json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
    "skins": [{"name": "default", "attachments": {"s": {"c": {"type": "clipping", "vertexCount": 6,
      "vertices": [0, 0, 0, 100, 50, 100, 50, 50, 100, 50, 100, 0]}}}}]})";
  spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
  spSkeletonJson* reader = spSkeletonJson_create(atlas);
  spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, json);
  spSkeleton* skeleton = spSkeleton_create(data);
  // The clip is started only after the skeleton's world transforms are set.
  spSkeleton_updateWorldTransform(skeleton);
  spSkeletonClipping* clipper = spSkeletonClipping_create();
  spSkeletonClipping_clipStart(clipper, skeleton->slots[0],
                               (spClippingAttachment*)spSkin_getAttachment(data->defaultSkin, 0, "c"));
  // A 100 x 100 grid of quads (two triangles each) over the clip, half of them crossing its edges.
  std::vector<float> vertices, uvs;
  std::vector<unsigned short> triangles;
  for (int y = 0; y <= 100; y++)
    for (int x = 0; x <= 100; x++) {
      // x * 1.2 - 10 puts the grid from -10 to 110 on each axis, past the clip's 0 to 100 on both
      // sides, with UVs running from 0 to 1.
      vertices.push_back((float)x * 1.2f - 10);
      vertices.push_back((float)y * 1.2f - 10);
      uvs.push_back((float)x / 100);
      uvs.push_back((float)y / 100);
    }
  // Only the first 50 rows of quads are used: 50 x 100 quads x 2 = 10,000 triangles, covering y
  // from -10 to 50.
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) {
      // Rows are 101 vertices apart, so i + 101 is the vertex below and i + 102 the one
      // below-right. The largest index, 49 * 101 + 99 + 102 = 5150, fits in an unsigned short.
      unsigned short i = (unsigned short)(y * 101 + x);
      for (unsigned short v : {i, (unsigned short)(i + 1), (unsigned short)(i + 102), i, (unsigned short)(i + 102),
                               (unsigned short)(i + 101)})
        triangles.push_back(v);
    }
  CountAllocations();
  // This warm-up call runs with the hooks on, but the counter is reset right after it, so its
  // allocations are not reported.
  spSkeletonClipping_clipTriangles(clipper, vertices.data(), (int)vertices.size(), triangles.data(),
                                   (int)triangles.size(), uvs.data(), 2);  // the arrays grow once
  g_Allocations = 0;
  for (auto _ : state) {
    spSkeletonClipping_clipTriangles(clipper, vertices.data(), (int)vertices.size(), triangles.data(),
                                     (int)triangles.size(), uvs.data(), 2);
    // Reading the clipped size keeps the result in use, so the call is not optimized away.
    benchmark::DoNotOptimize(clipper->clippedTriangles->size);
  }
  // 30,000 indices divided by 3 gives 10,000 triangles.
  state.counters["triangles"] = (double)triangles.size() / 3;
  state.counters["allocations"] = (double)g_Allocations;
  Skel_InstallRunnerHooks();
  // Clipping is ended before the clipper is disposed.
  spSkeletonClipping_clipEnd2(clipper);
  spSkeletonClipping_dispose(clipper);
  spSkeleton_dispose(skeleton);
  spSkeletonData_dispose(data);
  spSkeletonJson_dispose(reader);
  spAtlas_dispose(atlas);
}
BENCHMARK(BM_Clip10000Triangles)->Unit(benchmark::kMillisecond);

}  // namespace
