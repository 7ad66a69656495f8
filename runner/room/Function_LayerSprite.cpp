// The sprite element built-ins (finding, creating, destroying and changing sprites placed on
// layers) and the activation of every instance on a layer; see Function_Layer.h.
#include "room/Function_Layer.h"
#include "room/LayerFunctionWorld.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"

// Sets a sprite element's image index. A sprite played through a sequence of its own wraps the
// index into its frame keys and moves the sequence to that frame; any other index is stored as
// given (negative or beyond the frames).
void _SetLayerSpriteImageIndex(CLayerSpriteElement* element, float index) {
  // Sprite_Data is null for an index with no sprite, so such an element skips the sequence step
  // and only stores the index. Only the sequence position is wrapped: m_imageIndex always keeps
  // the raw value passed in, so 7.5 on a four-frame sequence is still read back as 7.5.
  if (const CSprite* sprite = Sprite_Data(element->m_spriteIndex))
    SpriteSequence_PositionOfIndex(sprite->m_pSequence, index, element->m_sequencePos);
  element->m_imageIndex = index;
}

namespace layerfn {

namespace {

// Looks up the element named by args[0] through ElementOfKind with the sprite kind. Every handler
// below uses this and does nothing when it answers null.
CLayerSpriteElement* Sprite(RValue* args) { return ElementOfKind<CLayerSpriteElement>(args, eLayerElementType_Sprite); }

// Shared start of the two-argument setters. The result is set to -1 before the count check and no
// setter changes it afterwards, so each setter answers -1 whether or not an element was found.
CLayerSpriteElement* Setter(RValue& result, int argc, RValue* args, const char* name) {
  Result_Real(result, -1.0);
  return CountIs(argc, 2, name) ? Sprite(args) : nullptr;
}

// Shared start of the one-argument getters. A wrong count answers -1. A correct count with no
// sprite element answers `missing`, and only a found element lets the caller overwrite it with the
// field. For example, layer_sprite_get_xscale on a destroyed element answers 1.
CLayerSpriteElement* Getter(RValue& result, int argc, RValue* args, const char* name, double missing) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, name)) return nullptr;
  Result_Real(result, missing);
  return Sprite(args);
}

}  // namespace

// Takes a layer and an element name and answers the id of the sprite element of that name on the
// layer. It answers -1 for a wrong count or a layer that is not in the target room.
void F_LayerSpriteGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, "layer_sprite_get_id")) return;
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0))
    Result_Real(result, NamedElementId(layer, QZGetString(args, 1), eLayerElementType_Sprite));
}

// Answers 0 for a wrong count or a missing layer. Otherwise it answers whatever LayerElementIs
// reports for args[1] as a sprite on that layer.
void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (!CountIs(argc, 2, "layer_sprite_exists")) return;
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0)) Result_Real(result, LayerElementIs(layer, args, eLayerElementType_Sprite));
}

// Arguments are layer, x, y and sprite, in that order. The element is created only after the layer
// is found, so a missing layer raises an error and leaves no element behind.
void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 4, "layer_sprite_create")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    QZError("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  CLayerSpriteElement* element = CLayerManager::GetNewSpriteElement();
  element->m_spriteIndex = QZGetInt32(args, 3);
  element->m_x = QZGetFloat(args, 1);
  element->m_y = QZGetFloat(args, 2);
  // New sprite elements are unnamed, so they cannot be found by name through layer_sprite_get_id.
  element->m_pName = nullptr;
  // The built-in answers AddElement's value for the new element.
  Result_Real(result, AddElement(room, layer, element));
}

// Answers -1 in every case, including a successful destroy.
void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (CountIs(argc, 1, "layer_sprite_destroy")) DestroyElement(args);
}

// Answers 0 whatever happens. The new index goes through _SetLayerSpriteImageIndex so the sprite's
// own sequence position follows it.
void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (!CountIs(argc, 2, "layer_sprite_index")) return;
  if (CLayerSpriteElement* e = Sprite(args)) _SetLayerSpriteImageIndex(e, QZGetFloat(args, 1));
}

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSpriteElement* e = Setter(result, argc, args, "layer_sprite_change")) e->m_spriteIndex = QZGetInt32(args, 1);
}
void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The integer argument is reinterpreted as unsigned, so a negative value keeps its bit pattern.
  if (CLayerSpriteElement* e = Setter(result, argc, args, "layer_sprite_blend"))
    e->m_blend = static_cast<uint32_t>(QZGetInt32(args, 1));
}
void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSpriteElement* e = Getter(result, argc, args, "layer_sprite_get_sprite", -1)) Result_Real(result, e->m_spriteIndex);
}
void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerSpriteElement* e = Getter(result, argc, args, "layer_sprite_get_blend", 0)) Result_Real(result, e->m_blend);
}

