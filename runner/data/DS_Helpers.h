// Runner-side container helpers: building and destroying maps and queues by handle for other
// subsystems (asynchronous events, networking, dialogs, gestures, native extensions), and the
// shut-down routine that frees every container.
#pragma once

#include "core/RValue.h"

class CDS_Map;

// A new map (256 buckets) filled from count triples of variadic arguments (const char* key,
// double real, const char* text): the value is the text when it is not null, else the real; the
// first of equal keys wins. Returns its handle. This argument convention is shared with native
// extension code.
int CreateDsMap(int count, ...);
// The map table entry (possibly null); null for a handle outside the table.
CDS_Map* GetDsMap(int handle);
// 0 for a null key or no such map; otherwise adds (key, value) when the key is absent and
// returns 1 (also when the key was present and nothing changed).
int AddToDsMap(int handle, const char* key, double real);
int AddToDsMap(int handle, const char* key, const char* text);
int AddBoolToDsMap(int handle, const char* key, bool b);
// Run the ds_map_destroy / ds_list_destroy built-in on the handle.
void DestroyDsMap(int handle);
void DestroyDsList(int handle);

// Queue helpers over the queue built-ins; a negative handle does nothing (0 for the size).
int DsQueueCreate();
// count pairs (double real, const char* text): the text when not null, else the real.
void DsQueueEnqueue(int handle, int count, ...);
// count pairs (double real, void* pointer): the pointer (as a ptr value) when not null, else the
// real.
void DsQueueEnqueuePtr(int handle, int count, ...);
void DsQueueDequeue(int handle, RValue& out);
int DsQueueSize(int handle);
void DsQueueClear(int handle);

// Destroys every container at shut-down (maps first, so the lists they own go with them), and
// leaves every table entry empty; the tables keep their lengths.
void FreeAllDataStructures();
