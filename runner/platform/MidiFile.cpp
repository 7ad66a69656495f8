// The Standard MIDI File check; see MidiFile.h. A bounded cursor over the image refuses every read
// past its end, so a chunk length or event length that points outside fails the check.
#include "platform/MidiFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute

struct MidiCursor {
  const uint8_t* at;
  const uint8_t* end;

  size_t Left() const { return static_cast<size_t>(end - at); }
  bool Byte(uint8_t* out) {
    if (at == end) return false;
    *out = *at++;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > Left()) return false;
    at += n;
    return true;
  }
  bool U32(uint32_t* out) {
    if (Left() < 4) return false;
    *out = static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
    at += 4;
    return true;
  }
  // A variable-length quantity: seven bits a byte, high bit set on all but the last, four at most.
  bool Quantity(uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!Byte(&b)) return false;
      value = value << 7 | (b & 0x7Fu);
      if ((b & 0x80) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }
};

struct TempoChange {
  uint64_t tick;
  uint32_t tempo;
};

// Walks one track's events; *endTick is the tick of its last event, *notes set when it has a
// note-on that sounds.
bool WalkTrack(MidiCursor track, uint64_t* endTick, std::vector<TempoChange>* tempos, bool* notes) {
  uint64_t tick = 0;
  uint8_t running = 0;  // the status a data byte in status position repeats; 0 when none
  while (track.Left() > 0) {
    uint32_t delta = 0;
    uint8_t status = 0;
    if (!track.Quantity(&delta) || !track.Byte(&status)) return false;
    tick += delta;
    if (status < 0x80) {
      if (running == 0) return false;
      --track.at;  // the byte read is the first data byte
      status = running;
    }
    if (status < 0xF0) {
      running = status;
      const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      uint8_t data[2] = {};
      for (int i = 0; i < dataBytes; ++i)
        if (!track.Byte(&data[i]) || data[i] >= 0x80) return false;
      if ((status & 0xF0) == 0x90 && data[1] > 0) *notes = true;
      continue;
    }
    // System exclusive and meta events end running status, in the file format and in the
    // synthesiser's reader alike: a data byte after one has no status to repeat.
    running = 0;
    uint32_t length = 0;
    if (status == 0xF0 || status == 0xF7) {
      if (!track.Quantity(&length) || !track.Skip(length)) return false;
      continue;
    }
    if (status != 0xFF) return false;  // real-time and common messages have no place in a file
    uint8_t type = 0;
    if (!track.Byte(&type) || !track.Quantity(&length) || length > track.Left()) return false;
    // The metas whose fields the synthesiser reads must have their fixed lengths.
    if ((type == 0x51 && length != 3) || (type == 0x58 && length != 4) || (type == 0x59 && length != 2))
      return false;
    if (type == 0x51) {
      const uint32_t tempo = static_cast<uint32_t>(track.at[0]) << 16 | track.at[1] << 8 | track.at[2];
      if (tempo == 0) return false;
      tempos->push_back({tick, tempo});
    }
    track.at += length;
    if (type == 0x2F) break;  // end of track: what follows in the chunk is not played
  }
  *endTick = tick;
  return true;
}

}  // namespace

bool MidiFile_Check(const uint8_t* image, size_t size, MidiFileInfo* info) {
  if (image == nullptr) return false;
  MidiCursor file{image, image + size};
  uint32_t headerLength = 0;
  if (file.Left() < 14 || std::memcmp(file.at, "MThd", 4) != 0) return false;
  file.at += 4;
  file.U32(&headerLength);
  if (headerLength != 6) return false;
  const unsigned format = file.at[0] << 8 | file.at[1];
  const unsigned tracks = file.at[2] << 8 | file.at[3];
  const unsigned division = file.at[4] << 8 | file.at[5];
  file.at += 6;
  // Division with the top bit set counts SMPTE frames, which the synthesiser does not play.
  if (format > 1 || tracks == 0 || tracks > kMidiFileMaxTracks || (format == 0 && tracks != 1) || division == 0 ||
      division >= 0x8000)
    return false;

  std::vector<TempoChange> tempos;
  uint64_t endTick = 0;
  bool notes = false;
  for (unsigned found = 0; found < tracks;) {
    char id[4];
    uint32_t length = 0;
    if (file.Left() < 8) return false;
    std::memcpy(id, file.at, 4);
    file.at += 4;
    file.U32(&length);
    if (length > file.Left()) return false;
    MidiCursor chunk{file.at, file.at + length};
    file.at += length;
    if (std::memcmp(id, "MTrk", 4) != 0) continue;
    uint64_t trackEnd = 0;
    if (!WalkTrack(chunk, &trackEnd, &tempos, &notes)) return false;
    endTick = std::max(endTick, trackEnd);
    ++found;
  }
  if (info == nullptr) return true;

  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  double total = 0;
  uint64_t tick = 0;
  uint32_t tempo = kDefaultTempo;
  for (const TempoChange& change : tempos) {
    if (change.tick >= endTick) break;
    total += static_cast<double>(change.tick - tick) * tempo;
    tick = change.tick;
    tempo = change.tempo;
  }
  total += static_cast<double>(endTick - tick) * tempo;
  info->seconds = total / division / 1e6;
  info->notes = notes;
  return true;
}
