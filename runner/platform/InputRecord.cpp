// The raw input record; see InputRecord.h.
#include "platform/InputRecord.h"

#include <cstdio>
#include <cstring>

#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "run/CommandLine.h"

namespace {

FILE* g_hIOFile = nullptr;

// The record layout, field by field in file order: pointer and byte size. Flags are single bytes.
struct Field {
  void* data;
  size_t bytes;
};

uint8_t g_flags[3][IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];  // scratch for the bool arrays as bytes

// Copies between the runner's bool arrays and byte arrays of the record.
void ToBytes(uint8_t* out, const bool* in, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i] ? 1 : 0;
}
void FromBytes(bool* out, const uint8_t* in, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i] != 0;
}

uint8_t g_keyDown[IO_KEY_COUNT], g_keyReleased[IO_KEY_COUNT], g_keyPressed[IO_KEY_COUNT];
uint8_t g_wheelUp[IO_MOUSE_DEVICES], g_wheelDown[IO_MOUSE_DEVICES];
uint8_t g_reserved[8];

const Field kFields[] = {
    {&_IO_LastChar, 4},
    {_IO_InputString, sizeof _IO_InputString},
    {&_IO_LastKey, 4},
    {&_IO_CurrentKey, 4},
    {g_keyDown, IO_KEY_COUNT},
    {g_keyReleased, IO_KEY_COUNT},
    {g_keyPressed, IO_KEY_COUNT},
    {_IO_LastButton, sizeof _IO_LastButton},
    {_IO_CurrentButton, sizeof _IO_CurrentButton},
    {g_flags[0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {g_flags[1], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {g_flags[2], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {g_wheelUp, IO_MOUSE_DEVICES},
    {g_wheelDown, IO_MOUSE_DEVICES},
    {g_reserved, sizeof g_reserved},
    {&g_MouseX, 4},
    {&g_MouseY, 4},
};

void StateToBytes() {
  ToBytes(g_keyDown, IO_KeyDown, IO_KEY_COUNT);
  ToBytes(g_keyReleased, IO_KeyReleased, IO_KEY_COUNT);
  ToBytes(g_keyPressed, IO_KeyPressed, IO_KEY_COUNT);
  ToBytes(g_flags[0], &_IO_ButtonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  ToBytes(g_flags[1], &_IO_ButtonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  ToBytes(g_flags[2], &_IO_ButtonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  ToBytes(g_wheelUp, _IO_WheelUp, IO_MOUSE_DEVICES);
  ToBytes(g_wheelDown, _IO_WheelDown, IO_MOUSE_DEVICES);
}

void BytesToState() {
  FromBytes(IO_KeyDown, g_keyDown, IO_KEY_COUNT);
  FromBytes(IO_KeyReleased, g_keyReleased, IO_KEY_COUNT);
  FromBytes(IO_KeyPressed, g_keyPressed, IO_KEY_COUNT);
  FromBytes(&_IO_ButtonDown[0][0], g_flags[0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  FromBytes(&_IO_ButtonReleased[0][0], g_flags[1], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  FromBytes(&_IO_ButtonPressed[0][0], g_flags[2], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
  FromBytes(_IO_WheelUp, g_wheelUp, IO_MOUSE_DEVICES);
  FromBytes(_IO_WheelDown, g_wheelDown, IO_MOUSE_DEVICES);
}

}  // namespace

void IO_RecordFile_Open() {
  IO_RecordFile_Close();
  if ((!g_IO_Record && !g_IO_Playback) || g_pIO_RecordFileName == nullptr) return;
  if (g_IO_Playback) g_IO_Record = false;
  g_hIOFile = std::fopen(g_pIO_RecordFileName, g_IO_Playback ? "rb" : "w+b");
  if (g_hIOFile != nullptr) std::setvbuf(g_hIOFile, nullptr, _IONBF, 0);
}

void IO_RecordFile_Close() {
  if (g_hIOFile != nullptr) std::fclose(g_hIOFile);
  g_hIOFile = nullptr;
}

void IO_Record() {
  if (g_hIOFile == nullptr) return;
  StateToBytes();
  std::memset(g_reserved, 0, sizeof g_reserved);
  for (const Field& f : kFields) std::fwrite(f.data, 1, f.bytes, g_hIOFile);
  std::fflush(g_hIOFile);
}

void IO_Playback_Update() {
  if (g_hIOFile == nullptr) return;
  // Only a whole record is taken: a cut-off end of the file leaves the state as it is.
  unsigned char record[kRawRecordBytes];
  if (std::fread(record, 1, sizeof record, g_hIOFile) != sizeof record) return;
  const unsigned char* p = record;
  for (const Field& f : kFields) {
    std::memcpy(f.data, p, f.bytes);
    p += f.bytes;
  }
  // The text read is terminated within its 1025 words whatever the file held.
  _IO_InputString[1024] = 0;
  BytesToState();
}
