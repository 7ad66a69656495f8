// The window settings; see Window.h.
#include "draw/Window.h"

int g_WindowWidth = 0;
int g_WindowHeight = 0;
int g_WindowClientX = 0;
int g_WindowClientY = 0;
int wind_regionwidth = 0;
int wind_regionheight = 0;
void* g_pMainWindow = nullptr;
bool wind_fullscreen = false;
int g_WindowMinWidth = -1;
int g_WindowMaxWidth = -1;
int g_WindowMinHeight = -1;
int g_WindowMaxHeight = -1;
// Kind 0 at start; the cursor setter shows the pointer for every kind except -1 and -5.
int gMainWindowCursor = 0;
// Replaced by GR_Window_Set_Caption and released by FINALIZE_Graphics_Window_Settings.
char* g_pWindowCaption = nullptr;
