// The asynchronous dialog queue: each dialog is a request on the runner's asynchronous request
// list (data/AsyncRequest.h), with the ids HTTP requests take, and also on the dialog list, whose
// oldest dialog is the one on screen. A panel's answer completes the request (Dialogs.h); the
// step's asynchronous stage then calls its completion function, which makes the event's map,
// takes the dialog off the dialog list, shows the next one and returns subtype 63.
//
// The request list's lock, "HttpMutex", guards the records; dialogs are added, shown and answered
// on the main thread.
#pragma once

#include "data/AsyncRequest.h"

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  enum Kind { kInput = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

  // A pending request with the kind's completion function, linked at the head of the request list
  // (not yet on the dialog list); the texts are copied, a null text stays none.
  DIALOG_REQ_CONTEXT(Kind kind, const char* caption, const char* text2, const char* text3);
  // Frees the texts; takes the dialog off the dialog list if it is still there.
  ~DIALOG_REQ_CONTEXT() override;

  // Create a dialog, put it at the head of the dialog list, show it when the list was empty (a
  // dialog on screen keeps its place); the request id. Texts by kind: input (caption, prompt,
  // default text), question (caption, question), message (caption, message), login (user name,
  // password).
  static int AddInputDialog(const char* caption, const char* prompt, const char* defaultText);
  static int AddQuestionDialog(const char* caption, const char* question);
  static int AddMessageDialog(const char* caption, const char* message);
  static int AddLoginDialog(const char* userName, const char* password);
  // Shows the oldest dialog of the list, if any.
  static void Kick();

  DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
  char* m_pCaption = nullptr;
  char* m_pText2 = nullptr;
  char* m_pText3 = nullptr;
  int32_t m_kind;
};

// The newest dialog; the list runs to the oldest.
extern DIALOG_REQ_CONTEXT* g_pFirstDialog;

// Completion functions: the map of subtype 63 and the return 63. Input and question: "id",
// "result" (the answer text; "1" or "0" for a question), "value" (the text read as a number, 0
// when it starts with none) and "status". Login: "id", "username", "password" and "status" (the
// user name's length + 1, 0 for none or Cancel). Message: "id" and "status" (1).
int InputDialogASync(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
int QuestionDialogASync(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
int LoginDialogASync(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
int MessageDialogASync(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
// Takes the dialog of the request's id off the dialog list and shows the next one.
void RemoveDialogAndKick(HTTP_REQ_CONTEXT* request);
