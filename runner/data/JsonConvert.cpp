// Script data <-> JSON trees: json_encode / json_decode over ds containers and json_stringify /
// json_parse over values; see JsonConvert.h.
#include "data/JsonConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/Array.h"
#include "core/DataEntries.h"
#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Json.h"
#include "data/JsonInternal.h"
#include "data/JsonObjectEncode.h"

namespace {

// Both markers are five characters long, which DecodeString relies on when it compares the first
// and last five bytes of a string.
const char kI64Prefix[] = "@i64@";
const char kI64Suffix[] = "$i64$";

// Keeps the value-text conversion from starting a new walk (and so emptying the shared visited
// set) when it is used for a key inside an encoding that has entries on the set.
struct VisitedWalk {
  // Only the outermost walk (depth count 0) empties the visited set; a nested walk only raises the
  // count, so entries put there by an enclosing encoding survive it.
  VisitedWalk() {
    if (g_stringCountStackPointer == 0) g_stringVisitedCurrent = 0;
    ++g_stringCountStackPointer;
  }
  ~VisitedWalk() { --g_stringCountStackPointer; }
};

// One encoding, however deeply EncodeValue and EncodeDSMap call each other: the outermost call
// takes DsMutex, starts the visited walk and builds the whole tree in one block store.
thread_local int t_encodeDepth = 0;
// Arena of the encoding in progress on this thread. When it is null (outside an encoding, or if
// json_arena_new failed), json_mem_alloc falls through to the memory manager, so nodes are still
// made one block each.
thread_local json_arena* t_encodeArena = nullptr;

class EncodeScope {
 public:
  EncodeScope() {
    // The post-increment test means only the call that finds the depth at 0 takes the lock, starts
    // the walk and creates the arena; every nested EncodeValue or EncodeDSMap call shares all
    // three.
    if (t_encodeDepth++ == 0) {
      m_lock.emplace();
      m_walk.emplace();
      t_encodeArena = json_arena_new();
    }
  }
  ~EncodeScope() {
    // Releasing drops the hold json_arena_new took (live starts at 1). Each node still allocated
    // keeps its own count, so the arena lives until json_object_put frees the last node of the
    // returned tree; an encoding that made no node frees it here.
    if (--t_encodeDepth == 0) {
      // The tree holds the arena from here on.
      json_arena_release(t_encodeArena);
      t_encodeArena = nullptr;
    }
  }
  EncodeScope(const EncodeScope&) = delete;
  EncodeScope& operator=(const EncodeScope&) = delete;

 private:
  // Declared before m_walk, so it is destroyed after it: the walk's depth count is lowered while
  // DsMutex is still held.
  std::optional<DS_AutoMutex> m_lock;
  std::optional<VisitedWalk> m_walk;
};

// Every encoder node goes into this thread's arena, so putting the finished root hands all its
// blocks back to that arena together.
json_object* NewNode(json_type type) { return json_object_alloc_in(t_encodeArena, type, 0); }

json_object* NewDouble(double d) {
  json_object* o = NewNode(json_type_double);
  if (o != nullptr) o->o.c_double = d;
  return o;
}

json_object* NewInt(int32_t i) {
  json_object* o = NewNode(json_type_int);
  if (o != nullptr) o->o.c_int = i;
  return o;
}

json_object* NewString(const char* text) {
  // The length comes from strlen, so the text stops at its first 0 byte.
  return json_object_new_string_exact(t_encodeArena, text, static_cast<int>(strlen(text)));
}

// Enters p on the visited set for a scope; false (nothing entered) when it is there already or
// the path is too deep to go further.
class VisitGuard {
 public:
  explicit VisitGuard(void* p) : m_p(p), m_at(-1) {
    // m_at stays -1 when p is already on the set (a cycle) or the nesting is too deep. The
    // destructor then removes nothing, so only the guard that added an entry takes it off.
    if (!STRING_HasBeenVisited(p) && !STRING_NestingTooDeep()) m_at = STRING_AddVisited(p);
  }
  ~VisitGuard() {
    if (m_at >= 0) STRING_RemoveVisited(m_p, m_at);
  }
  bool Entered() const { return m_at >= 0; }
  VisitGuard(const VisitGuard&) = delete;
  VisitGuard& operator=(const VisitGuard&) = delete;

