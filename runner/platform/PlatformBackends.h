// The platform back ends the portable runner and the platform family call for what differs
// between systems: the file search behind file_find_first, the device identifier copy, a machine
// description, the browser size and device kind, and a row of services that report fixed values
// or do nothing on this platform (orientation, ratings, CPU details, cloud saves, analytics, power
// saving, and the family's own init, constants, update and quit hooks). Main thread only.
#pragma once

#include "data/AsyncRequest.h"

struct qzFindData;

// Fills the list with the names matching the save-area pattern, then those of the bundle pattern
// (sorted within each), each as the part after its last "/" in composed UTF-8; a name in both
// areas is listed once, at its save-area place. The attribute mask is not used.
// (platform/linux/FileSearchLinux.cpp)
void CreateFindData(qzFindData* list, const char* savePattern, const char* bundlePattern, double mask);

// The device identifier as a memory-manager copy (the caller frees it with MemoryManager::Free).
void QZUDID(char** out);
// A machine description as JSON members, each followed by a comma, without braces: "bID", "bVer",
// "cpu", "cpuN", "phyM", "w64", then the GL vendor, renderer and version when a context exists.
// A new text from the system allocator (the caller frees it with free).
char* GetOSSpecificJSON();

// Orientation codes 0 to 3 (landscape, portrait, landscape flipped, portrait flipped): a desktop
// window has none, so the orientation reads 0 and restricting it does nothing.
int GetOrientation();
void RestrictOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
// No storefront rating panel: returns 0.
int LeaveRating(const char* text, const char* yes, const char* no, const char* url);
// The drawable's size in pixels.
double GetBrowserWidthM();
double GetBrowserHeightM();
// The platform device code: -1 (a desktop).
int GetDeviceM();
// No CPU details: null.
const char* GetCPUDetailsM();
// The family's platform hooks: nothing to register, add, update or quit here.
void InitZuvaFunctionsM();
void InitZuvaConstantsM();
void UpdateZuvaFunctionsM();
void QuitZuvaFunctionsM();

// Services without effect here: no cloud service (no request starts, no completion ever arrives,
// so the completion routine handed in is never called), no analytics, no power-save control.
void Cloud_String_Save(const char* text, const char* description, PFN_HTTP_PROCESS completion);
void Cloud_Synchronise(PFN_HTTP_PROCESS completion);
void QZAnalyticsEvent(const char* name);
struct AnalyticsPair {
  const char* key;
  double value;
};
void QZAnalyticsEventExt(const char* name, int count, const AnalyticsPair* pairs);
void QZPowersaveEnable(bool enable);
