// The audio device over SDL2 (platform/AudioPlatform.h, audio/AudioDevice.h): one output stream of
// interleaved 32-bit float frames and one 16-bit mono capture stream, each run by SDL's own audio
// thread calling back into the mixing layer. Under SDL's "dummy" driver output is discarded at the
// real-time pace; under "disk" it is written to SDL_DISKAUDIOFILE (and capture read from
// SDL_DISKAUDIOFILEIN), so tests can hear the mix without sound hardware.
#include <SDL.h>

#include <cstring>

#include "audio/AudioDevice.h"
#include "core/Console.h"
#include "core/Thread.h"
#include "platform/AudioPlatform.h"

namespace {

struct Stream {
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec desc{};
};

Stream g_Output;
AudioOutputCallback g_OutputCallback = nullptr;
void* g_OutputUser = nullptr;

Stream g_Capture;
AudioCaptureCallback g_CaptureCallback = nullptr;
void* g_CaptureUser = nullptr;

// SDL's audio threads work on plain samples only: they may never touch the runner's string values.
void SDLCALL OutputTrampoline(void*, Uint8* stream, int length) {
  Thread_ForbidStrings();
  int frames = length / static_cast<int>(sizeof(float) * g_Output.desc.channels);
  if (g_OutputCallback != nullptr) g_OutputCallback(g_OutputUser, reinterpret_cast<float*>(stream), frames);
  else std::memset(stream, 0, static_cast<size_t>(length));
}

void SDLCALL CaptureTrampoline(void*, Uint8* stream, int length) {
  Thread_ForbidStrings();
  if (g_CaptureCallback != nullptr) {
    g_CaptureCallback(g_CaptureUser, reinterpret_cast<const int16_t*>(stream), length / 2);
  }
}

// Opens a stream with the audio subsystem held for it; false (reason printed) on failure.
bool OpenStream(Stream* stream, bool capture, const SDL_AudioSpec& want, int allowedChanges) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    dbg_csol->Output("Error: SDL audio could not start: %s\n", SDL_GetError());
    return false;
  }
  stream->id = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &stream->desc, allowedChanges);
  if (stream->id == 0) {
    dbg_csol->Output("Error: SDL_OpenAudioDevice (%s) failed: %s\n", capture ? "capture" : "output", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void CloseStream(Stream* stream) {
  if (stream->id == 0) return;
  SDL_CloseAudioDevice(stream->id);
  stream->id = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Starts (paused false) or stops the stream's callbacks; SDL holds the stream's lock while changing
// this, so no callback runs past a stop.
bool Pause(Stream* stream, bool paused) {
  if (stream->id == 0) return false;
  SDL_PauseAudioDevice(stream->id, paused ? 1 : 0);
  return true;
}

SDL_AudioSpec OutputDesc(int rate, int channels) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  want.callback = OutputTrampoline;
  return want;
}

bool OutputOpen(int* rate, int* channels) {
  if (g_Output.id != 0) return false;
  // The device's own rate and channel count; the format is always float.
  if (!OpenStream(&g_Output, false, OutputDesc(48000, 2),
                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE)) {
    return false;
  }
  *rate = g_Output.desc.freq;
  *channels = g_Output.desc.channels;
  return true;
}

bool OutputConfigure(int rate, int channels, AudioOutputCallback callback, void* user) {
  if (g_Output.id == 0) return false;
  if (rate != g_Output.desc.freq || channels != g_Output.desc.channels) {
    // SDL fixes a stream's format when it opens: open again with exactly this one, which SDL then
    // converts to what the device plays.
    CloseStream(&g_Output);
    if (!OpenStream(&g_Output, false, OutputDesc(rate, channels), 0)) return false;
  }
  SDL_LockAudioDevice(g_Output.id);
  g_OutputCallback = callback;
  g_OutputUser = user;
  SDL_UnlockAudioDevice(g_Output.id);
  return true;
}

bool OutputStart() { return Pause(&g_Output, false); }

bool OutputStop() { return Pause(&g_Output, true); }

void OutputClose() {
  CloseStream(&g_Output);
  g_OutputCallback = nullptr;
  g_OutputUser = nullptr;
}

bool CaptureOpen(int rate, AudioCaptureCallback callback, void* user, int* hardwareRate) {
  if (g_Capture.id != 0) return false;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = CaptureTrampoline;
  g_CaptureCallback = callback;
  g_CaptureUser = user;
  if (!OpenStream(&g_Capture, true, want, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE)) return false;
  *hardwareRate = g_Capture.desc.freq;
  return true;
}

bool CaptureStart() { return Pause(&g_Capture, false); }

bool CaptureStop() { return Pause(&g_Capture, true); }

void CaptureClose() {
  CloseStream(&g_Capture);
  g_CaptureCallback = nullptr;
  g_CaptureUser = nullptr;
}

}  // namespace

void Platform_InstallAudioDevice() {
  static const AudioDeviceInterface kDevice = {OutputOpen, OutputConfigure, OutputStart, OutputStop, OutputClose,
                                               CaptureOpen, CaptureStart, CaptureStop, CaptureClose};
  Audio_InstallDevice(&kDevice);
}
