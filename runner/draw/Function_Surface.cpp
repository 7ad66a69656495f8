// The surface built-ins: creating, resizing, freeing and querying surfaces, directing drawing into
// them, drawing them, reading their pixels, saving them and copying between them. The surface
// table and target stack are Surface.h's; these handlers read arguments, report misuse and
// translate results. See Function_Surface.h.
#include "draw/Function_Surface.h"

#include "core/BuiltinResult.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "draw/BuiltinRows.h"
#include "draw/Colour.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/TiledArgs.h"
#include "render/Graphics.h"
#include "render/ImageWriters.h"
#include "render/RenderStateManager.h"

namespace {

// Untinted colour for the draw calls that take no colour argument.
constexpr uint32_t kWhite = 0xFFFFFF;
// Per-side limit checked only by surface_resize. surface_create does not apply it.
constexpr int kMaxSurfaceSize = 8192;

// Reports the error and returns true when the id is not a live surface, so callers can bail out in
// one line.
bool MissingSurface(int id) {
  if (GR_Surface_Exists(id)) return false;
  QZError("Trying to use non-existing surface.");
  return true;
}

// Resolves a surface id to its texture id and then to the texture object that pixel grabs and
// copies work on.
Texture* TargetOf(int id) { return GR_Texture_Get_Surface(GR_Surface_Get_Texture(id)); }

// The pixel word at (x, y) of a surface as an unsigned number; 0 when it cannot be read.
bool GetPixel(RValue& result, RValue* args) {
  // When the surface is missing, returns false without writing the result. F_SurfaceGetPixel then
  // sees a non-real value and returns 0.
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return false;
  Result_Real(result, 0.0);
  Texture* texture = TargetOf(id);
  const int x = QZGetInt32(args, 1), y = QZGetInt32(args, 2);
  // A 1×1 grab yields a single pixel word. A failed grab leaves the result at 0, and the grabbed
  // buffer is freed after reading.
  uint32_t* pixels = Graphics::Surface_GrabRect(texture, x, y, 1, 1);
  if (pixels != nullptr) {
    Result_Real(result, static_cast<double>(pixels[0]));
    MemoryManager::Free(pixels);
  }
  return true;
}

void SaveRect(int id, const char* file, int x, int y, int w, int h) {
  // Writes nothing and reports nothing when the grab fails. Otherwise the w × h pixel words are
  // written as a 32-bit PNG and the buffer is freed.
  uint32_t* pixels = Graphics::Surface_GrabRect(TargetOf(id), x, y, w, h);
  if (pixels == nullptr) return;
  WritePNG32(file, pixels, w, h);
  MemoryManager::Free(pixels);
}

// Copies the source rectangle into dest at (x, y) as a quad, inside a target push of dest. Blending
// is off for the copy, so the destination takes the source's pixels as they are; the render states
// and the target stack are left as they were.
void Copy(int dest, int x, int y, int source, int sx, int sy, int sw, int sh) {
  // dest is pushed into target slot 0 before the states are saved, and the target is reset only
  // after they are restored, so both stacks unwind in reverse order.
  QZKQL_surface_set_target_ext(0, dest);
  g_States.SaveStates();
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
  // Depth testing is also off, so the destination's depth content cannot reject any copied pixel.
  g_States.SetRenderState(eRS_ZEnable, 0);
  Graphics::SurfaceCopy(TargetOf(dest), x, y, TargetOf(source), sx, sy, sw, sh);
  g_States.RestoreStates();
  QZKQL_surface_reset_target();
}

bool ReadCopyIds(RValue* args, int* dest, int* source) {
  *dest = QZGetInt32(args, 0);
  if (MissingSurface(*dest)) return false;
  *source = QZGetInt32(args, 3);
  return !MissingSurface(*source);
}

// ---- Lifetime and queries ----

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int w = QZGetInt32(args, 0), h = QZGetInt32(args, 1);
  if (w < 1 || h < 1) {
    QZError("Can't create a surface with either a width or height with a value less than or equal to zero");
    // -1, never 0: 0 may name a live surface.
    Result_Real(result, -1.0);
    return;
  }
  const int id = GR_Surface_Create(w, h, -1);
  // A debug tag is recorded only when tags are enabled, and the id goes in the tag so later resize
  // and free tags can be matched to it.
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Graphics, "Create %ix%i surface (id %i)", w, h, id);
  Result_Real(result, id);
}

