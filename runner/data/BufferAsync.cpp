// Asynchronous buffer save and load; see BufferAsync.h.
#include "data/BufferAsync.h"

#include <cstring>
#include <string>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/WorldConstants.h"
#include "data/Buffer.h"
#include "data/BufferArgs.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/Function_Buffer.h"
#include "data/LoadSave.h"

namespace {

// Pending files, newest first. The third list is filled by nothing; it only takes part in the
// checks, as the first two do.
SAsyncBuffer* g_pSaveList = nullptr;
SAsyncBuffer* g_pLoadList = nullptr;
SAsyncBuffer* g_pOtherList = nullptr;
// Non-null from buffer_async_group_begin until buffer_async_group_end; while it is set, the
// single-file built-ins only queue their node and leave their result at -1 instead of starting a
// request.
char* g_pGroupName = nullptr;

// Options of buffer_async_group_option; nothing else reads them.
struct AsyncGroupOptions {
  std::string subtitle;
  std::string slotTitle;
  bool showDialog = false;
  int padIndex = 0;
  int slotSize = 0;
  int outOfSpaceMessage = 0;
  // Reset to -1 by every buffer_async_group_end, so an account index lasts for one group only.
  int accountIndex = -1;
  int createBackup = 0;
} g_Options;


// Walks the whole chain from the given node, so passing a list head frees every pending file; a
// null head does nothing.
void FreeNodes(SAsyncBuffer* node) {
  while (node != nullptr) {
    SAsyncBuffer* next = node->m_pNext;
    MemoryManager::Free(node->m_pFilename);
    MemoryManager::Free(node->m_pData);
    delete node;
    node = next;
  }
}

// Undoes one increment made by buffer_load_async; an invalid index or a deleted buffer is only
// logged, with nothing changed.
void ReleaseBuffer(int number) {
  if (number < 0 || number >= g_BufferCount) {
    dbg_csol->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", number);
    return;
  }
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    dbg_csol->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", number);
    return;
  }
  // A count already at zero or below is logged and still decremented.
  if (b->m_RefCount <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
  --b->m_RefCount;
}

void ReleaseLoadBuffers(const SAsyncBuffer* node) {
  // One release per node, matching the single increment each load call makes.
  for (; node != nullptr; node = node->m_pNext) ReleaseBuffer(node->m_Buffer);
}

// The refusal of a single-file call while the other kind is pending.
bool Mixing(const SAsyncBuffer* otherKind) {
  // Refuses when the opposite kind's list or the third list holds anything; the caller has already
  // set its result to -1 and returns at once.
  if (otherKind == nullptr && g_pOtherList == nullptr) return false;
  QZError("mixing async save and loads in the same group");
  return true;
}

SAsyncBuffer* NewNode(int buffer, const char* name, int size, int offset) {
  // Value-initialised, so m_pNext and m_pData start null; a null name becomes an empty text, so
  // m_pFilename is always an owned non-null copy.
  SAsyncBuffer* node = new SAsyncBuffer{};
  node->m_Buffer = buffer;
  node->m_pFilename = QZStrDup(name != nullptr ? name : "");
  node->m_Size = size;
  node->m_Offset = offset;
  return node;
}

std::string Joined(const char* folder, const char* name) {
  // For example group "default" and name "a.sav" give "default/a.sav"; an empty group gives the
  // name alone.
  if (folder == nullptr || folder[0] == 0) return name;
  return std::string(folder) + "/" + name;
}

// A save's files for the writer: each node's bytes at group/name in the save area.
void FillBatch(FileWriteBatch* batch, const char* group, const SAsyncBuffer* nodes) {
  char path[LOADSAVE_NAME_MAX];
  for (const SAsyncBuffer* n = nodes; n != nullptr; n = n->m_pNext) {
    LoadSave::_GetSaveFileName(path, sizeof path, Joined(group, n->m_pFilename).c_str());
    // The batch takes the node's data pointer, so the nodes must stay alive until the writer is
    // done; the request's destructor waits for that before freeing them.
    batch->files.push_back({path, n->m_pData, n->m_Size});
  }
}

// The file for a load: group/name from the save area, else from the bundle, else the bare name
// (save area first when it is there); null when none can be read.
unsigned char* ReadForLoad(const char* group, const char* name, int* size, bool* failed) {
  // Order of tries, e.g. group "default", name "a.sav": save area "default/a.sav", bundle
  // "default/a.sav", save area "a.sav", bundle "a.sav".
  std::string first = Joined(group, name);
  if (LoadSave::SaveFileExists(first.c_str())) {
    unsigned char* bytes = LoadSave::ReadSaveFile(first.c_str(), size);
    // failed is set only when a save file exists but cannot be read, so the load fails rather than
    // falling back to the bundle.
    if (bytes == nullptr) *failed = true;
    return bytes;
  }
  unsigned char* bytes = LoadSave::ReadBundleFile(first.c_str(), size);
  if (bytes != nullptr) return bytes;
  if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, size);
  return LoadSave::ReadBundleFile(name, size);
}

