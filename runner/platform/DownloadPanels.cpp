// The developer download's panels and user defaults; see DownloadPanels.h.
#include "platform/DownloadPanels.h"

#include "core/MemoryManager.h"
#include "data/IniFile.h"
#include "platform/AppDelegate.h"
#include "platform/Shell.h"

// The panels are single global objects: the Change settings button reaches the settings panel
// through downloadSettings rather than through a member.
DownloadView downloadPanel;
DownloadSettings downloadSettings;

namespace {
constexpr const char* kDefaultsFile = "download_defaults.ini";
constexpr const char* kSection = "defaults";
constexpr const char* kHostKey = "host_ip_address_preference";
constexpr const char* kPortKey = "host_port_preference";
// By its whole path: names relative to the save area need the data file's folder, which is not
// known before a game is found.
std::string DefaultsPath() { return std::string(GetSavePrePend()) + kDefaultsFile; }
}  // namespace

// Reads the file fresh on each call; a key that is missing reads as an empty string, and
// kDefaultDownloadHost and kDefaultDownloadPort are not substituted here.
DownloadDefaults DownloadDefaults_Read() {
  IniFile ini(DefaultsPath().c_str(), true);
  return {ini.ReadString(kSection, kHostKey, ""), ini.ReadString(kSection, kPortKey, "")};
}

void DownloadDefaults_Write(const DownloadDefaults& defaults) {
  IniFile ini(DefaultsPath().c_str(), true);
  ini.SetKey(kSection, kHostKey, defaults.host.c_str());
  ini.SetKey(kSection, kPortKey, defaults.port.c_str());
  // Only the write to disk is wanted, so the buffer WriteIniFile returns is handed straight to
  // MemoryManager::Free.
  MemoryManager::Free(ini.WriteIniFile());
}

void DownloadView::show() { m_visible = true; }
void DownloadView::hide() { m_visible = false; }
void DownloadView::mySetLabel(const char* text) { m_label = text != nullptr ? text : ""; }
void DownloadView::mySetMessage(const char* text) { m_message = text != nullptr ? text : ""; }

// Clamps received to total, then divides in double precision. For example, 25 of 100 gives 0.25,
// and 150 of 100 gives 1.0; a total of 0 or less gives -1.
void DownloadView::setProgress(long long received, long long total) {
  m_progress = total > 0 ? static_cast<float>(static_cast<double>(received < total ? received : total) /
                                              static_cast<double>(total))
                         : -1.0f;
}

void DownloadView::pressExit() {
  // Without a delegate, Exit does nothing.
  if (macRunnerDelegate != nullptr) macRunnerDelegate->applicationShouldTerminate();
}

void DownloadView::pressChangeSettings() { downloadSettings.showContents(); }

// Each showing re-reads the stored defaults, so edits left in the fields by an earlier showing
// without OK are discarded.
void DownloadSettings::showContents() {
  const DownloadDefaults defaults = DownloadDefaults_Read();
  m_host = defaults.host;
  m_port = defaults.port;
  m_visible = true;
}

void DownloadSettings::hideContents() { m_visible = false; }

// Writes the defaults before the restart is asked for. With no delegate, the values are still
// saved, but nothing restarts.
void DownloadSettings::pressOK() {
  DownloadDefaults_Write({m_host, m_port});
  hideContents();
  if (macRunnerDelegate != nullptr) macRunnerDelegate->restartDownload();
}
