// The sprite, texture and font asset built-ins; see Function_SpriteAsset.h. A sprite or font is
// missing when its table finds nothing for the index: getters then answer their default, setters
// and editors do nothing.
#include "sprite/Function_SpriteAsset.h"

#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "draw/Bitmap32.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "render/Bitmap.h"
#include "render/Graphics.h"
#include "render/ImageWriters.h"
#include "render/Texture.h"
#include "render/TextureGroupInfo.h"
#include "run/GraphicsWorld.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Font.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

namespace {

// These are the values of CSprite::m_spriteType that the checks in this file test.
enum { kBitmapSprite = 0, kVectorSprite = 1, kSkeletonSprite = 2 };

// The sprite at argument i (default 0), or null when Sprite_Data finds nothing.
CSprite* SpriteArg(RValue* args, int i = 0) { return Sprite_Data(QZGetInt32(args, i)); }
// A flag argument is on only when its integer value is above zero. For example, 1 is on, while 0
// and -1 are off.
bool Above0(RValue* args, int i) { return QZGetInt32(args, i) > 0; }

// ---- Questions ----

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Answers 1 or 0.
  Result_Real(result, Sprite_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  QZCreateString(&result, Sprite_Name(QZGetInt32(args, 0)));
}

// A number of the sprite; -1 for a missing sprite.
template <double (*Get)(const CSprite&)>
void F_SpriteGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* sprite = SpriteArg(args);
  // Every getter built on this template answers -1 for a missing sprite. For example,
  // sprite_get_width of a missing index gives -1, not 0.
  Result_Real(result, sprite != nullptr ? Get(*sprite) : -1);
}

double Number(const CSprite& s) { return s.m_numb; }
double Width(const CSprite& s) { return s.m_width; }
double Height(const CSprite& s) { return s.m_height; }
double XOffset(const CSprite& s) { return s.m_xOrigin; }
double YOffset(const CSprite& s) { return s.m_yOrigin; }
double BoxMode(const CSprite& s) { return s.m_bboxMode; }
// Box edges are floats; their fraction is cut off toward zero.
double BoxLeft(const CSprite& s) { return static_cast<int>(s.m_bbox.left); }
double BoxRight(const CSprite& s) { return static_cast<int>(s.m_bbox.right); }
double BoxTop(const CSprite& s) { return static_cast<int>(s.m_bbox.top); }
double BoxBottom(const CSprite& s) { return static_cast<int>(s.m_bbox.bottom); }

// ---- Origin, box and masks ----

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->m_xOrigin = QZGetInt32(args, 1);
  sprite->m_yOrigin = QZGetInt32(args, 2);
  // The bounding box is recomputed after the origin moves and before Room_MarkSpriteUsers runs.
  sprite->ComputeBoundingBox();
  // Each setter of origin, box mode and box ends by passing the index to Room_MarkSpriteUsers.
  Room_MarkSpriteUsers(index);
}

void F_SpriteSetBboxMode(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->SetBoundingBoxMode(QZGetInt32(args, 1));
  Room_MarkSpriteUsers(index);
}

void F_SpriteSetBbox(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  // Arguments 1–4 fill the rectangle's fields in declaration order.
  const tagQZRECT box{QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4)};
  sprite->SetBoundingBox(box);
  Room_MarkSpriteUsers(index);
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CSprite* sprite = SpriteArg(args);
  // A sprite without frames is left alone with no report.
  if (sprite == nullptr || sprite->m_numb <= 0) return;
  if (sprite->m_spriteType != kBitmapSprite) {
    QZError("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  // The order of the reads follows the arguments: separate (1), mode (2), box (3–6), kind (7),
  // tolerance (8).
  const bool separate = Above0(args, 1);
  const int mode = QZGetInt32(args, 2);
  const tagQZRECT box{QZGetFloat(args, 3), QZGetFloat(args, 4), QZGetFloat(args, 5), QZGetFloat(args, 6)};
  const int kind = QZGetInt32(args, 7);
  // The tolerance is moved into the top byte. For example, 128 becomes 0x80000000.
  const uint32_t tolerance = static_cast<uint32_t>(QZGetInt32(args, 8)) << 24;
  // Set directly: the setter would rebuild the masks before the builder below does.
  sprite->m_preciseCollision = true;
  sprite->ComputeMask(separate, mode, box, kind, tolerance);
}

// Serves the cache-size rows and sprite_get_tpe: the arguments are ignored and the answer is
// always 0.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CSprite* sprite = SpriteArg(args);
  CSprite* source = SpriteArg(args, 1);
  // Either sprite missing ends the call silently, before any type check.
  if (sprite == nullptr || source == nullptr) return;
  if (sprite->m_spriteType != kBitmapSprite) {
    QZError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (source->m_spriteType != kBitmapSprite) {
    QZError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from "
            "is a vector sprite");
    return;
  }
  sprite->SetAlphaFromSprite(source);
}

