// The folder choice: the panel's stand-in and the delegate's completion. See FolderPanel.h.
#include "platform/FolderPanel.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppDelegate.h"
#include "platform/GLContext.h"
#include "platform/MainWindow.h"

namespace {

// A default answer is returnCode 0, cancel, with an empty url.
FolderPanelAnswer ChooseFromEnvironment() {
  const char* folder = std::getenv("QZ_GAME_FOLDER");
  if (folder == nullptr || *folder == '\0') return {};
  return {1, folder};
}

}  // namespace

// Tests may replace this pointer before FolderPanel_Show runs.
FolderPanelAnswer (*g_pFolderPanelChooser)() = ChooseFromEnvironment;

void FolderPanel_Show(Mac_RunnerAppDelegate* delegate) {
  const FolderPanelAnswer answer = g_pFolderPanelChooser();
  delegate->selectPlaceFolderPanelDidEnd(answer.returnCode, answer.url.c_str());
}

std::string Mac_RunnerAppDelegate::findKortvidFileIn(const char* url) {
  std::string text = url != nullptr ? url : "";
  constexpr char kFileScheme[] = "file://";
  if (text.compare(0, sizeof kFileScheme - 1, kFileScheme) == 0) text.erase(0, sizeof kFileScheme - 1);
  // The standardised path: "." and ".." resolved, no trailing separator.
  std::string path = std::filesystem::path(text).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::filesystem::path bundle(path);
  const std::string extension = bundle.extension().string();
  // strcasecmp accepts ".APP" as well; any other path, the folder itself, is returned unchanged.
  if (strcasecmp(extension.c_str(), ".app") != 0) return path;
  // An application bundle holds its game among its resources, named after the bundle.
  return path + "/Contents/Resources/" + bundle.stem().string() + ".g70";
}

// Only codes 0 and 1 act. Cancel shuts down unless the engine is already shutting down or
// finished, which avoids re-entering those states.
void Mac_RunnerAppDelegate::selectPlaceFolderPanelDidEnd(int returnCode, const char* url) {
  if (returnCode != 1) {
    if (returnCode == 0 && engineState != ENGINE_SHUT_DOWN && engineState != ENGINE_FINISHED) enterState(ENGINE_SHUT_DOWN);
    return;
  }
  // The game file is stored and given to the shell before the title is set and the runner starts.
  executableGameFile = findKortvidFileIn(url);
  Shell_SetGameFile(executableGameFile.c_str());
  Platform_SetWindowTitle(DisplayedGameName());
  enterState(ENGINE_START_RUNNER);
}
