// The sprite drawing built-ins; see Function_Sprite.h. The running room comes through the drawing
// layer's g_DrawWorld.
#include "sprite/Function_Sprite.h"

#include <cmath>

#include "core/Console.h"
#include "core/DrawEntries.h"
#include "core/Error.h"
#include "core/Function.h"
#include "draw/BuiltinRows.h"
#include "draw/Colour.h"
#include "draw/TiledArgs.h"
#include "run/Instance.h"
#include "sprite/Sprite.h"

namespace {

// The blend colour of the forms that take no colour argument (stretched, part, and the compiled
// part entry). Only the low 24 bits are set; alpha is always passed separately.
constexpr uint32_t kWhite = 0xFFFFFF;

// The shared rule: the image index first (negative: the floor of the caller's image_index), then
// the sprite, which must exist. Null after reporting a missing sprite.
CSprite* SpriteAndImage(CInstance* self, RValue* args, int* image) {
  *image = QZGetInt32(args, 1);
  // Floor, not truncation, so the two rules differ only for a negative image_index. For example,
  // 2.7 gives 2 under both, but -0.5 gives -1 here and 0 in CompiledSprite.
  if (*image < 0) *image = static_cast<int>(std::floor(Sprite_CallerImageIndex(self)));
  // The sprite index is read after the image, so the image is resolved even when the sprite turns
  // out to be missing.
  const int index = QZGetInt32(args, 0);
  if (!Sprite_Exists(index)) {
    QZError("Trying to draw non-existing sprite.");
    return nullptr;
  }
  return Sprite_Data(index);
}

// Part drawing works on bitmap sprites only; the refusal names the built-in.
bool RefuseKind(const CSprite* sprite, const char* name) {
  // Only types 1 and 2 are refused, each with its own message. Type 0 and any other value pass to
  // the caller's drawing call.
  if (sprite->m_spriteType == 1) {
    QZError("%s: not supported for vector sprites", name);
    return true;
  }
  if (sprite->m_spriteType == 2) {
    QZError("%s: not supported for skeleton based sprites", name);
    return true;
  }
  return false;
}

// draw_self takes everything from the instance: the sprite comes from i_spriteindex, and
// Draw(self) reads the frame, position and transform from the instance itself.
void DrawSelf(CInstance* self) {
  // A null instance and an index with no sprite data end in the same report.
  CSprite* sprite = self != nullptr ? Sprite_Data(self->i_spriteindex) : nullptr;
  if (sprite == nullptr) {
    QZError("Trying to draw non-existing sprite.");
    return;
  }
  sprite->Draw(self);
}
void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*) { DrawSelf(self); }

// draw_sprite reads sprite and image (args 0–1) through the shared rule, then x and y (args 2–3)
// for DrawSimple.
void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr) return;
  const float x = QZGetFloat(args, 2), y = QZGetFloat(args, 3);
  sprite->DrawSimple(image, x, y);
}

// Arguments 4 to 8 are xscale, yscale, rotation, colour and alpha.
void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr) return;
  const float x = QZGetFloat(args, 2), y = QZGetFloat(args, 3);
  const float xscale = QZGetFloat(args, 4), yscale = QZGetFloat(args, 5), rot = QZGetFloat(args, 6);
  // The colour is cast as read, with no mask on its top byte. The compiled entry
  // QZKQL_draw_sprite_ext masks it to 24 bits.
  const uint32_t colour = static_cast<uint32_t>(QZGetInt32(args, 7));
  sprite->Draw(static_cast<float>(image), x, y, xscale, yscale, rot, colour, QZGetFloat(args, 8));
}

// The sprite is read first and the image index is passed on as read, also when negative.
void F_DrawSpritePos(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // There is no RefuseKind-free path here: a vector or skeleton sprite is refused after the
  // existence check.
  const int index = QZGetInt32(args, 0);
  if (!Sprite_Exists(index)) {
    QZError("Trying to draw non-existing sprite.");
    return;
  }
  CSprite* sprite = Sprite_Data(index);
  if (RefuseKind(sprite, "draw_sprite_pos")) return;
  const int image = QZGetInt32(args, 1);
  float p[8];
  // Args 2–9 go into p[0..7] in order and are passed on as four x, y pairs. That is 8 values plus
  // sprite, image and alpha (arg 10), giving the row's 11 arguments.
  for (int i = 0; i < 8; ++i) p[i] = QZGetFloat(args, 2 + i);
  // The colour here is fixed at 0xFFFFFFFF, top byte included, unlike kWhite.
  sprite->DrawPos(image, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0xFFFFFFFFu, QZGetFloat(args, 10));
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr) return;
  const float x = QZGetFloat(args, 2), y = QZGetFloat(args, 3), w = QZGetFloat(args, 4), h = QZGetFloat(args, 5);
  // The plain stretched form takes its alpha from the current drawing state through
  // GR_Draw_Get_Alpha, not from an argument.
  sprite->DrawStretched(image, x, y, w, h, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr) return;
  const float x = QZGetFloat(args, 2), y = QZGetFloat(args, 3), w = QZGetFloat(args, 4), h = QZGetFloat(args, 5);
  const uint32_t colour = static_cast<uint32_t>(QZGetInt32(args, 6));
  sprite->DrawStretched(image, x, y, w, h, colour, QZGetFloat(args, 7));
}

