// Sequences named by script values; see SequenceLookup.h.
#include "sequence/SequenceLookup.h"

#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "sequence/SequenceManager.h"

CSequence* GetSequenceFromRValue(const RValue* value) {
  switch (RValue_Kind(value)) {
    case VALUE_STRING:
      return g_SequenceManager.GetSequenceFromName(RValue_GetText(value));
    case VALUE_OBJECT:
      // An object value counts only when its kind is sequence; any other object gives null and is
      // never read as an id.
      return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(value->pObj)
                                                                                  : nullptr;
    default:
      // Every other kind goes through INT32_RValue, and GetSequenceFromID gives null for a
      // negative id, one past the table or an empty slot.
      return g_SequenceManager.GetSequenceFromID(INT32_RValue(value));
  }
}
