// The shell's window layer; see MainWindow.h.
#include "platform/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "draw/Window.h"
#include "platform/AppDelegate.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/Screens.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "run/Header.h"

bool g_FS_Flags_AllowDockAndMenuPopup = false;
bool PassedInitialSetup = false;
bool g_TransitioningToFullScreen = false;
bool g_NeedsResizeAfterFullScreen = false;
bool g_CursorHidden = false;

namespace {

constexpr size_t kNameBuffer = 512;
std::string g_DisplayedGameName;
std::string g_DisplayedCopyright;
bool g_HaveCopyright = false;

bool Flag(int bit) { return (g_InitialScreenFlags >> bit) & 1u; }

// A window may go full screen when the game starts it there or allows switching.
bool FullScreenAllowed() { return Flag(0) || Flag(7); }

// The content size the runner last gave the window; a size the user drags a window that is not
// sizeable to is put back to it.
int g_ContentWidth = 0, g_ContentHeight = 0;

ScreenRect WindowScreenFrame() { return g_Screens.frame(Platform_WindowScreen()); }

void ApplyCursor() {
  if (g_CursorHidden || gMainWindowCursor == -1)
    hideMouseCursor();
  else
    showMouseCursor();
}

void SetAllSizes(int width, int height) {
  g_WindowWidth = g_ClientWidth = wind_regionwidth = width;
  g_WindowHeight = g_ClientHeight = wind_regionheight = height;
}

// Full-screen transitions: the desktop mode is entered and left at once, so each pair of the
// system's will/did notifications runs back to back.
void EnterFullScreen() {
  ScreenRect screen = WindowScreenFrame();
  dbg_csol->Output("window will enter setting glView frame to width %d height %d\n", static_cast<int>(screen.w),
                   static_cast<int>(screen.h));
  g_TransitioningToFullScreen = true;
  ApplyCursor();
  Platform_SetFullScreen(true);
  g_TransitioningToFullScreen = false;
  wind_fullscreen = true;
  dbg_csol->Output("windowDidEnterFullScreen\n");
}

void ExitFullScreen() {
  g_TransitioningToFullScreen = true;
  Platform_SetFullScreen(false);
  // The window takes its content size once it has left full screen (a size set before that is
  // the full-screen window's).
  setContentSize();
  g_TransitioningToFullScreen = false;
  if (g_NeedsResizeAfterFullScreen) {
    dbg_csol->Output("Call to updateRoomSize as we exited full screen\n");
    updateRoomSize();
  }
  wind_fullscreen = false;
}

}  // namespace

void setWindowOptions() {
  if (Flag(8)) g_FS_Flags_AllowDockAndMenuPopup = true;
  Window_Center();
  g_InterpolatePixels = Flag(3);
  if (!Flag(5)) hideMouseCursor();
  setWaitForVBlank(Flag(1) ? 1 : 0);
  g_Sync = Flag(1);
  // Without the sizeable bit the user cannot resize the window. A window manager takes a window to
  // full screen by resizing it, and leaves one whose size is fixed at that size inside a black
  // full-screen frame: a window that may go full screen keeps its size open to the window manager,
  // and mainWindowResized puts back any other size the user gives it.
  Platform_SetWindowResizable(Flag(6) || FullScreenAllowed());
  PassedInitialSetup = true;
  Platform_RaiseWindow();
}

