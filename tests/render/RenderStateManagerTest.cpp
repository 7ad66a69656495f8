// The render-state manager's dirty tracking, save stack and state dump (no device calls here;
// flushing through the device is covered by the batch tests).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RenderFixture.h"
#include "data/Buffer.h"
#include "render/RenderStateManager.h"

namespace {

// Serialises every state into a standard buffer and returns it as 32-bit words; the word count is
// the buffer's used size divided by 4, and the EXPECT ties the writer's returned count to 35.
std::vector<uint32_t> Dump(const RenderStateManager& states) {
  Buffer_Standard buffer;
  EXPECT_EQ(states.WriteStatesToBuffer(&buffer), 35);
  std::vector<uint32_t> words(static_cast<size_t>(buffer.m_UsedSize) / 4);
  std::memcpy(words.data(), buffer.m_pData, words.size() * 4);
  return words;
}

}  // namespace

TEST(RenderStateManager, ResetDumpsTheDefaultWordList) {
  RenderStateManager states;
  // A manager straight from its constructor already dumps the reset defaults, all 35 words, and
  // reports dirty states because nothing has been applied to a device yet.
  const std::vector<uint32_t> expected = {0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0x00000000u, 0x3F800000u,
                                          0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
  EXPECT_EQ(Dump(states), expected);
  EXPECT_NE(states.AnyDirty(), 0u);
}

// Reads through an out-of-range render state (36), stage (8) or sampler state (10) all give 0.
TEST(RenderStateManager, OutOfRangeStatesAreIgnoredAndReadAsZero) {
  RenderStateManager states;
  EXPECT_EQ(states.GetRenderState(static_cast<eRenderState>(36)), 0u);
  EXPECT_EQ(states.GetSamplerState(8, eSS_MagFilter), 0u);
  EXPECT_EQ(states.GetSamplerState(0, static_cast<eSamplerState>(10)), 0u);
  // Sets through an out-of-range stage or state change nothing: stage 7's MagFilter still reads 1
  // and stage 0's current MipEnable still reads 2.
  states.SetSamplerState(8, eSS_MagFilter, 7);
  states.SetSamplerState(0, static_cast<eSamplerState>(10), 7);
  EXPECT_EQ(states.GetSamplerState(7, eSS_MagFilter), 1u);
  EXPECT_EQ(states.GetCurrentSamplerState(0, eSS_MipEnable), 2u);
}

TEST(RenderStateManager, NestedSavesOverflowAndRestoreInOrder) {
  ConsoleCapture console;
  RenderStateManager states;
  // Each pass stores i in AlphaRef before saving, so every saved level is tagged with its own
  // value; the 32nd save is the one that overflows, prints once, and leaves the depth at 31.
  for (int i = 1; i <= 32; ++i) {
    states.SetRenderState(eRS_AlphaRef, static_cast<uint32_t>(i));
    states.SaveStates();
  }
  EXPECT_EQ(console.Text(), "GPU state stack has run out of space\n");
  EXPECT_EQ(states.SaveDepth(), 31);
  // Entry 31 (the 32nd save) is never read: the restores give the first 31 saved sets.
  for (int i = 31; i >= 1; --i) {
    states.RestoreStates();
    EXPECT_EQ(states.GetRenderState(eRS_AlphaRef), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(states.SaveDepth(), 0);
}

// Restoring with nothing saved only reports: the dump, compared word for word with the one taken
// before, and the sampler read show the earlier sets survive, and the depth stays 0.
TEST(RenderStateManager, RestoreOfAnEmptyStackReportsAndKeepsTheStates) {
  ConsoleCapture console;
  RenderStateManager states;
  states.SetRenderState(eRS_AlphaBlendEnable, 0);
  states.SetSamplerState(3, eSS_MinFilter, 0);
  const std::vector<uint32_t> before = Dump(states);
  states.RestoreStates();
  EXPECT_EQ(console.Text(), "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(Dump(states), before);
  EXPECT_EQ(states.GetSamplerState(3, eSS_MinFilter), 0u);
  EXPECT_EQ(states.SaveDepth(), 0);
}

TEST(RenderStateManager, AStateSetBackToItsAppliedValueIsClean) {
  RenderStateManager states;  // after a reset every bit is set
  // Sampler dirty bits are spread over two 64-bit words; the test expects this stage's bit in word
  // 0 and word 1 untouched.
  const uint64_t word0 = states.SamplerDirtyMask(0), word1 = states.SamplerDirtyMask(1);
  const int bit = 5 * eSS_MAX + eSS_AddressU;  // stage 5, state 2
  // Setting 0 then 1 ends on the applied value, so only that bit clears; a state left at a value
  // other than the applied one stays dirty.
  states.SetSamplerState(5, eSS_AddressU, 0);
  states.SetSamplerState(5, eSS_AddressU, 1);
  EXPECT_EQ(states.SamplerDirtyMask(0), word0 & ~(1ull << bit));
  EXPECT_EQ(states.SamplerDirtyMask(1), word1);
  const uint64_t render = states.RenderDirtyMask();
  states.SetRenderState(eRS_AlphaBlendEnable, 0);
  EXPECT_EQ(states.RenderDirtyMask(), render);  // still dirty: 0 differs from the applied 1
  states.SetRenderState(eRS_AlphaBlendEnable, 1);
  EXPECT_EQ(states.RenderDirtyMask(), render & ~(1ull << eRS_AlphaBlendEnable));
}
