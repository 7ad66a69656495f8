// The file panels of a Linux desktop: the portal, then zenity, then a cancel that says why; and the
// checks every chooser's answer passes. See FileChooserLinux.h.
#include "platform/linux/FileChooserLinux.h"

#include <utf8proc.h>

#include <climits>
#include <utility>

#include "core/Console.h"

std::optional<std::string> Platform_ChooseFile(const FileChooserRequest& request) {
  FileChooserAnswer answer = PortalFileChooser_Run(request);
  if (answer.outcome == FileChooserAnswer::kUnavailable) answer = ZenityFileChooser_Run(request);
  switch (answer.outcome) {
    case FileChooserAnswer::kChosen:
      return std::move(answer.path);
    case FileChooserAnswer::kUnavailable:
      rel_csol->Output("File panel cancelled: no desktop portal answered on the session bus and zenity could not be started\n");
      break;
    case FileChooserAnswer::kCancelled:
    case FileChooserAnswer::kFailed:
      break;
  }
  return std::nullopt;
}

std::vector<std::string> FileChooser_Globs(const FileChooserRequest& request) {
  std::vector<std::string> globs;
  if (request.extensions == nullptr) return globs;
  for (const std::string& extension : *request.extensions) {
    if (extension.empty()) continue;
    globs.push_back(extension == "*" ? extension : "*." + extension);
  }
  return globs;
}

FileChooserAnswer FileChooser_Fail(const char* chooser, const char* reason) {
  rel_csol->Output("%s: %s\n", chooser, reason);
  return {FileChooserAnswer::kFailed, {}};
}

FileChooserAnswer FileChooser_Accept(std::string path, const char* chooser) {
  if (path.empty() || path[0] != '/') return FileChooser_Fail(chooser, "the answer is not an absolute path");
  if (path.size() >= PATH_MAX) return FileChooser_Fail(chooser, "the chosen path is longer than the system allows");
  if (path.find('\0') != std::string::npos) return FileChooser_Fail(chooser, "the chosen path holds a NUL byte");
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(path.data());
  for (size_t at = 0; at < path.size();) {
    utf8proc_int32_t character = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(path.size() - at), &character);
    if (length <= 0) return FileChooser_Fail(chooser, "the chosen path is not valid UTF-8");
    at += static_cast<size_t>(length);
  }
  return {FileChooserAnswer::kChosen, std::move(path)};
}
