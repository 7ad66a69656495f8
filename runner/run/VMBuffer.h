// VMBuffer: one byte-code block of a code entry (the code bytes, usually inside the loaded data
// file, and their length) and its pre-decoded tables: one instruction-handler pointer and one
// inline-case byte per instruction, an offset map from code offset / 4 to the index of the
// instruction that starts there (-1 inside an extra operand), and each jump's target index. The
// interpreter (vm) calls handlers straight from the table and turns every jump target into a table
// index through the map (or takes the decoded index).
//
// Decoding happens once per block, on first run (convertBuffer). Several code entries may lie over
// one block; the tables are registered by code address in g_VMBufferMap and shared, the
// registering VMBuffer owning them. Byte code is outside input: decoding refuses a block whose
// branch targets leave the block or land inside an operand, or whose last operand runs past the
// end, and leaves it undecoded (convertBuffer returns false) so the caller reports it.
//
// Handler choice belongs to the interpreter above run: it sets g_VMHandlerChooser at start-up
// (until then every instruction gets a handler that does nothing). Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

struct VMExec;
struct RValue;

// The shape of every instruction handler: (instruction word, stack pointer, pointer just past the
// word, frame) -> the new stack pointer.
typedef unsigned char* (*VMHandler)(unsigned int instr, unsigned char* pSP, const unsigned char* pOperand,
                                    VMExec* exec);

// Extra-operand bytes by operand type (the low four bits of bits 16-19): 8, 4, 4, 8, 4, 4, 4, 4,
// then zeros.
extern const int g_paramSize[16];

// Picks the handler of one instruction (the operand is the word after it, or null at the end),
// and writes the byte by which the interpreter's release loop may run its common case inline
// (0: always through the handler).
typedef VMHandler (*VMHandlerChooser)(uint32_t word, const uint8_t* operand, uint8_t* inlineCase);
extern VMHandlerChooser g_VMHandlerChooser;

// One item of the value stack as the interpreter's stack check sees it: its kind, and the item
// beneath it (-1 at the bottom of a call's stack). Item chains are shared and interned, so two
// instructions see the same stack exactly when they hold the same item index.
struct VMStackItem {
  int32_t below;
  int32_t kind;
};

// A block's stack tables: the items on the stack before each instruction (count + 1 entries, the
// last at the block's end) and those beneath its operands (count entries), as indices into items;
// and the catch targets found while the code ran, each with the stack it resumes with (words:
// instruction index, item count, the items' kinds from the bottom), which a later check keeps.
// Blocks sharing decoded tables share one of these, so the check can redo them in place.
struct VMStackTables {
  int32_t* in = nullptr;
  int32_t* base = nullptr;
  VMStackItem* items = nullptr;
  int32_t* seeds = nullptr;
  int32_t seedWords = 0;
};

// The operands of a fused run (several instructions the release loop may do at once), decoded
// once with the block so that the loop reads them here instead of from the instruction words: two
// reads, each a kind and a variable id, the operation, and what ends the run (a store's kind and
// id, or the kind of the branch). The interpreter gives the kinds their meaning.
//
// A run whose operands are all local variables also keeps the cells it found them in (and a local
// read or store alone keeps its one cell in its own record, the same way), so that running it
// again in the same locals object finds them without a look-up: the cells hold while
// cellsEpoch is the interpreter's current epoch of local cells and cellsOwner the running locals
// object (the interpreter starts a new epoch wherever a locals object may go away). cellsEpoch 0
// holds nothing.
struct VMGroupRecord {
  int32_t leftId = 0;
  int32_t rightId = 0;
  int32_t storeId = 0;
  uint8_t leftKind = 0;
  uint8_t rightKind = 0;
  uint8_t operation = 0;
  uint8_t end = 0;
  uint64_t cellsEpoch = 0;
  const void* cellsOwner = nullptr;
  RValue* cells[3] = {};  // left, right, and the store's (an arithmetic run's)
  // A comparison run's: bit s set when its branch jumps for a difference of its operands below
  // (s = 0), within (1) or above (2) the comparison's epsilon.
  uint8_t jumpStates = 0;
  // Pads the record to 64 bytes, so that the loop finds a record from its index by a shift.
  uint8_t unused[7] = {};
};
static_assert(sizeof(VMGroupRecord) == 64);

