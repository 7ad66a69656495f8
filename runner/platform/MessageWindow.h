// The message window the runner draws in the game's own view: a grey box with a message, up to
// three buttons and, for text input, an edit field with a blinking caret, drawn with the runner's
// 2D drawing. While it is up the game is paused (Run_Paused) and the shell's tick draws the window
// instead of a game frame; the C entry points block, running a message frame every 0.05 s and
// taking the window's events on each pass (input reaches the runner only through them), until a
// button is clicked or Enter is pressed. Also the frame hooks of a high-score entry screen drawn by
// the runner. Main thread only.
#pragma once

#include <string>

class CBackground;
class CSprite;

struct MessageWindowButton {
  bool bMouseWasDownOver = false;  // the mouse button was down in the previous message frame
  std::string text;                // empty: the button is not shown
};

struct _windowMessage {
  bool bIsInMessageMode = false;
  int messageMode = 0;  // 0 a message with buttons, 1 text input
  int positionX = 0, positionY = 0;  // top-left corner in render pixels; 0: the default
  int width = 0, height = 0;         // size in render pixels; 0: the default
  CBackground* backgroundTexture = nullptr;  // drawn stretched behind the window, or none
  std::string message;
  std::string getStringText;
  CSprite* buttonSprite = nullptr;  // frames 0 normal, 1 hovered, 2 pressed; or none
  MessageWindowButton button[3];
  int nButtonHit = 0;
};
extern _windowMessage windowMessage;

// A rectangle in render pixels (y down).
struct MessageRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Shows the text with the buttons (a message whose three button texts are empty shows one "Ok")
// and waits for a click; 0. While the game is quitting nothing is shown ("Messages are disabled
// whilst game is quitting on Mac (...)") and it returns 0 at once. Quitting the application while
// the window is up ends the wait.
int Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3);
// Asks for a line of text under the prompt, starting from defaultText, with an "Ok" button; the
// answer (UTF-8) goes into out, cut to outSize - 1 bytes at a character boundary.
void Message_GetString(const char* prompt, const char* defaultText, char* out, int outSize);
void Message_SetBackground(CBackground* background);
void Message_SetButtonSprite(CSprite* sprite);

// The window is up (set by enterMessageWindowMode, cleared by exitMessageWindowMode with
// Run_Paused).
void enterMessageWindowMode(int mode);
void exitMessageWindowMode();
// One message frame: beginFrame, updateRenderMessageWindow, endFrame.
void performMessageStep();
// Draws the window and takes its input; takes the window down (and the view's keys with it) on
// a click or Enter. Nothing while the window is down.
void updateRenderMessageWindow();

// The layout, for a render size of renderWidth x renderHeight: the window's rectangle (centred and
// half the size unless positionX/Y, width and height say otherwise), the spacing of n buttons in a
// window w wide (w / 4 for one, else w / (n + 1)), their width (the sprite's; else what is left
// of the width beside the spacings for one button, three quarters of the spacing for two or
// three), their height (the sprite's, else 20) and the centre of the i-th of n (three quarters of
// the width for text input).
MessageRect getMesageWindowRect(float renderWidth, float renderHeight);
int messageGetInterButtonDist(int n, int w);
int messageGetButtonWidth(int n, int w, int spacing);
int messageGetButtonHeight();
int messageGetButtonCentreX(int i, int n, int w);

// The typed keys of the text-input window, read from the view's pressed edges (which are taken):
// Delete drops the last character, then A to Z, 0 to 9 and the space bar append in that order.
// True when Enter was pressed. False at once in a message window.
bool messageUpdateGetStringChars();

// High-score entry screen: a shell frame bracket around the runner's own drawing, and the typed
// characters: each key 28 to 127 with a pressed edge, in ascending order, has its edge cleared;
// Delete (46) removes the last character of keyboard_string, any other appends its character
// while the string holds at most 1023.
void beginFrameHighScore();
void endFrameHighScore();
void processHighScoreChars();