void F_SurfaceCreateEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) {
  QZError("surface_create_ext() not supported");
  Result_Real(result, -1.0);
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0), w = QZGetInt32(args, 1), h = QZGetInt32(args, 2);
  // Both sides must be 1-8192. On failure the result is left as the caller received it.
  if (w < 1 || w > kMaxSurfaceSize || h < 1 || h > kMaxSurfaceSize) {
    QZError("Invalid surface dimensions");
    return;
  }
  // The application surface is not resized here. The new size is only recorded for later, and 1 is
  // returned at once.
  if (id == g_ApplicationSurface) {
    g_NewApplicationSize = true;
    g_NewApplicationWidth = w;
    g_NewApplicationHeight = h;
    Result_Real(result, 1.0);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    QZError("Surface does not exist");
    return;
  }
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Graphics, "Resize surface to %ix%i (id %i)", w, h, id);
  // 1 is written only when the resize succeeds.
  if (GR_Surface_Resize(id, w, h)) Result_Real(result, 1.0);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  // Negative ids return without an error.
  if (id < 0) return;
  // A surface still on the target stack is refused, so the target stack never refers to a freed
  // surface.
  if (FindActiveSurface(id)) {
    QZError(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
    return;
  }
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Graphics, "Free surface (id %i)", id);
  GR_Surface_Free(id, false);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Surface_Exists(QZGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Surface_Get_Width(QZGetInt32(args, 0)));
}

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, GR_Surface_Get_Height(QZGetInt32(args, 0)));
}

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int texture = GR_Surface_Get_Texture(QZGetInt32(args, 0));
  // The old result is released and then replaced by the texture id as a pointer-kind value rather
  // than a real.
  FREE_RValue__Pre(&result);
  result.v64 = texture;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, QZKQL_surface_get_target());
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // surface_set_target pushes into slot 0 and returns 1 or 0 from the push.
  Result_Real(result, QZKQL_surface_set_target_ext(0, QZGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, QZKQL_surface_get_target_ext(QZGetInt32(args, 0)));
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0), id = QZGetInt32(args, 1);
  Result_Real(result, QZKQL_surface_set_target_ext(index, id) ? 1.0 : 0.0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, QZKQL_surface_reset_target() ? 1.0 : 0.0);
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The flag is stored inverted: passing true stops depth buffers being created for new surfaces.
  // The getter inverts it back.
  g_createsurfacedepthbuffers = !QZGetBool(args, 0);
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_createsurfacedepthbuffers ? 0.0 : 1.0);
}

// ---- Drawing ----

void F_DrawSurface(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  GR_Surface_DrawSimple(id, QZGetFloat(args, 1), QZGetFloat(args, 2));
}

void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  GR_Surface_Draw(id, QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4),
                  QZGetFloat(args, 5), static_cast<uint32_t>(QZGetInt32(args, 6)), QZGetFloat(args, 7));
}

void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  GR_Surface_DrawStretched(id, QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4),
                           kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  GR_Surface_DrawStretched(id, QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4),
                           static_cast<uint32_t>(QZGetInt32(args, 5)), QZGetFloat(args, 6));
}

