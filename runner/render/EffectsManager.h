// The effects manager: the filter and effect instances that layers carry.
//
// So far it only recognises effect values (least behaviour until the effects unit exists).
// Main thread only.
#pragma once

struct RValue;

class EffectsManager {
 public:
  // True when the value is an object of the effect-instance kind (22).
  bool IsRValueAnEffect(const RValue* value) const;
};

extern EffectsManager g_EffectsManager;
