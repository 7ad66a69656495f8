// The shell's side of the drawing layer's display and window seam; see GraphicsShell.h. The
// display's refresh rate and the window's visibility come from the shell; the window placement
// entries keep the drawing layer's least behaviour until the shell's window supports them.
#include "platform/GraphicsShell.h"

#include "draw/GraphicsHost.h"
#include "platform/Shell.h"

namespace {

double DisplayRefresh() { return g_DisplayRefresh; }
bool WindowVisible() { return g_Visible; }

}  // namespace

void GraphicsShell_Install() {
  g_GraphicsShell.displayRefresh = DisplayRefresh;
  g_GraphicsShell.windowVisible = WindowVisible;
}
