// Surfaces; see Surface.h.
#include "draw/Surface.h"

#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GuiView.h"
#include "draw/GraphicsState.h"
#include "draw/TextureDraw.h"
#include "draw/SurfaceVisit.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "draw/ViewCamera.h"
#include "render/Bitmap.h"
#include "render/Graphics.h"

// The application surface's size is kept here rather than in its RSurface. It is set when that
// surface is created, set to 1 after its texture is freed or its creation fails, and returned by
// GR_Surface_Get_Width and _Height.
int32_t g_ApplicationSurface = kNoApplicationSurface;
int g_ApplicationWidth = -1;
int g_ApplicationHeight = -1;
bool g_NewApplicationSize = false;
int g_NewApplicationWidth = -1;
int g_NewApplicationHeight = -1;
bool g_createsurfacedepthbuffers = true;
// The surface bound at each of the four render target indices, or -1 for none; index 0 is the one
// the target stack saves and restores.
int32_t currenttargets[4] = {-1, -1, -1, -1};

namespace {

// ---- The table: 128 chained buckets keyed by id & 127, new nodes at a bucket's tail ----------

constexpr int kBuckets = 128;

// A node owns its RSurface. Remove deletes both but not the surface's texture, which callers free
// first.
struct SurfaceNode {
  SurfaceNode* prev;
  SurfaceNode* next;
  int32_t key;
  RSurface* surface;
};

struct Bucket {
  SurfaceNode* head;
  SurfaceNode* tail;
};

// Ids 5 and 133 share bucket 5. g_count is the number of nodes, and g_nextId is where the search
// for an automatic id starts.
Bucket g_buckets[kBuckets];
int g_count = 0;
int g_nextId = 0;

// Walks only the id's bucket; a negative id masks to a valid bucket and finds nothing unless such
// a key was stored.
SurfaceNode* FindNode(int id) {
  for (SurfaceNode* n = g_buckets[id & (kBuckets - 1)].head; n != nullptr; n = n->next)
    if (n->key == id) return n;
  return nullptr;
}

RSurface* Insert(int id) {
  // A new surface has no texture (-1) and size 0 until CreateSurface gives it one. Appending at
  // the tail keeps each bucket in creation order.
  auto* surface = new RSurface{id, -1, 0, 0};
  auto* node = new SurfaceNode{nullptr, nullptr, id, surface};
  Bucket& b = g_buckets[id & (kBuckets - 1)];
  node->prev = b.tail;
  if (b.tail != nullptr) b.tail->next = node;
  else b.head = node;
  b.tail = node;
  ++g_count;
  return surface;
}

void Remove(SurfaceNode* node) {
  Bucket& b = g_buckets[node->key & (kBuckets - 1)];
  if (node->prev != nullptr) node->prev->next = node->next;
  else b.head = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else b.tail = node->prev;
  delete node->surface;
  delete node;
  --g_count;
}

// ---- The target stack ----------------------------------------------------------------------------

struct SurfaceStackEntry {
  // Saved by Push. The view fields hold the active camera's rectangle when hasMatrices is set, and
  // otherwise the global view area.
  int viewPortX, viewPortY, viewPortW, viewPortH;
  float viewX, viewY, viewW, viewH, viewA;
  qzMatrix view, projection;
  bool hasMatrices;  // pushed by the newer runtime with an active camera
  bool ignoreCull;
  // The targets at push time; a reset rebinds only when these differ from the current ones.
  int32_t targets[4];
};

// StackSP counts the pushed entries. Push does no bounds check, so callers check kSurfaceStackSize
// first.
SurfaceStackEntry SurfaceStack[kSurfaceStackSize];
int StackSP = 0;

bool IsCurrentTarget(int id) {
  for (int32_t t : currenttargets)
    if (t == id) return true;
  return false;
}

// Batched draws may still use a texture that is about to be freed, so they go out first; before
// graphics start there is nothing to flush.
void FlushIfOpen() {
  if (g_GraphicsInitialised) Graphics::Flush();
}

void Push() {
  SurfaceStackEntry& e = SurfaceStack[StackSP];
  e.viewPortX = g_ViewPortX;
  e.viewPortY = g_ViewPortY;
  e.viewPortW = g_ViewPortW;
  e.viewPortH = g_ViewPortH;
  // With an active camera the entry records the camera's view rectangle and matrices; without one
  // it records the global view area.
  CCamera* camera = g_isVesk ? g_CM.GetActiveCamera() : nullptr;
  e.hasMatrices = camera != nullptr;
  if (camera != nullptr) {
    e.viewX = camera->m_viewX;
    e.viewY = camera->m_viewY;
    e.viewW = camera->m_viewWidth;
    e.viewH = camera->m_viewHeight;
    e.viewA = camera->m_viewAngle;
    e.view = camera->m_viewMat;
    e.projection = camera->m_projMat;
  } else {
    e.viewX = g_ViewAreaX;
    e.viewY = g_ViewAreaY;
    e.viewW = g_ViewAreaW;
    e.viewH = g_ViewAreaH;
    e.viewA = g_ViewAreaA;
  }
  e.ignoreCull = g_SpriteIgnoreCull;
  std::memcpy(e.targets, currenttargets, sizeof(currenttargets));
  ++StackSP;
}

// The view of a popped entry: the saved camera matrices when it recorded them, else its view area.
void RestoreView(const SurfaceStackEntry& e) {
  GR_D3D_Set_View_Port(e.viewPortX, e.viewPortY, e.viewPortW, e.viewPortH);
  CCamera* active = g_isVesk ? g_CM.GetActiveCamera() : nullptr;
  // Saved matrices apply only while a camera is still active; otherwise the saved rectangle goes
  // to the view area.
  if (e.hasMatrices && active != nullptr) {
    UpdateCamera(e.viewX, e.viewY, e.viewW, e.viewH, e.viewA, active);
    active->SetViewMat(e.view);
    active->SetProjMat(e.projection);
    active->ApplyMatrices();
  } else {
    GR_D3D_Set_View_Area(e.viewX, e.viewY, e.viewW, e.viewH, e.viewA);
  }
  // Any change of view invalidates the cached room extents.
  DirtyRoomExtents();
}

int CreateSurface(int width, int height, int id, int format, bool special) {
  RSurface* surface;
  // A negative id asks for a fresh one. The search starts at g_nextId and steps over ids in use:
  // with 3 and 4 taken and g_nextId at 3, the result is 5 and g_nextId becomes 6. A non-negative
  // id must name an existing node, as when resizing; otherwise the result is -1.
  if (id < 0) {
    id = g_nextId;
    while (FindNode(id) != nullptr) ++id;
    g_nextId = id + 1;
    surface = Insert(id);
  } else {
    SurfaceNode* node = FindNode(id);
    if (node == nullptr) return -1;
    surface = node->surface;
  }
  int texture = -1;
  // A texture is made only when graphics are up and both sizes are positive, and it is kept only
  // if it has a frame buffer to render into.
  if (g_GraphicsInitialised && width > 0 && height > 0) {
    texture = GR_Texture_Create_Empty(width, height, true, special, format);
    const Texture* t = GR_Texture_Get_Surface(texture);
    if (t == nullptr || !t->HasFrameBuffer()) {
      GR_Texture_Free(texture);
      texture = -1;
    }
  }
  if (texture >= 0) {
    surface->m_Texture = texture;
    surface->m_Width = width;
    surface->m_Height = height;
    if (id == g_ApplicationSurface) {
      g_ApplicationWidth = width;
      g_ApplicationHeight = height;
    }
    return id;
  }
  // On failure the node is removed even when the id existed before, so a failed re-creation
  // deletes the surface; an automatic id used this way still counts as consumed.
  if (id == g_ApplicationSurface) g_ApplicationWidth = g_ApplicationHeight = 1;
  Remove(FindNode(id));
  return -1;
}

Texture* SurfaceTexture(const RSurface* s) { return s != nullptr ? GR_Texture_Get_Surface(s->m_Texture) : nullptr; }

}  // namespace

