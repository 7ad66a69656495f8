// The folder panel of this port, where a developer picks the folder (or application bundle) that
// holds the game to run. No window system here offers such a panel: the answer comes from the
// chooser below, by default the folder named in the QZ_GAME_FOLDER environment variable (chosen)
// or cancel when it is unset or empty; tests put their own. The delegate's completion
// (selectPlaceFolderPanelDidEnd, AppDelegate.h) then starts the chosen game or ends the run.
// Main thread only.
#pragma once

#include <string>

struct FolderPanelAnswer {
  int returnCode = 0;  // 0 cancelled, 1 a folder was chosen
  std::string url;     // the chosen folder: a path or a "file://" URL
};
extern FolderPanelAnswer (*g_pFolderPanelChooser)();

class Mac_RunnerAppDelegate;
// Asks the chooser and hands its answer to the delegate's completion.
void FolderPanel_Show(Mac_RunnerAppDelegate* delegate);
