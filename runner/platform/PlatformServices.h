// Services the portable runner asks of the shell: the blocking message, facts about the system
// (language, region, screen resolution, system version, network), opening a URL, the file panels
// and the two folders the runner works with: the data file's folder (the file prefix) and the
// game's save folder (the save prefix). Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The two-letter language code of the user's preferred language ("en" when the system names none).
const char* GetLanguageString();
// The country code of the user's locale ("" when it names none).
const char* GetRegionString();
// Dots per inch of the window's screen across and down (0 when unknown).
float GetDPIX();
float GetDPIY();
// The system version packed as major * 2^24 + ((minor * 2^12) & 0xFFF000) + (patch & 0xFFF).
double GetVersionM();
// True when a network other than loopback is up; the argument is not used.
bool GetIsNetworkConnected(bool unused);
// A new map holding the current context's "gl_vendor_string", "gl_renderer_string" and
// "gl_version_string" (each at most 2047 characters); its handle.
int Os_Get_Info();
// Opens the URL with the desktop's default handler.
void OpenURL(const char* url);

// The open and save panels (FileChooser.h), run modally: the chosen path as UTF-8 in allocator
// memory (QZFree), or null when the user cancelled or no panel could run. Every argument may be
// null; the filter's extensions (parseFilterString) limit the files offered. Both log their answer
// to standard error.
char* QZGetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
char* QZGetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
// The extensions a file filter allows. A filter is "description|patterns|description|patterns...",
// the patterns "*.ext" separated by ";"; a filter of one part is a pattern list itself, and "*",
// "*.", "*.*" or ".*" alone restrict nothing (no list). "*.*" in a longer filter allows "*".
// Logs the filter and each extension to standard error.
std::optional<std::vector<std::string>> parseFilterString(const char* filter);

// The save folder, $XDG_DATA_HOME/<game id> (else, or when it is relative, ~/.local/share/<game id>),
// created with its missing parents when absent; no trailing "/".
const char* pathForDataFile();
// The file prefix: the data file's folder ending in "/" ("/" while no data file is known); and the
// save prefix: the save folder ending in "/". Both are computed together once and again after the
// shell clears g_InitFilePathBuffer.
const char* sysGetFilePrePend();
const char* sysGetSavePrePend();
const char* GetFilePrePend();
// GetSavePrePend and GetExeName are declared with the shell's services (Shell.h).
