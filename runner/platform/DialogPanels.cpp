// The dialog panels and the native box they show in; see DialogPanels.h.
#include "platform/DialogPanels.h"

#include <cstdio>

#include "core/RValue.h"
#include "draw/Window.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

MessageView messagePanel;
QuestionView questionPanel;
LoginPanel loginPanel;
ErrorWindow errorWindow;
DialogBoxBackend g_DialogBox{Platform_OpenMessageBox, Platform_TakeMessageBoxAnswer};

namespace {

// The panel whose native box is up (or has an answer waiting).
enum class BoxOwner { kNone, kError, kQuestion };
BoxOwner g_BoxOwner = BoxOwner::kNone;

void Assign(std::string& field, const char* text) { field.assign(text != nullptr ? text : ""); }

// Opens the native box for the panel, else writes the text where a terminal's user sees it.
void OpenBox(BoxOwner owner, const char* title, const std::string& text, const char* const* buttons, int count) {
  // A box whose panel was closed meanwhile may have left its answer: drop it.
  if (g_BoxOwner == BoxOwner::kNone) g_DialogBox.takeAnswer();
  if (g_DialogBox.open(title != nullptr ? title : "", text.c_str(), buttons, count)) {
    g_BoxOwner = owner;
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// A panel closed by its buttons drops the answer its box may still give.
void Disown(BoxOwner owner) {
  if (g_BoxOwner == owner) g_BoxOwner = BoxOwner::kNone;
}

}  // namespace

// ---- Text-input panel ----

void MessageView::mySetLabel(const char* text) { Assign(m_label, text); }
void MessageView::mySetMessage(const char* text) { Assign(m_message, text); }

void MessageView::show() {
  m_visible = true;
  if (!m_label.empty()) {
    std::fprintf(stderr, "%s\n", m_label.c_str());
    std::fflush(stderr);
  }
}

void MessageView::pressOk() {
  if (!m_visible) return;
  m_visible = false;
  InputQueryHandleReturn(m_message.c_str());
}

void MessageView::pressExit() {
  if (!m_visible) return;
  m_visible = false;
  InputQueryHandleReturn("");
}

// ---- Yes/no panel ----

void QuestionView::mySetLabel(const char* text) { Assign(m_label, text); }

void QuestionView::show() {
  m_visible = true;
  static const char* const kButtons[] = {"Yes", "No"};
  OpenBox(BoxOwner::kQuestion, g_pWindowCaption, m_label, kButtons, 2);
}

void QuestionView::hide() {
  Disown(BoxOwner::kQuestion);
  m_visible = false;
}

bool QuestionView::inNativeBox() const { return m_visible && g_BoxOwner == BoxOwner::kQuestion; }

void QuestionView::pressOk() {
  if (!m_visible) return;
  Disown(BoxOwner::kQuestion);
  m_visible = false;
  InputQueryQuestionHandleReturn(true);
}

void QuestionView::pressNo() {
  if (!m_visible) return;
  Disown(BoxOwner::kQuestion);
  m_visible = false;
  InputQueryQuestionHandleReturn(false);
}

// ---- Login panel ----

void LoginPanel::setUsername(const char* text) { Assign(m_username, text); }
void LoginPanel::setPassword(const char* text) { Assign(m_password, text); }
void LoginPanel::show() { m_visible = true; }

void LoginPanel::pressOK() {
  if (!m_visible) return;
  m_visible = false;
  if (g_idDialog < 0) return;
  const int id = g_idDialog;
  g_idDialog = -1;
  const std::string text = m_username + "#" + m_password;
  InputQuery::SetUserNamePassword(id, static_cast<int>(m_username.size()), QZStrDup(text.c_str()));
}

void LoginPanel::pressCancel() {
  if (!m_visible) return;
  m_visible = false;
  if (g_idDialog < 0) return;
  const int id = g_idDialog;
  g_idDialog = -1;
  InputQuery::SetUserNamePassword(id, 0, QZStrDup(""));
}

// ---- Error window ----

void ErrorWindow::setTitle(const char* text) { Assign(m_title, text); }

void ErrorWindow::openWithMessage(const char* text) {
  Assign(m_text, text);
  m_visible = true;
  static const char* const kButtons[] = {"OK"};
  OpenBox(BoxOwner::kError, m_title.c_str(), m_text, kButtons, 1);
}

void ErrorWindow::okClicked() {
  if (!m_visible) return;
  Disown(BoxOwner::kError);
  m_visible = false;
  if (g_idDialog < 0) return;
  const int id = g_idDialog;
  g_idDialog = -1;
  InputQuery::SetResult(id, 1, QZStrDup("OK"));
}

// ---- The native box's answer ----

void DialogPanels_Poll() {
  const int answer = g_DialogBox.takeAnswer();
  if (answer < 0 || g_BoxOwner == BoxOwner::kNone) return;
  const BoxOwner owner = g_BoxOwner;
  g_BoxOwner = BoxOwner::kNone;
  if (owner == BoxOwner::kError) {
    errorWindow.okClicked();
  } else if (answer == 0) {
    questionPanel.pressOk();
  } else {
    questionPanel.pressNo();
  }
}
