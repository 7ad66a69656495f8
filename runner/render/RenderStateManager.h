// The render-state manager: the single path by which render and sampler states reach the device.
// Drawers write pending values; a state whose pending value differs from the value last given to
// the device is dirty. The vertex batch tests AnyDirty() before appending and submits when it is
// non-zero; after each submission Flush() hands the dirty states to Graphics::SetRenderState /
// Graphics::SetSamplerState in ascending order. A state set back to its applied value before the
// next flush is clean again and costs nothing. Main thread only, no lock.
#pragma once

#include <cstdint>

#include "render/RenderStates.h"

class Buffer_Standard;

class RenderStateManager {
 public:
  static constexpr int kNumSamplerBits = kMaxTextureStages * eSS_MAX;  // 80
  static constexpr int kStackSize = 32;

  RenderStateManager();

  // Pending values with dirty marking. Render state numbers must be 0-35; a sampler stage above
  // 7 or a state above 9 is ignored.
  void SetRenderState(eRenderState state, uint32_t value);
  void SetSamplerState(int stage, eSamplerState state, uint32_t value);

  // Pending values; 0 out of range.
  uint32_t GetRenderState(eRenderState state) const;
  uint32_t GetSamplerState(int stage, eSamplerState state) const;
  // The value the device has (last flushed); 0 out of range.
  uint32_t GetCurrentSamplerState(int stage, eSamplerState state) const;

  // Saves all pending values (31 levels nest; deeper saves overwrite the top entry).
  void SaveStates();
  // Pops the last save and makes it pending. An empty stack is reported and changes nothing.
  void RestoreStates();

  // Hands every dirty state to the device layer, then nothing is dirty.
  void Flush();
  // Marks everything dirty and flushes: the device gets every state again.
  void Force();
  // Every pending and applied value to its default, everything dirty; the save stack is kept.
  void Reset();

  // Writes the pending values of render states 1-35 as 35 little-endian words; returns 35.
  int WriteStatesToBuffer(Buffer_Standard* buffer) const;

  // Non-zero exactly when something is dirty; the batch's one-word test.
  uint64_t AnyDirty() const { return m_AnyDirty; }
  uint64_t RenderDirtyMask() const { return m_RenderDirty; }
  uint64_t SamplerDirtyMask(int word) const { return m_SamplerDirty[word & 1]; }
  int SaveDepth() const { return m_SaveDepth; }

 private:
  struct SavedStates {
    uint32_t render[eRS_MAX];
    uint32_t sampler[kMaxTextureStages][eSS_MAX];
  };

  void UpdateAnyDirty() {
    m_AnyDirty = m_RenderDirty | ((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0 ? 1u : 0u);
  }

  uint64_t m_RenderDirty;
  uint64_t m_SamplerDirty[2];
  uint32_t m_AppliedRender[eRS_MAX];
  uint32_t m_AppliedSampler[kMaxTextureStages][eSS_MAX];
  uint32_t m_PendingRender[eRS_MAX];
  uint32_t m_PendingSampler[kMaxTextureStages][eSS_MAX];
  uint64_t m_AnyDirty;
  SavedStates m_Stack[kStackSize];
  int m_SaveDepth;
};

extern RenderStateManager g_States;
