// The reader's name index; see SkeletonJsonNames.h.
#include "skeleton/SkeletonJsonNames.h"

#include "skeleton/BoneData.h"
#include "skeleton/SlotData.h"

// Only the first record under a name is inserted, so lookups return the earliest one, as the setup
// data's own finders do.
void SkeletonJsonNames::AddBone(spBoneData* bone) {
  if (m_bones.Find(bone->name) == nullptr) m_bones.Insert(bone->name, bone);
}

void SkeletonJsonNames::AddSlot(spSlotData* slot) {
  if (m_slots.Find(slot->name) == nullptr) m_slots.Insert(slot->name, slot);
}

// Find yields a pointer to the stored value, or null when there is no record.
spBoneData* SkeletonJsonNames::Bone(const char* name) const {
  spBoneData* const* bone = m_bones.Find(name);
  return bone != nullptr ? *bone : nullptr;
}

spSlotData* SkeletonJsonNames::Slot(const char* name) const {
  spSlotData* const* slot = m_slots.Find(name);
  return slot != nullptr ? *slot : nullptr;
}
