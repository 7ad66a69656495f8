// The asynchronous dialog queue and the answers that complete its requests; see DialogQueue.h.
#include "platform/DialogQueue.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Thread.h"
#include "core/WorldConstants.h"
#include "data/DS_Helpers.h"
#include "platform/DialogPanels.h"
#include "platform/Dialogs.h"

// Head of the pending dialogs, newest first; the oldest, at the tail, is the one Kick shows.
DIALOG_REQ_CONTEXT* g_pFirstDialog = nullptr;

namespace {

const char* const kNoText = nullptr;  // a map entry holding a real

// Chooses the completion the base request calls; kLogin and any value outside the enum get
// LoginDialogASync.
PFN_HTTP_PROCESS CompletionOf(DIALOG_REQ_CONTEXT::Kind kind) {
  switch (kind) {
    case DIALOG_REQ_CONTEXT::kInput:
      return InputDialogASync;
    case DIALOG_REQ_CONTEXT::kQuestion:
      return QuestionDialogASync;
    case DIALOG_REQ_CONTEXT::kMessage:
      return MessageDialogASync;
    case DIALOG_REQ_CONTEXT::kLogin:
      break;
  }
  return LoginDialogASync;
}

// A native box's answer reaches its panel while the dialog waits.
void PollPanels(HTTP_REQ_CONTEXT*) { DialogPanels_Poll(); }

// Walks through a pointer to each link, so removing the head and removing a later dialog are the
// same step; returns false when the dialog is not queued.
bool Unlink(DIALOG_REQ_CONTEXT* dialog) {
  for (DIALOG_REQ_CONTEXT** at = &g_pFirstDialog; *at != nullptr; at = &(*at)->m_pNextDialog) {
    if (*at != dialog) continue;
    *at = dialog->m_pNextDialog;
    dialog->m_pNextDialog = nullptr;
    return true;
  }
  return false;
}

int Add(DIALOG_REQ_CONTEXT::Kind kind, const char* caption, const char* text2, const char* text3) {
  Mutex_AutoLock lock(HttpMutex());
  auto* dialog = new DIALOG_REQ_CONTEXT(kind, caption, text2, text3);
  const bool wasEmpty = g_pFirstDialog == nullptr;
  dialog->m_pNextDialog = g_pFirstDialog;
  g_pFirstDialog = dialog;
  // Only a dialog added to an empty queue is shown at once; later ones wait behind it until
  // RemoveDialogAndKick shows the next.
  if (wasEmpty) DIALOG_REQ_CONTEXT::Kick();
  return dialog->m_id;
}

// The pending dialog an answer of that id completes, under the lock. With none (answered already,
// or its event delivered) the answer's text is freed and null returned.
DIALOG_REQ_CONTEXT* Answered(int id, char* text) {
  for (DIALOG_REQ_CONTEXT* d = g_pFirstDialog; d != nullptr; d = d->m_pNextDialog) {
    // A finished dialog is skipped, so a second answer to the same id does not overwrite the
    // first.
    if (d->m_id != id || d->m_status == HTTP_STATUS_FINISHED) continue;
    d->m_status = HTTP_STATUS_FINISHED;
    // The dialog now owns the answer text; on no match the text is freed below, so the caller
    // gives it up in either case.
    d->m_pData = reinterpret_cast<uint8_t*>(text);
    return d;
  }
  MemoryManager::Free(text);
  return nullptr;
}

// The answer text a completion reads: the data's first length bytes.
std::string Answer(const HTTP_REQ_CONTEXT* request) {
  if (request->m_pData == nullptr || request->m_dataLength <= 0) return {};
  const char* data = reinterpret_cast<const char*>(request->m_pData);
  const size_t length = static_cast<size_t>(request->m_dataLength);
  // strnlen stops at the first zero byte within the length, so the "OK" that SetResult stores with
  // length 3 reads back as "OK".
  return std::string(data, strnlen(data, length));
}

// The map of an input or question answer; removes the dialog and shows the next.
int TextAnswer(HTTP_REQ_CONTEXT* request, int* mapId) {
  // "result" holds the answer text and "value" its leading number by strtod: "42abc" gives 42, and
  // a non-numeric or empty answer gives 0.
  const std::string text = Answer(request);
  *mapId = CreateDsMap(4, "id", static_cast<double>(request->m_id), kNoText, "result", 0.0, text.c_str(), "value",
                       std::strtod(text.c_str(), nullptr), kNoText, "status",
                       static_cast<double>(request->m_httpStatus), kNoText);
  // Unlinking the answered tail before Kick makes the next oldest dialog the one shown.
  RemoveDialogAndKick(request);
  return ev_async_dialog;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(Kind kind, const char* caption, const char* text2, const char* text3)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompletionOf(kind), nullptr, nullptr, false),
      m_pCaption(QZStrDup(caption)),
      m_pText2(QZStrDup(text2)),
      m_pText3(QZStrDup(text3)),
      m_kind(kind) {
  m_derived = 1;
  m_pPoll = PollPanels;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // Unlinks under the lock so that a dialog destroyed while still queued leaves no link to it;
  // after RemoveDialogAndKick, the unlink finds nothing.
  Mutex_AutoLock lock(HttpMutex());
  Unlink(this);
  MemoryManager::Free(m_pCaption);
  MemoryManager::Free(m_pText2);
  MemoryManager::Free(m_pText3);
}

int DIALOG_REQ_CONTEXT::AddInputDialog(const char* caption, const char* prompt, const char* defaultText) {
  return Add(kInput, caption, prompt, defaultText);
}
int DIALOG_REQ_CONTEXT::AddQuestionDialog(const char* caption, const char* question) {
  return Add(kQuestion, caption, question, nullptr);
}
int DIALOG_REQ_CONTEXT::AddMessageDialog(const char* caption, const char* message) {
  return Add(kMessage, caption, message, nullptr);
}
int DIALOG_REQ_CONTEXT::AddLoginDialog(const char* userName, const char* password) {
  return Add(kLogin, userName, password, nullptr);
}

void DIALOG_REQ_CONTEXT::Kick() {
  DIALOG_REQ_CONTEXT* d = g_pFirstDialog;
  if (d == nullptr) return;
  while (d->m_pNextDialog != nullptr) d = d->m_pNextDialog;
  switch (d->m_kind) {
    case kInput:
      inputDialogAsync(d->m_pCaption, d->m_pText2, d->m_pText3, d->m_id);
      break;
    case kQuestion:
      questionDialogAsync(d->m_pCaption, d->m_pText2, d->m_id);
      break;
    case kMessage:
      showMessage(d->m_pCaption, d->m_pText2, d->m_id);
      break;
    case kLogin:
      // For a login dialog, the caption and the second text are the user name and password
      // AddLoginDialog was given.
      loginDialogAsync(d->m_pCaption, d->m_pText2, d->m_id);
      break;
  }
}

// Finds the queued dialog with the request's id; an id no longer queued leaves the list unchanged,
// and the oldest remaining dialog is shown either way.
void RemoveDialogAndKick(HTTP_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT* d = g_pFirstDialog; d != nullptr; d = d->m_pNextDialog) {
    if (d->m_id != request->m_id) continue;
    Unlink(d);
    break;
  }
  DIALOG_REQ_CONTEXT::Kick();
}

int InputDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapId) { return TextAnswer(request, mapId); }
int QuestionDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapId) { return TextAnswer(request, mapId); }

int LoginDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapId) {
  std::string userName, password;
  if (request->m_pData != nullptr) {
    const char* data = reinterpret_cast<const char*>(request->m_pData);
    // The whole answer buffer, terminator included; the user name is its first m_dataLength bytes.
    const size_t size = request->m_dataCapacity > 0 ? static_cast<size_t>(request->m_dataCapacity) : 0;
    const size_t nameLength = static_cast<size_t>(request->m_dataLength > 0 ? request->m_dataLength : 0);
    // With "bob#pw" from SetUserNamePassword the size is 7 and the name length 3. data[3] holds
    // the zero written there, so the password is read from index 4 for at most 3 bytes: "pw".
    userName.assign(data, strnlen(data, nameLength));
    // The password follows the separator after the user name, when there is one.
    if (nameLength + 1 < size && (data[nameLength] == '\0' || data[nameLength] == '#'))
      password.assign(data + nameLength + 1, strnlen(data + nameLength + 1, size - nameLength - 1));
  }
  *mapId = CreateDsMap(4, "id", static_cast<double>(request->m_id), kNoText, "username", 0.0, userName.c_str(),
                       "password", 0.0, password.c_str(), "status", static_cast<double>(request->m_httpStatus), kNoText);
  RemoveDialogAndKick(request);
  return ev_async_dialog;
}

int MessageDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapId) {
  *mapId = CreateDsMap(2, "id", static_cast<double>(request->m_id), kNoText, "status",
                       static_cast<double>(request->m_httpStatus), kNoText);
  RemoveDialogAndKick(request);
  return ev_async_dialog;
}

// ---- Queueing and answering ----

int InputQuery::InputAsync(const char* caption, const char* prompt, const char* defaultText) {
  return DIALOG_REQ_CONTEXT::AddInputDialog(caption, prompt, defaultText);
}
int InputQuery::QuestionAsync(const char* caption, const char* text) {
  return DIALOG_REQ_CONTEXT::AddQuestionDialog(caption, text);
}
int InputQuery::ShowMessageASync(const char* caption, const char* text) {
  return DIALOG_REQ_CONTEXT::AddMessageDialog(caption, text);
}
int InputQuery::LoginASync(const char* userName, const char* password) {
  return DIALOG_REQ_CONTEXT::AddLoginDialog(userName, password);
}

void InputQuery::SetResult(int id, int status, char* text) {
  Mutex_AutoLock lock(HttpMutex());
  DIALOG_REQ_CONTEXT* d = Answered(id, text);
  if (d == nullptr) return;
  // The size counts the terminator, so "OK" gives 3; null text gives 0 and reads back as empty.
  const int size = text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0;
  d->m_httpStatus = status;
  d->m_dataCapacity = size;
  d->m_dataLength = size;
}

void InputQuery::SetUserNamePassword(int id, int nameLength, char* text) {
  Mutex_AutoLock lock(HttpMutex());
  DIALOG_REQ_CONTEXT* d = Answered(id, text);
  if (d == nullptr) return;
  const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  // A length below zero or past the end of the text makes the whole text the user name.
  if (nameLength < 0 || nameLength > length) nameLength = length;
  // The status is 0 for an empty user name, else the name length plus one. "bob#pw" with length 3
  // gives status 4, capacity 7 and data length 3; the cancel answer "" gives status 0, capacity 1
  // and data length 0.
  d->m_httpStatus = nameLength;
  d->m_dataCapacity = length + 1;
  d->m_dataLength = nameLength;
  if (nameLength > 0) {
    text[nameLength] = '\0';  // the separator after the user name
    d->m_httpStatus = nameLength + 1;
  }
}
