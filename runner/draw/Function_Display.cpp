// The display and window built-ins; see Function_Display.h. Handlers read their arguments with the
// typed readers and call the window settings (WindowSettings.h), the view mapping (DrawFrame.h),
// the device layer or the run loop's settings (GraphicsHost.h).
#include "draw/Function_Display.h"

#include <algorithm>
#include <cstdlib>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/Timing.h"
#include "draw/BuiltinRows.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsHost.h"
#include "draw/WindowSettings.h"
#include "render/Graphics.h"

// Starts off; draw_enable_swf_aa sets it from its bool argument.
bool g_SWF_AA = false;
// Starts at 1, the top of the range that draw_set_swf_aa_level clamps to, so the setter here keeps
// it between 0 and 1.
float g_AA_extrascale = 1.0f;

namespace {

// ---- Display ----

void F_DisplayGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Reports the display's size through the graphics layer, not the window's; window_get_width
  // below gives the window.
  Result_Real(result, Graphics_DisplayWidth());
}
void F_DisplayGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, Graphics_DisplayHeight());
}
void F_DisplayGetFrequency(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The refresh rate comes from the run loop's shell object rather than from the graphics layer
  // used by the two size getters.
  Result_Real(result, g_GraphicsShell.displayRefresh());
}
// Always 0 on this platform: the device orientation, the system mouse, the window system's border,
// icons, stay-on-top and sizing, and the names of other platforms that have no effect here.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

// The anti-aliasing level (low byte of argument 0) has no effect on this platform; vsync is stored
// for the device and the device is reset at the next frame.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int, RValue* args) {
  (void)QZGetInt32(args, 0);
  // Argument 1 is read with the bool reader, so any nonzero value turns vsync on and 0 turns it
  // off.
  Graphics::SetVSync(QZGetBool(args, 1));
  // The flag is set to 1 rather than counted, so several calls before the next frame still give a
  // single reset.
  g_DoReset = 1;
}

// The system mouse is not moved on this platform.
void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  (void)QZGetInt32(args, 0);
  (void)QZGetInt32(args, 1);
}

void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Stored as a bool, so any nonzero argument turns automatic drawing on and 0 turns it off.
  Draw_Automatic = QZGetBool(args, 0);
}

// Names of other platforms: no effect, result untouched.
void F_NoEffect(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Only 0 (sleep timing) and 1 change the setting; any other value, such as 2 or -1, leaves it as
  // it was.
  const int method = QZGetInt32(args, 0);
  if (method == 0) g_UseSleepTiming = true;
  if (method == 1) g_UseSleepTiming = false;
}
void F_DisplayGetTimingMethod(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Reports 0 while sleep timing is on and 1 otherwise, so the getter only returns values the
  // setter accepts.
  Result_Real(result, g_UseSleepTiming ? 0 : 1);
}
void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Stored as read, with no lower or upper bound, so a negative margin is kept as given.
  g_SleepMargin = QZGetInt32(args, 0);
}
// Read back as an unsigned number: a negative margin reads as 2^32 plus the value.
void F_DisplayGetSleepMargin(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Example: a stored margin of -1 reads back as 4294967295.
  Result_Real(result, static_cast<uint32_t>(g_SleepMargin));
}

void F_DrawEnableSWFAA(RValue&, CInstance*, CInstance*, int, RValue* args) { g_SWF_AA = QZGetBool(args, 0); }
void F_DrawSetSWFAAlevel(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Example: 1.5 stores 1, -0.2 stores 0 and 0.4 stays 0.4; draw_get_swf_aa_level then returns the
  // clamped value, not the argument.
  g_AA_extrascale = std::clamp(QZGetFloat(args, 0), 0.0f, 1.0f);
}
void F_DrawGetSWFAAlevel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_AA_extrascale);
}

// ---- Window ----

void F_WindowGetVisible(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Visibility comes from the shell; window_set_visible has no effect here, so this reports the
  // shell's state alone.
  Result_Real(result, g_GraphicsShell.windowVisible() ? 1 : 0);
}
void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Any nonzero argument asks for full screen and 0 for a window.
  GR_Window_Set_FullScreen(QZGetBool(args, 0));
}
void F_WindowGetFullscreen(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_FullScreen() ? 1 : 0);
}

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The second argument is false, the same value the compiled-code entry at the end of the file
  // passes.
  GR_Window_Set_Caption(QZGetString(args, 0), false);
}
void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Returned as a string value built from the caption the graphics layer reports.
  QZCreateString(&result, GR_Window_Get_Caption());
}
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Window_Set_Cursor(QZGetInt32(args, 0)); }
void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_Cursor());
}
void F_WindowSetColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The 32-bit integer is passed on as its unsigned bit pattern, so -1 arrives as 0xFFFFFFFF; no
  // byte is masked off.
  GR_Window_Set_Color(static_cast<uint32_t>(QZGetInt32(args, 0)));
}
void F_WindowGetColor(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_Color());
}
void F_WindowSetMinWidth(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Window_Set_Min_Width(QZGetInt32(args, 0)); }
void F_WindowSetMaxWidth(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Window_Set_Max_Width(QZGetInt32(args, 0)); }
void F_WindowSetMinHeight(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GR_Window_Set_Min_Height(QZGetInt32(args, 0));
}
void F_WindowSetMaxHeight(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GR_Window_Set_Max_Height(QZGetInt32(args, 0));
}
void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Argument 0 is read into a local first because C++ leaves the evaluation order of a call's
  // arguments unspecified; this keeps the reads in ascending position.
  const int x = QZGetInt32(args, 0);
  GR_Window_Set_Position(x, QZGetInt32(args, 1));
}
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Width is read first for the same ordering reason as window_set_position.
  const int w = QZGetInt32(args, 0);
  GR_Window_Set_Size(w, QZGetInt32(args, 1));
}
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // x, y and w are read into locals in order before argument 3, so all four are read in ascending
  // position.
  const int x = QZGetInt32(args, 0), y = QZGetInt32(args, 1), w = QZGetInt32(args, 2);
  GR_Window_Set_Rectangle(x, y, w, QZGetInt32(args, 3));
}
void F_WindowCenter(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Window_Center(); }
void F_WindowGetX(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_X());
}
void F_WindowGetY(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_Y());
}
void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_Width());
}
void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Get_Height());
}

