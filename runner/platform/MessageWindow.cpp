// The runner-drawn message window and the high-score hooks; see MessageWindow.h.
#include "platform/MessageWindow.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "draw/Background.h"
#include "draw/Colour.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsText.h"
#include "draw/Primitives.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/FrameTimer.h"
#include "platform/InputCapture.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "run/InputState.h"
#include "run/RunGlobals.h"
#include "sprite/Sprite.h"

_windowMessage windowMessage;

namespace {

constexpr int kMessageBytes = 250;   // of the message and of the edited text drawn
constexpr int kButtonBytes = 100;    // of a button's text drawn
constexpr int64_t kLoopPause = 50000;  // microseconds between the blocking loop's frames
constexpr int kMaxHighScoreChars = 1023;

int g_blink = 0;  // drives the caret: shown on every third frame

// Colours 0xBBGGRR.
constexpr int Grey(int level) { return level | (level << 8) | (level << 16); }
constexpr int kBlack = 0;

// The start of text, at most `limit` bytes and never half a character, as a drawable text.
struct TextCut {
  char bytes[kMessageBytes + 1];
  TextCut(const std::string& text, int limit) {
    size_t n = text.size() < static_cast<size_t>(limit) ? text.size() : static_cast<size_t>(limit);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(bytes, text.data(), n);
    bytes[n] = '\0';
  }
};

// Removes the last whole UTF-8 character.
void EraseLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.erase(end);
}

void FillRect(const MessageRect& r, int colour) {
  QZKQL_draw_set_colour(colour);
  QZKQL_draw_rectangle(r.x, r.y, r.x + r.w, r.y + r.h, false);
}

void OutlineRect(const MessageRect& r, int colour) {
  QZKQL_draw_set_colour(colour);
  QZKQL_draw_rectangle(r.x, r.y, r.x + r.w, r.y + r.h, true);
}

// The drawing state the window changes, put back when it is done, so the game draws on as before.
class DrawStateScope {
 public:
  DrawStateScope()
      : colour_(static_cast<int>(GR_Draw_Get_Color())), alpha_(GR_Draw_Get_Alpha()), halign_(GR_Text_Get_HAlign()),
        valign_(GR_Text_Get_VAlign()) {
    GraphicsPerf::BeginDebugDraw();
    QZKQL_draw_set_alpha(1.0f);
    GR_Text_Set_HAlign(0);
    GR_Text_Set_VAlign(0);
  }
  ~DrawStateScope() {
    GraphicsPerf::EndDebugDraw();
    QZKQL_draw_set_colour(colour_);
    QZKQL_draw_set_alpha(alpha_);
    GR_Text_Set_HAlign(halign_);
    GR_Text_Set_VAlign(valign_);
  }
  DrawStateScope(const DrawStateScope&) = delete;
  DrawStateScope& operator=(const DrawStateScope&) = delete;

 private:
  int colour_;
  float alpha_;
  int halign_, valign_;
};

void messageRenderBackground(const MessageRect& r) {
  if (windowMessage.backgroundTexture != nullptr) {
    windowMessage.backgroundTexture->DrawStretched(r.x, r.y, r.w, r.h, 0xFFFFFF, 1.0f);
  } else {
    FillRect(r, Grey(128));
  }
}

void messageRenderMessage(const MessageRect& r) {
  const MessageRect inset{r.x + 30, r.y + 50, r.w - 60, r.h - 100};
  TextCut text(windowMessage.message, kMessageBytes);
  const int wrap = static_cast<int>(inset.w);
  QZKQL_draw_set_colour(kBlack);
  const float x = inset.x + inset.w * 0.5f - static_cast<float>(GR_Text_Width(text.bytes, 20, wrap) / 2);
  GR_Text_Draw(x, inset.y, text.bytes, 20, wrap);
}

void messageRenderGetString(const MessageRect& r) {
  const MessageRect box{r.x + 40, r.y + r.h * 0.5f - 10, r.w - 80, 20};
  FillRect(box, Grey(192));
  TextCut text(windowMessage.getStringText, kMessageBytes);
  const int wrap = static_cast<int>(box.w - 20);
  QZKQL_draw_set_colour(kBlack);
  GR_Text_Draw(box.x + 10, box.y, text.bytes, 20, wrap);
  if (++g_blink % 3 == 0) {
    const float cx = box.x + 10 + static_cast<float>(GR_Text_Width(text.bytes, 20, wrap));
    FillRect(MessageRect{cx, box.y + 2, 2, 16}, kBlack);
  }
}

