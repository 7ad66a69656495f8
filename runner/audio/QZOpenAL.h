// The runner's mixing layer: an OpenAL 1.1 style interface (alc... for devices and contexts, al...
// for buffers, sources and the listener) with OpenAL's enumerant values and error codes, plus the
// layer's own additions: listener masks, buffers that point at caller memory, buffer debug names
// and the source parameters 0xC000 (source Doppler factor), 0xD000 (distance model) and 0xE000
// (non-spatial).
//
// There is one output device and one current context. Every al... entry point works on the current
// context under its recursive "ALC" mutex, from any thread; the output device's thread calls the
// mixer driver (aluMixData, aluAdvanceSource), which takes the same mutex. Errors are stored in the
// context and as the pending error that alGetError returns and clears.
#pragma once

#include <atomic>
#include <cstdint>

typedef char ALboolean;
typedef char ALchar;
typedef int ALint;
typedef unsigned int ALuint;
typedef int ALsizei;
typedef int ALenum;
typedef float ALfloat;
typedef void ALvoid;
typedef char ALCboolean;
typedef char ALCchar;
typedef int ALCint;
typedef unsigned int ALCuint;
typedef int ALCsizei;
typedef int ALCenum;
typedef void ALCvoid;

struct ALCdevice_struct;
struct ALCcontext_struct;
typedef ALCdevice_struct ALCdevice;
typedef ALCcontext_struct ALCcontext;

// Errors.
constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;

// Buffer formats (channels and bytes per sample: channelsFromFormat, bytesFromFormat).
constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE = 0x10013;

// Source parameters.
constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_UNDETERMINED = 0x1030;
constexpr ALenum AL_SOURCE_DOPPLER_FACTOR = 0xC000;
constexpr ALenum AL_SOURCE_DISTANCE_MODEL = 0xD000;
constexpr ALenum AL_SOURCE_NON_SPATIAL = 0xE000;

// Source states.
constexpr ALint AL_INITIAL = 0x1011;
constexpr ALint AL_PLAYING = 0x1012;
constexpr ALint AL_PAUSED = 0x1013;
constexpr ALint AL_STOPPED = 0x1014;

// Buffer parameters.
constexpr ALenum AL_FREQUENCY = 0x2001;
constexpr ALenum AL_BITS = 0x2002;
constexpr ALenum AL_CHANNELS = 0x2003;
constexpr ALenum AL_SIZE = 0x2004;

// Distance models.
constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Device queries.
constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;
constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;

// Channels and bytes per sample of a format enumerant; 0 for a value the layer does not know.
int channelsFromFormat(ALenum format);
int bytesFromFormat(ALenum format);

// Devices and contexts.
ALCdevice* alcOpenDevice(const ALCchar* name);
ALCboolean alcCloseDevice(ALCdevice* device);
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes);
ALCboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice* alcGetContextsDevice(ALCcontext* context);
void alcDestroyContext(ALCcontext* context);
void alcProcessContext(ALCcontext* context);
void alcSuspendContext(ALCcontext* context);
ALCenum alcGetError(ALCdevice* device);
const ALCchar* alcGetString(ALCdevice* device, ALCenum param);
void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out);
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint rate, ALCenum format, ALCsizei size);
ALCboolean alcCaptureCloseDevice(ALCdevice* device);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, ALCvoid* out, ALCsizei count);
void alcSetListenerMask(ALuint mask);
void alcPauseCurrentDevice();
void alcResumeCurrentDevice();
void alc_init();
void alc_deinit();
void ALCInit();

// The pending error, cleared by reading it.
ALenum alGetError();

// Buffers.
void alGenBuffers(ALsizei n, ALuint* ids);
void alDeleteBuffers(ALsizei n, const ALuint* ids);
ALboolean alIsBuffer(ALuint id);
void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei rate);
void alGetBufferi(ALuint id, ALenum param, ALint* out);
void alBufferMarkNeedsFreed(ALuint id);
void alBufferDebugName(ALuint id, const char* name);

// Sources.
void alGenSources(ALsizei n, ALuint* ids);
void alDeleteSources(ALsizei n, const ALuint* ids);
void alSourcePlay(ALuint id);
void alSourcePlayv(ALsizei n, const ALuint* ids);
void alSourcePause(ALuint id);
void alSourceStop(ALuint id);
void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* buffers);
void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* buffers);
void alSourceSetListenerMask(ALuint id, ALuint mask);
void alSourcef(ALuint id, ALenum param, ALfloat value);
void alSourcei(ALuint id, ALenum param, ALint value);
void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alGetSourcef(ALuint id, ALenum param, ALfloat* out);
void alGetSourcei(ALuint id, ALenum param, ALint* out);

// Listener.
void alListenerf(ALenum param, ALfloat value);
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum param, const ALfloat* values);
void alDistanceModel(ALenum model);

// Mixer driver, called by the output device's thread: mixes `frames` frames of every eligible
// source of the current context into `out` in the device's output format, then moves every
// playing source on by the same count. Nothing without a current context.
void aluMixData(ALCdevice* device, void* out, int frames, bool pan);
void aluAdvanceSource(ALCdevice* device, int frames);

// Mixer timing, in microseconds of Timing_Time: the time of the current audio tick (written by the
// main thread's tick, read when a source starts) and of the end of the last mix (written by the
// mixing thread; 0 until set). A source started between two mixes begins inside the next block at
// the offset that matches the tick's time.
extern std::atomic<int64_t> g_audioTimestamp;
extern std::atomic<int64_t> g_mixerTimestamp;
