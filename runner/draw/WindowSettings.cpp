// Window settings and the window operations forwarded to the platform shell; see WindowSettings.h.
#include "draw/WindowSettings.h"

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "draw/GraphicsHost.h"

// Opaque black at start; the setter keeps the alpha byte at 0xFF.
uint32_t g_OutsideViewColour = 0xFF000000u;
bool g_DontMoveWindow = false;
int32_t g_IDE_Version = 0;

void GR_Window_Set_Min_Width(int value) { g_WindowMinWidth = value; }
void GR_Window_Set_Max_Width(int value) { g_WindowMaxWidth = value; }
void GR_Window_Set_Min_Height(int value) { g_WindowMinHeight = value; }
void GR_Window_Set_Max_Height(int value) { g_WindowMaxHeight = value; }

void GR_Window_Set_FullScreen(bool full) {
  wind_fullscreen = full;
  g_DoReset = 1;
}
bool GR_Window_Get_FullScreen() { return wind_fullscreen; }

void GR_Window_Set_Position(int x, int y) { g_GraphicsShell.setWindowPosition(x, y); }
void GR_Window_Center() { g_GraphicsShell.centreWindow(); }
int GR_Window_Get_X() { return g_GraphicsShell.windowX(); }
int GR_Window_Get_Y() { return g_GraphicsShell.windowY(); }

void GR_Window_Set_Size(int w, int h) {
  if (w > 0 && h > 0) g_GraphicsShell.setWindowSize(w, h);
}

void GR_Window_Set_Rectangle(int x, int y, int w, int h) {
  GR_Window_Set_Position(x, y);
  GR_Window_Set_Size(w, h);
  // Set even when the size was rejected for a non-positive width or height.
  g_DontMoveWindow = true;
}

int GR_Window_Get_Width() { return g_GraphicsShell.clientWidth(); }
int GR_Window_Get_Height() { return g_GraphicsShell.clientHeight(); }

int GR_Display_Get_Visible_Rects(double x1, double y1, double x2, double y2, double** list) {
  return g_GraphicsShell.visibleRects(x1, y1, x2, y2, list);
}

void GR_Window_Set_Cursor(int kind) {
  gMainWindowCursor = kind;
  g_GraphicsShell.showCursor(kind != -1 && kind != -5);
}
int GR_Window_Get_Cursor() { return gMainWindowCursor; }

void GR_Window_Set_Color(uint32_t colour) { g_OutsideViewColour = colour | 0xFF000000u; }
// E.g. setting 0x00FF0000 stores 0xFFFF0000 and reads back 0xFF0000; any alpha passed in is lost.
uint32_t GR_Window_Get_Color() { return g_OutsideViewColour & 0xFFFFFFu; }

void GR_Window_Set_Caption(const char* text, bool force) {
  // With the default version 0, only forced calls change the caption; an ignored call leaves both
  // the stored caption and the window title as they were.
  if (!force && g_IDE_Version != 2 && g_IDE_Version != 3) return;
  if (text == nullptr) text = "";
  // The new copy is made before the old caption is freed, so text pointing at the current caption
  // stays readable while it is copied.
  char* copy = QZStrDup(text);
  MemoryManager::Free(g_pWindowCaption);
  g_pWindowCaption = copy;
  g_GraphicsShell.setTitle(copy);
}

const char* GR_Window_Get_Caption() { return g_pWindowCaption != nullptr ? g_pWindowCaption : ""; }

void FINALIZE_Graphics_Window_Settings() {
  // Nulled afterwards, so the caption reads back as "" and the same block is not freed twice.
  MemoryManager::Free(g_pWindowCaption);
  g_pWindowCaption = nullptr;
}