// ---- Loaders ----

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The preset -1 is always overwritten by the index that Sprite_Add returns.
  Result_Real(result, -1);
  const char* file = QZGetString(args, 0);
  const int frames = QZGetInt32(args, 1);
  int index;
  // The 6-argument form (registered for fileVersion800) passes false for the first and fourth
  // flags, takes args 2 and 3 for the middle two, and reads the origin from args 4–5. The
  // 8-argument form reads all four flags from args 2–5 and the origin from 6–7.
  if (argc == 6)
    index = Sprite_Add(file, frames, false, Above0(args, 2), Above0(args, 3), false, QZGetInt32(args, 4),
                       QZGetInt32(args, 5));
  else
    index = Sprite_Add(file, frames, Above0(args, 2), Above0(args, 3), Above0(args, 4), Above0(args, 5),
                       QZGetInt32(args, 6), QZGetInt32(args, 7));
  Result_Real(result, index);
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // A missing sprite or any argument count other than 7 or 9 answers -1 before anything is loaded.
  if (Sprite_Data(index) == nullptr || (argc != 7 && argc != 9)) {
    Result_Real(result, -1);
    return;
  }
  const char* file = QZGetString(args, 1);
  const int frames = QZGetInt32(args, 2);
  bool ok;
  // The 7-argument form fixes the first and fourth flags to true. The 9-argument form reads all
  // four from args 3–6.
  if (argc == 7)
    ok = Sprite_Replace(index, file, frames, true, Above0(args, 3), Above0(args, 4), true, QZGetInt32(args, 5),
                        QZGetInt32(args, 6));
  else
    ok = Sprite_Replace(index, file, frames, Above0(args, 3), Above0(args, 4), Above0(args, 5), Above0(args, 6),
                        QZGetInt32(args, 7), QZGetInt32(args, 8));
  Result_Real(result, ok ? 1 : 0);
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The new empty sprite is created, and its index returned, before the capture. If the capture
  // yields nothing, the sprite stays empty and the index is still the result.
  const int index = Sprite_AddEmpty();
  Result_Real(result, index);
  // The capture comes from the first five arguments, and the returned bitmap is owned here.
  IBitmap* image = GR_Surface_Screenshot_Part(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2),
                                              QZGetInt32(args, 3), QZGetInt32(args, 4));
  if (image == nullptr) return;
  CSprite* sprite = Sprite_Data(index);
  // The 11-argument form reads four flags (args 5–8) and the origin (9–10), passing true last. The
  // 9-argument form passes true first, arg 5 as the background flag, arg 6, and false. Its last
  // flag is the inverse of the background flag.
  if (argc == 11) {
    sprite->CreateFromBitmap(image, Above0(args, 5), Above0(args, 6), Above0(args, 7), Above0(args, 8),
                             QZGetInt32(args, 9), QZGetInt32(args, 10), true);
  } else {
    const bool removeBackground = Above0(args, 5);
    sprite->CreateFromBitmap(image, true, removeBackground, Above0(args, 6), false, QZGetInt32(args, 7),
                             QZGetInt32(args, 8), !removeBackground);
  }
  // The captured bitmap is deleted once the sprite has been built from it.
  delete image;
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  if (sprite->m_spriteType != kBitmapSprite) {
    QZError("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  // A sprite with frames but no per-frame bitmaps is refused. A sprite with no frames is accepted.
  if (sprite->m_ppBitmaps == nullptr && sprite->m_numb > 0) {
    QZError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  IBitmap* image = GR_Surface_Screenshot_Part(QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3),
                                              QZGetInt32(args, 4), QZGetInt32(args, 5));
  // The captured bitmap is deleted below after AddFromBitmap, as in sprite_create_from_surface.
  if (image == nullptr) return;
  // Registered with 6 arguments on older data files: the two flags are then off.
  const bool removeBackground = argc > 6 && Above0(args, 6);
  const bool smooth = argc > 7 && Above0(args, 7);
  // As in the 9-argument create form, the last flag is the inverse of removeBackground.
  sprite->AddFromBitmap(image, removeBackground, smooth, !removeBackground);
  delete image;
}

// ---- Copies and deletion ----

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // Answers -1 for a missing sprite; otherwise 1 or 0 from Sprite_Delete.
  Result_Real(result, Sprite_Data(index) == nullptr ? -1 : Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    Result_Real(result, -1);
    return;
  }
  // Skeleton sprites are checked before vector sprites, each with its own message.
  if (sprite->m_spriteType == kSkeletonSprite) {
    QZError("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  if (sprite->m_spriteType == kVectorSprite) {
    QZError("sprite_duplicate: not supported for vector sprites");
    return;
  }
  // The result is whatever index Sprite_Duplicate returns.
  Result_Real(result, Sprite_Duplicate(index));
}

// The checks sprite_assign and sprite_merge share; false after reporting the first that fails.
bool CanCombine(const CSprite* target, const CSprite* source, const char* name, const char* missing) {
  if (target == nullptr || source == nullptr) {
    // The missing message goes through "%s", so the caller's text is never read as a format
    // string.
    QZError("%s", missing);
    return false;
  }
  // The checks run vector before skeleton and target before source, so only the first failing one
  // is reported. For example, a vector target with a skeleton source reports the vector target.
  if (target->m_spriteType == kVectorSprite) {
    QZError("%s: not supported for vector sprites - destination sprite is a vector sprite", name);
    return false;
  }
  if (source->m_spriteType == kVectorSprite) {
    QZError("%s: not supported for vector sprites - source sprite is a vector sprite", name);
    return false;
  }
  if (target->m_spriteType == kSkeletonSprite) {
    QZError("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", name);
    return false;
  }
  if (source->m_spriteType == kSkeletonSprite) {
    QZError("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", name);
    return false;
  }
  return true;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int target = QZGetInt32(args, 0), source = QZGetInt32(args, 1);
  if (!CanCombine(Sprite_Data(target), Sprite_Data(source), "sprite_assign", "Cannot assign to or from non-existing sprite"))
    return;
  // CanCombine has already ruled out missing, vector and skeleton sprites on both sides; only a
  // false answer from Sprite_Assign is reported here.
  if (!Sprite_Assign(target, source)) QZError("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CSprite* target = SpriteArg(args);
  CSprite* source = SpriteArg(args, 1);
  if (!CanCombine(target, source, "sprite_merge", "Cannot merge to or from non-existing sprite")) return;
  // The merge is entirely AddFromSprite on the target, reached only after CanCombine passes.
  target->AddFromSprite(source);
}

// ---- Saving ----

// Writes w x h pixels of 0xAARRGGBB words as a PNG (whose rows are R, G, B, A bytes).
void SavePNG(const char* file, const uint32_t* words, int w, int h) {
  // The size is computed in size_t so that w*h*4 is not formed in int.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    const uint32_t p = words[i];
    // For example, 0x80FF4020 becomes the bytes FF, 40, 20, 80: red, green and blue from bits 16,
    // 8 and 0, and alpha from the top byte.
    rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(p);
    rgba[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  WritePNG32(file, rgba.data(), w, h);
}

const CBitmap32* FrameBitmap(const CSprite& sprite, int frame) {
  // The frame is checked against m_numBitmaps, not m_numb. For example, frame 3 of three bitmaps,
  // or frame -1, gives null.
  if (sprite.m_ppBitmaps == nullptr || frame < 0 || frame >= sprite.m_numBitmaps) return nullptr;
  return sprite.m_ppBitmaps[frame];
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  if (sprite->m_spriteType != kBitmapSprite) {
    QZError("sprite_save: not supported for vector sprites");
    return;
  }
  const CBitmap32* bitmap = FrameBitmap(*sprite, QZGetInt32(args, 1));
  // A frame that is out of range or lacks pixel data prints a console line and saves nothing.
  if (bitmap == nullptr || bitmap->GetData() == nullptr) {
    dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  const char* file = QZGetString(args, 2);
  if (file == nullptr) return;
  // The frame's bitmap has the sprite's size; a smaller one is saved at its own size.
  const int w = bitmap->GetWidth() < sprite->m_width ? bitmap->GetWidth() : sprite->m_width;
  const int h = bitmap->GetHeight() < sprite->m_height ? bitmap->GetHeight() : sprite->m_height;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Each row is read with the bitmap's own stride but copies only w pixels (w*4 bytes). For
  // example, a 64-wide bitmap for a 48-wide sprite keeps the first 48 of each row.
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                bitmap->GetData() + static_cast<size_t>(y) * static_cast<size_t>(bitmap->GetWidth()),
                static_cast<size_t>(w) * 4);
  SavePNG(file, pixels.data(), w, h);
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // A path that is not a string ends the call silently, before the sprite is even looked up.
  if (RValue_Kind(&args[1]) != VALUE_STRING) return;
  const CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  if (sprite->m_spriteType != kBitmapSprite) {
    QZError("sprite_save_strip: not supported for vector sprites");
    return;
  }
  // A sprite without frames writes no file.
  if (sprite->m_numb <= 0) return;
  const int w = sprite->m_width, h = sprite->m_height, frames = sprite->m_numb;
  // The strip is the frames side by side. For example, four frames 32 wide make a strip 128 wide.
  const size_t stripWidth = static_cast<size_t>(frames) * static_cast<size_t>(w);
  // The strip is prefilled with opaque black, so columns or rows that a smaller frame bitmap does
  // not cover are saved as 0xFF000000.
  std::vector<uint32_t> strip(stripWidth * static_cast<size_t>(h), 0xff000000u);
  for (int i = 0; i < frames; ++i) {
    const CBitmap32* bitmap = FrameBitmap(*sprite, i);
    if (bitmap == nullptr || bitmap->GetData() == nullptr) {
      // One frame without data abandons the whole strip, and no file is written.
      dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Rows of the frame's own width, clipped to the frame's column and the strip's height (a frame
    // bitmap larger than the sprite must not spill into the next frame or past the strip).
    const int copyWidth = bitmap->GetWidth() < w ? bitmap->GetWidth() : w;
    const int rows = bitmap->GetHeight() < h ? bitmap->GetHeight() : h;
    for (int y = 0; y < rows; ++y)
      std::memcpy(&strip[static_cast<size_t>(y) * stripWidth + static_cast<size_t>(i) * static_cast<size_t>(w)],
                  bitmap->GetData() + static_cast<size_t>(y) * static_cast<size_t>(bitmap->GetWidth()),
                  static_cast<size_t>(copyWidth) * 4);
  }
  SavePNG(QZGetString(args, 1), strip.data(), static_cast<int>(stripWidth), h);
}

// ---- Textures of sprites ----

// The texture a texture-table slot holds, or null.
Texture* SlotTexture(int slot) {
  // The slot is range-checked before GR_Texture_Get is called, so -1 or an index past tex_numb
  // gives null.
  const TextureEntry* entry = slot >= 0 && slot < tex_numb ? GR_Texture_Get(slot) : nullptr;
  return entry != nullptr ? entry->m_pTexture : nullptr;
}

using TextureAction = void (*)(Texture*);

// Uploads (or discards) the textures of every frame of a bitmap sprite.
void BitmapSpriteTextures(const CSprite& sprite, TextureAction action) {
  for (int i = 0; i < sprite.m_numb; ++i) {
    // A frame's texture-page entry is preferred. Without one, m_pTextures supplies the slot when
    // it has one for that frame; otherwise the slot stays -1 and the frame is skipped.
    const QZTPageEntry* entry = sprite.GetFrameEntry(i);
    int slot = -1;
    if (entry != nullptr)
      slot = entry->tp;
    else if (sprite.m_pTextures != nullptr && i < sprite.m_numTextures)
      slot = sprite.m_pTextures[i];
    if (Texture* t = SlotTexture(slot)) action(t);
  }
}

// The atlas pages of a skeletal sprite; false (after a line) when it has no skeleton data.
bool SkeletonTextures(const CSprite& sprite, int index, const char* name, TextureAction action) {
  CSkeletonSprite* skeleton = sprite.m_pSkeletonSprite;
  if (skeleton == nullptr || !skeleton->HasData()) {
    dbg_csol->Output("%s: skeletal sprite does not have skeleton (sprite id %d)\n", name, index);
    return false;
  }
  // Atlas pages are taken from the skeleton, not from the sprite's frames.
  const int pages = skeleton->GetNumAtlasTextures();
  for (int p = 0; p < pages; ++p) {
    const int slot = skeleton->GetAtlasTextureID(p);
    // An invalid page is logged and skipped, and the remaining pages are still handled.
    if (slot == -1) {
      dbg_csol->Output("%s: skeletal sprite atlas texture not valid (sprite id %d)\n", name, index);
      continue;
    }
    if (Texture* t = SlotTexture(slot)) action(t);
  }
  return true;
}

void SpriteTextures(RValue& result, RValue* args, const char* name, TextureAction action, bool drawFirst) {
  // Result values: 0 for a missing sprite and for a bitmap sprite; -1 stays for skeleton and
  // vector sprites.
  Result_Real(result, -1);
  const int index = QZGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
    Result_Real(result, 0);
    return;
  }
  // The flush forms pass drawFirst, so Graphics::Flush runs before any texture is discarded. The
  // prefetch forms pass false.
  if (drawFirst) Graphics::Flush();
  if (sprite->m_spriteType == kSkeletonSprite) {
    SkeletonTextures(*sprite, index, name, action);
  } else if (sprite->m_spriteType == kVectorSprite) {
    dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
  } else {
    BitmapSpriteTextures(*sprite, action);
    Result_Real(result, 0);
  }
}

void SpriteTexturesMulti(RValue& result, RValue* args, const char* name, TextureAction action, bool drawFirst) {
  Result_Real(result, -1);
  // The argument must be an array; otherwise a line is printed and the result stays -1.
  if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
    dbg_csol->Output("%s: parameter should be array of sprite indices\n", name);
    return;
  }
  const RefDynamicArrayOfRValue* array = args[0].pRefArray;
  // A null element pointer is accepted only for an empty array, which then does nothing and
  // answers 0.
  if (array == nullptr || (array->m_pArray == nullptr && array->m_length > 0)) {
    dbg_csol->Output("%s: array parameter invalid\n", name);
    return;
  }
  if (drawFirst) Graphics::Flush();
  for (int e = 0; e < array->m_length; ++e) {
    const int index = INT32_RValue(&array->m_pArray[e]);
    const CSprite* sprite = Sprite_Data(index);
    // A missing index is logged and the loop moves on to the next entry.
    if (sprite == nullptr) {
      dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
    } else if (sprite->m_spriteType == kVectorSprite) {
      dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
      return;
    } else if (sprite->m_spriteType == kSkeletonSprite) {
      SkeletonTextures(*sprite, index, name, action);
      return;
    } else {
      BitmapSpriteTextures(*sprite, action);
    }
  }
  // The result becomes 0 only when every entry has been visited.
  Result_Real(result, 0);
}

void Prefetch(Texture* t) { Graphics::PrefetchTexture(t); }
void Discard(Texture* t) { Graphics::FlushTexture(t); }

void F_SpritePrefetch(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SpriteTextures(result, args, "sprite_prefetch", Prefetch, false);
}
void F_SpriteFlush(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SpriteTextures(result, args, "sprite_flush", Discard, true);
}
void F_SpritePrefetchMulti(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SpriteTexturesMulti(result, args, "sprite_prefetch_multi", Prefetch, false);
}
void F_SpriteFlushMulti(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SpriteTexturesMulti(result, args, "sprite_flush_multi", Discard, true);
}

// ---- Speed and nine-slice ----

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    dbg_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  sprite->m_playbackSpeed = QZGetFloat(args, 1);
  // Speed and its type are stored as given, with no range check.
  sprite->m_playbackSpeedType = QZGetInt32(args, 2);
}

// kType picks m_playbackSpeedType (true) or m_playbackSpeed (false). A missing sprite answers -1
// after a console line.
template <bool kType>
void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int index = QZGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    dbg_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  Result_Real(result, kType ? sprite->m_playbackSpeedType : sprite->m_playbackSpeed);
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  // The argument count is checked here as well as at registration, and a wrong count answers -1.
  if (argc != 1) {
    QZError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    return;
  }
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    dbg_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  // The first get creates a nine-slice object and attaches it, so later gets return that same
  // object.
  if (sprite->m_pNineSlice == nullptr) sprite->Set_NineSliceData(new CNineSliceData());
  Result_Object(result, sprite->m_pNineSlice);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc != 2) {
    QZError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    return;
  }
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    dbg_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  // A nine-slice object is attached, and -1 detaches. Any other object, or any other number, only
  // prints the line below and changes nothing.
  if (RValue_Kind(&args[1]) == VALUE_OBJECT) {
    QZObjectBase* obj = args[1].pObj;
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_NINESLICE) {
      sprite->Set_NineSliceData(static_cast<CNineSliceData*>(obj));
      return;
    }
  } else if (QZGetInt32(args, 1) == -1) {
    sprite->Set_NineSliceData(nullptr);
    return;
  }
  dbg_csol->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Object(result, new CNineSliceData());
}