 private:
  void* m_p;
  int m_at;
};

json_object* EncodeInt64(int64_t v) {
  // Tried in order: 5 becomes an int node; 2^40 (outside int32 but exact in a double) becomes a
  // double node; 2^53+1, which the double rounds to 2^53, fails the round trip and becomes
  // "@i64@20000000000001$i64$", the two's-complement bits in hex.
  if (v >= -2147483647 && v <= 2147483646) return NewInt(static_cast<int32_t>(v));
  double d = static_cast<double>(v);
  // These bounds keep the cast back to int64 defined, because a double at or above 2^63 is out of
  // its range.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v) return NewDouble(d);
  char text[64];
  snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
  return NewString(text);
}

json_object* EncodeList(CDS_List* list) {
  VisitGuard visit(list);
  // A list met again inside itself yields null, and json_object_array_add stores that as a null
  // element of the enclosing array.
  if (!visit.Entered()) return nullptr;
  json_object* arr = NewNode(json_type_array);
  // Each element goes through EncodeValue, which re-enters EncodeScope but only deepens the count,
  // so nested values share this arena and lock.
  for (int i = 0; i < list->m_Count; i++) json_object_array_add(arr, EncodeValue(&list->m_pItems[i]));
  return arr;
}

json_object* EncodeArray(RefDynamicArrayOfRValue* a) {
  // A null array reference is checked before the guard, so nothing is entered on the visited set
  // for it.
  if (a == nullptr) return nullptr;
  VisitGuard visit(a);
  if (!visit.Entered()) return nullptr;
  json_object* arr = NewNode(json_type_array);
  for (int i = 0; i < a->m_length; i++) json_object_array_add(arr, EncodeValue(&a->m_pArray[i]));
  return arr;
}

// A decoded string: an int64 for the "@i64@<hex>$i64$" form, else the text.
void DecodeString(RValue* out, json_object* node) {
  const char* s = node->o.c_string.str;
  int n = node->o.c_string.len;
  // n > 10 demands at least one character between prefix and suffix. For example "@i64@ff$i64$" (n
  // 12) gives strtoull("ff$i64$"), which stops at '$' and yields 255. The unsigned parse and cast
  // bring negative values back from their hex bits.
  if (n > 10 && memcmp(s, kI64Prefix, 5) == 0 && memcmp(s + n - 5, kI64Suffix, 5) == 0) {
    out->v64 = static_cast<int64_t>(strtoull(s + 5, nullptr, 16));
    out->flags = 0;
    out->kind = VALUE_INT64;
    return;
  }
  // Any other string stays text, including "@i64@$i64$" (n 10).
  QZCreateString(out, s);
}

int DecodeList(json_object* node);

// A member of a decoded container (inList: a list element, where JSON null is undefined).
void DecodeMember(RValue* out, json_object* node, bool inList) {
  // Starting undefined means a missing or null list element stays undefined, while a null map
  // value becomes a null pointer.
  DS_SetUndefined(out);
  if (node == nullptr || node->o_type == json_type_null) {
    if (!inList) {
      out->ptr = nullptr;
      out->kind = VALUE_PTR;
    }
    return;
  }
  switch (node->o_type) {
    case json_type_object:
      // A nested object becomes a new map through json_parse. Its handle is stored as a real and
      // marked, so EncodeValue follows it as a map again.
      DS_SetReal(out, json_parse(node));
      out->kind = DS_MARK_MAP;
      break;
    case json_type_array:
      DS_SetReal(out, DecodeList(node));
      out->kind = DS_MARK_LIST;
      break;
    case json_type_boolean:
    // Booleans and ints are stored as reals too (true gives 1.0), so a decoded map keeps no JSON
    // booleans.
    case json_type_int:
    case json_type_double:
      DS_SetReal(out, json_object_get_double(node));
      break;
    case json_type_string:
      DecodeString(out, node);
      break;
    default:
      break;
  }
}

void FillMap(CDS_Map* map, json_object* node) {
  const lh_table* t = &node->o.c_object;
  RValue key;
  RValue value;
  DS_SetUndefined(&key);
  // Members are visited in table order, which is the order they were added, so nested containers
  // receive their handles in that order.
  for (int i = 0; i < t->count; i++) {
    QZCreateString(&key, t->entries[i].k);
    DecodeMember(&value, t->entries[i].v, false);
    map->Add(&key, &value);
    FREE_RValue(&value);
  }
  FREE_RValue(&key);
}

int DecodeList(json_object* node) {
  CDS_List* list = new CDS_List();
  const array_list* a = &node->o.c_array;
  RValue value;
  for (int i = 0; i < a->length; i++) {
    DecodeMember(&value, a->array[i], true);
    list->Add(&value);
    FREE_RValue(&value);
  }
  // The list is filled before it looks for a slot, so the containers nested in it take their
  // handles first. With no free slot the list is deleted and -1 returned.
  int h = FindFreeDsListIndex();
  if (h < 0) {
    delete list;
    return -1;
  }
  thelists[h] = list;
  return h;
}

// The JSON text json_decode parses, from the argument's text (after a byte-order mark).
std::string WrapForDecode(const char* text) {
  // The trimmed first and last characters choose the wrapping, but the untrimmed text is copied.
  // For example " [1,2] " gives { "default" :  [1,2]  }, an object text passes as is, and hello
  // gives { "default" : "hello" }.
  size_t n = strlen(text);
  // Whitespace is a space or the control characters tab through carriage return (9 to 13).
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t first = 0;
  while (first < n && space(text[first])) first++;
  size_t last = n;
  while (last > first && space(text[last - 1])) last--;
  // An empty or all-space text gives 0 for both ends, so it takes the quoted branch.
  char a = first < n ? text[first] : 0;
  char z = last > first ? text[last - 1] : 0;
  std::string out;
  if (a == '[' && z == ']') {
    out.reserve(n + 20);
    out.append("{ \"default\" : ").append(text, n).append(" }");
  } else if (a == '{' && z == '}') {
    out.assign(text, n);
  } else {
    out.reserve(n + 20);
    out.append("{ \"default\" : \"").append(text, n).append("\" }");
  }
  return out;
}

}  // namespace

