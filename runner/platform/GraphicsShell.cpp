// The shell's side of the drawing layer's display and window seam; see GraphicsShell.h. Every
// entry is the main window's: the refresh rate and visibility the shell keeps, placement, size,
// centring, cursor and title through the window layer (MainWindow.h), and the client size as the
// view's drawable measured at each frame start.
#include "platform/GraphicsShell.h"

#include "draw/GraphicsHost.h"
#include "platform/MainWindow.h"
#include "platform/PlatformBackends.h"
#include "platform/Shell.h"
#include "render/ViewPresent.h"

namespace {

double DisplayRefresh() { return g_DisplayRefresh; }
bool WindowVisible() { return g_Visible; }
int ClientWidth() { return static_cast<int>(GetBrowserWidthM()); }
int ClientHeight() { return static_cast<int>(GetBrowserHeightM()); }

int VisibleRects(double x1, double y1, double x2, double y2, double** list) {
  return Display_Get_Visible_Rects(list, x1, y1, x2, y2);
}

void ShowCursor(bool show) {
  if (show)
    ShowMouseCursor();
  else
    HideMouseCursor();
}

}  // namespace

void GraphicsShell_Install() {
  g_GraphicsShell.displayRefresh = DisplayRefresh;
  g_GraphicsShell.windowVisible = WindowVisible;
  g_GraphicsShell.setWindowPosition = SetWindowPosition;
  g_GraphicsShell.setWindowSize = SetWindowSize;
  g_GraphicsShell.centreWindow = Window_Center;
  g_GraphicsShell.windowX = GetWindowX;
  g_GraphicsShell.windowY = GetWindowY;
  g_GraphicsShell.clientWidth = ClientWidth;
  g_GraphicsShell.clientHeight = ClientHeight;
  g_GraphicsShell.visibleRects = VisibleRects;
  g_GraphicsShell.showCursor = ShowCursor;
  g_GraphicsShell.setTitle = PropagateGameName;
  g_pShellGraphicsReset = GraphicsResetM;
}
