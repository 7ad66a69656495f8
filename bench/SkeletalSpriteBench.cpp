// Skeletal sprites in the runner: 100 skeletal instances of 30 bones and 30 region slots on one
// atlas page, each posed at its next frame (animation state update and apply, world transforms,
// bounds) and drawn into the vertex batch every frame, with the GL draw calls that costs; and one
// instance's collision box plus a point test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/RuntimeMode.h"
#include "draw/TextureTable.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonScramble.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"

namespace {

// A chain of 30 bones, each with a slot showing a region of the one page and a bounding box on the
// root, with a 1 s animation rotating every bone.
std::string Json() {
  // Bone b0 is the root, and each later bone is a child of the one before it. Slot i sits on bone
  // i and shows region r(i % 4), so the four regions repeat: slot 5 shows r1.
  std::string bones = "{\"name\": \"b0\"}", slots, skin, timelines;
  char buf[256];
  for (int i = 1; i < 30; ++i) {
    std::snprintf(buf, sizeof buf, ", {\"name\": \"b%d\", \"parent\": \"b%d\", \"x\": 6, \"rotation\": 4}", i, i - 1);
    bones += buf;
  }
  for (int i = 0; i < 30; ++i) {
    // The prefix adds a comma before every entry but the first.
    std::snprintf(buf, sizeof buf, "%s{\"name\": \"s%d\", \"bone\": \"b%d\", \"attachment\": \"r%d\"}", i ? ", " : "",
                  i, i, i % 4);
    slots += buf;
    std::snprintf(buf, sizeof buf, "%s\"s%d\": {\"r%d\": {\"width\": 16, \"height\": 16}}", i ? ", " : "", i, i % 4);
    skin += buf;
    std::snprintf(buf, sizeof buf,
                  "%s\"b%d\": {\"rotate\": [{\"time\": 0, \"value\": 0}, {\"time\": 0.5, \"value\": 20}, "
                  "{\"time\": 1, \"value\": 0}]}",
                  i ? ", " : "", i);
    timelines += buf;
  }
  // The bounding-box slot comes after the 30 region slots and hangs on the root bone. Its skin
  // entry is a square from -20 to 20 on each axis.
  return "{\"bones\": [" + bones + "], \"slots\": [" + slots + ", {\"name\": \"box\", \"bone\": \"b0\", " +
         "\"attachment\": \"box\"}], \"skins\": [{\"name\": \"default\", \"attachments\": {" + skin +
         ", \"box\": {\"box\": {\"type\": \"boundingbox\", \"vertexCount\": 4, \"vertices\": [-20, -20, 20, -20, 20, "
         "20, -20, 20]}}}}], \"animations\": {\"wave\": {\"bones\": {" +
         timelines + "}}}}";
}

// The page holds four 16 x 16 regions side by side along its top row, named to match the
// attachments r0 to r3 in Json.
const char kAtlas[] =
    "page.png\nsize: 64,64\n"
    "r0\n  xy: 0, 0\n  size: 16, 16\nr1\n  xy: 16, 0\n  size: 16, 16\n"
    "r2\n  xy: 32, 0\n  size: 16, 16\nr3\n  xy: 48, 0\n  size: 16, 16\n";

// Appends v as four bytes, low byte first: 0x01020304 is pushed as 04 03 02 01.
void U32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The payload with no embedded texture; the page gets a plain 64 x 64 texture afterwards.
CSkeletonSprite* MakeSprite(std::vector<uint8_t>& payload) {
  const std::string json = Json(), atlas = kAtlas;
  // Five 32-bit words precede the texts, and the third and fourth carry the JSON and atlas
  // lengths.
  U32(payload, 2);
  U32(payload, 0);
  U32(payload, static_cast<uint32_t>(json.size()));
  U32(payload, static_cast<uint32_t>(atlas.size()));
  U32(payload, 0);
  const size_t at = payload.size();
  payload.insert(payload.end(), json.begin(), json.end());
  payload.insert(payload.end(), atlas.begin(), atlas.end());
  // Each text is scrambled in place as its own span, with the JSON at offset at and the atlas
  // right after it.
  SkeletonScramble(payload.data() + at, json.size(), kSkeletonScrambleSeed, false);
  SkeletonScramble(payload.data() + at + json.size(), atlas.size(), kSkeletonScrambleSeed, false);
  CSkeletonSprite* sprite = CSkeletonSprite::FromPayload(payload.data(), payload.size());
  // Being static, the array starts zero-filled, and its 16,384 bytes are handed to the texture.
  static uint8_t pixels[64 * 64 * 4];
  CSkeletonSprite::SetPageTexture(sprite->m_pAtlas->pages, GR_Texture_Create_And_Fill(64, 64, pixels, sizeof pixels));
  return sprite;
}

void BM_Draw100SkeletalInstances(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  g_isVesk = false;
  std::vector<uint8_t> payload;
  // The instances vector is declared later, so it is destroyed first and releases the instances
  // before the sprite they were built from.
  std::unique_ptr<CSkeletonSprite> sprite(MakeSprite(payload));
  std::vector<std::unique_ptr<CSkeletonInstance>> instances;
  for (int i = 0; i < 100; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite.get()));
  // One frame spans the whole run and is ended after the loop, so every iteration draws into the
  // same frame.
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  float frame = 0;
  uint64_t draws = 0;
  int vertices = 0;
  for (auto _ : state) {
    // Draw calls are measured as the counter's growth across one iteration, and the last
    // iteration's figure is reported.
    const uint64_t before = g_GLDrawCalls;
    frame += 1;
    for (int i = 0; i < 100; ++i) {
      CSkeletonInstance& s = *instances[static_cast<size_t>(i)];
      // Each instance runs i frames ahead and stands on a 10 x 10 grid spaced 60 by 45: instance
      // 23 is at (180, 90) with time frame + 23.
      s.SetAnimationTransform(frame + static_cast<float>(i), static_cast<float>(i % 10) * 60,
                              static_cast<float>(i / 10) * 45, 1, 1, 0, nullptr, nullptr);
      sprite->DrawSkeleton(s.Skeleton(), 0xFFFFFF, 1);
    }
    // The count is taken before Flush, so it describes the batch that Flush submits.
    vertices = g_CurrentVertexCount;
    Graphics::Flush();
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    // Waiting for the GPU is excluded from the timing, yet each iteration's GL work completes
    // before the next one starts.
    glFinish();
    state.ResumeTiming();
  }
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
  state.counters["draw_calls"] = static_cast<double>(draws);
  state.counters["vertices_last_batch"] = vertices;
  state.counters["buffer_vertices"] = Graphics::GetMaxDynamicVertexCount();
}
BENCHMARK(BM_Draw100SkeletalInstances)->Unit(benchmark::kMicrosecond);

void BM_SkeletonBoxAndPointTest(benchmark::State& state) {
  g_isVesk = false;
  std::vector<uint8_t> payload;
  std::unique_ptr<CSkeletonSprite> sprite(MakeSprite(payload));
  CSkeletonInstance skeleton(sprite.get());
  float frame = 0;
  int hits = 0;
  for (auto _ : state) {
    frame += 1;
    tagQZRECT box;
    // Because of the &&, the point test runs only when the box is computed. The point (105, 103)
    // is offset (5, 3) from the position (100, 100) passed to both calls.
    if (skeleton.ComputeBoundingBox(&box, frame, 100, 100, 1, 1, 0) &&
        skeleton.PointCollision(frame, 100, 100, 1, 1, 0, 105, 103))
      ++hits;
  }
  // Keeps the hit count live so the loop's calls are not dropped.
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SkeletonBoxAndPointTest)->Unit(benchmark::kNanosecond);

}  // namespace
