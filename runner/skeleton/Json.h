// The skeletal library's JSON tree parser: one node per value, children as a sibling chain.
// Names are found ignoring letter case. The parser reads at most the given length (a skeletal
// payload's JSON text is not terminated and runs straight into its atlas text); a value cut by the
// end fails there. On failure the tree is freed, null comes back, and Json_getError points at the
// character where parsing stopped (the end, for a cut value). Main thread only.
// A tree's nodes and strings live in blocks kept for its root, so a large text parses without a
// block per value: Json_dispose of the root frees the whole tree, and of a node inside a tree does
// nothing. Member names that repeat within a tree may share one copy.
#pragma once

#include <cstddef>

enum { Json_False = 0, Json_True = 1, Json_NULL = 2, Json_Number = 3, Json_String = 4, Json_Array = 5, Json_Object = 6 };

struct Json {
  Json* next;
  Json* child;
  int type;
  int size;
  const char* valueString;
  int valueInt;
  float valueFloat;
  const char* name;
};

// Parses the first value of the terminated text (null text gives null). Text after it is ignored.
Json* Json_create(const char* text);
// The same over length bytes; nothing past them is read.
Json* Json_create(const char* text, size_t length);
void Json_dispose(Json* node);
const char* Json_getError();

Json* Json_getItem(Json* object, const char* name);
Json* Json_getItemAtIndex(Json* object, int index);
const char* Json_getString(Json* object, const char* name, const char* defaultValue);
float Json_getFloat(Json* object, const char* name, float defaultValue);
int Json_getInt(Json* object, const char* name, int defaultValue);