// ---- Textures and texture groups ----

bool Resident(int slot) {
  // A slot counts as ready only when it holds a texture whose kTexFlag_Ready bit is set; a slot
  // out of range counts as not ready.
  const Texture* t = SlotTexture(slot);
  return t != nullptr && (t->m_Flags & kTexFlag_Ready) != 0;
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, 0);
  // A string names a texture group, and the group is ready only when each of its textures is. The
  // loop stops at the first one that is not, and a group with no textures answers 1.
  if (RValue_Kind(&args[0]) == VALUE_STRING) {
    const char* name = QZGetString(args, 0);
    const TextureGroupInfo* group = TextureGroupInfo_Find(name);
    if (group == nullptr) {
      dbg_csol->Output("texture_is_ready(): Texture group %s not found\n", name);
      return;
    }
    bool ready = true;
    for (int i = 0; i < group->m_NumTextures && ready; ++i) ready = Resident(group->m_pTextures[i]);
    Result_Real(result, ready ? 1 : 0);
    return;
  }
  // Any other value is taken as a single texture slot.
  Result_Real(result, Resident(QZGetInt32(args, 0)) ? 1 : 0);
}

void GroupOrTexture(RValue& result, RValue* args, const char* name, TextureAction action) {
  // Every path leaves the result at -1; only the textures are acted on.
  Result_Real(result, -1);
  if (RValue_Kind(&args[0]) == VALUE_STRING) {
    const char* groupName = QZGetString(args, 0);
    const TextureGroupInfo* group = TextureGroupInfo_Find(groupName);
    if (group == nullptr) {
      dbg_csol->Output("%s(): Texture group %s not found\n", name, groupName);
      return;
    }
    for (int i = 0; i < group->m_NumTextures; ++i)
      if (Texture* t = SlotTexture(group->m_pTextures[i])) action(t);
    return;
  }
  if (Texture* t = SlotTexture(QZGetInt32(args, 0))) action(t);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  GroupOrTexture(result, args, "texture_prefetch", Prefetch);
}
void F_TextureFlush(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  GroupOrTexture(result, args, "texture_flush", Discard);
}

