// The layer core built-ins (finding, creating, destroying and changing layers and the instances on
// them), the room-level queries (target room, layer and element lists, names, depths, element
// moves, forced draw depth), the shared steps of the family and its registration; see
// Function_Layer.h.
#include "room/Function_Layer.h"

#include <algorithm>
#include <cstdio>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace layerfn {

// ---- Shared steps -----------------------------------------------------------------------------

CLayer* LayerArg(CRoom* room, RValue* args, int index) {
  // A string argument names the layer and is looked up by name; any other kind is read as an
  // integer id. With no target room there is nothing to search, so null comes back before either
  // lookup.
  if (room == nullptr) return nullptr;
  if (RValue_Kind(&args[index]) == VALUE_STRING) return CLayerManager::GetLayerFromName(room, RValue_GetText(&args[index]));
  return CLayerManager::GetLayerFromID(room, QZGetInt32(args, index));
}

int NamedElementId(CLayer* layer, const char* key, int type) {
  // The element's id is returned only when the named element exists and has the given type; a
  // missing element and one of another type both give -1.
  CLayerElementBase* e = CLayerManager::GetElementFromName(layer, key);
  return e != nullptr && e->m_type == type ? e->m_id : -1;
}

double LayerElementIs(CLayer* layer, RValue* args, int type) {
  // The element id comes from args[1], not args[0]: handlers pass the layer in args[0]. The result
  // is 1.0 only when an element with that id exists and has the given type.
  CLayerElementBase* e = CLayerManager::GetElementFromID(layer, QZGetInt32(args, 1));
  return e != nullptr && e->m_type == type ? 1.0 : 0.0;
}

int AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element) {
  // The last argument is true only when the room being changed is the running room (Run_Room); for
  // any other room it is false.
  return CLayerManager::AddNewElement(room, layer, element, room == Run_Room);
}

void DestroyElement(RValue* args) {
  CRoom* room = TargetRoom();
  // The element id is args[0]. Without a target room nothing is removed and nothing is reported.
  if (room != nullptr) CLayerManager::RemoveElement(room, QZGetInt32(args, 0), true, false);
}

// Builds an array result of n cells and returns its first cell, so callers fill it with
// (cells++)->val. The array's owner is g_CurrentArrayOwner.
RValue* ResultArray(RValue& result, int n) {
  RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
  a->m_pOwner = g_CurrentArrayOwner;
  a->Resize(n);
  // The old result is released before its fields are overwritten, so a value it held is not
  // leaked.
  FREE_RValue__Pre(&result);
  result.pRefArray = a;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  return a->m_pArray;
}

namespace {

// The live instance of that id (not marked for deletion); null when none.
CInstance* LiveInstance(int id) {
  CInstance* instance = CInstance::ms_ID2Instance.Find(id);
  return instance != nullptr && !instance->IsMarked() ? instance : nullptr;
}

// The layer of args[0] for a handler taking `count` arguments, with the result's default set
// first; null (and the default left) on a wrong count or no such layer. notFound, when given, is
// the console line for a missing layer.
CLayer* Start(RValue& result, double fallback, int argc, int count, const char* name, RValue* args,
              const char* notFound = nullptr) {
  // The default is stored first, so every early return below leaves it as the handler's result.
  Result_Real(result, fallback);
  if (!CountIs(argc, count, name)) return nullptr;
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  // Only handlers that pass notFound print a line for a missing layer; the others fail silently
  // with the default.
  if (layer == nullptr && notFound != nullptr) dbg_csol->Output("%s", notFound);
  return layer;
}

}  // namespace

