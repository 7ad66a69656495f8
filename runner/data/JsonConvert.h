// Conversions between script data and JSON trees (Json.h):
//   - the container family: json_encode writes a ds_map, following the maps and lists its marked
//     values name, and json_decode builds a new ds_map with nested maps and lists (marked);
//   - the value family: json_stringify writes any value, json_parse builds structs and arrays.
// The printed text is the JSON library's exact layout. Encoding and container decoding hold
// DsMutex for their whole work; value decoding takes no lock.
//
// Special strings: 64-bit integers that no JSON number carries exactly travel as
// "@i64@<hex>$i64$", and are read back as int64.
#pragma once

#include "core/RValue.h"

struct json_object;
class CDS_Map;
class CInstance;

// A new tree for a value, or null for JSON null. Cycles (a map, list, array or struct met again
// inside itself) encode as null.
json_object* EncodeValue(RValue* value);
// A new object node of the map's entries in map order.
json_object* EncodeDSMap(CDS_Map* map);

// Handle of a new map filled from an object node (nested objects and arrays become marked maps
// and lists; each container takes its handle after its contents).
int json_parse(json_object* node);
// out (released first) becomes the script value of a node (null: JSON null).
void json_parse_ext(RValue* out, json_object* node);

// For a live map: frees *text (when set) and stores a new copy of the map's JSON text
// (memory-manager memory the caller frees); otherwise leaves *text alone.
void DSMapToJSON(int handle, char** text);
// Parse failure: -1. Handle below 0: a new map filled from the text, its handle. Otherwise the
// existing map of that handle is filled (present keys keep their values) and -1 is returned.
int JSONToDSMap(const char* text, int handle);

// json_encode, json_decode, json_stringify, json_parse. json_decode reads its first argument only;
// a value past the reader's limit fails the whole text. The game's saver decodes keeping values
// to a given level through g_QZDataEntries.jsonDecodeKeeping (core/DataEntries.h), set here.
void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonEncodeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecodeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
