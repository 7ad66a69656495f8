// Keyframe payloads; see TrackKeys.h.
#include "sequence/TrackKeys.h"

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackKeyProperties.h"

namespace {

// One shared prototype per payload class, made on first use.
struct KeyClass {
  // Script class name the payload reports.
  const char* name;
  // Name of the prototype object shared by every payload of the class.
  const char* prototypeName;
  SharedPrototype prototype;
};

KeyClass g_baseClass{"SequenceKeyframeData", "SequenceKeyframeDataPrototype", {}};
KeyClass g_graphicClass{"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", {}};
KeyClass g_instanceClass{"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", {}};
KeyClass g_sequenceClass{"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", {}};
KeyClass g_audioClass{"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", {}};
KeyClass g_textClass{"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", {}};
KeyClass g_spriteFramesClass{"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
                             {}};
KeyClass g_boolClass{"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", {}};
KeyClass g_stringClass{"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", {}};
KeyClass g_colourClass{"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", {}};
KeyClass g_realClass{"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", {}};
KeyClass g_messageClass{"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", {}};

void Apply(CTrackKeyBase* key, KeyClass& c) {
  // The base class always passes kind 0, which selects the channel-only table whatever the
  // payload's own kind. A moment payload takes this path because it has no SetupObject of its own.
  const SequenceClassProps table = TrackKey_Props(&c == &g_baseClass ? 0 : key->m_keyKind);
  JS_SharedPrototypeObjectConstructor(key, &c.prototype, c.name, c.prototypeName, table.props, table.count);
}

}  // namespace

// The kind stamped here is the one the channels setter checks incoming entries against.
CTrackKeyBase::CTrackKeyBase(int32_t keyKind) : m_keyKind(keyKind) { m_kind = OBJECT_KIND_TRACKKEY; }

// Each derived constructor calls SetupObject from its own body, where the call resolves to that
// class's override. The CTrackKeyBase constructor makes no such call.
void CTrackKeyBase::SetupObject() { Apply(this, g_baseClass); }
void CGraphicTrackKey::SetupObject() { Apply(this, g_graphicClass); }
void CInstanceTrackKey::SetupObject() { Apply(this, g_instanceClass); }
void CSequenceTrackKey::SetupObject() { Apply(this, g_sequenceClass); }
void CSpriteFramesTrackKey::SetupObject() { Apply(this, g_spriteFramesClass); }
void CBoolTrackKey::SetupObject() { Apply(this, g_boolClass); }
void CAudioTrackKey::SetupObject() { Apply(this, g_audioClass); }
void CRealTrackKey::SetupObject() { Apply(this, g_realClass); }
void CColorTrackKey::SetupObject() { Apply(this, g_colourClass); }
void CStringTrackKey::SetupObject() { Apply(this, g_stringClass); }
void CTextTrackKey::SetupObject() { Apply(this, g_textClass); }
void CMessageEventKey::SetupObject() { Apply(this, g_messageClass); }

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(eTrackKey_Moment) {
  SetupObject();
  // Adds the script variable "event", starting at -1, once the class has been applied.
  Add("event", -1.0, 0);
}

bool CSequenceTrackKey::Mark4GC(unsigned* bitmap, int bits) {
  // The referenced sequence is added only when the base marking returns true, and only while the
  // id still resolves.
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequence)) AddGCRefObj(s, false);
  }
  return marked;
}

bool CCurveTrackKey::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    // A payload may hold both a registered id and an embedded curve; each is added separately.
    if (CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(m_curveId)) AddGCRefObj(c, false);
    if (m_pEmbeddedCurve != nullptr) AddGCRefObj(m_pEmbeddedCurve, false);
  }
  return marked;
}

void CCurveTrackKey::SetEmbeddedCurve(CAnimCurve* curve) {
  // The flag follows the pointer, so passing null turns embedding off.
  m_pEmbeddedCurve = curve;
  m_hasEmbeddedCurve = curve != nullptr ? 1 : 0;
  DeterminePotentialRoot(this, curve);
}

void CMessageEventKey::SetMessageCount(int count) {
  // Negative counts are treated as zero.
  if (count < 0) count = 0;
  // Frees the entries being dropped. Shrinking 3 to 1 frees entries 1 and 2; growing 1 to 3 keeps
  // entry 0 and nulls entries 1 and 2.
  for (int i = count; i < m_numMessages; ++i) SequenceStrFree(m_pMessages[i]);
  if (count == 0) {
    // A count of zero releases the array itself instead of reallocating to zero bytes.
    MemoryManager::Free(m_pMessages);
    m_pMessages = nullptr;
  } else {
    m_pMessages = static_cast<char**>(
        MemoryManager::ReAlloc(m_pMessages, sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, false));
    for (int i = m_numMessages; i < count; ++i) m_pMessages[i] = nullptr;
  }
  m_numMessages = count;
}

// Returns null for numbers outside ETrackKeyKind, such as 0 or 8 through 12.
CTrackKeyBase* NewTrackKey(int32_t keyKind) {
  switch (keyKind) {
    case eTrackKey_Graphic: return new CGraphicTrackKey();
    case eTrackKey_Audio: return new CAudioTrackKey();
    case eTrackKey_Real: return new CRealTrackKey();
    case eTrackKey_Colour: return new CColorTrackKey();
    case eTrackKey_Bool: return new CBoolTrackKey();
    case eTrackKey_String: return new CStringTrackKey();
    case eTrackKey_Sequence: return new CSequenceTrackKey();
    case eTrackKey_SpriteFrames: return new CSpriteFramesTrackKey();
    case eTrackKey_Instance: return new CInstanceTrackKey();
    case eTrackKey_Message: return new CMessageEventKey();
    case eTrackKey_Moment: return new CMomentEventKey();
    case eTrackKey_Text: return new CTextTrackKey();
    default: return nullptr;
  }
}
