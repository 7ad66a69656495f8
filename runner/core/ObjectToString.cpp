// The "toString" handlers of script objects; see ObjectToString.h.
#include "core/ObjectToString.h"

#include <cstring>
#include <string>

#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"

namespace {

// Scans the first g_stringVisitedCurrent entries of g_stringVisitedList and returns true when p is
// among them.
bool OnVisitedList(const void* p) {
  for (int i = 0; i < g_stringVisitedCurrent; ++i) {
    if (g_stringVisitedList[i] == p) return true;
  }
  return false;
}

// Appends a value's text (STRING_RValue) to text.
void AppendValue(std::string& text, const RValue* v) {
  // STRING_RValue writes into buf, growing it through capacity, and leaves pos just past the last
  // character, so pos - buf is the length. The guard frees buf on every exit, a thrown script
  // exception included.
  int capacity = 0;
  char* buf = nullptr;
  char* pos = nullptr;
  struct Free {
    char** p;
    ~Free() { QZFree(*p); }
  } release{&buf};
  STRING_RValue(&pos, &buf, &capacity, v);
  if (buf != nullptr) text.append(buf, static_cast<size_t>(pos - buf));
}

}  // namespace

// Unset cells are skipped, and the separator goes only between printed entries. A name that cannot
// be found prints as " : value". Example: a = 1, an unset cell and b undefined give "{ a : 1, b :
// undefined }". A null self gives "{  }".
void F_KQL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* /*other*/, int /*argc*/,
                                     RValue* /*args*/) {
  QZObjectBase* obj = reinterpret_cast<QZObjectBase*>(self);
  std::string text = "{ ";
  if (obj != nullptr) {
    bool first = true;
    obj->ForEachVar([&](int id, RValue* v) {
      if (RValue_Kind(v) == VALUE_UNSET) return;
      if (!first) text += ", ";
      first = false;
      const char* name = Code_Variable_Find_Name(nullptr, -1, id);
      if (name != nullptr && std::strcmp(name, "<unknown variable>") != 0) text += name;
      text += " : ";
      // An object already on the visited list prints a warning instead of its text, which stops a
      // cycle from recursing.
      if (RValue_Kind(v) == VALUE_UNDEFINED) {
        text += "undefined";
      } else if (RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && OnVisitedList(v->pObj)) {
        text += "\"Warning: recursive struct found\"";
      } else {
        AppendValue(text, v);
      }
    });
  }
  text += " }";
  QZCreateString(&result, text.c_str());
}

// A "name" whose text is "foo" gives "function foo". No slot, no value, or empty text gives plain
// "function".
void F_KQL_Method_toString(RValue& result, CInstance* self, CInstance* /*other*/, int /*argc*/, RValue* /*args*/) {
  QZObjectBase* obj = reinterpret_cast<QZObjectBase*>(self);
  // A function object's name is its "name" property when it has one.
  const RValue* name = nullptr;
  if (obj != nullptr) {
    int id = Code_Variable_Find_Slot_From_Name(obj, "name");
    if (id >= 0) name = obj->InternalReadQZVar(id);
  }
  const char* text = name != nullptr ? RValue_GetText(name) : nullptr;
  if (text != nullptr && *text != '\0') {
    std::string s = "function ";
    s += text;
    QZCreateString(&result, s.c_str());
  } else {
    QZCreateString(&result, "function");
  }
}