json_object* EncodeValue(RValue* value) {
  EncodeScope scope;
  uint32_t word = value->kind;
  // Marked values are containers named by number. The mark bits are cleared on a copy so
  // INT32_RValue reads the plain handle, and a handle with no live map or list encodes as null.
  if (word & DS_MARK_MAP) {
    RValue plain = *value;
    plain.kind &= MASK_KIND_RVALUE;
    CDS_Map* map = DS_GetMap(INT32_RValue(&plain));
    return map == nullptr ? nullptr : EncodeDSMap(map);
  }
  if (word & DS_MARK_LIST) {
    RValue plain = *value;
    plain.kind &= MASK_KIND_RVALUE;
    CDS_List* list = DS_GetList(INT32_RValue(&plain));
    return list == nullptr ? nullptr : EncodeList(list);
  }
  // The switch compares the whole kind word, so a kind carrying any other bit falls to default and
  // encodes as null.
  switch (word) {
    case VALUE_REAL:
      return NewDouble(value->val);
    case VALUE_STRING: {
      const char* text = RValue_GetText(value);
      return NewString(text != nullptr ? text : "");
    }
    case VALUE_ARRAY:
      return EncodeArray(value->pRefArray);
    case VALUE_PTR: {
      if (value->ptr == nullptr) return nullptr;
      char text[32];
      // A non-null pointer is written as its %p text, so it reads back as a string, not as a
      // pointer.
      snprintf(text, sizeof text, "%p", value->ptr);
      return NewString(text);
    }
    case VALUE_OBJECT: {
      if (value->pObj == nullptr) return nullptr;
      // The struct goes on the visited set before EncodeObject, so a struct reached again inside
      // itself becomes null.
      VisitGuard visit(value->pObj);
      if (!visit.Entered()) return nullptr;
      return EncodeObject(value->pObj);
    }
    case VALUE_INT32:
      return NewInt(value->v32);
    case VALUE_INT64:
      return EncodeInt64(value->v64);
    case VALUE_BOOL: {
      json_object* o = NewNode(json_type_boolean);
      if (o != nullptr) o->o.c_boolean = value->val != 0;
      return o;
    }
    default:
      return nullptr;
  }
}

