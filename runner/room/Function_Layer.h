// The layer built-in family: handler declarations (from Function_LayerTable.h) and the small set
// of shared steps every handler takes: the argument count check, the addressed room (the target
// room, else the running room), the layer argument (a string is a name, anything else an id) and
// the element argument (an id, of the handler's kind). Handlers live in Function_Layer.cpp (layer
// core, room-level queries, registration), Function_LayerBackground.cpp,
// Function_LayerSprite.cpp, Function_LayerTilemap.cpp, Function_TileData.cpp and
// Function_LayerTile.cpp (legacy tiles). Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "room/Function_LayerTable.h"
#include "room/LayerManager.h"
#include "room/Room.h"

// Sets a sprite element's image index (layer_sprite_index).
void _SetLayerSpriteImageIndex(CLayerSpriteElement* element, float index);

namespace layerfn {

#define LAYER_FUNCTION_DECLARE(name, handler, argc) void handler(RValue&, CInstance*, CInstance*, int, RValue*);
LAYER_FUNCTIONS(LAYER_FUNCTION_DECLARE)
#undef LAYER_FUNCTION_DECLARE

// True when argc is want; otherwise raises "<name>() - wrong number of arguments".
inline bool CountIs(int argc, int want, const char* name) {
  if (argc == want) return true;
  QZError("%s() - wrong number of arguments", name);
  return false;
}

inline CRoom* TargetRoom() { return CLayerManager::GetTargetRoomObj(); }

// The layer named by args[index]: a string selects the first layer of the room (depth order)
// whose name equals it ignoring case; anything else is read as an id. Null room: null.
CLayer* LayerArg(CRoom* room, RValue* args, int index);

// The element whose id is args[index] (the room's one-entry cache first); null when none.
inline CLayerElementBase* ElementArg(CRoom* room, RValue* args, int index) {
  return room != nullptr ? CLayerManager::GetElementFromID(room, QZGetInt32(args, index), nullptr) : nullptr;
}

// The element of args[0] in the addressed room when it is of kind T; null otherwise.
template <typename T>
T* ElementOfKind(RValue* args, int type) {
  CLayerElementBase* e = ElementArg(TargetRoom(), args, 0);
  return e != nullptr && e->m_type == type ? static_cast<T*>(e) : nullptr;
}

// The id of the layer's first element named key (ignoring case) when it is of the kind; else -1.
int NamedElementId(CLayer* layer, const char* key, int type);
// 1 when the layer's first element with args[1]'s id is of the kind, else 0.
double LayerElementIs(CLayer* layer, RValue* args, int type);
// Adds a new element to a layer of the addressed room (its runtime data built in the running
// room) and answers its id.
int AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
// Removes the element with args[0]'s id, whatever its kind, and its layer when that is dynamic and
// left empty.
void DestroyElement(RValue* args);

// Makes the result a new array of n reals (all 0) and answers its cells.
RValue* ResultArray(RValue& result, int n);

}  // namespace layerfn