// One button: drawn hovered or pressed as the mouse is; true when the mouse button came up over
// it after being down (wherever it went down).
bool messageRenderButton(int index, const MessageRect& r) {
  MessageWindowButton& button = windowMessage.button[index];
  const SInputEvent& mouse = g_InputEvents[0];
  const bool inside = r.contains(static_cast<float>(mouse.x), static_cast<float>(mouse.y));
  const bool down = mouse.kind != 0;
  const bool clicked = !down && button.bMouseWasDownOver && inside;
  if (CSprite* sprite = windowMessage.buttonSprite) {
    int frame = down && inside ? 2 : (inside ? 1 : 0);
    if (frame >= sprite->m_numb) frame = 0;
    sprite->DrawStretched(frame, r.x, r.y, r.w, r.h, 0xFFFFFF, 1.0f);
  } else {
    // Hovered: light blue; pressed: light grey.
    const int fill = !inside ? Grey(64) : (down ? Grey(192) : (255 << 16) | (192 << 8) | 192);
    FillRect(r, fill);
    OutlineRect(r, kBlack);
  }
  char text[kButtonBytes + 1];
  const TextCut cut(button.text, kButtonBytes);
  std::memcpy(text, cut.bytes, sizeof text);
  const int wrap = static_cast<int>(r.w);
  QZKQL_draw_set_colour(kBlack);
  GR_Text_Draw(r.x + r.w * 0.5f - static_cast<float>(GR_Text_Width(text, 10, wrap) / 2), r.y, text, 10, wrap);
  button.bMouseWasDownOver = down;
  return clicked;
}

bool messageRenderButtons(const MessageRect& r) {
  int listed[3];
  int n = 0;
  for (int i = 0; i < 3; ++i)
    if (!windowMessage.button[i].text.empty()) listed[n++] = i;
  if (n == 0) return false;
  const int w = static_cast<int>(r.w);
  const int spacing = messageGetInterButtonDist(n, w);
  const int bw = messageGetButtonWidth(n, w, spacing);
  const int bh = messageGetButtonHeight();
  const float y = r.y + r.h - 20 - static_cast<float>(bh);
  bool clicked = false;
  for (int i = 0; i < n; ++i) {
    const int cx = messageGetButtonCentreX(i, n, w);
    const MessageRect rect{static_cast<float>(cx) + r.x - static_cast<float>(bw / 2), y, static_cast<float>(bw),
                           static_cast<float>(bh)};
    clicked = messageRenderButton(listed[i], rect) || clicked;
  }
  return clicked;
}

void releaseOldMessageData() {
  windowMessage.message.clear();
  windowMessage.getStringText.clear();
  for (MessageWindowButton& b : windowMessage.button) {
    b.text.clear();
    b.bMouseWasDownOver = false;
  }
}

bool Quitting() { return macRunnerDelegate != nullptr && macRunnerDelegate->engineState >= ENGINE_SHUT_DOWN; }

// Takes the window's pending events up to and including the first key press or mouse button
// change, so that a press and its release arriving between two frames are seen by one frame each.
void TakeEvents() {
  ShellEvent event;
  while (Platform_PollEvent(&event)) {
    if (macRunnerDelegate != nullptr) macRunnerDelegate->handleEvent(event);
    if (event.type == ShellEventType::KeyDown || event.type == ShellEventType::MouseDown ||
        event.type == ShellEventType::MouseUp)
      break;
  }
}

// The blocking loop: a message frame every 0.05 s until the window goes down, or the
// application is asked to quit (then nothing would ever take it down).
void RunMessageLoop(int mode) {
  enterMessageWindowMode(mode);
  while (windowMessage.bIsInMessageMode) {
    g_pShellSleep(kLoopPause);
    TakeEvents();
    if (Quitting()) {
      exitMessageWindowMode();
      clearKeys();
      break;
    }
    performMessageStep();
  }
}

}  // namespace

int Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3) {
  if (!Run_Running) {
    dbg_csol->Output("Messages are disabled whilst game is quitting on Mac (%s)\n", text != nullptr ? text : "");
    return 0;
  }
  releaseOldMessageData();
  windowMessage.message = text != nullptr ? text : "";
  const char* buttons[3] = {button1, button2, button3};
  for (int i = 0; i < 3; ++i) windowMessage.button[i].text = buttons[i] != nullptr ? buttons[i] : "";
  // Without a button nothing could take the window down.
  if (windowMessage.button[0].text.empty() && windowMessage.button[1].text.empty() &&
      windowMessage.button[2].text.empty())
    windowMessage.button[0].text = "Ok";
  RunMessageLoop(0);
  return 0;
}

