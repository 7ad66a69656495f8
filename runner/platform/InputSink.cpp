// The input recorder; see InputSink.h.
#include "platform/InputSink.h"

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"
#include "platform/BufferValues.h"
#include "platform/Input.h"

namespace {

// The only recorder instance; g_pInputSink points at it.
cInputSink g_sink;

// Bytes of one frame for the flags.
int FrameBytes(int flags) {
  // Must match the layout of WriteFrame. Per device: 4 words, then 3 flags for each of 5 buttons,
  // then 2 wheel flags, making 21 words. Keyboard: 2 key words, 3 flags for each of 256 keys, and
  // 3 special flags, making 773 words. Example: flags 5 gives 1*84 + 3092 = 3176 bytes.
  const int devices = (flags & 2) ? IO_MOUSE_DEVICES : (flags & 1) ? 1 : 0;
  return devices * 21 * 4 + ((flags & 4) ? 773 * 4 : 0);
}

void PostStopEvent() {
  // The game learns that playback ended through an async system event whose map has the "type"
  // key.
  const int map = CreateDsMap(1, "type", 0.0, "ReplayPlaybackStopped");
  CreateAsynEventWithDSMap(map, ev_async_system);
}

}  // namespace

cInputSink* g_pInputSink = &g_sink;

void cInputSink::StartRecording(int flags) {
  if (m_playing) return dbg_csol->Output("Input already playing back, can't record\n");
  if (m_recording) return dbg_csol->Output("Input already recording, can't record\n");
  // A buffer still held, such as one stopped by StopRecording but not yet saved, blocks a new
  // recording until SaveRecording frees it.
  if (m_recordBuffer >= 0) return dbg_csol->Output("Record buffer already set, can't record\n");
  m_recordBuffer = CreateBuffer(1024, eBuffer_Format_Grow, 1);
  IBuffer* b = GetIBuffer(m_recordBuffer);
  if (b == nullptr) {
    m_recordBuffer = -1;
    return;
  }
  m_recording = true;
  m_flags = flags;
  m_frameCount = 0;
  // Header order is version, seed, generator index, 16 state words, reserved word, frame count,
  // flags, text. LoadPlaybackBuffer reads it back in the same order.
  BufferWriteInt(b, eBuffer_S32, kVersion);
  BufferWriteInt(b, eBuffer_U32, g_nRandSeed);
  BufferWriteInt(b, eBuffer_U32, g_RndIndex);
  const uint32_t* state = Random_State();
  for (int i = 0; i < 16; ++i) BufferWriteInt(b, eBuffer_U32, state[i]);
  BufferWriteInt(b, eBuffer_S32, m_reserved);
  // The offset of the count placeholder, kept so that SaveRecording can patch in the final frame
  // count.
  m_countPosition = b->m_Seek;
  BufferWriteInt(b, eBuffer_S32, 0);
  BufferWriteInt(b, eBuffer_S32, m_flags);
  b->Write(m_text != nullptr ? m_text : "");
  m_frameIndex = 0;
}

void cInputSink::RecordFrame() {
  if (!m_recording) return dbg_csol->Output("Not recording, can't record frame\n");
  if (GetIBuffer(m_recordBuffer) == nullptr)
    return dbg_csol->Output("Unable to find RecordBuffer, can't record frame\n");
  ++m_frameCount;
  ++m_frameIndex;
  WriteFrame();
}

