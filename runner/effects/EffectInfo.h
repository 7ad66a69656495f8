// Effect definitions: what a layer effect type is (a filter, run by the runner's filter host over
// a shader, or an effect, a struct made by one of the game's constructor scripts) and the
// parameters it declares, with their types, sizes, defaults, limits and sampler options. A
// definition is filled from a JSON text; the registry that maps type names to definitions is the
// effects manager's (EffectsManager.h). Main thread only.
#pragma once

#include <cstdint>

class QZObjectBase;
class RefDynamicArrayOfRValue;
struct RValue;

enum eEffectKind : int32_t { eEffectKind_None = 0, eEffectKind_Filter = 1, eEffectKind_Effect = 2 };

// Parameter types; the storage of one value: float 4 bytes, int32 4 bytes, bool one byte 0/1,
// sampler an owned text (the name of the sprite used as texture). Other types store nothing.
enum eEffectParamType : int32_t {
  eEffectParam_Other = 0,
  eEffectParam_Float = 1,
  eEffectParam_Int = 2,
  eEffectParam_Bool = 3,
  eEffectParam_Sampler = 4,
};

// The most values a parameter may hold; a declaration asking for more (or a negative count) stores
// none, so a damaged definition cannot ask for gigabytes.
constexpr int32_t kMaxEffectParamValues = 1 << 16;

struct EffectParameterInfo {
  EffectParameterInfo() = default;
  ~EffectParameterInfo();
  EffectParameterInfo(const EffectParameterInfo&) = delete;
  EffectParameterInfo& operator=(const EffectParameterInfo&) = delete;

  // elements x arraysize (arraysize 0 counts as 1); 0 when outside 0..kMaxEffectParamValues.
  int32_t ValueCount() const;

  char* m_pName = nullptr;  // owned; also the member name on the effect's host
  char* m_pDisplayName = nullptr;
  int32_t m_Type = eEffectParam_Other;
  int32_t m_NumComponents = 0;  // values per array element
  int32_t m_ArraySize = 0;      // 0: not an array
  void* m_pDefaults = nullptr;  // owned arrays of ValueCount() values in the type's storage
  void* m_pMin = nullptr;
  void* m_pMax = nullptr;
  bool m_Repeat = false;  // samplers: wrap the texture
  bool m_Filter = false;  // samplers: filter the texture
};

struct EffectInfo {
  EffectInfo() = default;
  ~EffectInfo();
  EffectInfo(const EffectInfo&) = delete;
  EffectInfo& operator=(const EffectInfo&) = delete;

  // Fills the record from a JSON object text. Unparsable text raises "JSON parse error" and
  // leaves the record as it was; a root that is not an object leaves it too. False only when the
  // text did not parse (with errors suppressed).
  bool SetupFromJson(const char* json);

  char* m_pName = nullptr;
  char* m_pDisplayName = nullptr;
  char* m_pShaderName = nullptr;  // the shader of a filter, the constructor script of an effect
  int32_t m_Kind = eEffectKind_None;
  int32_t m_NumParams = 0;
  EffectParameterInfo* m_pParams = nullptr;  // owned
};

// Named members of a script object (a parsed JSON struct or an effect's host). found, when given,
// says whether the member exists.
RValue* GetObjectVar(QZObjectBase* object, const char* name, bool* found = nullptr);
// The member's text when it holds a string; fallback otherwise (null when absent).
const char* GetObjectString(QZObjectBase* object, const char* name, const char* fallback = nullptr,
                            bool* found = nullptr);
int32_t GetObjectInt(QZObjectBase* object, const char* name, int32_t fallback, bool* found = nullptr);
float GetObjectFloat(QZObjectBase* object, const char* name, float fallback, bool* found = nullptr);
// The member when it holds an array, else null.
RefDynamicArrayOfRValue* GetObjectArray(QZObjectBase* object, const char* name, bool* found = nullptr);

// A new memory-manager text a + b (type names with "_shader", "_info" and the like).
char* EffectInfo_Concat(const char* a, const char* b);
