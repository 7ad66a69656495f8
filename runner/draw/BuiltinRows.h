// A family's registration table: rows of name, handler and argument count, added to the built-in
// table in the order they stand (the order fixes the built-ins' indices).
#pragma once

#include <cstddef>

#include "core/Function.h"

struct BuiltinRow {
  const char* name;
  TRoutine handler;
  int argc;
};

template <size_t N>
void Builtin_AddRows(const BuiltinRow (&rows)[N]) {
  for (const BuiltinRow& row : rows) Function_Add(row.name, row.handler, row.argc, true);
}
