// The built-in function table, callable ids, constants and argument readers; see Function.h.
#include "core/Function.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ScriptConversion.h"
#include "core/ValueConversion.h"
#include "core/ScriptTable.h"

// Entries 0 .. the_numb-1 are in use out of the_functions_capacity allocated; growth reallocates,
// so pointers into the table, such as g_nameIndex's keys, go stale when it moves.
RFunction* the_functions = nullptr;
int the_numb = 0;
int the_functions_capacity = 0;
RFunction* g_pFunction = nullptr;

namespace {

// Capacity steps by this many entries: 0, 500, 1000 and so on, each step one reallocation.
constexpr int kTableGrowth = 500;

// The handler bound to built-in names the runner does not register: the call bridge has set
// g_pFunction to the entry, whose name is the missing built-in's.
void F_MissingBuiltin(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/) {
  // Code_Function_Bind gives every unknown name its own entry with this handler, so the name
  // printed is the one the compiled code asked for.
  QZError("unable to call %s: built-in function not available in this runner",
          g_pFunction != nullptr ? g_pFunction->f_name : "<unknown>");
}

// Truncation as the machine conversion does it: NaN and values out of range give the minimum.
int64_t TruncToInt64(double d) {
  // The negated range test also catches NaN, whose comparisons are all false: NaN and 1e19 both
  // give INT64_MIN, while 2.9 gives 2 and -2.9 gives -2.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
int32_t TruncToInt32(double d) {
  // The open lower bound admits -2147483648.9, which truncates to INT32_MIN; -2147483649.0 itself
  // is out of range.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

const char* RunningFunctionName() { return g_pFunction != nullptr ? g_pFunction->f_name : "<unknown>"; }

// Reports a refused argument: "<built-in> argument <n> incorrect type (<kind>) expecting a <what>".
[[gnu::cold]] void ReportArgument(int index, const RValue* v, const char* expecting) {
  // The message counts arguments from 1: index 0 is reported as argument 1.
  QZError("%s argument %d incorrect type (%s) expecting a %s", RunningFunctionName(), index + 1, KindName(v),
          expecting);
}

// A string whose first byte is an ASCII digit, or an object, read through ToNumber into out.
// False when the value is neither, or the conversion failed (already reported) or is unwinding.
bool ReadNumberThroughToNumber(const RValue* v, RValue* out, bool wantInt64) {
  uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_STRING) {
    const char* text = RValue_GetText(v);
    // Only a leading digit qualifies, so "12" converts while "-5", " 5" and "" are refused without
    // calling ToNumber.
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
  } else if (kind != VALUE_OBJECT) {
    return false;
  }
  // out is made undefined first, so FREE_RValue after a failed conversion has no stale contents to
  // release.
  RValue_SetUndefined(out);
  if (F_JS_ToNumber(*out, *v, wantInt64) != 0) {
    FREE_RValue(out);
    return false;
  }
  uint32_t k = RValue_Kind(out);
  // A conversion that succeeds with a non-numeric kind is also refused, so the caller reports the
  // argument.
  return k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32 || k == VALUE_BOOL;
}

// The numeric kinds' value as an int64 (real and bool truncated), for the integer readers.
bool NumericInt64(const RValue* v, int64_t* out) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    // A bool keeps its value in val, so it is read like a real: true gives 1.
    case VALUE_BOOL: *out = TruncToInt64(v->val); return true;
    case VALUE_INT32: *out = v->v32; return true;
    case VALUE_INT64: *out = v->v64; return true;
    default: return false;
  }
}

bool NumericDouble(const RValue* v, double* out) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: *out = v->val; return true;
    case VALUE_INT32: *out = static_cast<double>(v->v32); return true;
    case VALUE_INT64: *out = static_cast<double>(v->v64); return true;
    default: return false;
  }
}

}  // namespace

// ---- Registration and lookup -------------------------------------------------------------