// The id list of a group that a texturegroup_get_ built-in reads.
struct GroupList {
  // This is the built-in's own name, used in the argument-count error.
  const char* name;
  // The two accessors give the group's id array and its length, so one template serves all four
  // lists.
  const int32_t* (*ids)(const TextureGroupInfo&);
  int (*count)(const TextureGroupInfo&);
};

template <const GroupList& kList>
void F_TextureGroupGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Any count but one reports an error and answers -1.
  if (argc != 1) {
    QZError("%s() - needs the name of the texture group", kList.name);
    Result_Real(result, -1);
    return;
  }
  Result_Undefined(result);
  // The result starts as an empty array, so an unknown group answers [] rather than -1.
  CreateArray(&result, 0);
  const TextureGroupInfo* group = TextureGroupInfo_Find(QZGetString(args, 0));
  if (group == nullptr) return;
  const int32_t* ids = kList.ids(*group);
  // Each id is appended as a real, in the group's order.
  for (int i = 0; i < kList.count(*group); ++i) {
    RValue v{};
    Result_Real(v, ids[i]);
    AddRValueToArray(&result, &v);
  }
}

// The lambdas convert to plain function pointers, which lets these constexpr objects serve as
// template reference arguments.
constexpr GroupList kTextures{"texturegroup_get_textures", [](const TextureGroupInfo& g) -> const int32_t* { return g.m_pTextures; },
                              [](const TextureGroupInfo& g) { return static_cast<int>(g.m_NumTextures); }};
