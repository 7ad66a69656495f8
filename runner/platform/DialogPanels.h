// The dialog panels: the text-input panel, the yes/no panel, the login panel and the error window,
// which shows messages. Each keeps what its window shows (whether it is up, its texts) and has its
// buttons as functions; a button hides its panel and reports the answer to the asynchronous dialog
// on screen (g_idDialog, Dialogs.h). The buttons of a panel that is not up do nothing, as no one
// could have pressed them.
//
// With a real display and no -headless, the error window and the yes/no panel show as a native
// message box on a thread of its own; the box's button reaches the panel's button function only
// through DialogPanels_Poll, on the main thread. The text-input and login panels have no native
// window: they stay up, holding their fields, until something calls their buttons. A panel shown
// without a native box writes its text to standard error. Nothing here ever waits for the user.
// Main thread only.
#pragma once

#include <string>

class MessageView {
 public:
  void mySetLabel(const char* text);    // the prompt
  void mySetMessage(const char* text);  // the text the user edits
  // Puts the panel up (centred and redrawn where it is a window).
  void show();
  // OK answers the field's text; Exit answers the empty text.
  void pressOk();
  void pressExit();

  bool visible() const { return m_visible; }
  const std::string& label() const { return m_label; }
  const std::string& message() const { return m_message; }

 private:
  std::string m_label, m_message;
  bool m_visible = false;
};

class QuestionView {
 public:
  void mySetLabel(const char* text);
  void show();
  void pressOk();  // yes
  void pressNo();
  // Takes the panel down without an answer.
  void hide();

  bool visible() const { return m_visible; }
  // The panel is up in a native box, whose answer DialogPanels_Poll delivers.
  bool inNativeBox() const;
  const std::string& label() const { return m_label; }

 private:
  std::string m_label;
  bool m_visible = false;
};

class LoginPanel {
 public:
  void setUsername(const char* text);
  void setPassword(const char* text);
  void show();
  // With no asynchronous dialog on screen both only hide the panel.
  void pressOK();
  void pressCancel();

  bool visible() const { return m_visible; }
  const std::string& username() const { return m_username; }
  const std::string& password() const { return m_password; }

 private:
  std::string m_username, m_password;
  bool m_visible = false;
};

// The window of the asynchronous message (the blocking message is ShowMessage's own box).
class ErrorWindow {
 public:
  void setTitle(const char* text);
  // Shows the text and returns at once.
  void openWithMessage(const char* text);
  // Answers the asynchronous dialog on screen with status 1 and "OK", then closes the window.
  void okClicked();

  bool visible() const { return m_visible; }
  const std::string& title() const { return m_title; }
  const std::string& text() const { return m_text; }

 private:
  std::string m_title, m_text;
  bool m_visible = false;
};

extern MessageView messagePanel;
extern QuestionView questionPanel;
extern LoginPanel loginPanel;
extern ErrorWindow errorWindow;

// The native message box the panels use: Platform_OpenMessageBox and Platform_TakeMessageBoxAnswer
// (System.h) unless a test replaces them.
struct DialogBoxBackend {
  bool (*open)(const char* title, const char* text, const char* const* buttons, int count);
  int (*takeAnswer)();
};
extern DialogBoxBackend g_DialogBox;

// Presses the button the native box was closed with, on the panel that opened it; nothing when no
// answer waits, or when that panel was closed by its buttons meanwhile.
void DialogPanels_Poll();
