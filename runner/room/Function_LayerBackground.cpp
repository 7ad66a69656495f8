// The background element built-ins: finding a background layer's background, creating and
// destroying background elements, and their settings record field by field; see Function_Layer.h.
// An element of another kind, or a background element without its record, counts as missing.
#include <cmath>

#include "room/Function_Layer.h"

namespace layerfn {

namespace {

// The settings record of the background element of args[0]; null when missing.
CBackKQ2* Background(RValue* args) {
  // ElementOfKind looks args[0] up in the target room, else the running room, so the id of a
  // sprite or sequence element and an unknown id both end here as null.
  auto* e = ElementOfKind<CLayerBackgroundElement>(args, eLayerElementType_Background);
  return e != nullptr ? e->m_pBackground : nullptr;
}

// A setter: result -1, two arguments, the value read only once the element is found.
CBackKQ2* Setter(RValue& result, int argc, RValue* args, const char* name) {
  // The -1 is in place before the count check, so a wrong count answers -1 too; args[1] is not
  // read here, and each setter reads it only once this returns a record.
  Result_Real(result, -1.0);
  return CountIs(argc, 2, name) ? Background(args) : nullptr;
}

// A getter: result -1 on a wrong count, else the missing value until the element is found.
CBackKQ2* Getter(RValue& result, int argc, RValue* args, const char* name, double missing) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, name)) return nullptr;
  // Only past the count check does the result switch to the handler's own default, so
  // layer_background_get_xscale on an unknown id answers 1 while a wrong count still answers -1.
  Result_Real(result, missing);
  return Background(args);
}

}  // namespace

void F_LayerBackgroundGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_background_get_id")) return;
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  // The background is found by the layer's own name: NamedElementId answers the first background
  // element on the layer whose name matches the layer's, ignoring case; an unnamed layer or no
  // match leaves -1.
  if (layer != nullptr && layer->m_pName != nullptr)
    Result_Real(result, NamedElementId(layer, layer->m_pName, eLayerElementType_Background));
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (!CountIs(argc, 2, "layer_background_exists")) return;
  // LayerElementIs searches only this layer, so a background element with args[1]'s id that sits
  // on another layer still answers 0.
  if (CLayer* layer = LayerArg(TargetRoom(), args, 0)) Result_Real(result, LayerElementIs(layer, args, eLayerElementType_Background));
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, "layer_background_create")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  // Unlike the setters, a missing layer is raised as an error; the result stays -1.
  if (layer == nullptr) {
    QZError("layer_background_create() - could not find specified layer in current room");
    return;
  }
  CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
  auto* back = new CBackKQ2();
  // A new background is visible, shows the sprite of args[1], blends with all 32 bits set, and has
  // alpha and image speed 1; its other fields keep what CBackKQ2's constructor gives them.
  back->m_visible = 1;
  back->m_spriteIndex = QZGetInt32(args, 1);
  back->m_blend = static_cast<int32_t>(0xFFFFFFFF);
  back->m_alpha = 1.0f;
  back->m_imageSpeed = 1.0f;
  // Any record the fresh element already carries is deleted before the new one takes its place;
  // delete on null does nothing.
  delete element->m_pBackground;
  element->m_pBackground = back;
  element->m_pName = nullptr;
  // The result is the id AddElement answers for the element now on the layer.
  Result_Real(result, AddElement(room, layer, element));
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  // DestroyElement does not check the kind, so the id of any element in the addressed room is
  // removed; the result is -1 either way.
  if (CountIs(argc, 1, "layer_background_destroy")) DestroyElement(args);
}

// A float field's setter and getter.
#define BACKGROUND_FLOAT(handler, getter, name, getName, field, missing)                        \
  void handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                 \
    if (CBackKQ2* b = Setter(result, argc, args, name)) b->field = QZGetFloat(args, 1);          \
  }                                                                                              \
  void getter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                  \
    if (CBackKQ2* b = Getter(result, argc, args, getName, missing)) Result_Real(result, b->field); \
  }
// Flag fields: set with QZGetBool, answered as 1 or 0.
namespace {
void SetFlag(RValue& result, int argc, RValue* args, const char* name, uint8_t CBackKQ2::* field) {
  // QZGetBool turns args[1] into the byte the flag field holds.
  if (CBackKQ2* b = Setter(result, argc, args, name)) b->*field = QZGetBool(args, 1);
}
void GetFlag(RValue& result, int argc, RValue* args, const char* name, double missing, uint8_t CBackKQ2::* field) {
  if (CBackKQ2* b = Getter(result, argc, args, name, missing)) Result_Real(result, b->*field ? 1.0 : 0.0);
}
}  // namespace

