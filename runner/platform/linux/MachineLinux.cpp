// Machine facts over Linux (Machine.h): /proc/cpuinfo for the processor, sysconf for counts and
// memory, uname for the machine name, and the network interfaces' folder for hardware addresses.
#include <dirent.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Machine.h"

// Root folder of the network interfaces, read again at each call: each entry is a folder holding a
// "flags" and an "address" file.
const char* g_pNetInterfaceFolder = "/sys/class/net";

namespace {

// Writes at most size - 1 bytes and always ends them with a NUL, cutting longer text: size 4 and
// "x86_64" give "x86". Size 0 writes nothing.
void CopyOut(char* out, size_t size, const std::string& text) {
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The value of a "key : value" line of /proc/cpuinfo.
std::string CpuInfoValue(const std::string& line) {
  // "model name\t: Foo" gives "Foo"; a line without a colon, or with only blanks after it, gives
  // "".
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  const size_t start = line.find_first_not_of(" \t", colon + 1);
  return start == std::string::npos ? std::string() : line.substr(start);
}

bool StartsWith(const std::string& line, const char* key) { return line.compare(0, std::strlen(key), key) == 0; }

// An unreadable file gives "", as getline then reads nothing.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsLoopback(const std::string& folder) {
  const std::string flags = FirstLine(folder + "/flags");
  // Base 0 reads the kernel's "0x1003" as hex; a missing flags file counts as not loopback.
  return !flags.empty() && (std::strtoul(flags.c_str(), nullptr, 0) & IFF_LOOPBACK) != 0;
}

bool ParseAddress(const std::string& text, uint8_t address[6]) {
  unsigned b[6];
  char tail = 0;
  // The trailing %c makes sscanf return 7 when anything follows the sixth byte, so only a bare
  // address is taken.
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
    return false;
  for (int i = 0; i < 6; ++i) address[i] = static_cast<uint8_t>(b[i]);
  return true;
}

}  // namespace

bool Platform_CPUBrand(char* out, size_t size) {
  // Cleared first, so a file without "model name" leaves an empty string.
  CopyOut(out, size, "");
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (StartsWith(line, "model name")) {
      CopyOut(out, size, CpuInfoValue(line));
      return true;
    }
  }
  return false;
}

bool Platform_CPUCounts(int* physical, int* logical) {
  *physical = *logical = 0;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0) return false;
  *logical = static_cast<int>(online);
  // Cores are the distinct (package, core) pairs; without them every processor counts as one.
  std::set<std::pair<std::string, std::string>> cores;
  std::string package;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    // A "core id" belongs to the package named by the last "physical id" before it: two packages
    // with cores 0 and 1 and two threads each give 8 logical and 4 pairs.
    if (StartsWith(line, "physical id")) package = CpuInfoValue(line);
    if (StartsWith(line, "core id")) cores.emplace(package, CpuInfoValue(line));
  }
  *physical = cores.empty() ? *logical : static_cast<int>(cores.size());
  return true;
}

bool Platform_MemorySize(uint64_t* bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  *bytes = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
  return *bytes != 0;
}

bool Platform_MachineName(char* out, size_t size) {
  struct utsname name;
  if (uname(&name) != 0) {
    CopyOut(out, size, "");
    return false;
  }
  CopyOut(out, size, name.machine);
  return true;
}

bool Platform_HardwareAddress(const char* interfaceName, uint8_t address[6]) {
  const std::string root = g_pNetInterfaceFolder;
  std::string chosen;
  // A named interface is used as given, without the loopback test.
  if (interfaceName != nullptr) {
    chosen = interfaceName;
  } else {
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
    // Sorting makes the choice independent of readdir's order: "eth0", "lo" and "wlan0" give
    // "eth0".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!IsLoopback(root + "/" + name)) {
        chosen = name;
        break;
      }
    }
    if (chosen.empty()) return false;
  }
  return ParseAddress(FirstLine(root + "/" + chosen + "/address"), address);
}
