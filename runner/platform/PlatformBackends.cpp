// The small platform back ends; see PlatformBackends.h. The file search itself is the backend's
// (platform/linux/FileSearchLinux.cpp); this file hands it to the file built-ins.
#include "platform/PlatformBackends.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/QZStrBuilderQZ.h"
#include "core/RValue.h"
#include "data/FileHooks.h"
#include "platform/AppDelegate.h"
#include "platform/DeviceId.h"
#include "platform/GLContext.h"
#include "platform/Machine.h"
#include "render/ViewPresent.h"

namespace {

// Forwards the save and bundle patterns unchanged to the backend's search, which fills the list.
void FindDataHook(qzFindData* list, const char* savePattern, const char* bundlePattern, int attributes) {
  CreateFindData(list, savePattern, bundlePattern, attributes);
}
// file_find_first searches through the platform's file search.
[[maybe_unused]] const bool g_findDataSet = (g_FileHooks.createFindData = FindDataHook, true);

// A machine fact that could not be read is reported on standard error; its member is still written.
void ReportUnread(bool read, const char* source) {
  // errno is read straight after the failed call returns, so it holds what that call left.
  if (!read) std::fprintf(stderr, "GetOSSpecificJSON:: %s: %s\n", source, std::strerror(errno));
}

}  // namespace

// The identifier is released with std::free, so GetUDID's text is malloc-owned. A null identifier
// yields an empty copy rather than null.
void QZUDID(char** out) {
  char* id = GetUDID();
  *out = QZStrDup(id != nullptr ? id : "");
  std::free(id);
}

// Builds a run of "key":"value", pairs, each ending in a comma and with no enclosing braces. The
// result comes from strdup, so the caller releases it with free. The buffer is shared by the CPU
// brand and the machine name, and each is written into the text before the buffer is reused.
char* GetOSSpecificJSON() {
  QZStrBuilderQZ text;
  text.AddFormat("\"bID\":\"%s\",", g_pBundleID != nullptr ? g_pBundleID : "");
  text.AddFormat("\"bVer\":\"%s\",", g_pBundleVersion != nullptr ? g_pBundleVersion : "");
  char buffer[256] = "";
  ReportUnread(Platform_CPUBrand(buffer, sizeof buffer), "/proc/cpuinfo model name");
  text.AddFormat("\"cpu\":\"%s\",", buffer);
  int physical = 0, logical = 0;
  ReportUnread(Platform_CPUCounts(&physical, &logical), "processor counts");
  text.AddFormat("\"cpuN\":\"%d,%d\",", physical, logical);
  uint64_t memory = 0;
  ReportUnread(Platform_MemorySize(&memory), "physical memory");
  // Memory is printed as sixteen hex digits: 8 GiB gives "0x0000000200000000".
  text.AddFormat("\"phyM\":\"0x%016llx\",", static_cast<unsigned long long>(memory));
  ReportUnread(Platform_MachineName(buffer, sizeof buffer), "uname machine");
  text.AddFormat("\"w64\":\"%s\",", buffer);
  // The GL strings are added only while a context exists, and a getter returning null leaves its
  // key out.
  if (Platform_HasGLContext()) {
    const struct {
      const char* key;
      const char* (*get)();
    } strings[] = {{"glV", ViewPresent_GLVendor}, {"glR", ViewPresent_GLRenderer}, {"glVer", ViewPresent_GLVersion}};
    for (const auto& s : strings) {
      if (const char* value = s.get()) text.AddFormat("\"%s\":\"%s\",", s.key, value);
    }
  }
  return strdup(text.c_str());
}

// These back ends return fixed answers: orientation 0, rating 0, device -1 and no CPU details. The
// browser size is the device size, and the remaining calls do nothing.
int GetOrientation() { return 0; }
void RestrictOrientation(bool, bool, bool, bool) {}
int LeaveRating(const char*, const char*, const char*, const char*) { return 0; }
double GetBrowserWidthM() { return g_DeviceWidth; }
double GetBrowserHeightM() { return g_DeviceHeight; }
int GetDeviceM() { return -1; }
const char* GetCPUDetailsM() { return nullptr; }
void InitZuvaFunctionsM() {}
void InitZuvaConstantsM() {}
void UpdateZuvaFunctionsM() {}
void QuitZuvaFunctionsM() {}

void Cloud_String_Save(const char*, const char*, PFN_HTTP_PROCESS) {}
void Cloud_Synchronise(PFN_HTTP_PROCESS) {}
void QZAnalyticsEvent(const char*) {}
void QZAnalyticsEventExt(const char*, int, const AnalyticsPair*) {}
void QZPowersaveEnable(bool) {}
