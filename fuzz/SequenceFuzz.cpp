// libFuzzer target: bytes as the body of a SEQN chunk, an ACRV chunk or a sprite's sequence
// record (the first byte chooses), read by the sequence and curve readers, then prepared, walked
// and let go through a complete collection. The bytes are the whole "file", in a block of exactly
// their size, so a read outside the chunk is a heap overflow for AddressSanitizer.
#include <cstdint>
#include <cstring>

#include "EmptyGameStart.h"
#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "data/DataFileBase.h"
#include "run/DataFile.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"

namespace {

// Every track of a list, its sub-tracks and the stores at the end of their link chains.
void Walk(CSequenceBaseTrack* first, int depth) {
  for (CSequenceBaseTrack* t = first; t != nullptr && depth < 128; t = t->m_pNext) {
    if (CKeyFrameStore* store = t->getKeyframes()) store->GetKeyframeIndexAtFrame(1.0f, 10.0f);
    Walk(t->m_pSubTracks, depth + 1);
  }
}

void Examine(CSequence* sequence) {
  if (sequence == nullptr) return;
  Walk(sequence->m_pTracks, 0);
  int count = 0;
  MemoryManager::Free(sequence->GetObjectIDs(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartEmptyGame();
  if (size < 1 || size > 1 << 20) return 0;
  const uint8_t mode = data[0] % 3;
  const size_t length = size - 1;
  uint8_t* file = new uint8_t[length + 1];
  if (length) std::memcpy(file, data + 1, length);
  file[length] = 0;
  g_pWADBaseAddress = file;
  g_pWADEndAddress = file + length;
  try {
    Sequence_Init();
    if (mode == 0) {
      Sequence_Load(file, static_cast<uint32_t>(length), file);
    } else if (mode == 1) {
      AnimCurve_Load(file, static_cast<uint32_t>(length), file);
      for (int i = 0; i < g_AnimCurveManager.m_tableLength; ++i)
        if (CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i))
          for (int ch = 0; ch < c->m_numChannels; ++ch)
            if (c->m_pChannels[ch] != nullptr) c->m_pChannels[ch]->Evaluate(0.5f);
    } else if (CSequence* own = Sequence_LoadForSprite(file)) {
      Examine(own);
      RemoveGlobalObject(own);
    }
    Sequence_Prepare();
    for (int i = 0; i < g_SequenceManager.m_sequenceTableLength; ++i) Examine(g_SequenceManager.GetSequenceFromID(i));
  } catch (const QZKQLException&) {
  }
  FINALIZE_Sequence_Main();
  DoGenerationalGC(4);
  if (g_pGCThread != nullptr) WaitForGCThread();
  g_pWADBaseAddress = g_pWADEndAddress = nullptr;
  delete[] file;
  return 0;
}
