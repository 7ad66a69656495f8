// The skeletal library's typed growable arrays: one record type per element type, all with the
// same operations (create, dispose, clear, setSize, ensureCapacity, add, addAll, addAllValues,
// removeAt, contains, pop, peek), expanded from one pattern. An array owns its element block, not
// what pointer elements point to. Growth: to the larger of 8 and 1.75 x the count, truncated.
// contains answers -1 (true) or 0. Callers stay within the limits (removeAt, pop and peek need
// elements; addAll needs a different array).
#pragma once

#include <cstdint>

struct spBoneData;
struct spIkConstraintData;
struct spTransformConstraintData;
struct spPathConstraintData;
struct spTimeline;
struct spTrackEntry;
struct spEvent;

typedef uint64_t spPropertyId;

// An extra entry line of an atlas region: its key and up to four numbers.
struct spKeyValue {
  char* name;
  float values[4];
};

#define SP_ARRAY_DECLARE(NAME, ELEMENT)                                            \
  struct NAME {                                                                   \
    int size;                                                                     \
    int capacity;                                                                 \
    ELEMENT* items;                                                               \
  };                                                                              \
  NAME* NAME##_create(int initialCapacity);                                       \
  void NAME##_dispose(NAME* self);                                                \
  void NAME##_clear(NAME* self);                                                  \
  NAME* NAME##_setSize(NAME* self, int newSize);                                  \
  void NAME##_ensureCapacity(NAME* self, int newCapacity);                        \
  void _##NAME##_grow(NAME* self);                                                \
  /* Inline: the clipper and the readers add one element at a time. */          \
  inline void NAME##_add(NAME* self, ELEMENT value) {                             \
    if (self->size == self->capacity) _##NAME##_grow(self);                       \
    self->items[self->size++] = value;                                            \
  }                                                                               \
  void NAME##_addAll(NAME* self, NAME* other);                                    \
  void NAME##_addAllValues(NAME* self, ELEMENT* values, int offset, int count);   \
  int NAME##_contains(NAME* self, ELEMENT value);                                 \
  ELEMENT NAME##_pop(NAME* self);                                                 \
  ELEMENT NAME##_peek(NAME* self);

#define SP_ARRAY_DECLARE_REMOVE(NAME) void NAME##_removeAt(NAME* self, int index);

struct spFloatArray;
struct spShortArray;

// The members: name, element type. Every member has removeAt but the key-value array.
#define SP_ARRAY_MEMBERS(X)                                     \
  X(spFloatArray, float)                                        \
  X(spIntArray, int)                                            \
  X(spShortArray, short)                                        \
  X(spUnsignedShortArray, unsigned short)                       \
  X(spArrayFloatArray, spFloatArray*)                           \
  X(spArrayShortArray, spShortArray*)                           \
  X(spPropertyIdArray, spPropertyId)                            \
  X(spTimelineArray, spTimeline*)                               \
  X(spTrackEntryArray, spTrackEntry*)                           \
  X(spEventArray, spEvent*)                                     \
  X(spBoneDataArray, spBoneData*)                               \
  X(spIkConstraintDataArray, spIkConstraintData*)               \
  X(spTransformConstraintDataArray, spTransformConstraintData*) \
  X(spPathConstraintDataArray, spPathConstraintData*)

SP_ARRAY_MEMBERS(SP_ARRAY_DECLARE)
#define SP_ARRAY_DECLARE_REMOVE_X(NAME, ELEMENT) SP_ARRAY_DECLARE_REMOVE(NAME)
SP_ARRAY_MEMBERS(SP_ARRAY_DECLARE_REMOVE_X)
#undef SP_ARRAY_DECLARE_REMOVE_X

SP_ARRAY_DECLARE(spKeyValueArray, spKeyValue)
