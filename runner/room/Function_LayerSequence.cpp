// The sequence element built-ins: placing sequences on layers, moving, turning and scaling them,
// and the play head of the sequence instance each element plays; see Function_Layer.h. The
// element holds the placement, its sequence instance (sequence/SequenceManager.h) the head.
#include "core/ValueConversion.h"
#include "room/Function_Layer.h"
#include "sequence/SequenceLookup.h"
#include "sequence/SequenceManager.h"

namespace layerfn {

namespace {

// The sequence element of args[0] in the addressed room; any other kind or an unknown id gives
// null.
CLayerSequenceElement* SequenceElement(RValue* args) {
  return ElementOfKind<CLayerSequenceElement>(args, eLayerElementType_Sequence);
}

// The element of a transform setter; a missing one is named on the debug console.
CLayerSequenceElement* TransformTarget(RValue& result, int argc, RValue* args, const char* name) {
  // A missing element is only printed to the debug console, not raised, and the setter answers -1.
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, name)) return nullptr;
  CLayerSequenceElement* e = SequenceElement(args);
  if (e == nullptr) dbg_csol->Output("%s() - invalid sequence element specified\n", name);
  return e;
}

// The sequence instance the element of args[0] plays, after the count check; the result starts
// at the default.
CSequenceInstance* InstanceOf(RValue& result, int argc, RValue* args, int want, const char* name, double missing) {
  // The default is set before the count check, so a wrong count answers the default rather than
  // -1.
  Result_Real(result, missing);
  if (!CountIs(argc, want, name)) return nullptr;
  CLayerSequenceElement* e = SequenceElement(args);
  // The element holds only the index of its sequence instance; the sequence manager resolves it,
  // and an index it does not know gives null.
  return e != nullptr ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

CLayerSequenceElement* ElementGetter(RValue& result, int argc, RValue* args, const char* name) {
  Result_Real(result, -1.0);
  // Placement getters answer -1 on a wrong count or a missing element.
  return CountIs(argc, 1, name) ? SequenceElement(args) : nullptr;
}

}  // namespace

void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 4, "layer_sequence_create")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    QZError("layer_sequence_create() - could not find specified layer in current room");
    return;
  }
  // args[3] is resolved to a sequence by GetSequenceFromRValue; a value that names none is raised
  // as an error.
  const CSequence* sequence = GetSequenceFromRValue(&args[3]);
  if (sequence == nullptr) {
    QZError("layer_sequence_create() - couldn't find specified sequence\n");
    return;
  }
  CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
  // The position is read from args[1] and args[2] with REAL_RValue and narrowed to float; angle
  // and scales are left as the new element has them.
  element->m_x = static_cast<float>(REAL_RValue(&args[1]));
  element->m_y = static_cast<float>(REAL_RValue(&args[2]));
  // Only the sequence id is stored here; no sequence instance is looked up or made in this
  // handler.
  element->m_sequenceIndex = sequence->m_id;
  element->m_pName = nullptr;
  Result_Real(result, AddElement(room, layer, element));
}

void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_sequence_destroy")) return;
  // The instance is reached through the element, so event 1 has to go to it before DestroyElement
  // removes the element; an element without an instance is destroyed all the same.
  if (CLayerSequenceElement* e = SequenceElement(args))
    if (CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex))
      g_SequenceManager.HandleInstanceEvent(instance, 1, 0);
  DestroyElement(args);
}

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (!CountIs(argc, 2, "layer_sequence_exists")) return;
  // Answers 1 only for a sequence element with args[1]'s id on this layer.
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0)) Result_Real(result, LayerElementIs(layer, args, eLayerElementType_Sequence));
}

void F_LayerSequenceX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = TransformTarget(result, argc, args, "layer_sequence_x")) {
    e->m_x = QZGetFloat(args, 1);
    // Setting x or y also sets bit 0x4000 of the element's change mask; both axes share that bit.
    e->m_changeMask |= 0x4000;
  }
}
void F_LayerSequenceY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = TransformTarget(result, argc, args, "layer_sequence_y")) {
    e->m_y = QZGetFloat(args, 1);
    e->m_changeMask |= 0x4000;
  }
}
void F_LayerSequenceAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = TransformTarget(result, argc, args, "layer_sequence_angle")) {
    e->m_angle = QZGetFloat(args, 1);
    // Angle changes set bit 0x100.
    e->m_changeMask |= 0x100;
  }
}
void F_LayerSequenceXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = TransformTarget(result, argc, args, "layer_sequence_xscale")) {
    e->m_xscale = QZGetFloat(args, 1);
    // Both scale setters share bit 0x8000.
    e->m_changeMask |= 0x8000;
  }
}
void F_LayerSequenceYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = TransformTarget(result, argc, args, "layer_sequence_yscale")) {
    e->m_yscale = QZGetFloat(args, 1);
    e->m_changeMask |= 0x8000;
  }
}