// ---- Layer core ------------------------------------------------------------------------------

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_get_id")) return;
  // Unlike LayerArg, this looks the layer up only by name, since args[0] is always read as a
  // string.
  CLayer* layer = CLayerManager::GetLayerFromName(TargetRoom(), QZGetString(args, 0));
  if (layer != nullptr) Result_Real(result, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Even on a wrong argument count the result is an array, [-1], not a plain number.
  if (argc != 1) {
    ResultArray(result, 1)[0].val = -1.0;
    QZError("layer_get_id_at_depth() - takes a single argument");
    return;
  }
  CRoom* room = TargetRoom();
  const int depth = QZGetInt32(args, 0);
  // Two passes: the first counts matching layers so the array can be sized, and the second fills
  // it. Dynamic layers are skipped in both. Example: depth 100 holds A (static), B (dynamic), C
  // (static), so count is 2 and the result is [A, C].
  int count = 0;
  if (room != nullptr)
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) count += (l->m_depth == depth && !l->m_dynamic);
  // No match gives the one-cell array [-1], not an empty array.
  if (count == 0) {
    ResultArray(result, 1)[0].val = -1.0;
    return;
  }
  RValue* cells = ResultArray(result, count);
  for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
    if (l->m_depth == depth && !l->m_dynamic) (cells++)->val = l->m_id;
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 1, "layer_get_depth", args, "layer_get_depth() - layer not found in current room\n"))
    Result_Real(result, l->m_depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  // One or two arguments: depth, then an optional name.
  if (argc < 1) {
    QZError("layer_create() - must have at least 1 argument");
    return;
  }
  if (argc > 2) {
    QZError("layer_create() - wrong number of arguments");
    return;
  }
  const int depth = QZGetInt32(args, 0);
  const char* name = argc > 1 ? QZGetString(args, 1) : nullptr;
  CLayer* layer = CLayerManager::AddLayer(TargetRoom(), depth, name);
  if (layer == nullptr) return;
  // An unnamed layer is given a name from its id. Example: id 26 gives "_layer_1a". Seven
  // characters of prefix plus at most eight hex digits plus the terminator fill the 16 bytes
  // exactly.
  if (name == nullptr) {
    char generated[16];
    snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<unsigned>(layer->m_id));
    CLayerManager::RenameLayer(layer, generated);
  }
  Result_Real(result, layer->m_id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 1, "layer_destroy", args, "layer_destroy() - layer not found in current room\n"))
    CLayerManager::RemoveLayer(TargetRoom(), l->m_id, false);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 1) {
    QZError("layer_destroy_instances() - takes one argument");
    return;
  }
  CRoom* room = TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // The id is kept so the loop can tell whether the layer still exists after each removal.
  const int layerId = layer->m_id;
  CLayerElementBase* previous = nullptr;
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
    if (e->m_type != eLayerElementType_Instance) {
      previous = e;
      e = e->m_pNext;
      continue;
    }
    // Removal changes the list, so the walk resumes from the last element that was kept, or from
    // the head when none was. Example: [bg, i1, i2]: bg is kept, i1 is removed, the walk resumes
    // at bg's next (i2), i2 is removed, and bg's next is then null.
    CLayerManager::RemoveElement(room, e->m_id, false, true);
    // Destroy events may remove the layer itself.
    if (CLayerManager::GetLayerFromID(room, layerId) != layer) return;
    e = previous != nullptr ? previous->m_pNext : layer->m_elements.m_pFirst;
  }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result stays -1 on every path, success included.
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, "layer_add_instance")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    QZError("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int id = QZGetInt32(args, 1);
  // In the running room the instance must be live and its id non-negative. Any other room stores
  // only the id, in an instance element.
  if (room == Run_Room) {
    CInstance* instance = id >= 0 ? LiveInstance(id) : nullptr;
    if (instance == nullptr) {
      QZError("layer_add_instance() - could not find specified instance");
      return;
    }
    if (instance->IsOnLayer()) {
      // Already there: taking it off could free its lone dynamic layer.
      const int32_t current = instance->i_layer;
      if (current == layer->m_id) return;
      // When the recorded layer no longer exists, only the instance's own layer record is cleared.
      if (CLayer* from = CLayerManager::GetLayerFromID(room, current)) CLayerManager::RemoveInstanceFromLayer(room, from, instance);
      else instance->SetLayer(-1, false);
    }
    CLayerManager::AddInstanceToLayer(room, layer, instance);
    return;
  }
  // In a stored room an id already placed on a layer is taken off first, so it ends up on just one
  // layer. A fresh element with a new element id is then added.
  if (CLayerInstanceElement** placed = room->m_InstanceElementLookup.Find(id); placed != nullptr && (*placed)->m_pLayer != nullptr)
    CLayerManager::RemoveStorageInstanceFromLayer(room, (*placed)->m_pLayer, id);
  CLayerInstanceElement* element = CLayerManager::GetNewInstanceElement();
  element->m_instanceID = id;
  element->m_id = CLayerManager::NewElementID();
  CLayerManager::AddElementToLayer(room, layer, element, false);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayer* layer = Start(result, -1, argc, 2, "layer_has_instance", args,
                        "layer_has_instance() - could not find specified layer in current room\n");
  if (layer == nullptr) return;
  const int id = QZGetInt32(args, 1);
  // Ids above 99999 are treated as instance ids. Smaller ids are object indices and match any
  // instance whose object is that index or descends from it.
  if (id > 99999) {
    CInstance* instance = LiveInstance(id);
    // A missing instance leaves the default of -1, not 0.
    if (instance == nullptr) {
      dbg_csol->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    if (instance->IsOnLayer() && instance->i_layer == layer->m_id) Result_Real(result, 1.0);
    return;
  }
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
    if (e->m_type != eLayerElementType_Instance) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
    if (instance != nullptr && instance->i_pObject != nullptr &&
        (instance->i_objindex == id || instance->i_pObject->IsDecendentOf(id))) {
      Result_Real(result, 1.0);
      return;
    }
  }
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Result -1 whatever happens; the flag is read with QZGetBool.
  if (CLayer* l = Start(result, -1, argc, 2, "layer_set_visible", args,
                        "layer_set_visible() - could not find specified layer in current room\n"))
    l->m_visible = QZGetBool(args, 1);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, 0, argc, 1, "layer_get_visible", args,
                        "layer_get_visible() - could not find specified layer in current room\n"))
    Result_Real(result, l->m_visible ? 1.0 : 0.0);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Default 0 and 1 when found. No console line is printed, so an absent layer is a normal answer
  // here.
  if (Start(result, 0, argc, 1, "layer_exists", args) != nullptr) Result_Real(result, 1.0);
}

