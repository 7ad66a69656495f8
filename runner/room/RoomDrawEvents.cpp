// Draw events, layer scripts, layer shaders and layer effects; see RoomDrawEvents.h.
#include "room/RoomDrawEvents.h"

#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "draw/CameraManager.h"
#include "draw/Colour.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "effects/EffectsManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/RoomInstanceList.h"
#include "run/Script.h"
#include "sprite/Sprite.h"

namespace {

// Sets the running event's context for a call out of the walk and restores it afterwards.
class EventContextScope {
 public:
  // The saved values are taken in the initializer list before the body overwrites the three
  // globals. The destructor then puts back the caller's event when the scope ends, including an
  // early return from the enclosing function.
  EventContextScope(int object, int type, int number)
      : m_object(Current_Object), m_type(Current_Event_Type), m_number(Current_Event_Number) {
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
  }
  ~EventContextScope() {
    Current_Object = m_object;
    Current_Event_Type = m_type;
    Current_Event_Number = m_number;
  }
  // Copying is deleted so exactly one object restores a given saved context.
  EventContextScope(const EventContextScope&) = delete;
  EventContextScope& operator=(const EventContextScope&) = delete;

 private:
  int m_object, m_type, m_number;
};

// A built-in of the function table, found by name once and then kept.
TRoutine Builtin(const char* name, TRoutine* cache) {
  // A routine found once stays in the caller's slot for every later call. A failed lookup leaves
  // the slot null, so the next call searches by name again.
  if (*cache != nullptr) return *cache;
  int id = -1;
  if (!Code_Function_Find(name, &id) || !Function_IsValidIndex(id)) return nullptr;
  *cache = the_functions[id].f_routine;
  return *cache;
}
// Cache slots for Builtin, one per looked-up routine, filled on the first successful lookup.
TRoutine g_shaderSet = nullptr;
TRoutine g_shaderReset = nullptr;

// Every bit of payload and flags is zeroed before the kind is set. Callers use it as a blank
// result slot, or as an argument base whose kind and payload they then overwrite.
RValue Unset() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// Bool counts as a number here, so a bool script value is read as an index in ExecuteLayerScript.
// Strings and other kinds make that function do nothing.
bool IsNumber(const RValue* value) {
  switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    default: return false;
  }
}

// One walk of a draw event; see ExecuteDrawEvent and ExecutePreDrawEvent.
class DrawEventWalk {
 public:
  // setDepth sets each layer's drawing depth before its handlers. clear clears the target lazily
  // before the first handler. Each walk object is used for one event and then dropped.
  DrawEventWalk(int type, int number, bool setDepth, bool clear)
      : m_type(type), m_number(number), m_setDepth(setDepth), m_clear(clear) {}

  // The rectangle is published as the room extents before the null-room check, so the extents
  // change even when nothing runs. The result is m_cleared: false when no handler ran or clear was
  // not asked for.
  bool Run(tagQZRECT* rect) {
    g_roomExtents[0] = rect->left;
    g_roomExtents[1] = rect->top;
    g_roomExtents[2] = rect->right;
    g_roomExtents[3] = rect->bottom;
    DirtyRoomExtents();
    CRoom* room = Run_Room;
    if (room == nullptr) return false;
    if (room->m_Layers.m_Count == 0) {
      WalkActiveList(room);
      return m_cleared;
    }
    CInstance* single = nullptr;
    // Once the shared script instance exists, every visible layer is walked, because a layer
    // script can draw even when no instance answers. Otherwise RoomWorld_EventWalk decides,
    // filling single only for the one-instance case; any other result skips both branches.
    const int walk = CLayerManager::m_pScriptInstance != nullptr ? static_cast<int>(eRoomWalk_Full)
                                                                 : RoomWorld_EventWalk(m_type, m_number, &single);
    if (walk == eRoomWalk_Full) {
      for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev)
        if (layer->m_visible) WalkLayer(layer);
    } else if (walk == eRoomWalk_Single) {
      // The bracket opens and closes even when the instance's action turns out not to be Perform.
      // Depth is set only when the handler actually runs.
      CLayer* layer = CLayerManager::GetLayerFromID(room, single->i_layer);
      if (layer != nullptr && layer->m_visible) {
        OpenLayerBracket(layer, m_type, m_number);
        if (RoomWorld_EventAction(single, m_type, m_number) == eRoomEvent_Perform) {
          if (m_setDepth) SetLayerDrawDepth(layer);
          Perform(single);
        }
        CloseLayerBracket(layer, m_type, m_number);
      }
    }
    return m_cleared;
  }

 private:
  void Perform(CInstance* instance) {
    // Clears at most once per walk, immediately before the first handler. A walk that performs
    // nothing leaves the target untouched. The instance is passed as both self and other.
    if (m_clear && !m_cleared) {
      GR_Draw_Clear(GR_Window_Get_Color());
      m_cleared = true;
    }
    Perform_Event(instance, instance, m_type, m_number);
  }

  // A room without layers: the active list from its last entry (largest depth) to its first.
  void WalkActiveList(CRoom* room) {
    for (CInstance* instance = room->m_Active.m_pLast; instance != nullptr;) {
      CInstance* prev = instance->i_pPrev;  // read before the event, which may move the instance
      if (RoomWorld_EventAction(instance, m_type, m_number) == eRoomEvent_Perform) Perform(instance);
      instance = prev;
    }
  }

  // The instance elements at the head of a layer's list, up to the first deactivated instance.
  void WalkLayer(CLayer* layer) {
    // The bracket and depth are applied once per layer before any instance. The bracket closes
    // after a deactivated instance ends the loop.
    OpenLayerBracket(layer, m_type, m_number);
    if (m_setDepth) SetLayerDrawDepth(layer);
    // The loop condition stops at the first non-instance element, so only the head run of instance
    // elements is visited.
    for (CLayerElementBase* element = layer->m_elements.m_pFirst;
         element != nullptr && element->m_type == eLayerElementType_Instance;) {
      // The successor is read before the event, which may unlink or move this element.
      CLayerElementBase* next = element->m_pNext;
      CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
      if (instance != nullptr) {
        const int action = RoomWorld_EventAction(instance, m_type, m_number);
        if (action == eRoomEvent_Deactivated) break;
        if (action == eRoomEvent_Perform) Perform(instance);
      }
      element = next;
    }
    CloseLayerBracket(layer, m_type, m_number);
  }

  int m_type, m_number;
  bool m_setDepth, m_clear;
  // Set only by Perform. It becomes the value returned by Run.
  bool m_cleared = false;
};

}  // namespace

