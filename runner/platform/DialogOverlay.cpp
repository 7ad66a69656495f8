// The text-input and login panels drawn in the game's window; see DialogOverlay.h.
#include "platform/DialogOverlay.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "draw/GraphicsPerf.h"
#include "platform/DialogPanels.h"
#include "platform/DownloadPanels.h"
#include "platform/Events.h"

namespace {

// Spacing in pixels that the layout puts above, between and below the rows and beside the buttons.
constexpr int kPad = 10;
constexpr int kButtonWidth = 80;
constexpr int kWideButtonWidth = 130;  // "Change settings"
constexpr int kMaxLabelLines = 4;
constexpr uint32_t kPanelColour = 0xFF303030u;
constexpr uint32_t kEdgeColour = 0xFF909090u;
constexpr uint32_t kFieldColour = 0xFF101010u;
constexpr uint32_t kButtonColour = 0xFF5A5A5Au;
constexpr uint32_t kBarColour = 0xFFC08040u;  // the download's progress (blue)
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kDimTextColour = 0xFFB0B0B0u;

// Panels over panels: the text-input and login panels (the game's), then the download's settings
// panel over its progress panel.
enum class Shown { kNone, kText, kLogin, kSettings, kDownload };
// The panel Current last saw. FieldText, SetFieldText, the presses and the captions all read it,
// so Current must refresh it before they run.
Shown g_shown = Shown::kNone;
// Index of the focused field, from 0 to the panel's fieldCount - 1; it is reset to 0 whenever
// Current sees a different panel.
int g_focus = 0;

// The panel on screen; a panel that has just come up starts with the focus on its first field.
Shown Current() {
  // The order decides which panel wins when several are visible: text input over login, login over
  // settings, settings over download.
  const Shown now = messagePanel.visible()       ? Shown::kText
                    : loginPanel.visible()       ? Shown::kLogin
                    : downloadSettings.visible() ? Shown::kSettings
                    : downloadPanel.visible()    ? Shown::kDownload
                                                 : Shown::kNone;
  if (now != g_shown) {
    g_shown = now;
    g_focus = 0;
  }
  return now;
}

int LineHeight() { return GraphicsPerf::ms_heightFont > 0 ? GraphicsPerf::ms_heightFont : 14; }

int LabelLines(const std::string& label) {
  if (label.empty()) return 0;
  // One line more than the newlines, capped: a label with one newline gives 2, and empty text
  // gives 0 so the layout adds no gap above the field.
  return std::min(kMaxLabelLines, 1 + static_cast<int>(std::count(label.begin(), label.end(), '\n')));
}

// Encodes one code point as UTF-8; 0xE9, for example, becomes the bytes C3 A9. Code points from
// 0x110000 up append nothing.
void AppendUtf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Removes the last whole character (its continuation bytes with it).
void EraseLast(std::string& text) {
  if (text.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte: for "aé" (61 C3 A9) it stops
  // at index 1 and leaves "a". A text made only of continuation bytes is erased whole.
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.erase(end);
}

std::string FieldText(int field) {
  if (g_shown == Shown::kText) return messagePanel.message();
  if (g_shown == Shown::kSettings) return field == 0 ? downloadSettings.textIPAddress() : downloadSettings.textPort();
  return field == 0 ? loginPanel.username() : loginPanel.password();
}

void SetFieldText(int field, const std::string& text) {
  if (g_shown == Shown::kText) {
    messagePanel.mySetMessage(text.c_str());
  } else if (g_shown == Shown::kSettings) {
    if (field == 0) downloadSettings.setTextIPAddress(text.c_str());
    else downloadSettings.setTextPort(text.c_str());
  } else if (field == 0) {
    loginPanel.setUsername(text.c_str());
  } else {
    loginPanel.setPassword(text.c_str());
  }
}

void PressOk() {
  switch (g_shown) {
    case Shown::kText: messagePanel.pressOk(); break;
    case Shown::kLogin: loginPanel.pressOK(); break;
    case Shown::kSettings: downloadSettings.pressOK(); break;
    case Shown::kDownload: downloadPanel.pressChangeSettings(); break;
    case Shown::kNone: break;
  }
  // A press can bring up or uncover another panel; OK on the settings panel, for example, uncovers
  // the download panel, and Current then resets the focus for it.
  Current();
}

// The settings panel has no second button.
void PressCancel() {
  switch (g_shown) {
    case Shown::kText: messagePanel.pressExit(); break;
    case Shown::kLogin: loginPanel.pressCancel(); break;
    case Shown::kDownload: downloadPanel.pressExit(); break;
    case Shown::kSettings:
    case Shown::kNone: break;
  }
  Current();
}

const char* OkCaption() { return g_shown == Shown::kDownload ? "Change settings" : "OK"; }
const char* CancelCaption() { return g_shown == Shown::kDownload ? "Exit" : "Cancel"; }

void EraseInFocus() {
  std::string text = FieldText(g_focus);
  EraseLast(text);
  SetFieldText(g_focus, text);
}

// ---- Drawing ----

void Frame(const DialogOverlayRect& r, uint32_t fill, uint32_t edge) {
  GraphicsPerf::RenderRectangle(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                                static_cast<float>(r.h), edge);
  GraphicsPerf::RenderRectangle(static_cast<float>(r.x + 1), static_cast<float>(r.y + 1), static_cast<float>(r.w - 2),
                                static_cast<float>(r.h - 2), fill);
}

// Prints as many leading characters of [text, text + length) as fit in `room` pixels.
void PrintClipped(int x, int y, const char* text, int length, int room, uint32_t colour) {
  while (length > 0 && GraphicsPerf::strwidth(text, length) > room) --length;
  // Bytes are dropped from the end one at a time until strwidth fits, so a line too wide for the
  // panel loses its tail.
  GraphicsPerf::Print(static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, colour, text, length);
}

void DrawButton(const DialogOverlayRect& r, const char* caption) {
  Frame(r, kButtonColour, kEdgeColour);
  const int length = static_cast<int>(std::char_traits<char>::length(caption));
  const int w = GraphicsPerf::strwidth(caption, length);
  // With an 80-pixel button and a caption 20 pixels wide the text starts 30 pixels in; vertically
  // the line is centred in the row and moved down one pixel.
  GraphicsPerf::Print(static_cast<float>(r.x + (r.w - w) / 2), static_cast<float>(r.y + (r.h - LineHeight()) / 2 + 1),
                      1.0f, 1.0f, kTextColour, caption, length);
}

// The field's text (stars for a password), with a caret when it has the focus; the end of a text
// too long for the field is what shows.
void DrawField(const DialogOverlayRect& r, int field, bool password) {
  Frame(r, kFieldColour, g_focus == field ? kTextColour : kEdgeColour);
  std::string shown = FieldText(field);
  if (password) {
    std::string stars;
    // One star per character: continuation bytes are skipped, so an accented letter counts once.
    for (char c : shown)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) stars += '*';
    shown = stars;
  }
  if (g_focus == field) shown += '_';
  const int room = r.w - 8;
  size_t start = 0;
  // Leading bytes are dropped until the rest, caret included, fits in the field's width less four
  // pixels each side, so the end of the text stays visible.
  while (start < shown.size() &&
         GraphicsPerf::strwidth(shown.c_str() + start, static_cast<int>(shown.size() - start)) > room)
    ++start;
  GraphicsPerf::Print(static_cast<float>(r.x + 4), static_cast<float>(r.y + (r.h - LineHeight()) / 2 + 1), 1.0f, 1.0f,
                      kTextColour, shown.c_str() + start, static_cast<int>(shown.size() - start));
}

}  // namespace

