// Fills run's seams with the shell's services: the per-step, main-loop and room-change hooks
// (run/ShellHooks.h) and the registration hooks that must hold in every executable, since compiled
// code binds built-ins by index (run/Startup.h). This file is linked as an object into every
// executable that links the runner (qz_link_runner), so its initialiser always runs and pulls the
// services it names into the link; the hooks that need a window or a command line are set at
// start-up (AppDelegate.cpp). The byte-code interpreter fills core's interpreter seam here too.
#include "audio/SoundHardware.h"
#include "net/DebuggerLink.h"
#include "net/NetworkManager.h"
#include "platform/Function_External.h"
#include "platform/Gesture.h"
#include "platform/GestureEvents.h"
#include "platform/Input.h"
#include "platform/MacSound.h"
#include "platform/MessageWindow.h"
#include "platform/Shell.h"
#include "platform/VirtualKeys.h"
#include "run/NetworkHooks.h"
#include "run/ShellHooks.h"
#include "run/Startup.h"
#include "vm/VM.h"

namespace {

[[maybe_unused]] const bool g_shellHooksSet = [] {
  g_ShellRunHooks.startStepInput = IO_Start_Step;
  g_ShellRunHooks.updatePlatform = UpdateZuvaFunctions;
  g_ShellRunHooks.dispatchPushEvents = Push_DispatchEvents;
  g_ShellRunHooks.usesGestures = UsesGestures;
  g_ShellRunHooks.handleGestures = RunGesturePass;
  g_ShellRunHooks.cleanGestures = CleanGestures;
  g_ShellRunHooks.processMessages = ProcessMessages;
  g_ShellRunHooks.messageWindowShown = [] { return windowMessage.bIsInMessageMode; };
  g_ShellRunHooks.drawVirtualKeys = IO_Render;
  g_ShellRunHooks.deleteVirtualKeys = DeleteAllVirtualKeys;
  g_ShellRunHooks.restartGamepads = GamePadRestart;
  g_ShellRunHooks.serialiseVirtualKeys = VirtualKeys_Serialise;
  g_ShellRunHooks.deSerialiseVirtualKeys = VirtualKeys_DeSerialise;
  g_ShellRunHooks.savePrePend = GetSavePrePend;
  g_ShellRunHooks.exeName = GetExeName;
  g_ShellStartupHooks.initExternalFunctions = InitExternalFunctions;
  g_ShellStartupHooks.initPlatformVariables = InitZuvaBuiltInVariables;
  g_NetworkRunHooks.registerFunctions = InitNetworkingFunctions;
  g_NetworkRunHooks.beginStep = NetworkStep_Begin;
  g_NetworkRunHooks.socketLock = SocketMutex;
  g_NetworkRunHooks.poll = ProcessNetworking;
  g_NetworkRunHooks.quit = QuitNetworkingFunctions;
  g_NetworkRunHooks.initRemoteInterface = Debug_InitRemoteInterface;
  g_NetworkRunHooks.tickDebugger = TickDebugger;
  g_NetworkRunHooks.restartedTarget = Debug_RestartedTarget;
  g_NetworkRunHooks.waitForDebugger = Debug_WaitForDebugger;
  g_NetworkRunHooks.vmInit = VM::Init;
  g_NetworkRunHooks.vmQuit = VM::Quit;
  g_SoundHardwarePlatform = {Mac_InitAudio, Mac_QuitAudio, Mac_Tick,      Mac_PlayMP3,       Mac_StopMP3,
                             Mac_PauseMP3,  Mac_ResumeMP3, Mac_PlayingMP3, Mac_MP3_SetVolume, Mac_SetMasterVolume};
  VM_InstallInterpreter();
  return true;
}();

}  // namespace
