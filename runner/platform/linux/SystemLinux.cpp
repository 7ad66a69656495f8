// Operating-system services over Linux (System.h); the message boxes are in MessageBoxSDL.cpp.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Console.h"
#include "platform/System.h"
#include "platform/linux/ChildProcesses.h"

bool Platform_OpenURL(const char* url) {
  if (url == nullptr || *url == '\0') return false;
  // Detached, as a desktop program starts its opener: a browser the opener runs is the user's, and
  // neither it nor the opener stays behind in the runner or ends with the game.
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  const int error = ChildProcesses_StartDetached(argv);
  if (error == 0) return true;
  rel_csol->Output("url_open: xdg-open could not be started (%s)\n", std::strerror(error));
  return false;
}

const char* Platform_LanguageTag() {
  // The first of the variables that name the user's language, in the C library's order.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0' && !(value[0] == 'C' && (value[1] == '\0' || value[1] == '.')) &&
        std::string_view(value) != "POSIX")
      return value;
  }
  return "";
}

void Platform_SystemVersion(int* major, int* minor, int* patch) {
  *major = *minor = *patch = 0;
  struct utsname name;
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", major, minor, patch);
}

bool Platform_NetworkReachable() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool reachable = false;
  for (struct ifaddrs* i = list; i != nullptr && !reachable; i = i->ifa_next)
    reachable = i->ifa_addr != nullptr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
                !(i->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  return reachable;
}

const char* Platform_XdgFolder(const char* variable) {
  const char* folder = std::getenv(variable);
  return folder != nullptr && folder[0] == '/' ? folder : nullptr;
}

const char* Platform_ExecutablePath() {
  static char path[PATH_MAX];
  if (path[0] == '\0') {
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
  }
  return path;
}