void Function_Add(const char* name, TRoutine handler, int argc, bool /*flag*/) {
  if (the_numb >= the_functions_capacity) {
    int capacity = the_functions_capacity + kTableGrowth;
    the_functions = static_cast<RFunction*>(MemoryManager::ReAlloc(
        the_functions, static_cast<size_t>(capacity) * sizeof(RFunction), __FILE__, __LINE__, false));
    the_functions_capacity = capacity;
  }
  RFunction& entry = the_functions[the_numb++];
  // The name field is zeroed before the bounded copy, so a 70-character name keeps its first 63
  // characters and a terminator, and a null name leaves an empty one.
  std::memset(entry.f_name, 0, sizeof entry.f_name);
  if (name != nullptr) std::strncpy(entry.f_name, name, sizeof entry.f_name - 1);
  entry.f_routine = handler;
  entry.f_argnumb = argc;
  entry.f_index = -1;
}

void Function_Replace(const char* name, TRoutine handler) {
  if (name == nullptr) return;
  // Linear scan; only the first match changes, so a duplicate registered later keeps its handler.
  for (int i = 0; i < the_numb; ++i) {
    if (std::strcmp(the_functions[i].f_name, name) == 0) {
      the_functions[i].f_routine = handler;
      return;
    }
  }
}

namespace {
int NotFound(const char*) { return -1; }
int UnknownArguments(int) { return -100; }
void NoCall(CInstance*, CInstance*, int, int, RValue*, RValue*) {}
void NoConstants() {}
}  // namespace

// constinit fixes these defaults at constant initialisation, before any start-up code can call
// through them.
constinit SFunctionSources g_FunctionSources = {NotFound, UnknownArguments, NoCall, NoConstants, NotFound};

namespace {

// The built-in table's names to the first index holding each, for Code_Function_Find: a data file
// looks up hundreds of names in a table of thousands. The table only grows between finalisations,
// so the index takes in the entries added since the last lookup; it starts again when the table
// was moved (grown) or emptied.
struct NameIndex {
  // Keys are views into the entries' f_name arrays, so they are only valid while table still
  // equals the_functions.
  std::unordered_map<std::string_view, int> first;
  const RFunction* table = nullptr;
  // How many leading entries of the table are already in first.
  int covered = 0;
} g_nameIndex;

int FindBuiltin(const char* name) {
  NameIndex& index = g_nameIndex;
  // A moved table or a count below what is covered makes the stored keys unusable, so the index
  // restarts from entry 0.
  if (index.table != the_functions || index.covered > the_numb) {
    index.first.clear();
    index.table = the_functions;
    index.covered = 0;
  }
  for (; index.covered < the_numb; ++index.covered)
    index.first.emplace(the_functions[index.covered].f_name, index.covered);
  const auto at = index.first.find(name);
  return at == index.first.end() ? -1 : at->second;
}

}  // namespace

bool Code_Function_Find(const char* name, int* id) {
  *id = -1;
  if (name == nullptr || *name == '\0') return false;
  // Scripts are tried before extensions and extensions before built-ins, so a script named like a
  // built-in hides it: Script_Find's 3 gives 100003.
  int script = Script_Find(name);
  if (script >= 0) {
    *id = script + CALLABLE_SCRIPT_BASE;
    return true;
  }
  int extension = g_FunctionSources.ExtensionFind(name);
  if (extension >= 0) {
    *id = extension + CALLABLE_EXTENSION_BASE;
    return true;
  }
  const int builtin = FindBuiltin(name);
  if (builtin < 0) return false;
  *id = builtin;
  return true;
}

void Code_Function_GET_the_function(int index, const char** name, void** handler, int* argc) {
  // An invalid index leaves all three outputs as the caller set them.
  if (!Function_IsValidIndex(index)) return;
  const RFunction& entry = the_functions[index];
  *name = entry.f_name;
  *handler = reinterpret_cast<void*>(entry.f_routine);
  *argc = entry.f_argnumb;
}