bool LoadNode(const char* group, const SAsyncBuffer* node) {
  int length = 0;
  bool failed = false;
  unsigned char* bytes = ReadForLoad(group, node->m_pFilename, &length, &failed);
  if (bytes == nullptr) return false;
  IBuffer* b = GetIBuffer(node->m_Buffer);
  bool ok = b != nullptr && !failed;
  // Growing is allowed and neither side wraps; a negative m_Size copies the whole file, and a
  // fixed buffer takes only what fits from m_Offset. The copy's own return value is not checked.
  if (ok) IBuffer::CopyMemoryToBuffer(b, bytes, length, 0, node->m_Size, node->m_Offset, true, false, false);
  MemoryManager::Free(bytes);
  return ok;
}

// Whether any node of a load group names a file of the bundle, logging the names checked.
bool LoadsFromBundle(const SAsyncBuffer* nodes) {
  for (const SAsyncBuffer* n = nodes; n != nullptr; n = n->m_pNext) {
    dbg_csol->Output("LOAD: checking file %s\n", n->m_pFilename);
    // Stops at the first name found in the bundle.
    if (LoadSave::BundleFileExists(n->m_pFilename)) return true;
  }
  return false;
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(SAsyncBuffer* nodes, const char* groupName, bool isSave,
                                                         bool fromGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoadCreateUpdateMap, nullptr, nullptr, false),
      m_pNodes(nodes),
      m_pGroupName(QZStrDup(groupName != nullptr ? groupName : "")),
      m_bSave(isSave),
      m_bFromGroup(fromGroup) {
  m_derived = 1;
  // The request list calls Process each asynchronous stage until the request is marked finished.
  m_pPoll = Process;
  if (isSave) {
    FillBatch(&m_Batch, m_pGroupName, m_pNodes);
    // A save is queued with the writer at once, so later saves are written after it.
    m_Ticket = FileWriter_Add(&m_Batch);
  } else {
    // A load waits for this ticket, so it reads files only after every earlier save has been
    // written.
    m_Ticket = FileWriter_LastTicket();
  }
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  // The writer reads the nodes' bytes until it is done with them.
  if (m_bSave) FileWriter_Wait(m_Ticket);
  FreeNodes(m_pNodes);
  MemoryManager::Free(m_pGroupName);
}

void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  // Returns on every call until the writer has reached the ticket; a finished request is never
  // processed twice.
  if (r->m_status == HTTP_STATUS_FINISHED || !FileWriter_IsDone(r->m_Ticket)) return;
  if (r->m_bSave) {
    if (!r->m_Batch.success) r->m_Success = 0;
  } else {
    for (const SAsyncBuffer* n = r->m_pNodes; n != nullptr; n = n->m_pNext)
      if (!LoadNode(r->m_pGroupName, n)) r->m_Success = 0;
  }
  r->m_status = HTTP_STATUS_FINISHED;
}

int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* request, void*, int* map) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  // A load's buffers stay held until this point, so none of them can be deleted while its file may
  // still be copied in.
  if (!r->m_bSave) ReleaseLoadBuffers(r->m_pNodes);
  *map = CreateDsMap(3, "id", static_cast<double>(r->m_id), static_cast<const char*>(nullptr), "status",
                     static_cast<double>(r->m_Success), static_cast<const char*>(nullptr), "error",
                     static_cast<double>(r->m_Error), static_cast<const char*>(nullptr));
  return ev_async_save_load;
}

