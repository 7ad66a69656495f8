// The tag manager; see TagManager.h.
#include "assets/TagManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "render/ChunkAccess.h"
#include "assets/Resource.h"

namespace {

// Every tag text by its contents; the value is the kept pointer (in the data file, or a run-time
// copy owned here).
std::unordered_map<std::string_view, const char*> g_TagNames;
// Holds the tag texts created at run time by GetTagPtrs2 with create set; Clean frees them through
// MemoryManager.
std::vector<char*> g_ownedTexts;
// Tagged assets by key, in key order.
std::map<int32_t, STagList> g_AssetTags;

int32_t Key(int index, int type) {
  // The type goes in the top 8 bits and the low 24 bits of the index below it. Type 1 with index 5
  // gives 0x01000005.
  return static_cast<int32_t>((static_cast<uint32_t>(type) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

bool Holds(const STagList& list, const char* tag) {
  // This compares pointers, so tags must already be kept pointers from GetTagPtrs2 to match.
  return std::find(list.tags.begin(), list.tags.end(), tag) != list.tags.end();
}

bool HoldsAny(const STagList& list, const char* const* tags, int n) {
  for (int i = 0; i < n; ++i)
    if (Holds(list, tags[i])) return true;
  return false;
}

}  // namespace

namespace {

int ReadChunk(uint8_t* chunk, uint32_t size, uint8_t* base) {
  // The version and the tag count need 8 bytes.
  if (size < 8) return -1;
  const int32_t version = ChunkAccess::I32(chunk);
  // Another version is not treated as damage: returning 0 lets loading go on without tags.
  if (version != 1) {
    rel_csol->Output("unknown TAGS_VERSION:%d expected:%d\n", version, 1);
    return 0;
  }
  ChunkAccess file(base);
  const uint32_t n = ChunkAccess::U32(chunk + 4);
  // The tag offsets must fit after the 8-byte header and still leave 4 bytes for the asset count.
  // With size 20, n may be at most 2.
  if (n > (size - 8) / 4 || size - 8 - n * 4 < 4) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    const char* text = file.String(ChunkAccess::U32(chunk + 8 + i * 4));
    if (text == nullptr) return -1;
    // These texts point into the file data, so Clean does not free them. A text repeated in the
    // chunk keeps its last pointer.
    g_TagNames[text] = text;
  }
  const uint8_t* assets = chunk + 8 + n * 4;
  const uint32_t m = ChunkAccess::U32(assets);
  // The record offsets must fit after the asset count, in the size - 12 - n*4 bytes that remain.
  if (m > (size - 12 - n * 4) / 4) return -1;
  for (uint32_t i = 0; i < m; ++i) {
    // Each record's 8-byte key and count must lie inside the file before its tag offsets are read.
    const uint8_t* record = file.At(ChunkAccess::U32(assets + 4 + i * 4), 8);
    if (record == nullptr) return -1;
    const uint32_t k = ChunkAccess::U32(record + 4);
    if (!file.Contains(record + 8, static_cast<size_t>(k) * 4)) return -1;
    STagList list;
    list.tags.reserve(k);
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t offset = ChunkAccess::U32(record + 8 + j * 4);
      // An offset of 0 becomes a null entry in the list; any other offset must lead to a readable
      // string.
      const char* text = offset != 0 ? file.String(offset) : nullptr;
      if (offset != 0 && text == nullptr) return -1;
      list.tags.push_back(text);
    }
    // If a key repeats in the chunk, its last record wins.
    g_AssetTags[ChunkAccess::I32(record)] = std::move(list);
  }
  return 1;
}

}  // namespace

int CTagManager::LoadFromChunk(uint8_t* chunk, uint32_t size, uint8_t* base) {
  // Cleaning first makes a reload replace the tags rather than merge with them.
  Clean();
  const int read = ReadChunk(chunk, size, base);
  if (read < 0) Clean();  // a damaged chunk leaves no half-read tags
  return read;
}

int CTagManager::GetTagPtrs2(const char** tags, int n, bool create) {
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const char* text = tags[i];
    // Null and empty texts are dropped even with create, so they never become tags.
    if (text == nullptr || *text == '\0') continue;
    auto it = g_TagNames.find(text);
    if (it != g_TagNames.end()) {
      // Writing tags[written] while reading tags[i] works because written never passes i. For
      // example, {"a", "", "b"} with "b" unknown and no create gives {"a"} and returns 1.
      tags[written++] = it->second;
    } else if (create) {
      char* copy = QZStrDup(text);
      g_ownedTexts.push_back(copy);
      // The map key views the owned copy itself, so it stays valid until Clean frees the copy.
      g_TagNames[copy] = copy;
      tags[written++] = copy;
    }
  }
  return written;
}