// Calls Current first, so the layout and g_shown always describe the same panel, and the drawing
// and event code can rely on g_shown afterwards.
bool DialogOverlay_Layout(int width, int height, DialogOverlayLayout* out) {
  const Shown shown = Current();
  if (shown == Shown::kNone) return false;
  const int line = LineHeight();
  const int row = line + 8;  // a field or a button
  DialogOverlayLayout l;
  const bool twoFields = shown == Shown::kLogin || shown == Shown::kSettings;
  l.fieldCount = twoFields ? 2 : (shown == Shown::kText ? 1 : 0);
  // Text input: the prompt's lines, the field, the buttons. Login and settings: a caption over
  // each field. Download: where from and the progress text, the progress bar, the buttons.
  const int above = shown == Shown::kText ? LabelLines(messagePanel.label()) * line
                    : shown == Shown::kDownload ? 2 * line
                                                : line + 2;
  // From the top: pad, the text above, a 4-pixel gap when there is text, the first row, pad, the
  // button row, pad. With a 14-pixel line and a one-line prompt: 10 + 14 + 4 + 22 + 10 + 22 + 10 =
  // 92.
  int h = kPad + above + (above > 0 ? 4 : 0) + row + kPad + row + kPad;
  // The second field adds its caption, gaps and row. With a 14-pixel line the login panel grows
  // from 94 to 142.
  if (twoFields) h += 6 + line + 2 + 4 + row;
  // The width is at least enough for two buttons and three pads (190), and otherwise up to 420
  // pixels with 8 left on each side; a 640-wide window gives 420, placed at x = 110.
  l.panel.w = std::max(2 * kButtonWidth + 3 * kPad, std::min(420, width - 16));
  l.panel.h = h;
  l.panel.x = (width - l.panel.w) / 2;
  l.panel.y = (height - l.panel.h) / 2;
  int y = l.panel.y + kPad + above + (above > 0 ? 4 : 0);
  // The progress bar takes the first row's place; it is kept only for the download panel.
  l.progress = {l.panel.x + kPad, y, l.panel.w - 2 * kPad, row};
  for (int i = 0; i < l.fieldCount; ++i) {
    l.fields[i] = {l.panel.x + kPad, y, l.panel.w - 2 * kPad, row};
    // The step to the next field is its row plus room for that field's caption, which
    // DialogOverlay_Draw prints line + 4 above the field.
    y += row + 6 + line + 2 + 4;
  }
  const int buttons = (l.fieldCount > 0 ? l.fields[l.fieldCount - 1].y : l.progress.y) + row + kPad;
  if (shown != Shown::kDownload) l.progress = {};
  // Cancel sits at the right edge and OK to its left; on the download panel OK is wide enough for
  // "Change settings".
  l.cancel = {l.panel.x + l.panel.w - kPad - kButtonWidth, buttons, kButtonWidth, row};
  const int okWidth = shown == Shown::kDownload ? kWideButtonWidth : kButtonWidth;
  l.ok = {l.cancel.x - kPad - okWidth, buttons, okWidth, row};
  // The settings panel's only button takes the right-hand place. The empty cancel rectangle
  // contains no point, so no click reaches PressCancel through it.
  if (shown == Shown::kSettings) {
    l.ok = l.cancel;
    l.cancel = {};
  }
  *out = l;
  return true;
}

