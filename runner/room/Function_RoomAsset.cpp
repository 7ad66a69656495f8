// The room asset built-ins; see Function_RoomAsset.h. A missing room, a view number outside 0..7
// or a view slot without a view make the setters do nothing and the getters answer their default.
#include "room/Function_RoomAsset.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "room/Room.h"
#include "room/RoomRunTime.h"

namespace {

// Every handler here reads args[0] as a room index, and Room_Data gives null for a room that does
// not exist.
CRoom* RoomArg(RValue* args) { return Room_Data(QZGetInt32(args, 0)); }

CViewKQ* ViewArg(RValue* args) {
  CRoom* room = RoomArg(args);
  const int view = QZGetInt32(args, 1);
  // Only slots 0 to 7 are read. A slot may also be empty, so callers get null for a bad room, a
  // bad view number or an unused slot.
  return room != nullptr && view >= 0 && view < 8 ? room->m_pViews[view] : nullptr;
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Room_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  QZCreateString(&result, Room_Name(QZGetInt32(args, 0)));
}

// One handler per int field, picked by a member pointer. room_set_width and room_set_height are
// the same code aimed at m_width and m_height.
template <int32_t CRoom::*Field>
void F_RoomSetSize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->*Field = QZGetInt32(args, 1);
}

void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CRoom* room = RoomArg(args);
  if (room == nullptr) return;
  const char* text = QZGetString(args, 1);
  // The old caption is freed before the copy is stored. A null string argument is stored as an
  // empty caption.
  MemoryManager::Free(room->m_caption);
  room->m_caption = QZStrDup(text != nullptr ? text : "");
}

void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->m_persistent = QZGetBool(args, 1);
}

void F_RoomSetBackgroundColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CRoom* room = RoomArg(args);
  if (room == nullptr) return;
  // The integer colour is reinterpreted as unsigned. The third argument separately turns the
  // colour on or off.
  room->m_colour = static_cast<uint32_t>(QZGetInt32(args, 1));
  room->m_showColour = QZGetBool(args, 2);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CViewKQ* view = ViewArg(args);
  if (view == nullptr) return;
  view->visible = QZGetBool(args, 2);
  view->portX = QZGetInt32(args, 3);
  view->portY = QZGetInt32(args, 4);
  view->portW = QZGetInt32(args, 5);
  view->portH = QZGetInt32(args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CViewKQ* view = ViewArg(args);
  Result_Undefined(result);
  if (view == nullptr) {
    // Answers five values: visible, x, y, width and height. A missing room or view gives five
    // zeros rather than an error.
    CreateArray(&result, 5, 0.0, 0.0, 0.0, 0.0, 0.0);
    return;
  }
  CreateArray(&result, 5, view->visible ? 1.0 : 0.0, static_cast<double>(view->portX), static_cast<double>(view->portY),
              static_cast<double>(view->portW), static_cast<double>(view->portH));
}

void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->m_enableViews = QZGetBool(args, 1);
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CViewKQ* view = ViewArg(args);
  // Answers -1 when there is no such room or view.
  Result_Real(result, view != nullptr ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The camera id is stored as given, without checking that the camera exists.
  if (CViewKQ* view = ViewArg(args)) view->cameraId = QZGetInt32(args, 2);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, Room_Add()); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // A missing source room answers -1 without calling Room_Duplicate.
  if (Room_Data(index) == nullptr) {
    Result_Real(result, -1);
    return;
  }
  const int copy = Room_Duplicate(index);
  // The copy's cameras must outlive the end of the room they were cloned for.
  if (const CRoom* room = Room_Data(copy)) {
    for (const CViewKQ* view : room->m_pViews) {
      // Views with no slot or no camera (id -1) are skipped. Each other camera is switched to
      // non-automatic.
      if (view == nullptr || view->cameraId == -1) continue;
      if (CCamera* camera = g_CM.GetCamera(view->cameraId)) camera->m_automatic = false;
    }
  }
  Result_Real(result, copy);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Room_Assign's failure raises an error. The built-in has no result of its own.
  if (!Room_Assign(QZGetInt32(args, 0), QZGetInt32(args, 1))) QZError("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CRoom* room = RoomArg(args);
  // Answers -1 for a missing room. Otherwise it answers what AddInstanceToStorage gives for x, y
  // and the fourth argument read as an int.
  Result_Real(result, room != nullptr ? room->AddInstanceToStorage(QZGetFloat(args, 1), QZGetFloat(args, 2),
                                                                   QZGetInt32(args, 3))
                                      : -1);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->ClearStorageInstances();
}

}  // namespace

// None of the handlers check argc, so each registered count here matches the arguments its handler
// reads. For example, room_set_viewport reads args[0] through args[6] and is registered with 7.
void InitRoomAssetFunctions(bool newer) {
  Function_Add("room_exists", F_RoomExists, 1, false);
  Function_Add("room_get_name", F_RoomGetName, 1, false);
  Function_Add("room_set_width", F_RoomSetSize<&CRoom::m_width>, 2, false);
  Function_Add("room_set_height", F_RoomSetSize<&CRoom::m_height>, 2, false);
  Function_Add("room_set_caption", F_RoomSetCaption, 2, false);
  Function_Add("room_set_persistent", F_RoomSetPersistent, 2, false);
  Function_Add("room_set_background_color", F_RoomSetBackgroundColor, 3, false);
  // Both spellings register the same handler.
  Function_Add("room_set_background_colour", F_RoomSetBackgroundColor, 3, false);
  // The viewport and camera built-ins are registered only when `newer` is set. Without it, those
  // names are not added by this function.
  if (newer) {
    Function_Add("room_set_viewport", F_RoomSetViewport, 7, false);
    Function_Add("room_get_viewport", F_RoomGetViewport, 2, false);
  }
  Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2, false);
  Function_Add("room_add", F_RoomAdd, 0, false);
  Function_Add("room_duplicate", F_RoomDuplicate, 1, false);
  Function_Add("room_assign", F_RoomAssign, 2, false);
  Function_Add("room_instance_add", F_RoomInstanceAdd, 4, false);
  Function_Add("room_instance_clear", F_RoomInstanceClear, 1, false);
  if (newer) {
    Function_Add("room_get_camera", F_RoomGetCamera, 2, false);
    Function_Add("room_set_camera", F_RoomSetCamera, 3, false);
  }
}
