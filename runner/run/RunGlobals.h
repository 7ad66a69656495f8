// The run globals: score, lives and health with their captions, the running and paused flags,
// the cursor, the application surface and the other game-wide state the built-in variables read
// and write. INITIALIZE_Run_Global gives them their start values; FINALIZE_Run_Global frees what
// they hold at shut-down. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/RuntimeMode.h"  // Run_Running
#include "draw/GraphicsHost.h"  // Draw_Automatic, Run_Paused
#include "draw/Surface.h"  // the application surface's id, size and pending resize
#include "room/RoomDraw.h"  // the view being drawn, the cursor sprite, automatic presentation

extern double Score;
extern bool Score_ShowCaption;
extern RefString* Score_Caption;    // counted strings owned by the run globals
extern double Lives;
extern bool Lives_ShowCaption;
extern RefString* Lives_Caption;
extern double Health;
extern bool Health_ShowCaption;
extern RefString* Health_Caption;
extern bool Run_Exit;
extern int Transition_Kind;
extern bool Secure_Mode;
extern int Game_Id;
extern int g_MouseTimer;
extern char* Load_GameName;         // the saved game to load (owned), or null
extern char* g_pWorkingDirectory;   // the data file's folder, ending in '/' (owned), or null

constexpr int NO_APPLICATION_SURFACE = static_cast<int>(0xFEEEDEADu);

void INITIALIZE_Run_Global();
// Frees the captions and texts, clears the game's identity and the application-surface globals,
// forgets the global object and its container, and frees every remaining script object.
void FINALIZE_Run_Global();
