// The render-state manager g_States; see RenderStateManager.h.
#include "render/RenderStateManager.h"

#include <cstring>

#include "core/Console.h"
#include "data/Buffer.h"
#include "render/Graphics.h"

// The one manager every drawer and the vertex batch share; its constructor leaves all defaults
// pending and everything dirty, so the first Flush sends every state.
RenderStateManager g_States;

namespace {

// IEEE-754 bit patterns of 0.0, 1.0 and 16.0: float-valued states (fog start and end, mip levels
// and bias) travel as the bits of the float in a 32-bit word.
constexpr uint32_t kFloatZero = 0x00000000u;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint32_t kFloatSixteen = 0x41800000u;

// Defaults of render states 0-35; state 0 is never reset (its pending value follows the applied).
constexpr uint32_t kRenderDefaults[eRS_MAX] = {
    0,           0, 3, 2, 1, 0, 5, 6, 0, 4,  // 0-9
    0,           5, 1, 0, 0, 0, 1, kFloatZero, kFloatOne, 0,  // 10-19
    0,           0, 0, 3, 15, 0, 1, 1, 1, 8,  // 20-29
    0,           0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6  // 30-35
};

// Per sampler state, the same for every stage: magnification, minification and mip filters linear,
// U and V clamped, mips 0 to 16 with no bias, anisotropy 16, mip policy eMip_OnRequest.
constexpr uint32_t kSamplerDefaults[eSS_MAX] = {1, 1, 1, 1, 1, kFloatZero, kFloatSixteen, kFloatZero, 16, 2};

}  // namespace

RenderStateManager::RenderStateManager() {
  // Zeroing the whole object, save stack included, works because every member is a plain integer
  // array or word; Reset then fills in the defaults.
  std::memset(this, 0, sizeof *this);
  m_SamplerDirty[0] = m_SamplerDirty[1] = ~0ull;
  m_SaveDepth = 0;
  Reset();
}

void RenderStateManager::SetRenderState(eRenderState state, uint32_t value) {
  const int n = static_cast<int>(state);
  // Setting the pending value again changes nothing and keeps the dirty bit as it is.
  if (m_PendingRender[n] == value) return;
  // The bit is dirty exactly while pending differs from applied: applied 1, set 0 marks it; set
  // back to 1 before Flush clears it and no device call is made.
  const uint64_t bit = 1ull << n;
  if (m_AppliedRender[n] == value)
    m_RenderDirty &= ~bit;
  else
    m_RenderDirty |= bit;
  m_PendingRender[n] = value;
  UpdateAnyDirty();
}

