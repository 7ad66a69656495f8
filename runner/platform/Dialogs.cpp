// The panels' answers, the blocking dialogs and the functions that show a queued dialog; see
// Dialogs.h. The modal message (ShowMessage) is in PlatformServices.cpp.
#include "platform/Dialogs.h"

#include <chrono>
#include <thread>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "platform/DialogPanels.h"

int g_idDialog = -1;
char** g_InputReturnPtr = nullptr;
bool g_QuestionReturn = false;

void DisplayMessageView(const char*, const char* prompt, const char* text) {
  messagePanel.mySetLabel(prompt);
  messagePanel.mySetMessage(text);
  messagePanel.show();
}

void DisplayQuestionView(const char* text) {
  questionPanel.mySetLabel(text);
  questionPanel.show();
}

bool InputQueryVisible() { return messagePanel.visible(); }
bool QuestionQueryVisible() { return questionPanel.visible(); }

void SleepThread() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

void InputQueryHandleReturn(const char* text) {
  if (text == nullptr) text = "";
  if (g_idDialog >= 0) {
    const int id = g_idDialog;
    g_idDialog = -1;
    InputQuery::SetResult(id, *text != '\0' ? 1 : 0, QZStrDup(text));
  }
  if (g_InputReturnPtr != nullptr && *g_InputReturnPtr != nullptr) {
    MemoryManager::Free(*g_InputReturnPtr);
    *g_InputReturnPtr = QZStrDup(text);
  }
}

void InputQueryQuestionHandleReturn(bool yes) {
  if (g_idDialog >= 0) {
    const int id = g_idDialog;
    g_idDialog = -1;
    InputQuery::SetResult(id, yes ? 1 : 0, QZStrDup(yes ? "1" : "0"));
  }
  g_QuestionReturn = yes;
}

// The text-input panel has no native window, so nothing could answer while this thread waited: the
// answer is the default, at once.
bool InputQuery::Input(const char*, const char*, const char* defaultText, char*& out) {
  out = QZStrDup(defaultText);
  return true;
}

bool InputQuery::Question(const char*, const char* text) {
  DisplayQuestionView(text);
  // Only a native box can answer while this thread waits; without one the answer is no.
  if (!questionPanel.inNativeBox()) {
    questionPanel.hide();
    g_QuestionReturn = false;
    return false;
  }
  while (QuestionQueryVisible()) {
    SleepThread();
    DialogPanels_Poll();
  }
  return g_QuestionReturn;
}

void inputDialogAsync(const char* caption, const char* prompt, const char* defaultText, int id) {
  g_idDialog = id;
  DisplayMessageView(caption, prompt, defaultText);
}

void questionDialogAsync(const char*, const char* text, int id) {
  g_idDialog = id;
  DisplayQuestionView(text);
}

void showMessage(const char* caption, const char* text, int id) {
  g_idDialog = id;
  errorWindow.setTitle(caption);
  errorWindow.openWithMessage(text);
}

void loginDialogAsync(const char* userName, const char* password, int id) {
  g_idDialog = id;
  loginPanel.setUsername(userName);
  loginPanel.setPassword(password);
  loginPanel.show();
}
