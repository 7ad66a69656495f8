// The two file choosers of a Linux desktop and what they share. The desktop portal is asked first;
// when no portal answers, zenity; when neither runs, the request is cancelled (FileChooserLinux.cpp).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/FileChooser.h"

struct FileChooserAnswer {
  enum Outcome {
    kChosen,       // path holds the accepted path
    kCancelled,    // the user cancelled
    kFailed,       // the chooser ran but gave no usable answer (already said on the release console)
    kUnavailable,  // this chooser cannot run here: the next one is asked
  };
  Outcome outcome = kUnavailable;
  std::string path;
};

// Through org.freedesktop.portal.FileChooser on the session bus (libdbus-1 opened on first use).
FileChooserAnswer PortalFileChooser_Run(const FileChooserRequest& request);
// Through a zenity child process found on PATH (started without a shell).
FileChooserAnswer ZenityFileChooser_Run(const FileChooserRequest& request);

// The request's extensions as "*.ext" globs ("*" for every file), blanks skipped; empty when the
// request restricts nothing.
std::vector<std::string> FileChooser_Globs(const FileChooserRequest& request);
// The answer for a path a chooser returned: kChosen when it is absolute, shorter than the system's
// path limit, free of NUL bytes and valid UTF-8; otherwise kFailed, said on the release console
// with the chooser's name.
FileChooserAnswer FileChooser_Accept(std::string path, const char* chooser);
// kFailed, with "<chooser>: <reason>" on the release console.
FileChooserAnswer FileChooser_Fail(const char* chooser, const char* reason);