void F_LayerBackgroundVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  // A pointer to member picks the flag, so all four flag setters and all four flag getters share
  // SetFlag and GetFlag.
  SetFlag(r, n, a, "layer_background_visible", &CBackKQ2::m_visible);
}
void F_LayerBackgroundHtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  SetFlag(r, n, a, "layer_background_htiled", &CBackKQ2::m_htiled);
}
void F_LayerBackgroundVtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  SetFlag(r, n, a, "layer_background_vtiled", &CBackKQ2::m_vtiled);
}
void F_LayerBackgroundStretch(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  SetFlag(r, n, a, "layer_background_stretch", &CBackKQ2::m_stretch);
}
void F_LayerBackgroundGetVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  // A missing element answers 1 for visible but 0 for the three other flags.
  GetFlag(r, n, a, "layer_background_get_visible", 1, &CBackKQ2::m_visible);
}
void F_LayerBackgroundGetHtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetFlag(r, n, a, "layer_background_get_htiled", 0, &CBackKQ2::m_htiled);
}
void F_LayerBackgroundGetVtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetFlag(r, n, a, "layer_background_get_vtiled", 0, &CBackKQ2::m_vtiled);
}
void F_LayerBackgroundGetStretch(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetFlag(r, n, a, "layer_background_get_stretch", 0, &CBackKQ2::m_stretch);
}

// Each expansion defines a setter and a getter; the last argument is the getter's missing default,
// 1 for the scales and 0 for alpha and speed.
BACKGROUND_FLOAT(F_LayerBackgroundXscale, F_LayerBackgroundGetXscale, "layer_background_xscale",
                 "layer_background_get_xscale", m_xscale, 1)
BACKGROUND_FLOAT(F_LayerBackgroundYscale, F_LayerBackgroundGetYscale, "layer_background_yscale",
                 "layer_background_get_yscale", m_yscale, 1)
BACKGROUND_FLOAT(F_LayerBackgroundAlpha, F_LayerBackgroundGetAlpha, "layer_background_alpha",
                 "layer_background_get_alpha", m_alpha, 0)
BACKGROUND_FLOAT(F_LayerBackgroundSpeed, F_LayerBackgroundGetSpeed, "layer_background_speed",
                 "layer_background_get_speed", m_imageSpeed, 0)
#undef BACKGROUND_FLOAT

void F_LayerBackgroundBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CBackKQ2* b = Setter(result, argc, args, "layer_background_blend")) b->m_blend = QZGetInt32(args, 1);
}
void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The blend is kept as an int32, so the all-bits default set at creation answers -1 here.
  if (CBackKQ2* b = Getter(result, argc, args, "layer_background_get_blend", 0)) Result_Real(result, b->m_blend);
}

// One handler for layer_background_sprite and layer_background_change; the image index stays.
void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CBackKQ2* b = Setter(result, argc, args, "layer_background_sprite")) b->m_spriteIndex = QZGetInt32(args, 1);
}
void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing element answers -1, as it does for the index getter.
  if (CBackKQ2* b = Getter(result, argc, args, "layer_background_get_sprite", -1)) Result_Real(result, b->m_spriteIndex);
}

// The index is truncated, then wrapped into the sprite's frames (kept as it is without a sprite).
void F_LayerBackgroundIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CBackKQ2* b = Setter(result, argc, args, "layer_background_index");
  if (b == nullptr) return;
  // Example with a 4-frame sprite: -1.7 truncates to -1, fmod gives -1, adding 4 gives 3, and the
  // second fmod keeps 3; 9 gives 1, then 5, then 1. The double fmod maps negatives into 0 to
  // frames-1.
  float value = std::trunc(QZGetFloat(args, 1));
  // A frame count of 0 or less skips the wrap, so the truncated value is stored as it is.
  const float frames = static_cast<float>(_GetSpriteFrames(b->m_spriteIndex));
  if (frames > 0.0f) value = std::fmod(std::fmod(value, frames) + frames, frames);
  b->m_imageIndex = value;
}
void F_LayerBackgroundGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CBackKQ2* b = Getter(result, argc, args, "layer_background_get_index", -1)) Result_Real(result, b->m_imageIndex);
}

}  // namespace layerfn
