// The game's options: plain globals with their defaults (Option_Init), read from the data file's
// options chunk ("OPTN") by Option_Load in its older or newer layout, and the named constants
// that chunk carries. option_displayerrors and option_aborterrors live with the runtime errors
// (core/Error.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/RuntimeMode.h"  // g_Collision_Compatibilty_Mode, set by Option_Load
#include "data/DataFileBase.h"  // g_GameVersionMajor, g_GameVersionMinor, set by Option_Load

extern bool option_fullscreen;
extern bool option_interpolate;
extern bool option_noborder;
extern bool option_showcursor;
extern int option_scale;
extern bool option_sizeable;
extern bool option_stayontop;
extern uint32_t option_windowcolor;
extern bool option_nobuttons;
extern bool option_freeze;
extern int option_sync_vertex;
extern bool option_screenkey;
extern bool option_helpkey;
extern bool option_quitkey;
extern bool option_savekey;
extern bool option_screenshotkey;
extern bool option_closeesc;
extern int option_priority;
extern bool option_showprogress;
extern bool option_loadtransparent;
extern int option_loadalpha;
extern bool option_scaleprogress;
extern bool option_writeerrors;
extern bool option_variableerrors;
extern bool option_CreationEventOrder;
extern bool option_use_front_touch;
extern bool option_use_rear_touch;
extern bool option_disablesandbox;
extern const uint8_t* option_WADloadimage;  // the loading image's address in the data file

// The named constants other than "@@SleepMargin" and "@@DrawColour" (texts in the data file).
extern int option_const_numb;
extern const char** option_const_name;
extern const char** option_const_val;

// Set only by loading (also g_fCopyOnWriteEnabled of core/ArrayAccess.h and
// g_Collision_Compatibilty_Mode of core/RuntimeMode.h).
extern bool g_UseNewAudio;                  // the newer audio system with audio groups
extern uint32_t Draw_Color;                 // the draw colour, and its value at start
extern uint32_t g_InitialDrawColor;

void Option_Init();
// Reads the chunk; false when the chunk is too short for what it declares or refers outside
// the data file (the options read so far stay).
bool Option_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
void Option_Quit();