// An array of 8 reals per display: the rectangle's part on it, then the display's own rectangle.
void F_DisplayGetVisibleRects(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Read as doubles, unlike the integer position and size setters, so fractional corners reach the
  // display layer unrounded.
  const double x1 = QZGetReal(args, 0), y1 = QZGetReal(args, 1), x2 = QZGetReal(args, 2), y2 = QZGetReal(args, 3);
  double* list = nullptr;
  // n is the number of displays reported; the display layer fills list, and this handler takes
  // ownership of it.
  const int n = GR_Display_Get_Visible_Rects(x1, y1, x2, y2, &list);
  // The result is cleared and then made an empty array, so a call with no displays, or with list
  // left null, still returns an array of length 0.
  Result_Undefined(result);
  CreateArray(&result, 0);
  // Example: with two displays n is 2 and 16 reals are appended, 0 to 7 for the first display and
  // 8 to 15 for the second; the null test stops the loop when a count comes with no list.
  for (int i = 0; i < 8 * n && list != nullptr; ++i) {
    // Each entry is a fresh real value, appended through AddRValueToArray.
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = list[i];
    AddRValueToArray(&result, &v);
  }
  // Freed on every path, including when n is 0; std::free accepts a null pointer.
  std::free(list);
}

void F_WindowMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Mouse_Get_X());
}
void F_WindowMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Mouse_Get_Y());
}
void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Same ordering reason as window_set_position: x is read before argument 1.
  const int x = QZGetInt32(args, 0);
  GR_Window_Mouse_Set(x, QZGetInt32(args, 1));
}
// The argument is a view index, passed unchecked to the graphics layer.
void F_WindowViewMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue* args) { Result_Real(result, GR_Window_View_Mouse_Get_X(QZGetInt32(args, 0))); }
void F_WindowViewMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue* args) { Result_Real(result, GR_Window_View_Mouse_Get_Y(QZGetInt32(args, 0))); }
void F_WindowViewsMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // View 0 is always passed; the views form of the query takes no argument.
  Result_Real(result, GR_Window_Views_Mouse_Get_X(0));
}
void F_WindowViewsMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, GR_Window_Views_Mouse_Get_Y(0));
}

// In registration order; a colour name's twin follows it with the same handler.
const BuiltinRow kDisplayRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_Zero, 0},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_Zero, 0},
    {"display_mouse_get_y", F_Zero, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_set_windows_alternate_sync", F_Zero, 1},
    {"display_set_ui_visibility", F_Zero, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"window_set_visible", F_NoEffect, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", F_NoEffect, 1},
    {"window_get_showborder", F_Zero, 0},
    {"window_set_showicons", F_NoEffect, 1},
    {"window_get_showicons", F_Zero, 0},
    {"window_set_stayontop", F_NoEffect, 1},
    {"window_get_stayontop", F_Zero, 0},
    {"window_set_sizeable", F_NoEffect, 1},
    {"window_get_sizeable", F_Zero, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColor, 1},
    {"window_set_colour", F_WindowSetColor, 1},
    {"window_get_color", F_WindowGetColor, 0},
    {"window_get_colour", F_WindowGetColor, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_NoEffect, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_DisplayGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_NoEffect, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_NoEffect, 2},
};

// Kept apart from kDisplayRows so these three names register through their own init call, at a
// separate point of the family's order.
const BuiltinRow kSWFAARows[] = {
    {"draw_enable_swf_aa", F_DrawEnableSWFAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSWFAAlevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSWFAAlevel, 0},
};

}  // namespace

// Builtin_AddRows receives the whole array, so adding or moving a row here changes the
// registration order.
void InitDisplayFunctions() { Builtin_AddRows(kDisplayRows); }
void InitSWFAAFunctions() { Builtin_AddRows(kSWFAARows); }

// Entry for compiled code: sets the caption straight from a C string, without going through the
// argument readers.
void QZKQL_window_set_caption(const char* caption) { GR_Window_Set_Caption(caption, false); }
