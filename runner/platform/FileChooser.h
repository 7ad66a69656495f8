// The desktop's open and save panels, behind the file-name built-ins (PlatformServices.h). The
// backend in platform/<os>/ runs the system's chooser modally: the call blocks until the user
// answers. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct FileChooserRequest {
  bool save = false;
  const char* title = nullptr;        // the panel's title; null or "" for none
  const char* defaultName = nullptr;  // fills the name field; null or "" for none
  const char* folder = nullptr;       // the starting folder; null or "" for the chooser's own
  // The extensions offered ("txt", or "*" for every file); null or empty: every file.
  const std::vector<std::string>* extensions = nullptr;
};

// The chosen file's path, checked to be a UTF-8 absolute path the system can open; none when the
// user cancelled, the chooser failed or its answer was unusable (the last two say why on the
// release console, as does the lack of any chooser). The panel opens without a title, name or
// extension list that is not UTF-8 text, and says so in one line on the release console.
std::optional<std::string> Platform_ChooseFile(const FileChooserRequest& request);