void cInputSink::WriteFrame() {
  IBuffer* b = GetIBuffer(m_recordBuffer);
  // Bit 1 wins over bit 0; with neither, frames hold no mouse data.
  const int devices = (m_flags & 2) ? IO_MOUSE_DEVICES : (m_flags & 1) ? 1 : 0;
  for (int d = 0; d < devices; ++d) {
    for (int32_t v : {g_MousePosX[d], g_MousePosY[d], _IO_LastButton[d], _IO_CurrentButton[d]})
      BufferWriteInt(b, eBuffer_S32, v);
    for (int button = 0; button < IO_MOUSE_BUTTONS; ++button)
      for (bool flag : {_IO_ButtonDown[d][button], _IO_ButtonReleased[d][button], _IO_ButtonPressed[d][button]})
        BufferWriteInt(b, eBuffer_S32, flag ? 1 : 0);
    BufferWriteInt(b, eBuffer_S32, _IO_WheelUp[d] ? 1 : 0);
    BufferWriteInt(b, eBuffer_S32, _IO_WheelDown[d] ? 1 : 0);
  }
  if ((m_flags & 4) == 0) return;
  BufferWriteInt(b, eBuffer_S32, _IO_LastKey);
  BufferWriteInt(b, eBuffer_S32, _IO_CurrentKey);
  for (int k = 0; k < IO_KEY_COUNT; ++k)
    for (bool flag : {IO_KeyDown[k], IO_KeyReleased[k], IO_KeyPressed[k]}) BufferWriteInt(b, eBuffer_S32, flag ? 1 : 0);
  for (bool flag : {_IO_AnySpecialKeysPressed, _IO_AnySpecialKeysReleased, _IO_AnySpecialKeysDown})
    BufferWriteInt(b, eBuffer_S32, flag ? 1 : 0);
}

void cInputSink::SaveRecording(const char* name) {
  // Recording stops even when the save below fails.
  m_recording = false;
  IBuffer* b = GetIBuffer(m_recordBuffer);
  if (b == nullptr) return dbg_csol->Output("Unable to find RecordBuffer, can't save recording\n");
  // Patches the placeholder written by StartRecording, then returns to the end of the buffer.
  b->Seek(eBuffer_Seek_Start, m_countPosition);
  BufferWriteInt(b, eBuffer_S32, m_frameCount);
  b->Seek(eBuffer_Seek_End, 0);
  int length = 0;
  uint8_t* packed = b->Compress(0, b->m_UsedSize, &length);
  // On this path the record buffer is not freed, so m_recordBuffer stays set.
  if (packed == nullptr || length <= 0) {
    MemoryManager::Free(packed);
    return dbg_csol->Output("Unable to Compress buffer\n");
  }
  LoadSave::WriteFile(name, packed, length);
  MemoryManager::Free(packed);
  FreeIBuffer(m_recordBuffer);
  m_recordBuffer = -1;
}

void cInputSink::LoadPlaybackBuffer(const char* name) {
  int size = 0;
  // The bundle is tried first, then the save area.
  unsigned char* bytes = LoadSave::ReadBundleFile(name, &size);
  if (bytes == nullptr) bytes = LoadSave::ReadSaveFile(name, &size);
  if (bytes == nullptr) return dbg_csol->Output("Unable to load file unable to playback input %s\n", name);
  // Unpacked through a buffer wrapping the file's bytes.
  IBuffer packed(bytes, size, eBuffer_Format_Fixed, 1, true);
  packed.m_UsedSize = size;
  int length = 0;
  uint8_t* data = packed.Decompress(&length);
  if (data == nullptr || length <= 0) {
    // A file that does not unpack holds no recording.
    MemoryManager::Free(data);
    return dbg_csol->Output("Unable to unpack input playback %s\n", name);
  }
  // An earlier playback buffer is replaced only once the new file has unpacked.
  if (m_playbackBuffer >= 0) FreeIBuffer(m_playbackBuffer);
  m_playbackBuffer = CreateBuffer(length, eBuffer_Format_Fixed, 1);
  IBuffer* b = GetIBuffer(m_playbackBuffer);
  b->Write(data, 1, length);
  MemoryManager::Free(data);
  b->Seek(eBuffer_Seek_Start, 0);
  const int32_t version = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
  // A mismatch returns after the buffer was replaced but before the random state, count and flags
  // are read.
  if (version != kVersion)
    return dbg_csol->Output("Version mismatch in input playback %d to %d \n", version, kVersion);
  const uint32_t seed = static_cast<uint32_t>(BufferReadInt(b, eBuffer_U32));
  const uint32_t index = static_cast<uint32_t>(BufferReadInt(b, eBuffer_U32));
  uint32_t words[16];
  for (uint32_t& w : words) w = static_cast<uint32_t>(BufferReadInt(b, eBuffer_U32));
  // The random state is restored at load time, not at StartPlayback.
  Random_Restore(seed, index, words);
  // The reserved word is skipped.
  BufferReadInt(b, eBuffer_S32);
  m_frameCount = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
  m_flags = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
  MemoryManager::Free(m_text);
  m_text = b->ReadString();
  // The unpacked length bounds every PlaybackFrame read.
  m_dataSize = length;
  m_frameIndex = 0;
  dbg_csol->Output("Found input playback of %d frames \n", m_frameCount);
}