class CCode;
struct VMBuffer;
// The record of a call of a script by id, in the slot of the block's records at the call's index:
// the callee the call entered last, its block and the index of its start there, kept while
// g_VMTablesVersion is keptVersion (0 keeps nothing). A call reads them instead of looking the
// script up and checking its entry again; the look-up's answer changes only when a code entry or
// a block goes away, which changes the version. A callee whose code flags ask for more than the
// common entry (statics, or no locals object) is kept with VM_KEPT_GENERAL_ENTRY or'ed into the
// version: the common way then misses it, and the way out of line enters it from the record.
// (A code entry's flags are fixed when it is made.)
constexpr uint64_t VM_KEPT_GENERAL_ENTRY = uint64_t{1} << 63;
struct VMCallRecord {
  uint64_t keptVersion = 0;
  CCode* code = nullptr;
  VMBuffer* buffer = nullptr;
  int32_t entryIndex = 0;
};
static_assert(sizeof(VMCallRecord) <= sizeof(VMGroupRecord) && alignof(VMCallRecord) <= alignof(VMGroupRecord));

// Rewrites inline cases of a decoded block whose runs of instructions the release loop may do at
// once (each instruction keeps its handler and offset), and gives the block their records. The
// interpreter sets it at start-up; until then nothing is fused.
typedef void (*VMGroupChooser)(VMBuffer& block);
extern VMGroupChooser g_VMGroupChooser;

// Checks a decoded block's use of the value stack and fills its stack tables (pShapes); false
// refuses the block. The interpreter sets it at start-up; until then blocks are taken unchecked
// and have no stack tables.
typedef bool (*VMStackChecker)(VMBuffer& block);
extern VMStackChecker g_VMStackChecker;

// Counts changes of decoded tables (freed, forgotten, or stack tables redone): an answer worked out
// from the tables holds while it is unchanged. Starts at 1, so that 0 marks no answer (64 bits:
// the count never comes round).
extern uint64_t g_VMTablesVersion;

struct VMBuffer {
  // A block over code bytes it does not own (they live in the data file or with the caller).
  VMBuffer(const uint8_t* code, int size, int locals, int argWord);
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Makes pHandlers and pOffsetMap valid; false when the block is malformed (see above).
  bool convertBuffer();
  // Frees the tables when this block registered them (and forgets the registration).
  void freeBuffer();
  // The offset of the instruction after the one at offs.
  int NextOffset(int offs) const;
  // Frees every decoded table (not the registration); ForgetTables only drops the pointers.
  void FreeTables();
  void ForgetTables();

  int32_t size;        // code length in bytes
  int32_t locals;      // local-variable count
  int32_t argWord;     // argument count (bits 0-12) and flags (bits 13-15)
  // The code length a frame runs to: size down to whole words, 0 for none. Kept with the block
  // because every call and return sets the frame's end from it.
  int32_t codeEnd;
  uint8_t* pCode;      // first instruction
  // pHandlers and pOffsetMap lie side by side, as in the frame, so that a call or return
  // switching blocks copies the two as one 16-byte move.
  VMHandler* pHandlers = nullptr;  // one per instruction plus a spare that does nothing
  int32_t* pOffsetMap = nullptr;   // size / 4 + 1 entries; the spare last one holds the count
  // One inline case per instruction plus the spare's (0, which the interpreter's group chooser
  // makes its case of the code's end).
  uint8_t* pInline = nullptr;
  int32_t count = 0;               // instructions
  VMStackTables* pShapes = nullptr;  // the stack tables (null when unchecked)
  // Byte offset of each instruction (count + 1 entries, the last the block's end).
  int32_t* pOffsets = nullptr;
  // The index each branch and with-block instruction jumps to (count entries; 0 for the others),
  // so that a jump taken needs no offset arithmetic.
  int32_t* pJumps = nullptr;
  // A fused run's record at the index of its first instruction, the record of each local read
  // or store (which keeps its one cell as cells[0]) and of each call of a script by id (a
  // VMCallRecord in the slot), in blocks that have any of them (null otherwise; the other entries
  // are unused).
  VMGroupRecord* pGroups = nullptr;
  bool ownsCode = false;           // pCode is freed with the block (copied code)
  // The start offset last proved enterable with an empty stack, the index of its instruction (count
  // at the block's end) and g_VMTablesVersion when proved: a call of the same code entry answers
  // from them instead of walking the tables again (VM_CanEnter).
  int32_t entryOffs = -1;
  int32_t entryIndex = 0;
  uint64_t entryVersion = 0;
};

// Code address -> the block that registered the decoded tables for it.
extern CHashMap<const unsigned char*, VMBuffer*, 3> g_VMBufferMap;