std::vector<int> CTagManager::FindAssetsIds(const char** tags, int type, int n) {
  std::vector<int> found;
  n = GetTagPtrs2(tags, n, false);
  if (n == 0) return found;
  for (const auto& [key, list] : g_AssetTags) {
    // key >> 24 recovers the type; only the 24-bit index part goes into the result.
    if (type != -1 && (key >> 24) != type) continue;
    if (HoldsAny(list, tags, n)) found.push_back(key & 0xFFFFFF);
  }
  return found;
}

std::vector<const char*> CTagManager::FindAssetNames(const char** tags, int n) {
  std::vector<const char*> found;
  n = GetTagPtrs2(tags, n, false);
  if (n == 0) return found;
  for (const auto& [key, list] : g_AssetTags) {
    if (!HoldsAny(list, tags, n)) continue;
    // Both halves of the key are decoded back to an index and a kind, and a name is found only
    // while that asset exists.
    const char* name = ResourceGetName(key & 0xFFFFFF, static_cast<eAssetType>(key >> 24));
    if (name != nullptr) found.push_back(name);
  }
  return found;
}

STagList* CTagManager::GetTags(int index, int type) {
  auto it = g_AssetTags.find(Key(index, type));
  return it != g_AssetTags.end() ? &it->second : nullptr;
}

bool CTagManager::AssetHasTags(int index, int type, const char** tags, int n, bool all) {
  const STagList* list = GetTags(index, type);
  if (list == nullptr) return false;
  n = GetTagPtrs2(tags, n, false);
  // With no known tag, "has all" is true and "has any" is false, even for an asset whose list is
  // empty.
  if (n == 0) return all;
  // From here at least one tag is asked for, so an empty list fails both forms.
  if (list->tags.empty()) return false;
  for (int i = 0; i < n; ++i) {
    const bool held = Holds(*list, tags[i]);
    if (all && !held) return false;
    if (!all && held) return true;
  }
  return all;
}

bool CTagManager::AddTags(int index, int type, const char** tags, int n) {
  // Negative indices, such as those from unknown names, are refused before any list is created.
  if (index < 0) return false;
  // operator[] creates an empty list for an untagged asset, so a list remains even when nothing
  // gets added.
  STagList& list = g_AssetTags[Key(index, type)];
  n = GetTagPtrs2(tags, n, true);
  const size_t before = list.tags.size();
  list.tags.reserve(before + static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (!Holds(list, tags[i])) list.tags.push_back(tags[i]);
  return list.tags.size() > before;
}

bool CTagManager::RemoveTags(int index, int type, const char** tags, int n) {
  if (index < 0) return false;
  STagList* list = GetTags(index, type);
  if (list == nullptr) return false;
  n = GetTagPtrs2(tags, n, false);
  if (n == 0 || list->tags.empty()) return false;
  bool removed = false;
  for (int i = 0; i < n; ++i) {
    auto it = std::find(list->tags.begin(), list->tags.end(), tags[i]);
    if (it == list->tags.end()) continue;
    // The last tag moves into the freed place.
    *it = list->tags.back();
    // Order is not kept: removing a from {a, b, c} leaves {c, b}.
    list->tags.pop_back();
    removed = true;
  }
  return removed;
}

bool CTagManager::RemoveAllTags(int index, int type) {
  if (index < 0) return false;
  STagList* list = GetTags(index, type);
  if (list == nullptr) return false;
  // The list stays in the map, so GetTags still finds the asset and a later clear returns true
  // again.
  list->tags.clear();
  return true;
}

void CTagManager::Debug_ShowAllTags() {
  dbg_csol->Output("--- all tag names ----\n");
  for (const auto& [text, pointer] : g_TagNames)
    dbg_csol->Output("%x: %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)), pointer);
  dbg_csol->Output("--- all asset tags ----\n");
  for (const auto& [key, list] : g_AssetTags) {
    std::string joined;
    for (const char* tag : list.tags) {
      if (!joined.empty()) joined += ",";
      joined += tag != nullptr ? tag : "";
    }
    // Each asset's line is cut to 2047 characters of tags.
    if (joined.size() > 2047) joined.resize(2047);
    dbg_csol->Output("%x:%s\n", static_cast<unsigned>(key), joined.c_str());
  }
}

void CTagManager::Clean() {
  g_TagNames.clear();
  g_AssetTags.clear();
  for (char* text : g_ownedTexts) MemoryManager::Free(text);
  g_ownedTexts.clear();
}

// Only a damaged chunk (-1) fails the load; 0 and 1 both succeed.
bool Tags_Load(uint8_t* chunk, uint32_t size, uint8_t* base) { return CTagManager::LoadFromChunk(chunk, size, base) >= 0; }

void FINALIZE_TagManager() { CTagManager::Clean(); }
