// MIDI images rendered through a temporary file; see MidiImage.h.
#include "platform/MidiImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "platform/MidiFile.h"

namespace {

// Names tried before giving up: a folder holding that many of ours in a row is not usable.
constexpr int kMidiNameTries = 1000;
// The counter stays within the six digits of the name.
constexpr int kMidiNameCount = 1000000;

int g_midiTempCounter = 0;

// Creates a new temporary file for the bytes; the path in *path, or false.
bool WriteTempFile(const void* bytes, int64_t length, std::string* path) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kMidiNameTries; ++tries) {
    char name[32];
    std::snprintf(name, sizeof name, "zuvaTempDeleteMe_%06d.mid", g_midiTempCounter);
    g_midiTempCounter = (g_midiTempCounter + 1) % kMidiNameCount;
    *path = std::string(folder) + "/" + name;
    // O_EXCL: a name in use, or a link planted under it, is never written through.
    fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    dbg_csol->Output("MIDI sound: no temporary file in %s: %s\n", folder, std::strerror(errno));
    return false;
  }
  const char* at = static_cast<const char*>(bytes);
  int64_t left = length;
  while (left > 0) {
    const ssize_t n = write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    left -= n;
  }
  const bool closed = close(fd) == 0;
  if (left > 0 || !closed) {
    dbg_csol->Output("MIDI sound: cannot write %s: %s\n", path->c_str(), std::strerror(errno));
    unlink(path->c_str());
    return false;
  }
  return true;
}

// Seconds to the millisecond without trailing zeros ("600.005", "3000"), rounded up or down: a play
// just over the limit rounded up never reads as the limit itself.
std::string Seconds(double seconds, bool up) {
  const double ms = up ? std::ceil(seconds * 1000) : std::floor(seconds * 1000);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", ms / 1000);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

bool MidiImage_Render(const void* bytes, int64_t length, double maxSeconds, MidiPcm* out) {
  MidiFileInfo file;
  if (bytes == nullptr || length <= 0 ||
      !MidiFile_Check(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length), &file)) {
    dbg_csol->Output("MIDI sound: not a MIDI file the synthesiser can play\n");
    return false;
  }
  if (file.seconds > maxSeconds) {
    dbg_csol->Output("MIDI sound: plays %s s, longer than the %s s a sound may\n", Seconds(file.seconds, true).c_str(),
                     Seconds(maxSeconds, false).c_str());
    return false;
  }
  std::string path;
  if (!WriteTempFile(bytes, length, &path)) return false;
  const bool rendered = MidiSynth_RenderFile(path.c_str(), file, out);
  unlink(path.c_str());
  return rendered;
}