json_object* EncodeDSMap(CDS_Map* map) {
  EncodeScope scope;
  VisitGuard visit(map);
  if (!visit.Entered()) return nullptr;
  json_object* obj = NewNode(json_type_object);
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    // A key with direct text is added as it is. Any other key is converted by STRING_RValue into a
    // buffer that is freed right after, because json_object_object_add copies the key.
    const char* text = RValue_GetText(&e->m_key);
    // The value is encoded even when the key needs the fallback; a null result is still added as
    // the member's value.
    json_object* v = EncodeValue(&e->m_value);
    if (text != nullptr) {
      json_object_object_add(obj, text, v);
      continue;
    }
    int capacity = 0;
    char* buf = nullptr;
    char* pos = nullptr;
    STRING_RValue(&pos, &buf, &capacity, &e->m_key);
    json_object_object_add(obj, buf != nullptr ? buf : "", v);
    MemoryManager::Free(buf);
  }
  return obj;
}

int json_parse(json_object* node) {
  DS_AutoMutex lock;
  CDS_Map* map = new CDS_Map();
  // A null node or one that is not an object still gives a new, empty map. The contents are filled
  // before a slot is sought, so nested containers take their handles first.
  if (node != nullptr && node->o_type == json_type_object) FillMap(map, node);
  int h = FindFreeDsMapIndex();
  if (h < 0) {
    delete map;
    return -1;
  }
  themaps[h] = map;
  return h;
}

void json_parse_ext(RValue* out, json_object* node) {
  // out is released first, so a caller can reuse one RValue for each member, as the object case
  // below does with v.
  FREE_RValue(out);
  if (node == nullptr || node->o_type == json_type_null) {
    out->ptr = nullptr;
    out->kind = VALUE_PTR;
    return;
  }
  switch (node->o_type) {
    case json_type_boolean:
    case json_type_int:
    case json_type_double:
      DS_SetReal(out, json_object_get_double(node));
      return;
    case json_type_string:
      DecodeString(out, node);
      return;
    case json_type_array: {
      const array_list* a = &node->o.c_array;
      RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
      if (a->length > 0) array->Resize(a->length);
      out->pRefArray = array;
      out->kind = VALUE_ARRAY;
      // The array is made a potential root and held by a GC scope before its elements, which may
      // allocate structs and arrays, are built.
      DeterminePotentialRoot(GetContextStackTop(), array);
      GCContextScope holder(array);
      // Elements are filled from last to first, and each recursive call releases its slot before
      // writing it.
      for (int i = a->length - 1; i >= 0; i--) json_parse_ext(&array->m_pArray[i], a->array[i]);
      return;
    }
    case json_type_object: {
      // The struct is built as a generic one named ___struct___. Members are added in table order,
      // and each recursive call releases v before filling it, so v needs freeing only once at the
      // end.
      QZObjectBase* obj = QZObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
      out->pObj = obj;
      out->kind = VALUE_OBJECT;
      JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
      obj->SetClassName("___struct___");
      DeterminePotentialRoot(GetContextStackTop(), obj);
      const lh_table* t = &node->o.c_object;
      RValue v;
      DS_SetUndefined(&v);
      for (int i = 0; i < t->count; i++) {
        json_parse_ext(&v, t->entries[i].v);
        obj->Add(t->entries[i].k, v, 0);
      }
      FREE_RValue(&v);
      return;
    }
    default:
      return;
  }
}

void DSMapToJSON(int handle, char** text) {
  DS_AutoMutex lock;
  CDS_Map* map = DS_GetMap(handle);
  // A missing map leaves *text untouched. The printed text is copied with qz_strdup before the
  // tree, and any print buffer it owns, is freed.
  if (map == nullptr) return;
  json_object* tree = EncodeDSMap(map);
  const char* printed = json_object_to_json_string(tree);
  MemoryManager::Free(*text);
  *text = qz_strdup(printed);
  json_object_put(tree);
}

int JSONToDSMap(const char* text, int handle) {
  DS_AutoMutex lock;
  json_object* root = json_tokener_parse(text);
  // A failed parse returns -1 before the tree is put. A root that parses but is not an object also
  // gives -1, and no map is made.
  if (json_parse_failed(root)) return -1;
  int result = -1;
  if (root != nullptr && root->o_type == json_type_object) {
    if (handle < 0) {
      result = json_parse(root);
    } else if (CDS_Map* map = DS_GetMap(handle)) {
      FillMap(map, root);
    }
  }
  json_object_put(root);
  return result;
}