namespace {

// The content size W x H takes on the window's screen (screen 0 before the window exists): shrunk
// with its aspect kept to the screen's visible width, then to its visible height less the window's
// minimum height. Single precision throughout, as the window code always computed the fit.
void FitContentSize(float W, float H, float* width, float* height) {
  const ScreenRect visible = g_Screens.visibleFrame(Platform_WindowScreen());
  int minWidth = 0, minHeight = 0;
  Platform_GetWindowMinimumSize(&minWidth, &minHeight);
  const float aw = static_cast<float>(visible.w), ah = static_cast<float>(visible.h) - static_cast<float>(minHeight);
  *width = W;
  *height = H;
  if (W > aw) {
    const float r = W / aw;
    *width = aw;
    *height = H / r;
  }
  if (*height > ah) {
    const float r = *height / ah;
    *width = *width / r;
    *height = ah;
  }
}

// The window and its context, made once the header's size is known: at that size fitted to the
// screen, which is the content size the window then keeps, so it is not made at one size and
// resized at once (which would also make the drawable twice). A size that does not fit anything
// (no header size, no screen) makes the window at the default size instead.
void OpenView(int width, int height) {
  constexpr int kDefaultWidth = 1024, kDefaultHeight = 768;
  float w = 0.0f, h = 0.0f;
  FitContentSize(static_cast<float>(width), static_cast<float>(height), &w, &h);
  if (!(w >= 1.0f && h >= 1.0f)) {
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  g_ContentWidth = static_cast<int>(w);
  g_ContentHeight = static_cast<int>(h);
  GLView_Create(g_ContentWidth, g_ContentHeight);
  Shell_WindowOpened();
}

}  // namespace

void setContentSize() {
  float width = 0.0f, height = 0.0f;
  FitContentSize(static_cast<float>(g_InitialScreenSizeX), static_cast<float>(g_InitialScreenSizeY), &width, &height);
  std::printf("Setting content size to %f %f\n", static_cast<double>(width), static_cast<double>(height));
  std::fflush(stdout);
  g_ContentWidth = static_cast<int>(width);
  g_ContentHeight = static_cast<int>(height);
  Platform_SetWindowContentSize(g_ContentWidth, g_ContentHeight);
}

void updateRoomSize() {
  const int W = g_InitialScreenSizeX, H = g_InitialScreenSizeY;
  setContentSize();
  ApplyCursor();
  if (Platform_IsFullScreen()) {
    ScreenRect screen = WindowScreenFrame();
    dbg_csol->Output("updateRoomSize setting new style glView frame to width %d height %d\n",
                     static_cast<int>(screen.w), static_cast<int>(screen.h));
  } else {
    dbg_csol->Output("Not updating glView as not fullscreen (1)\n");
  }
  GLView_SetRenderSize(W, H);
}

// The size limits the game set (window_set_min_width and the like; -1 until set) bound the window:
// a size outside them is put back inside, a maximum counting only once it is positive. True when
// the size changed.
static bool KeepInGameLimits(int* width, int* height) {
  int w = std::max(*width, g_WindowMinWidth), h = std::max(*height, g_WindowMinHeight);
  if (g_WindowMaxWidth > 0) w = std::min(w, g_WindowMaxWidth);
  if (g_WindowMaxHeight > 0) h = std::min(h, g_WindowMaxHeight);
  const bool changed = w != *width || h != *height;
  *width = w;
  *height = h;
  return changed;
}

// True when a window that is not sizeable was given a size other than its content size and other
// than its whole screen (the window manager's full screen): the user resized it.
static bool UserResizedFixedWindow(int width, int height) {
  if (Flag(6) || !PassedInitialSetup || Platform_IsFullScreen() || g_ContentWidth <= 0) return false;
  if (width == g_ContentWidth && height == g_ContentHeight) return false;
  const ScreenRect screen = WindowScreenFrame();
  return width < static_cast<int>(screen.w) || height < static_cast<int>(screen.h);
}

void mainWindowResized(int width, int height) {
  // The window's new size answers to the game's limits first; the size put back is reported again.
  if (KeepInGameLimits(&width, &height)) {
    Platform_SetWindowContentSize(width, height);
    return;
  }
  if (UserResizedFixedWindow(width, height)) {
    Platform_SetWindowContentSize(g_ContentWidth, g_ContentHeight);
    return;
  }
  if (macRunnerDelegate == nullptr || !macRunnerDelegate->bWindowResizable) return;
  dbg_csol->Output("window width = %f, window height = %f\n", static_cast<double>(width), static_cast<double>(height));
}

void toggleFullScreen() {
  if (Platform_IsFullScreen())
    ExitFullScreen();
  else
    EnterFullScreen();
}

void safeToggleFullScreen() {
  if (Flag(7)) toggleFullScreen();
}

void hideMouseCursor() {
  if (g_CursorHidden) return;
  Platform_ShowCursor(false);
  g_CursorHidden = true;
}

void showMouseCursor() {
  if (!g_CursorHidden) return;
  Platform_ShowCursor(true);
  g_CursorHidden = false;
}

void mouseEntered() { ApplyCursor(); }

void mouseExited() {
  // The pointer outside the window is the desktop's: show it without forgetting the game's wish.
  Platform_ShowCursor(true);
}

void propagateGameName(const char* name) {
  g_DisplayedGameName = name != nullptr ? name : (g_pBundleID != nullptr ? g_pBundleID : "");
  Platform_SetWindowTitle(g_DisplayedGameName.c_str());
}

void propagateCopyright(const char* text) {
  g_HaveCopyright = text != nullptr;
  g_DisplayedCopyright = text != nullptr ? text : "";
}

const char* DisplayedGameName() { return g_DisplayedGameName.c_str(); }

void DisplayMainWindow() { setWindowOptions(); }

void CreateDesktopWindow(int width, int height) {
  if (!GLView_ContextCreated()) OpenView(width, height);
  SetWindowSize(width, height);
  g_WindowClientX = g_WindowClientY = 0;
  g_WindowWidth = wind_regionwidth = width;
  g_WindowHeight = wind_regionheight = height;
  g_pMainWindow = nullptr;
  DisplayMainWindow();
}

void qzDestroyWindow(void*) {}

void SetWindowSize(int width, int height) {
  if (width == g_WindowWidth && height == g_WindowHeight) return;
  g_InitialScreenSizeX = width;
  g_InitialScreenSizeY = height;
  g_WindowWidth = wind_regionwidth = width;
  g_WindowHeight = wind_regionheight = height;
  updateRoomSize();
  int w = 0, h = 0;
  Platform_GetClientSize(&w, &h);
  SetAllSizes(static_cast<int>(static_cast<float>(w)), static_cast<int>(static_cast<float>(h)));
  if (Platform_IsFullScreen()) {
    g_NeedsResizeAfterFullScreen = true;
    dbg_csol->Output("Setting needs resize flag in setwindowsize\n");
  }
}

void SetWindowPosition(int x, int y) {
  if (wind_fullscreen) return;
  const ScreenRect first = g_Screens.frame(0);
  Platform_SetWindowPosition(x, static_cast<int>(static_cast<float>(first.y) + static_cast<float>(y)));
}

void Window_Center() {
  if (wind_fullscreen) return;
  const ScreenRect screen = WindowScreenFrame();
  int frameWidth = 0, frameHeight = 0;
  Platform_GetWindowFrameSize(&frameWidth, &frameHeight);
  // The content is centred on the screen; the frame's decorations sit above it.
  const float x = (static_cast<float>(screen.w) - static_cast<float>(g_WindowWidth)) * 0.5f;
  const float bottom = (static_cast<float>(screen.h) - static_cast<float>(g_WindowHeight)) * 0.5f;
  const float top = static_cast<float>(screen.h) - (bottom + static_cast<float>(frameHeight));
  Platform_SetWindowPosition(static_cast<int>(x), static_cast<int>(top));
}

int GetWindowX() {
  int x = 0, y = 0;
  Platform_GetWindowPosition(&x, &y);
  return x;
}

int GetWindowY() {
  int x = 0, y = 0;
  Platform_GetWindowPosition(&x, &y);
  return static_cast<int>(static_cast<float>(y) - static_cast<float>(WindowScreenFrame().y));
}

void SetMousePosition(int x, int y) { Platform_WarpMouse(x, y); }

void HideMouseCursor() { hideMouseCursor(); }
void ShowMouseCursor() { showMouseCursor(); }

void MacExitFullScreen() {
  if (wind_fullscreen != Platform_IsFullScreen()) safeToggleFullScreen();
}

void GraphicsResetM() {
  MacExitFullScreen();
  dbg_csol->Output("Calling GraphicsResetM\n");
  setWaitForVBlank(g_Sync ? 1 : 0);
}

int Display_Get_Visible_Rects(double** out, double left, double top, double right, double bottom) {
  const int n = g_Screens.count();
  if (n < 1) return n;
  double* rects = static_cast<double*>(std::calloc(static_cast<size_t>(n) * 8, sizeof(double)));
  *out = rects;
  if (rects == nullptr) return 0;
  const double y0 = g_Screens.frame(0).y;
  for (int i = 0; i < n; ++i) {
    const ScreenRect s = g_Screens.frame(i);
    const double x = s.x, t = s.y - y0;
    double* group = rects + 8 * i;
    group[4] = x;
    group[5] = t;
    group[6] = x + s.w;
    group[7] = t + s.h;
    // A side that is not a number gives way to the screen's own (comparisons with NaN are false).
    if (x < right && t < bottom && x + s.w > left && t + s.h > top) {
      group[0] = std::isnan(left) ? x : std::max(x, left);
      group[1] = std::isnan(top) ? t : std::max(t, top);
      group[2] = std::isnan(right) ? x + s.w : std::min(x + s.w, right);
      group[3] = std::isnan(bottom) ? t + s.h : std::min(t + s.h, bottom);
    }
  }
  return n;
}

char* GetMonitorInfo() {
  const int n = g_Screens.count();
  std::string text = std::to_string(n);
  char entry[128];
  for (int i = 0; i < n; ++i) {
    const ScreenRect s = g_Screens.frame(i);
    std::snprintf(entry, sizeof entry, ",(%d, %d, %d, %d, %d)", 8, static_cast<int>(g_Screens.dpi(i, false)),
                  static_cast<int>(g_Screens.dpi(i, true)), static_cast<int>(s.w), static_cast<int>(s.h));
    text += entry;
  }
  char* result = static_cast<char*>(std::malloc(text.size() + 1));
  if (result != nullptr) std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

void RemoveBeginingAndEndQuotes(const char* in, char* out) {
  if (in == nullptr) {
    out[0] = '\0';
    return;
  }
  const bool quoted = in[0] == '"';
  const char* from = quoted ? in + 1 : in;
  size_t n = std::strlen(from);
  if (quoted && n > 0) --n;
  // The output holds 512 bytes: longer names are cut.
  n = std::min(n, kNameBuffer - 1);
  std::memcpy(out, from, n);
  out[n] = '\0';
}

void PropagateGameName(const char* text) {
  char name[kNameBuffer];
  RemoveBeginingAndEndQuotes(text, name);
  propagateGameName(name);
}

void PropagateCopyright(const char* text) {
  char copyright[kNameBuffer];
  RemoveBeginingAndEndQuotes(text, copyright);
  propagateCopyright(copyright);
}
