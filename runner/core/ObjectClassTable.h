// The process-wide tables behind an object's class name and property hooks. An object keeps a
// 16-bit index for its class name and one byte for its three hooks, so that it fits in one cache
// line; these tables turn them back into the text and the functions.
//
// Class names are texts that outlive every object naming them (literals, script names from the
// game data), told apart by address as the objects held them before. Index 0 is null. A game has
// a few hundred distinct names at most; the table holds 65,535.
//
// Threads: the main thread only, like the objects themselves (ScriptObject.h).
#pragma once

#include <cstdint>

class QZObjectBase;
struct RValue;

typedef void (*GetOwnPropertyFunc)(QZObjectBase* obj, RValue* out, const char* name);
typedef void (*DeletePropertyFunc)(QZObjectBase* obj, RValue* out, const char* name, bool strict);
typedef int (*DefineOwnPropertyFunc)(QZObjectBase* obj, const char* name, RValue* descriptor, bool fThrow);

// The index of name (0 for null), taking the next free one for an address not seen before.
uint16_t ObjectClass_Intern(const char* name);
// The text of an index ObjectClass_Intern returned.
const char* ObjectClass_Name(uint16_t index);

// The hook byte: get-own-property in bits 0-2, delete in bits 3-4, define-own-property in bits
// 5-6; each field indexes its kind's table, 0 being null. Only the runner sets hooks, from a
// handful of functions: a kind holds 7 (get) or 3 (delete, define) of them.
uint8_t ObjectHooks_WithGetOwn(uint8_t hooks, GetOwnPropertyFunc f);
uint8_t ObjectHooks_WithDelete(uint8_t hooks, DeletePropertyFunc f);
uint8_t ObjectHooks_WithDefine(uint8_t hooks, DefineOwnPropertyFunc f);
GetOwnPropertyFunc ObjectHooks_GetOwn(uint8_t hooks);
DeletePropertyFunc ObjectHooks_Delete(uint8_t hooks);
DefineOwnPropertyFunc ObjectHooks_Define(uint8_t hooks);