void RenderStateManager::SetSamplerState(int stage, eSamplerState state, uint32_t value) {
  if (static_cast<unsigned>(stage) >= kMaxTextureStages || static_cast<unsigned>(state) >= eSS_MAX) return;
  if (m_PendingSampler[stage][state] == value) return;
  // Sampler bits are numbered stage * 10 + state, 0-79, over two words: stage 7, state 3 gives 73,
  // word 1, bit 9.
  const int b = stage * eSS_MAX + state;
  const uint64_t bit = 1ull << (b & 63);
  if (m_AppliedSampler[stage][state] == value)
    m_SamplerDirty[b >> 6] &= ~bit;
  else
    m_SamplerDirty[b >> 6] |= bit;
  m_PendingSampler[stage][state] = value;
  UpdateAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(eRenderState state) const {
  return static_cast<unsigned>(state) < eRS_MAX ? m_PendingRender[state] : 0;
}

uint32_t RenderStateManager::GetSamplerState(int stage, eSamplerState state) const {
  if (static_cast<unsigned>(stage) >= kMaxTextureStages || static_cast<unsigned>(state) >= eSS_MAX) return 0;
  return m_PendingSampler[stage][state];
}

uint32_t RenderStateManager::GetCurrentSamplerState(int stage, eSamplerState state) const {
  if (static_cast<unsigned>(stage) >= kMaxTextureStages || static_cast<unsigned>(state) >= eSS_MAX) return 0;
  return m_AppliedSampler[stage][state];
}

void RenderStateManager::SaveStates() {
  // The entry at the current depth is written first, then the depth advances; at depth 31 the
  // entry is rewritten, the depth stays and a message is printed.
  SavedStates& entry = m_Stack[m_SaveDepth];
  std::memcpy(entry.render, m_PendingRender, sizeof entry.render);
  std::memcpy(entry.sampler, m_PendingSampler, sizeof entry.sampler);
  if (m_SaveDepth == kStackSize - 1)
    dbg_csol->Output("GPU state stack has run out of space\n");
  else
    ++m_SaveDepth;
}

void RenderStateManager::RestoreStates() {
  // An empty stack leaves the states alone: re-applying the never-written entry 0 would set every
  // state to zero and make everything drawn afterwards invisible.
  if (m_SaveDepth < 1) {
    dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
    return;
  }
  --m_SaveDepth;
  const SavedStates& entry = m_Stack[m_SaveDepth];
  // Going through the setters marks only the states whose saved value differs from what the device
  // has; nothing reaches the device before the next Flush.
  for (int n = 0; n < eRS_MAX; ++n) SetRenderState(static_cast<eRenderState>(n), entry.render[n]);
  for (int t = 0; t < kMaxTextureStages; ++t)
    for (int s = 0; s < eSS_MAX; ++s) SetSamplerState(t, static_cast<eSamplerState>(s), entry.sampler[t][s]);
}

void RenderStateManager::Flush() {
  if (m_RenderDirty != 0) {
    // Ascending order; each sent value becomes the applied one, which later setters compare
    // against.
    for (int n = 0; n < eRS_MAX; ++n) {
      if (m_RenderDirty & (1ull << n)) {
        Graphics::SetRenderState(static_cast<eRenderState>(n), m_PendingRender[n]);
        m_AppliedRender[n] = m_PendingRender[n];
      }
    }
    m_RenderDirty = 0;
  }
  if ((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0) {
    for (int b = 0; b < kNumSamplerBits; ++b) {
      if (m_SamplerDirty[b >> 6] & (1ull << (b & 63))) {
        // Decodes the bit number back into stage and state: 73 gives stage 7, state 3.
        const int stage = b / eSS_MAX;
        const int state = b % eSS_MAX;
        Graphics::SetSamplerState(stage, static_cast<eSamplerState>(state), m_PendingSampler[stage][state]);
        m_AppliedSampler[stage][state] = m_PendingSampler[stage][state];
      }
    }
    m_SamplerDirty[0] = m_SamplerDirty[1] = 0;
  }
  m_AnyDirty = 0;
}

void RenderStateManager::Force() {
  // The masks have bits beyond states 35 and 79; Flush only walks 36 render and 80 sampler states,
  // so the device gets each state once.
  m_AnyDirty = ~0ull;
  m_RenderDirty = ~0ull;
  m_SamplerDirty[0] = m_SamplerDirty[1] = ~0ull;
  Flush();
}

void RenderStateManager::Reset() {
  // Applied is set equal to pending, yet every bit is marked dirty, so the next Flush sends all
  // defaults to the device even though a later setter may clear some bits again.
  m_AnyDirty = ~0ull;
  m_RenderDirty = ~0ull;
  m_SamplerDirty[0] = m_SamplerDirty[1] = ~0ull;
  for (int n = 1; n < eRS_MAX; ++n) m_AppliedRender[n] = m_PendingRender[n] = kRenderDefaults[n];
  // State 0 has no default: its pending value is taken back to its applied value, zero from the
  // constructor.
  m_PendingRender[0] = m_AppliedRender[0];
  for (int t = 0; t < kMaxTextureStages; ++t)
    for (int s = 0; s < eSS_MAX; ++s) m_AppliedSampler[t][s] = m_PendingSampler[t][s] = kSamplerDefaults[s];
}

int RenderStateManager::WriteStatesToBuffer(Buffer_Standard* buffer) const {
  // State 0 is left out; the words start at state 1.
  buffer->Write(&m_PendingRender[1], 4, eRS_MAX - 1);
  return eRS_MAX - 1;
}
