// Helpers shared by the script properties of sequence and curve objects: the index rule of
// scalar properties, reading an array-valued property whole or by element, and taking a whole
// array of objects of one kind in assignment. Errors go through QZError. Main thread only.
#pragma once

struct RValue;
class QZObjectBase;

// The messages of an array property's assignment.
struct SeqArrayTexts {
  const char* elementWrite;  // an element index was given
  const char* invalidArray;  // a non-empty array without storage
  const char* wrongEntry;    // printf format taking the entry's index
};

// The element index an accessor received (ARRAY_INDEX_NO_INDEX for the whole property).
int SeqProp_Index(const RValue* indexArg);
// True for a whole-property access; else reports "trying to index a property which is not an
// array" and gives false.
bool SeqProp_ScalarIndexOk(const RValue* indexArg);
// The text of a string value, null for other kinds.
const char* SeqProp_Text(const RValue* value);
// A new array of count reals, entry i being values[i], as the result.
void SeqProp_ResultReals(RValue& result, const float* values, int count);
void SeqProp_ResultReals(RValue& result, const int* values, int count);
// Whole: a new array referring to each object; with an index: that object, or the entry error.
void SeqProp_GetObjectArray(RValue& result, const RValue* indexArg, QZObjectBase* const* objects, int count);
// Checks an assigned array (whole only, every entry an object of the kind); on success out is a
// new array (free with SeqProp_FreeObjectArray) of count objects. False, with the message, when
// the assignment is refused or ignored.
bool SeqProp_TakeObjectArray(const RValue* value, const RValue* indexArg, int kind, const SeqArrayTexts& texts,
                             QZObjectBase**& out, int& count);
void SeqProp_FreeObjectArray(QZObjectBase** objects);
