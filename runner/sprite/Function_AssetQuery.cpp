// The asset texture and info built-ins; see Function_AssetQuery.h. Description structs are plain
// script structs with their members added in a fixed order.
#include "sprite/Function_AssetQuery.h"

#include <cmath>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/ObjectProperties.h"
#include "core/ScriptObject.h"
#include "core/UTF8.h"
#include "draw/Background.h"
#include "draw/BuiltinRows.h"
#include "draw/TextureTable.h"
#include "render/Texture.h"
#include "sequence/SpriteSequenceInfo.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/SkeletonSpriteInfo.h"
#include "sprite/Font.h"
#include "sprite/Function_Sprite.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

namespace {

constexpr const char* kNoSprite = "Trying to get texture from non-existing sprite.";
constexpr const char* kNoFont = "trying to get texture from non-existing font";
constexpr const char* kNoBackground = "Trying to get texture from non-existing background.";

// ---- Results ----

void Result_Handle(RValue& result, int64_t handle) {
  // Releases whatever the result held before it is overwritten. The handle is stored as a
  // pointer-kind value so that scripts pass it back to the texture built-ins.
  FREE_RValue__Pre(&result);
  result.v64 = handle;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// The result becomes a new empty struct.
QZObjectBase* Result_Struct(RValue& result) {
  // The object is stored in the result first, and the generic constructor then runs on that result
  // so it becomes a plain script struct. The object is returned so the caller can add members in
  // order.
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  Result_Object(result, obj);
  JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
  return obj;
}

// Adds a new struct member and returns it.
QZObjectBase* AddStruct(QZObjectBase* owner, const char* name) {
  // The struct is built in a temporary undefined value and then added to the owner under the given
  // name.
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZObjectBase* obj = Result_Struct(v);
  owner->Add(name, v, 0);
  return obj;
}

// Adds an array member (copied in) and releases the caller's reference.
void AddArray(QZObjectBase* owner, const char* name, RValue& array) {
  // The caller's array value is freed here, so it must not be used after the call.
  owner->Add(name, array, 0);
  FREE_RValue(&array);
}

void AppendReal(RValue& array, double d) {
  RValue v{};
  v.kind = VALUE_REAL;
  v.val = d;
  AddRValueToArray(&array, &v);
}

// The new struct is returned through obj, so members can be added to it after it is already in the
// array.
void AppendStruct(RValue& array, QZObjectBase** obj) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  *obj = Result_Struct(v);
  AddRValueToArray(&array, &v);
}

// ---- Texture coordinates ----

// The texture of a page entry, or null.
Texture* EntryTexture(const QZTPageEntry* e) { return e != nullptr ? GR_Texture_Get_Surface(e->tp) : nullptr; }

// The eight-element array of a page entry: its rectangle on the page in texture coordinates, the
// pixels trimmed left and top, and the kept fraction of the frame; 0, 0, 1, 1, 0, 0, 1, 1 without an
// entry (or without a texture to measure it on).
void UVArray(RValue& result, const QZTPageEntry* e) {
  // Fallback case: with no entry, no texture, or a zero-sized texture, the default array is
  // produced. Worked example: on a page 1024 wide, an entry with x = 256 and CropWidth = 128 gives
  // left 0.25 and right 0.375. An entry with w = 50 and OW = 100 gives kept_w 0.5. A zero OW or OH
  // gives 1 rather than a division by zero.
  const Texture* t = EntryTexture(e);
  Result_Undefined(result);
  if (t == nullptr || t->m_Width <= 0 || t->m_Height <= 0) {
    CreateArray(&result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
    return;
  }
  // The reciprocals and the products are computed in float and only widened to double afterwards.
  const float rw = 1.0f / static_cast<float>(t->m_Width), rh = 1.0f / static_cast<float>(t->m_Height);
  const double kept_w = e->OW > 0 ? static_cast<double>(e->w) / e->OW : 1.0;
  const double kept_h = e->OH > 0 ? static_cast<double>(e->h) / e->OH : 1.0;
  CreateArray(&result, 8, static_cast<double>(e->x * rw), static_cast<double>(e->y * rh),
              static_cast<double>((e->x + e->CropWidth) * rw), static_cast<double>((e->y + e->CropHeight) * rh),
              static_cast<double>(e->xoffset), static_cast<double>(e->yoffset), kept_w, kept_h);
}

// The four-element variant for fonts.
void FontUVArray(RValue& result, const QZTPageEntry* e) {
  // This is the same texture-rectangle computation as UVArray, without the trim offsets or the
  // kept fractions.
  const Texture* t = EntryTexture(e);
  Result_Undefined(result);
  if (t == nullptr || t->m_Width <= 0 || t->m_Height <= 0) {
    CreateArray(&result, 4, 0.0, 0.0, 1.0, 1.0);
    return;
  }
  const float rw = 1.0f / static_cast<float>(t->m_Width), rh = 1.0f / static_cast<float>(t->m_Height);
  CreateArray(&result, 4, static_cast<double>(e->x * rw), static_cast<double>(e->y * rh),
              static_cast<double>((e->x + e->CropWidth) * rw), static_cast<double>((e->y + e->CropHeight) * rh));
}

// The sprite index and image (negative: the floor of the caller's image_index) of arguments 0
// and 1; null after reporting a missing sprite.
CSprite* SpriteArg(CInstance* self, RValue* args, int* image) {
  // A negative image is replaced by the caller's image index, rounded down. For example, -1 with
  // an image index of 2.7 gives frame 2. On a missing sprite the result is left untouched, so
  // callers simply return.
  const int index = QZGetInt32(args, 0);
  *image = QZGetInt32(args, 1);
  if (*image < 0) *image = static_cast<int>(std::floor(Sprite_CallerImageIndex(self)));
  if (!Sprite_Exists(index)) {
    QZError("%s", kNoSprite);
    return nullptr;
  }
  return Sprite_Data(index);
}

void F_SpriteGetTexture(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteArg(self, args, &image);
  if (sprite == nullptr) return;
  // Types 1 and 2 get a result of -1, set before the error is reported.
  if (sprite->m_spriteType == 1 || sprite->m_spriteType == 2) {
    Result_Real(result, -1);
    QZError(sprite->m_spriteType == 1 ? "sprite_get_texture: not supported for vector sprites"
                                      : "sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  Result_Handle(result, sprite->GetTexture(image));
}

void F_SpriteGetBaseUV(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteArg(self, args, &image);
  if (sprite == nullptr) return;
  // Only type 0 sprites produce UVs. Any other type reports an error and leaves the result
  // unchanged.
  if (sprite->m_spriteType != 0) {
    QZError("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  // A sprite with no frames passes a null entry, which yields the default array.
  UVArray(result, sprite->m_numb > 0 ? sprite->GetFrameEntry(image) : nullptr);
}

// Callers return without touching the result when this yields null.
CFontKQ* FontArg(RValue* args) {
  CFontKQ* font = Font_Data(QZGetInt32(args, 0));
  if (font == nullptr) QZError("%s", kNoFont);
  return font;
}

void F_FontGetBaseUV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CFontKQ* font = FontArg(args);
  // A font without a page entry, such as a run-time font, gets 0, 0, 1, 1.
  if (font != nullptr) FontUVArray(result, font->m_pTPE);
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CFontKQ* font = FontArg(args);
  if (font != nullptr) Result_Handle(result, font->GetTexture());
}

// A glyph's position on the font's texture page.
int GlyphX(const CFontKQ* font, const QZGlyph2* g) { return g->x + (font->m_pTPE != nullptr ? font->m_pTPE->x : 0); }
// Glyph coordinates are relative to the font's page entry when it has one. For example, an entry
// at y = 64 and a glyph at y = 10 give 74. Without an entry, the glyph's own coordinates are used.
int GlyphY(const CFontKQ* font, const QZGlyph2* g) { return g->y + (font->m_pTPE != nullptr ? font->m_pTPE->y : 0); }

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CFontKQ* font = FontArg(args);
  if (font == nullptr) return;
  // Argument 1 is taken as the character code. When no glyph comes back, the result is left
  // unchanged. Otherwise the struct holds only the glyph's page position.
  const QZGlyph2* glyph = font->GetGlyph(static_cast<uint32_t>(QZGetInt32(args, 1)), true);
  if (glyph == nullptr) return;
  QZObjectBase* s = Result_Struct(result);
  s->Add("x", GlyphX(font, glyph), 0);
  s->Add("y", GlyphY(font, glyph), 0);
}

void AddGlyph(QZObjectBase* glyphs, const CFontKQ* font, const QZGlyph2* g) {
  // The member name is the glyph's character written as UTF-8 and terminated in place.
  char name[8];
  char* cursor = name;
  utf8_add_char(&cursor, g->ch);
  *cursor = '\0';
  QZObjectBase* s = AddStruct(glyphs, name);
  // For sprite fonts, w holds a frame index rather than a width, so the pixel fields are not
  // reported.
  if (font->m_spriteIndex >= 0) {
    s->Add("char", static_cast<int>(g->w), 0);  // the frame that draws the glyph
    return;
  }
  s->Add("char", static_cast<int>(g->ch), 0);
  s->Add("x", GlyphX(font, g), 0);
  s->Add("y", GlyphY(font, g), 0);
  s->Add("w", static_cast<int>(g->w), 0);
  s->Add("h", static_cast<int>(g->h), 0);
  s->Add("shift", static_cast<int>(g->shift), 0);
  s->Add("offset", static_cast<int>(g->offset), 0);
  // Kerning is flattened as preceding character, amount, preceding character, amount, and so on.
  // For example, two pairs become four reals. A glyph without pairs gets no kerning member.
  if (g->kerning <= 0) return;
  RValue kerning{};
  CreateArray(&kerning, 0);
  const int16_t* pairs = g->Pairs();
  for (int k = 0; k < 2 * g->kerning; ++k) AppendReal(kerning, pairs[k]);
  AddArray(s, "kerning", kerning);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Unlike FontArg, a missing font reports no error; the result is just left unchanged.
  CFontKQ* font = Font_Data(QZGetInt32(args, 0));
  if (font == nullptr) return;
  QZObjectBase* s = Result_Struct(result);
  s->Add("ascenderOffset", font->m_ascenderOffset, 0);
  s->Add("ascender", font->m_ascender, 0);
  s->Add("size", static_cast<double>(font->m_size), 0);
  s->Add("spriteIndex", font->m_spriteIndex, 0);
  // A font with a page entry reports that page's texture. Otherwise it reports the texture of its
  // own glyph cache.
  s->Add("texture", font->m_pTPE != nullptr ? static_cast<int>(font->m_pTPE->tp) : font->m_ownTexture, 0);
  s->Add("name", font->GetName() != nullptr ? font->GetName() : "", 0);
  s->Add("bold", font->m_bold, 0);
  s->Add("italic", font->m_italic, 0);
  QZObjectBase* glyphs = AddStruct(s, "glyphs");
  // Null glyph pointers are skipped, so the glyphs struct can hold fewer members than m_numGlyphs.
  for (int i = 0; i < font->m_numGlyphs; ++i)
    if (font->m_ppGlyphs[i] != nullptr) AddGlyph(glyphs, font, font->m_ppGlyphs[i]);
}

void AddFrames(QZObjectBase* s, const CSprite* sprite) {
  RValue frames{};
  CreateArray(&frames, 0);
  for (int i = 0; i < sprite->m_numb; ++i) {
    QZObjectBase* f = nullptr;
    AppendStruct(frames, &f);
    const QZTPageEntry* e = sprite->m_ppTPE != nullptr ? sprite->m_ppTPE[i] : nullptr;
    // A frame without a page entry stays an empty struct, so array positions still match frame
    // numbers.
    if (e == nullptr) continue;
    f->Add("x", static_cast<int>(e->x), 0);
    f->Add("y", static_cast<int>(e->y), 0);
    f->Add("w", static_cast<int>(e->w), 0);
    f->Add("h", static_cast<int>(e->h), 0);
    f->Add("x_offset", static_cast<int>(e->xoffset), 0);
    f->Add("y_offset", static_cast<int>(e->yoffset), 0);
    f->Add("crop_width", static_cast<int>(e->CropWidth), 0);
    f->Add("crop_height", static_cast<int>(e->CropHeight), 0);
    f->Add("original_width", static_cast<int>(e->OW), 0);
    f->Add("original_height", static_cast<int>(e->OH), 0);
    f->Add("texture", static_cast<int>(e->tp), 0);
  }
  AddArray(s, "frames", frames);
}

// What the sprite holds of its skeleton: the atlas pages' textures, then the setup data's names,
// bones and slots.
void AddSkeleton(QZObjectBase* s, const CSprite* sprite) {
  CSkeletonSprite* skeleton = sprite->m_pSkeletonSprite;
  // Without a skeleton, num_atlas is 0 and atlas_textures is an empty array.
  const int n = skeleton != nullptr ? skeleton->GetNumAtlasTextures() : 0;
  s->Add("num_atlas", n, 0);
  RValue textures{};
  CreateArray(&textures, 0);
  for (int i = 0; i < n; ++i) AppendReal(textures, skeleton->GetAtlasTextureID(i));
  AddArray(s, "atlas_textures", textures);
  s->Add("premultiplied", false, 0);
  // Setup-data members are added only when a skeleton is attached; premultiplied is always
  // reported as false.
  if (skeleton != nullptr) SkeletonSprite_AddInfo(skeleton, s);
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // A missing sprite reports no error and leaves the result unchanged.
  if (!Sprite_Exists(index)) return;
  const CSprite* sprite = Sprite_Data(index);
  QZObjectBase* s = Result_Struct(result);
  s->Add("width", sprite->m_width, 0);
  s->Add("height", sprite->m_height, 0);
  s->Add("xoffset", sprite->m_xOrigin, 0);
  s->Add("yoffset", sprite->m_yOrigin, 0);
  s->Add("transparent", sprite->m_transparent, 0);
  s->Add("smooth", sprite->m_smooth, 0);
  s->Add("preload", sprite->m_preload, 0);
  s->Add("type", sprite->m_spriteType, 0);
  s->Add("bbox_left", static_cast<double>(sprite->m_bbox.left), 0);
  s->Add("bbox_top", static_cast<double>(sprite->m_bbox.top), 0);
  s->Add("bbox_right", static_cast<double>(sprite->m_bbox.right), 0);
  s->Add("bbox_bottom", static_cast<double>(sprite->m_bbox.bottom), 0);
  s->Add("name", sprite->m_pName != nullptr ? sprite->m_pName : "", 0);
  s->Add("num_subimages", sprite->m_numb, 0);
  const bool sequence = sprite->m_pSequence != nullptr;
  // Without a sequence, frame_speed and frame_type are both -1.
  s->Add("frame_speed", sequence ? static_cast<double>(sprite->m_playbackSpeed) : -1.0, 0);
  s->Add("frame_type", sequence ? sprite->m_playbackSpeedType : -1, 0);
  s->Add("use_mask", sprite->m_preciseCollision, 0);
  // m_numMasks is used when positive; otherwise m_numWADMasks is used.
  s->Add("num_masks", sprite->m_numMasks > 0 ? sprite->m_numMasks : sprite->m_numWADMasks, 0);
  // Frames are listed only for type 0 and skeleton data only for type 2. Any other type gets
  // neither.
  if (sprite->m_spriteType == 0) AddFrames(s, sprite);
  if (sprite->m_spriteType == 2) AddSkeleton(s, sprite);
  if (sprite->m_pNineSlice != nullptr) {
    // The member refers to the sprite's nine-slice object itself. A sprite without one gets an
    // undefined member, so the key is always present.
    s->Add("nineslice", static_cast<QZObjectBase*>(sprite->m_pNineSlice), 0);
  } else {
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    s->Add("nineslice", undefined, 0);
  }
  // Sequence members are added last, after all the fixed members.
  if (sequence) SpriteSequence_AddInfo(sprite->m_pSequence, s);
}

// ---- Textures ----

// The texture slot a handle names (a page entry names its page), -1 for none or an illegal value.
int TextureSlotArg(RValue* args) {
  int slot = -1;
  GR_Texture_Handle(QZGetPtrOrInt(args, 0), &slot, nullptr);
  return slot;
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A slot of -1 is passed on to the width and height queries as it is.
  Result_Real(result, GR_Texture_Get_Width(TextureSlotArg(args)));
}
void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Texture_Get_Height(TextureSlotArg(args)));
}
void F_TexturePreload(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Texture_Preload(TextureSlotArg(args)); }
void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int slot = TextureSlotArg(args);
  GR_Texture_Set_Priority(slot, QZGetInt32(args, 1));
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int scale = QZGetInt32(args, 0);
  // scale & (scale - 1) clears the lowest set bit, so the result is zero only for powers of two.
  // For example, 8 & 7 = 0 is accepted, while 6 & 5 = 4 is rejected. The scale <= 0 test comes
  // first because 0 & -1 is also 0.
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    QZError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  g_TextureScale = scale;
}

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The handle is resolved to a page entry; when no entry results, the default array is produced.
  UVArray(result, GR_TexturePage_FromHandle(QZGetPtrOrInt(args, 0)));
}

// Each row gives the script name, the function and its argument count. Registration follows the
// table order.
const BuiltinRow kAssetQueryRows[] = {
    {"sprite_get_uvs", F_SpriteGetBaseUV, 2},
    {"font_get_uvs", F_FontGetBaseUV, 2},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_info", F_SpriteGetInfo, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"texture_get_uvs", F_TextureGetUVs, 1},
};

}  // namespace

void InitAssetQueryFunctions() { Builtin_AddRows(kAssetQueryRows); }

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // A missing tile set reports an error and leaves the result unchanged.
  if (!Background_Exists(index)) {
    QZError("%s", kNoBackground);
    return;
  }
  Result_Handle(result, Background_Data(index)->GetTexture());
}

void F_TilesetGetBaseUV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  if (!Background_Exists(index)) {
    QZError("%s", kNoBackground);
    return;
  }
  // The tile set's texture handle is turned back into a page entry so its rectangle can be
  // measured. When it yields no entry, the default array results.
  UVArray(result, GR_TexturePage_FromHandle(Background_Data(index)->GetTexture()));
}
