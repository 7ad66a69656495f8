// The eight-voice sound records of the older sound interface; see MacSound.h. The eight voices
// are mixer sources over one buffer: the WAV image played in place, or the samples a MIDI image
// was rendered to, which the buffer owns.
#include <cstdint>
#include <cstring>

#include "audio/ALut.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "platform/MacSound.h"
#include "platform/MidiImage.h"

namespace {

// Counter for sound ids: each successful Mac_InitWAV takes the current value and then increments
// it, so ids start at 0 and failed loads use none.
int32_t g_ID = 0;

// A buffer owning the samples the MIDI image renders to, or 0.
ALuint CreateMidiBuffer(const void* bytes, int32_t length) {
  // pcm receives the rendered stereo 16-bit samples. From here until the buffer takes them, each
  // early return must free pcm.samples itself.
  MidiPcm pcm;
  // Rendering is capped at kMidiImageMaxSeconds, which bounds how many frames can come back.
  if (!MidiImage_Render(bytes, length, kMidiImageMaxSeconds, &pcm)) return 0;
  // Each stereo 16-bit frame is 4 bytes, and the byte count is passed as ALsizei. This guard keeps
  // frames * 4 within int32. For example, 44100 frames per second for 60 seconds is 2,646,000
  // frames, or 10,584,000 bytes, well inside the limit.
  if (pcm.frames > INT32_MAX / 4) {
    MemoryManager::Free(pcm.samples);
    return 0;
  }
  ALuint buffer = 0;
  // alGetError is read right after generation, so a failure here is not confused with a later
  // call's error.
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    MemoryManager::Free(pcm.samples);
    return 0;
  }
  // The size argument is in bytes: frames * 4 for two 16-bit channels. The rate is the one the
  // renderer reported.
  alBufferData(buffer, AL_FORMAT_STEREO16, pcm.samples, static_cast<ALsizei>(pcm.frames * 4), pcm.rate);
  if (alGetError() != AL_NO_ERROR) {
    // The buffer is deleted before the samples are freed, so neither is left behind when the data
    // upload fails.
    alDeleteBuffers(1, &buffer);
    MemoryManager::Free(pcm.samples);
    return 0;
  }
  // From this call on the buffer answers for pcm.samples, so this success path does not free them.
  alBufferMarkNeedsFreed(buffer);
  return buffer;
}

}  // namespace

// The master volume multiplies each voice's own volume when its gain is set. It never clamps the
// value.
float g_MasterVolume = 1.0f;

// This only stores the value. Voices already playing keep their old gain until the next Mac_Play
// or Mac_WAV_SetVolume on their sound.
void Mac_SetMasterVolume(float volume) { g_MasterVolume = volume; }

SMacSound* Mac_InitWAV(const void* bytes, int32_t length) {
  // At least 4 bytes are needed before the 4-byte signature compare below can read them.
  if (bytes == nullptr || length < 4) return nullptr;
  // The "MThd" signature sends the image to the MIDI renderer. Any other bytes go to alut's
  // file-image loader, which decides whether it can read them.
  const ALuint buffer = std::memcmp(bytes, "MThd", 4) == 0 ? CreateMidiBuffer(bytes, length)
                                                            : alutCreateBufferFromFileImage(bytes, length);
  // A buffer of 0 means either path failed, and no sound record is made.
  if (buffer == 0) return nullptr;
  SMacSound* sound = new SMacSound();
  sound->buffer = buffer;
  // All kVoices sources share the one buffer, so the same sound can play up to that many times at
  // once.
  alGenSources(SMacSound::kVoices, sound->voices);
  for (uint32_t voice : sound->voices) {
    alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(voice, AL_LOOPING, 0);
  }
  // A single alGetError check covers source generation and every alSourcei call above. Any failure
  // undoes the whole record.
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(SMacSound::kVoices, sound->voices);
    alDeleteBuffers(1, &buffer);
    delete sound;
    return nullptr;
  }
  // The id is assigned only once every step has succeeded.
  sound->id = g_ID++;
  return sound;
}

void Mac_Play(SMacSound* sound, bool loop) {
  if (sound == nullptr) return;
  // Voices are handed out round-robin. For example, with nextVoice at 7 the eighth voice plays and
  // nextVoice wraps to 0.
  const ALuint voice = sound->voices[sound->nextVoice];
  // The index advances before the voice check, so a bad voice is skipped on the next call rather
  // than retried.
  sound->nextVoice = (sound->nextVoice + 1) % SMacSound::kVoices;
  if (voice == 0) {
    dbg_csol->Output("Mac_Play() - something went wrong - debugger time!\n");
    return;
  }
  alSourcei(voice, AL_LOOPING, loop ? 1 : 0);
  // The gain is taken at play time. For example, a volume of 0.5 under a master of 0.8 gives 0.4.
  alSourcef(voice, AL_GAIN, sound->volume * g_MasterVolume);
  // Stopping first makes a voice that is still sounding restart from the beginning. A ninth
  // overlapping play therefore cuts off the oldest one.
  alSourceStop(voice);
  alSourcePlay(voice);
}

void Mac_Stop(SMacSound* sound) {
  if (sound == nullptr) return;
  for (uint32_t voice : sound->voices) alSourceStop(voice);
  // Stopping also restarts the rotation at voice 0.
  sound->nextVoice = 0;
}

void Mac_WAV_SetVolume(SMacSound* sound, float volume) {
  if (sound == nullptr) return;
  // Only values above 1 are clamped. Lower values are stored as given.
  if (volume > 1.0f) volume = 1.0f;
  sound->volume = volume;
  for (uint32_t voice : sound->voices) {
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    // Only playing voices take the new gain now. Stopped voices receive it on their next Mac_Play,
    // which recomputes the gain.
    if (state == AL_PLAYING) alSourcef(voice, AL_GAIN, volume * g_MasterVolume);
  }
  // Changing the volume also restarts the rotation, so the next play uses voice 0.
  sound->nextVoice = 0;
}

bool Mac_Playing(SMacSound* sound) {
  if (sound == nullptr) return false;
  ALint state = AL_STOPPED;
  // Only voice 0 is queried. If voice 0 has finished while later voices in the rotation still
  // sound, this answers false.
  alGetSourcei(sound->voices[0], AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}