int DialogOverlay_Focus() {
  Current();
  return g_focus;
}

// Lays out first, which also refreshes g_shown and the focus; with no panel up, every event is
// left to the game.
bool DialogOverlay_HandleEvent(const ShellEvent& event, int width, int height) {
  DialogOverlayLayout l;
  if (!DialogOverlay_Layout(width, height, &l)) return false;
  switch (event.type) {
    case ShellEventType::KeyDown:
      // The download panel has nothing to type into: the keys stay the game's.
      if (l.fieldCount == 0) return false;
      // Return, Escape, Tab and Delete in ASCII; when fields are present, every other key is still
      // swallowed.
      switch (event.c) {
        case 13: PressOk(); break;
        case 27: PressCancel(); break;
        // Tab cycles the focus 0, 1, 0 on two-field panels and leaves it at 0 on the text-input
        // panel.
        case 9: g_focus = (g_focus + 1) % l.fieldCount; break;
        case 127: EraseInFocus(); break;
        default: break;
      }
      return true;
    // Key releases follow the same rule as key presses, so the game never sees a release without
    // its press.
    case ShellEventType::KeyUp: return l.fieldCount > 0;
    case ShellEventType::Text: {
      if (l.fieldCount == 0) return false;
      const auto c = static_cast<uint32_t>(event.a);
      // Control characters and 0x7F are consumed without being inserted; the editing keys act
      // through KeyDown.
      if (c < 0x20 || c == 0x7F) return true;
      std::string text = FieldText(g_focus);
      AppendUtf8(text, c);
      SetFieldText(g_focus, text);
      return true;
    }
    case ShellEventType::MouseDown:
      // Only a press with event.a equal to 1 acts, at position (event.b, event.c), and OK is
      // tested before cancel; other presses are swallowed too.
      if (event.a == 1) {
        if (l.ok.contains(event.b, event.c)) {
          PressOk();
        } else if (l.cancel.contains(event.b, event.c)) {
          PressCancel();
        } else {
          for (int i = 0; i < l.fieldCount; ++i)
            if (l.fields[i].contains(event.b, event.c)) g_focus = i;
        }
      }
      return true;
    case ShellEventType::MouseUp:
    // Releases and the wheel are swallowed; any other event, such as pointer movement, falls to
    // the default and reaches the game.
    case ShellEventType::Wheel: return true;
    default: return false;
  }
}