int KickAsyncBuffer(bool isSave, SAsyncBuffer* nodes, const char* groupName, bool fromGroup) {
  // The nodes passed in are one of these lists, and the request now owns them, so every list is
  // emptied.
  g_pSaveList = g_pLoadList = g_pOtherList = nullptr;
  if (!isSave) {
    int count = 0;
    for (const SAsyncBuffer* n = nodes; n != nullptr; n = n->m_pNext) count++;
    // Only a load of two or more files is checked, so a single-file load may still come from the
    // bundle.
    bool bundle = count > 1 && LoadsFromBundle(nodes);
    dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, bundle ? 1 : 0);
    if (bundle) {
      // No request will own these nodes, so their buffer holds and memory are given back here.
      ReleaseLoadBuffers(nodes);
      FreeNodes(nodes);
      QZError("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  ASYNC_SAVE_LOAD_REQ_CONTEXT* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(nodes, groupName, isSave, fromGroup);
  return request->m_id;
}

void BufferAsync_Reset() {
  // Loads are released first, while their nodes still name the buffers; saves never held one.
  ReleaseLoadBuffers(g_pLoadList);
  FreeNodes(g_pSaveList);
  FreeNodes(g_pLoadList);
  FreeNodes(g_pOtherList);
  g_pSaveList = g_pLoadList = g_pOtherList = nullptr;
  MemoryManager::Free(g_pGroupName);
  g_pGroupName = nullptr;
}

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // -1 is set first, so every early return and every call inside an open group reports -1.
  Result_Real(result, -1);
  if (Mixing(g_pLoadList)) return;
  const int number = Buffer_GetInt32(args, 0);
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("Illegal Buffer Index %d", number);
    return;
  }
  int offset = Buffer_GetInt32(args, 2);
  int size = Buffer_GetInt32(args, 3);
  // The bytes are copied now, and only from inside the buffer's block.
  if (offset < 0) offset = 0;
  if (offset > b->m_Size) offset = b->m_Size;
  if (size < 0 || size > b->m_Size - offset) size = b->m_Size - offset;
  SAsyncBuffer* node = NewNode(number, QZGetString(args, 1), size, offset);
  if (size > 0) {
    node->m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    // Copied now, so later changes to the buffer do not reach the file.
    memcpy(node->m_pData, b->m_pData + offset, static_cast<size_t>(size));
  }
  node->m_pNext = g_pSaveList;
  g_pSaveList = node;
  // Outside a group the request starts at once under the group name "default".
  if (g_pGroupName == nullptr) Result_Real(result, KickAsyncBuffer(true, g_pSaveList, "default", false));
}

void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  if (Mixing(g_pSaveList)) return;
  const int number = Buffer_GetInt32(args, 0);
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("Illegal Buffer Index %d", number);
    return;
  }
  // Held from here until the event, a reset, or a rejected bundle group.
  ++b->m_RefCount;
  // Argument 3 is the size and argument 2 the offset; neither is clamped here, since the copy
  // clamps them at load time.
  SAsyncBuffer* node = NewNode(number, QZGetString(args, 1), Buffer_GetInt32(args, 3), Buffer_GetInt32(args, 2));
  node->m_pNext = g_pLoadList;
  g_pLoadList = node;
  if (g_pGroupName == nullptr) Result_Real(result, KickAsyncBuffer(false, g_pLoadList, "default", false));
}

void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (g_pGroupName != nullptr) {
    QZError("only one buffer group at a time");
    return;
  }
  const char* name = QZGetString(args, 0);
  if (name == nullptr) name = "";
  // The name becomes a folder in every file path, so separators and whitespace are refused.
  if (strpbrk(name, " \t\r\n\\/") != nullptr) {
    QZError("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_pGroupName = QZStrDup(name);
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Only the first three options report 1; the others are stored with result 0, and a non-text
  // option name does nothing.
  Result_Real(result, 0);
  if (RValue_Kind(&args[0]) != VALUE_STRING) return;
  const std::string option = QZGetString(args, 0);
  if (option == "subtitle") {
    g_Options.subtitle = QZGetString(args, 1);
    Result_Real(result, 1);
  } else if (option == "slottitle") {
    g_Options.slotTitle = QZGetString(args, 1);
    Result_Real(result, 1);
  } else if (option == "showdialog") {
    g_Options.showDialog = QZGetBool(args, 1);
    Result_Real(result, 1);
  } else if (option == "temprloc") {
    // The value is added to the save whitelist rather than stored in the options.
    AddToWhiteList(&g_pSaveWhitelist, QZGetString(args, 1), true);
  } else if (option == "savepadindex") {
    g_Options.padIndex = QZGetInt32(args, 1);
  } else if (option == "saveslotsize") {
    g_Options.slotSize = QZGetInt32(args, 1);
  } else if (option == "vita_outofspace_msg") {
    g_Options.outOfSpaceMessage = QZGetInt32(args, 1);
  } else if (option == "accountindex") {
    g_Options.accountIndex = QZGetInt32(args, 1);
  } else if (option == "ps_create_backup") {
    g_Options.createBackup = QZGetInt32(args, 1);
  } else {
    dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
  }
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, -1);
  if (g_pGroupName == nullptr) {
    QZError("no matching buffer_group_begin");
    return;
  }
  // A group with no loads counts as a save.
  bool isSave = g_pLoadList == nullptr;
  SAsyncBuffer* nodes = g_pLoadList != nullptr ? g_pLoadList : g_pSaveList != nullptr ? g_pSaveList : g_pOtherList;
  if (nodes == nullptr) {
    QZError("no content in group to save");
    // The group stays open here, since g_pGroupName has not been cleared.
    return;
  }
  char* group = g_pGroupName;
  // The group is closed before the request starts, so it is closed even when the request is
  // refused.
  g_pGroupName = nullptr;
  g_Options.accountIndex = -1;
  struct FreeGroup {
    char* name;
    ~FreeGroup() { MemoryManager::Free(name); }
  } freeGroup{group};
  // The request keeps its own copy of the name, so freeGroup frees this one afterwards.
  Result_Real(result, KickAsyncBuffer(isSave, nodes, group, true));
}
