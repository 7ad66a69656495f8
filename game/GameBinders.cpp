// The binders of the game's script assets, generated from the code list (assets/GameCode.h): the
// binder kql_GlobalScript_<asset> sets the global of each of its asset's scripts to a function
// reference to the script, so code that holds a script as a value (or calls it by name) finds it.
// The binders run from the global-script list at start-up; this is the only place scripts are
// published.
#include "GameApi.h"

namespace {

#define KQL_ASSET_ID(asset) kAsset_##asset,
enum ScriptAsset : int { TOLVIC_SCRIPT_ASSETS(KQL_ASSET_ID) };
#undef KQL_ASSET_ID

// The global of each script's name, a record the runner binds like any other.
#define KQL_SCRIPT_GLOBAL(asset, n) const kql::Global g_##n(#n);
TOLVIC_SCRIPTS(KQL_SCRIPT_GLOBAL)
#undef KQL_SCRIPT_GLOBAL

struct Published {
  ScriptAsset asset;
  const kql::Global* global;
  PFUNC_SCRIPT script;
};

#define KQL_SCRIPT_ROW(asset, n) {kAsset_##asset, &g_##n, kql_Script_##n},
const Published kPublished[] = {TOLVIC_SCRIPTS(KQL_SCRIPT_ROW)};
#undef KQL_SCRIPT_ROW

void PublishAsset(ScriptAsset asset) {
  for (const Published& p : kPublished) {
    if (p.asset != asset) continue;
    QZRValue ref;
    // The runner's function objects hold the plain-value form of the same signature.
    QZSetScriptRef(&ref, reinterpret_cast<PFUNC_COMPILED>(reinterpret_cast<void (*)()>(p.script)), nullptr);
    Variable_SetValue_Direct(g_pGlobal, p.global->id(), ARRAY_INDEX_NO_INDEX, &ref);
  }
}

}  // namespace

#define KQL_BINDER(asset)                                \
  KQL_SCRIPT_FN(kql_GlobalScript_##asset) {              \
    (void)self, (void)other, (void)argc, (void)args;     \
    PublishAsset(kAsset_##asset);                        \
    return result;                                       \
  }
TOLVIC_SCRIPT_ASSETS(KQL_BINDER)
#undef KQL_BINDER