namespace {

// A float field of a layer: a setter (two arguments, result -1) and a getter (one, default 0).
void SetLayerFloat(RValue& result, int argc, RValue* args, const char* name, float CLayer::* field) {
  // The field is a member pointer, so one helper serves every float property. Setters answer -1
  // and use args[1]; getters default to 0.
  if (CLayer* l = Start(result, -1, argc, 2, name, args)) l->*field = QZGetFloat(args, 1);
}
void GetLayerFloat(RValue& result, int argc, RValue* args, const char* name, float CLayer::* field) {
  if (CLayer* l = Start(result, 0, argc, 1, name, args)) Result_Real(result, l->*field);
}

}  // namespace

// layer_x and layer_y set the layer's offsets; the hspeed and vspeed pair set its speeds.
void F_LayerX(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { SetLayerFloat(r, argc, a, "layer_x", &CLayer::m_xoffset); }
void F_LayerY(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { SetLayerFloat(r, argc, a, "layer_y", &CLayer::m_yoffset); }
void F_LayerGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { GetLayerFloat(r, argc, a, "layer_get_x", &CLayer::m_xoffset); }
void F_LayerGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { GetLayerFloat(r, argc, a, "layer_get_y", &CLayer::m_yoffset); }
void F_LayerHspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { SetLayerFloat(r, argc, a, "layer_hspeed", &CLayer::m_hspeed); }
void F_LayerVspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { SetLayerFloat(r, argc, a, "layer_vspeed", &CLayer::m_vspeed); }
void F_LayerGetHspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  GetLayerFloat(r, argc, a, "layer_get_hspeed", &CLayer::m_hspeed);
}
void F_LayerGetVspeed(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  GetLayerFloat(r, argc, a, "layer_get_vspeed", &CLayer::m_vspeed);
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The script value is stored as given, then EnsureScriptInstance is called with that same value.
  if (CLayer* l = Start(result, -1, argc, 2, "layer_script_begin", args)) {
    l->SetBeginScript(&args[1]);
    CLayerManager::EnsureScriptInstance(&args[1]);
  }
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 2, "layer_script_end", args)) {
    l->SetEndScript(&args[1]);
    CLayerManager::EnsureScriptInstance(&args[1]);
  }
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 2, "layer_shader", args)) l->m_shaderID = QZGetInt32(args, 1);
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is a copy of the stored script value, so its kind is whatever the setter received.
  if (CLayer* l = Start(result, -1, argc, 1, "layer_get_script_begin", args)) Result_Copy(result, &l->m_beginScript);
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 1, "layer_get_script_end", args)) Result_Copy(result, &l->m_endScript);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayer* l = Start(result, -1, argc, 1, "layer_get_shader", args)) Result_Real(result, l->m_shaderID);
}

