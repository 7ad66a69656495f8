// The shell's services to the portable runner; see PlatformServices.h. Messages are declared in
// Dialogs.h, the save prefix and executable path in Shell.h.
#include "platform/PlatformServices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "draw/Window.h"
#include "platform/AppDelegate.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/FileChooser.h"
#include "platform/GLContext.h"
#include "platform/Screens.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "render/ViewPresent.h"
#include "run/CommandLine.h"

namespace {

constexpr size_t kPathBuffer = 2048;
char g_FilePathBuffer[kPathBuffer];
char g_SaveGamePathBuffer[kPathBuffer];

// Creates the folder and its missing parents; errors are left to later writes into it.
void MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
  }
}

void CopyCut(char* out, const std::string& text) {
  size_t n = std::min(text.size(), kPathBuffer - 2);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Errors are shown in the message window.
[[maybe_unused]] const bool g_errorWindowSet = (g_ErrorHooks.ShowMessage = ShowMessage, true);

}  // namespace

void ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  const char* title = g_pWindowCaption != nullptr ? g_pWindowCaption : "";
  if (Platform_HasRealDisplay() && !g_bHeadless && Platform_ShowMessageBox(title, text)) {
    std::fprintf(stderr, "Korvid: %s\n", text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
  std::fflush(stderr);
  // A quit signal closed the box: a running game ends through its main loop; before the game runs
  // (a data file that cannot be read) there is nothing to end but the output to flush. The box's
  // thread may still be winding down, so the process ends without running static destructors.
  if (Platform_QuitSignalled() &&
      (macRunnerDelegate == nullptr || macRunnerDelegate->engineState != ENGINE_RUNNING)) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

const char* GetLanguageString() {
  static std::string language;
  if (language.empty()) {
    language.assign(Platform_LanguageTag(), 0, 2);
    if (language.size() < 2) language = "en";
  }
  return language.c_str();
}

const char* GetRegionString() {
  static std::string region;
  static bool known = false;
  if (!known) {
    known = true;
    // "ll_CC.charset@modifier": the country code follows the underscore.
    std::string tag = Platform_LanguageTag();
    size_t under = tag.find('_');
    if (under != std::string::npos) region = tag.substr(under + 1, tag.find_first_of(".@", under) - under - 1);
  }
  return region.c_str();
}

float GetDPIX() { return g_Screens.dpi(Platform_WindowScreen(), false); }
float GetDPIY() { return g_Screens.dpi(Platform_WindowScreen(), true); }

double GetVersionM() {
  int major = 0, minor = 0, patch = 0;
  Platform_SystemVersion(&major, &minor, &patch);
  return static_cast<double>(major) * 16777216.0 + static_cast<double>((minor * 4096) & 0xFFF000) +
         static_cast<double>(patch & 0xFFF);
}

bool GetIsNetworkConnected(bool) { return Platform_NetworkReachable(); }

int Os_Get_Info() {
  // The map table is shared with other threads: the map is built under its lock.
  DS_AutoMutex lock;
  // Without a context (headless) GL names nothing.
  const bool gl = Platform_HasGLContext();
  const auto text = [gl](const char* (*get)()) { return gl ? std::string(get()).substr(0, 2047) : std::string(); };
  const std::string vendor = text(ViewPresent_GLVendor), renderer = text(ViewPresent_GLRenderer),
                    version = text(ViewPresent_GLVersion);
  return CreateDsMap(3, "gl_vendor_string", 0.0, vendor.c_str(), "gl_renderer_string", 0.0, renderer.c_str(),
                     "gl_version_string", 0.0, version.c_str());
}

void OpenURL(const char* url) { Platform_OpenURL(url); }

std::optional<std::vector<std::string>> parseFilterString(const char* filter) {
  const char* const kRule = "-------------------------------";
  std::fprintf(stderr, "%s\nfilters - original %s\n", kRule, filter != nullptr ? filter : "");
  std::vector<std::string> parts;
  for (std::string_view rest = filter != nullptr ? filter : "";;) {
    const size_t bar = rest.find('|');
    parts.emplace_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  std::vector<std::string> lists;
  if (parts.size() == 1) {
    const std::string& only = parts[0];
    if (only == "*" || only == "*." || only == "*.*" || only == ".*") {
      std::fprintf(stderr, "%s\n", kRule);
      return std::nullopt;
    }
    lists.push_back(only);
  } else {
    // The second of each description/patterns pair; a description without patterns is ignored.
    for (size_t i = 1; i < parts.size(); i += 2) lists.push_back(parts[i]);
  }
  std::vector<std::string> extensions;
  for (std::string list : lists) {
    for (size_t at; (at = list.find("*.")) != std::string::npos;) list.erase(at, 2);
    size_t start = 0;
    for (size_t semicolon; (semicolon = list.find(';', start)) != std::string::npos; start = semicolon + 1)
      extensions.push_back(list.substr(start, semicolon - start));
    extensions.push_back(list.substr(start));
  }
  for (const std::string& e : extensions) std::fprintf(stderr, "filter extension=%s\n", e.c_str());
  std::fprintf(stderr, "%s\n", kRule);
  return extensions;
}

namespace {
// Runs the system's panel with the filter's extensions and logs the answer; the path is a copy in
// allocator memory.
char* RunFilePanel(const char* which, bool save, const char* filter, const char* defaultName, const char* folder,
                   const char* title) {
  std::optional<std::vector<std::string>> extensions;
  if (filter != nullptr) extensions = parseFilterString(filter);
  FileChooserRequest request;
  request.save = save;
  request.title = title;
  request.defaultName = defaultName;
  request.folder = folder;
  request.extensions = extensions ? &*extensions : nullptr;
  const std::optional<std::string> chosen = Platform_ChooseFile(request);
  char* result = chosen ? QZStrDup(chosen->c_str()) : nullptr;
  std::fprintf(stderr, "%s return = %s\n", which, result != nullptr ? result : "(null)");
  return result;
}
}  // namespace

char* QZGetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return RunFilePanel("QZGetOpenFileName", false, filter, defaultName, folder, title);
}
char* QZGetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return RunFilePanel("QZGetSaveFileName", true, filter, defaultName, folder, title);
}

const char* pathForDataFile() {
  static std::string path;
  const char* data = Platform_XdgFolder("XDG_DATA_HOME");
  if (data != nullptr) {
    path = data;
  } else {
    const char* home = std::getenv("HOME");
    path = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  path += '/';
  path += g_pBundleID != nullptr ? g_pBundleID : "";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) MakeFolders(path);
  return path.c_str();
}

const char* sysGetFilePrePend() {
  if (g_InitFilePathBuffer) return g_FilePathBuffer;
  std::string prefix = "/";
  if (g_pGameName != nullptr) {
    std::string game = g_pGameName;
    size_t slash = game.rfind('/');
    if (slash == std::string::npos) slash = game.rfind('\\');
    if (slash != std::string::npos) prefix = game.substr(0, slash) + "/";
  }
  CopyCut(g_FilePathBuffer, prefix);
  CopyCut(g_SaveGamePathBuffer, std::string(pathForDataFile()) + "/");
  g_InitFilePathBuffer = true;
  return g_FilePathBuffer;
}

const char* sysGetSavePrePend() {
  sysGetFilePrePend();
  return g_SaveGamePathBuffer;
}

const char* GetFilePrePend() { return sysGetFilePrePend(); }
const char* GetSavePrePend() { return sysGetSavePrePend(); }
const char* GetExeName() { return Platform_ExecutablePath(); }
