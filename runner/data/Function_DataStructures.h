// The data-structure built-ins (ds_*), the compiled-code entry QZKQL_ds_map_add and the
// runner-side routines that add to a map by handle. Handlers have the built-in signature
// (result, self, other, argc, args); registration is InitDataStructuresFunctions (DS_Tables.h).
//
// Every handler reads its handle with QZGetInt32 and reports an invalid handle as "Data
// structure with index does not exist." through QZError, returning with the result as prepared.
// Map built-ins, ds_list_create and ds_list_clear hold DsMutex for their whole work; the other
// list built-ins and the other kinds run on the game thread without it.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;
struct QZRValue;

#define DS_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Kind-independent.
DS_HANDLER(F_DsSetPrecision);
DS_HANDLER(F_DsExists);

// Lists.
DS_HANDLER(F_DsListCreate);
DS_HANDLER(F_DsListDestroy);
DS_HANDLER(F_DsListClear);
DS_HANDLER(F_DsListCopy);
DS_HANDLER(F_DsListSize);
DS_HANDLER(F_DsListEmpty);
DS_HANDLER(F_DsListAdd);
DS_HANDLER(F_DsListInsert);
DS_HANDLER(F_DsListReplace);
DS_HANDLER(F_DsListDelete);
DS_HANDLER(F_DsListFindIndex);
DS_HANDLER(F_DsListFindValue);
DS_HANDLER(F_DsListIsMap);
DS_HANDLER(F_DsListIsList);
DS_HANDLER(F_DsListMarkAsList);
DS_HANDLER(F_DsListMarkAsMap);
DS_HANDLER(F_DsListSort);
DS_HANDLER(F_DsListShuffle);
DS_HANDLER(F_DsListWrite);
DS_HANDLER(F_DsListRead);
DS_HANDLER(F_DsListSet);
DS_HANDLER(F_DsListSetPost);
DS_HANDLER(F_DsListSetPre);

// Maps.
DS_HANDLER(F_DsMapCreate);
DS_HANDLER(F_DsMapDestroy);
DS_HANDLER(F_DsMapClear);
DS_HANDLER(F_DsMapCopy);
DS_HANDLER(F_DsMapSize);
DS_HANDLER(F_DsMapEmpty);
DS_HANDLER(F_DsMapAdd);
DS_HANDLER(F_DsMapSet);
DS_HANDLER(F_DsMapSetPre);
DS_HANDLER(F_DsMapSetPost);
DS_HANDLER(F_DsMapAddList);
DS_HANDLER(F_DsMapAddMap);
DS_HANDLER(F_DsMapReplace);
DS_HANDLER(F_DsMapReplaceList);
DS_HANDLER(F_DsMapReplaceMap);
DS_HANDLER(F_DsMapDelete);
DS_HANDLER(F_DsMapExists);
DS_HANDLER(F_DsMapKeysToArray);
DS_HANDLER(F_DsMapValuesToArray);
DS_HANDLER(F_DsMapFindValue);
DS_HANDLER(F_DsMapIsMap);
DS_HANDLER(F_DsMapIsList);
DS_HANDLER(F_DsMapFindPrevious);
DS_HANDLER(F_DsMapFindNext);
DS_HANDLER(F_DsMapFindFirst);
DS_HANDLER(F_DsMapFindLast);
DS_HANDLER(F_DsMapWrite);
DS_HANDLER(F_DsMapRead);
DS_HANDLER(F_DsMapSecureSave);
DS_HANDLER(F_DsMapSecureLoad);
DS_HANDLER(F_DsMapSecureLoadBuffer);
DS_HANDLER(F_DsMapSecureSaveBuffer);

// Stacks.
DS_HANDLER(F_DsStackCreate);
DS_HANDLER(F_DsStackDestroy);
DS_HANDLER(F_DsStackClear);
DS_HANDLER(F_DsStackCopy);
DS_HANDLER(F_DsStackSize);
DS_HANDLER(F_DsStackEmpty);
DS_HANDLER(F_DsStackPush);
DS_HANDLER(F_DsStackPop);
DS_HANDLER(F_DsStackTop);
DS_HANDLER(F_DsStackWrite);
DS_HANDLER(F_DsStackRead);

// Queues.
DS_HANDLER(F_DsQueueCreate);
DS_HANDLER(F_DsQueueDestroy);
DS_HANDLER(F_DsQueueClear);
DS_HANDLER(F_DsQueueCopy);
DS_HANDLER(F_DsQueueSize);
DS_HANDLER(F_DsQueueEmpty);
DS_HANDLER(F_DsQueueEnqueue);
DS_HANDLER(F_DsQueueDequeue);
DS_HANDLER(F_DsQueueHead);
DS_HANDLER(F_DsQueueTail);
DS_HANDLER(F_DsQueueWrite);
DS_HANDLER(F_DsQueueRead);