void Message_GetString(const char* prompt, const char* defaultText, char* out, int outSize) {
  releaseOldMessageData();
  windowMessage.message = prompt != nullptr ? prompt : "";
  windowMessage.button[0].text = "Ok";
  windowMessage.getStringText = defaultText != nullptr ? defaultText : "";
  RunMessageLoop(1);
  dbg_csol->Output("Exiting message loop\n");
  if (out == nullptr || outSize <= 0) return;
  size_t n = windowMessage.getStringText.size();
  if (n > static_cast<size_t>(outSize - 1)) {
    n = static_cast<size_t>(outSize - 1);
    while (n > 0 && (static_cast<unsigned char>(windowMessage.getStringText[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, windowMessage.getStringText.data(), n);
  out[n] = '\0';
}

void Message_SetBackground(CBackground* background) { windowMessage.backgroundTexture = background; }
void Message_SetButtonSprite(CSprite* sprite) { windowMessage.buttonSprite = sprite; }

void enterMessageWindowMode(int mode) {
  windowMessage.messageMode = mode;
  windowMessage.bIsInMessageMode = true;
  Run_Paused = true;
}

void exitMessageWindowMode() {
  windowMessage.bIsInMessageMode = false;
  Run_Paused = false;
}

void performMessageStep() {
  beginFrame();
  updateRenderMessageWindow();
  endFrame();
}

MessageRect getMesageWindowRect(float renderWidth, float renderHeight) {
  const float hw = renderWidth * 0.5f, hh = renderHeight * 0.5f;
  MessageRect r;
  r.x = windowMessage.positionX != 0 ? static_cast<float>(windowMessage.positionX) : hw - 0.5f * hw;
  r.y = windowMessage.positionY != 0 ? static_cast<float>(windowMessage.positionY) : hh - 0.5f * hh;
  r.w = windowMessage.width != 0 ? static_cast<float>(windowMessage.width) : hw;
  r.h = windowMessage.height != 0 ? static_cast<float>(windowMessage.height) : hh;
  return r;
}

int messageGetInterButtonDist(int n, int w) { return n == 1 ? w / 4 : w / (n + 1); }

int messageGetButtonWidth(int n, int w, int spacing) {
  if (windowMessage.buttonSprite != nullptr) return windowMessage.buttonSprite->m_width;
  // Two or three buttons would get (w - (n + 1) * spacing) / n, which is 0 or close to it: they
  // could never be clicked.
  return n == 1 ? w - 2 * spacing : spacing * 3 / 4;
}

int messageGetButtonHeight() {
  return windowMessage.buttonSprite != nullptr ? windowMessage.buttonSprite->m_height : 20;
}

int messageGetButtonCentreX(int i, int n, int w) {
  if (windowMessage.messageMode == 1) return w * 3 / 4;
  if (n == 1) return w / 2;
  return n == 2 ? w / 3 * (i + 1) : w / 4 * (i + 1);
}

bool messageUpdateGetStringChars() {
  if (windowMessage.messageMode != 1) return false;
  // The edges are taken as they are read: the runner's step, which would clear them, does not run
  // while the window is up, and a key left with its edge would be typed again every frame.
  auto take = [](int key) {
    const bool pressed = g_mac_keysDownEdge[key] != 0;
    g_mac_keysDownEdge[key] = 0;
    return pressed;
  };
  std::string& text = windowMessage.getStringText;
  if (take(46)) EraseLastCharacter(text);
  for (int key = 65; key <= 90; ++key)
    if (take(key)) text += static_cast<char>(key);
  for (int key = 48; key <= 57; ++key)
    if (take(key)) text += static_cast<char>(key);
  if (take(32)) text += ' ';
  return g_mac_keysDownEdge[13] != 0;
}

void updateRenderMessageWindow() {
  if (!windowMessage.bIsInMessageMode) return;
  bool enter = false, clicked = false;
  if (g_GraphicsInitialised) {
    DrawStateScope scope;
    const MessageRect r = getMesageWindowRect(static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight));
    messageRenderBackground(r);
    messageRenderMessage(r);
    if (windowMessage.messageMode == 1) {
      messageRenderGetString(r);
      enter = messageUpdateGetStringChars();
    }
    clicked = messageRenderButtons(r);
  } else {
    enter = messageUpdateGetStringChars();
  }
  if (enter || clicked) {
    exitMessageWindowMode();
    clearKeys();
  }
}

void beginFrameHighScore() { beginFrame(); }
void endFrameHighScore() { endFrame(); }

void processHighScoreChars() {
  char text[kInputStringLength * 4 + 2];
  std::snprintf(text, sizeof text, "%s", IO_String_Get());
  size_t length = std::strlen(text);
  int characters = 0;
  for (size_t i = 0; i < length; ++i) characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  bool changed = false;
  for (int key = 28; key <= 127; ++key) {
    if (g_mac_keysDownEdge[key] == 0) continue;
    g_mac_keysDownEdge[key] = 0;
    if (key == 46) {
      if (length == 0) continue;
      do --length;
      while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
      --characters;
    } else if (characters <= kMaxHighScoreChars) {
      text[length++] = static_cast<char>(key);
      ++characters;
    } else {
      continue;
    }
    text[length] = '\0';
    changed = true;
  }
  if (changed) IO_String_Set(text);
}
