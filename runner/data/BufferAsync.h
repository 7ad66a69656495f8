// Asynchronous buffer save and load: buffer_save_async, buffer_load_async and the named groups
// that gather several files into one request. A request is an asynchronous request record
// (AsyncRequest.h); its event is the Save/Load event (Other 72) with a map of "id", "status" (1
// when every file succeeded) and "error" (always 0), raised by the step's asynchronous stage.
//
// A save request hands its files to the save area's background writer (FileWriter.h) as it is
// made, so the disk's sync never holds up a frame; its event comes in the first asynchronous stage
// that finds the writer done with it, and a save made later is written after it. Deleting the
// request (after its event, or at game end) first waits for its files. A load request reads its
// files in the asynchronous stage on the main thread, once every save handed over before it is
// written, so it reads what those saves wrote.
//
// Pending files wait in one of the lists below until a request takes them: saves or loads, never
// both, since a group mixes neither. A load holds its buffer (in-use count) until the event.
// The built-ins run on the main thread under the buffer mutex.
#pragma once

#include <cstdint>

#include "data/AsyncRequest.h"
#include "data/FileWriter.h"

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

  // The poll operation: once the writer has reached the request's ticket, takes a save's result
  // or reads every file of a load, and marks the request done.
  static void Process(HTTP_REQ_CONTEXT* request);

  SAsyncBuffer* m_pNodes;
  char* m_pGroupName;
  bool m_bSave;
  int m_Success = 1;
  int m_Error = 0;
  bool m_bFromGroup;
  FileWriteBatch m_Batch;  // a save's files, newest first, as the writer writes them
  uint64_t m_Ticket = 0;   // a save: its batch; a load: the last save handed over before it
};

// Starts a request with the nodes (and empties every pending list); the request id, or -1 when
// a load group mixes the bundle and the save area.
int KickAsyncBuffer(bool isSave, SAsyncBuffer* nodes, const char* groupName, bool fromGroup);
// The process callback: gives back the loads' buffers, builds the event map and returns 72.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* data, int* map);
// Drops every pending file and closes an open group (game end).
void BufferAsync_Reset();
