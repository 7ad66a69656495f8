// libFuzzer target: arbitrary bytes through the skeletal library's readers. The first byte picks
// the reader: 0 the JSON tree parser, 1 the atlas reader, 2 the skeleton JSON reader over a small
// atlas (a read that fails must say why). The rest is the text, without a terminator, so that a
// read past it leaves the block. The library allocates from the C library here, so that
// AddressSanitizer sees each block and LeakSanitizer each leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "skeleton/Atlas.h"
#include "skeleton/Json.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/extension.h"

namespace {

void* PlainMalloc(size_t size, const char*, int) { return malloc(size ? size : 1); }
void* PlainRealloc(void* block, size_t size) { return realloc(block, size ? size : 1); }

const char kAtlas[] =
    "fuzz.png\nsize: 64,64\n"
    "head\n  xy: 0, 0\n  size: 10, 20\n"
    "body\n  xy: 10, 0\n  size: 30, 30\n  rotate: true\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  _spSetDebugMalloc(PlainMalloc);
  _spSetRealloc(PlainRealloc);
  _spSetFree(free);
  size_t length = size - 1;
  char* text = (char*)malloc(length ? length : 1);
  memcpy(text, data + 1, length);
  switch (data[0] % 3) {
    case 0:
      Json_dispose(Json_create(text, length));
      break;
    case 1:
      spAtlas_dispose(spAtlas_create(text, (int)length, "dir", nullptr));
      break;
    default: {
      spAtlas* atlas = spAtlas_create(kAtlas, (int)sizeof kAtlas - 1, "", nullptr);
      spSkeletonJson* json = spSkeletonJson_create(atlas);
      spSkeletonData* skeletonData = spSkeletonJson_readSkeletonData(json, text, length);
      if (!skeletonData && !json->error) abort();  // a failure without a message
      if (skeletonData) spSkeletonData_dispose(skeletonData);
      spSkeletonJson_dispose(json);
      spAtlas_dispose(atlas);
    }
  }
  free(text);
  return 0;
}