// Priority queues.
DS_HANDLER(F_DsPriorityCreate);
DS_HANDLER(F_DsPriorityDestroy);
DS_HANDLER(F_DsPriorityClear);
DS_HANDLER(F_DsPriorityCopy);
DS_HANDLER(F_DsPrioritySize);
DS_HANDLER(F_DsPriorityEmpty);
DS_HANDLER(F_DsPriorityAdd);
DS_HANDLER(F_DsPriorityChangePriority);
DS_HANDLER(F_DsPriorityFindPriority);
DS_HANDLER(F_DsPriorityDeleteValue);
DS_HANDLER(F_DsPriorityDeleteMin);
DS_HANDLER(F_DsPriorityFindMin);
DS_HANDLER(F_DsPriorityDeleteMax);
DS_HANDLER(F_DsPriorityFindMax);
DS_HANDLER(F_DsPriorityWrite);
DS_HANDLER(F_DsPriorityRead);

// Grids.
DS_HANDLER(F_DsGridCreate);
DS_HANDLER(F_DsGridDestroy);
DS_HANDLER(F_DsGridCopy);
DS_HANDLER(F_DsGridResize);
DS_HANDLER(F_DsGridWidth);
DS_HANDLER(F_DsGridHeight);
DS_HANDLER(F_DsGridClear);
DS_HANDLER(F_DsGridSet_debug);
DS_HANDLER(F_DsGridSet_release);
DS_HANDLER(F_DsGridSetPre);
DS_HANDLER(F_DsGridSetPost);
DS_HANDLER(F_DsGridAdd);
DS_HANDLER(F_DsGridMultiply);
DS_HANDLER(F_DsGridSetRegion);
DS_HANDLER(F_DsGridAddRegion);
DS_HANDLER(F_DsGridMultiplyRegion);
DS_HANDLER(F_DsGridSetDisk);
DS_HANDLER(F_DsGridAddDisk);
DS_HANDLER(F_DsGridMultiplyDisk);
DS_HANDLER(F_DsGridSetGridRegion);
DS_HANDLER(F_DsGridAddGridRegion);
DS_HANDLER(F_DsGridMultiplyGridRegion);
DS_HANDLER(F_DsGridGet_debug);
DS_HANDLER(F_DsGridGet_release);
DS_HANDLER(F_DsGridGetSum);
DS_HANDLER(F_DsGridGetMax);
DS_HANDLER(F_DsGridGetMin);
DS_HANDLER(F_DsGridGetMean);
DS_HANDLER(F_DsGridGetDiskSum);
DS_HANDLER(F_DsGridGetDiskMax);
DS_HANDLER(F_DsGridGetDiskMin);
DS_HANDLER(F_DsGridGetDiskMean);
DS_HANDLER(F_DsGridValueExists);
DS_HANDLER(F_DsGridValueX);
DS_HANDLER(F_DsGridValueY);
DS_HANDLER(F_DsGridValueDiskExists);
DS_HANDLER(F_DsGridValueDiskX);
DS_HANDLER(F_DsGridValueDiskY);
DS_HANDLER(F_DsGridShuffle);
DS_HANDLER(F_DsGridWrite);
DS_HANDLER(F_DsGridRead);
DS_HANDLER(F_DsGridSort);

#undef DS_HANDLER

// Compiled-code entry: under DsMutex adds (key, value) when the key is absent. An invalid handle
// reports "Data structure with index %d, does not exist" and gives false.
bool QZKQL_ds_map_add(int map, const QZRValue& key, const QZRValue& value);

// The device identifier of the platform (a memory-manager text the caller frees with QZStrFree).
// Until the platform's is linked, data offers its own: the machine id, else the first address
// of a non-loopback interface.
void QZUDID(char** out);
// The 80-digit lower-case hexadecimal tag of this device that secure map data starts with,
// NUL-terminated (tag holds 81 bytes).
void DS_SecureDeviceTag(char* tag);

// Compiled-code stack entries. create: the new stack's handle. push: arguments[0] is the stack,
// the rest are pushed in order (fewer than 2 arguments or an invalid handle report "Data structure
// with index does not exist."). pop: the popped slot, valid until the next operation on that stack,
// or g_undefined (reset to undefined) when empty or after an invalid-handle report.
int QZKQL_ds_stack_create();
void QZKQL_ds_stack_push(int count, QZRValue** arguments);
QZRValue& QZKQL_ds_stack_pop(int stack);
// The shared undefined value handed out by reference.
extern QZRValue g_undefined;

// Compiled-code grid entries. In debug mode they test as the debug built-ins do (the get gives
// undefined after any failure); otherwise a read outside a live grid gives undefined and a write
// outside does nothing, without a report. create: -1 when the table cannot grow.
int QZKQL_ds_grid_create(int width, int height);
void QZKQL_ds_grid_set(int grid, int x, int y, const QZRValue& value);
QZRValue& QZKQL_ds_grid_get(QZRValue& result, int grid, int x, int y);

// Runner-side adds to a live map by handle (event maps of networking and extensions). Each takes
// DsMutex and adds only when the key is absent; true when added. The handle is not tested.
bool F_DsMapAdd_Internal(int map, const char* key, double value);
bool F_DsMapAdd_Internal(int map, const char* key, long long value, bool);
bool F_DsMapAdd_Internal(int map, const char* key, RValue* value);
bool F_DsMapAdd_Internal(int map, const char* key, const char* value);
bool F_DsMapAdd_Internal(int map, double key, double value);
bool F_DsMapAdd_Internal(int map, double key, char* value);
