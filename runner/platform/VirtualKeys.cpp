// The virtual keys; see VirtualKeys.h.
#include "platform/VirtualKeys.h"

#include "core/MemoryManager.h"
#include "draw/WindowView.h"
#include "draw/GraphicsPerf.h"
#include "platform/BufferValues.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "draw/GuiView.h"

// The slot table, owned through MemoryManager. It is null before VirtualKeys_Create and after
// VirtualKeys_Free, and every routine here checks for null first.
SVirtualKeyDef* g_pVirtualKeys = nullptr;
// The number of slots the loops walk. Create sets it to 128, and DeSerialise can lower it to the
// saved count.
int32_t g_NumSoftwareKeys = 0;
// Bit i holds whether slot i was under a pointer on the previous ProcessVirtualKeys. Comparing it
// with the new hits yields the press and release edges.
int32_t g_LastVirtualKeys = 0;

namespace {

constexpr int kTableSlots = 128;
constexpr int kPressableSlots = 32;  // the hit set is one 32-bit word
// The first word of the saved block. DeSerialise refuses a block that does not start with it.
constexpr int32_t kBlockMarker = 852;
// The size of one saved slot: two 16-bit words plus ten 32-bit words, 2 + 2 + 40 = 44 bytes.
constexpr int kSlotBytes = 44;

bool InUse(const SVirtualKeyDef& k) { return (k.flags & 1) != 0; }

// Sets the pressed, down and released flags the slot stands for (never clears them).
void Merge(const SVirtualKeyDef& k, bool pressed, bool held, bool released) {
  if (k.key != 0) {
    // A key code outside 0 to IO_KEY_COUNT - 1 is ignored rather than indexing past the arrays.
    // Negative codes also take this path, because only 0 selects the mouse branch.
    if (k.key < 0 || k.key >= IO_KEY_COUNT) return;
    IO_KeyPressed[k.key] |= pressed;
    IO_KeyDown[k.key] |= held;
    IO_KeyReleased[k.key] |= released;
    return;
  }
  // A mouse-button key names a button of device 0; a button outside 1 to 5 names nothing.
  if (k.button < 1 || k.button > IO_MOUSE_BUTTONS) return;
  // Button numbers start at 1, so button 1 is stored at index 0.
  _IO_ButtonPressed[0][k.button - 1] |= pressed;
  _IO_ButtonDown[0][k.button - 1] |= held;
  _IO_ButtonReleased[0][k.button - 1] |= released;
}

// The vertex layout for kVertexFormat_PosColourTex: three floats of position, a packed colour and
// two texture floats, 24 bytes in all.
struct V24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

}  // namespace

void VirtualKeys_Create() {
  // Any earlier table is released first, so calling Create twice does not leak.
  VirtualKeys_Free();
  g_NumSoftwareKeys = kTableSlots;
  g_pVirtualKeys = static_cast<SVirtualKeyDef*>(
      MemoryManager::Alloc(sizeof(SVirtualKeyDef) * kTableSlots, __FILE__, __LINE__, true));
  // Each slot is numbered with its index. Allocation and freeing only touch flags, so these ids
  // stay fixed.
  for (int i = 0; i < kTableSlots; ++i) g_pVirtualKeys[i].id = static_cast<int16_t>(i);
  g_LastVirtualKeys = 0;
}

void VirtualKeys_Free() {
  // g_NumSoftwareKeys is left as it is. Every loop is guarded by the null table pointer instead.
  MemoryManager::Free(g_pVirtualKeys);
  g_pVirtualKeys = nullptr;
}

SVirtualKeyDef* AllocateVirtualKey() {
  if (g_pVirtualKeys == nullptr) return nullptr;
  for (int i = 0; i < g_NumSoftwareKeys; ++i)
    if (g_pVirtualKeys[i].flags == 0) return &g_pVirtualKeys[i];
  return nullptr;
}