// ---- Table and lifetime --------------------------------------------------------------------------

int GR_Surface_Create(int width, int height, int id) { return CreateSurface(width, height, id, 4, false); }

int GR_Surface_Create_Special(int width, int height, int id, int format) {
  return CreateSurface(width, height, id, format, true);
}

bool GR_Surface_Exists(int id) { return FindNode(id) != nullptr; }

RSurface* GR_Surface_Get(int id) {
  SurfaceNode* node = FindNode(id);
  return node != nullptr ? node->surface : nullptr;
}

int GR_Surface_Get_Width(int id) {
  if (id == g_ApplicationSurface) return g_ApplicationWidth;
  const RSurface* s = GR_Surface_Get(id);
  return s != nullptr ? s->m_Width : -1;
}

int GR_Surface_Get_Height(int id) {
  if (id == g_ApplicationSurface) return g_ApplicationHeight;
  const RSurface* s = GR_Surface_Get(id);
  return s != nullptr ? s->m_Height : -1;
}

int GR_Surface_Get_Texture(int id) {
  const RSurface* s = GR_Surface_Get(id);
  return s != nullptr ? s->m_Texture : -1;
}

int GR_Surface_Count() { return g_count; }

// Visits bucket 0 to 127, each from head to tail. visit must not free surfaces, because the walk
// reads the node's next pointer after the call.
void GR_Surface_Visit(void (*visit)(const RSurface& surface, void* context), void* context) {
  for (const Bucket& b : g_buckets)
    for (SurfaceNode* n = b.head; n != nullptr; n = n->next) visit(*n->surface, context);
}

