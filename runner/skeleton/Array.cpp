// The typed arrays, expanded from one pattern. Elements are compared with ==, except the
// key-value records (by name); a NaN float equals nothing, as == says.
#include "skeleton/Array.h"

#include <cstring>

#include "skeleton/extension.h"

namespace {

// The capacity an array grows to for count elements.
int GrownCapacity(int count) {
  // The multiply is truncated toward zero: a count of 10 gives 17, while a count of 4 gives 7,
  // which is raised to the floor of 8.
  int grown = (int)((float)count * 1.75f);
  return grown > 8 ? grown : 8;
}

// Key-value records match when their name strings are equal by content, so both names must be
// non-null strings.
bool ElementEquals(const spKeyValue& a, const spKeyValue& b) { return strcmp(a.name, b.name) == 0; }
// Every other element type uses ==, so pointers match by identity and numbers by value.
template <typename T>
bool ElementEquals(const T& a, const T& b) {
  return a == b;
}

}  // namespace

// Expands to one array type's functions. setSize raises capacity only when the new size exceeds
// it, to GrownCapacity(newSize); for example, capacity 4 and setSize 5 gives capacity 8, and
// capacity is never lowered. ensureCapacity grows to exactly the requested capacity with no
// headroom. contains returns -1 when found and 0 otherwise, so callers should test for non-zero.
// pop and peek need a size of at least 1.
#define SP_ARRAY_IMPLEMENT(NAME, ELEMENT)                                          \
  NAME* NAME##_create(int initialCapacity) {                                      \
    NAME* self = SP_CALLOC(NAME, 1);                                              \
    self->capacity = initialCapacity;                                             \
    self->items = SP_CALLOC(ELEMENT, initialCapacity);                            \
    return self;                                                                  \
  }                                                                               \
  void NAME##_dispose(NAME* self) {                                               \
    SP_FREE(self->items);                                                         \
    SP_FREE(self);                                                                \
  }                                                                               \
  void NAME##_clear(NAME* self) { self->size = 0; }                               \
  NAME* NAME##_setSize(NAME* self, int newSize) {                                 \
    self->size = newSize;                                                         \
    if (self->capacity < newSize) {                                               \
      self->capacity = GrownCapacity(newSize);                                    \
      self->items = SP_REALLOC(self->items, ELEMENT, self->capacity);             \
    }                                                                             \
    return self;                                                                  \
  }                                                                               \
  void NAME##_ensureCapacity(NAME* self, int newCapacity) {                       \
    if (self->capacity >= newCapacity) return;                                    \
    self->capacity = newCapacity;                                                 \
    self->items = SP_REALLOC(self->items, ELEMENT, newCapacity);                  \
  }                                                                               \
  void _##NAME##_grow(NAME* self) {                                               \
    self->capacity = GrownCapacity(self->size);                                   \
    self->items = SP_REALLOC(self->items, ELEMENT, self->capacity);               \
  }                                                                               \
  void NAME##_addAll(NAME* self, NAME* other) {                                   \
    for (int i = 0; i < other->size; i++) NAME##_add(self, other->items[i]);      \
  }                                                                               \
  void NAME##_addAllValues(NAME* self, ELEMENT* values, int offset, int count) {  \
    for (int i = offset, n = offset + count; i < n; i++) NAME##_add(self, values[i]); \
  }                                                                               \
  int NAME##_contains(NAME* self, ELEMENT value) {                                \
    for (int i = 0; i < self->size; i++)                                          \
      if (ElementEquals(self->items[i], value)) return -1;                        \
    return 0;                                                                     \
  }                                                                               \
  ELEMENT NAME##_pop(NAME* self) { return self->items[--self->size]; }            \
  ELEMENT NAME##_peek(NAME* self) { return self->items[self->size - 1]; }

// Removing index i moves the size - 1 - i later elements down one slot, keeping their order; for
// example, size 5 and index 1 moves three elements and leaves size 4. index must lie in [0, size).
#define SP_ARRAY_IMPLEMENT_REMOVE(NAME, ELEMENT)                                       \
  void NAME##_removeAt(NAME* self, int index) {                                       \
    self->size--;                                                                     \
    memmove(self->items + index, self->items + index + 1,                             \
            sizeof(ELEMENT) * (size_t)(self->size - index));                          \
  }

// Every array type that SP_ARRAY_MEMBERS names gets both function sets, while spKeyValueArray gets
// the basic set without removeAt.
SP_ARRAY_MEMBERS(SP_ARRAY_IMPLEMENT)
SP_ARRAY_MEMBERS(SP_ARRAY_IMPLEMENT_REMOVE)
SP_ARRAY_IMPLEMENT(spKeyValueArray, spKeyValue)
