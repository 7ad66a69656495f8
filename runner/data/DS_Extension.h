// Container functions exported by name, with C linkage, for native extension libraries: nine
// for maps and ten for lists. They wrap plain C arguments as script values and run the ds_map and
// ds_list built-ins (or the list's append), so handles, reports ("Data structure with index does
// not exist.") and marks behave exactly as in game code. Map adds add only when the key is
// absent. Locks: the map functions, dsListCreate and dsListClear take DsMutex through the
// built-ins they run, dsListAddMap takes it itself; the list appends and readers take none.
#pragma once

#include <cstdint>

#include "core/RValue.h"

extern "C" {
int dsMapCreate();
void dsMapClear(int map);
void dsMapAddInt(int map, const char* key, int value);
void dsMapAddDouble(int map, const char* key, double value);
void dsMapAddInt64(int map, const char* key, int64_t value);
void dsMapAddString(int map, const char* key, const char* value);
void dsMapAddPtr(int map, const char* key, void* value);
void dsMapAddList(int map, const char* key, int list);
void dsMapAddRValue(int map, const char* key, const RValue* value);

int dsListCreate();
void dsListClear(int list);
void dsListAddInt(int list, int value);
void dsListAddInt64(int list, int64_t value);
void dsListAddDouble(int list, double value);
void dsListAddString(int list, const char* value);
// Appends the map handle and marks the element as an owned map.
void dsListAddMap(int list, int map);
// The element's text while the list keeps that string, else null.
const char* dsListGetValueString(int list, int position);
// The element's payload read as a real: its value for a real, 0.0 outside the list or after an
// invalid handle.
double dsListGetValueDouble(int list, int position);
// The element count, or 0 after the invalid-handle report.
int dsListGetSize(int list);
}

// The map-add forwarder of the runner interface table for a 64-bit integer value.
bool F_DsMapAdd_Internal_Int64(int map, const char* key, int64_t value);
