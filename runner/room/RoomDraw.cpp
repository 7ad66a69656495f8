// Room drawing with its least behaviour; see RoomDraw.h.
#include "room/RoomDraw.h"

#include "room/Room.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace {

constexpr int kDrawGui = 64;

void RaiseDraw(int subtype) {
  if (Run_Room == nullptr) return;
  for (CInstance* inst = Run_Room->m_Active.m_pLast; inst != nullptr;) {
    CInstance* prev = inst->i_pPrev;
    if (inst->IsActive() && (inst->i_flags & INSTANCE_FLAG_VISIBLE) != 0 && inst->i_pObject != nullptr &&
        inst->i_pObject->GetEventRecursive(ev_draw, subtype) != nullptr)
      Perform_Event(inst, inst, ev_draw, subtype);
    inst = prev;
  }
}

}  // namespace

void Draw_Room() {
  RaiseDraw(0);
  RaiseDraw(kDrawGui);
}

void Draw_Room_SetSize() {}
