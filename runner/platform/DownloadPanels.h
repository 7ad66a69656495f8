// The panels of the developer download, which fetches the game data from a development machine
// when the runner starts without a data file: the download panel (where from, how far, what went
// wrong, with the buttons Exit and Change settings) and the settings panel (the host and the port,
// with OK). Like the text-input panel they are drawn by the runner in the game's window
// (DialogOverlay.h), which takes their typing and clicks.
//
// The host and port are the user defaults of the download: an INI file of the runner's own in the
// save area ("download_defaults.ini", section "defaults", keys "host_ip_address_preference" and
// "host_port_preference"). A missing or damaged file reads as empty defaults. Main thread only.
#pragma once

#include <string>

struct DownloadDefaults {
  std::string host, port;
};
DownloadDefaults DownloadDefaults_Read();
// Stores both values and writes the file at once.
void DownloadDefaults_Write(const DownloadDefaults& defaults);
// The defaults stored when there are none: the loopback host and the development port.
constexpr const char* kDefaultDownloadHost = "127.0.0.1";
constexpr const char* kDefaultDownloadPort = "51268";

class DownloadView {
 public:
  void show();
  void hide();
  void mySetLabel(const char* text);
  void mySetMessage(const char* text);
  // The progress bar: received of total bytes (total below 1: not known yet).
  void setProgress(long long received, long long total);
  // Exit ends the application; Change settings shows the settings panel.
  void pressExit();
  void pressChangeSettings();

  bool visible() const { return m_visible; }
  const std::string& label() const { return m_label; }
  const std::string& message() const { return m_message; }
  // 0 to 1, or -1 while the size is not known.
  float progress() const { return m_progress; }

 private:
  std::string m_label, m_message;
  float m_progress = -1.0f;
  bool m_visible = false;
};

class DownloadSettings {
 public:
  // Fills the fields from the defaults and puts the panel up.
  void showContents();
  void hideContents();
  // Stores the fields as the defaults, takes the panel down and restarts the download.
  void pressOK();

  void setTextIPAddress(const char* text) { m_host = text; }
  void setTextPort(const char* text) { m_port = text; }
  bool visible() const { return m_visible; }
  const std::string& textIPAddress() const { return m_host; }
  const std::string& textPort() const { return m_port; }

 private:
  std::string m_host, m_port;
  bool m_visible = false;
};

extern DownloadView downloadPanel;
extern DownloadSettings downloadSettings;
