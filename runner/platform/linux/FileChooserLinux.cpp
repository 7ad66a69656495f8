// The file panels of a Linux desktop: the portal, then zenity, then a cancel that says why; and the
// checks every chooser's request and answer pass. See FileChooserLinux.h.
#include "platform/linux/FileChooserLinux.h"

#include <utf8proc.h>

#include <cctype>
#include <string_view>
#include <utility>

#include "core/Console.h"
#include "data/LoadSave.h"

namespace {

bool IsUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t character = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &character);
    if (length <= 0) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

// The request without the texts that are not UTF-8 (the title, the default name, or the whole filter
// when one of its extensions is not), said in one line on the release console. libdbus aborts the
// process on a string that is not UTF-8 and zenity refuses to start with one, while every option
// may be left out. A filter is dropped whole rather than in part, so that no file the user looks
// for is hidden. The folder goes to both as bytes and is kept.
FileChooserRequest WithUtf8Texts(const FileChooserRequest& request) {
  FileChooserRequest kept = request;
  std::vector<const char*> left;
  if (kept.title != nullptr && !IsUtf8(kept.title)) {
    kept.title = nullptr;
    left.push_back("the title");
  }
  if (kept.defaultName != nullptr && !IsUtf8(kept.defaultName)) {
    kept.defaultName = nullptr;
    left.push_back("the default name");
  }
  if (kept.extensions != nullptr) {
    for (const std::string& extension : *kept.extensions) {
      if (IsUtf8(extension)) continue;
      kept.extensions = nullptr;
      left.push_back("the filter");
      break;
    }
  }
  if (left.empty()) return kept;
  std::string list;
  for (size_t i = 0; i < left.size(); ++i) {
    if (i > 0) list += i + 1 == left.size() ? " and " : ", ";
    list += left[i];
  }
  rel_csol->Output("File panel: %s %s not UTF-8 text and left out\n", list.c_str(), left.size() == 1 ? "is" : "are");
  return kept;
}

// "*." and the extension, each ASCII letter as a bracket of both its cases.
std::string CaseBlindGlob(const std::string& extension) {
  if (extension == "*") return extension;
  std::string glob = "*.";
  if (extension.find_first_of("[]") != std::string::npos) return glob + extension;
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace

std::optional<std::string> Platform_ChooseFile(const FileChooserRequest& asked) {
  const FileChooserRequest request = WithUtf8Texts(asked);
  FileChooserAnswer answer = PortalFileChooser_Run(request);
  if (answer.outcome == FileChooserAnswer::kUnavailable) {
    const std::string portal = std::move(answer.reason);
    answer = ZenityFileChooser_Run(request);
    // One line for the whole fallback; a panel zenity showed needs none.
    if (answer.outcome == FileChooserAnswer::kUnavailable)
      rel_csol->Output("File panel cancelled: no desktop portal answered (%s) and zenity could not be started (%s)\n",
                       portal.c_str(), answer.reason.c_str());
  }
  if (answer.outcome == FileChooserAnswer::kChosen) return std::move(answer.path);
  return std::nullopt;
}

FileChooserFilter FileChooser_Filter(const FileChooserRequest& request) {
  FileChooserFilter filter;
  if (request.extensions == nullptr) return filter;
  for (const std::string& extension : *request.extensions) {
    if (extension.empty()) continue;
    filter.label += (filter.label.empty() ? "" : " ") + (extension == "*" ? extension : "*." + extension);
    filter.globs.push_back(CaseBlindGlob(extension));
  }
  return filter;
}

FileChooserAnswer FileChooser_Fail(const char* chooser, const char* reason) {
  rel_csol->Output("%s: %s\n", chooser, reason);
  return {FileChooserAnswer::kFailed, {}, {}};
}

FileChooserAnswer FileChooser_Accept(std::string path, const char* chooser) {
  if (path.empty() || path[0] != '/') return FileChooser_Fail(chooser, "the answer is not an absolute path");
  // A name no file built-in would open (they refuse it as too long) is no answer to give the game.
  if (path.size() >= LOADSAVE_RESOLVED_MAX) return FileChooser_Fail(chooser, "the chosen path is too long to open");
  if (path.find('\0') != std::string::npos) return FileChooser_Fail(chooser, "the chosen path holds a NUL byte");
  if (!IsUtf8(path)) return FileChooser_Fail(chooser, "the chosen path is not valid UTF-8");
  return {FileChooserAnswer::kChosen, std::move(path), {}};
}
