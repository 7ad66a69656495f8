// The bones and slots a skeleton reader has read so far, by name. Later sections name them (a
// bone's parent, a slot's bone, constraints, skins, animation timelines); scanning every earlier
// record for each name made a long chain of bones take time growing with the square of its
// length. The keys are the records' own names, which live as long as the setup data; the first
// record of a name is the one kept, as spSkeletonData_findBone and _findSlot find it. One index
// lives for one read.
#pragma once

#include "core/HashMap.h"

struct spBoneData;
struct spSlotData;

class SkeletonJsonNames {
 public:
  void AddBone(spBoneData* bone);
  void AddSlot(spSlotData* slot);
  // The record of that name, or null.
  spBoneData* Bone(const char* name) const;
  spSlotData* Slot(const char* name) const;

 private:
  CHashMap<const char*, spBoneData*, 4> m_bones;
  CHashMap<const char*, spSlotData*, 4> m_slots;
};
