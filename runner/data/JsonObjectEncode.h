// The JSON form of a script struct (used by EncodeValue for object values).
#pragma once

struct json_object;
class QZObjectBase;

// A new JSON object with one member per variable of the struct, in the order of its variable
// map: unset variables and variables holding function objects are skipped; each member is named
// by the variable name table and its value converted with EncodeValue. A struct without a
// variable map gives an empty object.
json_object* EncodeObject(QZObjectBase* obj);
