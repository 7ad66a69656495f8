// The animated GIF built-ins; see Function_Gif.h.
#include "draw/Function_Gif.h"

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "render/GifWriter.h"
#include "render/Graphics.h"

namespace {

// gif_open(width, height [, background colour 0xBBGGRR]): the GIF id, or -1.
void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  if (argc < 2) {
    QZError("gif_open: must specify dimensions for gif");
    return;
  }
  const int width = QZGetInt32(args, 0), height = QZGetInt32(args, 1);
  // A GIF of no pixels has no frame to hold.
  if (width <= 0 || height <= 0) return;
  if (const char* fault = Gif_SizeFault(width, height)) {
    QZError("gif_open: %d x %d is too large: %s", width, height, fault);
    return;
  }
  int background = 0;
  if (argc > 2) {
    const uint32_t c = static_cast<uint32_t>(QZGetInt32(args, 2));
    background = Gif_FixedIndex(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  Result_Real(result, Gif_Open(width, height, background));
}

// gif_add_surface(gif, surface, delay [, x, y [, palette mode]]): 0 when the frame was added.
void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1);
  const int gif = QZGetInt32(args, 0), surface = QZGetInt32(args, 1);
  if (Gif_Get(gif) == nullptr || !GR_Surface_Exists(surface)) return;
  const int delay = QZGetInt32(args, 2);
  const int x = argc >= 5 ? QZGetInt32(args, 3) : 0, y = argc >= 5 ? QZGetInt32(args, 4) : 0;
  const bool ownPalette = !(argc >= 6 && QZGetInt32(args, 5) == 0);
  const RSurface* s = GR_Surface_Get(surface);
  Graphics::Flush();
  uint32_t* pixels = Graphics::Surface_GrabRect(GR_Texture_Get_Surface(s->m_Texture), 0, 0, s->m_Width, s->m_Height);
  // A frame whose surface cannot be read is not added, and the call says so.
  if (pixels == nullptr) return;
  const bool added = Gif_AddFrame(gif, pixels, s->m_Width, s->m_Height, x, y, delay, ownPalette);
  MemoryManager::Free(pixels);
  if (added) Result_Real(result, 0);
}

// gif_save(gif, file): writes the file into the save area and ends the GIF; 0, or -1.
void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int gif = QZGetInt32(args, 0);
  if (Gif_Get(gif) == nullptr) return;
  const char* file = QZGetString(args, 1);
  const int buffer = Gif_Finish(gif);
  if (IBuffer* b = GetIBuffer(buffer)) b->Save(file, 0, b->m_UsedSize);
  FreeIBuffer(buffer);
  Result_Real(result, 0);
}

// gif_save_buffer(gif): ends the GIF and hands its buffer to game code; the buffer's id, or -1.
void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int gif = QZGetInt32(args, 0);
  if (Gif_Get(gif) == nullptr) return;
  Result_Real(result, Gif_Finish(gif));
}

}  // namespace

void InitGifFunctions() {
  Function_Add("gif_add_surface", F_GifAddSurface, 3, true);
  Function_Add("gif_save", F_GifSave, 2, true);
  Function_Add("gif_save_buffer", F_GifSaveBuffer, 1, true);
  Function_Add("gif_open", F_GifOpen, -1, true);
}