constexpr GroupList kSprites{"texturegroup_get_sprites", [](const TextureGroupInfo& g) { return g.m_pSprites; },
                             [](const TextureGroupInfo& g) { return static_cast<int>(g.m_NumSprites); }};
constexpr GroupList kFonts{"texturegroup_get_fonts", [](const TextureGroupInfo& g) { return g.m_pFonts; },
                           [](const TextureGroupInfo& g) { return static_cast<int>(g.m_NumFonts); }};
constexpr GroupList kTilesets{"texturegroup_get_tilesets", [](const TextureGroupInfo& g) { return g.m_pTilesets; },
                              [](const TextureGroupInfo& g) { return static_cast<int>(g.m_NumTilesets); }};

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_TextureDebugMessages = QZGetInt32(args, 0);
  // The flag is stored as an integer from argument 0, and the answer is always -1.
  Result_Real(result, -1);
}

// ---- Fonts ----

CFontKQ* FontArg(RValue* args) { return Font_Data(QZGetInt32(args, 0)); }

void F_FontExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Font_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}
void F_FontGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  QZCreateString(&result, Font_Name(QZGetInt32(args, 0)));
}
void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CFontKQ* font = FontArg(args);
  // An empty string is the answer for a missing font and for a font without a name.
  QZCreateString(&result, font != nullptr && font->GetName() != nullptr ? font->GetName() : "");
}

