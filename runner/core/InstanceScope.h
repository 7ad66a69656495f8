// The special instance targets: the negative numbers that code gives where an object index
// (0 .. 99999) or an instance id (100000 and above) may stand, in with-blocks, variable scopes and
// the instance built-ins. Values at or above 0 are never one of these.
#pragma once

enum EInstanceScope : int {
  Scope_Self = -1,
  Scope_Other = -2,
  Scope_All = -3,
  Scope_Noone = -4,
  Scope_Global = -5,
  Scope_Builtin = -6,
  Scope_Local = -7,
};