void DialogOverlay_Draw(int width, int height) {
  DialogOverlayLayout l;
  // Nothing is drawn without the debug font; the layout call also brings g_shown up to date for
  // the branches below.
  if (g_pDebugFont == nullptr || !DialogOverlay_Layout(width, height, &l)) return;
  const int line = LineHeight();
  GraphicsPerf::BeginDebugDraw();
  Frame(l.panel, kPanelColour, kEdgeColour);
  const int textX = l.panel.x + kPad, room = l.panel.w - 2 * kPad;
  if (g_shown == Shown::kText) {
    const std::string& label = messagePanel.label();
    size_t start = 0;
    // Each pass prints up to the next newline and then starts after it; lines past the LabelLines
    // cap are left out, matching the height the layout gave.
    for (int i = 0; i < LabelLines(label); ++i) {
      size_t end = label.find('\n', start);
      if (end == std::string::npos) end = label.size();
      PrintClipped(textX, l.panel.y + kPad + i * line, label.c_str() + start, static_cast<int>(end - start), room,
                   kTextColour);
      start = end + 1;
    }
    DrawField(l.fields[0], 0, false);
  } else if (g_shown == Shown::kDownload) {
    const std::string* lines[] = {&downloadPanel.label(), &downloadPanel.message()};
    for (int i = 0; i < 2; ++i)
      PrintClipped(textX, l.panel.y + kPad + i * line, lines[i]->c_str(), static_cast<int>(lines[i]->size()), room,
                   i == 0 ? kDimTextColour : kTextColour);
    Frame(l.progress, kFieldColour, kEdgeColour);
    const float done = downloadPanel.progress();
    if (done > 0.0f) {
      const DialogOverlayRect bar{l.progress.x + 1, l.progress.y + 1,
                                  static_cast<int>(static_cast<float>(l.progress.w - 2) * done), l.progress.h - 2};
      Frame(bar, kBarColour, kBarColour);
    }
  } else {
    static const char* const kLoginCaptions[] = {"User name", "Password"};
    static const char* const kSettingsCaptions[] = {"Host", "Port"};
    const char* const* captions = g_shown == Shown::kSettings ? kSettingsCaptions : kLoginCaptions;
    for (int i = 0; i < 2; ++i) {
      PrintClipped(textX, l.fields[i].y - line - 4, captions[i], static_cast<int>(std::char_traits<char>::length(captions[i])),
                   room, kDimTextColour);
      DrawField(l.fields[i], i, g_shown == Shown::kLogin && i == 1);
    }
  }
  DrawButton(l.ok, OkCaption());
  if (l.cancel.w > 0) DrawButton(l.cancel, CancelCaption());
  GraphicsPerf::EndDebugDraw();
}
