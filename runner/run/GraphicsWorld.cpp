// Marking the instances drawn with a sprite whose origin or box changed; see GraphicsWorld.h.
#include "run/GraphicsWorld.h"

#include "room/Room.h"
#include "run/CollisionIndex.h"
#include "run/Instance.h"

// Instances drawn with the sprite get a new box and a new place in the collision index.
void Room_MarkSpriteUsers(int sprite) {
  if (Run_Room == nullptr) return;
  for (SRoomInstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactive}) {
    for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext) {
      if (inst->i_spriteindex != sprite) continue;
      inst->MarkBoxDirty();
    }
  }
}