// Saved stack entries count too, because popping them binds their surfaces again.
bool FindActiveSurface(int id) {
  if (IsCurrentTarget(id)) return true;
  for (int i = 0; i < StackSP; ++i)
    for (int32_t t : SurfaceStack[i].targets)
      if (t == id) return true;
  return false;
}

bool GR_Surface_Resize(int id, int width, int height) {
  // A surface that is bound now, or saved on the stack, cannot lose its texture.
  if (FindActiveSurface(id)) {
    QZError(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  // The node keeps its id across the free, so re-creation reuses it; if re-creation fails, the
  // surface is gone (see CreateSurface).
  if (!GR_Texture_Free_Only(id)) return false;
  return GR_Surface_Create(width, height, id) >= 0;
}

void GR_Surface_Free(int id, bool force) {
  // The application surface survives unless the free is forced.
  if (id == g_ApplicationSurface && !force) return;
  FlushIfOpen();
  SurfaceNode* node = FindNode(id);
  if (node == nullptr) return;
  // A surface being drawn into is unbound by popping one stack level before its texture goes.
  if (IsCurrentTarget(id)) QZKQL_surface_reset_target();
  GR_Texture_Free(node->surface->m_Texture);
  Remove(node);
}

void GR_Surface_FreeAll() {
  // Textures are freed while the lists are still intact, and then every node is removed tail
  // first; this path does not flush the batch.
  for (Bucket& b : g_buckets) {
    for (SurfaceNode* n = b.head; n != nullptr; n = n->next) {
      if (IsCurrentTarget(n->key)) QZKQL_surface_reset_target();
      GR_Texture_Free(n->surface->m_Texture);
    }
  }
  for (int i = kBuckets - 1; i >= 0; --i)
    while (g_buckets[i].tail != nullptr) Remove(g_buckets[i].tail);
  QZ_INTERNAL_CHECK(g_count == 0);
  g_ApplicationSurface = kNoApplicationSurface;
}

// Leaves the node with texture -1 and size 0, so GR_Surface_Create can fill the same id again.
bool GR_Texture_Free_Only(int id) {
  FlushIfOpen();
  RSurface* s = GR_Surface_Get(id);
  if (s == nullptr) return false;
  if (IsCurrentTarget(id)) QZKQL_surface_reset_target();
  GR_Texture_Free(s->m_Texture);
  s->m_Texture = -1;
  s->m_Width = s->m_Height = 0;
  if (id == g_ApplicationSurface) g_ApplicationWidth = g_ApplicationHeight = 1;
  return true;
}

// Frees the texture but leaves the node and m_Texture as they are, and hands the surface to the
// caller.
RSurface* _FreeSurfaceData(int id) {
  RSurface* s = GR_Surface_Get(id);
  if (s != nullptr) GR_Texture_Free(s->m_Texture);
  return s;
}

// ---- Target stack --------------------------------------------------------------------------------

bool QZKQL_surface_set_target_ext(int index, int id) {
  if (index < 0 || index > 3) return false;
  // Changing a target flushes the draws aimed at the old one and needs graphics to be up; setting
  // the same surface again skips the flush.
  if (currenttargets[index] != id) {
    if (!g_GraphicsInitialised) return false;
    Graphics::Flush();
  }
  const RSurface* s = GR_Surface_Get(id);
  if (s == nullptr) {
    QZError("Trying to set a surface target that does not exist.");
    return false;
  }
  Texture* texture = SurfaceTexture(s);
  if (texture == nullptr) return false;
  // The capacity check covers every index, though only index 0 pushes.
  if (StackSP >= kSurfaceStackSize) {
    QZError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // Indices 1 to 3 bind directly without pushing; they are put back by the reset that pops the
  // index-0 entry pushed before them.
  if (index != 0) {
    if (currenttargets[index] == id) return true;
    currenttargets[index] = id;
    return Graphics::SetRenderTarget(index, texture);
  }
  // Index 0 always pushes, even when the surface is already the target, so each call needs its own
  // reset; that reset then sees no change in targets and rebinds nothing.
  Push();
  if (currenttargets[0] == id) return true;
  if (!Graphics::SaveRenderTarget()) {
    --StackSP;
    QZError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!Graphics::SetRenderTarget(0, texture)) {
    // Undo the push so that a later reset pops nothing unrelated.
    --StackSP;
    Graphics::RestoreRenderTarget();
    return false;
  }
  // The view is set to cover the surface at one pixel per unit: a 256 x 128 surface gets viewport
  // and view (0, 0, 256, 128).
  GR_D3D_Set_View_Port(0, 0, s->m_Width, s->m_Height);
  const auto w = static_cast<float>(s->m_Width), h = static_cast<float>(s->m_Height);
  if (g_isVesk) {
    UpdateDefaultCamera(0.0f, 0.0f, w, h, 0.0f);
  } else {
    GR_D3D_Set_View_Area(0.0f, 0.0f, w, h, 0.0f);
  }
  currenttargets[0] = id;
  DirtyRoomExtents();
  return true;
}

bool QZKQL_surface_set_target(int id) { return QZKQL_surface_set_target_ext(0, id); }

bool QZKQL_surface_reset_target() {
  if (StackSP <= 0) {
    QZError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const SurfaceStackEntry& e = SurfaceStack[StackSP - 1];
  // Rebinding is needed only when the targets differ from those saved; for example, it is not
  // needed after setting a surface that was already the target.
  const bool rebind = std::memcmp(e.targets, currenttargets, sizeof(currenttargets)) != 0;
  if (rebind) {
    if (!g_GraphicsInitialised) return false;
    Graphics::Flush();
    // A failed restore leaves the entry on the stack.
    if (!Graphics::RestoreRenderTarget()) return false;
  }
  --StackSP;
  std::memcpy(currenttargets, e.targets, sizeof(currenttargets));
  g_SpriteIgnoreCull = e.ignoreCull;
  // At the bottom of the stack while the GUI is being drawn, the GUI view replaces the saved one.
  if (StackSP == 0 && g_InGUI_Zone) {
    SetGuiView();
    if (rebind) DirtyRoomExtents();
    return true;
  }
  // When the targets are unchanged, the view is left alone.
  if (!rebind) return true;
  RestoreView(e);
  return true;
}

int QZKQL_surface_get_target() { return currenttargets[0]; }

// An index out of range gives -1.
int QZKQL_surface_get_target_ext(int index) { return (index >= 0 && index < 4) ? currenttargets[index] : -1; }

int GR_Surface_StackDepth() { return StackSP; }

// ---- Drawing -------------------------------------------------------------------------------------

void GR_Surface_DrawSimple(int id, float x, float y) {
  // Drawing a surface that does not exist does nothing here, and only the part_ext form reports an
  // error; angles come in degrees.
  if (const RSurface* s = GR_Surface_Get(id)) GR_Texture_Draw_Simple(s->m_Texture, x, y);
}

void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  if (const RSurface* s = GR_Surface_Get(id))
    GR_Texture_Draw(s->m_Texture, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int id, float x, float y, float w, float h, uint32_t colour, float alpha) {
  const RSurface* s = GR_Surface_Get(id);
  // Scale is the target size over the surface size: a 64-pixel-wide surface drawn 128 wide gets an
  // x scale of 2. Non-positive sizes are rejected before the division.
  if (s == nullptr || w <= 0.0f || h <= 0.0f || s->m_Width <= 0 || s->m_Height <= 0) return;
  GR_Texture_Draw(s->m_Texture, 0.0f, 0.0f, x, y, w / static_cast<float>(s->m_Width), h / static_cast<float>(s->m_Height),
                  0.0f, colour, alpha);
}

bool QZKQL_draw_surface_part_ext(int id, float left, float top, float w, float h, float x, float y, float xscale,
                                 float yscale, uint32_t colour, float alpha) {
  const RSurface* s = GR_Surface_Get(id);
  if (s == nullptr) {
    QZError("Trying to use non-existing surface.");
    return false;
  }
  GR_Texture_Draw_Part(s->m_Texture, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float w, float h, float x, float y, float xscale,
                            float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
  if (const RSurface* s = GR_Surface_Get(id))
    GR_Texture_Draw_Part_Color(s->m_Texture, left, top, w, h, x, y, xscale, yscale, angle * kDegToRad, c1, c2, c3, c4,
                               alpha);
}

void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float rleft,
                          float rtop, float rwidth, float rheight, uint32_t colour, float alpha) {
  if (const RSurface* s = GR_Surface_Get(id))
    GR_Texture_Draw_Tiled(s->m_Texture, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, rleft, rtop, rwidth, rheight,
                          colour, alpha);
}

// ---- Read-back -----------------------------------------------------------------------------------

IBitmap* GR_Surface_Screenshot_Part(int id, int x, int y, int w, int h) {
  const RSurface* s = GR_Surface_Get(id);
  Texture* texture = SurfaceTexture(s);
  // A missing surface, one without a texture, or an empty request gives null.
  if (!g_GraphicsInitialised || texture == nullptr || w <= 0 || h <= 0) return nullptr;
  // Pending draws are flushed so that they appear in the grabbed pixels.
  Graphics::Flush();
  uint32_t* pixels;
  // A request that lies wholly inside the surface is grabbed directly.
  if (x >= 0 && y >= 0 && x + w <= s->m_Width && y + h <= s->m_Height) {
    pixels = Graphics::Surface_GrabRect(texture, x, y, w, h);
  } else {
    dbg_csol->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w, h);
    // Otherwise a w by h buffer of 4-byte pixels is filled with the part that overlaps the
    // surface: on a 100 x 100 surface, x = -10 and w = 20 copy surface columns 0 to 9 into buffer
    // columns 10 to 19. Pixels outside the surface keep whatever the allocation holds.
    pixels = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, __FILE__, __LINE__, true));
    const int x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int x1 = x + w < s->m_Width ? x + w : s->m_Width, y1 = y + h < s->m_Height ? y + h : s->m_Height;
    if (x1 > x0 && y1 > y0) {
      uint32_t* part = Graphics::Surface_GrabRect(texture, x0, y0, x1 - x0, y1 - y0);
      if (part != nullptr) {
        const int pw = x1 - x0;
        for (int row = 0; row < y1 - y0; ++row)
          std::memcpy(pixels + static_cast<size_t>(y0 - y + row) * w + (x0 - x), part + static_cast<size_t>(row) * pw,
                      static_cast<size_t>(pw) * 4u);
        MemoryManager::Free(part);
      }
    }
  }
  // Null here only when the direct grab failed.
  if (pixels == nullptr) return nullptr;
  IBitmap* bitmap = IBitmap::Create();
  bitmap->SetPixelFormat(ePF_32);
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  int stride = 0;
  uint8_t* rows = bitmap->LockBits(0, nullptr, &stride);
  // Rows are copied one at a time because the bitmap's stride may exceed w * 4.
  for (int row = 0; row < h; ++row)
    std::memcpy(rows + static_cast<size_t>(row) * stride, pixels + static_cast<size_t>(row) * w,
                static_cast<size_t>(w) * 4u);
  bitmap->UnlockBits(rows);
  // The grab results and the local buffer are all released through MemoryManager::Free; the caller
  // owns the returned bitmap.
  MemoryManager::Free(pixels);
  return bitmap;
}
