// Asynchronous buffer save and load: buffer_save_async, buffer_load_async and the named groups
// that gather several files into one request. A request is an asynchronous request record
// (AsyncRequest.h) whose files are all written or read by its first poll in the step's
// asynchronous stage, on the main thread; its event is the Save/Load event (Other 72) with a map
// of "id", "status" (1 when every file succeeded) and "error" (always 0).
//
// Pending files wait in one of the lists below until a request takes them: saves or loads, never
// both, since a group mixes neither. A load holds its buffer (in-use count) until the event.
// Everything runs on the main thread under the buffer mutex.
#pragma once

#include <cstdint>

#include "data/AsyncRequest.h"

// One file of a pending request.
struct SAsyncBuffer {
  SAsyncBuffer* m_pNext;
  int m_Buffer;        // loads: the buffer that receives the file
  char* m_pFilename;   // owned copy
  uint8_t* m_pData;    // saves: owned copy of the bytes to write
  int m_Size;          // loads: negative for the whole file
  int m_Offset;        // offset in the buffer
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  // Made at the head of the request list with the next id; takes over the nodes.
  ASYNC_SAVE_LOAD_REQ_CONTEXT(SAsyncBuffer* nodes, const char* groupName, bool isSave, bool fromGroup);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  // The poll operation: performs every file once and marks the request done.
  static void Process(HTTP_REQ_CONTEXT* request);

  SAsyncBuffer* m_pNodes;
  char* m_pGroupName;
  bool m_bSave;
  int m_Success = 1;
  int m_Error = 0;
  bool m_bFromGroup;
};

// Starts a request with the nodes (and empties every pending list); the request id, or -1 when
// a load group mixes the bundle and the save area.
int KickAsyncBuffer(bool isSave, SAsyncBuffer* nodes, const char* groupName, bool fromGroup);
// The process callback: gives back the loads' buffers, builds the event map and returns 72.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* data, int* map);
// Drops every pending file and closes an open group (game end).
void BufferAsync_Reset();
