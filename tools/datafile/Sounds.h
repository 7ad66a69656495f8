// The sound chunks: "SOND" (sound records), "AUDO" (encoded audio blobs, also the body of an
// audio-group file "audiogroup<n>.dat") and "AGRP" (audio-group names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

// Sound kinds: how the runner prepares and plays the sound.
enum SoundKind : int32_t {
  kSoundWav = 101,           // a WAV decoded into a buffer
  kSoundOggStreamed = 102,   // Ogg Vorbis streamed from memory while it plays
  kSoundOggDecoded = 103,    // Ogg Vorbis decoded whole when the sound is prepared
};

struct SoundEntry {
  std::string name;
  int32_t kind = kSoundWav;
  std::optional<std::string> fileName;  // none writes 0
  float volume = 1.0f;
  int32_t group = 0;
  int32_t audioIndex = -1;              // blob index in the AUDO chunk of the sound's group file
};

// Writes "SOND": count, one reference per slot (a missing entry writes 0), 36-byte records.
void WriteSounds(Writer& w, const std::vector<std::optional<SoundEntry>>& sounds);

// Writes "AGRP": count, one reference per group record {name reference, 0}.
void WriteAudioGroups(Writer& w, const std::vector<std::string>& groups);

// Writes an "AUDO" chunk: count, the blob offsets, then each blob as u32 length and bytes.
void WriteAudioWaves(Writer& w, const std::vector<Bytes>& blobs);

// An audio-group file: a container whose first chunk is the AUDO chunk of the group's blobs.
Bytes AudioGroupFile(const std::vector<Bytes>& blobs);

}  // namespace datafile
