// The asset lookup built-ins: asset_get_index and asset_get_type, over ResourceGetTypeIndex
// (Resource.h).
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "assets/Resource.h"

namespace {

// Gives the name only when the first argument is a string; any other kind hands null to the
// lookup.
const char* NameArgument(RValue* args) {
  return RValue_Kind(&args[0]) == VALUE_STRING ? QZGetString(args, 0) : nullptr;
}

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  eAssetType type = eAssetType_None;
  Result_Real(result, ResourceGetTypeIndex(NameArgument(args), type));
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  eAssetType type = eAssetType_None;
  // The index is discarded: the result is whatever type the lookup leaves in `type`, which starts
  // as eAssetType_None.
  ResourceGetTypeIndex(NameArgument(args), type);
  Result_Real(result, type);
}

}  // namespace

void InitAssetLookupFunctions() {
  // Each built-in is registered to take one argument.
  Function_Add("asset_get_index", F_AssetGetIndex, 1, false);
  Function_Add("asset_get_type", F_AssetGetType, 1, false);
}
