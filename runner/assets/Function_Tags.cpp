// The tag built-ins; see TagManager.h. The asset argument is a name (its type found with it) or
// an index, whose type is then the last argument.
#include <cstdio>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "assets/Resource.h"
#include "assets/TagManager.h"

namespace {

// Argument i as one tag or an array of tags (the texts of its string elements); false, after a
// line on the debug console, for anything else.
bool ParseTagsArray(RValue* args, int i, const char* name, std::vector<const char*>& tags) {
  // A single string becomes a one-element list. The pointers pushed here are texts held by the
  // arguments, and the tag manager later overwrites these vector elements in place with its kept
  // tag pointers.
  RValue* v = &args[i];
  if (RValue_Kind(v) == VALUE_STRING) {
    tags.push_back(QZGetString(args, i));
    return true;
  }
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pRefArray;
    if (a == nullptr || a->m_pArray == nullptr) {
      dbg_csol->Output("%s: array parameter %d invalid\n", name, i + 1);
      return false;
    }
    // Non-string elements are skipped without a report. So ["a", 3, "b"] yields two tags, and an
    // array with no strings yields an empty list that still counts as parsed.
    for (int e = 0; e < a->m_length; ++e)
      if (RValue_Kind(&a->m_pArray[e]) == VALUE_STRING) tags.push_back(RValue_GetText(&a->m_pArray[e]));
    return true;
  }
  dbg_csol->Output("%s: parameter %d should be string or array of strings\n", name, i + 1);
  return false;
}

// The asset of argument 0 (with its type); false after reporting `missingType` when the smaller
// form was called without a name.
bool AssetArg(int argc, RValue* args, int smallerArgc, const char* missingType, int& index, int& type) {
  // A name resolves through ResourceGetTypeIndex, which also gives the type. An unknown name
  // leaves index -1 and type -1, and the call goes on with them rather than failing.
  if (RValue_Kind(&args[0]) == VALUE_STRING) {
    eAssetType t = eAssetType_None;
    index = ResourceGetTypeIndex(QZGetString(args, 0), t);
    type = index < 0 ? -1 : t;
    return true;
  }
  // With only smallerArgc arguments, a numeric asset has no type argument to go with it, so this
  // is the one case reported as an error.
  if (argc == smallerArgc) {
    QZError("%s", missingType);
    return false;
  }
  // The type is always the last argument. asset_add_tags(3, "t", 1) has argc 3, so it gives index
  // 3 and type 1.
  index = QZGetInt32(args, 0);
  type = QZGetInt32(args, argc - 1);
  return true;
}

// List-returning built-ins start from an empty array, so every early return below still hands back
// an array, never undefined.
void Result_EmptyArray(RValue& result) {
  Result_Undefined(result);
  CreateArray(&result, 0);
}

void AppendString(RValue& array, const char* text) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text);
  AddRValueToArray(&array, &v);
  FREE_RValue(&v);
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_EmptyArray(result);
  if (argc != 2) {
    QZError("tag_get_asset_ids() - wrong number of arguments");
    return;
  }
  std::vector<const char*> tags;
  if (!ParseTagsArray(args, 0, "tag_get_asset_ids", tags)) return;
  // The second argument is the type filter, with -1 meaning any type. Indices come back as reals
  // in the key order of the tag map, which groups them by type.
  for (int index : CTagManager::FindAssetsIds(tags.data(), QZGetInt32(args, 1), static_cast<int>(tags.size()))) {
    RValue v{};
    Result_Real(v, index);
    AddRValueToArray(&result, &v);
  }
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_EmptyArray(result);
  if (argc != 1) {
    QZError("tag_get_assets() - wrong number of arguments");
    return;
  }
  std::vector<const char*> tags;
  if (!ParseTagsArray(args, 0, "tag_get_assets", tags)) return;
  // Names come from ResourceGetName, which gives none for sounds, so tagged sounds never appear in
  // this list.
  for (const char* name : CTagManager::FindAssetNames(tags.data(), static_cast<int>(tags.size())))
    AppendString(result, name);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_EmptyArray(result);
  if (argc != 1 && argc != 2) {
    QZError("asset_get_tags() - wrong number of arguments");
    return;
  }
  int index = -1, type = -1;
  if (!AssetArg(argc, args, 1, "asset_get_tags() - asset type argument is required", index, type)) return;
  // An untagged asset, or a name that found no asset, yields the empty array rather than an error.
  if (const STagList* list = CTagManager::GetTags(index, type))
    for (const char* tag : list->tags) AppendString(result, tag);
}