void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  const float left = QZGetFloat(args, 1), top = QZGetFloat(args, 2), w = QZGetFloat(args, 3),
              h = QZGetFloat(args, 4), x = QZGetFloat(args, 5), y = QZGetFloat(args, 6);
  // Passes scale 1, white and the current draw alpha. This path does not call MissingSurface.
  QZKQL_draw_surface_part_ext(id, left, top, w, h, x, y, 1.0f, 1.0f, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  float f[8];
  // Arguments 1-8 map in order to left, top, width, height, x, y, xscale and yscale, matching the
  // positions draw_surface_part uses.
  for (int i = 0; i < 8; ++i) f[i] = QZGetFloat(args, i + 1);
  const auto colour = static_cast<uint32_t>(QZGetInt32(args, 9));
  const float alpha = QZGetFloat(args, 10);
  QZKQL_draw_surface_part_ext(id, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], colour, alpha);
}

void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = QZGetFloat(args, i + 1);
  uint32_t c[4];
  // Arguments 10-13 are the four corner colours and argument 14 is the alpha.
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(QZGetInt32(args, i + 10));
  GR_Surface_DrawGeneral(id, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3],
                         QZGetFloat(args, 14));
}

// Tiling covers the running room; outside a room nothing is read or drawn.
void DrawTiled(RValue* args, bool ext) {
  TiledArgs t;
  // Tiled arguments start at index 1. ext selects the form that also reads scales, colour and
  // alpha. The tiles cover both axes from (0, 0) to the room size.
  if (!ReadTiledArgs(args, 1, ext, &t)) return;
  const int id = QZGetInt32(args, 0);
  if (MissingSurface(id)) return;
  GR_Surface_DrawTiled(id, t.x, t.y, t.xscale, t.yscale, true, true, 0.0f, 0.0f, static_cast<float>(t.roomWidth),
                       static_cast<float>(t.roomHeight), t.colour, t.alpha);
}

void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int, RValue* args) { DrawTiled(args, false); }
void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int, RValue* args) { DrawTiled(args, true); }

// ---- Pixels, files, copies ----

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  const char* file = QZGetString(args, 1);
  // The file name is read before the existence check, but it is used only when the surface exists.
  if (MissingSurface(id)) return;
  SaveRect(id, file, 0, 0, GR_Surface_Get_Width(id), GR_Surface_Get_Height(id));
}

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  const char* file = QZGetString(args, 1);
  const int x = QZGetInt32(args, 2), y = QZGetInt32(args, 3), w = QZGetInt32(args, 4), h = QZGetInt32(args, 5);
  if (MissingSurface(id)) return;
  SaveRect(id, file, x, y, w, h);
}

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Keeps only the low 24 bits of the pixel word, so 0x80FF0000 gives 0xFF0000. A missing surface
  // leaves a non-real value, which becomes 0.
  GetPixel(result, args);
  if (RValue_Kind(&result) == VALUE_REAL)
    Result_Real(result, static_cast<double>(static_cast<uint32_t>(result.val) & 0xFFFFFFu));
  else
    Result_Real(result, 0.0);
}

// Returns the whole 32-bit pixel word.
void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args) { GetPixel(result, args); }

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int dest = 0, source = 0;
  if (!ReadCopyIds(args, &dest, &source)) return;
  // Copies the whole source from (0, 0) to (x, y) in dest.
  Copy(dest, QZGetInt32(args, 1), QZGetInt32(args, 2), source, 0, 0, GR_Surface_Get_Width(source),
       GR_Surface_Get_Height(source));
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int dest = 0, source = 0;
  if (!ReadCopyIds(args, &dest, &source)) return;
  // Arguments 4-7 give the source rectangle's x, y, width and height.
  Copy(dest, QZGetInt32(args, 1), QZGetInt32(args, 2), source, QZGetInt32(args, 4), QZGetInt32(args, 5),
       QZGetInt32(args, 6), QZGetInt32(args, 7));
}

// Each row holds a script name, its handler and its argument count.
const BuiltinRow kSurfaceRows[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateEmpty, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

// Registers every row of kSurfaceRows in table order.
void InitSurfaceFunctions() { Builtin_AddRows(kSurfaceRows); }