int Function_GetArguments(int id) {
  // id > 499999 goes to the extension source with 500000 subtracted (500007 asks for extension 7);
  // 100000 .. 499999 are scripts, and negative ids or ids past the_numb give -100.
  if (id > CALLABLE_EXTENSION_BASE - 1) return g_FunctionSources.ExtensionArguments(id - CALLABLE_EXTENSION_BASE);
  if (id >= CALLABLE_SCRIPT_BASE) return -1;
  if (!Function_IsValidIndex(id)) return -100;
  return the_functions[id].f_argnumb;
}

void FINALIZE_Code_Function() {
  // The index is reset before the table is freed, so no key view outlives the memory it points
  // into.
  g_nameIndex = NameIndex{};
  MemoryManager::Free(the_functions);
  the_functions = nullptr;
  the_numb = 0;
  the_functions_capacity = 0;
}

int Code_Function_Bind(const char* name) {
  int id = -1;
  if (Code_Function_Find(name, &id)) return id;
  if (name == nullptr || *name == '\0') return -1;
  // The placeholder's argument count -1 accepts any number of arguments; a second Bind of the same
  // name finds this entry through FindBuiltin instead of adding another.
  Function_Add(name, F_MissingBuiltin, -1, false);
  return the_numb - 1;
}

// ---- Constants ----------------------------------------------------------------------------

bool Code_Constant_Find(const char* name, RValue* out) {
  // out is a valid real before the lookup, so a false result leaves -1 in it rather than the
  // caller's old content.
  out->kind = VALUE_REAL;
  out->flags = 0;
  out->val = -1.0;
  int index = g_FunctionSources.AssetIndex(name);
  if (index < 0) return false;
  out->val = static_cast<double>(index);
  return true;
}

void INITIALIZE_Code_Constant() { g_FunctionSources.RegisterExtensionConstants(); }
bool Code_Constant_Prepare() { return true; }
void FINALIZE_Code_Constant() {}

bool CheckConstName(const char* text) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // A null or empty text fails here: "_a1" passes, "1a" and "" do not.
  if (text == nullptr || !isLetter(text[0])) return false;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (!isLetter(*p) && !(*p >= '0' && *p <= '9')) return false;
  }
  return true;
}

void Trim(const char*& dest, const char* text) {
  QZFree(dest);
  dest = nullptr;
  if (text == nullptr) text = "";
  // Reading through unsigned bytes makes the <= 32 tests skip control characters and spaces but
  // keep UTF-8 bytes (0x80 and above); "  ab\n" becomes "ab" and an all-blank text becomes "".
  const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
  while (*start != 0 && *start <= 32) ++start;
  const unsigned char* end = start + std::strlen(reinterpret_cast<const char*>(start));
  while (end > start && end[-1] <= 32) --end;
  size_t length = static_cast<size_t>(end - start);
  // The copy comes from QZAlloc so that the next Trim, or the caller, releases it with QZFree.
  char* copy = static_cast<char*>(QZAlloc(static_cast<int>(length + 1)));
  std::memcpy(copy, start, length);
  copy[length] = '\0';
  dest = copy;
}

// ---- Argument readers ---------------------------------------------------------------------

bool QZGetBool(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (RValue_Kind(v)) {
    // Reals need more than 0.5, so 0.5 is false and 0.6 true; integers must be positive, so -1 is
    // false, while a bool is true for any non-zero value.
    case VALUE_REAL: return v->val > 0.5;
    case VALUE_BOOL: return v->val != 0.0;
    case VALUE_PTR:
    case VALUE_OBJECT: return v->ptr != nullptr;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    default: ReportArgument(index, v, "Boolean (QZGB)"); return false;
  }
}

int32_t QZGetInt32(RValue* args, int index) {
  const RValue* v = &args[index];
  int64_t n;
  // The int64 is narrowed through uint64, keeping the low 32 bits: 3000000000.0 reads as
  // -1294967296 and 4294967297 as 1.
  if (NumericInt64(v, &n)) return static_cast<int32_t>(static_cast<uint64_t>(n));
  RValue number;
  if (ReadNumberThroughToNumber(v, &number, false) && NumericInt64(&number, &n))
    return static_cast<int32_t>(static_cast<uint64_t>(n));
  ReportArgument(index, v, "Number (QZGI32)");
  return 0;
}