// A float field's setter and getter.
#define SPRITE_FLOAT(setter, getter, name, getName, field, missing)                                      \
  void setter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                          \
    if (CLayerSpriteElement* e = Setter(result, argc, args, name)) e->field = QZGetFloat(args, 1);       \
  }                                                                                                      \
  void getter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                          \
    if (CLayerSpriteElement* e = Getter(result, argc, args, getName, missing)) Result_Real(result, e->field); \
  }
// Each line expands to one setter and one getter for a float field. The last argument is what the
// getter answers for a missing element: 0 for speed, angle, alpha, x and y, and 1 for the two
// scales.
SPRITE_FLOAT(F_LayerSpriteSpeed, F_LayerSpriteGetSpeed, "layer_sprite_speed", "layer_sprite_get_speed", m_imageSpeed, 0)
SPRITE_FLOAT(F_LayerSpriteXscale, F_LayerSpriteGetXscale, "layer_sprite_xscale", "layer_sprite_get_xscale", m_xscale, 1)
SPRITE_FLOAT(F_LayerSpriteYscale, F_LayerSpriteGetYscale, "layer_sprite_yscale", "layer_sprite_get_yscale", m_yscale, 1)
SPRITE_FLOAT(F_LayerSpriteAngle, F_LayerSpriteGetAngle, "layer_sprite_angle", "layer_sprite_get_angle", m_angle, 0)
SPRITE_FLOAT(F_LayerSpriteAlpha, F_LayerSpriteGetAlpha, "layer_sprite_alpha", "layer_sprite_get_alpha", m_alpha, 0)
SPRITE_FLOAT(F_LayerSpriteX, F_LayerSpriteGetX, "layer_sprite_x", "layer_sprite_get_x", m_x, 0)
SPRITE_FLOAT(F_LayerSpriteY, F_LayerSpriteGetY, "layer_sprite_y", "layer_sprite_get_y", m_y, 0)
#undef SPRITE_FLOAT

void F_LayerSpriteGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Answers -1 both for a wrong count and for a missing element.
  if (CLayerSpriteElement* e = Getter(result, argc, args, "layer_sprite_get_index", -1)) Result_Real(result, e->m_imageIndex);
}

// ---- Activation by layer -----------------------------------------------------------------------
// A layer's list keeps active instance elements first and deactivated ones last, so each walk
// starts at its end and stops at the first instance already in the wanted state. The elements are
// moved later, when the step updates the room's instance lists.

namespace {

// Gives null for every element that is not an instance element, so the walks below pass over
// sprites, tiles and the rest without stopping.
CInstance* BoundInstance(CLayerElementBase* e) {
  return e->m_type == eLayerElementType_Instance ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
}

// The result is 0 in every case, and these built-ins never change it. The layer is looked up only
// when exactly one argument is given.
CLayer* ActivationLayer(RValue& result, int argc, RValue* args, const char* name) {
  Result_Real(result, 0.0);
  return CountIs(argc, 1, name) ? LayerArg(TargetRoom(), args, 0) : nullptr;
}

}  // namespace

// Walks from the front of the list, where active instances sit, and flags each one as deactivated.
// For example, with [A active, B active, C deactivated] it flags A and B and stops at C without
// looking further.
void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayer* layer = ActivationLayer(result, argc, args, "instance_deactivate_layer");
  if (layer == nullptr) return;
  for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
    CLayerElementBase* next = e->m_pNext;
    if (CInstance* instance = BoundInstance(e)) {
      // Stopping here relies on the list order described above. Any instance element after the
      // first deactivated one is never visited.
      if (g_LayerFunctionWorld.deactivated(instance)) break;
      g_LayerFunctionWorld.setDeactivated(instance, true);
    }
    e = next;
  }
}

// The mirror of the walk above: it starts at the back, where deactivated instances sit, and
// reactivates them until it meets the first one already active. For example, with [A active, B
// deactivated, C deactivated] it clears C, then B, and stops at A.
void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayer* layer = ActivationLayer(result, argc, args, "instance_activate_layer");
  if (layer == nullptr) return;
  for (CLayerElementBase* e = layer->m_elements.m_pLast; e != nullptr;) {
    CLayerElementBase* previous = e->m_pPrev;
    if (CInstance* instance = BoundInstance(e)) {
      if (!g_LayerFunctionWorld.deactivated(instance)) break;
      g_LayerFunctionWorld.setDeactivated(instance, false);
    }
    e = previous;
  }
}

}  // namespace layerfn
