// The GUI-size built-ins of the display family (display_set_gui_size, display_set_gui_maximise and
// its spelling display_set_gui_maximize, display_get_gui_width, display_get_gui_height), over the
// GUI settings of RoomDisplay.h.
#include "room/Function_GUIDisplay.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "draw/Surface.h"
#include "room/RoomDisplay.h"
#include "room/RoomGui.h"

namespace {

// Inside the GUI draw events the transform is recomputed at once, so the change shows this frame.
void RecomputeWhileDrawingGUI() {
  if (g_InGUI_Zone) Calc_GUI_Scale();
}

void F_Zuva_SetGUISize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_GUI_Width = QZGetInt32(args, 0);
  g_GUI_Height = QZGetInt32(args, 1);
  g_GUI_Maximise = false;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  RecomputeWhileDrawingGUI();
  Result_Real(result, 0.0);
}

void F_Zuva_SetGUIMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_GUI_Maximise = true;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  g_GUI_Width = g_GUI_Height = -1;
  if (argc >= 1) g_GUI_X_Scale = static_cast<float>(QZGetReal(args, 0));
  if (argc >= 2) g_GUI_Y_Scale = static_cast<float>(QZGetReal(args, 1));
  if (argc >= 3) g_GUI_Xoffset = static_cast<float>(QZGetReal(args, 2));
  if (argc >= 4) g_GUI_Yoffset = static_cast<float>(QZGetReal(args, 3));
  RecomputeWhileDrawingGUI();
}

void F_Zuva_GetGUIWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_GUI_Width < 0 ? g_ApplicationWidth : g_GUI_Width);
}

void F_Zuva_GetGUIHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_GUI_Height < 0 ? g_ApplicationHeight : g_GUI_Height);
}

}  // namespace

void InitGUIDisplayFunctions() {
  Function_Add("display_set_gui_size", F_Zuva_SetGUISize, 2, false);
  Function_Add("display_get_gui_width", F_Zuva_GetGUIWidth, 0, false);
  Function_Add("display_get_gui_height", F_Zuva_GetGUIHeight, 0, false);
  // Registered with 2 arguments, it reads up to 4: calls keep their own count.
  Function_Add("display_set_gui_maximise", F_Zuva_SetGUIMaximise, 2, false);
  Function_Add("display_set_gui_maximize", F_Zuva_SetGUIMaximise, 2, false);
}
