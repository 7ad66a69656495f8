// One request of the debugger link as its handlers read it: a buffer over the packet positioned
// after the four header words, whose reads stay inside the packet. A read past the end reads
// nothing and marks the request short; the link then logs it and sends no reply. Main thread (or
// the link's own thread while a dialog blocks the main one).
#pragma once

#include <cstdint>

#include "data/Buffer.h"
#include "vm/DebugWire.h"

class DebugRequest {
 public:
  DebugRequest(const unsigned char* packet, int size)
      : m_buffer(const_cast<unsigned char*>(packet), size, eBuffer_Format_Fixed, 1, false) {
    m_buffer.Seek(0, 16);
  }
  template <typename T>
  bool Read(T* out) {
    if (dbgwire::Get(&m_buffer, out)) return true;
    m_short = true;
    return false;
  }
  // A string (u32 n, then n bytes) in place: the text must end with its zero inside the n bytes.
  bool ReadString(const char** text);
  // n bytes in place.
  bool ReadBytes(uint32_t n, const uint8_t** bytes);
  bool Short() const { return m_short; }
  Buffer_Standard* buffer() { return &m_buffer; }

 private:
  Buffer_Standard m_buffer;
  bool m_short = false;
};

// The data requests' handlers: each reads its parameters from the request and appends its body
// to the reply; false when the request ran out of parameters.
bool Debug_GetInstances(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetJSInstances(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetArrays(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetBuffers(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetTextures(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetStructures(DebugRequest& request, Buffer_Standard* reply);
bool Debug_PokeStructure(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetUpdate(DebugRequest& request, Buffer_Standard* reply);
bool Debug_GetWatches(DebugRequest& request, Buffer_Standard* reply);
// Memory in use as the IDE sees it (the heap less what the link itself holds), then memory free.
void Debug_WriteMemory(Buffer_Standard* reply);
