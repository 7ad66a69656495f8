// spAtlas: the texture atlas text parsed into pages (textures, through the page-texture hook) and
// regions (named rectangles on a page), both in file order. Parsing never fails: malformed lines
// read as region names or ignored entries. Region and mesh attachments point at regions, so the
// atlas outlives them.
#pragma once

#include "skeleton/Array.h"

struct spAtlas;

enum spAtlasFormat {
  SP_ATLAS_UNKNOWN_FORMAT = 0,
  SP_ATLAS_ALPHA,
  SP_ATLAS_INTENSITY,
  SP_ATLAS_LUMINANCE_ALPHA,
  SP_ATLAS_RGB565,
  SP_ATLAS_RGBA4444,
  SP_ATLAS_RGB888,
  SP_ATLAS_RGBA8888
};

enum spAtlasFilter {
  SP_ATLAS_UNKNOWN_FILTER = 0,
  SP_ATLAS_NEAREST,
  SP_ATLAS_LINEAR,
  SP_ATLAS_MIPMAP,
  SP_ATLAS_MIPMAP_NEAREST_NEAREST,
  SP_ATLAS_MIPMAP_LINEAR_NEAREST,
  SP_ATLAS_MIPMAP_NEAREST_LINEAR,
  SP_ATLAS_MIPMAP_LINEAR_LINEAR
};

// Wraps: 0 when the page has no "repeat" line.
enum spAtlasWrap { SP_ATLAS_WRAP_NONE = 0, SP_ATLAS_CLAMPTOEDGE = 1, SP_ATLAS_REPEAT = 2 };

struct spAtlasPage {
  spAtlas* atlas;
  char* name;
  int format;
  int minFilter, magFilter;
  int uWrap, vWrap;
  void* rendererObject;  // the runner's texture id, set by the page-texture hook
  int width, height;
  int pma;  // -1 or 0
  spAtlasPage* next;
};

struct spAtlasRegion {
  char* name;
  int x, y, width, height;
  float u, v, u2, v2;
  int offsetX, offsetY;
  int originalWidth, originalHeight;
  int index;
  int degrees;
  int* splits;
  int* pads;
  spKeyValueArray* keyValues;
  spAtlasPage* page;
  spAtlasRegion* next;
};

struct spAtlas {
  spAtlasPage* pages;
  spAtlasRegion* regions;
  void* rendererObject;
};

// length bytes of atlas text (no terminator needed); dir prefixes the page paths.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject);
void spAtlas_dispose(spAtlas* self);
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name);

spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
void spAtlasPage_dispose(spAtlasPage* self);
spAtlasRegion* spAtlasRegion_create();
void spAtlasRegion_dispose(spAtlasRegion* self);

// The page-texture and file hooks, which the runner's skeletal sprites define: the first gives the
// page its texture (and may set its size from it), the second frees it, the third reads a file.
void _spAtlasPage_createTexture(spAtlasPage* self, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* self);
char* _spUtil_readFile(const char* path, int* length);