void cInputSink::StartPlayback() {
  if (m_playing) return dbg_csol->Output("Input already playing back\n");
  if (m_recording) return dbg_csol->Output("Input already recording, can't playback\n");
  // No loaded buffer is needed here; PlaybackFrame reports its absence.
  m_playing = true;
}

void cInputSink::StopPlayback() {
  m_playing = false;
  PostStopEvent();
}

void cInputSink::PlaybackFrame() {
  if (m_recording) return dbg_csol->Output("Recording, can't playback frame\n");
  IBuffer* b = GetIBuffer(m_playbackBuffer);
  if (b == nullptr) return dbg_csol->Output("Unable to find PlayBuffer, can't playback frame\n");
  // Playback stops at the last whole frame: a frame is read only when all its bytes are there.
  if (b->m_Seek >= m_dataSize - 16 || b->m_Seek + FrameBytes(m_flags) > m_dataSize) {
    // Example: m_dataSize 4000, flags 1 (84-byte frames), seek 3920: 3920 + 84 = 4004 exceeds
    // 4000, so playback ends.
    dbg_csol->Output("Ending playback as we have reached the end of the buffer %d\n", m_dataSize);
    m_playing = false;
    PostStopEvent();
    return;
  }
  ++m_frameIndex;
  ReadFrame();
}

void cInputSink::ReadFrame() {
  IBuffer* b = GetIBuffer(m_playbackBuffer);
  // Every flag is a 4-byte word; any nonzero value reads true.
  const auto flag = [b] { return BufferReadInt(b, eBuffer_S32) != 0; };
  // m_flags comes from the file's header, so frames are read with the layout they were recorded
  // with.
  const int devices = (m_flags & 2) ? IO_MOUSE_DEVICES : (m_flags & 1) ? 1 : 0;
  for (int d = 0; d < devices; ++d) {
    for (int32_t* v : {&g_MousePosX[d], &g_MousePosY[d], &_IO_LastButton[d], &_IO_CurrentButton[d]})
      *v = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
    for (int button = 0; button < IO_MOUSE_BUTTONS; ++button) {
      _IO_ButtonDown[d][button] = flag();
      _IO_ButtonReleased[d][button] = flag();
      _IO_ButtonPressed[d][button] = flag();
    }
    _IO_WheelUp[d] = flag();
    _IO_WheelDown[d] = flag();
  }
  if ((m_flags & 4) == 0) return;
  _IO_LastKey = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
  _IO_CurrentKey = static_cast<int32_t>(BufferReadInt(b, eBuffer_S32));
  for (int k = 0; k < IO_KEY_COUNT; ++k) {
    IO_KeyDown[k] = flag();
    IO_KeyReleased[k] = flag();
    IO_KeyPressed[k] = flag();
  }
  _IO_AnySpecialKeysPressed = flag();
  _IO_AnySpecialKeysReleased = flag();
  _IO_AnySpecialKeysDown = flag();
}

// Runs from IO_Update after the virtual keys, so a recorded frame holds the merged input, and a
// replayed frame overwrites the live input of this step.
void cInputSink::Update() {
  if (m_recording)
    RecordFrame();
  else if (m_playing)
    PlaybackFrame();
}
