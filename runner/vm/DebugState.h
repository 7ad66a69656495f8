// The writers that turn the live state of the game into the bodies of the debugger link's replies:
// one value, the variable lists of locals, instances, structs and globals, an instance's built-in
// variables, the runtime state of a paused and of a running game, the paged views of the six
// data-structure kinds and the single-element changes the IDE may make to them, and the game
// structure (code entries, objects and events, scripts, names, creation code, timelines).
//
// Every writer appends to the buffer at its cursor with the link's wire primitives (vm/DebugWire.h);
// a count known only at the end of its list is patched in afterwards. Addresses the IDE sends back
// (structs, arrays) are looked up among the collector's live objects before anything reads them.
// Main thread, or the link's own thread while a modal dialog blocks the main one.
#pragma once

#include <cstdint>

class Buffer_Standard;
class CInstance;
class QZObjectBase;
struct RValue;
struct VMExec;

// Bits of the runtime-state flags of the update request.
constexpr int kDebugStateInstanceIds = 1;
constexpr int kDebugStateRenderState = 2;
constexpr int kDebugStateSurfaces = 4;
constexpr int kDebugStateGlobals = 8;
constexpr int kDebugStateLocals = 16;
constexpr int kDebugStateSelf = 32;
constexpr int kDebugStateCallStack = 64;

// The data-structure kinds of the structure requests.
enum eDebugStructure { kDebugList = 0, kDebugMap, kDebugStack, kDebugQueue, kDebugPriority, kDebugGrid };

namespace VM {
// u32 the kind word, then the payload of the kind (none for kinds without one).
void WriteRValueToBuffer(const RValue* value, Buffer_Standard* out);
// An instance as u32 its id; anything else as u32 0xFFFFFFFF and the object as a value (unset
// when null).
void WriteInstanceID(Buffer_Standard* out, QZObjectBase* object);
// Variable lists, each a u32 count then its entries (count 0 when not enabled or nothing to list).
void GetLocalVariables(Buffer_Standard* out, QZObjectBase* locals, bool enabled, int);
void GetInstanceVariables(Buffer_Standard* out, QZObjectBase* object, bool enabled, int idOffset, int);
void GetObjectBaseVariables(Buffer_Standard* out, QZObjectBase* object, bool enabled);
void GetGlobalVariables(Buffer_Standard* out, bool enabled);
// The fixed list of an instance's built-in variables, then its own variables.
void WriteInstanceBuiltInVariables(Buffer_Standard* out, CInstance* instance);

// The update's body while paused, and while running.
void GetRuntimeState(Buffer_Standard* out, int flags);
void GetRuntimeStateRealtime(Buffer_Standard* out, int flags);
void GetStructureCounts(Buffer_Standard* out);
void GetAllInstanceIDs(Buffer_Standard* out, bool enabled);
void WriteCallStack(Buffer_Standard* out, VMExec* frame, bool enabled);
void WriteRenderStates(Buffer_Standard* out, bool enabled);

// Views from a window start (negative: the whole structure when it is small).
void GetDSList(Buffer_Standard* out, int index, int start);
void GetDSMap(Buffer_Standard* out, int index, int start);
void GetDSStack(Buffer_Standard* out, int index, int start);
void GetDSQueue(Buffer_Standard* out, int index, int start);
void GetDSPriority(Buffer_Standard* out, int index, int start);
void GetDSGrid(Buffer_Standard* out, int index, int start);
// u32 size and u32 count of the window at start (start becomes 0 when negative); the count.
int WriteDSSizeCount(Buffer_Standard* out, int size, int& start);
// Element changes; false when the structure or the position does not exist.
bool PokeDSList(int index, int position, RValue& value);
bool PokeDSMap(int index, int position, RValue& value);
bool PokeDSStack(int index, int position, RValue& value);
bool PokeDSQueue(int index, int position, RValue& value);
bool PokeDSPriority(int index, int position, RValue& value);
bool PokeDSGrid(int index, int x, int y, RValue& value);

// Whether p is a live object of the collector (only then is it read).
bool IsLiveObject(const void* p);
}  // namespace VM

// The surface list: texture slots in use, then each surface's id and texture.
void Debug_WriteSurfaceIds(Buffer_Standard* out, bool enabled);
// The console text held for the IDE as a string, after which the buffer is emptied.
void Debug_WriteOutput(Buffer_Standard* out);
// The runtime error being shown as a string (empty when none); the message is then forgotten.
void Debug_WriteErrorMessage(Buffer_Standard* out);

// The game structure's seven sections, each opened by its tag.
void Debug_WriteGameStructure(Buffer_Standard* out);