uint32_t QZGetUint32(RValue* args, int index) {
  const RValue* v = &args[index];
  RValue number;
  uint32_t kind = RValue_Kind(v);
  // Non-numeric kinds are converted first and v is then pointed at the result, so one path below
  // handles both.
  if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_INT32 && kind != VALUE_INT64) {
    if (!ReadNumberThroughToNumber(v, &number, false)) {
      ReportArgument(index, v, "Number (QZGU32)");
      return 0;
    }
    v = &number;
    kind = RValue_Kind(v);
  }
  if (kind == VALUE_REAL || kind == VALUE_BOOL) {
    // A negative value goes through int32 (so -1 reads as 0xFFFFFFFF); a non-negative one keeps
    // the low 32 bits of its 64-bit truncation.
    if (v->val < 0.0) return static_cast<uint32_t>(TruncToInt32(v->val));
    return static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(v->val)));
  }
  if (kind == VALUE_INT32) return static_cast<uint32_t>(v->v32);
  return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
}

int64_t QZGetInt64(RValue* args, int index) {
  const RValue* v = &args[index];
  int64_t n;
  if (NumericInt64(v, &n)) return n;
  RValue number;
  if (ReadNumberThroughToNumber(v, &number, true) && NumericInt64(&number, &n)) return n;
  ReportArgument(index, v, "Number");
  return 0;
}

double QZGetReal(RValue* args, int index) {
  const RValue* v = &args[index];
  double d;
  if (NumericDouble(v, &d)) return d;
  RValue number;
  if (ReadNumberThroughToNumber(v, &number, false) && NumericDouble(&number, &d)) return d;
  ReportArgument(index, v, "Number (QZGR)");
  return 0.0;
}

float QZGetFloat(RValue* args, int index) {
  const RValue* v = &args[index];
  double d;
  if (NumericDouble(v, &d)) return static_cast<float>(d);
  RValue number;
  if (ReadNumberThroughToNumber(v, &number, false) && NumericDouble(&number, &d)) return static_cast<float>(d);
  ReportArgument(index, v, "Number (QZGF)");
  return 0.0f;
}

void* QZGetPtr(RValue* args, int index) {
  const RValue* v = &args[index];
  if (RValue_Kind(v) == VALUE_PTR) return v->ptr;
  ReportArgument(index, v, "Pointer");
  return nullptr;
}

intptr_t QZGetPtrOrInt(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (RValue_Kind(v)) {
    // A real is truncated toward zero and a pointer is read through its 64-bit member; a bool is
    // not accepted here and yields -1 after the report.
    case VALUE_REAL: return static_cast<intptr_t>(TruncToInt64(v->val));
    case VALUE_PTR:
    case VALUE_INT64: return static_cast<intptr_t>(v->v64);
    case VALUE_INT32: return static_cast<intptr_t>(v->v32);
    default: ReportArgument(index, v, "Number or Pointer"); return -1;
  }
}

const char* QZGetString(RValue* args, int index) {
  const RValue* v = &args[index];
  switch (RValue_Kind(v)) {
    case VALUE_STRING: {
      const char* text = RValue_GetText(v);
      // A string value without text reads as the empty string instead of null.
      return text != nullptr ? text : "";
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_OBJECT: {
      // The temporary is freed also when rendering a struct's toString raises an error.
      struct Buffer {
        char* p;
        ~Buffer() { MemoryManager::Free(p); }
      } buf{static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true))};
      int capacity = 16;
      char* pos = buf.p;
      // STRING_RValue appends at pos and may reallocate buf.p and capacity, so the length is taken
      // from pos after the call; the text is then copied into the nursery so that buf can be
      // freed.
      STRING_RValue(&pos, &buf.p, &capacity, v);
      int length = static_cast<int>(pos - buf.p);
      char* copy = static_cast<char*>(NurseryAlloc(length + 1));
      std::memcpy(copy, buf.p, static_cast<size_t>(length));
      copy[length] = '\0';
      return copy;
    }
    default: ReportArgument(index, v, "String (QZGS)"); return "";
  }
}