// ---- Built-ins ---------------------------------------------------------------------------

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The result is set before the handle is checked, so an unknown handle returns this value.
  QZCreateString(&result, static_cast<const char*>(nullptr));
  int h = QZGetInt32(args, 0);
  DS_AutoMutex lock;
  CDS_Map* map = DS_GetMap(h);
  if (map == nullptr) return;
  json_object* tree = EncodeDSMap(map);
  QZCreateString(&result, json_object_to_json_string(tree));
  json_object_put(tree);
}

namespace {

// json_decode of arg, keeping values down to level keep (0: every level the reader takes; a deeper
// value fails the read).
void DecodeToMap(RValue& result, RValue* arg, int keep) {
  FREE_RValue(&result);
  // The result stays -1 until a parse succeeds.
  DS_SetReal(&result, -1.0);
  std::string text;
  if (RValue_Kind(arg) == VALUE_STRING) {
    const char* s = RValue_GetText(arg);
    if (s == nullptr) return;
    // This skips a UTF-8 byte-order mark. The tests stop at the first byte that differs, so a text
    // shorter than three bytes is not read past its 0 terminator.
    if (static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
        static_cast<unsigned char>(s[2]) == 0xBF)
      s += 3;
    text = WrapForDecode(s);
  } else {
    char buf[400];
    // A non-string argument becomes its number with two decimals inside a quoted default, e.g. 3
    // gives { "default" : "3.00" }, so the new map's default key holds the string "3.00".
    snprintf(buf, sizeof buf, "{ \"default\" : \"%.2f\" }", QZGetReal(arg, 0));
    text = buf;
  }
  json_object* root = json_tokener_parse_keeping(text.c_str(), keep);
  // A text that fails is tried once more, wrapped whole as a quoted default. For example {bad}
  // fails and is retried as { "default" : "{bad}" }. If that also fails, the result stays -1.
  if (json_parse_failed(root)) {
    std::string again = "{ \"default\" : \"";
    again.append(text).append("\" }");
    root = json_tokener_parse_keeping(again.c_str(), keep);
    if (json_parse_failed(root)) return;
  }
  DS_SetReal(&result, json_parse(root));
  json_object_put(root);
}

void DecodeKeeping(RValue& result, const RValue& text, int keepDepth) {
  // keepDepth is clamped to 1..JSON_TOKENER_MAX_DEPTH. For example 0 becomes 1, so only
  // F_JsonDecode passes DecodeToMap's 0.
  const int keep = keepDepth < 1 ? 1 : keepDepth > JSON_TOKENER_MAX_DEPTH ? JSON_TOKENER_MAX_DEPTH : keepDepth;
  // The argument is only read (QZGetReal converts a number without changing it).
  DecodeToMap(result, const_cast<RValue*>(&text), keep);
}

// This stores DecodeKeeping in the shared entry table when this unit's statics are initialised;
// the comma expression assigns the function and then yields true.
[[maybe_unused]] const bool g_jsonDecodeKeepingSet = (g_QZDataEntries.jsonDecodeKeeping = DecodeKeeping, true);

}  // namespace

// Takes one argument whatever the count given: byte code passes its call's own count, and a
// game's extra arguments are not looked at.
void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args) { DecodeToMap(result, args, 0); }

void F_JsonEncodeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // With no argument only an error is raised, and the result keeps its old value.
  if (argc < 1) {
    QZError("json_stringify expects a parameter");
    return;
  }
  json_object* tree = EncodeValue(&args[0]);
  QZCreateString(&result, json_object_to_json_string(tree));
  json_object_put(tree);
}

void F_JsonDecodeExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A non-string argument leaves the result as it was. A failed or empty parse comes after
  // FREE_RValue, so the error leaves the result released.
  if (RValue_Kind(&args[0]) != VALUE_STRING) {
    QZError("json_parse : expects a string argument");
    return;
  }
  FREE_RValue(&result);
  const char* text = RValue_GetText(&args[0]);
  if (text == nullptr) return;
  json_object* root = json_tokener_parse(text);
  if (json_parse_failed(root) || root == nullptr) {
    QZError("JSON parse error");
    return;
  }
  json_parse_ext(&result, root);
  json_object_put(root);
}
