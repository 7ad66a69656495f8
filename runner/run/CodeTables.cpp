// The code tables; see CodeTables.h.
#include "run/CodeTables.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/InstanceScope.h"
#include "core/VariableNames.h"
#include "run/ByteCode.h"
#include "run/DataFile.h"
#include "run/Header.h"

uint32_t g_nQZCodeInFile = 0;
const uint8_t* g_pCodeChunk = nullptr;
uint32_t g_QZStringCount = 0;
const uint8_t* g_ppQZString = nullptr;
const uint8_t* g_pVariChunk = nullptr;
uint32_t g_VariWords = 0;

namespace {

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

int32_t SignExtend(uint32_t v, int bits) {
  uint32_t shift = 32 - bits;
  return static_cast<int32_t>(v << shift) >> shift;
}

// Walks a chain of uses through the byte code: at each use, the word at wordOffset holds the
// distance to the next use; patch rewrites the word. Every word must lie inside the file, and
// the total number of uses patched from one chunk is bounded by the number of words in the file
// (each instruction belongs to one chain), so a looping chain cannot stall the load.
template <typename Patch>
bool WalkChain(uint32_t first, uint32_t count, uint32_t wordOffset, uint64_t& budget, Patch patch) {
  if (count > budget) return false;
  budget -= count;
  int64_t occurrence = first;
  for (uint32_t k = 0; k < count; ++k) {
    int64_t at = occurrence + wordOffset;
    if (at < 0 || at + 4 > g_pWADEndAddress - g_pWADBaseAddress) return false;
    uint8_t* word = g_pWADBaseAddress + at;
    occurrence += patch(word);
  }
  return true;
}

uint64_t ChainBudget() { return static_cast<uint64_t>(g_pWADEndAddress - g_pWADBaseAddress) / 4; }

}  // namespace

void CodeTables_Reset() {
  g_nGlobalVariables = g_nInstanceVariables = g_nLocalVariables = 0;
  g_nQZCodeInFile = 0;
  g_pCodeChunk = nullptr;
  g_QZStringCount = 0;
  g_ppQZString = nullptr;
  g_pVariChunk = nullptr;
  g_VariWords = 0;
}

bool Code_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base) {
  (void)base;
  init_csol->Output("Code_Load()\n");
  g_fCodeInFile = true;
  if (length < 4) return false;
  uint32_t count = WAD_U32(chunk);
  if (count > (length - 4) / 4) return false;
  // This runner runs compiled code, so its code count comes from the compiled tables; the
  // chunk's own table is only kept.
  g_nQZCodeInFile = count;
  g_pCodeChunk = chunk;
  return true;
}

bool String_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base) {
  (void)base;
  init_csol->Output("ID_STRG\n");
  if (length < 4) return false;
  uint32_t count = WAD_U32(chunk);
  if (count > (length - 4) / 4) return false;
  // Each text follows its u32 length: a text whose length word is missing or disagrees with where
  // its NUL lies is a damaged entry.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = WAD_U32(chunk + 4 + 4 * i);
    if (offset == 0) continue;
    bool ok = true;
    const char* text = WAD_String(offset, ok);
    if (!ok || offset < 4 || WAD_U32(g_pWADBaseAddress + offset - 4) != std::strlen(text)) return false;
  }
  g_QZStringCount = count;
  g_ppQZString = chunk + 4;
  return true;
}