// kMissing is the answer for a missing font: 0 for size, bold and italic, and -1 for first and
// last.
template <double (*Get)(const CFontKQ&), int kMissing>
void F_FontGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CFontKQ* font = FontArg(args);
  Result_Real(result, font != nullptr ? Get(*font) : kMissing);
}

double Size(const CFontKQ& f) { return f.GetSize(); }
double Bold(const CFontKQ& f) { return f.GetBold() ? 1 : 0; }
double Italic(const CFontKQ& f) { return f.GetItalic() ? 1 : 0; }
double First(const CFontKQ& f) { return f.GetFirst(); }
double Last(const CFontKQ& f) { return f.GetLast(); }

// The flag is stored for later font_add calls to read; font_add_get_enable_aa answers it as 1 or
// 0.
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int, RValue* args) { g_FontAntialias = QZGetBool(args, 0); }
void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_FontAntialias ? 1 : 0);
}

void F_FontAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The file name, size, two flags and two integers are passed to Font_Add in argument order, and
  // its return value is the result.
  Result_Real(result, Font_Add(QZGetString(args, 0), QZGetFloat(args, 1), QZGetBool(args, 2), QZGetBool(args, 3),
                               QZGetInt32(args, 4), QZGetInt32(args, 5)));
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int sprite = QZGetInt32(args, 0);
  // A missing source sprite answers -1 and no font is created.
  if (!Sprite_Exists(sprite)) {
    QZError("Trying to create font from non-existing sprite.");
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, Font_AddSprite(sprite, QZGetInt32(args, 1), QZGetBool(args, 2), QZGetInt32(args, 3)));
}