void F_LayerSequenceHeadpos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CSequenceInstance* instance = InstanceOf(result, argc, args, 2, "layer_sequence_headpos", -1);
  if (instance == nullptr) return;
  float head = QZGetFloat(args, 1);
  // !(head > 0) is true for negatives, zero and NaN, so -3 and NaN both become 0.
  if (!(head > 0.0f)) head = 0.0f;  // not a number too
  // The head is then capped at the sequence length: with length 60, 75 becomes 60; an unknown
  // sequence leaves it uncapped.
  if (const CSequence* s = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex))
    if (head > s->m_length) head = s->m_length;
  // The current and the last head position are both set, so they hold the same value after a jump.
  instance->m_headPosition = instance->m_lastHeadPosition = head;
}

void F_LayerSequenceHeaddir(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CSequenceInstance* instance = InstanceOf(result, argc, args, 2, "layer_sequence_headdir", -1);
  if (instance == nullptr) return;
  const float direction = QZGetFloat(args, 1);
  // Only the sign counts: 0.5 gives 1 and -7 gives -1, while 0 or NaN leaves the direction as it
  // was.
  if (direction > 0.0f) instance->m_headDirection = 1.0f;
  if (direction < 0.0f) instance->m_headDirection = -1.0f;
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* instance = InstanceOf(result, argc, args, 1, "layer_sequence_pause", -1)) instance->Pause();
}

void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CSequenceInstance* instance = InstanceOf(result, argc, args, 1, "layer_sequence_play", -1);
  if (instance == nullptr) return;
  // Play runs first; the restart below applies only when the instance had finished.
  instance->Play();
  if (!instance->m_finished) return;
  // A finished sequence starts again from the end it plays away from.
  if (instance->m_headDirection < 0.0f) {
    // Playing backwards through a sequence of length 60 restarts at 59; an unknown sequence leaves
    // the head where it is.
    if (const CSequence* s = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex))
      instance->m_headPosition = instance->m_lastHeadPosition = s->m_length - 1.0f;
  } else {
    // Playing forwards restarts at 0.
    instance->m_headPosition = instance->m_lastHeadPosition = 0.0f;
  }
  // The finished flag is cleared last, in both directions.
  instance->m_finished = false;
}

void F_LayerSequenceSpeedscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The speed scale is stored as given, with no range check.
  if (CSequenceInstance* instance = InstanceOf(result, argc, args, 2, "layer_sequence_speedscale", -1))
    instance->m_speedScale = QZGetFloat(args, 1);
}

void F_LayerSequenceGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = ElementGetter(result, argc, args, "layer_sequence_get_x")) Result_Real(result, e->m_x);
}
void F_LayerSequenceGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = ElementGetter(result, argc, args, "layer_sequence_get_y")) Result_Real(result, e->m_y);
}
void F_LayerSequenceGetAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = ElementGetter(result, argc, args, "layer_sequence_get_angle"))
    Result_Real(result, e->m_angle);
}
void F_LayerSequenceGetXscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = ElementGetter(result, argc, args, "layer_sequence_get_xscale"))
    Result_Real(result, e->m_xscale);
}
void F_LayerSequenceGetYscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSequenceElement* e = ElementGetter(result, argc, args, "layer_sequence_get_yscale"))
    Result_Real(result, e->m_yscale);
}

void F_LayerSequenceGetHeadpos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The getters below answer -1 when the element or its instance is missing; only the direction
  // getter answers 1.
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_headpos", -1))
    Result_Real(result, i->m_headPosition);
}
void F_LayerSequenceGetHeaddir(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_headdir", 1))
    Result_Real(result, i->m_headDirection);
}
void F_LayerSequenceGetSequence(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is the sequence object itself, not its id.
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_sequence", -1))
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequenceIndex)) Result_Object(result, s);
}
void F_LayerSequenceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is the instance object itself.
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_instance", -1)) Result_Object(result, i);
}
void F_LayerSequenceIsPaused(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_is_paused", -1))
    Result_Real(result, i->m_paused ? 1 : 0);
}
void F_LayerSequenceIsFinished(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_is_finished", -1))
    Result_Real(result, i->m_finished ? 1 : 0);
}
void F_LayerSequenceGetSpeedscale(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_speedscale", -1))
    Result_Real(result, i->m_speedScale);
}
void F_LayerSequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceInstance* i = InstanceOf(result, argc, args, 1, "layer_sequence_get_length", -1))
    if (const CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequenceIndex)) Result_Real(result, s->m_length);
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Answers false on a wrong count, a null room, or when no element matches.
  Result_Bool(result, false);
  if (!CountIs(argc, 1, "sequence_instance_exists")) return;
  CRoom* room = TargetRoom();
  if (room == nullptr) return;
  // args[0] is read as an int32 and compared with each element's sequence index, so this asks
  // whether any sequence element of the room plays that sequence.
  const int sequence = QZGetInt32(args, 0);
  const SRoomIdList& ids = room->m_SeqInstances;
  // Each id in the room's m_SeqInstances list is resolved to an element; ids that resolve to
  // nothing or to another kind are skipped, and the first match ends the scan.
  for (int32_t i = 0; i < ids.m_count; ++i) {
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, ids.m_pItems[i], nullptr);
    if (e != nullptr && e->m_type == eLayerElementType_Sequence &&
        static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
      Result_Bool(result, true);
      return;
    }
  }
}

}  // namespace layerfn
