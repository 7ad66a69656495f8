// EffectInstance: the script object a layer holds as its effect. It pairs the host that does the
// work (a filter host or a struct made by the effect's constructor script) with its definition and
// the step frame it was last stepped in, so that an instance shared by several layers steps once
// per frame. The effect's parameters live on the host as ordinary members named like the declared
// parameters: a float is a real, an int or a bool an int32, a sampler the int32 index of the sprite
// it names (-1 for none); a parameter of several values holds an array of them. Main thread only.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"

struct EffectInfo;
struct GCContext;

class EffectInstance : public QZObjectBase {
 public:
  // A collector object of kind 22 holding host (stored through the write barrier) and its
  // definition; it takes the next effect id. The flag is not used.
  EffectInstance(QZObjectBase* host, EffectInfo* info, bool singleLayer = false);
  ~EffectInstance() override;
  // Marks the instance, then its host.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;
  void PreFree() override;

  // Sets the host member `name` from count values of a parameter type (floats, int32s, bytes or
  // sprite-name texts); one value for a count below 2, else an array. Nothing for null values or
  // name, or without host.
  void SetParam(const char* name, int type, int count, const void* values);
  // The host's "kqAffectsSingleLayerOnly": a filter's mode (0 full screen, 1 single layer).
  void SetAffectsSingleLayer(bool single);
  // Sets every declared parameter that has defaults to them.
  void SetDefaultValues();
  // The host's member, null when absent.
  RValue* GetVar(const char* name);
  // For a declared parameter, the host's member (made when missing); null for other names or
  // without host or definition.
  RValue* GetParamVar(const char* name);
  // For a declared parameter, a copy of value becomes the host's member; false otherwise.
  bool SetParamVar(const char* name, RValue* value);
  // Copies every declared parameter that source has to the host; false without host, definition,
  // source or parameters.
  bool SetParamVars(QZObjectBase* source);
  // A new struct ("EffectParameterObject") of every declared parameter's current value; null
  // without host, definition or parameters.
  QZObjectBase* GetParamVars();
  // result becomes a new array of the declared parameter names; unchanged without host,
  // definition or parameters.
  void GetParamNames(RValue& result);

  QZObjectBase* m_pHost;
  EffectInfo* m_pInfo;
  int32_t m_EffectID;
  int32_t m_LastStepFrame;  // -1 when never stepped

 private:
  const struct EffectParameterInfo* FindParam(const char* name) const;
};