void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int sprite = QZGetInt32(args, 0);
  if (!Sprite_Exists(sprite)) {
    QZError("Trying to create font from non-existing sprite.");
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, Font_AddSpriteExt(sprite, QZGetString(args, 1), QZGetBool(args, 2), QZGetInt32(args, 3)));
}

// The checks of the two replacing forms; false (result 0) when the sprite is missing.
bool CanReplaceFont(RValue& result, RValue* args) {
  if (!Font_Exists(QZGetInt32(args, 0))) QZError("Trying to replace non-existing font.");
  if (!Sprite_Exists(QZGetInt32(args, 1))) {
    QZError("Trying to replace font from non-existing sprite.");
    Result_Real(result, 0);
    return false;
  }
  return true;
}

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (!CanReplaceFont(result, args)) return;
  // The font, sprite, an integer, a flag and an integer (args 0–4) go to Font_ReplaceSprite, and
  // success answers 1.
  Result_Real(result, Font_ReplaceSprite(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2),
                                         QZGetBool(args, 3), QZGetInt32(args, 4))
                          ? 1
                          : 0);
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (!CanReplaceFont(result, args)) return;
  Result_Real(result, Font_ReplaceSpriteExt(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetString(args, 2),
                                            QZGetBool(args, 3), QZGetInt32(args, 4))
                          ? 1
                          : 0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // Deleting a missing font answers 0 after an error; otherwise 1 or 0 from Font_Delete.
  if (!Font_Exists(index)) {
    QZError("Trying to delete non-existing font.");
    Result_Real(result, 0);
    return;
  }
  Result_Real(result, Font_Delete(index) ? 1 : 0);
}

}  // namespace