void ExecuteLayerScript(int layerId, RValue* script, int eventType, int eventNumber) {
  if (script == nullptr) return;
  // The layer id becomes Current_Object for the script's run. A method value takes the first
  // branch, and its result is freed before returning.
  EventContextScope context(layerId, eventType, eventNumber);
  if (RValue_Kind(script) == VALUE_OBJECT) {
    RValue result = Unset();
    Call_RValue(g_CM.m_pScriptInstance, result, script, 0, nullptr);
    FREE_RValue(&result);
    return;
  }
  if (!IsNumber(script)) return;
  const int index = QZGetInt32(script, 0);
  if (index == -1) return;
  // The shared instance is created on the first numeric script and kept. From then on, Run and
  // DrawEventRuns treat every draw event as one that walks all visible layers.
  if (CLayerManager::m_pScriptInstance == nullptr) CLayerManager::m_pScriptInstance = RoomInstances_NewScriptInstance();
  CInstance* instance = CLayerManager::m_pScriptInstance;
  if (instance == nullptr) return;
  // The instance is marked with the layer only while the script runs and set back to -1
  // afterwards. This keeps the next layer's script from inheriting the mark.
  instance->SetLayer(layerId, layerId >= 0);
  Script_PerformOn(index, instance);
  instance->SetLayer(-1, false);
}

void ExecuteEffectFunction(CLayer* layer, const char* name, int eventType, int eventNumber) {
  if (layer == nullptr || name == nullptr || !layer->m_effectEnabled) return;
  QZObjectBase* effect = g_EffectsManager.GetEffectFromRValue(&layer->m_effect);
  if (effect == nullptr) return;
  // The context is switched only after a live effect is found, so the early returns leave the
  // globals alone.
  EventContextScope context(layer->m_id, eventType, eventNumber);
  RValue argument = Unset();
  argument.kind = VALUE_INT32;
  argument.v32 = layer->m_id;
  CallObjectFunc(effect, name, 1, &argument);
}

void SetLayerShader(int shader) {
  if (shader == -1) return;
  // When the function table has no shader_set, the layer's shader is skipped without error.
  TRoutine set = Builtin("shader_set", &g_shaderSet);
  if (set == nullptr) return;
  RValue result = Unset();
  RValue argument = Unset();
  argument.kind = VALUE_REAL;
  argument.val = shader;
  set(result, nullptr, nullptr, 1, &argument);
  FREE_RValue(&result);
}

void ResetLayerShader(int shader) {
  // The same -1 test as SetLayerShader means a layer without a shader does not reset one set
  // outside the bracket.
  if (shader == -1) return;
  TRoutine reset = Builtin("shader_reset", &g_shaderReset);
  if (reset == nullptr) return;
  RValue result = Unset();
  reset(result, nullptr, nullptr, 0, nullptr);
  FREE_RValue(&result);
}

// Effect, shader, script. CloseLayerBracket undoes them in reverse order, so each pair nests
// inside the previous one.
void OpenLayerBracket(CLayer* layer, int eventType, int eventNumber) {
  ExecuteEffectFunction(layer, "layer_begin", eventType, eventNumber);
  SetLayerShader(layer->m_shaderID);
  ExecuteLayerScript(layer->m_id, &layer->m_beginScript, eventType, eventNumber);
}

void CloseLayerBracket(CLayer* layer, int eventType, int eventNumber) {
  ExecuteLayerScript(layer->m_id, &layer->m_endScript, eventType, eventNumber);
  ResetLayerShader(layer->m_shaderID);
  ExecuteEffectFunction(layer, "layer_end", eventType, eventNumber);
}

void SetLayerDrawDepth(const CLayer* layer) {
  // The forced depth bypasses GR_3D_Set_Depth and is written to GR_Depth directly.
  if (CLayerManager::m_ForceDepth) GR_Depth = CLayerManager::m_ForcedDepth;
  else GR_3D_Set_Depth(static_cast<float>(layer->m_depth));
}

void ExecuteDrawEvent(tagQZRECT* rect, int eventType, int eventNumber) {
  // Depths are set and no clear is requested, so the walk's result is ignored.
  DrawEventWalk(eventType, eventNumber, true, false).Run(rect);
}

// Makes the same decision Run makes for a layered room without running anything; single is only a
// throwaway out-argument. A room without layers still walks its active list whatever this returns.
bool DrawEventRuns(int eventType, int eventNumber) {
  CInstance* single = nullptr;
  return CLayerManager::m_pScriptInstance != nullptr ||
         RoomWorld_EventWalk(eventType, eventNumber, &single) != eRoomWalk_None;
}

bool ExecutePreDrawEvent(tagQZRECT* rect, int eventType, int eventNumber, bool clear) {
  return DrawEventWalk(eventType, eventNumber, false, clear).Run(rect);
}