bool VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* base) {
  (void)base;
  uint64_t budget = ChainBudget();
  if (length < 32) {
    Code_Variable_Init(0, 0, 0);
    return true;
  }
  if (g_subFunctionsOption) {
    uint32_t globals = WAD_U32(chunk);
    uint32_t instances = WAD_U32(chunk + 4);
    uint32_t locals = WAD_U32(chunk + 8);
    if (instances == 0) instances = 2;
    // Every global and instance variable has a record, so counts beyond the records are a damaged
    // chunk (and would size the name tables from nothing). The local count is not a table size.
    uint32_t records = (length - 12) / 20;
    if (globals > records || instances > (records > 2 ? records : 2)) return false;
    if (locals > records) locals = records;
    Code_Variable_Init(static_cast<int>(globals), static_cast<int>((length + 7) / 20), static_cast<int>(locals));
    for (uint32_t at = 12; length - at >= 20; at += 20) {
      const uint8_t* r = chunk + at;
      uint32_t nameOffset = WAD_U32(r);
      if (nameOffset == 0) break;
      bool ok = true;
      const char* name = WAD_String(nameOffset, ok);
      if (!ok) return false;
      int type = WAD_I32(r + 4);
      int fileId = WAD_I32(r + 8);
      int id = Code_Variable_Find_Set(name, fileId == Scope_Builtin ? Scope_Builtin : type, fileId);
      if (id < 0) {
        QZError("Error on load\nUnable to find variable %s\n", name);
        return false;
      }
      ok = WalkChain(WAD_U32(r + 16), WAD_U32(r + 12), 4, budget, [id](uint8_t* word) {
        uint32_t w = WAD_U32(word);
        PutU32(word, (w & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
        return SignExtend(w & 0x0FFFFFFFu, 28);
      });
      if (!ok) return false;
    }
    g_nGlobalVariables = static_cast<int>(globals);
    g_nInstanceVariables = static_cast<int>(instances);
    g_nLocalVariables = static_cast<int>(locals);
  } else {
    for (uint32_t at = 0; length - at >= 12; at += 12) {
      const uint8_t* r = chunk + at;
      bool ok = true;
      const char* name = WAD_String(WAD_U32(r), ok);
      if (!ok) return false;
      if (!name) continue;
      int id = Code_Variable_Find(name);
      if (id < 0) {
        QZError("Error on load\nUnable to find variable %s\n", name);
        return false;
      }
      ok = WalkChain(WAD_U32(r + 8), WAD_U32(r + 4), 4, budget, [id](uint8_t* word) {
        uint32_t w = WAD_U32(word);
        PutU32(word, (w & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
        return SignExtend(w & 0x1FFFFFFFu, 29);
      });
      if (!ok) return false;
    }
  }
  g_pVariChunk = chunk;
  g_VariWords = length / 4;
  return true;
}

bool FUNC_Load(uint8_t* chunk, uint32_t length, uint8_t* base) {
  uint64_t budget = ChainBudget();
  uint32_t count;
  uint32_t at;
  uint32_t wordOffset;
  if (g_subFunctionsOption) {
    if (length < 4) return false;
    count = WAD_U32(chunk);
    if (count > (length - 4) / 12) return false;
    at = 4;
    wordOffset = 0;
  } else {
    count = length / 12;
    at = 0;
    wordOffset = 4;
  }
  for (uint32_t i = 0; i < count; ++i, at += 12) {
    const uint8_t* r = chunk + at;
    bool ok = true;
    const char* name = WAD_String(WAD_U32(r), ok);
    if (!ok) return false;
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
      // The message is formatted into 1024 bytes, so a huge name cannot make it longer.
      char message[1024];
      std::snprintf(message, sizeof message, "Error on load\nUnable to find function %s\n", name ? name : "");
      QZError("%s", message);
      return false;
    }
    ok = WalkChain(WAD_U32(r + 8), WAD_U32(r + 4), wordOffset, budget, [id](uint8_t* word) {
      int32_t distance = WAD_I32(word);
      PutU32(word, static_cast<uint32_t>(id));
      return distance;
    });
    if (!ok) return false;
  }
  if (g_subFunctionsOption) {
    // The reader checks the block and its names against the bytes it is given: the rest of the
    // file, since the names live in the string chunk after this one.
    if (!Code_Variable_Read_Local_Names(base, chunk + at, static_cast<size_t>(g_pWADEndAddress - (chunk + at))))
      return false;
  }
  return true;
}

bool Code_Patch(uint8_t* chunk, uint32_t length, uint8_t* base) {
  (void)base;
  if (length < 4) return false;
  uint32_t count = WAD_U32(chunk);
  if (count > (length - 4) / 4) return false;
  if (g_subFunctionsOption) return true;
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = true;
    const uint8_t* record = WAD_Ref(WAD_U32(chunk + 4 + 4 * i), 8, ok);
    if (!ok) return false;
    if (!record) continue;
    uint32_t codeLength = WAD_U32(record + 4);
    uint8_t* code = g_pWADBaseAddress + (record - g_pWADBaseAddress) + 8;
    if (!WAD_InFile(code, codeLength)) return false;
    // Rewrites every instruction to the current opcode numbering, stepping over extra operands.
    for (uint32_t pos = 0; codeLength - pos >= 4;) {
      uint32_t w = WAD_U32(code + pos);
      uint32_t op = (w >> 24) & 0x1F;
      uint32_t mapped = op == 0 ? 0 : op <= 16 ? op + 4 : op <= 22 ? 21 : op <= 30 ? op - 1 : 31;
      uint32_t nw = (w & ~(0x1Fu << 24)) | (mapped << 24);
      if (mapped == 21) nw = (nw & ~0xFF00u) | (((w >> 24) - 16) << 8);
      PutU32(code + pos, nw);
      uint32_t step = 4 + ((w & 0x40000000u) ? static_cast<uint32_t>(ParamSize((w >> 16) & 0xF)) : 0u);
      if (step > codeLength - pos) break;
      pos += step;
    }
  }
  return true;
}