// fileVersion800 picks the argument counts of the loaders, so each handler's argc test sees the
// form registered. Only that branch registers sprite_save_strip. The speed rows exist only when
// newer is set.
void InitSpriteAssetFunctions(bool fileVersion800, bool newer) {
  Function_Add("sprite_exists", F_SpriteExists, 1, false);
  Function_Add("sprite_get_name", F_SpriteGetName, 1, false);
  Function_Add("sprite_get_number", F_SpriteGet<Number>, 1, false);
  Function_Add("sprite_get_width", F_SpriteGet<Width>, 1, false);
  Function_Add("sprite_get_height", F_SpriteGet<Height>, 1, false);
  Function_Add("sprite_get_xoffset", F_SpriteGet<XOffset>, 1, false);
  Function_Add("sprite_get_yoffset", F_SpriteGet<YOffset>, 1, false);
  Function_Add("sprite_get_bbox_mode", F_SpriteGet<BoxMode>, 1, false);
  Function_Add("sprite_get_bbox_left", F_SpriteGet<BoxLeft>, 1, false);
  Function_Add("sprite_get_bbox_right", F_SpriteGet<BoxRight>, 1, false);
  Function_Add("sprite_get_bbox_top", F_SpriteGet<BoxTop>, 1, false);
  Function_Add("sprite_get_bbox_bottom", F_SpriteGet<BoxBottom>, 1, false);
  Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9, false);
  // These four rows all use F_Zero: they take their arguments and answer 0.
  Function_Add("sprite_set_cache_size", F_Zero, 2, false);
  Function_Add("sprite_set_cache_size_ext", F_Zero, 3, false);
  Function_Add("font_set_cache_size", F_Zero, 2, false);
  Function_Add("sprite_get_tpe", F_Zero, 2, false);
  Function_Add("sprite_set_offset", F_SpriteSetOffset, 3, false);
  Function_Add("sprite_set_bbox_mode", F_SpriteSetBboxMode, 2, false);
  Function_Add("sprite_set_bbox", F_SpriteSetBbox, 5, false);
  Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, false);
  // The 6, 9, 8 and 7 counts here match the argc branches in F_SpriteAdd,
  // F_SpriteCreateFromSurface, F_SpriteAddFromSurface and F_SpriteReplace.
  if (fileVersion800) {
    Function_Add("sprite_add", F_SpriteAdd, 6, false);
    Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9, false);
    Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8, false);
    Function_Add("sprite_replace", F_SpriteReplace, 7, false);
    Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2, false);
  } else {
    // The 8, 11, 6 and 9 counts select those handlers' other forms; sprite_add_from_surface then
    // reads neither flag.
    Function_Add("sprite_add", F_SpriteAdd, 8, false);
    Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 11, false);
    Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 6, false);
    Function_Add("sprite_replace", F_SpriteReplace, 9, false);
  }
  Function_Add("sprite_delete", F_SpriteDelete, 1, false);
  Function_Add("sprite_duplicate", F_SpriteDuplicate, 1, false);
  Function_Add("sprite_assign", F_SpriteAssign, 2, false);
  Function_Add("sprite_merge", F_SpriteMerge, 2, false);
  Function_Add("sprite_save", F_SpriteSave, 3, false);
  Function_Add("sprite_prefetch", F_SpritePrefetch, 1, false);
  Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1, false);
  Function_Add("sprite_flush", F_SpriteFlush, 1, false);
  Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1, false);
  if (newer) {
    Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3, false);
    Function_Add("sprite_get_speed_type", F_SpriteGetSpeed<true>, 1, false);
    Function_Add("sprite_get_speed", F_SpriteGetSpeed<false>, 1, false);
  }
  Function_Add("sprite_get_nineslice", F_SpriteGetNineSlice, 1, false);
  Function_Add("sprite_set_nineslice", F_SpriteSetNineSlice, 2, false);
  Function_Add("sprite_nineslice_create", F_SpriteNineSliceCreate, 0, false);
}

void InitTextureAssetFunctions() {
  Function_Add("texture_is_ready", F_TextureIsReady, 1, false);
  Function_Add("texture_prefetch", F_TexturePrefetch, 1, false);
  Function_Add("texture_flush", F_TextureFlush, 1, false);
  // One template instantiation per GroupList object.
  Function_Add("texturegroup_get_textures", F_TextureGroupGet<kTextures>, 1, false);
  Function_Add("texturegroup_get_sprites", F_TextureGroupGet<kSprites>, 1, false);
  Function_Add("texturegroup_get_fonts", F_TextureGroupGet<kFonts>, 1, false);
  Function_Add("texturegroup_get_tilesets", F_TextureGroupGet<kTilesets>, 1, false);
  Function_Add("texture_debug_messages", F_TextureDebugMessages, 1, false);
}

void InitFontAssetFunctions() {
  Function_Add("font_exists", F_FontExists, 1, false);
  Function_Add("font_get_name", F_FontGetName, 1, false);
  Function_Add("font_get_fontname", F_FontGetFontName, 1, false);
  Function_Add("font_get_size", F_FontGet<Size, 0>, 1, false);
  Function_Add("font_get_bold", F_FontGet<Bold, 0>, 1, false);
  Function_Add("font_get_italic", F_FontGet<Italic, 0>, 1, false);
  // First and last use -1 for a missing font, unlike the other getters' 0.
  Function_Add("font_get_first", F_FontGet<First, -1>, 1, false);
  Function_Add("font_get_last", F_FontGet<Last, -1>, 1, false);
  Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1, false);
  Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0, false);
  Function_Add("font_add", F_FontAdd, 6, false);
  Function_Add("font_add_sprite", F_FontAddSprite, 4, false);
  Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4, false);
  Function_Add("font_replace_sprite", F_FontReplaceSprite, 5, false);
  Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, false);
  Function_Add("font_delete", F_FontDelete, 1, false);
}
