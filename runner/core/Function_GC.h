// The collector's script built-ins: gc_collect, gc_enable, gc_is_enabled, gc_get_stats,
// gc_target_frame_time and gc_get_target_frame_time. The miscellaneous built-in family registers
// them at its place in the table (InitGCFunctions). Main thread only.
#pragma once

#include "core/ScriptObject.h"

struct RValue;
class CInstance;

// Appends the six built-ins to the built-in table, in the order above.
void InitGCFunctions();

// Handlers. Those that leave the result untouched do not write it.
void F_GCCollect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new struct: objects_touched, objects_collected, traversal_time (of the collection the last
// collection call finished, else 0), collection_time, gc_frame, generation_collected,
// num_generations and num_objects_in_generation (an array of 5 live-object counts).
void F_GCGetStats(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
