// Messages and dialogs of the platform shell: the blocking message, the asynchronous message,
// question, text-input and login dialogs and their queue's entry points, the answers of the
// panels (DialogPanels.h), and the blocking dialogs. Main thread only unless said.
//
// An asynchronous dialog is a request on the runner's asynchronous request list (DialogQueue.h):
// the dialogs show one at a time in request order, and each answer comes back as an asynchronous
// Other event of subtype 63 whose map holds "id", "status" and the answer.
#pragma once

// Shows the text in a blocking message box titled with the window caption when a real display
// exists and the run is not headless (and logs it as "Korvid: <text>"); otherwise writes it to
// standard error, so it never blocks a test or headless run. Defined in PlatformServices.cpp.
void ShowMessage(const char* text);

// The request id of the asynchronous dialog on screen, -1 when none; the button that answers it
// sets it back to -1.
extern int g_idDialog;
// Where the blocking input dialog wants its answer (a memory-manager text it replaces).
extern char** g_InputReturnPtr;
// The last yes/no answer.
extern bool g_QuestionReturn;

// Fill and put up the text-input panel (the caption is not shown) and the yes/no panel.
void DisplayMessageView(const char* caption, const char* prompt, const char* text);
void DisplayQuestionView(const char* text);
bool InputQueryVisible();
bool QuestionQueryVisible();
// Sleeps the calling thread for 0.01 s.
void SleepThread();

// The panels' answers: they complete the asynchronous dialog on screen, if any (input: status 1
// for a non-empty text, else 0; question: 1 and "1" for yes, 0 and "0" for no) and fill the
// blocking dialogs' answers.
void InputQueryHandleReturn(const char* text);
void InputQueryQuestionHandleReturn(bool yes);

// Show a queued dialog: set g_idDialog to its id and put up its panel. showMessage titles the
// error window with the caption; they all return at once.
void inputDialogAsync(const char* caption, const char* prompt, const char* defaultText, int id);
void questionDialogAsync(const char* caption, const char* text, int id);
void showMessage(const char* caption, const char* text, int id);
void loginDialogAsync(const char* userName, const char* password, int id);

class InputQuery {
 public:
  // Blocking dialogs: they wait, polling the native box every 0.01 s, while their panel is up.
  // Without a native box nothing could answer, so they return at once: Input with out as a copy of
  // defaultText, Question with false. out is a memory-manager text the caller frees.
  static bool Input(const char* caption, const char* prompt, const char* defaultText, char*& out);
  static bool Question(const char* caption, const char* text);

  // Queue a dialog (texts are copied; null stays none) and return its request id.
  static int InputAsync(const char* caption, const char* prompt, const char* defaultText);
  static int QuestionAsync(const char* caption, const char* text);
  static int ShowMessageASync(const char* caption, const char* text);
  static int LoginASync(const char* userName, const char* password);

  // Complete the dialog request of that id (the first match) under "HttpMutex"; text, a
  // memory-manager text or null, passes to the request, and is freed when no request has the id.
  // A login's text is "<user name>#<password>" with nameLength the user name's byte length.
  static void SetResult(int id, int status, char* text);
  static void SetUserNamePassword(int id, int nameLength, char* text);
};
