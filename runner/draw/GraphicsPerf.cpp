// The performance overlay; see GraphicsPerf.h.
#include "draw/GraphicsPerf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "data/DataFileBase.h"
#include "draw/DrawVertex.h"
#include "draw/DrawWorld.h"
#include "draw/GraphicsHost.h"
#include "draw/GraphicsState.h"
#include "draw/WindowView.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RomDisk.h"
#include "render/RomDiskFont.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"

// Set by each EndFrame to the rate just measured.
float g_curRoomFPS = 0.0f;
Texture* g_pDebugFont = nullptr;
int32_t GraphicsPerf::ms_frameCount = 0;
// The Timing_Time span that BuildPerfDisplay stretches across the full region width. Init restores
// it.
float GraphicsPerf::ms_Resolution = 66666.664f;
// The line step Wrap uses. Init recomputes it as the height of the '@' glyph plus 2.
int32_t GraphicsPerf::ms_heightFont = 15;

namespace GraphicsPerf {
namespace {

constexpr int kMaxBlocks = 1024;
constexpr int kMaxOpen = 20;
constexpr int kBufferSize = 2048;
// The RomDisk entry that Init loads as the debug font texture.
constexpr int kDebugFontEntry = 15;
// x of oprintf_wrap that centres every line.
constexpr int kCentreLines = static_cast<int>(0x81234567u);
// Key of the scrambled format texts of oprintf_wrap_decode.
constexpr uint8_t kDecodeKey = 0x5A;

// end starts equal to start, so a block that is never popped shows zero length.
struct TimingData {
  int64_t start, end;
  uint32_t colour;
  const char* label;
};

// Index 0 is the "Total" block from BeginFrame, because g_used is reset to 0 just before it is
// pushed.
TimingData g_blocks[kMaxBlocks];
// A stack of the blocks still open; it points into g_blocks.
TimingData* g_open[kMaxOpen];
int g_depth = 0;
int g_used = 0;
int64_t g_frameStart = 0;
// Push and EndFrame call BeginFrame while this is false, so the first push of a frame also starts
// the frame.
bool g_begun = false;
float g_rate = 0.0f;  // the rate of the previous frame: the one shown
// The number of taps matched so far. Both sequences share it, and whichever applies depends on the
// display flags.
int g_tapCounter = 0;
int g_mouseX = 0, g_mouseY = 0;

// Taps as {column, row, tolerance} on a 10 x 10 grid of the drawing region.
constexpr int g_PerfDebugSeq[7][3] = {{0, 0, 1}, {5, 5, 2}, {9, 0, 1}, {5, 5, 2}, {9, 9, 1}, {5, 5, 2}, {0, 9, 1}};
// Each corner is tapped twice in turn with tolerance 1; CheckSequence accepts it to open the menu.
constexpr int g_PerfDebugSeq2[8][3] = {{0, 0, 1}, {0, 0, 1}, {9, 0, 1}, {9, 0, 1},
                                       {9, 9, 1}, {9, 9, 1}, {0, 9, 1}, {0, 9, 1}};

// The render states and matrices that BeginDebugDraw replaces and EndDebugDraw puts back.
struct SavedDebugState {
  uint32_t zEnable, cull, lighting, fog;
  qzMatrix view, projection;
};
SavedDebugState g_saved;

// As Print uses it, a glyph row holds its position in a 256 x 128 texture ([0], [1]), its width
// [2] and its height [3].
const uint8_t* Glyph(unsigned char c) {
  return (c >= kGeneralFontFirst && c <= kGeneralFontLast) ? GeneralFontTable[c - kGeneralFontFirst] : nullptr;
}

// Position-and-colour vertices with no texture; the caller must fill all count of them.
SVertexPC* Untextured(ePrimType kind, int count) {
  return static_cast<SVertexPC*>(Graphics::AllocVerts(kind, nullptr, kVertexFormat_PosColour, count));
}

// vsnprintf returns the length it would have written, so a 3000-character result is clamped to the
// 2047 actually stored. An error gives 0.
int Format(char* buffer, const char* format, va_list args) {
  const int n = std::vsnprintf(buffer, kBufferSize, format, args);
  return n < 0 ? 0 : (n < kBufferSize ? n : kBufferSize - 1);
}

// The outline is drawn at four diagonal offsets first, so the text drawn last covers the middle.
void Outlined(float x, float y, uint32_t outline, uint32_t colour, const char* text, int length) {
  static constexpr float kAround[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& d : kAround) Print(x + d[0], y + d[1], 1.0f, 1.0f, outline, text, length);
  Print(x, y, 1.0f, 1.0f, colour, text, length);
}

// Breaks text into lines no wider than the device width minus 4 and prints each.
int Wrap(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
  const int limit = g_DeviceWidth - 4;
  // A device narrower than 4 pixels draws nothing and returns 0.
  if (limit < 0) return 0;
  const char* p = text;
  int last = 0;
  while (*p != 0) {
    while (*p == ' ' || *p == '\n') ++p;
    if (*p == 0) break;
    // The longest run that fits, ending at a line feed, or broken at its last space.
    int n = 0, width = 0, lastSpace = -1;
    while (p[n] != 0 && p[n] != '\n') {
      const uint8_t* g = Glyph(static_cast<unsigned char>(p[n]));
      const int w = g != nullptr ? g[2] : 0;
      // n > 0 lets a single glyph wider than the limit still fill a line, so the loop always
      // advances.
      if (width + w > limit && n > 0) break;
      if (p[n] == ' ') lastSpace = n;
      width += w;
      ++n;
    }
    // Breaks back to the last space only when the width stopped the run. With 6-pixel glyphs and a
    // limit of 20, "ab cd" stops before c at n = 3 and backs up to the space at 2, printing "ab".
    if (p[n] != 0 && p[n] != '\n' && lastSpace > 0) n = lastSpace;
    width = strwidth(p, n);
    // Centring uses integer division of the leftover width.
    const float lx = static_cast<int>(x) == kCentreLines ? static_cast<float>((g_DeviceWidth - width) / 2) : x;
    if (outline != 0) {
      static constexpr float kAround[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
      for (const auto& d : kAround) Print(lx + d[0], y + d[1], 1.0f, 1.0f, outline, p, n);
    }
    Print(lx, y, 1.0f, 1.0f, colour, p, n);
    // Only the last line's width is returned.
    last = width;
    y += static_cast<float>(ms_heightFont);
    p += n;
  }
  return last;
}

// Both the column and the row distance must be within tolerance, so {5, 5, 2} accepts columns and
// rows 3 to 7.
bool InCell(int counter, const int (*sequence)[3], int column, int row) {
  const int* tap = sequence[counter];
  const int dc = column - tap[0], dr = row - tap[1];
  return dc <= tap[2] && -dc <= tap[2] && dr <= tap[2] && -dr <= tap[2];
}

// HandleInput sets this only for a button release inside the 10 x 10 grid and clears it on return,
// so CheckSequence sees each tap once.
bool g_tapCell = false;
int g_tapColumn = 0, g_tapRow = 0;

}  // namespace

void Init() {
  ms_Resolution = 66666.664f;
  g_depth = 0;
  // The font texture is loaded only once across repeated Init calls.
  if (g_pDebugFont == nullptr) g_pDebugFont = RomDisk::LoadTexture(kDebugFontEntry);
  g_begun = false;
  // Requires '@' to lie within the glyph table.
  ms_heightFont = Glyph('@')[3] + 2;
}

void Quit() {}

// The batch, swap and vertex counters are cleared here, so the fps line in EndFrame shows this
// frame's counts.
void BeginFrame() {
  g_depth = 0;
  g_begun = true;
  g_frameStart = Timing_Time();
  g_used = 0;
  g_numVertexBatches = 0;
  g_TextureSwaps = 0;
  g_MaxVertCount = 0;
  // Push sees g_begun already true, so it records block 0 without starting a frame again.
  Push(0xFF000080u, "Total");
}

void Push(uint32_t colour, const char* label) {
  if (!g_begun) BeginFrame();
  // Blocks beyond the frame's 1024, or opened beyond 20 deep, are not recorded.
  if (g_used >= kMaxBlocks || g_depth >= kMaxOpen) return;
  TimingData* block = &g_blocks[g_used++];
  block->start = Timing_Time();
  block->end = block->start;
  block->colour = colour;
  block->label = label;
  g_open[g_depth++] = block;
}

void Pop() {
  // Extra pops at depth 0 are ignored.
  if (g_depth == 0) return;
  g_open[--g_depth]->end = Timing_Time();
}

void EndFrame() {
  if (!g_begun) BeginFrame();
  // Closes the innermost open block, which is "Total" only if every other push was popped.
  Pop();
  // Blocks left open keep end equal to start.
  g_depth = 0;
  const int64_t frameTime = g_blocks[0].end - g_blocks[0].start;
  ++ms_frameCount;
  HandleInput();
  // Input is handled before drawing, so a tap changes the flags for this frame.
  BeginDebugDraw();
  const float shown = g_rate;
  // A frame time of 0 keeps the previous rate rather than dividing by zero.
  if (frameTime > 0) g_rate = 1000000.0f / static_cast<float>(frameTime);
  g_curRoomFPS = g_rate;
  // Bit 0x02 shows the bars and fps, 0x01 the version panel, 0x10 audio and 0x20 audio sync.
  if (ms_DisplayFlags & 0x02) {
    BuildPerfDisplay();
    oprintf(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", static_cast<int>(shown), g_TextureSwaps,
            g_numVertexBatches);
  }
  if (ms_DisplayFlags & 0x01) DisplayVersionInfo();
  if (ms_DisplayFlags & 0x10) DisplayAudio();
  if (ms_DisplayFlags & 0x20) DisplayAudioSync();
  EndDebugDraw();
  g_begun = false;
}

void BeginDebugDraw() {
  g_States.SaveStates();
  g_saved.zEnable = g_States.GetRenderState(eRS_ZEnable);
  g_saved.cull = g_States.GetRenderState(eRS_CullMode);
  g_saved.lighting = g_States.GetRenderState(eRS_Lighting);
  g_saved.fog = g_States.GetRenderState(eRS_FogEnable);
  Graphics::GetMatrix(eMatrix_View, g_saved.view.m);
  Graphics::GetMatrix(eMatrix_Projection, g_saved.projection.m);
  const int w = g_DeviceWidth, h = g_DeviceHeight;
  qzMatrix world, view, projection;
  world.SetIdentity();
  view.SetIdentity();
  // For 640 x 480 this gives m[12] = -320 - 1/640 and m[13] = -240 + 1/480. A zero size skips the
  // fraction, avoiding division by zero.
  view.m[12] = -static_cast<float>(w / 2) - (w != 0 ? 1.0f / static_cast<float>(w) : 0.0f);
  view.m[13] = -static_cast<float>(h / 2) + (h != 0 ? 1.0f / static_cast<float>(h) : 0.0f);
  // The depth lies midway between the near plane (1) and far plane (32000) given below.
  view.m[14] = 16000.0f;
  qzMatrix::OrthoLH(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  g_ProjIsOrtho = true;
  g_ProjNear = 1.0f;
  g_ProjFar = 32000.0f;
  Graphics::SetMatrices(world.m, view.m, projection.m);
  // The matrices just changed, so the cached room extents are marked stale.
  DirtyRoomExtents();
  g_States.SetRenderState(eRS_CullMode, eCull_None);
  g_States.SetRenderState(eRS_ZEnable, 0);
  g_States.SetRenderState(eRS_Lighting, 0);
  g_States.SetRenderState(eRS_FogEnable, 0);
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  SetDebugFont();
}

void EndDebugDraw() {
  // Queued overlay vertices are drawn first, while the overlay states still apply.
  Graphics::Flush();
  Graphics::SetTexture(g_DefaultTextureStage, nullptr);
  g_States.SetRenderState(eRS_CullMode, g_saved.cull);
  g_States.SetRenderState(eRS_ZEnable, g_saved.zEnable);
  g_States.SetRenderState(eRS_Lighting, g_saved.lighting);
  g_States.SetRenderState(eRS_FogEnable, g_saved.fog);
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  // A null world matrix is passed; only view and projection are put back.
  Graphics::SetMatrices(nullptr, g_saved.view.m, g_saved.projection.m);
  DirtyRoomExtents();
  // Pairs with SaveStates in BeginDebugDraw.
  g_States.RestoreStates();
}

void SetDebugFont() { Graphics::SetTexture(g_DefaultTextureStage, g_pDebugFont); }

// A tap off the expected cell resets to 0 and does not count as the first tap of a new try. After
// the last tap matches, the counter returns to 0 and true is returned.
bool CheckSequence(int& counter, const int (*sequence)[3], int length) {
  if (!g_tapCell) return false;
  if (!InCell(counter, sequence, g_tapColumn, g_tapRow)) {
    counter = 0;
    return false;
  }
  if (++counter < length) return false;
  counter = 0;
  return true;
}

// The bounds are strict, so the edges do not count.
bool CheckInRect(int x, int y, int w, int h) {
  return x < g_mouseX && g_mouseX < x + w && y < g_mouseY && g_mouseY < y + h;
}

void HandleInput() {
  int mx = 0, my = 0;
  g_WindowPlatform.mousePosition(0, &mx, &my);
  int rw = g_DeviceWidth, rh = g_DeviceHeight;
  if (!g_DrawWorld.overlaySize(&rw, &rh)) {
    rw = g_DeviceWidth;
    rh = g_DeviceHeight;
  }
  // Maps device coordinates to the overlay size, using 64-bit products. With a device width of
  // 1280, an overlay width of 640 and mx 1000, the result is 500.
  g_mouseX = g_DeviceWidth != 0 ? static_cast<int>(static_cast<int64_t>(rw) * mx / g_DeviceWidth) : 0;
  g_mouseY = g_DeviceHeight != 0 ? static_cast<int>(static_cast<int64_t>(rh) * my / g_DeviceHeight) : 0;
  if (!g_WindowPlatform.buttonReleased(1, 0)) return;
  // With region_width 640 and g_mouseX 500, the column is 7. A zero region gives -1, which counts
  // as outside the grid.
  g_tapColumn = region_width != 0 ? static_cast<int>(static_cast<float>(g_mouseX) / region_width * 10) : -1;
  g_tapRow = region_height != 0 ? static_cast<int>(static_cast<float>(g_mouseY) / region_height * 10) : -1;
  g_tapCell = g_tapColumn >= 0 && g_tapColumn <= 9 && g_tapRow >= 0 && g_tapRow <= 9;
  const int w = region_width;
  // While hidden, only the first sequence is watched. Once shown, CLOSE clears the panel and menu
  // bits, the menu toggles FPS or audio by the rows printed at y 10 and 30, and otherwise the
  // second sequence opens the menu.
  if ((ms_DisplayFlags & 0x01) == 0) {
    if (CheckSequence(g_tapCounter, g_PerfDebugSeq, 7)) ms_DisplayFlags |= 0x01;
  } else if (w - 80 < g_mouseX && g_mouseX < w - 16 && 81 <= g_mouseY && g_mouseY <= 95) {
    ms_DisplayFlags &= static_cast<uint8_t>(~0x09u);
  } else if (ms_DisplayFlags & 0x08) {
    if (11 <= g_mouseX && g_mouseX <= 73) {
      if (11 <= g_mouseY && g_mouseY <= 25) ms_DisplayFlags ^= 0x02;
      if (31 <= g_mouseY && g_mouseY <= 45) ms_DisplayFlags ^= 0x10;
    }
  } else if (CheckSequence(g_tapCounter, g_PerfDebugSeq2, 8)) {
    ms_DisplayFlags |= 0x08;
  }
  g_tapCell = false;
}

void DisplayFPS(float rate) {
  BuildPerfDisplay();
  oprintf(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps", static_cast<int>(rate));
}

void DisplayVersionInfo() {
  const auto w = static_cast<float>(region_width);
  SVertexPC* v = Untextured(ePrim_TriangleStrip, 4);
  v[0] = {0, 100, 0, 0xC0000000u};
  v[1] = {0, 0, 0, 0xC0000000u};
  v[2] = {w, 100, 0, 0xC0000000u};
  v[3] = {w, 0, 0, 0xC0000000u};
  // Centred across the region at y 40.
  cprintf(40, region_width, 0xFFFFFFFFu, "Zuva Games Runner v%d.%d(%d)", 1, 0, 487);
  char game[kBufferSize];
  // The game line appears only when a display name is set.
  if (GameVersionLine(game, sizeof game)) cprintf(54, region_width, 0xFFFFFFFFu, "%s", game);
  printf(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
  if (ms_DisplayFlags & 0x08) {
    printf(10, 10, 0xFFFFFFFFu, "%s", (ms_DisplayFlags & 0x02) ? "FPS : ON" : "FPS : OFF");
    printf(10, 30, 0xFFFFFFFFu, "%s", (ms_DisplayFlags & 0x10) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

bool GameVersionLine(char* buffer, size_t size) {
  if (g_pGameDisplayName == nullptr) return false;
  // snprintf truncates to size and always terminates.
  std::snprintf(buffer, size, "Game : %s v%d.%d", g_pGameDisplayName, g_GameVersionMajor, g_GameVersionMinor);
  return true;
}

void DisplayAudio() {
  // The audio layer draws through the overlay's own helpers, and only if it installed a hook.
  if (ms_AudioDebugDraw != nullptr) ms_AudioDebugDraw(OverlayCanvas{ms_heightFont, strwidth, oprintf, RenderRectangle});
}
void DisplayAudioSync() {
  if (ms_AudioSyncDebugDraw != nullptr)
    ms_AudioSyncDebugDraw(OverlayCanvas{ms_heightFont, strwidth, oprintf, RenderRectangle});
}
void DisplayConsole() {}
void DisplayXBGameChat() {}

int Print(float x, float y, float sx, float sy, uint32_t colour, const char* text, int max) {
  // Null text or a max of 0 or less draws nothing and returns 0.
  if (text == nullptr || max <= 0) return 0;
  const int length = static_cast<int>(strnlen(text, static_cast<size_t>(max)));
  if (length == 0) return 0;
  auto* v = static_cast<SVertex*>(
      Graphics::AllocVerts(ePrim_TriangleList, g_pDebugFont, kVertexFormat_PosColourTex, 6 * length));
  const float x0 = static_cast<float>(static_cast<int>(x));
  const float top = static_cast<float>(static_cast<int>(y));
  float pen = x0;
  int written = 0;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      // Tabs move to the next multiple of 64: a pen at 70 goes to 128, and a pen at 64 stays put.
      pen = static_cast<float>(static_cast<int>((pen + 63) / 64) * 64);
      continue;
    }
    // Characters beyond the table advance like a space; other control characters take no room.
    const uint8_t* g = Glyph(c > kGeneralFontLast ? ' ' : c);
    if (g == nullptr) continue;
    const float w = g[2] * sx;
    if (c == ' ' || c > kGeneralFontLast) {
      pen += w;
      continue;
    }
    const float h = g[3] * sy;
    const float u0 = g[0] / 256.0f, v0 = g[1] / 128.0f, u1 = (g[0] + g[2]) / 256.0f, v1 = (g[1] + g[3]) / 128.0f;
    SVertex* q = v + 6 * written++;
    // Each glyph is two triangles over the same four corners.
    q[0] = {pen, top, 0.7f, colour, u0, v0};
    q[1] = {pen + w, top, 0.7f, colour, u1, v0};
    q[2] = {pen + w, top + h, 0.7f, colour, u1, v1};
    q[3] = q[2];
    q[4] = {pen, top + h, 0.7f, colour, u0, v1};
    q[5] = q[0];
    pen += w;
  }
  Graphics::FreeVerts(6 * (length - written));
  // Returns the scaled advance in pixels.
  return static_cast<int>(pen - x0);
}

void printf(float x, float y, uint32_t colour, const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  const int n = Format(buffer, format, args);
  va_end(args);
  Print(x, y, 1.0f, 1.0f, colour, buffer, n);
}

int oprintf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  const int n = Format(buffer, format, args);
  va_end(args);
  Outlined(x, y, outline, colour, buffer, n);
  // The extra 2 covers the one-pixel outline on each side.
  return strwidth(buffer, n) + 2;
}

void cprintf(float y, int width, uint32_t colour, const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  const int n = Format(buffer, format, args);
  va_end(args);
  // With a width of 640 and text 101 pixels wide, x is (641 - 101) / 2 = 270.
  Print(static_cast<float>((width + 1 - strwidth(buffer, n)) / 2), y, 1.0f, 1.0f, colour, buffer, n);
}

void coprintf(float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  const int n = Format(buffer, format, args);
  va_end(args);
  Outlined(static_cast<float>((g_DeviceWidth + 1 - strwidth(buffer, n)) / 2), y, outline, colour, buffer, n);
}

int oprintf_wrap(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  // The count is not needed, since Wrap stops at the terminator.
  Format(buffer, format, args);
  va_end(args);
  return Wrap(x, y, outline, colour, buffer);
}

int oprintf_wrap_decode(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char decoded[kBufferSize];
  int i = 0;
  // Each byte is XORed with kDecodeKey before formatting; formats longer than 2047 bytes are cut.
  for (; format[i] != 0 && i < kBufferSize - 1; ++i)
    decoded[i] = static_cast<char>(static_cast<uint8_t>(format[i]) ^ kDecodeKey);
  decoded[i] = 0;
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  Format(buffer, decoded, args);
  va_end(args);
  return Wrap(x, y, outline, colour, buffer);
}

// Sums unscaled widths; characters outside the table add 0, whereas Print advances those above it
// like a space.
int strwidth(const char* text, int max) {
  int width = 0;
  for (int i = 0; i < max && text[i] != 0; ++i)
    if (const uint8_t* g = Glyph(static_cast<unsigned char>(text[i]))) width += g[2];
  return width;
}

void RenderRectangle(float x, float y, float w, float h, uint32_t colour) {
  SVertexPC* v = Untextured(ePrim_TriangleStrip, 4);
  v[0] = {x, y + h, 0, colour};
  v[1] = {x, y, 0, colour};
  v[2] = {x + w, y + h, 0, colour};
  v[3] = {x + w, y, 0, colour};
}

// Bars occupy rows 10 to 20, just inside the tick marks drawn from 8 to 20.
void AddPerfBar(uint32_t colour, float x0, float x1) {
  SVertexPC* v = Untextured(ePrim_TriangleList, 6);
  v[0] = {x0, 10, 0.5f, colour};
  v[1] = {x1, 10, 0.5f, colour};
  v[2] = {x1, 20, 0.5f, colour};
  v[3] = v[2];
  v[4] = {x0, 20, 0.5f, colour};
  v[5] = v[0];
}

void BuildPerfDisplay() {
  if (Run_Paused) return;
  const auto r = static_cast<float>(region_width);
  for (int i = 0; i < g_used; ++i) {
    const TimingData& b = g_blocks[i];
    // x = (time since frame start) / ms_Resolution * region width, so with a region width of 640 a
    // block starting half of ms_Resolution in begins at 320.
    AddPerfBar(b.colour, static_cast<float>(b.start - g_frameStart) / ms_Resolution * r,
               static_cast<float>(b.end - g_frameStart) / ms_Resolution * r);
  }
  // Five ticks at quarters of the region, two vertices each.
  SVertexPC* v = Untextured(ePrim_LineList, 10);
  const int q = region_width / 4;
  for (int i = 0; i < 5; ++i) {
    const auto x = static_cast<float>(i * q);
    v[2 * i] = {x, 8, 0.4f, 0xFFFFFFFFu};
    v[2 * i + 1] = {x, 20, 0.4f, 0xFFFFFFFFu};
  }
}

void AddMemoryBar(int64_t size, uint32_t colour, float* x) {
  // Static, so it only grows: it triples until it is no less than m_Total, and it never shrinks
  // afterwards.
  static int64_t maximum = 25165824;
  while (maximum < MemoryManager::m_Total) maximum *= 3;
  // Advancing *x chains each bar onto the end of the previous one.
  const float x1 = *x + static_cast<float>(size) / static_cast<float>(maximum) * static_cast<float>(region_width);
  SVertexPC* v = Untextured(ePrim_TriangleList, 6);
  v[0] = {*x, 30, 0.5f, colour};
  v[1] = {x1, 30, 0.5f, colour};
  v[2] = {x1, 40, 0.5f, colour};
  v[3] = v[2];
  v[4] = {*x, 40, 0.5f, colour};
  v[5] = v[0];
  *x = x1;
}

void GenerateMemoryPerf() {
  const int64_t file = g_GameFileLength;
  float x = 0;
  AddMemoryBar(file, 0xFFFF0000u, &x);
  // The four segments are: the game file, the rest of the standard size, use beyond the standard
  // size, and the total beyond use.
  AddMemoryBar(MemoryManager::m_StandardSize - file, 0xFF00FF00u, &x);
  AddMemoryBar(MemoryManager::m_InUse - MemoryManager::m_StandardSize, 0xFFFFFF00u, &x);
  AddMemoryBar(MemoryManager::m_Total - MemoryManager::m_InUse, 0xFF808080u, &x);
}

int BlockCount() { return g_used; }
int OpenDepth() { return g_depth; }
// index must be below BlockCount().
const char* BlockLabel(int index) { return g_blocks[index].label; }

void BlockTimes(int index, int64_t* start, int64_t* end) {
  *start = g_blocks[index].start;
  *end = g_blocks[index].end;
}

void SetBlockTimes(int index, int64_t start, int64_t end) {
  g_blocks[index].start = start;
  g_blocks[index].end = end;
  // Moving block 0 also moves the origin the bars are measured from, and g_used grows to index +
  // 1.
  if (index == 0) g_frameStart = start;
  if (index >= g_used) g_used = index + 1;
}

}  // namespace GraphicsPerf