// ---- Target room and room-level queries --------------------------------------------------------

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Called with no arguments, this leaves the target room unchanged.
  if (argc >= 1) CLayerManager::m_nTargetRoom = QZGetInt32(args, 0);
}
void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, CLayerManager::m_nTargetRoom);
}
// Stores -1 into the target room.
void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { CLayerManager::m_nTargetRoom = -1; }

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, -1.0);
  if (argc != 0) {
    QZError("layer_get_all() - doesn't take any arguments");
    return;
  }
  CRoom* room = TargetRoom();
  // With no target room the result stays -1. A room with no static layers gives an empty array
  // instead.
  if (room == nullptr) return;
  int count = 0;
  for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) count += !l->m_dynamic;
  RValue* cells = ResultArray(result, count);
  for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
    if (!l->m_dynamic) (cells++)->val = l->m_id;
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 1) {
    QZError("layer_get_all_elements() - takes one argument");
    return;
  }
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  // The array is sized from the list's count and filled in list order with every element's id,
  // whatever its type.
  RValue* cells = ResultArray(result, layer->m_elements.m_Count);
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) (cells++)->val = e->m_id;
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 1) {
    QZError("layer_get_name() - takes a layer name or ID");
    return;
  }
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_get_name() - can't find specified layer\n");
    return;
  }
  // A layer without a name gives an empty string.
  QZCreateString(&result, layer->m_pName != nullptr ? layer->m_pName : "");
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 2) {
    QZError("layer_depth() - wrong number of parameters");
    return;
  }
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_depth() - can't find specified layer\n");
    return;
  }
  const int depth = QZGetInt32(args, 1);
  // The same depth returns at once, leaving the layer and its instances untouched.
  if (depth == layer->m_depth) return;
  CLayerManager::ChangeLayerDepth(room, layer, depth, false);
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
    if (e->m_type != eLayerElementType_Instance) continue;
    if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance) {
      // Each instance on the layer takes the new depth and is queued once in
      // g_InstanceChangeDepth, since AddUnique skips instances already queued.
      instance->i_depth = static_cast<float>(depth);
      g_InstanceChangeDepth.AddUnique(instance);
    }
  }
}

namespace {

// The element of args[0] for the element queries, with their three console lines.
CLayerElementBase* QueriedElement(RValue* args, const char* name) {
  // Both failures print a console line with the handler's name, and the caller keeps its default
  // of -1.
  CRoom* room = TargetRoom();
  if (room == nullptr) {
    dbg_csol->Output("%s() - room is invalid\n", name);
    return nullptr;
  }
  CLayerElementBase* e = ElementArg(room, args, 0);
  if (e == nullptr) dbg_csol->Output("%s() - can't find specified element\n", name);
  return e;
}

}  // namespace

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 1) {
    QZError("layer_get_element_layer() - takes a single parameter");
    return;
  }
  CLayerElementBase* e = QueriedElement(args, "layer_get_element_layer");
  if (e == nullptr) return;
  if (e->m_pLayer == nullptr) {
    dbg_csol->Output("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  Result_Real(result, e->m_pLayer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 1) {
    QZError("layer_get_element_type() - takes a single parameter");
    return;
  }
  if (CLayerElementBase* e = QueriedElement(args, "layer_get_element_type")) Result_Real(result, e->m_type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc != 2) {
    QZError("layer_element_move() - takes two parameters");
    return;
  }
  CLayerElementBase* e = QueriedElement(args, "layer_element_move");
  if (e == nullptr) return;
  CRoom* room = TargetRoom();
  // The target layer is found only by id; a name is not looked up here.
  CLayer* target = CLayerManager::GetLayerFromID(room, QZGetInt32(args, 1));
  if (target == nullptr) {
    dbg_csol->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  CLayerManager::MoveElement(room, e, target);
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 2) {
    QZError("layer_force_draw_depth() - takes two parameters");
    return;
  }
  CLayerManager::m_ForceDepth = QZGetBool(args, 0);
  // The depth is read as an integer, then clamped. Example: 20000 becomes 16000.0 and -20000
  // becomes -16000.0.
  CLayerManager::m_ForcedDepth = std::clamp(static_cast<float>(QZGetInt32(args, 1)), -16000.0f, 16000.0f);
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, CLayerManager::m_ForceDepth ? 1.0 : 0.0);
}
void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, CLayerManager::m_ForcedDepth);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The default is -4, which is kept on a wrong count or when no instance element is found.
  Result_Real(result, -4.0);
  if (!CountIs(argc, 1, "layer_instance_get_instance")) return;
  if (auto* e = ElementOfKind<CLayerInstanceElement>(args, eLayerElementType_Instance)) Result_Real(result, e->m_instanceID);
}

}  // namespace layerfn

// ---- Registration ------------------------------------------------------------------------------

void CLayerManager::InitLayerFunctions() {
// Each entry of LAYER_FUNCTIONS registers its handler from layerfn under its name with its
// argument count.
#define LAYER_FUNCTION_ADD(name, handler, argc) Function_Add(name, layerfn::handler, argc, true);
  LAYER_FUNCTIONS(LAYER_FUNCTION_ADD)
#undef LAYER_FUNCTION_ADD
}
