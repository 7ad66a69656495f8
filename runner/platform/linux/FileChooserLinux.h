// The two file choosers of a Linux desktop and what they share. The desktop portal is asked first;
// when no portal answers, zenity; when neither runs, the request is cancelled with one line on the
// release console (FileChooserLinux.cpp). Both are given only UTF-8 texts: a title, name or filter
// that is not UTF-8 is left out of the request before either is asked. Main thread only.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/FileChooser.h"

struct FileChooserAnswer {
  enum Outcome {
    kChosen,       // path holds the accepted path
    kCancelled,    // the user cancelled
    kFailed,       // the chooser ran but gave no usable answer (already said on the release console)
    kUnavailable,  // this chooser cannot run here (reason says why, unprinted): the next one is asked
  };
  Outcome outcome = kUnavailable;
  std::string path;
  std::string reason;
};

// Through org.freedesktop.portal.FileChooser on the session bus (libdbus-1 opened on first use). The
// request's title, name and extensions must be UTF-8.
FileChooserAnswer PortalFileChooser_Run(const FileChooserRequest& request);
// The portal replies taken so far: each opens a panel that then awaits its answer. Read from any
// thread (a test waits on it before it takes the bus away from an open panel).
extern std::atomic<unsigned> g_PortalRepliesTaken;
// Through a zenity child process found on PATH (started without a shell); kUnavailable when it
// cannot be started.
FileChooserAnswer ZenityFileChooser_Run(const FileChooserRequest& request);

// The one filter of a request: its extensions as "*.ext" globs ("*" for every file), blanks skipped,
// each ASCII letter made to match either case ("*.[tT][xX][tT]"), since the file filters games are
// written for ignore case and the desktop's choosers match globs with case; an extension holding a
// bracket expression of its own is kept as written. The label names the globs as written
// ("*.txt *.log"). No globs when the request restricts nothing.
struct FileChooserFilter {
  std::string label;
  std::vector<std::string> globs;
};
FileChooserFilter FileChooser_Filter(const FileChooserRequest& request);
// The answer for a path a chooser returned: kChosen when it is absolute, shorter than the names the
// file built-ins take (LOADSAVE_RESOLVED_MAX), free of NUL bytes and valid UTF-8; otherwise kFailed,
// said on the release console with the chooser's name.
FileChooserAnswer FileChooser_Accept(std::string path, const char* chooser);
// kFailed, with "<chooser>: <reason>" on the release console.
FileChooserAnswer FileChooser_Fail(const char* chooser, const char* reason);