void FreeVirtualKey(SVirtualKeyDef* key) {
  // Only the flags are cleared. The rectangle and binding stay in the slot until
  // AllocateVirtualKey hands it out again and the caller overwrites them.
  if (key != nullptr) key->flags = 0;
}

void FreeVirtualKey(int index) {
  // An index outside the table, or a missing table, is ignored.
  if (g_pVirtualKeys != nullptr && index >= 0 && index < g_NumSoftwareKeys) g_pVirtualKeys[index].flags = 0;
}

void DeleteAllVirtualKeys() {
  if (g_pVirtualKeys == nullptr) return;
  // Empties every slot but keeps the table and its ids.
  for (int i = 0; i < g_NumSoftwareKeys; ++i) g_pVirtualKeys[i].flags = 0;
}

void ProcessVirtualKeys() {
  if (g_pVirtualKeys == nullptr) return;
  const float* m = g_ScreenToGUITransform;
  uint32_t hits = 0;
  for (SInputEvent& e : g_InputEvents) {
    // Only events with a negative kind are tested. Each one is set to 0 below, so an event is
    // hit-tested once and later passes skip it.
    if (e.kind >= 0) continue;
    const float x = static_cast<float>(e.x), y = static_cast<float>(e.y);
    for (int i = 0; i < g_NumSoftwareKeys; ++i) {
      const SVirtualKeyDef& k = g_pVirtualKeys[i];
      if (!InUse(k)) continue;
      // The screen point is mapped by the column-major matrix, as x*m[0] + y*m[4] + m[12]. For
      // example, with m[0] = 0.5 and no offset, screen x 200 becomes GUI x 100. x is tested before
      // y is computed, so a miss on x skips the second transform.
      const int gx = static_cast<int>(x * m[0] + y * m[4] + m[12]);
      if (gx < k.left || gx >= k.right) continue;
      const int gy = static_cast<int>(x * m[1] + y * m[5] + m[13]);
      // Only slots 0 to 31 have a bit in the 32-bit hit word. Higher slots are still walked but
      // can never register a press.
      if (gy >= k.top && gy < k.bottom && i < kPressableSlots) hits |= 1u << i;
    }
    e.kind = 0;
  }
  const uint32_t last = static_cast<uint32_t>(g_LastVirtualKeys);
  for (int i = 0; i < g_NumSoftwareKeys && i < kPressableSlots; ++i) {
    const SVirtualKeyDef& k = g_pVirtualKeys[i];
    if (!InUse(k)) continue;
    // The pressed, held and released states come from two bits. Trace one slot: last 0 and now 1
    // gives pressed; 1 and 1 gives held; 1 and 0 gives released; 0 and 0 merges nothing.
    const bool now = (hits >> i) & 1u, changed = ((hits ^ last) >> i) & 1u;
    Merge(k, now && changed, now && !changed, changed && !now);
  }
  // This step's hits become the baseline for the next step's edges.
  g_LastVirtualKeys = static_cast<int32_t>(hits);
}

