// The run globals; see RunGlobals.h.
#include "run/RunGlobals.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "run/Header.h"

// Lives and g_MouseTimer start at -1, and Health at 100, the same values INITIALIZE_Run_Global
// gives them again on every start.
double Score = 0;
bool Score_ShowCaption = true;
RefString* Score_Caption = nullptr;
double Lives = -1;
bool Lives_ShowCaption = false;
RefString* Lives_Caption = nullptr;
double Health = 100.0;
bool Health_ShowCaption = false;
RefString* Health_Caption = nullptr;
bool Run_Exit = false;
int Transition_Kind = 0;
bool Secure_Mode = false;
int Game_Id = 0;
int g_MouseTimer = -1;
char* Load_GameName = nullptr;
char* g_pWorkingDirectory = nullptr;

namespace {

// Releases this slot's reference on the old caption before replacing it. A null text leaves the
// slot null, which is how FINALIZE_Run_Global lets go of all three captions.
void SetCaption(RefString*& slot, const char* text) {
  if (slot) slot->dec();
  slot = text ? new RefString(text) : nullptr;
}

// Shared by start-up and shut-down: no application surface, current and pending sizes at -1,
// autodraw on, no resize pending.
void ResetApplicationSurface() {
  g_ApplicationSurface = NO_APPLICATION_SURFACE;
  g_ApplicationWidth = g_ApplicationHeight = -1;
  g_NewApplicationWidth = g_NewApplicationHeight = -1;
  g_Application_Surface_Autodraw = true;
  g_NewApplicationSize = false;
}

}  // namespace

// Calling this again does not leak, because SetCaption releases any caption from an earlier start.
// Load_GameName, the working directory and Game_GUID keep their values.
void INITIALIZE_Run_Global() {
  Score = 0;
  Score_ShowCaption = true;
  SetCaption(Score_Caption, "Score: ");
  Lives = -1;
  Lives_ShowCaption = false;
  SetCaption(Lives_Caption, "Lives: ");
  Health = 100.0;
  Health_ShowCaption = false;
  SetCaption(Health_Caption, "Health: ");
  Run_Running = Run_Paused = Run_Exit = false;
  Transition_Kind = 0;
  Current_View = 0;
  Secure_Mode = false;
  Cursor_Sprite = -1;
  Cursor_Subimage = 0;
  Draw_Automatic = true;
  Game_Id = 0;
  ResetApplicationSurface();
  g_MouseTimer = -1;
}

void FINALIZE_Run_Global() {
  SetCaption(Score_Caption, nullptr);
  SetCaption(Lives_Caption, nullptr);
  SetCaption(Health_Caption, nullptr);
  MemoryManager::Free(Load_GameName);
  Load_GameName = nullptr;
  MemoryManager::Free(g_pWorkingDirectory);
  g_pWorkingDirectory = nullptr;
  Game_Id = 0;
  std::memset(Game_GUID, 0, sizeof Game_GUID);
  ResetApplicationSurface();
  // The global object is forgotten and the global objects dropped before the full collection runs;
  // FreeAll then frees every script object still left.
  g_pGlobal = nullptr;
  DropGlobalObjects();
  DoFullGC();
  QZObjectBase::FreeAll();
}
