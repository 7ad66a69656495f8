// The effects manager's registry of effect definitions and the reader of the data file's
// definitions chunk; see EffectsManager.h.
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"
#include "render/ChunkAccess.h"
#include "effects/EffectInfo.h"
#include "effects/EffectsManager.h"

namespace {

// The registry owns its keys and definitions.
void EffectsInfoDeleter(const char* key, CHashMap<const char*, EffectInfo*, 7>::Element* entry) {
  delete entry->v;
  MemoryManager::Free(key);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A text copy freed when it goes out of scope (also when a parse error unwinds).
struct TextCopy {
  explicit TextCopy(const char* source) : text(QZStrDup(source)) {}
  ~TextCopy() { MemoryManager::Free(text); }
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;
  char* text;
};

// The text of the game's global variable name + "_info", or null when the game declares none.
const char* GlobalInfoText(const char* name, RValue* holder) {
  if (g_pGlobal == nullptr) return nullptr;
  char* variable = EffectInfo_Concat(name, "_info");
  const int id = Code_Variable_Find_Slot_From_Global_Name(variable);
  MemoryManager::Free(variable);
  if (id < 0 || !Variable_GetValue_Direct(g_pGlobal, id, ARRAY_INDEX_NO_INDEX, holder, false, false)) return nullptr;
  return RValue_GetText(holder);
}

// A definition made from the type name alone.
EffectInfo* DefaultInfo(const char* name) {
  auto* info = new EffectInfo();
  info->m_pName = QZStrDup(name);
  info->m_pDisplayName = QZStrDup(name);
  if (StartsWith(name, "effect_") || StartsWith(name, "_effect_")) {
    info->m_Kind = eEffectKind_Effect;
    info->m_pShaderName = QZStrDup(name);
  } else {
    info->m_Kind = eEffectKind_Filter;
    info->m_pShaderName = EffectInfo_Concat(name, "_shader");
  }
  return info;
}

}  // namespace

EffectsManager::EffectsManager() { m_EffectInfo.m_pReleaseHook = EffectsInfoDeleter; }

// At process exit only the definitions go: the world the rest was lent from may be gone.
EffectsManager::~EffectsManager() { m_EffectInfo.Clear(); }

void EffectsManager::InsertEffectInfo(const char* name, EffectInfo* info) {
  if (auto* entry = m_EffectInfo.FindElement(name)) {
    EffectsInfoDeleter(entry->k, entry);
    entry->k = QZStrDup(name);
    entry->v = info;
    return;
  }
  m_EffectInfo.Insert(QZStrDup(name), info);
}

void EffectsManager::RemoveEffectInfo(const char* name) { m_EffectInfo.Remove(name); }

EffectInfo* EffectsManager::AddEffectInfo(const char* name, const char* json) {
  // Registered before it is read, so that a parse error (which unwinds) leaves an empty
  // definition in place rather than a lost one.
  auto* info = new EffectInfo();
  InsertEffectInfo(name, info);
  info->SetupFromJson(json);
  return info;
}

EffectInfo* EffectsManager::GetEffectInfo(const char* name) {
  if (EffectInfo** found = m_EffectInfo.Find(name)) return *found;
  RValue text;
  RValue_SetUndefined(&text);
  EffectInfo* info = nullptr;
  if (const char* json = GlobalInfoText(name, &text)) {
    dbg_csol->Output("Info string found for filter/effect \"%s\":\n%s\n", name, json);
    auto* made = new EffectInfo();
    InsertEffectInfo(name, made);
    TextCopy copy(json);  // the global may change while the text is read
    FREE_RValue(&text);
    made->SetupFromJson(copy.text);
    info = made;
  } else {
    FREE_RValue(&text);
    info = DefaultInfo(name);
    InsertEffectInfo(name, info);
  }
  return info;
}

int EffectDefs_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  if (chunk == nullptr || size < 8) return 0;
  const ChunkAccess file(fileBase);
  const uint32_t count = ChunkAccess::U32(chunk + 4);
  if (count > (size - 8) / 4) {
    dbg_csol->Output("Effect definitions: %u entries do not fit the chunk\n", count);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = file.At(ChunkAccess::U32(chunk + 8 + 4 * i), 8);
    const char* name = entry != nullptr ? file.String(ChunkAccess::U32(entry)) : nullptr;
    const char* json = entry != nullptr ? file.String(ChunkAccess::U32(entry + 4)) : nullptr;
    if (name == nullptr || json == nullptr) {
      dbg_csol->Output("Effect definition %u lies outside the data file: skipped\n", i);
      continue;
    }
    auto* info = new EffectInfo();
    g_EffectsManager.InsertEffectInfo(name, info);
    // Text that parses but names no type cannot be looked up by what it says it is.
    if (info->SetupFromJson(json) && info->m_pName == nullptr) {
      dbg_csol->Output("Effect definition \"%s\" has no name: skipped\n", name);
      g_EffectsManager.RemoveEffectInfo(name);
    }
  }
  return static_cast<int>(count);
}