// The part rectangle (left, top, width, height) and position from argument 2 on.
struct PartArgs {
  // These are args 2–7 in this order. Every part form reads them the same way, so the ext and
  // general forms start their own arguments at 8.
  float left, top, width, height, x, y;
};
PartArgs ReadPart(RValue* args) {
  PartArgs p;
  p.left = QZGetFloat(args, 2);
  p.top = QZGetFloat(args, 3);
  p.width = QZGetFloat(args, 4);
  p.height = QZGetFloat(args, 5);
  p.x = QZGetFloat(args, 6);
  p.y = QZGetFloat(args, 7);
  return p;
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  // A missing sprite short-circuits before RefuseKind, which would otherwise dereference null.
  if (sprite == nullptr || RefuseKind(sprite, "draw_sprite_part")) return;
  const PartArgs p = ReadPart(args);
  // The plain part form uses unit scale, kWhite and the current draw alpha.
  sprite->DrawPart(image, p.left, p.top, p.width, p.height, p.x, p.y, 1, 1, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr || RefuseKind(sprite, "draw_sprite_part_ext")) return;
  const PartArgs p = ReadPart(args);
  const float xscale = QZGetFloat(args, 8), yscale = QZGetFloat(args, 9);
  const uint32_t colour = static_cast<uint32_t>(QZGetInt32(args, 10));
  sprite->DrawPart(image, p.left, p.top, p.width, p.height, p.x, p.y, xscale, yscale, colour, QZGetFloat(args, 11));
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr || RefuseKind(sprite, "draw_sprite_general")) return;
  const PartArgs p = ReadPart(args);
  const float xscale = QZGetFloat(args, 8), yscale = QZGetFloat(args, 9), rot = QZGetFloat(args, 10);
  uint32_t c[4];
  // Four colours from args 11–14 are passed in order, and alpha follows at arg 15. With 2 + 6 + 3
  // + 4 + 1 that makes the row's 16 arguments.
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(QZGetInt32(args, 11 + i));
  sprite->DrawGeneral(image, p.left, p.top, p.width, p.height, p.x, p.y, xscale, yscale, rot, c[0], c[1], c[2], c[3],
                      QZGetFloat(args, 15));
}

// Tiles the running room; outside a room nothing is read or reported.
void DrawTiled(CInstance* self, RValue* args, bool ext) {
  TiledArgs t;
  // The tiled arguments are read before the sprite, starting at argument 2. When ReadTiledArgs
  // fails, the sprite is not even looked up.
  if (!ReadTiledArgs(args, 2, ext, &t)) return;
  int image = 0;
  CSprite* sprite = SpriteAndImage(self, args, &image);
  if (sprite == nullptr) return;
  // Tiling is on in both directions over the rectangle from 0,0 to the room's width and height, as
  // ReadTiledArgs supplied them.
  sprite->DrawTiled(image, t.x, t.y, t.xscale, t.yscale, true, true, 0, 0, static_cast<float>(t.roomWidth),
                    static_cast<float>(t.roomHeight), t.colour, t.alpha);
}
void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int, RValue* args) { DrawTiled(self, args, false); }
void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int, RValue* args) { DrawTiled(self, args, true); }

// Each row is name, handler and argument count. Builtin_AddRows takes them in this order, which is
// the order of the built-ins' indices within the family.
const BuiltinRow kSpriteRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};

// The compiled entries' rule: a negative image is the caller's image_index truncated toward zero;
// a missing sprite is printed with its index. Null when missing.
CSprite* CompiledSprite(CInstance* self, int index, int* image) {
  // Plain int conversion truncates toward zero. For example, image_index 3.9 gives 3, and -0.5
  // gives 0.
  if (*image < 0) *image = static_cast<int>(Sprite_CallerImageIndex(self));
  // Here the sprite's existence is judged by Sprite_Data alone, with no Sprite_Exists call.
  CSprite* sprite = Sprite_Data(index);
  // A missing sprite goes to the debug console as a line, not to QZError, and the entry then draws
  // nothing.
  if (sprite == nullptr) dbg_csol->Output("Unable to render sprite %d\n", index);
  return sprite;
}

}  // namespace

// A null instance yields frame 0, so a negative image in that case draws the first frame.
float Sprite_CallerImageIndex(CInstance* self) { return self != nullptr ? self->GetImageIndex() : 0.0f; }


void InitSpriteDrawFunctions() { Builtin_AddRows(kSpriteRows); }

void QZKQL_draw_self(CInstance* self) { DrawSelf(self); }

void QZKQL_draw_sprite(CInstance* self, int sprite, int subimg, float x, float y) {
  CSprite* s = CompiledSprite(self, sprite, &subimg);
  // The compiled draw_sprite resolves the frame with the truncating rule, then calls the same
  // DrawSimple as the built-in.
  if (s != nullptr) s->DrawSimple(subimg, x, y);
}

void QZKQL_draw_sprite_ext(CInstance* self, int sprite, int subimg, float x, float y, float xscale, float yscale,
                           float rot, int colour, float alpha) {
  CSprite* s = CompiledSprite(self, sprite, &subimg);
  if (s != nullptr)
    s->Draw(static_cast<float>(subimg), x, y, xscale, yscale, rot, static_cast<uint32_t>(colour) & 0xFFFFFFu, alpha);
}

namespace {
// Compiled game code reaches the entry through core's table of drawing entries.
[[maybe_unused]] const bool g_drawSpriteExtSet = (g_QZDrawEntries.drawSpriteExt = QZKQL_draw_sprite_ext, true);
}  // namespace

void QZKQL_draw_sprite_part(CInstance* self, int sprite, int subimg, float left, float top, float width, float height,
                            float x, float y) {
  CSprite* s = CompiledSprite(self, sprite, &subimg);
  // This matches the draw_sprite_part built-in's defaults: unit scale, kWhite and the current draw
  // alpha.
  if (s != nullptr) s->DrawPart(subimg, left, top, width, height, x, y, 1, 1, kWhite, GR_Draw_Get_Alpha());
}