void IO_Render() {
  if (g_pVirtualKeys == nullptr) return;
  int visible = 0;
  // Slots with bit 1 set are counted whether or not bit 0 is. The count sizes the vertex
  // allocation, six vertices per key.
  for (int i = 0; i < g_NumSoftwareKeys; ++i) visible += (g_pVirtualKeys[i].flags & 2) != 0;
  if (visible == 0) return;
  // A GUI size of -1 means the GUI follows the device size.
  const float gw = static_cast<float>(g_GUI_Width == -1 ? g_DeviceWidth : g_GUI_Width);
  const float gh = static_cast<float>(g_GUI_Height == -1 ? g_DeviceHeight : g_GUI_Height);
  GraphicsPerf::BeginDebugDraw();
  auto* v = static_cast<V24*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourTex, 6 * visible));
  int ox = 0, oy = 0, ow = 0, oh = 0;
  Get_FullScreenOffset(&ox, &oy, &ow, &oh);
  // sw and sh are the drawable area left after removing the full-screen offset from both sides.
  const float sw = static_cast<float>(g_DeviceWidth - 2 * ox), sh = static_cast<float>(g_DeviceHeight - 2 * oy);
  // A failed vertex allocation leaves v null, and the loop draws nothing.
  for (int i = 0; i < g_NumSoftwareKeys && v != nullptr; ++i) {
    const SVirtualKeyDef& k = g_pVirtualKeys[i];
    if ((k.flags & 2) == 0) continue;
    // GUI coordinates are scaled into the drawable area. For example, with gw 1024, sw 1920 and ox
    // 0, a left edge of 512 lands at x 960.
    const float x1 = k.left / gw * sw + ox, y1 = k.top / gh * sh + oy;
    const float x2 = k.right / gw * sw + ox, y2 = k.bottom / gh * sh + oy;
    // These are two triangles covering the rectangle: top-left, top-right, bottom-right, then
    // bottom-right, bottom-left, top-left.
    const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
    // Every vertex is opaque white at depth 0.5 with texture coordinate 0,0.
    for (const auto& c : corners) *v++ = V24{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
  }
  GraphicsPerf::EndDebugDraw();
}

void VirtualKeys_Serialise(IBuffer* buffer) {
  BufferWriteInt(buffer, eBuffer_S32, kBlockMarker);
  // Without a table the count is 0 and no slots follow, so the block is just two words.
  BufferWriteInt(buffer, eBuffer_S32, g_pVirtualKeys != nullptr ? g_NumSoftwareKeys : 0);
  for (int i = 0; g_pVirtualKeys != nullptr && i < g_NumSoftwareKeys; ++i) {
    const SVirtualKeyDef& k = g_pVirtualKeys[i];
    // The field order here must match DeSerialise exactly: flags, id, then ten 32-bit words, 44
    // bytes per slot.
    BufferWriteInt(buffer, eBuffer_S16, k.flags);
    BufferWriteInt(buffer, eBuffer_S16, k.id);
    for (int32_t word : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.reserved0, k.reserved1, k.key, k.button})
      BufferWriteInt(buffer, eBuffer_S32, word);
  }
}

bool VirtualKeys_DeSerialise(IBuffer* buffer) {
  if (BufferReadInt(buffer, eBuffer_S32) != kBlockMarker) return false;
  // The count is kept as 64-bit, so the clamp below sees the value as read before narrowing.
  const int64_t count = BufferReadInt(buffer, eBuffer_S32);
  // A missing table is made first, so a saved block can be loaded before IO_Init has run.
  if (g_pVirtualKeys == nullptr) VirtualKeys_Create();
  // The table has 128 slots: more saved slots are skipped, so the stream stays in step.
  const int kept = count < 0 ? 0 : count > kTableSlots ? kTableSlots : static_cast<int>(count);
  // Slots past the kept count are not cleared. Every loop stops at g_NumSoftwareKeys, so they are
  // simply out of reach until Create runs again.
  g_NumSoftwareKeys = kept;
  for (int i = 0; i < kept; ++i) {
    SVirtualKeyDef& k = g_pVirtualKeys[i];
    k.flags = static_cast<int16_t>(BufferReadInt(buffer, eBuffer_S16));
    k.id = static_cast<int16_t>(BufferReadInt(buffer, eBuffer_S16));
    for (int32_t* word : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.reserved0, &k.reserved1, &k.key,
                          &k.button})
      *word = static_cast<int32_t>(BufferReadInt(buffer, eBuffer_S32));
  }
  // The skip covers the slots that were not read. For example, a count of 130 skips 2 * 44 = 88
  // bytes, which leaves the stream at the data after the block.
  if (count > kept) buffer->Seek(eBuffer_Seek_Relative, static_cast<int>((count - kept) * kSlotBytes));
  return true;
}
