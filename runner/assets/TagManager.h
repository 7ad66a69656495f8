// Asset tags: short texts attached to assets so that game code can find assets by tag. The tag
// manager keeps one copy of every tag text (so tags compare as pointers; texts are case-sensitive)
// and one tag list per tagged asset, keyed (asset type << 24) | (index & 0xFFFFFF).
//
// TAGS chunk (offsets from the start of the file): i32 version (1), i32 n, n u32 tag-text offsets,
// i32 m, m u32 asset-record offsets; an asset record is i32 key, i32 k, k u32 tag-text offsets.
// The maps exist from start-up (empty until a chunk is read). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// One asset's tags: pointers to the kept tag texts.
struct STagList {
  std::vector<const char*> tags;
};

class CTagManager {
 public:
  // Reads the chunk: 1 when read, 0 for a chunk of another version (reported on the release
  // console; no tags), -1 when its counts or offsets reach outside the chunk or the file.
  static int LoadFromChunk(uint8_t* chunk, uint32_t size, uint8_t* base);
  // Replaces each text by its kept pointer, in order, closing up over unknown texts (or, with
  // create, keeping a copy of a new non-empty text); returns how many were written.
  static int GetTagPtrs2(const char** tags, int n, bool create);
  // The indices of the assets of the type (-1: every type) carrying one of the tags.
  static std::vector<int> FindAssetsIds(const char** tags, int type, int n);
  // The names of the assets carrying one of the tags (assets without a name are skipped).
  static std::vector<const char*> FindAssetNames(const char** tags, int n);
  // The asset's list, or null.
  static STagList* GetTags(int index, int type);
  static bool AssetHasTags(int index, int type, const char** tags, int n, bool all);
  static bool AddTags(int index, int type, const char** tags, int n);
  static bool RemoveTags(int index, int type, const char** tags, int n);
  static bool RemoveAllTags(int index, int type);
  // Lists every tag text and every tagged asset on the debug console.
  static void Debug_ShowAllTags();
  // Forgets every tag and list, releasing run-time tag texts.
  static void Clean();
};

// Reads the TAGS chunk; false only when the chunk is damaged (another version leaves no tags and
// the loading goes on).
bool Tags_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
void FINALIZE_TagManager();

// Registers the tag built-ins (tag_get_asset_ids .. asset_clear_tags), in their order.
void InitTagFunctions();