// The body of the built-ins that take an asset and tags: add, remove, has all, has any.
using TagOperation = bool (*)(int index, int type, const char** tags, int n);

// name labels ParseTagsArray's console lines and messageName labels the QZError texts. The callers
// below pass different values for these only for asset_has_any_tag.
void AssetTagsCall(RValue& result, int argc, RValue* args, const char* name, const char* messageName,
                   TagOperation operation) {
  // The result is 0 before any check, so every error path returns 0.
  Result_Real(result, 0);
  char message[96];
  if (argc != 2 && argc != 3) {
    QZError("%s() - wrong number of arguments", messageName);
    return;
  }
  // The message is built only once the count is right. snprintf truncates rather than overruns if
  // a name were longer than the buffer allows.
  std::snprintf(message, sizeof message, "%s() - asset type argument is required", messageName);
  int index = -1, type = -1;
  if (!AssetArg(argc, args, 2, message, index, type)) return;
  std::vector<const char*> tags;
  // Tags are argument 1 in every form, between the asset and the optional type.
  if (!ParseTagsArray(args, 1, name, tags)) return;
  // operation gets the parsed texts and may rewrite them in place; its boolean becomes 1 or 0.
  Result_Real(result, operation(index, type, tags.data(), static_cast<int>(tags.size())) ? 1 : 0);
}

// HasAll and HasAny fix the all flag so that both fit TagOperation.
bool HasAll(int index, int type, const char** tags, int n) { return CTagManager::AssetHasTags(index, type, tags, n, true); }
bool HasAny(int index, int type, const char** tags, int n) { return CTagManager::AssetHasTags(index, type, tags, n, false); }

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  AssetTagsCall(result, argc, args, "asset_add_tags", "asset_add_tags", CTagManager::AddTags);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  AssetTagsCall(result, argc, args, "asset_remove_tags", "asset_remove_tags", CTagManager::RemoveTags);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  AssetTagsCall(result, argc, args, "asset_has_tag", "asset_has_tag", HasAll);
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  AssetTagsCall(result, argc, args, "asset_has_tag", "asset_has_any_tag", HasAny);
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0);
  if (argc != 1 && argc != 2) {
    QZError("asset_clear_tags() - wrong number of arguments");
    return;
  }
  int index = -1, type = -1;
  if (!AssetArg(argc, args, 1, "asset_clear_tags() - asset type argument is required", index, type)) return;
  // Gives 1 whenever the asset has a tag list, even an already empty one, because clearing leaves
  // the list in the map.
  Result_Real(result, CTagManager::RemoveAllTags(index, type) ? 1 : 0);
}

}  // namespace

void InitTagFunctions() {
  Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2, false);
  Function_Add("tag_get_assets", F_TagGetAssets, 1, false);
  Function_Add("asset_get_tags", F_AssetGetTags, 1, false);
  Function_Add("asset_add_tags", F_AssetAddTags, 2, false);
  Function_Add("asset_remove_tags", F_AssetRemoveTags, 2, false);
  Function_Add("asset_has_tags", F_AssetHasTags, 2, false);
  Function_Add("asset_has_any_tag", F_AssetHasAnyTag, 2, false);
  Function_Add("asset_clear_tags", F_AssetClearTags, 1, false);
}
