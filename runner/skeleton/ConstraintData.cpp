/*
 * Creates and frees the three constraint data kinds through two templates that touch only the
 * shared head fields. Create zero-fills the struct and copies the name. Dispose frees the name
 * copy, the bones array and the struct. Only IK gets non-zero defaults after the shared create.
 */
#include "skeleton/ConstraintData.h"

#include "skeleton/extension.h"

namespace {

// Works for any struct with a name field whose all-zero fill is a valid starting state.
template <typename T>
T* CreateConstraintData(const char* name) {
  T* self = SP_CALLOC(T, 1);
  self->name = SP_STRDUP(name);
  return self;
}

template <typename T>
void DisposeConstraintData(T* self) {
  SP_FREE(self->name);
  // Frees the array of pointers only, not the bone data it points to.
  SP_FREE(self->bones);
  SP_FREE(self);
}

}  // namespace

spIkConstraintData* spIkConstraintData_create(const char* name) {
  spIkConstraintData* self = CreateConstraintData<spIkConstraintData>(name);
  self->bendDirection = 1;
  self->mix = 1;
  return self;
}
void spIkConstraintData_dispose(spIkConstraintData* self) { DisposeConstraintData(self); }

spTransformConstraintData* spTransformConstraintData_create(const char* name) {
  return CreateConstraintData<spTransformConstraintData>(name);
}
void spTransformConstraintData_dispose(spTransformConstraintData* self) { DisposeConstraintData(self); }

spPathConstraintData* spPathConstraintData_create(const char* name) {
  return CreateConstraintData<spPathConstraintData>(name);
}
void spPathConstraintData_dispose(spPathConstraintData* self) { DisposeConstraintData(self); }
